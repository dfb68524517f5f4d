// The IF axis of an IF search: the clean zones shaded, and under them one lane per band with the stretches
// that band blocks.
#pragma once

#include "plan/if_plan.h"
#include "ui/planner/chart_text.h"

#include <QWidget>

#include <memory>
#include <optional>

namespace kalvo {

QColor bandColour(int band);

class IfZonesView : public QWidget {
    Q_OBJECT
public:
    explicit IfZonesView(QWidget* parent = nullptr);
    void setPlan(std::shared_ptr<const plan::IfPlan> plan);
    const plan::IfPlan* plan() const { return m_plan.get(); }
    void setSelectedZone(std::optional<int> zone);
    // The search shown no longer answers the values given (a mistake, a refusal): drawn greyed, and said.
    void setStale(bool stale);
    void render(QPainter& painter, const QRect& area) const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString readOut(QPointF pixel) const;
    mutable PlotFrame m_frame; // as last drawn on screen, for the read-out
    std::shared_ptr<const plan::IfPlan> m_plan;
    std::optional<int> m_selected;
    bool m_stale = false;
};

} // namespace kalvo
