// The planner's panels, one shown at a time, with what belongs to them as a set: which list Export Table
// writes from each (one table, so a panel added cannot export another's list), the chart each shows, their
// remembered settings, and the conditions they set that an exported chart names. A list beside them names
// every panel at once, the design's parts first and then the views of the plan, so none hides off the end
// of a tab bar; each keeps its Alt key.
#pragma once

#include "common/platform_services.h"
#include "plan/design_file.h"
#include "ui/planner/planner_settings.h"

#include <QTabWidget>
#include <QTreeWidget>

#include <functional>
#include <vector>

namespace kalvo {

class ChainPanel;
class EmissionsPanel;
class IdentifyPanel;
class PlannerState;
class FiltersPanel;
class IfPanel;
class LevelsPanel;
class ResponsesPanel;
class SearchPanel;
class SpectrumPanel;
class TuningPanel;
class WindowsPanel;

class PanelTabs : public QTabWidget {
    Q_OBJECT
public:
    PanelTabs(FileDialogs& files, MessageBoxes& messages, QWidget* parent);
    // The panels with their list to the left, in one widget made in `parent`.
    static PanelTabs* besideTheirList(FileDialogs& files, MessageBoxes& messages, QWidget* parent);

    LevelsPanel& levels() { return *m_levels; }
    WindowsPanel& windows() { return *m_windows; }
    SpectrumPanel& spectrum() { return *m_spectrum; }
    IfPanel& ifSearch() { return *m_if; }
    FiltersPanel& filters() { return *m_filters; }
    ResponsesPanel& responses() { return *m_responses; }
    TuningPanel& tuning() { return *m_tuning; }
    ChainPanel& chain() { return *m_chain; }
    SearchPanel& searchPanel() { return *m_search; }
    EmissionsPanel& emissions() { return *m_emissions; }
    IdentifyPanel& identify() { return *m_identify; }
    // The unit the panels that draw frequencies name.
    void setUnit(plan::Unit unit);

    // The list of panels, for the window to place beside them.
    QTreeWidget& navigation() { return *m_nav; }

    // The list the panel shown holds, as CSV, and its name for the dialog's title.
    QByteArray currentCsv() const;
    QString currentListName() const;
    // The filters, sensitivity and drive as typed ("; preselector …; IF filter none; drive -4 dBm").
    QString conditionsText();

    void saveTo(PlannerSettings& settings) const;
    void restoreFrom(const PlannerSettings& settings);

    // The design the panels hold (the mixer is `inputs`, the chain the Chain panel's), and a design shown
    // in them.
    plan::DesignDocument design(const SpurInputs& inputs, plan::Unit unit) const;
    // `table`: what the design's level table file holds, where it names one.
    void showDesign(const plan::DesignDocument& design, const plan::LevelTable* table = nullptr);
    // The panel whose field has a mistake, so that its part is missing from design(); empty when none.
    QString mistakenPanel() const;
    // The IF Search panel's search, what counts decided as for the fixed-LO plan; its zones or its problems
    // shown on the panel.
    void searchIf(const PlannerState& state);
    // The panels that plan through the state (Emissions) or ask it (Identify) given it.
    void attach(PlannerState& state);
    // The Identify panel's measured spurs against the tuned receiver the state last planned.
    void identify(const PlannerState& state);
    // The Search panel's search over the tuned receiver or the chain the state last planned, in `unit`.
    void search(const PlannerState& state, const QString& unit);

signals:
    // A panel was brought to the front: the chart that speaks of it (a ChartArea::Mode).
    void chartWanted(int mode);
    // A panel committed an edit of the design.
    void edited();

private:
    struct Entry {
        QWidget* panel;
        QString title;
        std::function<QByteArray()> csv;
        std::function<QString()> name;
        bool part; // a part of the design; otherwise a view of the plan
        int chart; // the ChartArea::Mode it is drawn on
    };
    void buildNavigation();
    const Entry& current() const;

    LevelsPanel* m_levels;
    WindowsPanel* m_windows;
    SpectrumPanel* m_spectrum;
    IfPanel* m_if;
    FiltersPanel* m_filters;
    ResponsesPanel* m_responses;
    TuningPanel* m_tuning;
    ChainPanel* m_chain;
    SearchPanel* m_search;
    EmissionsPanel* m_emissions;
    IdentifyPanel* m_identify;
    std::vector<Entry> m_entries;
    QTreeWidget* m_nav = nullptr;
};

} // namespace kalvo
