/*
 * Draws an emission plan as output frequency against tuned frequency, with the limit curve in a
 * strip at the right, and answers hovers from the same picture. setPlan and setMarked only store
 * their arguments and ask for a repaint; render does all the drawing and takes everything from the
 * stored plan. When render paints the widget itself it also records the plot's rectangle and axis
 * ranges in m_frame. readOut turns the pointer back into frequencies through that record, so its
 * answers match the last paint on screen, not a plan set since then.
 */
#include "ui/planner/emissions_view.h"

#include "common/axis_ticks.h"
#include "ui/planner/chart_frame.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kalvo {
namespace {

// Darker the worse, so the verdicts read apart without their hues: a violation dark red, within 6 dB amber,
// compliant pale green, an unknown level grey.
QColor marginColour(const plan::Emission& e)
{
    if (!e.margin)
        return QColor(110, 110, 110);
    if (*e.margin < 0)
        return QColor(150, 0, 0);
    // Both bounds are strict: a margin of exactly 0 dB is amber, not red, and exactly 6 dB is
    // already green.
    if (*e.margin < 6)
        return QColor(230, 160, 20);
    return QColor(140, 215, 150);
}

double outputAt(const plan::EmissionPlan& plan, const plan::Emission& e, double ft)
{
    return plan::emissionOutputAt(plan, e.product, ft);
}

// The tuned range drawn: a single channel is widened so it has a width to draw.
std::pair<double, double> tunedAxis(const plan::EmissionRequest& q)
{
    // A single channel at 1000 is drawn from 990 to 1010. At 0 the one percent vanishes, so the
    // 1e-6 keeps the width above zero, which render divides by.
    const double pad = q.t1 > q.t0 ? 0 : std::max(std::fabs(q.t0) * 0.01, 1e-6);
    return {q.t0 - pad, q.t1 + pad};
}

} // namespace

EmissionsView::EmissionsView(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(320, 220);
}

void EmissionsView::setPlan(std::shared_ptr<const plan::EmissionPlan> plan, const QString& unit)
{
    m_plan = std::move(plan);
    m_unit = unit;
    // The mark is an index into the old plan's list and would point at an unrelated emission in
    // the new one.
    m_marked = -1;
    update();
}

void EmissionsView::setMarked(int index)
{
    m_marked = index;
    update();
}

bool EmissionsView::event(QEvent* event)
{
    return showReadOut(this, event, [this](QPointF at) { return readOut(at); }) || QWidget::event(event);
}

QString EmissionsView::readOut(QPointF pixel) const
{
    if (!m_plan || !m_frame.contains(pixel))
        return {};
    const double ft = m_frame.x(pixel);
    // Four pixels expressed as output frequency, so the hit distance stays the same on screen
    // whatever the axis range.
    const double tolerance = std::fabs(m_frame.y(pixel + QPointF(0, 4)) - m_frame.y(pixel));
    const double f = m_frame.y(pixel);
    // The first emission within reach wins. With the list ordered worst first, that is also the
    // one render draws on top.
    for (const plan::Emission& e : m_plan->emissions) {
        const double at = std::clamp(ft, e.ftMin, e.ftMax);
        if (std::fabs(outputAt(*m_plan, e, at) - f) > tolerance)
            continue;
        return tr("(%1,%2) %3 at %4 to %5: margin %6")
            .arg(e.product.m)
            .arg(e.product.n)
            .arg(QString::fromUtf8(plan::emissionNameText(e.name).data()), readOutNumber(e.foutMin),
                 readOutNumber(e.foutMax),
                 e.margin ? tr("%1 dB").arg(readOutNumber(*e.margin))
                          : tr("unknown (no level in the table)"));
    }
    return tr("tuned %1, output %2").arg(readOutNumber(ft), readOutNumber(f));
}

