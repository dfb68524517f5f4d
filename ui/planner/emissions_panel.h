// The Emissions panel: a transmitter tuned across its outputs (range, IF, LO side, order, output power,
// filters, the limit and its reference bandwidth), its emissions listed the least margin first beside the
// emissions chart. An empty panel is no part of the design.
#pragma once

#include "plan/design_file.h"
#include "ui/planner/emissions_view.h"
#include "ui/planner/plan_tables.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <utility>

class QComboBox;
class QLabel;
class QLineEdit;

namespace kalvo {

class NumberField;
class PlannerState;

class EmissionsPanel : public QWidget {
    Q_OBJECT
public:
    explicit EmissionsPanel(QWidget* parent);
    // The transmitter as typed: none for an empty panel, or while a field has a mistake (shown beside it).
    std::optional<plan::EmissionsPart> value();
    // A design's transmitter shown, or the panel emptied.
    void setValue(const std::optional<plan::EmissionsPart>& part);
    // Whether a field holds a mistake (an empty panel has none).
    bool hasMistake() { return !empty() && !value(); }
    void show(std::shared_ptr<const plan::EmissionPlan> plan);
    void showProblem(const QString& problem);
    // Gives its values to `state` on every change, and shows what the state plans of them.
    void attach(PlannerState& state);
    void setUnit(plan::Unit unit) { m_unit = QString::fromLatin1(plan::unitName(unit)); }
    PlanTableView* list() const { return m_list; }
    EmissionsView& chart() { return *m_view; }

signals:
    void changed();

private:
    bool empty() const;

    NumberField* m_from = nullptr;
    NumberField* m_to = nullptr;
    NumberField* m_if = nullptr;
    NumberField* m_order = nullptr;
    // The design's Mx and Nx where they differ: kept while the order shown is their larger.
    std::optional<std::pair<int, int>> m_limits;
    NumberField* m_power = nullptr;
    NumberField* m_rbw = nullptr;
    NumberField* m_bandwidth = nullptr;
    QComboBox* m_side = nullptr;
    QComboBox* m_limitKind = nullptr;
    QLineEdit* m_limit = nullptr;
    QLineEdit* m_outFilter = nullptr;
    QLineEdit* m_inFilter = nullptr;
    QLabel* m_problem = nullptr;
    QLabel* m_caption = nullptr;
    PlanRowsModel* m_rows = nullptr;
    PlanTableView* m_list = nullptr;
    EmissionsView* m_view = nullptr;
    QString m_unit = QStringLiteral("MHz");
};

} // namespace kalvo
