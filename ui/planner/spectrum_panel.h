// The Spectrum panel: every product's output at one input, drawn and listed.
#pragma once

#include "common/frequency_unit.h"
#include "common/platform_services.h"
#include "plan/fixed_lo_plan.h"
#include "ui/planner/panel_parts.h"
#include "ui/planner/plan_tables.h"
#include "ui/planner/planner_settings.h"
#include "ui/planner/planner_state.h"

#include <QWidget>

#include <memory>
#include <optional>

namespace kalvo {

class SpectrumView;

class SpectrumPanel : public QWidget {
    Q_OBJECT
public:
    explicit SpectrumPanel(QWidget* parent);
    // The input to show: the field's, or none for the middle of the band; a mistake is shown and is empty.
    std::optional<std::optional<double>> input();
    void setInput(double fin); // a click on the chart
    void show(std::vector<plan::SpectrumLine> lines, OutputBand band, double fin, FrequencyUnit unit);
    // Shows the spectrum of each plan `state` publishes, at the input typed (the band's middle when none).
    void attach(const PlannerState& state);
    // Shows it again (a new unit).
    void refresh();
    SpectrumView& view() { return *m_view; }
    PlanTableView* list() const { return m_listView; }

signals:
    void inputChanged();

private:
    const PlannerState* m_state = nullptr;
    NumberField* inputField = nullptr;
    SpectrumView* m_view = nullptr;
    PlanRowsModel* m_list = nullptr;
    PlanTableView* m_listView = nullptr;
};

} // namespace kalvo
