#include "ui/planner/plan_chart.h"

#include "common/axis_ticks.h"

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

constexpr double kLegendWidth = 120;
constexpr double kPickPixels = 6;
constexpr double kLevelScaleTop = 90; // dB: the weak end of the colour scale

QPointF segmentStart(const plan::Segment& s)
{
    return {s.finMin, s.product.m >= 0 ? s.foutMin : s.foutMax};
}

QPointF segmentEnd(const plan::Segment& s)
{
    return {s.finMax, s.product.m > 0 ? s.foutMax : s.product.m < 0 ? s.foutMin : s.foutMax};
}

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

void drawTicks(QPainter& p, const QRectF& plot, const AxisTicks& ticks, bool horizontal, double viewMin,
               double viewSpan)
{
    const QString format = ticks.labelFormat();
    const QByteArray formatBytes = format.toLatin1();
    for (int k = 0; k < 100; ++k) {
        const double v = ticks.anchor + k * ticks.step;
        if (v > ticks.max + ticks.step * 1e-9)
            break;
        const double f = (v - viewMin) / viewSpan;
        const QString label = QString::asprintf(formatBytes.constData(), v);
        p.setPen(QColor(225, 225, 225));
        if (horizontal) {
            const double x = plot.left() + f * plot.width();
            p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
            p.setPen(Qt::black);
            p.drawText(QRectF(x - 50, plot.bottom() + 4, 100, 16), Qt::AlignHCenter | Qt::AlignTop, label);
        } else {
            const double y = plot.bottom() - f * plot.height();
            p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
            p.setPen(Qt::black);
            p.drawText(QRectF(plot.left() - 66, y - 8, 60, 16), Qt::AlignRight | Qt::AlignVCenter, label);
        }
    }
}

} // namespace

QColor levelColour(const plan::ProductLevel& level)
{
    if (level.kind == plan::LevelKind::Unknown)
        return QColor(140, 140, 140);
    const double s = std::clamp(level.suppression, 0.0, kLevelScaleTop);
    return QColor::fromHsvF(static_cast<float>(0.66 * s / kLevelScaleTop), 0.85f, 0.85f);
}

PlanChart::PlanChart(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(360, 260);
}

void PlanChart::setPlan(const SpurInputs& inputs, const plan::SegmentResult& result,
                        const std::vector<plan::Crossing>& crossings, bool hideUncounted, const QString& unit)
{
    const bool sameInputs = m_hasPlan && inputs.fo == m_inputs.fo && inputs.fsmin == m_inputs.fsmin &&
                            inputs.fsmax == m_inputs.fsmax && result.band.bandLow == m_result.band.bandLow &&
                            result.band.bandHigh == m_result.band.bandHigh;
    m_inputs = inputs;
    m_result = result;
    m_crossings = crossings;
    m_unit = unit;
    m_hasPlan = true;
    m_items.clear();
    for (const plan::Segment& s : result.segments) {
        const bool faint = !s.counted && !s.wanted;
        if (faint && hideUncounted)
            continue;
        m_items.push_back(
            {s, s.wanted ? QColor(Qt::black) : levelColour(s.level), faint, s.finMin == s.finMax});
    }
    const double low = std::max(result.band.bandLow, 0.0);
    m_whole = niceRange(std::min(inputs.fsmin, inputs.fsmax), std::max(inputs.fsmin, inputs.fsmax), low,
                        std::max(low, result.band.bandHigh));
    if (!sameInputs)
        m_view = m_whole;
    if (m_pinned && std::none_of(m_items.begin(), m_items.end(),
                                 [&](const ChartItem& i) { return i.segment.product == *m_pinned; }))
        m_pinned.reset();
    update();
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
    m_view = m_whole;
    update();
}

QRectF PlanChart::plotArea(const QRect& area) const
{
    return QRectF(area).adjusted(74, 16, -kLegendWidth, -46);
}

QPointF PlanChart::toPixel(const QRectF& plot, double fin, double fout) const
{
    return {plot.left() + (fin - m_view.left()) / m_view.width() * plot.width(),
            plot.bottom() - (fout - m_view.top()) / m_view.height() * plot.height()};
}

