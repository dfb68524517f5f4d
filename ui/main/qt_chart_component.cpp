/*
 * Draws spur lines as Qt Charts series and turns pointer events into line picks, read-outs and
 * zooming. showLines replaces the series and sets the axis ranges; each range change then runs
 * applyRoundTicks through a signal. The view passes pointer positions to lineNear and hoverText,
 * and a click on a line comes out as lineSelected. Line numbers start at 1 for callers, while
 * m_lines is indexed from 0. The result set is kept after drawing, because setLineMarked reads the
 * points of a line from it later.
 */
#include "ui/main/qt_chart_component.h"

#include "common/axis_ticks.h"
#include "common/widget_style.h"

#include <QChart>
#include <QChartView>
#include <QGraphicsLayout>
#include <QGraphicsSimpleTextItem>
#include <QHelpEvent>
#include <QLineSeries>
#include <QMouseEvent>
#include <QRubberBand>
#include <QScatterSeries>
#include <QToolTip>
#include <QValueAxis>

#include <cmath>
#include <limits>

namespace kalvo {
namespace {

// Both the largest distance at which a line is picked and the margin around the plot in which
// picking works.
constexpr qreal kPickPixels = 6;
constexpr qreal kMarkerSpacing = 9; // pixels between markers, so each one stays visible on its own

// The projection of p is clamped to the segment, so beyond an end the distance is to that end. For
// a (0,0), b (10,0) and p (13,4), t is 1.3 and becomes 1, and the distance is 5. When a and b
// coincide, t is 0, which avoids a division by zero.
qreal distanceToSegment(const QPointF& p, const QPointF& a, const QPointF& b)
{
    const QPointF ab = b - a;
    const qreal len2 = QPointF::dotProduct(ab, ab);
    const qreal t = len2 > 0 ? std::clamp(QPointF::dotProduct(p - a, ab) / len2, 0.0, 1.0) : 0.0;
    const QPointF d = p - (a + t * ab);
    return std::hypot(d.x(), d.y());
}

} // namespace

// Declared ahead because they are called above their definitions.
void setAxisRange(QValueAxis* axis, double lo, double hi);
void applyRoundTicks(QValueAxis* axis, double lo, double hi);
void resetZoom(QChart* chart);

// Click to pick a line, drag a rectangle to zoom (Qt's own rubber band), double-click or right-click for the
// full view.
class PickingChartView : public QChartView {
public:
    PickingChartView(QChart* chart, QtChartComponent& owner) : QChartView(chart), m_owner(owner)
    {
        // Without tracking, moves arrive only while a button is held, and the hover read-out would
        // not work.
        setMouseTracking(true);
        setRenderHint(QPainter::Antialiasing);
        setRubberBand(QChartView::RectangleRubberBand);
    }

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::RightButton) {
            resetZoom(chart()); // the whole chart, not Qt's one step out
            e->accept();
            return;
        }
        // Kept so that the release can tell a click from a drag.
        m_pressPos = e->position().toPoint();
        QChartView::mousePressEvent(e);
    }

    void mouseMoveEvent(QMouseEvent* e) override
    {
        QChartView::mouseMoveEvent(e);
        if (e->buttons() & Qt::LeftButton)
            return; // a rectangle is being dragged
        const QString text = m_owner.hoverText(e->position());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(e->globalPosition().toPoint(), text, this);
    }

    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::RightButton) {
            e->accept();
            return;
        }
        // QRect counts both corner pixels: a press at x 100 released at x 103 has a width of 4 and
        // is still a click. One small side is enough, so a long but flat drag also counts as a
        // click. The base class is not called for a click, so it does not zoom, and the rubber
        // band has to be hidden here.
        const QRect dragged = QRect(m_pressPos, e->position().toPoint()).normalized();
        if (e->button() == Qt::LeftButton && (dragged.width() <= 4 || dragged.height() <= 4)) {
            // Too small to be a rectangle: a click, which picks the line under the pointer.
            if (auto* band = findChild<QRubberBand*>())
                band->hide();
            e->accept();
            if (const auto line = m_owner.lineNear(e->position()))
                emit m_owner.lineSelected(*line);
            return;
        }
        QChartView::mouseReleaseEvent(e);
    }

    void mouseDoubleClickEvent(QMouseEvent*) override { resetZoom(chart()); }

    bool viewportEvent(QEvent* e) override
    {
        // Qt's own tool-tip event would hide the read-out after a moment: the read-out follows the
        // pointer, and stays while it rests on a line.
        if (e->type() == QEvent::ToolTip) {
            const auto* help = static_cast<QHelpEvent*>(e);
            const QString text = m_owner.hoverText(help->pos());
            if (text.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), text, this);
            return true;
        }
        return QChartView::viewportEvent(e);
    }

