// The splash window frmSplash, the about window frmAbout and the help window Form2.
#pragma once

#include <QDialog>
#include <QPixmap>
#include <QWidget>

namespace kalvo {

// The program's icon, 32 x 32: the letter K on a grey ground.
QPixmap programIcon();

class SplashWindow : public QWidget {
    Q_OBJECT
public:
    SplashWindow();
signals:
    void startRequested();
};

class AboutWindow : public QDialog {
    Q_OBJECT
public:
    explicit AboutWindow(QWidget* owner);

protected:
    void showEvent(QShowEvent* event) override;
};

class HelpWindow : public QWidget {
    Q_OBJECT
public:
    HelpWindow();
};

} // namespace kalvo
