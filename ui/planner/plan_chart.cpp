/*
 * Turns a published fixed-LO plan into coloured segments and draws them with the output band,
 * crossings, legend and read-out. Setting a plan, the unit or the hide switch rebuilds the item
 * list that painting and mouse picking both read, so what is hidden cannot be picked either. One
 * zoom range, in data units with Fin as x and Fout as y, feeds the pixel conversions in both
 * directions. The same drawing routine serves the screen and exported pictures; the hover box
 * depends on the widget's own geometry. Clicks move the pin and send out the read-out text and the
 * picked input.
 */
#include "ui/planner/plan_chart.h"
#include "ui/planner/chart_frame.h"
#include "ui/planner/chart_text.h"

#include "common/axis_ticks.h"
#include "plan/plan_text.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace kalvo {
namespace {

constexpr double kLegendWidth = 136;
constexpr double kPickPixels = 6;

// Fout is M·Fin + N·LO, so the sign of M decides which Fout extreme belongs to the low end of Fin.
// With M -1, N 1, LO 10 and Fin 1 to 2, Fout falls from 9 to 8: the line starts at (1, 9), taking
// foutMax, and segmentEnd gives (2, 8), taking foutMin.
QPointF segmentStart(const plan::Segment& s)
{
    return {s.finMin, s.product.m >= 0 ? s.foutMin : s.foutMax};
}

QPointF segmentEnd(const plan::Segment& s)
{
    return {s.finMax, s.product.m > 0 ? s.foutMax : s.product.m < 0 ? s.foutMin : s.foutMax};
}

// Projects p onto the line and clamps the foot to the segment, so beyond an end the distance is to
// that end point. A segment of no length has len2 of 0; t then stays 0 and the result is the
// distance to a, which is how one-point markers are picked.
double distanceToSegment(QPointF p, QPointF a, QPointF b)
{
    const QPointF d = b - a;
    const double len2 = QPointF::dotProduct(d, d);
    const double t = len2 > 0 ? std::clamp(QPointF::dotProduct(p - a, d) / len2, 0.0, 1.0) : 0.0;
    const QPointF q = a + t * d;
    return std::hypot(p.x() - q.x(), p.y() - q.y());
}

QString levelText(const plan::ProductLevel& level)
{
    switch (level.kind) {
    case plan::LevelKind::Unknown:
        return QObject::tr("level unknown");
    case plan::LevelKind::Negligible:
        return QObject::tr("negligible");
    case plan::LevelKind::Known:
        return QObject::tr("%1 dB below wanted").arg(level.suppression, 0, 'g', 4);
    }
    // Reached by a kind outside the enumerators; the switch has no default, so a compiler can warn
    // when a new kind is left out.
    return {};
}

QString number(double v)
{
    return QString::number(v, 'g', 10);
}

// A range widened to round numbers, with a little room where the data is flat.
QRectF niceRange(double x0, double x1, double y0, double y1)
{
    const AxisTicks x = niceAxis(x0, x1);
    const AxisTicks y = niceAxis(y0, y1);
    return QRectF(QPointF(x.min, y.min), QPointF(x.max, y.max));
}

} // namespace

// Grey is kept for unknown levels; other kinds take their place on the scale from their
// suppression. At 45 dB t is 2.5, so the colour is halfway between the third and fourth stops.
// Suppression below 0 or above 90 dB is clamped to the end colours.
QColor levelColour(const plan::ProductLevel& level)
{
    if (level.kind == plan::LevelKind::Unknown)
        return QColor(140, 140, 140);
    // Stops of a perceptually even scale that colour-blind readers tell apart by lightness alone.
    // It ends before the palest yellow, which would vanish on the shaded band.
    static const QColor stops[] = {QColor(68, 1, 84),    QColor(59, 82, 139),  QColor(33, 145, 140),
                                   QColor(53, 183, 121), QColor(144, 200, 50), QColor(190, 180, 30)};
    constexpr int kLast = 5;
    const double t = std::clamp(level.suppression, 0.0, kLevelScaleTop) / kLevelScaleTop * kLast;
    // Capped so that stops[k + 1] exists: at 90 dB t is 5, k becomes 4 and f 1, which gives
    // exactly the last stop.
    const int k = std::min(static_cast<int>(t), kLast - 1);
    const double f = t - k;
    const QColor& a = stops[k];
    const QColor& b = stops[k + 1];
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * f),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * f),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * f));
}

