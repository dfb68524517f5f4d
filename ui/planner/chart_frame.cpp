/*
 * Draws the surroundings of a chart: white ground, title, grid with tick labels, and axis titles.
 * The constructor saves the painter and may scale it, and the destructor restores it, so a chart's
 * own drawing has to happen while the frame lives to share its coordinates.
 */
#include "ui/planner/chart_frame.h"

#include "ui/planner/chart_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace kalvo {

ChartFrame::ChartFrame(QPainter& p, const QRect& area, const QString& title) : m_painter(p)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(area, Qt::white);
    // A widget's own paint stays in pixels, so that what the pointer is over reads from the same layout.
    const bool onScreen = dynamic_cast<QWidget*>(p.device()) != nullptr;
    // The smaller ratio is taken so the layout fits both ways: an area twice the layout width and
    // three times its height gets scale 2. Smaller areas stay at 1.
    if (!onScreen)
        m_scale = std::max(1.0, std::min(area.width() / kLayoutWidth, area.height() / kLayoutHeight));
    QRect logical = area;
    if (m_scale > 1) {
        p.translate(area.topLeft());
        p.scale(m_scale, m_scale);
        // After the translation the area starts at 0,0. Rounding down keeps the layout inside it:
        // 2001 pixels at scale 2 give 1000 units.
        logical = QRect(0, 0, static_cast<int>(std::floor(area.width() / m_scale)),
                        static_cast<int>(std::floor(area.height() / m_scale)));
    }
    m_bounds = QRectF(logical);
    m_body = logical;
    if (!title.isEmpty()) {
        const QFontMetricsF metrics(p.font());
        // Two lines are reserved however short the title is. With a top of 0 and a line height of
        // 15, the box ends at 34 and the body starts at 38.
        const QRectF box(logical.left() + 8, logical.top() + 4, logical.width() - 16, 2 * metrics.height());
        p.setPen(Qt::black);
        p.drawText(box, Qt::AlignLeft | Qt::TextWordWrap, title);
        m_body.setTop(static_cast<int>(std::ceil(box.bottom())) + 4);
    }
}

ChartFrame::~ChartFrame()
{
    m_painter.restore();
}

// Each range needs two different ends, since positions are divided by their difference.
void ChartFrame::drawAxes(const QRectF& plot, const AxisTicks& x, double x0, double x1, const AxisTicks& y,
                          double y0, double y1) const
{
    QPainter& p = m_painter;
    const QFontMetricsF metrics(p.font());
    auto tickValues = [](const AxisTicks& t, double from, double to) {
        std::vector<double> values;
        const double low = std::min(from, to), high = std::max(from, to);
        // The slack keeps an end tick that rounding pushed out: 3 * 0.1 comes out just above 0.3
        // but still counts. A step of zero or less gives no ticks, and the loop stops after 200
        // steps.
        const double slack = std::abs(t.step) * 1e-9;
        for (int k = 0; k < 200 && t.step > 0; ++k) {
            const double v = t.anchor + k * t.step;
            if (v > high + slack)
                break;
            if (v >= low - slack)
                values.push_back(v);
        }
        return values;
    };
    const QByteArray xFormat = x.labelFormat().toLatin1();
    const QByteArray yFormat = y.labelFormat().toLatin1();
    double lastEdge = -1e300;
    for (const double v : tickValues(x, x0, x1)) {
        const double at = plot.left() + (v - x0) / (x1 - x0) * plot.width();
        p.setPen(QColor(225, 225, 225));
        p.drawLine(QPointF(at, plot.top()), QPointF(at, plot.bottom()));
        const QString label = QString::asprintf(xFormat.constData(), v);
        const double half = metrics.horizontalAdvance(label) / 2 + 3;
        // The grid line is already drawn, so a crowded tick loses just its label. With half widths
        // of 23, a label at 100 reaches 123 and one at 140, starting at 117, is skipped.
        if (at - half < lastEdge)
            continue;
        lastEdge = at + half;
        p.setPen(Qt::black);
        drawLabel(p, m_bounds, QPointF(at, plot.bottom() + 2), Qt::AlignHCenter | Qt::AlignTop, label);
    }
    lastEdge = -1e300;
    for (const double v : tickValues(y, y0, y1)) {
        const double at = plot.bottom() - (v - y0) / (y1 - y0) * plot.height();
        p.setPen(QColor(225, 225, 225));
        p.drawLine(QPointF(plot.left(), at), QPointF(plot.right(), at));
        // Painter y grows downwards, so positions are negated to rise with the values. At height
        // 14, a label at 300 sets the edge to -286; a tick at 290 is skipped and one at 280 is
        // labelled.
        if (-at < lastEdge)
            continue;
        lastEdge = -at + metrics.height();
        p.setPen(Qt::black);
        drawLabel(p, m_bounds, QPointF(plot.left() - 4, at), Qt::AlignRight | Qt::AlignVCenter,
                  QString::asprintf(yFormat.constData(), v));
    }
    // The border comes last, over the grid line ends, and without a brush so it does not fill the
    // plot.
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    p.drawRect(plot);
}

void ChartFrame::drawAxisTitles(const QRectF& plot, const QString& xTitle, const QString& yTitle) const
{
    QPainter& p = m_painter;
    const double h = QFontMetricsF(p.font()).height();
    p.setPen(Qt::black);
    if (!xTitle.isEmpty())
        drawCaption(p, QRectF(m_bounds.left(), plot.bottom() + h + 6, m_bounds.width(), h + 2),
                    Qt::AlignHCenter | Qt::AlignTop, xTitle);
    if (!yTitle.isEmpty()) {
        p.save();
        // The origin moves to the plot's middle before the turn, so the rectangle's width runs
        // along the plot's height and the title reads upwards.
        p.translate(m_bounds.left() + 2, plot.center().y());
        p.rotate(-90);
        drawCaption(p, QRectF(-plot.height() / 2, 0, plot.height(), h + 2), Qt::AlignHCenter | Qt::AlignTop,
                    yTitle);
        p.restore();
    }
}

} // namespace kalvo
