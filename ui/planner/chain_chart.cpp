/*
 * Draws a planned chain in two parts: output against input with one line per path, and below it a
 * strip per stage with the frequencies met there and the filter's curve. Setting a plan or a
 * selection stores it and asks for a repaint, and painting goes through render, which also serves
 * other painters and areas. Both parts read the same plan and selected index, which is kept either
 * empty or inside the plan's path list. A draw on the widget itself records the plot's scales, and
 * the read-out uses them to turn a pixel back into frequencies.
 */
#include "ui/planner/chain_chart.h"

#include "common/axis_ticks.h"
#include "plan/plan_text.h"
#include "ui/planner/chart_frame.h"
#include "ui/planner/plan_chart.h"
#include "ui/planner/plan_tables.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kalvo {

ChainChart::ChainChart(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(320, 260);
    setAccessibleName(tr("Chain chart: output against input for every path, and the frequencies each mixer "
                         "sees"));
}

void ChainChart::setPlan(std::shared_ptr<const plan::ChainPlan> plan, const QString& unit)
{
    m_plan = std::move(plan);
    m_unit = unit;
    // The selection is a plain index, so it survives a new plan that is long enough and is dropped
    // otherwise: index 5 goes when the new plan lists 5 paths. The drawing code uses it unchecked.
    if (m_selected && (!m_plan || *m_selected >= m_plan->paths.size()))
        m_selected.reset();
    update();
}

void ChainChart::setSelected(std::optional<std::size_t> path)
{
    m_selected = path && m_plan && *path < m_plan->paths.size() ? path : std::nullopt;
    update();
}

QString ChainChart::titleText(const QString&) const
{
    if (!m_plan)
        return tr("Chain");
    const plan::ChainRequest& q = m_plan->request;
    QStringList los;
    for (const plan::ChainStage& s : q.stages)
        los << shortNumber(s.lo);
    // tr fills in %n from the count. The first arg call takes %1 to %4 and the second the lowest
    // places still open, %5 and %6.
    QString title =
        tr("Chain: input %1 to %2 %3, LOs %4, output %5 to %6, %n path(s) listed", nullptr,
           static_cast<int>(m_plan->paths.size()))
            .arg(shortNumber(q.inMin), shortNumber(q.inMax), m_unit, los.join(QStringLiteral(", ")),
                 shortNumber(m_plan->outMin), shortNumber(m_plan->outMax));
    if (m_plan->leftOut > 0)
        title += tr(" (%1 more past the limit)").arg(m_plan->leftOut);
    return title;
}

void ChainChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    render(p, rect());
}

void ChainChart::render(QPainter& p, const QRect& area, const QString& title) const
{
    const ChartFrame frame(p, area, title);
    const QRect& inner = frame.body();
    if (!m_plan) {
        p.drawText(inner, Qt::AlignCenter, tr("No chain planned yet."));
        drawStaleMark(p, inner);
        return;
    }
    // 40 pixels a stage plus 24, but at most a third of the body: two stages in a body 400 high
    // take min(133, 104) = 104.
    const int stagesHeight =
        std::min(inner.height() / 3, 40 * static_cast<int>(m_plan->request.stages.size()) + 24);
    // The strips below use the same margins, 70 on the left and 14 on the right (84 together), so
    // both parts line up.
    const QRectF plot(inner.adjusted(70, 24, -14, -stagesHeight - 40));
    renderPaths(p, frame, plot);
    renderStages(p,
                 QRectF(inner.left() + 70, inner.bottom() - stagesHeight, inner.width() - 84, stagesHeight));
    drawStaleMark(p, plot);
}

bool ChainChart::event(QEvent* event)
{
    return showReadOut(this, event, [this](QPointF at) { return readOut(at); }) || QWidget::event(event);
}

QString ChainChart::readOut(QPointF pixel) const
{
    if (!m_plan || !m_frame.contains(pixel))
        return {};
    return tr("Input %1 %3, output %2 %3")
        .arg(readOutNumber(m_frame.x(pixel)), readOutNumber(m_frame.y(pixel)), m_unit);
}