private:
    QtChartComponent& m_owner;
    QPoint m_pressPos;
};

// The Y title and the empty text are created before plotAreaChanged is connected and before
// setAxisTitle runs, because placeYTitle uses both. The view is handed to setWidget, and m_view
// stays as a plain pointer to it.
QtChartComponent::QtChartComponent()
{
    m_chart = new QChart;
    m_chart->legend()->hide();
    m_chart->setBackgroundRoundness(0);
    m_chart->layout()->setContentsMargins(0, 0, 0, 0); // the chart's white fills its whole area
    m_axisX = new QValueAxis(m_chart);
    m_axisY = new QValueAxis(m_chart);
    for (QValueAxis* axis : {m_axisX, m_axisY}) {
        axis->setLabelsFont(arial(8));
        axis->setTitleFont(arial(10));
        // Every range, the data's or a zoomed one, gets round ticks labelled with as many digits as they
        // need. Qt lays the axis out with the old ticks before this runs, so a range that grows goes
        // through fixed ticks first (see setAxisRange): a small interval over a huge range never ends.
        QObject::connect(axis, &QValueAxis::rangeChanged, axis,
                         [axis](qreal lo, qreal hi) { applyRoundTicks(axis, lo, hi); });
    }
    m_chart->addAxis(m_axisX, Qt::AlignBottom);
    m_chart->addAxis(m_axisY, Qt::AlignLeft);
    m_axisX->setTitleText(QStringLiteral("Frequency In (GHz)"));
    // Qt Charts cannot stack a title's characters, so the Y title is a text item beside the plot.
    m_yTitle = new QGraphicsSimpleTextItem(m_chart);
    m_yTitle->setFont(arial(10));
    m_emptyText = new QGraphicsSimpleTextItem(QObject::tr("No spurs in the output band"), m_chart);
    m_emptyText->setFont(arial(10));
    m_emptyText->hide();
    auto view = std::make_unique<PickingChartView>(m_chart, *this);
    m_view = view.get();
    setWidget(std::move(view));
    // The connection is kept so that the destructor can cut it.
    m_plotAreaFollower = connect(m_chart, &QChart::plotAreaChanged, this, [this] { placeYTitle(); });
    setAxisTitle(Axis::Y, QStringLiteral("Frequency Out GHz"));
    placeYTitle();
}

QtChartComponent::~QtChartComponent()
{
    // An unplaced view goes after this body, and its chart must not call back into a component that has gone.
    disconnect(m_plotAreaFollower);
}

void QtChartComponent::clear()
{
    // This deletes the series, so the pointers in m_lines are dead from here until the next
    // statement drops them.
    m_chart->removeAllSeries();
    m_lines.clear();
    m_result.reset();
}

void QtChartComponent::showLines(std::shared_ptr<const ResultSet> shown)
{
    clear();
    // Kept because setLineMarked reads the line's points long after this call.
    m_result = std::move(shown);
    const ResultSet& result = *m_result;
    // Starting from infinities the wrong way round, the first point sets all four limits.
    double minX = std::numeric_limits<double>::infinity(), maxX = -minX, minY = minX, maxY = -minX;
    m_lines.reserve(static_cast<std::size_t>(result.lineCount()));
    for (int k = 1; k <= result.lineCount(); ++k) {
        const SpurLine& l = result.line(k);
        const auto first = static_cast<std::size_t>(l.firstRow);
        const auto last = static_cast<std::size_t>(l.firstRow + l.pointCount - 1);
        auto* series = new QLineSeries;
        // A line with a single point gives a series of one point; code that reads the first and
        // last point then gets the same one twice.
        QList<QPointF> ends{{result.fin()[first], result.fout()[first]}};
        if (last != first)
            ends.append({result.fin()[last], result.fout()[last]});
        series->replace(ends);
        const double hue = std::fmod(0.11 + 0.618033988749895 * (k - 1), 1.0);
        QPen pen(QColor::fromHsvF(static_cast<float>(hue), 0.85f, 0.78f));
        pen.setWidthF(1.5);
        series->setPen(pen);
        m_chart->addSeries(series);
        // A series can be attached to an axis only once it is in the chart.
        series->attachAxis(m_axisX);
        series->attachAxis(m_axisY);
        // The end points are enough for the limits, since the line between them is straight.
        for (const QPointF& p : ends) {
            minX = std::min(minX, p.x());
            maxX = std::max(maxX, p.x());
            minY = std::min(minY, p.y());
            maxY = std::max(maxY, p.y());
        }
        const QString label = QString::fromStdString(formatLineLabel(l.m, l.n));
        series->setName(label);
        m_lines.push_back({series, nullptr, label});
    }
    // The range follows the data alone, widened to round ticks; nothing carries over from earlier runs.
    const bool empty = m_lines.empty();
    m_axisX->setVisible(!empty);
    m_axisY->setVisible(!empty);
    m_yTitle->setVisible(!empty);
    m_emptyText->setVisible(empty);
    placeEmptyText();
    if (!empty) {
        const AxisTicks x = niceAxis(minX, maxX);
        const AxisTicks y = niceAxis(minY, maxY);
        setAxisRange(m_axisX, x.min, x.max);
        setAxisRange(m_axisY, y.min, y.max);
    }
}

