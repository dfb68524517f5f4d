// Stand-ins for the planner's dialogs and settings group: scripted answers, recorded messages.
#pragma once

#include "common/platform_services.h"

#include <QStringList>

#include <deque>

namespace kalvo {

class ScriptedPlannerDialogs : public FileDialogs {
public:
    std::optional<QString> openFile(QWidget*, const QString&, const QString&) override { return next(); }
    std::optional<QString> saveFile(QWidget*, const QString&, const QString&) override { return next(); }
    std::optional<QSize> exportSize(QWidget*, QSize) override { return size; }

    std::deque<QString> paths; // answered in turn; none left: cancelled
    std::optional<QSize> size = QSize(640, 400);

private:
    std::optional<QString> next()
    {
        if (paths.empty())
            return std::nullopt;
        QString p = paths.front();
        paths.pop_front();
        return p;
    }
};

class MemoryPlannerStore : public SettingsGroup {
public:
    Values load() override { return values; }
    void save(const Values& v) override { values = v; }
    QString folder() const override { return where; }
    Values values;
    QString where; // empty: no recovery copies
};

} // namespace kalvo
