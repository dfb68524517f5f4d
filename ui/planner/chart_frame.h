// The one frame every planner chart draws in: the white ground, the scale of an export, the title block and
// the axes. A chart lays out and draws its data inside the body the frame leaves it, in its own units, so
// a picture exported at 4000 x 3000 reads as it does on screen, only larger.
#pragma once

#include "common/axis_ticks.h"

#include <QRect>
#include <QRectF>
#include <QString>

class QPainter;

namespace kalvo {

class ChartFrame {
public:
    // The size a chart is laid out for; a larger export is drawn at this size and scaled up whole, a
    // smaller one drawn as it is. On its own widget a chart is drawn as it is.
    static constexpr double kLayoutWidth = 900;
    static constexpr double kLayoutHeight = 560;

    // Begins a picture of `area` on `p` (saving the painter until the frame ends): the ground, the scale,
    // and the title when given, word-wrapped across the top.
    ChartFrame(QPainter& p, const QRect& area, const QString& title = {});
    ~ChartFrame();
    ChartFrame(const ChartFrame&) = delete;
    ChartFrame& operator=(const ChartFrame&) = delete;

    // What the chart draws in, below the title, in the chart's units.
    const QRect& body() const { return m_body; }
    // The whole picture in the chart's units: labels stay inside it.
    const QRectF& bounds() const { return m_bounds; }
    // Device pixels per chart unit.
    double scale() const { return m_scale; }

    // Light grid lines at the ticks, the tick labels (drawn whole, one left out where it would touch its
    // neighbour), and the plot's box. x runs from x0 at the plot's left to x1 at its right, y from y0 at its
    // bottom to y1 at its top.
    void drawAxes(const QRectF& plot, const AxisTicks& x, double x0, double x1, const AxisTicks& y, double y0,
                  double y1) const;
    // The axes' titles: under the tick labels, and turned up the left side.
    void drawAxisTitles(const QRectF& plot, const QString& xTitle, const QString& yTitle) const;

private:
    QPainter& m_painter;
    double m_scale = 1;
    QRectF m_bounds;
    QRect m_body;
};

} // namespace kalvo
