/*
 * Draws two charts from shared, read-only plans: interferers against the tuned frequency, and each
 * product's output against its input, both divided by the LO. The setters store what they get and
 * ask for a repaint; the drawing is in render, which paintEvent calls for the widget and which
 * takes any painter and rectangle. Data reach pixels through the tick ends that niceAxis gives,
 * not through the data's own ends, so code that turns a pointer position back into data must use
 * those same ends. TuningChart keeps them in m_frame as it paints, while NormalisedChart works
 * them out anew from its zoomed area.
 */
#include "ui/planner/tuning_view.h"
#include "ui/planner/chart_frame.h"

#include "common/axis_ticks.h"
#include "ui/planner/chart_text.h"
#include "ui/planner/plan_chart.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <map>

namespace kalvo {
namespace {

const QColor kClean(200, 235, 200);
const QColor kPreselector(250, 235, 215);

// Ticks along one side of a plot, and the mapping to it.
struct Axis {
    AxisTicks ticks;
    double from = 0;
    double to = 1;
    // Linear from the tick ends to pixels a and b: with ticks from 80 to 120 and pixels 0 to 400,
    // 100 lands on 200. Passing the bottom as a and the top as b turns y upwards. A value beyond
    // the ticks lands outside the plot, where the clip cuts it off. ticks.max must differ from
    // ticks.min.
    double map(double v, double a, double b) const
    {
        return a + (v - ticks.min) / (ticks.max - ticks.min) * (b - a);
    }
};

} // namespace

TuningChart::TuningChart(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(320, 240);
    setAccessibleName(tr("Tuning chart: each response's interferers against the tuned frequency"));
}

void TuningChart::setPlan(std::shared_ptr<const plan::TunePlan> plan, FrequencyUnit unit)
{
    m_plan = std::move(plan);
    m_unit = unitText(unit);
    // The mark is an index into the old plan's lists and could point at something else, or past
    // the end, in the new one. The candidate is kept, since it holds its own m and n.
    m_marked.reset();
    update();
}

void TuningChart::setMode(Mode mode)
{
    m_mode = mode;
    update();
}

void TuningChart::setCandidate(std::optional<plan::SpurCandidate> candidate)
{
    m_candidate = std::move(candidate);
    update();
}

void TuningChart::mousePressEvent(QMouseEvent* event)
{
    // Only the interferer axis names a frequency a spur was measured at; the distance view does not.
    if (event->button() == Qt::RightButton && m_plan && m_mode == Mode::Responses &&
        m_frame.contains(event->position())) {
        // The interferer's frequency goes first and the tuned one second, the reverse of x and y.
        // Both are read through the frame of the last paint on screen.
        emit spurPicked(m_frame.y(event->position()), m_frame.x(event->position()));
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TuningChart::setMarked(std::optional<TuningMark> mark)
{
    m_marked = mark;
    update();
}

QString TuningChart::titleText(const QString& tableName) const
{
    if (!m_plan)
        return tr("Tuning");
    const plan::TuneRequest& q = m_plan->request;
    // The table name is filled in last because each arg replaces the lowest marker still left: a
    // name containing %1 put in earlier would swallow a later value.
    return tr("Tuned %1 to %2 %3, IF %4 (%5 wide, guard %6), %7 side, Mx %8 Nx %9, levels: %10")
        .arg(q.r0)
        .arg(q.r1)
        .arg(m_unit)
        .arg(q.ifCentre)
        .arg(q.bandwidth)
        .arg(q.guard)
        .arg(QLatin1String(plan::sideName(q.side)))
        .arg(q.mx)
        .arg(q.nx)
        .arg(tableName);
}

// Finds the y span that holds the wanted line, the response bands and the preselector. It starts
// from the wanted line, which is r0 to r1, or just 0 in the distance view. Tuned from 88 to 108
// with a high-side LO and an IF of 10.7, the image lies 21.4 above, so the span reaches about
// 129.4, or 21.4 as a distance.
std::pair<double, double> TuningChart::yRange() const
{
    if (!m_plan)
        return {0, 1};
    const plan::TunePlan& t = *m_plan;
    const plan::TuneRequest& q = t.request;
    const bool distance = m_mode == Mode::Distance;
    auto yOf = [&](double ft, double f) { return distance ? f - ft : f; };
    double lo = distance ? 0 : q.r0, hi = distance ? 0 : q.r1;
    auto take = [&](double v) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    };
    // The two ends of a response are enough, as its edges are straight between them. Only lowAtMin
    // is tested, so the four edge values must be set together or not at all.
    for (const plan::TunedResponse& r : t.responses)
        if (r.lowAtMin)
            for (double v : {yOf(r.ftMin, *r.lowAtMin), yOf(r.ftMin, *r.highAtMin), yOf(r.ftMax, *r.lowAtMax),
                             yOf(r.ftMax, *r.highAtMax)})
                take(v);
    // The preselector's window whole, at both ends of the tuning range.
    const plan::Preselector& pre = q.preselector;
    if (pre.kind == plan::Preselector::Kind::Tracking)
        for (double ft : {q.r0, q.r1})
            for (double f : {ft - pre.width / 2, ft + pre.width / 2})
                take(yOf(ft, f));
    // A limit that is not set adds nothing here; render then draws that edge from the end of the
    // tuning range, which the view of frequencies already covers.
    if (pre.kind == plan::Preselector::Kind::Fixed)
        for (double ft : {q.r0, q.r1})
            for (std::optional<double> f : {pre.f1, pre.f2})
                if (f)
                    take(yOf(ft, *f));
    return {lo, hi};
}

bool TuningChart::event(QEvent* event)
{
    // The read-out gets each event first, and the base class sees only those it turns down.
    return showReadOut(this, event, [this](QPointF at) { return readOut(at); }) || QWidget::event(event);
}

QString TuningChart::readOut(QPointF pixel) const
{
    if (!m_plan || !m_frame.contains(pixel))
        return {};
    // The three texts go in with one arg call, which fills both places of %3 with the unit.
    // Outside the plot, or before a plan, the empty text above means there is nothing to read.
    return (m_mode == Mode::Distance ? tr("Tuned %1 %3, interferer - tuned %2 %3")
                                     : tr("Tuned %1 %3, interferer %2 %3"))
        .arg(readOutNumber(m_frame.x(pixel)), readOutNumber(m_frame.y(pixel)), m_unit);
}

// Later shapes cover earlier ones, so the order matters: preselector, wanted line, responses,
// birdies, then the candidate on top. The save and restore pair gives the caller's painter back as
// it was, on the early return too.
void TuningChart::render(QPainter& p, const QRect& picture, const QString& title) const
{
    const ChartFrame frame(p, picture, title);
    const QRect& area = frame.body();
    p.save();
    // The 58 pixels below the plot hold the tick numbers, the strip of spur-free ranges from 20 to
    // 30 pixels down, and the axis label under it.
    const QRectF plot = QRectF(area).adjusted(72, 26, -16, -58);
    const QRectF rangeStrip(QPointF(plot.left(), plot.bottom() + 20),
                            QPointF(plot.right(), plot.bottom() + 30));
    if (!m_plan) {
        p.drawRect(plot);
        p.drawText(plot, Qt::AlignCenter, tr("Set the tuning range and IF on the Tuning panel."));
        drawStaleMark(p, plot);
        p.restore();
        return;
    }
    const plan::TunePlan& t = *m_plan;
    const plan::TuneRequest& q = t.request;
    const bool distance = m_mode == Mode::Distance;
    // What y shows for an interferer f at tuned ft.
    auto yOf = [&](double ft, double f) { return distance ? f - ft : f; };
    const auto [lo, hi] = yRange();
    Axis x{niceAxis(q.r0, q.r1)};
    Axis y{niceAxis(lo, hi)};
    auto px = [&](double v) { return x.map(v, plot.left(), plot.right()); };
    auto py = [&](double v) { return y.map(v, plot.bottom(), plot.top()); };
    // Only a paint on this widget updates the frame. Rendering to another device would otherwise
    // leave the read-out and the spur pick working with that picture's coordinates.
    if (p.device() == this)
        m_frame.set(plot, x.ticks.min, x.ticks.max, y.ticks.min, y.ticks.max);
    frame.drawAxes(plot, x.ticks, x.ticks.min, x.ticks.max, y.ticks, y.ticks.min, y.ticks.max);
    drawLabel(p, frame.bounds(), QPointF(plot.center().x(), rangeStrip.bottom() + 2),
              Qt::AlignHCenter | Qt::AlignTop,
              tr("Tuned frequency (%1); green below: spur-free").arg(m_unit));
    drawLevelKey(p, frame.bounds(), QPointF(plot.left(), plot.top() - 12));
    frame.drawAxisTitles(plot, QString(),
                         distance ? tr("Interferer - tuned (%1)").arg(m_unit)
                                  : tr("Interferer (%1)").arg(m_unit));
    // Bands may run past the ticks, so they are cut at the plot's edge. The clip is lifted before
    // the range strip, which lies below the plot and would not show.
    p.setClipRect(plot);
    // The preselector: its band, or its window moving with the channel.
    const plan::Preselector& pre = q.preselector;
    auto band = [&](double a0, double a1, double b0, double b1) { // y from a to b at r0 and at r1
        // The corners go round the outline, along a and back along b; taking them in another order
        // would make the sides cross.
        QPolygonF poly{QPointF(px(q.r0), py(a0)), QPointF(px(q.r1), py(a1)), QPointF(px(q.r1), py(b1)),
                       QPointF(px(q.r0), py(b0))};
        p.setPen(Qt::NoPen);
        p.setBrush(kPreselector);
        p.drawPolygon(poly);
    };
    if (pre.kind == plan::Preselector::Kind::Fixed) {
        // A missing limit takes the end of the tuning range. In the distance view a fixed band
        // slopes: with a range of 88 to 108 and neither limit set, its lower edge runs from 0 to
        // -20 and its upper from 20 to 0.
        const double f1 = pre.f1.value_or(q.r0), f2 = pre.f2.value_or(q.r1);
        band(yOf(q.r0, f1), yOf(q.r1, f1), yOf(q.r0, f2), yOf(q.r1, f2));
    } else if (pre.kind == plan::Preselector::Kind::Tracking) {
        // Half the width on each side of the tuned frequency, which makes a slanted band among
        // frequencies and a level one in the distance view.
        const double w = pre.width / 2;
        band(yOf(q.r0, q.r0 - w), yOf(q.r1, q.r1 - w), yOf(q.r0, q.r0 + w), yOf(q.r1, q.r1 + w));
    }
    // The wanted: the diagonal (or zero distance).
    p.setPen(QPen(Qt::black, 2));
    p.drawLine(QPointF(px(q.r0), py(yOf(q.r0, q.r0))), QPointF(px(q.r1), py(yOf(q.r1, q.r1))));
    for (std::size_t i = 0; i < t.responses.size(); ++i) {
        const plan::TunedResponse& r = t.responses[i];
        // With no mark set the comparison is false, as an empty optional equals no value.
        const bool marked = m_marked == TuningMark{TuningMark::Kind::Response, i};
        QColor c = levelColour(r.level);
        // Partly transparent, so that bands lying over each other and the wanted line beneath stay
        // visible; the marked one is nearly solid.
        c.setAlpha(marked ? 230 : 150);
        p.setPen(marked ? QPen(Qt::black, 2) : QPen(c.darker(130), 1));
        p.setBrush(c);
        if (!r.lowAtMin) { // a tone inside the mixer: the whole interferer axis over its tuned stretch
            // At least one pixel wide, so that a very short tuned stretch does not vanish.
            p.drawRect(QRectF(QPointF(px(r.ftMin), plot.top()),
                              QPointF(std::max(px(r.ftMax), px(r.ftMin) + 1), plot.bottom())));
            continue;
        }
        // Both edges are straight in the tuned frequency: the band is the polygon between them.
        const auto [a0, b0] = plan::interfererBand(q, r.product, r.ftMin);
        const auto [a1, b1] = plan::interfererBand(q, r.product, r.ftMax);
        QPolygonF poly{QPointF(px(r.ftMin), py(yOf(r.ftMin, a0))), QPointF(px(r.ftMax), py(yOf(r.ftMax, a1))),
                       QPointF(px(r.ftMax), py(yOf(r.ftMax, b1))),
                       QPointF(px(r.ftMin), py(yOf(r.ftMin, b0)))};
        p.drawPolygon(poly);
    }
    // Birdies ringed where the tuned signal's product lands in the channel.
    for (std::size_t i = 0; i < t.birdies.size(); ++i) {
        const plan::Birdie& b = t.birdies[i];
        // Without an exact frequency the ring sits halfway along the stretch: 90.0 to 90.4 puts it
        // at 90.2.
        const double at = b.ftExact.value_or((b.ftMin + b.ftMax) / 2);
        const bool marked = m_marked == TuningMark{TuningMark::Kind::Birdie, i};
        p.setPen(QPen(marked ? Qt::black : QColor(180, 0, 0), marked ? 3 : 2));
        p.setBrush(Qt::NoBrush);
        // The interferer here is the tuned signal itself, so the ring lies on the wanted line: at
        // the tuned frequency, or at 0 in the distance view.
        p.drawEllipse(QPointF(px(at), py(yOf(at, at))), 7, 7);
    }
    // The candidate chosen for a measured spur: m·IF + n·LO, straight in the tuned frequency.
    if (m_candidate) {
        const plan::LoLaw law = plan::loLaw(q.side);
        auto fOf = [&](double ft) {
            // The LO follows the plan's side and IF. On the high side with an IF of 10.7, tuning
            // to 98 puts the LO at 108.7, and a candidate with m 1 and n 1 then gives 119.4.
            const double lo = law.ftSlope * ft + law.ifSign * q.ifCentre;
            return m_candidate->m * q.ifCentre + m_candidate->n[0] * lo;
        };
        p.setPen(QPen(QColor(255, 0, 255), 2.5, Qt::DashLine));
        // Two points suffice because the LO, and with it the sum, is linear in the tuned
        // frequency.
        p.drawLine(QPointF(px(q.r0), py(yOf(q.r0, fOf(q.r0)))), QPointF(px(q.r1), py(yOf(q.r1, fOf(q.r1)))));
    }
    p.setClipping(false);
    // The spur-free tuning ranges along the x axis.
    p.setPen(Qt::NoPen);
    for (std::size_t i = 0; i < t.ranges.size(); ++i) {
        const plan::CleanRange& r = t.ranges[i];
        const bool marked = m_marked == TuningMark{TuningMark::Kind::Range, i};
        p.setBrush(marked ? QColor(60, 160, 60) : kClean);
        // Widened to one pixel where needed, so that even a tiny spur-free range can be seen and
        // marked.
        p.drawRect(QRectF(QPointF(px(r.from), rangeStrip.top()),
                          QPointF(std::max(px(r.to), px(r.from) + 1), rangeStrip.bottom())));
    }
    // The outline comes after the fills, which would otherwise paint over it, and it shows an
    // empty strip when there are no ranges.
    p.setPen(Qt::gray);
    p.setBrush(Qt::NoBrush);
    p.drawRect(rangeStrip);
    drawStaleMark(p, plot);
    p.restore();
}

void TuningChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    render(p, rect());
}

NormalisedChart::NormalisedChart(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(320, 240);
    // Without tracking, Qt sends move events only while a button is held, and the hover text would
    // not follow the pointer.
    setMouseTracking(true);
    // Takes focus by Tab or click, so that the zoom keys reach keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(tr("Normalised chart: output/LO against input/LO for every product"));
}

void NormalisedChart::setPlan(std::shared_ptr<const plan::FixedLoPlan> plan, FrequencyUnit unit)
{
    m_plan = std::move(plan);
    m_unit = unitText(unit);
    // Done once the new plan is stored, as judge reads m_plan; render then only looks the verdicts
    // up.
    judge();
    // A level change keeps the zoom; new inputs show the whole chart.
    const QRectF whole = wholeArea();
    // The comparison is worked out before the call, while m_zoom still holds the old whole area.
    m_zoom.setWhole(whole, whole == m_zoom.whole());
    update();
}

void NormalisedChart::showWhole()
{
    m_zoom.showWhole();
    update();
}

void NormalisedChart::wheelEvent(QWheelEvent* event)
{
    // A usual wheel step is 120 units. One notch up gives a factor of 0.8, two give 0.64 and one
    // down gives 1.25, so equal turns up and down cancel out. A purely sideways scroll gives 0 and
    // is left alone.
    const double notches = event->angleDelta().y() / 120.0;
    if (notches != 0 &&
        m_zoom.zoom(std::pow(0.8, notches), m_zoom.toData(plotRect(rect()), event->position())))
        update();
}

void NormalisedChart::keyPressEvent(QKeyEvent* event)
{
    if (m_zoom.key(event->key()))
        update();
    else
        QWidget::keyPressEvent(event);
}

QRectF NormalisedChart::area() const
{
    return m_zoom.view();
}

QRectF NormalisedChart::wholeArea() const
{
    // Written as a negated test so that a NaN LO is refused as well as 0 and below, before
    // anything is divided by it.
    if (!m_plan || !(m_plan->request.inputs.fo > 0))
        return {0, 0, 2, 2};
    // Wider than the converter's rectangle, so that a spur just outside it is seen.
    const SpurInputs& in = m_plan->request.inputs;
    const double lo = in.fo;
    // A quarter beyond the highest input, but never less than 2: an LO of 100 with inputs up to
    // 108 gives 1.35 and so shows 2, while inputs up to 300 show 3.75.
    const double right = std::max(2.0, 1.25 * in.fsmax / lo);
    const double top = std::max(2.0, 1.25 * m_plan->segments.band.bandHigh / lo);
    // The rectangle is in data terms, so its top() is the lowest ratio and its bottom() the
    // highest. That is why the y axes are built from top to bottom.
    return {0, 0, right, top};
}

QPointF NormalisedChart::toPixel(double ratioIn, double ratioOut) const
{
    // Works from the widget's own rectangle, so the answer holds for the chart on screen and not
    // for one rendered elsewhere.
    const QRectF plot = plotRect(rect());
    const QRectF shown = area();
    const Axis x{niceAxis(shown.left(), shown.right())};
    const Axis y{niceAxis(shown.top(), shown.bottom())};
    return {x.map(ratioIn, plot.left(), plot.right()), y.map(ratioOut, plot.bottom(), plot.top())};
}

QRectF NormalisedChart::plotRect(const QRect& area) const
{
    // The margins are kept here alone because drawing, zooming and hovering must agree on where
    // the plot lies.
    return QRectF(area).adjusted(56, 24, -16, -40);
}

QString NormalisedChart::titleText(const QString& tableName) const
{
    if (!m_plan)
        return tr("Normalised chart");
    const SpurInputs& in = m_plan->request.inputs;
    return tr("Normalised to LO %1 %2: input %3 to %4, Mx %5 Nx %6, levels: %7")
        .arg(in.fo)
        .arg(m_unit)
        .arg(in.fsmin)
        .arg(in.fsmax)
        .arg(in.mxdata)
        .arg(in.nxdata)
        .arg(tableName);
}

NormalisedChart::Verdict NormalisedChart::verdict(const plan::Product& product) const
{
    if (m_plan) {
        const std::vector<plan::Product>& products = m_plan->segments.products;
        // m_verdicts runs parallel to the plan's products, so the index found in one serves the
        // other. A product the plan does not have gets a default Verdict.
        for (std::size_t k = 0; k < products.size() && k < m_verdicts.size(); ++k)
            if (products[k] == product)
                return m_verdicts[k];
    }
    return {};
}

void NormalisedChart::judge()
{
    // The plan's verdict, never one of the chart's own: a product counts where any stretch of it in the
    // output band counts (through the IF filter), at the level of its strongest such stretch. Made once per
    // plan, not per paint.
    m_verdicts.clear();
    if (!m_plan)
        return;
    const plan::FixedLoPlan& fp = *m_plan;
    std::map<std::pair<int, int>, std::size_t> at;
    for (const plan::Product& p : fp.segments.products) {
        at.emplace(std::pair{p.m, p.n}, m_verdicts.size());
        // Each product starts as not counted, at the table's level, which stays for a product
        // without a stretch of its own. One entry is added per product, to keep the indices in
        // step.
        m_verdicts.push_back({false, levelOf(fp.levels.table, p.m, p.n, fp.levels.drive)});
    }
    std::vector<bool> seen(m_verdicts.size(), false);
    for (const plan::Segment& s : fp.segments.segments) {
        const auto it = at.find({s.product.m, s.product.n});
        if (it == at.end())
            continue;
        Verdict& v = m_verdicts[it->second];
        // Less suppression means a stronger product. A known level beats one that is not known,
        // and a level that is not known never counts as stronger.
        const bool stronger =
            s.level.kind == plan::LevelKind::Known &&
            (v.level.kind != plan::LevelKind::Known || s.level.suppression < v.level.suppression);
        // A counted stretch always outranks an uncounted one. Stretches of 60 uncounted, 70
        // counted and 50 uncounted end as 70 and counted: the second replaces the first although
        // weaker, and the third is passed over.
        if (s.counted && (!v.counted || stronger)) {
            v.level = s.level;
            v.counted = true;
        } else if (!v.counted && (!seen[it->second] || stronger)) {
            // While nothing has counted yet, the first stretch replaces the table's level even if
            // it is weaker; after that only a stronger one does.
            v.level = s.level;
        }
        seen[it->second] = true;
    }
}

void NormalisedChart::render(QPainter& p, const QRect& whole, const QString& title) const
{
    const ChartFrame frame(p, whole, title);
    const QRect& area = frame.body();
    p.save();
    const QRectF plot = plotRect(area);
    // The local area hides the method of that name, hence this->.
    const QRectF shown = this->area();
    Axis x{niceAxis(shown.left(), shown.right())};
    Axis y{niceAxis(shown.top(), shown.bottom())};
    auto px = [&](double v) { return x.map(v, plot.left(), plot.right()); };
    auto py = [&](double v) { return y.map(v, plot.bottom(), plot.top()); };
    frame.drawAxes(plot, x.ticks, x.ticks.min, x.ticks.max, y.ticks, y.ticks.min, y.ticks.max);
    frame.drawAxisTitles(plot, tr("Input / LO; up: output / LO"), QString());
    if (!m_plan || !(m_plan->request.inputs.fo > 0)) {
        p.drawText(plot, Qt::AlignCenter, tr("A normalised chart needs an LO above 0."));
        drawStaleMark(p, plot);
        p.restore();
        return;
    }
    const plan::FixedLoPlan& fp = *m_plan;
    const double lo = fp.request.inputs.fo;
    // The block converter's rectangle: its input band across, its output band up.
    const QRectF box(
        QPointF(px(fp.request.inputs.fsmin / lo), py(std::max(fp.segments.band.bandHigh, 0.0) / lo)),
        QPointF(px(fp.request.inputs.fsmax / lo), py(std::max(fp.segments.band.bandLow, 0.0) / lo)));
    p.fillRect(box, QColor(225, 238, 250));
    p.setClipRect(plot);
    for (std::size_t k = 0; k < fp.segments.products.size(); ++k) {
        const plan::Product& prod = fp.segments.products[k];
        const bool wanted = prod == fp.segments.wanted;
        const Verdict v = k < m_verdicts.size() ? m_verdicts[k] : Verdict{};
        QColor c = wanted ? QColor(Qt::black) : levelColour(v.level);
        // Products that do not count are drawn faintly, not left out; the wanted one stays solid
        // whatever its verdict.
        if (!wanted && !v.counted)
            c.setAlpha(60);
        p.setPen(QPen(c, wanted ? 2.5 : 1.2));
        // |M·x + N| folds at x = -N/M: two straight pieces at most.
        QPainterPath path;
        const double x0 = x.ticks.min, x1 = x.ticks.max;
        std::vector<double> xs{x0, x1};
        if (prod.m != 0) {
            // The cast avoids whole-number division. For M 2 and N -1 the fold is at 0.5, so with
            // x from 0 to 2 the path runs through (0, 1), (0.5, 0) and (2, 3). With M 0 there is
            // no fold and the line is level at |N|.
            const double fold = -static_cast<double>(prod.n) / prod.m;
            if (fold > x0 && fold < x1)
                xs.insert(xs.begin() + 1, fold);
        }
        // This k counts the path's points and hides the product index of the outer loop.
        for (std::size_t k = 0; k < xs.size(); ++k) {
            const QPointF point(px(xs[k]), py(std::fabs(prod.m * xs[k] + prod.n)));
            k == 0 ? path.moveTo(point) : path.lineTo(point);
        }
        p.drawPath(path);
    }
    p.setClipping(false);
    p.setPen(QPen(Qt::black, 1.5, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    // Drawn again as an outline after the curves, so that the rectangle stays visible where they
    // cross its fill.
    p.drawRect(box);
    p.setClipping(false);
    drawStaleMark(p, plot);
    p.restore();
}

void NormalisedChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    render(p, rect());
}

void NormalisedChart::mouseMoveEvent(QMouseEvent* event)
{
    // Cleared first, so that moving off a curve removes its text.
    m_hover.clear();
    if (m_plan && m_plan->request.inputs.fo > 0) {
        const QRectF plot = plotRect(rect());
        const QRectF shown = area();
        const Axis x{niceAxis(shown.left(), shown.right())};
        const Axis y{niceAxis(shown.top(), shown.bottom())};
        const QPointF at = event->position();
        // The inverse of Axis::map with the same ticks as the drawing. y is measured up from the
        // plot's bottom, since pixel rows count downwards.
        const double rx = x.ticks.min + (at.x() - plot.left()) / plot.width() * (x.ticks.max - x.ticks.min);
        const double ry =
            y.ticks.min + (plot.bottom() - at.y()) / plot.height() * (y.ticks.max - y.ticks.min);
        // The nearest product within a few pixels of the pointer.
        const double reach = 5.0 / plot.height() * (y.ticks.max - y.ticks.min);
        std::optional<plan::Product> best;
        // Starting at the reach leaves out anything further away. The reach is 5 pixels as an
        // output ratio: a plot 500 pixels high showing 0 to 2 gives 0.02. The gap is measured
        // straight up or down, not at right angles to the curve.
        double bestGap = reach;
        for (const plan::Product& prod : m_plan->segments.products) {
            // Of a product and its negative, the one whose output is positive here is the real one.
            if (prod.m * rx + prod.n < 0)
                continue;
            const double gap = std::fabs(prod.m * rx + prod.n - ry);
            if (gap < bestGap) {
                bestGap = gap;
                best = prod;
            }
        }
        // Left of 0 there is no real input frequency, so nothing is shown there.
        if (best && rx >= 0) {
            const double lo = m_plan->request.inputs.fo;
            // Taken from the product, not from the pointer's height, so the text gives the curve's
            // own value. With an LO of 100, M 1 and N 1 at input 0.6 read as output 1.6, Fin 60
            // and Fout 160.
            const double ratio = std::fabs(best->m * rx + best->n);
            m_hover = tr("M %1, N %2: input/LO %3, output/LO %4; Fin %5, Fout %6 %7")
                          .arg(best->m)
                          .arg(best->n)
                          .arg(rx, 0, 'g', 6)
                          .arg(ratio, 0, 'g', 6)
                          .arg(rx * lo, 0, 'g', 8)
                          .arg(ratio * lo, 0, 'g', 8)
                          .arg(m_unit);
        }
    }
    // Set as the widget's own tooltip too, so that the one Qt shows when the pointer rests says
    // the same, or nothing when no curve is near.
    setToolTip(m_hover);
    if (!m_hover.isEmpty())
        QToolTip::showText(event->globalPosition().toPoint(), m_hover, this);
    else
        QToolTip::hideText();
}

} // namespace kalvo
