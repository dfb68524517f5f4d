// The planner's panels. Each edits its values and shows what it is given; none knows of another, and the
// window does all the wiring between them and the state.
#pragma once

#include "common/frequency_unit.h"
#include "common/platform_services.h"
#include "plan/fixed_lo_plan.h"
#include "plan/if_plan.h"
#include "ui/planner/plan_tables.h"
#include "ui/planner/planner_settings.h"
#include "ui/planner/planner_state.h"

#include <QWidget>

#include <memory>
#include <optional>

class QCheckBox;
class QFormLayout;
class QLabel;
class QLineEdit;

namespace kalvo {

class IfZonesView;
class SpectrumView;

// A value refused by a declared field's rule, in the planner's words: "Order must be a whole number from 0
// to 9, not '2.5'".
QString fieldProblem(plan::FieldId field, const QString& typed);

// A number field with its label (and access key) and its mistake explained beside it.
class NumberField : public QObject {
    Q_OBJECT
public:
    NumberField(const char* name, const QString& label, const QString& text, QFormLayout* form,
                QWidget* parent);
    // The declared input this field edits: its rule is then checked by read() and worded by fieldProblem.
    // The line edit carries it as the property "field" (the id as a number).
    void declare(plan::FieldId field);
    // The value; an empty field is none when `optional`, else a mistake. A mistake is shown and gives an
    // error (the outer optional is empty).
    std::optional<std::optional<double>> read(bool optional, double lowest = -HUGE_VAL);
    void showProblem(const QString& problem);
    QLineEdit* edit = nullptr;
    QLabel* error = nullptr;

private:
    std::optional<plan::FieldId> m_field;

public:
signals:
    // The value was committed (Return, focus leaving the field, a pause after typing, or set by the program).
    void edited();
};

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

    NumberField* drive = nullptr;
    NumberField* pinRef = nullptr;
    NumberField* floor = nullptr;
    QCheckBox* countUnknown = nullptr;
    QCheckBox* feedthrough = nullptr;
    QCheckBox* hide = nullptr;

signals:
    void changed();
    void hideChanged(bool hide);
    void loadRequested(const QString& path);

private:
    void save();
    FileDialogs& m_files;
    MessageBoxes& m_messages;
    LevelGridModel* m_grid = nullptr;
    PlanTableView* m_gridView = nullptr;
    QLabel* m_gridError = nullptr;
    QLabel* m_tableFile = nullptr;
    QString m_tablePath;
};

class WindowsPanel : public QWidget {
    Q_OBJECT
public:
    explicit WindowsPanel(QWidget* parent);
    std::optional<double> bandwidth();
    void setPlan(std::shared_ptr<const plan::FixedLoPlan> plan);
    // Gives its values to `state` now and on every change, and shows what the state says of them.
    void attach(PlannerState& state);

    // The list last worked in, and its name for the export dialog.
    PlanTableView* activeList() const { return m_active; }
    QString activeListName() const;
    void saveTo(PlannerSettings& settings) const;
    void restoreFrom(const PlannerSettings& settings);

    NumberField* bandwidthField = nullptr;

signals:
    void bandwidthChanged();
    // A selected row's stretch, to mark on the chart; none when nothing is selected.
    void highlight(std::optional<std::pair<double, double>> inputs,
                   std::optional<std::pair<double, double>> outputs);

private:
    void selected(PlanTableView* list);
    std::shared_ptr<const plan::FixedLoPlan> m_plan; // what the lists show
    PlanRowsModel* m_windows = nullptr;
    PlanRowsModel* m_inputs = nullptr;
    PlanRowsModel* m_crossings = nullptr;
    PlanTableView* m_windowsView = nullptr;
    PlanTableView* m_inputsView = nullptr;
    PlanTableView* m_crossingsView = nullptr;
    PlanTableView* m_active = nullptr;
    QLabel* m_windowsCaption = nullptr;
    QLabel* m_inputsCaption = nullptr;
    QLabel* m_crossingsCaption = nullptr;
};

class SpectrumPanel : public QWidget {
    Q_OBJECT
public:
    explicit SpectrumPanel(QWidget* parent);
    // The input to show: the field's, or none for the middle of the band; a mistake is shown and is empty.
    std::optional<std::optional<double>> input();
    void setInput(double fin); // a click on the chart
    void show(std::vector<plan::SpectrumLine> lines, OutputBand band, double fin, FrequencyUnit unit);
    SpectrumView& view() { return *m_view; }
    PlanTableView* list() const { return m_listView; }

    NumberField* inputField = nullptr;

signals:
    void inputChanged();

private:
    SpectrumView* m_view = nullptr;
    PlanRowsModel* m_list = nullptr;
    PlanTableView* m_listView = nullptr;
};

class IfPanel : public QWidget {
    Q_OBJECT
public:
    IfPanel(FileDialogs& files, QWidget* parent);
    // The search's values, or none with the mistakes shown.
    std::optional<IfValue> value();
    void show(std::shared_ptr<const plan::IfPlan> plan);
    void showProblems(const QStringList& problems);
    // The zone selected in the list, if any.
    std::optional<plan::CleanRange> selectedZone() const;
    IfBandsModel& bands() { return *m_bands; }
    IfZonesView& zonesView() { return *m_view; }
    PlanTableView* zonesList() const { return m_zonesView; }
    void saveTo(PlannerSettings& settings) const;
    void restoreFrom(const PlannerSettings& settings);

    NumberField* ifMin = nullptr;
    NumberField* ifMax = nullptr;
    NumberField* order = nullptr;
    NumberField* floor = nullptr;

signals:
    void searchRequested();

private:
    void showZoneDetails();
    FileDialogs& m_files;
    IfBandsModel* m_bands = nullptr;
    PlanTableView* m_bandsView = nullptr;
    QLabel* m_error = nullptr;
    IfZonesView* m_view = nullptr;
    PlanRowsModel* m_zones = nullptr;
    PlanTableView* m_zonesView = nullptr;
    QLabel* m_details = nullptr;
    std::shared_ptr<const plan::IfPlan> m_plan;
};

} // namespace kalvo
