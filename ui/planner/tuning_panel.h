// The Tuning panel: a receiver tuned across a range with its IF, channel, guard, LO side, order and
// preselector; its spur-free ranges, birdies and responses listed, a selected row marked on the chart.
#pragma once

#include "plan/tuning.h"
#include "ui/planner/plan_tables.h"
#include "ui/planner/planner_settings.h"
#include "ui/planner/planner_state.h"
#include "ui/planner/tuning_view.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <utility>

class QComboBox;
class QLabel;
class QLineEdit;

namespace kalvo {

class NumberField;

class TuningPanel : public QWidget {
    Q_OBJECT
public:
    explicit TuningPanel(QWidget* parent);
    // The values, or none while a field has a mistake (shown beside it).
    std::optional<TuningValue> value();
    // Gives its values to `state` now and on every change, and shows what the state says of them.
    void attach(PlannerState& state);
    void setIf(double centre);
    void show(std::shared_ptr<const plan::TunePlan> plan);
    // Why the tuning was not planned, shown under the fields; empty clears it.
    void showProblem(const QString& problem);
    PlanTableView* list() const { return m_view; }
    void saveTo(PlannerSettings& settings) const;
    void restoreFrom(const PlannerSettings& settings);

signals:
    void changed();
    void ifZoneWanted();
    void marked(std::optional<TuningMark> mark);

private:
    NumberField* from = nullptr;
    NumberField* to = nullptr;
    NumberField* ifCentre = nullptr;
    NumberField* bandwidth = nullptr;
    NumberField* guard = nullptr;
    NumberField* order = nullptr;
    // The design's Mx and Nx where they differ: kept while the order shown is their larger.
    std::optional<std::pair<int, int>> m_limits;
    QComboBox* side = nullptr;
    QLineEdit* preselector = nullptr;
    QLabel* m_problem = nullptr;
    std::vector<TuningMark> m_marks; // the list's rows
    PlanRowsModel* m_rows = nullptr;
    PlanTableView* m_view = nullptr;
};

} // namespace kalvo