void ChainChart::renderPaths(QPainter& p, const ChartFrame& frame, const QRectF& plot) const
{
    const plan::ChainPlan& plan = *m_plan;
    const plan::ChainRequest& q = plan.request;
    // A band of no width is widened by 1, since the scaling below divides by the axis range.
    const AxisTicks x = niceAxis(q.inMin, q.inMax > q.inMin ? q.inMax : q.inMin + 1);
    double lo = plan.outMin, hi = plan.outMax;
    // The axis covers the paths' own outputs as well as the output band, so a path outside the
    // band still shows.
    for (const plan::ChainPath& path : plan.paths) {
        lo = std::min(lo, path.foutMin);
        hi = std::max(hi, path.foutMax);
    }
    const AxisTicks y = niceAxis(lo, hi > lo ? hi : lo + 1);
    auto px = [&](double v) { return plot.left() + (v - x.min) / (x.max - x.min) * plot.width(); };
    auto py = [&](double v) { return plot.bottom() - (v - y.min) / (y.max - y.min) * plot.height(); };
    // A picture rendered to another device has its own size; recording its scales here would make
    // the read-out on screen wrong.
    if (p.device() == this)
        m_frame.set(plot, x.min, x.max, y.min, y.max);
    p.fillRect(QRectF(QPointF(plot.left(), py(plan.outMax)), QPointF(plot.right(), py(plan.outMin))),
               QColor(220, 235, 255));
    frame.drawAxes(plot, x, x.min, x.max, y, y.min, y.max);
    frame.drawAxisTitles(plot, tr("Input frequency (%1)").arg(m_unit), QString());
    const QRectF& bounds = frame.bounds();
    drawCaption(p, QRectF(plot.left(), plot.top() - 22, bounds.right() - plot.left(), 16),
                Qt::AlignLeft | Qt::AlignTop,
                tr("Output (%1); black: wanted, blue band: output band").arg(m_unit));
    drawLevelKey(p, bounds, QPointF(plot.center().x(), plot.top() - 14));
    p.setClipRect(plot.adjusted(-2, -2, 2, 2));
    auto draw = [&](const plan::ChainPath& path, const QPen& pen) {
        // Worked out from slope and offset, because foutMin and foutMax do not tell which end
        // belongs to which input: slope -1 and offset 5000 take 2000 to 3000 and 2100 to 2900.
        const double f0 = path.slope * path.finMin + path.offset;
        const double f1 = path.slope * path.finMax + path.offset;
        p.setPen(pen);
        if (path.finMin == path.finMax)
            p.drawEllipse(QPointF(px(path.finMin), py(f0)), 2.5, 2.5);
        else
            p.drawLine(QPointF(px(path.finMin), py(f0)), QPointF(px(path.finMax), py(f1)));
    };
    // Backwards, so that earlier paths end up on top of later ones; the selected path is drawn
    // after the loop, over them.
    for (std::size_t i = plan.paths.size(); i-- > 0;) {
        const plan::ChainPath& path = plan.paths[i];
        draw(path, QPen(path.wanted ? QColor(Qt::black) : levelColour(path.level), path.wanted ? 3 : 1.5));
    }
    if (m_selected)
        draw(plan.paths[*m_selected], QPen(QColor(255, 0, 255), 4));
    p.setClipping(false);
}

void ChainChart::renderStages(QPainter& p, const QRectF& area) const
{
    const plan::ChainPlan& plan = *m_plan;
    const plan::ChainPath* wanted =
        !plan.paths.empty() && plan.paths.front().wanted ? &plan.paths.front() : nullptr;
    const plan::ChainPath* chosen = m_selected ? &plan.paths[*m_selected] : nullptr;
    const auto count = static_cast<int>(plan.request.stages.size());
    const double row = area.height() / std::max(1, count);
    for (int k = 0; k < count; ++k) {
        const auto i = static_cast<std::size_t>(k);
        const QRectF band(area.left(), area.top() + row * k + 4, area.width(), row - 8);
        double lo = HUGE_VAL, hi = -HUGE_VAL;
        for (const plan::ChainPath* path : {wanted, chosen})
            if (path) {
                lo = std::min(lo, path->stages[i].fMin);
                hi = std::max(hi, path->stages[i].fMax);
            }
        // With neither a wanted nor a chosen path, lo is still above hi and the strip stays blank.
        if (!(lo <= hi))
            continue;
        // A quarter of the span on each side, or a thousandth of the frequency if that is more:
        // 5050 to 5100 gets 12.5, a single 5000 gets 5. The tiny addend keeps x1 above x0 at
        // frequency zero, where px would otherwise divide by zero.
        const double pad = std::max((hi - lo) * 0.25, std::abs(hi) * 1e-3 + 1e-12);
        const double x0 = std::max(0.0, lo - pad), x1 = hi + pad;
        auto px = [&](double f) { return band.left() + (f - x0) / (x1 - x0) * band.width(); };
        p.setPen(Qt::gray);
        p.drawRect(band);
        p.setPen(Qt::black);
        p.drawText(QRectF(band.left() - 68, band.top(), 64, band.height()), Qt::AlignRight | Qt::AlignVCenter,
                   tr("Mixer %1").arg(k + 1));
        p.drawText(band.adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignTop, shortNumber(x0));
        p.drawText(band.adjusted(4, 0, -4, 0), Qt::AlignRight | Qt::AlignTop, shortNumber(x1));
        auto span = [&](const plan::ChainPath& path, const QColor& colour, double top) {
            const QRectF r(QPointF(px(path.stages[i].fMin), band.top() + band.height() * top),
                           QPointF(px(path.stages[i].fMax), band.top() + band.height() * (top + 0.3)));
            // A span under 2 pixels wide gains one on each side, so a single frequency can still
            // be seen.
            p.fillRect(r.width() < 2 ? r.adjusted(-1, 0, 1, 0) : r, colour);
        };
        if (wanted)
            span(*wanted, Qt::black, 0.35);
        if (chosen)
            span(*chosen, QColor(255, 0, 255), 0.65);
        // The filter after the mixer: 0 dB at the top of the strip, 80 dB at its foot.
        if (const plan::Filter* filter = plan.request.stages[i].filter.get()) {
            QPainterPath curve;
            const int steps = std::max(2, static_cast<int>(band.width() / 2));
            for (int s = 0; s <= steps; ++s) {
                const double f = x0 + (x1 - x0) * s / steps;
                const QPointF point(px(f),
                                    band.top() + std::clamp(filter->at(f), 0.0, 80.0) / 80 * band.height());
                s == 0 ? curve.moveTo(point) : curve.lineTo(point);
            }
            p.setPen(QPen(QColor(200, 110, 0), 1.5));
            p.drawPath(curve);
        }
    }
}

} // namespace kalvo
