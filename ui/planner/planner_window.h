// The Spur Planner: the main window's inputs planned with levels, clean windows, the spectrum at one input
// and an IF search, each on its panel beside one chart. The window composes the panels, the chart and the
// state, and wires them; it holds no data of its own.
#pragma once

#include "common/frequency_unit.h"
#include "common/platform_services.h"
#include "ui/planner/if_panel.h"
#include "ui/planner/levels_panel.h"
#include "ui/planner/plan_files.h"
#include "ui/planner/planner_state.h"
#include "ui/planner/spectrum_panel.h"
#include "ui/planner/windows_panel.h"

#include <QMainWindow>

class QAction;
class QSplitter;

namespace kalvo {

class ChainChart;
class ChartArea;
class PanelTabs;
class ChainPanel;
class ChartPicture;
class FiltersPanel;
class NormalisedChart;
class TuningChart;
class TuningPanel;
class IfZonesView;
class ResponsesPanel;
class PlanChart;
class SpectrumView;

class PlannerWindow : public QMainWindow {
    Q_OBJECT
public:
    // Uses the services' messages, file dialogs, clipboard and settings group.
    explicit PlannerWindow(PlatformServices services, QWidget* parent = nullptr);
    ~PlannerWindow() override;

    // A completed calculation of the main window: its inputs become the planner's.
    void followInputs(const SpurInputs& inputs);
    // The planner's own unit: what its numbers mean and what filters and files are read in.
    void setUnit(FrequencyUnit unit);
    FrequencyUnit unit() const { return m_unit; }
    const SpurInputs& inputs() const { return m_state->inputs(); }
    // The plan shown; an empty result before the first.
    const plan::SegmentResult& segments() const;
    std::shared_ptr<const plan::FixedLoPlan> plan() const { return m_state->plan(); }

    // The table the grid holds, as a file would.
    plan::LevelTable levelTable() const { return m_levels->table(); }
    // False when the file cannot be read; then the message names line and column, and the grid stays.
    bool loadTableFile(const QString& path) { return m_levels->showLoaded(m_state->readTable(path), path); }
    void exportChart();
    void exportTable();
    // File > Export Report: the design as one HTML page, with the planner's charts.
    void exportReport();
    void copy();
    void saveSettings();

    PlanChart& chart() { return *m_chart; }
    IfZonesView& ifZones() { return m_if->zonesView(); }
    SpectrumView& spectrum() { return m_spectrum->view(); }
    FiltersPanel& filters() { return *m_filters; }
    ResponsesPanel& responses() { return *m_responses; }
    PlannerState& state() { return *m_state; }
    TuningPanel& tuning() { return *m_tuningPanel; }
    TuningChart& tuningChart() { return *m_tuningChart; }
    NormalisedChart& normalisedChart() { return *m_normalised; }
    ChainPanel& chain() { return *m_chainPanel; }
    ChainChart& chainChart() { return *m_chainChart; }

    // Plan files: the chain of the Chain panel (see PlanFiles).
    bool newPlan() { return m_planFiles->newPlan(); }
    bool openPlan(const QString& path = {}) { return m_planFiles->openPlan(path); }
    bool savePlan() { return m_planFiles->savePlan(); }
    bool savePlanAs() { return m_planFiles->savePlanAs(); }
    const QString& planPath() const { return m_planFiles->path(); }
    QStringList recentPlans() const { return m_planFiles->recent(); }

    // The design the panels hold, its chain the Chain panel's; and a design shown in them.
    plan::DesignDocument design() const;
    void showDesign(const plan::DesignDocument& design);
    QString undoText() const { return m_planFiles->undoText(); }
    void keepRecoveryCopy() { m_planFiles->keepRecovery(); }
    // This planner's own copy of unsaved work.
    QString recoveryPath() const { return m_planFiles->recoveryPath(); }

signals:
    // A design was opened: its mixer's inputs, for the main window to take as if typed.
    void inputsOpened(const SpurInputs& inputs);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void wire();
    void restoreSettings();
    void planChain();

    PlatformServices m_services;
    FrequencyUnit m_unit = FrequencyUnit::GHz;
    PlannerState* m_state = nullptr;
    QSplitter* m_splitter = nullptr;
    ChartArea* m_charts = nullptr;
    PlanChart* m_chart = nullptr;
    PanelTabs* m_tabs = nullptr;
    LevelsPanel* m_levels = nullptr;
    WindowsPanel* m_windows = nullptr;
    SpectrumPanel* m_spectrum = nullptr;
    IfPanel* m_if = nullptr;
    FiltersPanel* m_filters = nullptr;
    ResponsesPanel* m_responses = nullptr;
    TuningPanel* m_tuningPanel = nullptr;
    NormalisedChart* m_normalised = nullptr;
    TuningChart* m_tuningChart = nullptr;
    ChainPanel* m_chainPanel = nullptr;
    ChainChart* m_chainChart = nullptr;
    PlanFiles* m_planFiles = nullptr;
    QAction* m_cancelPlan = nullptr;
};

} // namespace kalvo