QPointF PlanChart::toData(const QRectF& plot, QPointF pixel) const
{
    return {m_view.left() + (pixel.x() - plot.left()) / plot.width() * m_view.width(),
            m_view.top() + (plot.bottom() - pixel.y()) / plot.height() * m_view.height()};
}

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
    const double fout = s.product.m * fin + s.product.n * m_inputs.fo;
    return tr("M %1, N %2%3\nFin %4 %5\nFout %6 %5\n%7")
        .arg(s.product.m)
        .arg(s.product.n)
        .arg(s.wanted ? tr(" (wanted)") : QString())
        .arg(number(fin), m_unit, number(fout), levelText(s.level));
}

void PlanChart::render(QPainter& p, const QRect& area) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(area, Qt::white);
    const QRectF plot = plotArea(area);
    if (plot.width() < 10 || plot.height() < 10) {
        p.restore();
        return;
    }
    // The output band, shaded across the whole input axis.
    const double low = std::max(m_result.band.bandLow, 0.0);
    const QPointF bandTop = toPixel(plot, m_view.left(), m_result.band.bandHigh);
    const QPointF bandBottom = toPixel(plot, m_view.left(), low);
    p.fillRect(
        QRectF(QPointF(plot.left(), bandTop.y()), QPointF(plot.right(), bandBottom.y())).intersected(plot),
        QColor(225, 238, 250));
    drawTicks(p, plot, ticksWithin(m_view.left(), m_view.right()), true, m_view.left(), m_view.width());
    drawTicks(p, plot, ticksWithin(m_view.top(), m_view.bottom()), false, m_view.top(), m_view.height());

    p.save();
    p.setClipRect(plot);
    if (m_highlightInputs || m_highlightOutputs) {
        const auto [x0, x1] = m_highlightInputs.value_or(std::pair{m_view.left(), m_view.right()});
        const auto [y0, y1] = m_highlightOutputs.value_or(std::pair{m_view.top(), m_view.bottom()});
        QRectF r(toPixel(plot, x0, y1), toPixel(plot, x1, y0));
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
                p.setBrush(Qt::NoBrush);
            } else {
                p.drawLine(toPixel(plot, a.x(), a.y()), toPixel(plot, b.x(), b.y()));
            }
        }
    }
    // Co-channel crossings: a ring where the spur meets the wanted output.
    p.setPen(QPen(QColor(200, 0, 0), 2));
    for (const plan::Crossing& c : m_crossings) {
        const double fin = c.finExact.value_or((c.finMin + c.finMax) / 2);
        const double fout = m_result.wanted.m * fin + m_result.wanted.n * m_inputs.fo;
        p.drawEllipse(toPixel(plot, fin, fout), 7, 7);
    }
    p.restore();

    p.setPen(Qt::black);
    p.drawRect(plot);
    p.drawText(QRectF(plot.left(), plot.bottom() + 24, plot.width(), 18), Qt::AlignHCenter,
               tr("Fin (%1)").arg(m_unit));
    p.save();
    p.translate(area.left() + 14, plot.center().y());
    p.rotate(-90);
    p.drawText(QRectF(-100, -10, 200, 20), Qt::AlignCenter, tr("Fout (%1)").arg(m_unit));
    p.restore();

    // Legend: the level scale, unknown and wanted.
    const QRectF legend(plot.right() + 16, plot.top(), kLegendWidth - 24, plot.height());
    p.drawText(QRectF(legend.left(), legend.top(), legend.width(), 16), Qt::AlignLeft, tr("dB below"));
    const QRectF bar(legend.left(), legend.top() + 20, 14, std::min(160.0, legend.height() - 80));
    QLinearGradient gradient(bar.topLeft(), bar.bottomLeft());
    for (int k = 0; k <= 6; ++k)
        gradient.setColorAt(k / 6.0, levelColour({plan::LevelKind::Known, kLevelScaleTop * k / 6}));
    p.fillRect(bar, gradient);
    for (int db = 0; db <= kLevelScaleTop; db += 30)
        p.drawText(QRectF(bar.right() + 4, bar.top() + bar.height() * db / kLevelScaleTop - 8, 60, 16),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   db == kLevelScaleTop ? tr("%1+").arg(db) : QString::number(db));
    double y = bar.bottom() + 12;
    p.setPen(QPen(levelColour({}), 2));
    p.drawLine(QPointF(legend.left(), y + 8), QPointF(legend.left() + 14, y + 8));
    p.setPen(Qt::black);
    p.drawText(QRectF(legend.left() + 20, y, 80, 16), Qt::AlignLeft, tr("unknown"));
    y += 20;
    p.setPen(QPen(Qt::black, 3));
    p.drawLine(QPointF(legend.left(), y + 8), QPointF(legend.left() + 14, y + 8));
    p.setPen(Qt::black);
    p.drawText(QRectF(legend.left() + 20, y, 80, 16), Qt::AlignLeft, tr("wanted"));
    y += 20;
    p.setPen(QPen(QColor(200, 0, 0), 2));
    p.drawEllipse(QPointF(legend.left() + 7, y + 8), 5, 5);
    p.setPen(Qt::black);
    p.drawText(QRectF(legend.left() + 20, y, 80, 16), Qt::AlignLeft, tr("crossing"));

    // The read-out stays while the pointer rests near a product.
    if (m_hover && area == rect()) {
        if (const ChartItem* item = itemNear(*m_hover)) {
            const QString text = readOut(*item, toData(plot, *m_hover).x());
            QRectF box = p.fontMetrics().boundingRect(QRect(0, 0, 400, 200), Qt::AlignLeft, text);
            box.adjust(-6, -4, 6, 4);
            box.moveTopLeft(*m_hover + QPointF(14, 14));
            if (box.right() > area.right())
                box.moveRight(m_hover->x() - 14);
            if (box.bottom() > area.bottom())
                box.moveBottom(m_hover->y() - 14);
            p.fillRect(box, QColor(255, 255, 225));
            p.drawRect(box);
            p.drawText(box.adjusted(6, 4, -6, -4), Qt::AlignLeft, text);
        }
    }
    p.restore();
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