void EmissionsView::render(QPainter& p, const QRect& whole) const
{
    const ChartFrame frame(p, whole);
    // The plot, and a strip at its right for the limit along the output axis.
    const QRectF body = QRectF(frame.body()).adjusted(64, 10, -16, -44);
    // The strip and its gap take 22 percent of the width up to 140 pixels: a body 500 wide gives
    // up 110, of which 24 are the gap.
    const QRectF plot = body.adjusted(0, 0, -std::min(140.0, body.width() * 0.22), 0);
    const QRectF strip(plot.right() + 24, plot.top(), body.right() - plot.right() - 24, plot.height());
    if (!m_plan || plot.width() < 10 || plot.height() < 10)
        return;
    const plan::EmissionPlan& plan = *m_plan;
    const auto [x0, x1] = tunedAxis(plan.request);
    // The output axis starts at zero, or lower for a negative tuned start, and reaches at least
    // the top of the tuned range so that the carrier fits.
    double y0 = std::min(plan.request.t0, 0.0), y1 = plan.request.t1;
    for (const plan::Emission& e : plan.emissions)
        y1 = std::max(y1, e.foutMax);
    // Two percent of headroom keeps the highest line off the edge. A range with no height gets one
    // unit, since py divides by it.
    y1 = y1 > y0 ? y1 * 1.02 : y0 + 1;
    // A picture rendered to another device has its own size, and recording it would break the
    // read-out on screen.
    if (p.device() == this)
        m_frame.set(plot, x0, x1, y0, y1);
    auto px = [&](double f) { return plot.left() + (f - x0) / (x1 - x0) * plot.width(); };
    auto py = [&](double f) { return plot.bottom() - (f - y0) / (y1 - y0) * plot.height(); };
    const AxisTicks yTicks = ticksWithin(y0, y1, 8);
    frame.drawAxes(plot, ticksWithin(x0, x1, 6), x0, x1, yTicks, y0, y1);
    p.save();
    p.setClipRect(plot);
    for (const plan::CleanRange& r : plan.ranges)
        p.fillRect(QRectF(QPointF(px(r.from), plot.top()),
                          QPointF(std::max(px(r.to), px(r.from) + 1), plot.bottom())),
                   QColor(200, 235, 205));
    p.setPen(QPen(QColor(31, 119, 180), 2.5));
    // The carrier's output is the tuned frequency itself, so its line joins equal values on both
    // axes.
    p.drawLine(QPointF(px(x0), py(x0)), QPointF(px(x1), py(x1)));
    // The index is unsigned, so it is tested before it is decremented: the loop ends after entry 0
    // and an empty list draws nothing.
    for (std::size_t k = plan.emissions.size(); k-- > 0;) { // the worst drawn last, on top
        const plan::Emission& e = plan.emissions[k];
        const bool marked = static_cast<int>(k) == m_marked;
        p.setPen(QPen(marked ? QColor(0, 0, 0) : marginColour(e), marked ? 4 : 2));
        const QPointF a(px(e.ftMin), py(outputAt(plan, e, e.ftMin)));
        // An emission seen at a single tuned frequency still gets one pixel of width.
        const QPointF b(std::max(px(e.ftMax), a.x() + 1), py(outputAt(plan, e, e.ftMax)));
        p.drawLine(a, b);
    }
    // Lifts the clip to the plot, because the titles and the strip lie outside it.
    p.restore();
    frame.drawAxisTitles(plot, tr("Tuned output (%1)").arg(m_unit), tr("Emission (%1)").arg(m_unit));
    if (strip.width() < 20)
        return;
    // The limit in dBm at each output frequency, along the same output axis.
    double l0 = HUGE_VAL, l1 = -HUGE_VAL;
    const int samples = 200;
    std::vector<double> limits(samples + 1);
    for (int i = 0; i <= samples; ++i) {
        const double v = plan::limitDbmAt(plan, y0 + (y1 - y0) * i / samples);
        limits[static_cast<std::size_t>(i)] = v;
        l0 = std::min(l0, v);
        l1 = std::max(l1, v);
    }
    // A flat limit has no span for sx to divide by. Widened by 10 dB each way, a limit of -30 runs
    // down the middle of a scale from -40 to -20.
    if (!(l1 > l0)) {
        l0 -= 10;
        l1 += 10;
    }
    p.save();
    p.setPen(QPen(QColor(160, 160, 160), 1));
    p.drawRect(strip);
    p.setPen(QPen(QColor(176, 0, 0), 1.5));
    auto sx = [&](double v) { return strip.left() + (v - l0) / (l1 - l0) * strip.width(); };
    for (int i = 0; i < samples; ++i)
        p.drawLine(
            QPointF(sx(limits[static_cast<std::size_t>(i)]), py(y0 + (y1 - y0) * i / samples)),
            QPointF(sx(limits[static_cast<std::size_t>(i + 1)]), py(y0 + (y1 - y0) * (i + 1) / samples)));
    p.setPen(QColor(60, 60, 60));
    p.drawText(QRectF(strip.left(), strip.bottom() + 4, strip.width(), 34),
               Qt::AlignHCenter | Qt::TextWordWrap,
               tr("limit %1..%2 dBm").arg(readOutNumber(l0), readOutNumber(l1)));
    p.restore();
}

void EmissionsView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    render(p, rect());
}

} // namespace kalvo
