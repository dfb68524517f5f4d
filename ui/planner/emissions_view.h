// A transmitter's emissions chart: the output frequency against the tuned one, each emission a straight band
// coloured by its worst margin (dark red below the limit, amber within 6 dB, pale green past it, grey
// unknown), the
// carrier as a blue line, the compliant tuned ranges shaded, and the limit drawn along the output axis in a
// strip beside. Hovering reads out the emission under the pointer.
#pragma once

#include "plan/emissions.h"
#include "ui/planner/chart_text.h"

#include <QWidget>

#include <memory>

namespace kalvo {

class EmissionsView : public QWidget {
    Q_OBJECT
public:
    explicit EmissionsView(QWidget* parent = nullptr);
    void setPlan(std::shared_ptr<const plan::EmissionPlan> plan, const QString& unit);
    void setMarked(int index); // an emission of the plan's list, or -1
    void render(QPainter& painter, const QRect& area) const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString readOut(QPointF pixel) const;
    mutable PlotFrame m_frame; // as last drawn on screen, for the read-out
    std::shared_ptr<const plan::EmissionPlan> m_plan;
    QString m_unit;
    int m_marked = -1;
};

} // namespace kalvo