void applyRoundTicks(QValueAxis* axis, double lo, double hi)
{
    const AxisTicks ticks = ticksWithin(lo, hi);
    axis->setTickAnchor(ticks.anchor);
    axis->setTickInterval(ticks.step);
    axis->setLabelFormat(ticks.labelFormat());
    // Set last, so that the dynamic ticks start with the new anchor and interval rather than the
    // old ones.
    axis->setTickType(QValueAxis::TicksDynamic);
}

void setAxisRange(QValueAxis* axis, double lo, double hi)
{
    // Read before setRange, after which the old limits are gone. When they differ, rangeChanged
    // brings the round ticks back.
    const bool unchanged = axis->min() == lo && axis->max() == hi;
    axis->setTickType(QValueAxis::TicksFixed);
    axis->setRange(lo, hi);
    // The same range again emits no rangeChanged: its round ticks are set here instead.
    if (unchanged)
        applyRoundTicks(axis, lo, hi);
}

void resetZoom(QChart* chart)
{
    for (QAbstractAxis* axis : chart->axes())
        if (auto* value = qobject_cast<QValueAxis*>(axis))
            value->setTickType(QValueAxis::TicksFixed);
    chart->zoomReset();
}

// Turns a line number into its entry. Null for a number out of range, which callers must check;
// the pointer holds until m_lines changes.
QtChartComponent::Line* QtChartComponent::lineAt(int line)
{
    if (line < 1 || line > lineCount())
        return nullptr;
    return &m_lines[static_cast<std::size_t>(line - 1)];
}

void QtChartComponent::setAxisTitle(Axis axis, const QString& text)
{
    if (axis == Axis::X) {
        m_axisX->setTitleText(text);
        return;
    }
    // One character to a row: "GHz" becomes G, H and z under each other.
    QString stacked;
    for (QChar c : text) {
        if (!stacked.isEmpty())
            stacked += QLatin1Char('\n');
        stacked += c;
    }
    m_yTitle->setText(stacked);
    // A new text has another size, which changes both the left margin and the centring.
    placeYTitle();
}

void QtChartComponent::placeYTitle()
{
    const QRectF title = m_yTitle->boundingRect();
    QMargins margins = m_chart->margins();
    // Room for the title with 3 pixels on either side, matching the x position of 3 below.
    margins.setLeft(static_cast<int>(title.width()) + 6);
    margins.setTop(4);
    margins.setRight(8);
    margins.setBottom(2);
    // New margins can move the plot area, whose signal calls this method again. The comparison
    // ends that recursion, as the nested call finds the margins already set.
    if (m_chart->margins() != margins)
        m_chart->setMargins(margins);
    // Read after the margins are set, since they move the plot. With the plot's centre at y 200
    // and a title 160 high, the title starts at y 120.
    const QRectF plot = m_chart->plotArea();
    m_yTitle->setPos(3, plot.center().y() - title.height() / 2);
    placeEmptyText();
}

void QtChartComponent::placeEmptyText()
{
    const QRectF text = m_emptyText->boundingRect();
    m_emptyText->setPos(m_chart->rect().center() - text.center());
}