QRectF drawLevelKey(QPainter& p, const QRectF& bounds, QPointF at)
{
    p.save();
    p.setPen(Qt::black);
    const QRectF label =
        drawLabel(p, bounds, at, Qt::AlignLeft | Qt::AlignVCenter, QObject::tr("dB below: 0"));
    const QRectF bar(label.right() + 4, at.y() - 5, 90, 10);
    // Strips are 1.5 wide at a step of 1, so neighbours overlap and leave no seams when the
    // painter scales or smooths. With a bar 90 wide and a scale of 90 dB, one strip stands for one
    // dB.
    for (int k = 0; k < static_cast<int>(bar.width()); ++k)
        p.fillRect(QRectF(bar.left() + k, bar.top(), 1.5, bar.height()),
                   levelColour({plan::LevelKind::Known, kLevelScaleTop * k / bar.width()}));
    const QRectF end =
        drawLabel(p, bounds, QPointF(bar.right() + 4, at.y()), Qt::AlignLeft | Qt::AlignVCenter,
                  QObject::tr("%1+   grey: unknown").arg(kLevelScaleTop));
    p.restore();
    return label.united(end);
}

const plan::FixedLoPlan& PlanChart::shown() const
{
    // Before the first plan the chart draws an empty one.
    static const plan::FixedLoPlan none;
    return m_plan ? *m_plan : none;
}

PlanChart::PlanChart(QWidget* parent) : QWidget(parent)
{
    // Without tracking, move events would arrive only while a button is held and the hover
    // read-out would not follow the pointer. The focus policy lets a click or Tab give the chart
    // its zoom keys.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(360, 260);
}

// The plan must not be null. The two references point into the plan itself, not into the
// parameter, so they stay valid after the pointer is moved into m_plan.
void PlanChart::setPlan(std::shared_ptr<const plan::FixedLoPlan> plan, bool hideUncounted, FrequencyUnit unit)
{
    const SpurInputs& inputs = plan->request.inputs;
    // Compared while m_plan still holds the previous plan, since inputs() and result() read
    // through it; after the move the test would compare the new plan with itself. The first plan
    // counts as changed.
    const plan::SegmentResult& result = plan->segments;
    // The plan is kept as it was published: the chart reads it, never a copy of it.
    const bool sameInputs = m_plan && inputs.fo == this->inputs().fo &&
                            inputs.fsmin == this->inputs().fsmin && inputs.fsmax == this->inputs().fsmax &&
                            result.band.bandLow == this->result().band.bandLow &&
                            result.band.bandHigh == this->result().band.bandHigh;
    m_plan = std::move(plan);
    // Set before rebuild(), which may send out a pinned read-out that names the unit and must
    // already leave out hidden products.
    m_unit = unitText(unit);
    m_hide = hideUncounted;
    rebuild();
    // The input limits may come in either order, and a band that lies wholly below zero collapses
    // to a range at 0 instead of turning upside down.
    const double low = std::max(result.band.bandLow, 0.0);
    QRectF whole = niceRange(std::min(inputs.fsmin, inputs.fsmax), std::max(inputs.fsmin, inputs.fsmax), low,
                             std::max(low, result.band.bandHigh));
    // Never below zero: a frequency axis has nothing there.
    if (whole.left() < 0 && inputs.fsmin >= 0)
        whole.setLeft(0);
    // In this rectangle top is the lowest Fout, because data values grow upwards and toPixel()
    // turns them over.
    if (whole.top() < 0)
        whole.setTop(0);
    m_zoom.setWhole(whole, sameInputs);
    update();
}

