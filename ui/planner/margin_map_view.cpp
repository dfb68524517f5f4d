/*
 * Plots a search's margin as steps over the varied frequency and answers hovers on the same scale.
 * Setting a map or a mark stores it and asks for a repaint; the painting itself goes through
 * render, which can also draw on another paint device. A render onto the widget records the plot
 * and its ranges, and the hover text is worked out from that record, so there is none to give
 * until the map has been painted.
 */
#include "ui/planner/margin_map_view.h"

#include "common/axis_ticks.h"
#include "ui/planner/chart_frame.h"

#include <QPainter>

#include <algorithm>

namespace kalvo {

MarginMapView::MarginMapView(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(300, 180);
}

void MarginMapView::setMap(MarginMap map, std::optional<double> threshold)
{
    m_map = std::move(map);
    m_threshold = threshold;
    // A mark belongs to the map it was picked on, so it must be set after the map, not before.
    m_marked.reset();
    update();
}

void MarginMapView::setMarked(std::optional<double> at)
{
    m_marked = at;
    update();
}

bool MarginMapView::event(QEvent* event)
{
    return showReadOut(this, event, [this](QPointF at) { return readOut(at); }) || QWidget::event(event);
}

QString MarginMapView::readOut(QPointF pixel) const
{
    if (m_map.pieces.empty() || !m_frame.contains(pixel))
        return {};
    const double f = m_frame.x(pixel);
    // Both ends count as inside, so on an edge shared by two pieces the earlier one in the list
    // answers.
    for (const plan::MapPiece& p : m_map.pieces)
        if (f >= p.from && f <= p.to)
            return tr("%1 to %2: %3 dB, %4")
                .arg(readOutNumber(p.from), readOutNumber(p.to), readOutNumber(p.margin),
                     p.clean ? tr("clean")
                             : tr("limited by %1").arg(QString::fromStdString(plan::limiterText(p))));
    return {};
}

void MarginMapView::render(QPainter& p, const QRect& whole) const
{
    const ChartFrame frame(p, whole);
    const QRectF plot = QRectF(frame.body()).adjusted(64, 10, -16, -44);
    const double x0 = m_map.from, x1 = m_map.to;
    if (m_map.pieces.empty() || !(x1 > x0) || plot.width() < 10 || plot.height() < 10)
        return;
    // Margins run from the lowest one (or 0) up to the floor.
    double y0 = 0;
    for (const plan::MapPiece& piece : m_map.pieces)
        y0 = std::min(y0, piece.margin);
    // The scale is at least 1 dB high, which keeps py from dividing by zero: a floor of 0 with no
    // negative margin gives 0 to 1.
    const double y1 = std::max(m_map.floor, y0 + 1);
    // Drawing into a picture has another size, and recording it would put the hover text off.
    if (p.device() == this)
        m_frame.set(plot, x0, x1, y0, y1);
    auto px = [&](double f) { return plot.left() + (f - x0) / (x1 - x0) * plot.width(); };
    auto py = [&](double v) { return plot.bottom() - (v - y0) / (y1 - y0) * plot.height(); };
    frame.drawAxes(plot, ticksWithin(x0, x1, 8), x0, x1, ticksWithin(y0, y1, 6), y0, y1);
    p.save();
    p.setClipRect(plot);
    for (const plan::MapPiece& piece : m_map.pieces) {
        const QPointF a(px(piece.from), py(piece.margin));
        // A piece narrower than a pixel is widened to one, so it still shows.
        const QPointF b(std::max(px(piece.to), a.x() + 1), a.y());
        if (piece.clean)
            p.fillRect(QRectF(QPointF(a.x(), py(y1)), QPointF(b.x(), plot.bottom())), QColor(190, 230, 195));
        p.setPen(QPen(piece.clean ? QColor(0, 130, 50) : QColor(40, 40, 40), 2));
        p.drawLine(a, b);
    }
    if (m_threshold) {
        p.setPen(QPen(QColor(176, 0, 0), 1.5, Qt::DashLine));
        p.drawLine(QPointF(plot.left(), py(*m_threshold)), QPointF(plot.right(), py(*m_threshold)));
    }
    if (m_marked) {
        p.setPen(QPen(QColor(31, 119, 180), 2));
        p.drawLine(QPointF(px(*m_marked), plot.top()), QPointF(px(*m_marked), plot.bottom()));
    }
    p.restore();
    frame.drawAxisTitles(plot, m_map.axis, tr("Margin (dB below the wanted)"));
}

void MarginMapView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    render(p, rect());
}

} // namespace kalvo