// Adds or removes the marker series of one line. A shape other than None gives the same square
// markers, and marking a marked line changes nothing, so its markers keep the spacing they were
// first given.
void QtChartComponent::setLineMarked(int line, MarkerShape shape)
{
    Line* l = lineAt(line);
    if (!l || !m_result)
        return;
    if (shape == MarkerShape::None) {
        if (l->markers) {
            // removeSeries hands ownership back to the caller, hence the delete; the null pointer
            // records that the line is unmarked.
            m_chart->removeSeries(l->markers);
            delete l->markers;
            l->markers = nullptr;
        }
        return;
    }
    if (l->markers)
        return;
    // Markers on the line's own points, thinned to what the pixels can show.
    const ResultSet& result = *m_result;
    const SpurLine& spur = result.line(line);
    const QRectF plot = m_chart->plotArea();
    // The plot's diagonal bounds the length a line can have on screen: 900 pixels allow 100
    // markers.
    const auto markers = std::max<std::int64_t>(
        2, static_cast<std::int64_t>(std::hypot(plot.width(), plot.height()) / kMarkerSpacing));
    // Rounded up so that the limit holds. With 1001 points and 100 markers, every 11th point is
    // taken, from 0 to 990, which makes 91 markers.
    const std::int64_t every = std::max<std::int64_t>(1, (spur.pointCount + markers - 1) / markers);
    QList<QPointF> points;
    for (std::int64_t p = 0; p < spur.pointCount; p += every) {
        const auto i = static_cast<std::size_t>(spur.firstRow + p);
        points.append({result.fin()[i], result.fout()[i]});
    }
    l->markers = new QScatterSeries;
    l->markers->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    l->markers->setMarkerSize(6);
    // Taken from the line's pen, so that markers and line are seen as one.
    l->markers->setColor(l->series->pen().color());
    l->markers->setBorderColor(l->series->pen().color());
    l->markers->replace(points);
    m_chart->addSeries(l->markers);
    l->markers->attachAxis(m_axisX);
    l->markers->attachAxis(m_axisY);
}

QString QtChartComponent::emptyText() const
{
    return m_emptyText->isVisible() ? m_emptyText->text() : QString();
}

bool QtChartComponent::markersShown(int line) const
{
    return line >= 1 && line <= lineCount() && m_lines[static_cast<std::size_t>(line - 1)].markers != nullptr;
}

// Measures in screen pixels, not axis values, so the reach is the same at every zoom. The result
// is a line number from 1, or nothing when no line is near enough.
std::optional<int> QtChartComponent::lineNear(const QPointF& viewPos) const
{
    // The pointer goes from view to scene to chart coordinates, the system that plotArea and
    // mapToPosition use.
    const QPointF scenePos = m_view->mapToScene(viewPos.toPoint());
    const QPointF chartPos = m_chart->mapFromScene(scenePos);
    if (!m_chart->plotArea()
             .adjusted(-kPickPixels, -kPickPixels, kPickPixels, kPickPixels)
             .contains(chartPos))
        return std::nullopt;
    std::optional<int> best;
    qreal bestDistance = kPickPixels;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const QLineSeries* s = m_lines[i].series;
        const QPointF a = m_chart->mapToPosition(s->at(0), const_cast<QLineSeries*>(s));
        const QPointF b = m_chart->mapToPosition(s->at(s->count() - 1), const_cast<QLineSeries*>(s));
        const qreal d = distanceToSegment(chartPos, a, b);
        // Starting from kPickPixels, this accepts a line at exactly that distance; of two equally
        // near lines, the later one wins.
        if (d <= bestDistance) {
            bestDistance = d;
            best = static_cast<int>(i + 1);
        }
    }
    return best;
}

QString QtChartComponent::hoverText(const QPointF& viewPos) const
{
    const auto line = lineNear(viewPos);
    if (!line)
        return {};
    const Line& l = m_lines[static_cast<std::size_t>(*line - 1)];
    const QPointF chartPos = m_chart->mapFromScene(m_view->mapToScene(viewPos.toPoint()));
    const QPointF a = l.series->at(0);
    const QPointF b = l.series->at(l.series->count() - 1);
    double fin = m_chart->mapToValue(chartPos, l.series).x();
    // The pointer may be a few pixels past an end of the line; clamping keeps the read-out on the
    // line.
    fin = std::clamp(fin, std::min(a.x(), b.x()), std::max(a.x(), b.x()));
    // Fout comes from the line, not from the pointer's height. With ends (1, 10) and (3, 14) and
    // the pointer at Fin 1.5, it is 11. Equal Fin at both ends would divide by zero, so the first
    // point's Fout is used.
    const double fout = b.x() != a.x() ? a.y() + (fin - a.x()) * (b.y() - a.y()) / (b.x() - a.x()) : a.y();
    return QStringLiteral("%1\nFin %2\nFout %3")
        .arg(l.label, QString::number(fin, 'f', 4), QString::number(fout, 'f', 4));
}

} // namespace kalvo