// Refills m_items, so pointers from an earlier itemNear() are no longer valid afterwards. The pin
// is held as a product rather than an item, which lets it survive the refill whenever that product
// still has an item; hiding uncounted products can therefore drop it.
void PlanChart::rebuild()
{
    m_items.clear();
    for (const plan::Segment& s : result().segments) {
        const bool faint = !s.counted && !s.wanted;
        if (faint && m_hide)
            continue;
        m_items.push_back(
            {s, s.wanted ? QColor(Qt::black) : levelColour(s.level), faint, s.finMin == s.finMax});
    }
    // The pinned product's read-out is cleared with it.
    if (m_pinned && std::none_of(m_items.begin(), m_items.end(),
                                 [&](const ChartItem& i) { return i.segment.product == *m_pinned; })) {
        m_pinned.reset();
        emit productPinned(QString());
    } else if (m_pinned) {
        // Sends the read-out again because level, unit or crossings may have changed; there is no
        // pointer position to use here, so Fin is the middle of the segment.
        for (const ChartItem& item : m_items)
            if (item.segment.product == *m_pinned)
                emit productPinned(readOut(item, (item.segment.finMin + item.segment.finMax) / 2));
    }
}

void PlanChart::setHideUncounted(bool hide)
{
    m_hide = hide;
    rebuild();
    update();
}

// Changes the name printed beside the numbers and converts no values. The rebuild is there to
// resend the pinned read-out with the new name.
void PlanChart::setUnit(FrequencyUnit unit)
{
    m_unit = unitText(unit);
    rebuild();
    update();
}

QString PlanChart::titleText(const QString& tableName) const
{
    if (!m_plan)
        return {};
    const plan::FixedLoRequest& r = m_plan->request;
    QString text = tr("LO %1 %2, input %3 to %4 %2, output %5 to %6 %2, Mx %7, Nx %8, %9")
                       .arg(number(r.inputs.fo), m_unit, number(r.inputs.fsmin), number(r.inputs.fsmax),
                            number(std::max(result().band.bandLow, 0.0)), number(result().band.bandHigh),
                            number(r.inputs.mxdata), number(r.inputs.nxdata),
                            r.inputs.conversion == ConversionMode::Down ? tr("DOWN") : tr("UP"));
    // Both values go into one arg() call, which fills the places in a single pass, so a table name
    // that itself contains %2 is not filled in.
    text += tr("; table %1, floor %2 dB").arg(tableName, number(r.levels.floor));
    return text;
}

void PlanChart::setHighlight(std::optional<std::pair<double, double>> inputs,
                             std::optional<std::pair<double, double>> outputs)
{
    m_highlightInputs = inputs;
    m_highlightOutputs = outputs;
    update();
}

void PlanChart::showWhole()
{
    m_zoom.showWhole();
    update();
}

namespace {

// Text and margins grow and shrink with the picture: read at 4000 x 3000, apart at 300 x 200.

} // namespace

// Leaves room for the Fout labels on the left, the legend on the right and the Fin labels below. A
// widget of 360 by 260 gets a plot of 150 by 198. Drawing and mouse handling must both use this,
// or picking would miss the lines.
QRectF PlanChart::plotArea(const QRect& area) const
{
    return QRectF(area).adjusted(74, 16, -kLegendWidth, -46);
}

double PlanChart::resolved(double fin) const
{
    // One pixel of input, rounded down to a power of ten: the read-out gives no digits the pointer cannot
    // set.
    const double pixel = m_zoom.view().width() / std::max(1.0, plotArea(rect()).width());
    // An empty or broken view has no usable logarithm, so the value passes through unrounded.
    if (!(pixel > 0) || !std::isfinite(pixel))
        return fin;
    // A view 3 units wide over 150 pixels makes a pixel 0.02; its logarithm, about -1.7, is
    // floored to -2, the step is 0.01, and 2.4567 becomes 2.46.
    const double step = std::pow(10.0, std::floor(std::log10(pixel)));
    return step > 0 ? std::round(fin / step) * step : fin;
}

// Fout is measured up from the plot's bottom because pixel rows grow downwards. The view must have
// width and height, as both divide here; toData() is the exact inverse and the two must change
// together.
QPointF PlanChart::toPixel(const QRectF& plot, double fin, double fout) const
{
    return {plot.left() + (fin - m_zoom.view().left()) / m_zoom.view().width() * plot.width(),
            plot.bottom() - (fout - m_zoom.view().top()) / m_zoom.view().height() * plot.height()};
}

QPointF PlanChart::toData(const QRectF& plot, QPointF pixel) const
{
    return {m_zoom.view().left() + (pixel.x() - plot.left()) / plot.width() * m_zoom.view().width(),
            m_zoom.view().top() + (plot.bottom() - pixel.y()) / plot.height() * m_zoom.view().height()};
}

