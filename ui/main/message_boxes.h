// Modal message boxes, behind an interface so tests can answer them without blocking.
#pragma once

#include <QString>

class QWidget;

namespace kalvo {

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // Application-modal, one OK button, no icon; returns when dismissed.
    virtual void showMessage(const QString& title, const QString& text) = 0;
    // A Yes/No question; true for Yes.
    virtual bool askYesNo(const QString& title, const QString& text) = 0;
};

class QtMessageBoxes : public MessageBoxes {
public:
    explicit QtMessageBoxes(QWidget* owner) : m_owner(owner) {}
    void showMessage(const QString& title, const QString& text) override;
    bool askYesNo(const QString& title, const QString& text) override;

private:
    QWidget* m_owner;
};

} // namespace kalvo
