// The Windows panel: the clean output windows, clean inputs and co-channel crossings of the fixed-LO plan.
#pragma once

#include "common/platform_services.h"
#include "plan/fixed_lo_plan.h"
#include "ui/planner/panel_parts.h"
#include "ui/planner/plan_tables.h"
#include "ui/planner/planner_settings.h"
#include "ui/planner/planner_state.h"

#include <QWidget>

#include <memory>
#include <optional>

class QLabel;

namespace kalvo {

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

signals:
    void bandwidthChanged();
    // A selected row's stretch, to mark on the chart; none when nothing is selected.
    void highlight(std::optional<std::pair<double, double>> inputs,
                   std::optional<std::pair<double, double>> outputs);

private:
    NumberField* bandwidthField = nullptr;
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

} // namespace kalvo