// Gives the nearest item within 6 pixels, or null. Distances are taken in pixels, so the reach is
// the same at any zoom. On a tie the later item wins. The pointer leads into m_items and must not
// be kept past a rebuild.
const ChartItem* PlanChart::itemNear(QPointF pixel) const
{
    const QRectF plot = plotArea(rect());
    const ChartItem* best = nullptr;
    double bestDistance = kPickPixels;
    for (const ChartItem& item : m_items) {
        const QPointF a = segmentStart(item.segment);
        const QPointF b = segmentEnd(item.segment);
        const double d = distanceToSegment(pixel, toPixel(plot, a.x(), a.y()), toPixel(plot, b.x(), b.y()));
        if (d <= bestDistance) {
            bestDistance = d;
            best = &item;
        }
    }
    return best;
}

QString PlanChart::readOut(const ChartItem& item, double fin) const
{
    const plan::Segment& s = item.segment;
    fin = std::clamp(fin, s.finMin, s.finMax);
    // Clamped a second time because rounding can leave the segment: with a step of 0.01, a segment
    // starting at 2.463 would round to 2.46, and the clamp brings it back to 2.463.
    fin = std::clamp(resolved(fin), s.finMin, s.finMax);
    const double fout = s.product.m * fin + s.product.n * inputs().fo;
    const std::string role =
        plan::productRole(s.product.m, s.product.n, result().wanted.m, result().wanted.n);
    QString text =
        tr("M %1, N %2%3\nFin %4 %5\nFout %6 %5\n%7")
            .arg(s.product.m)
            .arg(s.product.n)
            .arg(role.empty() ? QString() : QStringLiteral(" (%1)").arg(QString::fromStdString(role)))
            .arg(number(fin), m_unit, number(fout), levelText(s.level));
    // One line is added for every crossing of this product. Where there is no exact Fin, the
    // middle of the crossing's range stands in, as for the ring in render().
    for (const plan::Crossing& c : crossings())
        if (c.product == s.product)
            text += tr("\ncrosses the wanted (%1, %2) near Fin %3")
                        .arg(result().wanted.m)
                        .arg(result().wanted.n)
                        .arg(number(c.finExact.value_or((c.finMin + c.finMax) / 2)));
    return text;
}

