// The Responses panel: a receiver's spurious responses at its fixed LO, worst first, with the interferer
// level that reaches the sensitivity and the margin, and a map of where each response's interferers lie.
#pragma once

#include "plan/responses.h"
#include "ui/planner/chart_text.h"
#include "ui/planner/plan_tables.h"
#include "ui/planner/planner_settings.h"
#include "ui/planner/planner_state.h"

#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QSortFilterProxyModel;

namespace kalvo {

class NumberField;

struct ResponsesValue {
    std::optional<double> sensitivity;
    std::optional<double> spanMin;
    std::optional<double> spanMax;
    QString
        mask; // a limit mask file (dBc by interferer frequency), named from the design's folder; empty: none
};

// Interferer frequency across, one bar per response coloured by its margin, the preselector over them.
class ResponseMapView : public QWidget {
    Q_OBJECT
public:
    explicit ResponseMapView(QWidget* parent = nullptr);
    // `order`: the responses in the list's order, as indices into the plan's.
    void setResponses(std::shared_ptr<const plan::ResponsePlan> plan, std::vector<std::size_t> order,
                      const QString& unit);
    void setMarked(std::optional<std::size_t> response);
    std::optional<std::size_t> marked() const { return m_marked; }
    void render(QPainter& painter, const QRect& area) const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString readOut(QPointF pixel) const;
    mutable PlotFrame m_frame;               // as last drawn on screen, for the read-out
    mutable std::vector<std::size_t> m_rows; // the responses drawn, top row first
    std::shared_ptr<const plan::ResponsePlan> m_plan;
    std::vector<std::size_t> m_order;
    std::optional<std::size_t> m_marked;
    QString m_unit;
};

class ResponsesPanel : public QWidget {
    Q_OBJECT
public:
    explicit ResponsesPanel(QWidget* parent);
    // The values, or none while a field has a mistake (shown beside it).
    std::optional<ResponsesValue> value();
    // Gives its values to `state` now and on every change, and shows what the state says of them.
    void attach(PlannerState& state);
    void show(std::shared_ptr<const plan::ResponsePlan> plan, const QString& unit);
    // Why the responses were not planned (a span upside down), shown at the span; empty clears it.
    void showProblem(const QString& problem);
    PlanTableView* list() const { return m_view; }
    ResponseMapView& map() { return *m_map; }
    void saveTo(PlannerSettings& settings) const;
    void restoreFrom(const PlannerSettings& settings);

signals:
    void changed();

private:
    NumberField* sensitivity = nullptr;
    NumberField* spanMin = nullptr;
    NumberField* spanMax = nullptr;
    QLineEdit* m_mask = nullptr;
    QLabel* m_note = nullptr;
    std::shared_ptr<const plan::ResponsePlan> m_plan;
    std::vector<std::size_t> m_order; // the model's rows, as indices into the plan's responses
    PlanRowsModel* m_rows = nullptr;
    QSortFilterProxyModel* m_sorted = nullptr;
    PlanTableView* m_view = nullptr;
    ResponseMapView* m_map = nullptr;
};

} // namespace kalvo
