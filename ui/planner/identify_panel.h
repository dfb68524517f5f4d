// The Identify panel: spurs measured on the bench (each at a tuning), typed as F@FT; the combinations of the
// tuned receiver's IF and LO that land on every one, the lowest order first.
#pragma once

#include "plan/identify.h"
#include "ui/planner/plan_tables.h"

#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;

namespace kalvo {

class NumberField;

class IdentifyPanel : public QWidget {
    Q_OBJECT
public:
    explicit IdentifyPanel(QWidget* parent);
    // The measurements, order and tolerance typed; none while one has a mistake (shown).
    std::optional<plan::IdentifyRequest> value();
    void show(const plan::Identification& found);
    void showProblem(const QString& problem);
    PlanTableView* list() const { return m_list; }
    // A spur picked on a chart: added to those typed, and identified.
    void addSpur(double f, double at);

signals:
    void identifyRequested();
    // The candidate selected in the list (none: no selection), to be drawn.
    void candidateChosen(std::optional<plan::SpurCandidate> candidate);

private:
    QLineEdit* m_spurs = nullptr;
    NumberField* m_order = nullptr;
    NumberField* m_tolerance = nullptr;
    QLabel* m_problem = nullptr;
    QLabel* m_caption = nullptr;
    PlanRowsModel* m_rows = nullptr;
    PlanTableView* m_list = nullptr;
    std::vector<plan::SpurCandidate> m_candidates;
};

} // namespace kalvo