void PlanChart::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QRectF plot = plotArea(rect());
    if (!plot.contains(event->position()))
        return;
    const double fin = toData(plot, event->position()).x();
    if (const ChartItem* item = itemNear(event->position())) {
        m_pinned = item->segment.product;
        emit productPinned(readOut(*item, fin));
    } else {
        m_pinned.reset();
    }
    emit inputPicked(fin);
    update();
}

void PlanChart::zoom(double factor, QPointF centre)
{
    const double left = centre.x() - (centre.x() - m_view.left()) * factor;
    const double top = centre.y() - (centre.y() - m_view.top()) * factor;
    const QRectF next(left, top, m_view.width() * factor, m_view.height() * factor);
    // Not beyond what the doubles can tell apart, nor beyond a hundred times the whole chart.
    if (next.width() <= std::fabs(next.left()) * 1e-12 || next.height() <= std::fabs(next.top()) * 1e-12 ||
        next.width() > m_whole.width() * 100)
        return;
    m_view = next;
    update();
}

void PlanChart::wheelEvent(QWheelEvent* event)
{
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0)
        return;
    zoom(std::pow(0.8, notches), toData(plotArea(rect()), event->position()));
}

void PlanChart::keyPressEvent(QKeyEvent* event)
{
    const QPointF centre = m_view.center();
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoom(0.8, centre);
        break;
    case Qt::Key_Minus:
        zoom(1.25, centre);
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
        m_view.translate((event->key() == Qt::Key_Left ? -0.1 : 0.1) * m_view.width(), 0);
        update();
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
        m_view.translate(0, (event->key() == Qt::Key_Down ? -0.1 : 0.1) * m_view.height());
        update();
        break;
    case Qt::Key_Home:
    case Qt::Key_0:
        showWhole();
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

} // namespace kalvo
