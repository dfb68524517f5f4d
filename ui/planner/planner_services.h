// The platform services the Spur Planner uses: file dialogs, messages, a size question and its settings
// group. Tests hand in stand-ins; the application hands in the Qt ones.
#pragma once

#include <QMap>
#include <QSize>
#include <QString>

#include <optional>

class QWidget;

namespace kalvo {

class PlannerDialogs {
public:
    virtual ~PlannerDialogs() = default;
    // A file to read or write, or nothing when the user cancels. filter as QFileDialog takes it.
    virtual std::optional<QString> openFile(QWidget* owner, const QString& title, const QString& filter) = 0;
    virtual std::optional<QString> saveFile(QWidget* owner, const QString& title, const QString& filter) = 0;
    // The picture size for an export, or nothing when the user cancels.
    virtual std::optional<QSize> exportSize(QWidget* owner, QSize suggested) = 0;
    virtual void showError(QWidget* owner, const QString& title, const QString& text) = 0;
};

// The planner's own group of the program's settings: text values by key.
class PlannerStore {
public:
    using Values = QMap<QString, QString>;
    virtual ~PlannerStore() = default;
    virtual Values load() = 0;
    virtual void save(const Values& values) = 0;
};

class QtPlannerDialogs : public PlannerDialogs {
public:
    std::optional<QString> openFile(QWidget* owner, const QString& title, const QString& filter) override;
    std::optional<QString> saveFile(QWidget* owner, const QString& title, const QString& filter) override;
    std::optional<QSize> exportSize(QWidget* owner, QSize suggested) override;
    void showError(QWidget* owner, const QString& title, const QString& text) override;
};

} // namespace kalvo
