// The Levels panel: the level grid (or a table file), the drive, the floor and what counts.
#pragma once

#include "common/platform_services.h"
#include "ui/planner/panel_parts.h"
#include "ui/planner/plan_tables.h"
#include "ui/planner/planner_settings.h"
#include "ui/planner/planner_state.h"

#include <QWidget>

#include <memory>
#include <optional>

class QCheckBox;
class QLabel;

namespace kalvo {

class LevelsPanel : public QWidget {
    Q_OBJECT
public:
    LevelsPanel(FileDialogs& files, MessageBoxes& messages, QWidget* parent);
    // The values, or none while a field has a mistake (shown beside it).
    std::optional<LevelsValue> value();
    // Gives its values to `state` now and on every change, and shows what the state says of them.
    void attach(PlannerState& state);
    // A drive the plan refused, with the reason.
    void refuseDrive(const QString& reason);
    plan::LevelTable table() const; // the grid with the reference drive, as a file holds it
    void setTable(const plan::LevelTable& table, const QString& path);
    // A table read for `path`, or why it was not: shown, or said with the table in use kept.
    bool showLoaded(const tl::expected<plan::LevelTable, QString>& table, const QString& path);
    QString tablePath() const { return m_tablePath; }
    bool hideUncounted() const;
    LevelGridModel& grid() { return *m_grid; }
    PlanTableView& gridView() { return *m_gridView; }
    // The CSV of the grid: a level table with commas, which Load reads back.
    QByteArray csv() const;
    void saveTo(PlannerSettings& settings) const;
    void restoreFrom(const PlannerSettings& settings);

signals:
    void changed();
    void hideChanged(bool hide);
    void loadRequested(const QString& path);

private:
    NumberField* drive = nullptr;
    NumberField* pinRef = nullptr;
    NumberField* floor = nullptr;
    QCheckBox* countUnknown = nullptr;
    QCheckBox* feedthrough = nullptr;
    QCheckBox* hide = nullptr;
    void save();
    FileDialogs& m_files;
    MessageBoxes& m_messages;
    LevelGridModel* m_grid = nullptr;
    PlanTableView* m_gridView = nullptr;
    QLabel* m_gridError = nullptr;
    QLabel* m_tableFile = nullptr;
    QString m_tablePath;
};

} // namespace kalvo