void PlanChart::render(QPainter& p, const QRect& picture, const QString& title) const
{
    const ChartFrame frame(p, picture, title);
    QFont font = p.font();
    font.setPixelSize(12);
    p.setFont(font);
    const QRect& area = frame.body();
    const double textHeight = p.fontMetrics().height();
    // Laid out inside the frame's body rather than the whole picture, so a frame that takes space
    // for a title moves the plot with it.
    const QRectF plot = plotArea(area);
    if (plot.width() < 10 || plot.height() < 10)
        return;
    // The output band, shaded across the whole input axis.
    const double low = std::max(result().band.bandLow, 0.0);
    const QPointF bandTop = toPixel(plot, m_zoom.view().left(), result().band.bandHigh);
    const QPointF bandBottom = toPixel(plot, m_zoom.view().left(), low);
    // Cut to the plot because a zoomed view can put the band's edges, or all of it, outside.
    p.fillRect(
        QRectF(QPointF(plot.left(), bandTop.y()), QPointF(plot.right(), bandBottom.y())).intersected(plot),
        QColor(225, 238, 250));
    const QRectF& view = m_zoom.view();
    frame.drawAxes(plot, ticksWithin(view.left(), view.right()), view.left(), view.right(),
                   ticksWithin(view.top(), view.bottom()), view.top(), view.bottom());

    p.save();
    // A marker on the plot's edge is drawn whole.
    p.setClipRect(plot.adjusted(-6, -6, 6, 6));
    if (m_highlightInputs || m_highlightOutputs) {
        const auto [x0, x1] =
            m_highlightInputs.value_or(std::pair{m_zoom.view().left(), m_zoom.view().right()});
        const auto [y0, y1] =
            m_highlightOutputs.value_or(std::pair{m_zoom.view().top(), m_zoom.view().bottom()});
        QRectF r(toPixel(plot, x0, y1), toPixel(plot, x1, y0));
        // Ranges given high to low yield a negative width or height; normalising comes first so
        // that the minimum sizes below work. A single input value then still shows as a stripe 2
        // wide.
        r = r.normalized();
        if (r.width() < 2)
            r.adjust(-1, 0, 1, 0);
        if (r.height() < 2)
            r.adjust(0, -1, 0, 1);
        p.fillRect(r, QColor(255, 220, 0, 90));
    }
    // Faint first, then the counted spurs, the wanted product on top.
    for (int pass = 0; pass < 3; ++pass) {
        for (const ChartItem& item : m_items) {
            // A wanted segment is not faint even when uncounted, as rebuild() sets it so, and thus
            // lands in the last pass.
            const int itemPass = item.faint ? 0 : item.segment.wanted ? 2 : 1;
            if (itemPass != pass)
                continue;
            QColor c = item.colour;
            if (item.faint)
                c.setAlpha(70);
            const bool pinned = m_pinned && *m_pinned == item.segment.product;
            const double width = item.segment.wanted ? 3.0 : pinned ? 3.0 : item.faint ? 1.0 : 1.8;
            p.setPen(QPen(c, width));
            const QPointF a = segmentStart(item.segment);
            const QPointF b = segmentEnd(item.segment);
            if (item.marker) {
                p.setBrush(c);
                p.drawEllipse(toPixel(plot, a.x(), a.y()), 4, 4);
                // Cleared so that the crossing rings drawn later stay hollow.
                p.setBrush(Qt::NoBrush);
            } else {
                p.drawLine(toPixel(plot, a.x(), a.y()), toPixel(plot, b.x(), b.y()));
            }
        }
    }
    // Co-channel crossings: a ring where the spur meets the wanted output.
    p.setPen(QPen(QColor(200, 0, 0), 2));
    for (const plan::Crossing& c : crossings()) {
        const double fin = c.finExact.value_or((c.finMin + c.finMax) / 2);
        // Taken from the wanted product's own line, so the ring sits on that line even when Fin is
        // the middle of a range.
        const double fout = result().wanted.m * fin + result().wanted.n * inputs().fo;
        p.drawEllipse(toPixel(plot, fin, fout), 7, 7);
    }
    // Lifts the clip, without which the axis titles, legend and read-out box would be cut off at
    // the plot.
    p.restore();

    p.setPen(Qt::black);
    p.drawRect(plot);
    frame.drawAxisTitles(plot, tr("Fin (%1)").arg(m_unit), tr("Fout (%1)").arg(m_unit));

    drawLegend(p, plot, textHeight);

    drawStaleMark(p, plot);
    // The read-out stays while the pointer rests near a product.
    if (m_hover && area == rect()) {
        if (const ChartItem* item = itemNear(*m_hover)) {
            const QString text = readOut(*item, toData(plot, *m_hover).x());
            QRectF box = p.fontMetrics().boundingRect(QRect(0, 0, 400, 200), Qt::AlignLeft, text);
            box.adjust(-6, -4, 6, 4);
            box.moveTopLeft(*m_hover + QPointF(14, 14));
            // The box sits below and right of the pointer and flips to the other side on whichever
            // axis it would overflow.
            if (box.right() > area.right())
                box.moveRight(m_hover->x() - 14);
            if (box.bottom() > area.bottom())
                box.moveBottom(m_hover->y() - 14);
            p.fillRect(box, QColor(255, 255, 225));
            p.drawRect(box);
            p.drawText(box.adjusted(6, 4, -6, -4), Qt::AlignLeft, text);
        }
    }
}

