/*
 * Draws an IF plan as horizontal lanes over a shared IF axis: the zones clean for every band on
 * top, then for each band the stretches it blocks. The setters only store state and ask for a
 * repaint; render() does the drawing, for paintEvent() or for a painter on another device. A paint
 * on the widget itself also records the plot's geometry in m_frame, which readOut() needs to turn
 * a pointer position back into an IF.
 */
#include "ui/planner/if_zones_view.h"
#include "ui/planner/chart_frame.h"
#include "ui/planner/chart_text.h"

#include "common/axis_ticks.h"

#include <QPainter>

namespace kalvo {

// Six colours, then they repeat: band 7 gets colours[1], the same as band 1. The index counts from
// 0 and must not be negative.
QColor bandColour(int band)
{
    static const QColor colours[] = {QColor(214, 39, 40),   QColor(31, 119, 180), QColor(255, 127, 14),
                                     QColor(148, 103, 189), QColor(140, 86, 75),  QColor(227, 119, 194)};
    return colours[band % 6];
}

IfZonesView::IfZonesView(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(300, 120);
}

void IfZonesView::setPlan(std::shared_ptr<const plan::IfPlan> plan)
{
    m_plan = std::move(plan);
    // The index pointed into the zones of the old plan and could mark a wrong one in the new.
    m_selected.reset();
    m_stale = false;
    update();
}

void IfZonesView::setStale(bool stale)
{
    m_stale = stale;
    update();
}

void IfZonesView::setSelectedZone(std::optional<int> zone)
{
    m_selected = zone;
    update();
}

bool IfZonesView::event(QEvent* event)
{
    // The read-out gets the event first; what it does not handle goes on to QWidget.
    return showReadOut(this, event, [this](QPointF at) { return readOut(at); }) || QWidget::event(event);
}

QString IfZonesView::readOut(QPointF pixel) const
{
    if (!m_plan || !m_frame.contains(pixel))
        return {};
    const double f = m_frame.x(pixel);
    // Both edges count as inside, and the first zone that holds f answers.
    for (const plan::CleanRange& zone : m_plan->zones)
        if (f >= zone.from && f <= zone.to)
            return tr("IF %1: clean from %2 to %3")
                .arg(readOutNumber(f), readOutNumber(zone.from), readOutNumber(zone.to));
    return tr("IF %1").arg(readOutNumber(f));
}

void IfZonesView::render(QPainter& p, const QRect& whole) const
{
    const ChartFrame frame(p, whole);
    const QRect& area = frame.body();
    p.save();
    p.fillRect(area, Qt::white);
    // The left margin leaves room for the lane names, 66 wide, and the bottom one for the ticks
    // and their labels.
    const QRectF plot = QRectF(area).adjusted(70, 8, -16, -28);
    if (!m_plan) {
        p.restore();
        return;
    }
    const plan::IfPlan& picture = *m_plan;
    const double ifMin = picture.request.ifMin, ifMax = picture.request.ifMax;
    const double span = ifMax - ifMin;
    // Written as !(span > 0) so that NaN is turned away along with an empty or reversed range;
    // px() divides by span. Each early return needs its own restore() to match the save() above.
    if (plot.width() < 10 || !(span > 0)) {
        p.restore();
        return;
    }
    // With an IF range of 1 to 301 and a plot 600 wide starting at 70, f = 151 lands at 70 + 150 /
    // 300 * 600 = 370.
    auto px = [&](double f) { return plot.left() + (f - ifMin) / span * plot.width(); };
    // Drawing on another device must leave m_frame alone, or the read-out would use a geometry
    // that is not on the screen.
    if (p.device() == this)
        m_frame.set(plot, ifMin, ifMax, 0, 1);
    const int lanes = 1 + static_cast<int>(picture.perBand.size());
    const double laneHeight = plot.height() / lanes;
    // Lane 0: the zones clean for every band.
    p.setPen(Qt::black);
    p.drawText(QRectF(area.left(), plot.top(), 66, laneHeight), Qt::AlignVCenter | Qt::AlignLeft,
               tr("clean"));
    for (std::size_t k = 0; k < picture.zones.size(); ++k) {
        const plan::CleanRange& z = picture.zones[k];
        const bool selected = m_selected && *m_selected == static_cast<int>(k);
        QRectF r(QPointF(px(z.from), plot.top() + 2), QPointF(px(z.to), plot.top() + laneHeight - 2));
        // Zones thinner than a pixel are widened to one, so that they stay visible.
        if (r.width() < 1)
            r.setWidth(1);
        p.fillRect(r, selected ? QColor(0, 150, 60) : QColor(120, 200, 130));
    }
    // One lane per band: what that band blocks on its own, in its colour.
    for (std::size_t b = 0; b < picture.perBand.size(); ++b) {
        const double top = plot.top() + laneHeight * static_cast<double>(b + 1);
        p.setPen(Qt::black);
        p.drawText(QRectF(area.left(), top, 66, laneHeight), Qt::AlignVCenter | Qt::AlignLeft,
                   tr("band %1").arg(b + 1));
        // perBand holds what is clean, so the blocked parts are the gaps between. For a range of 1
        // to 300 with 40-50 and 80-90 clean, the fills are 1-40, 50-80 and 90-300; with nothing
        // clean the whole lane is filled. This relies on ranges in ascending order.
        double from = ifMin;
        // Empty gaps are skipped, such as the one before a zone that starts at ifMin.
        auto block = [&](double a, double c) {
            if (c > a)
                p.fillRect(QRectF(QPointF(px(a), top + 2), QPointF(px(c), top + laneHeight - 2)),
                           bandColour(static_cast<int>(b)));
        };
        for (const plan::CleanRange& z : picture.perBand[b]) {
            block(from, z.from);
            from = z.to;
        }
        block(from, ifMax);
    }
    p.setPen(Qt::black);
    p.drawRect(plot);
    const AxisTicks ticks = ticksWithin(ifMin, ifMax, 8);
    const QByteArray format = ticks.labelFormat().toLatin1();
    // Each tick is computed from the anchor, so rounding errors do not add up. The cap of 100 ends
    // the loop even if the step is too small to reach ifMax.
    for (int k = 0; k < 100; ++k) {
        const double v = ticks.anchor + k * ticks.step;
        if (v > ifMax)
            break;
        p.drawLine(QPointF(px(v), plot.bottom()), QPointF(px(v), plot.bottom() + 4));
        drawLabel(p, QRectF(area), QPointF(px(v), plot.bottom() + 6), Qt::AlignHCenter | Qt::AlignTop,
                  QString::asprintf(format.constData(), v));
    }
    if (m_stale) {
        // A translucent white veil: the old zones stay readable beneath the message.
        p.fillRect(plot, QColor(255, 255, 255, 160));
        p.setPen(QColor(176, 0, 0));
        p.drawText(plot, Qt::AlignCenter, tr("Stale: these zones answer the last search that ran."));
    }
    p.restore();
}

void IfZonesView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    render(p, rect());
}

} // namespace kalvo