// The legend right of the plot: the level scale, unknown, wanted, faint and crossings.
void PlanChart::drawLegend(QPainter& p, const QRectF& plot, double textHeight) const
{
    const QRectF legend(plot.right() + 16, plot.top(), (kLegendWidth - 24), plot.height());
    p.drawText(QRectF(legend.left(), legend.top(), legend.width(), textHeight), Qt::AlignLeft,
               tr("dB below"));
    const double line = textHeight + 4;
    // Six lines are held back for the heading, the four keys and the gap between. With lines of 20
    // and a plot 198 high the bar gets 78; it stops growing at 160 and does not shrink below one
    // line.
    const QRectF bar(legend.left(), legend.top() + line, 14,
                     std::max(line, std::min(160.0, legend.height() - 6 * line)));
    QLinearGradient gradient(bar.topLeft(), bar.bottomLeft());
    // Samples the scale every 15 dB while its own stops lie 18 dB apart, so the bar follows the
    // item colours closely but not exactly.
    for (int k = 0; k <= 6; ++k)
        gradient.setColorAt(k / 6.0, levelColour({plan::LevelKind::Known, kLevelScaleTop * k / 6}));
    p.fillRect(bar, gradient);
    // The top label carries a plus because levelColour() gives everything weaker the same end
    // colour.
    for (int db = 0; db <= kLevelScaleTop; db += 30)
        p.drawText(
            QRectF(bar.right() + 4, bar.top() + bar.height() * db / kLevelScaleTop - line / 2, 60, line),
            Qt::AlignLeft | Qt::AlignVCenter, db == kLevelScaleTop ? tr("%1+").arg(db) : QString::number(db));
    double y = bar.bottom() + line / 2;
    const double key = 14;
    // Draws one key row and moves y, captured by reference, down a line, so the order of calls is
    // the order on the chart. The pen goes back to black for the text and for whatever is drawn
    // next.
    auto entry = [&](const QPen& pen, const QString& text, bool ring = false) {
        p.setPen(pen);
        if (ring)
            p.drawEllipse(QPointF(legend.left() + key / 2, y + line / 2), key / 3, key / 3);
        else
            p.drawLine(QPointF(legend.left(), y + line / 2), QPointF(legend.left() + key, y + line / 2));
        p.setPen(Qt::black);
        p.drawText(QRectF(legend.left() + key + 6, y, legend.width() - key - 6, line), Qt::AlignLeft, text);
        y += line;
    };
    // A sample colour from 30 dB with the alpha of 70 that render() gives faint items; change both
    // together.
    QColor faint = levelColour({plan::LevelKind::Known, 30});
    faint.setAlpha(70);
    // A default ProductLevel has to be of the unknown kind for this key to match the grey of the
    // items.
    entry(QPen(levelColour({}), 2), tr("unknown"));
    entry(QPen(Qt::black, 3), tr("wanted"));
    entry(QPen(faint, 1),
          m_plan ? tr("faint: %1 dB+").arg(number(m_plan->request.levels.floor)) : tr("faint"));
    entry(QPen(QColor(200, 0, 0), 2), tr("crossing"), true);
}

void PlanChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    render(p, rect());
}

void PlanChart::mouseMoveEvent(QMouseEvent* event)
{
    m_hover = event->position();
    update();
}

void PlanChart::leaveEvent(QEvent*)
{
    m_hover.reset();
    update();
}

// A left click inside the plot pins the nearest product, or clears the pin on empty ground, and in
// both cases reports the input. The read-out is built before its signal goes out and the item is
// not touched afterwards, so a slot may set a new plan.
void PlanChart::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QRectF plot = plotArea(rect());
    if (!plot.contains(event->position()))
        return;
    const double fin = resolved(toData(plot, event->position()).x());
    if (const ChartItem* item = itemNear(event->position())) {
        m_pinned = item->segment.product;
        emit productPinned(readOut(*item, fin));
    } else {
        m_pinned.reset();
        emit productPinned(QString());
    }
    emit inputPicked(fin);
    update();
}

// The centre is in data units, not pixels. A repaint is asked for when the zoom range reports a
// change.
void PlanChart::zoom(double factor, QPointF centre)
{
    if (m_zoom.zoom(factor, centre))
        update();
}

void PlanChart::wheelEvent(QWheelEvent* event)
{
    // A usual wheel step is 120 units. One notch up gives a factor of 0.8, two give 0.64 and one
    // down gives 1.25, so turning back undoes the factor; finer devices give fractions of a notch.
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0)
        return;
    zoom(std::pow(0.8, notches), toData(plotArea(rect()), event->position()));
}

// Keys the zoom does not use go to the base class, which lets them pass on to the parent widget.
void PlanChart::keyPressEvent(QKeyEvent* event)
{
    if (m_zoom.key(event->key()))
        update();
    else
        QWidget::keyPressEvent(event);
}

} // namespace kalvo
