/*
 * Draws the products at one input as vertical lines over output frequency, and names the one
 * nearest the pointer. setSpectrum() stores the data and asks for a repaint; paintEvent() calls
 * render(), which can also draw onto another device. Drawing on the widget itself records the axis
 * in m_frame, and readOut() uses that to turn a pixel back into a frequency, so there is no
 * read-out until the first paint.
 */
#include "ui/planner/spectrum_view.h"
#include "ui/planner/chart_frame.h"
#include "ui/planner/chart_text.h"

#include "common/axis_ticks.h"
#include "ui/planner/plan_chart.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kalvo {
namespace {

// render() scales the axis by this and shownLevel() clamps to it, so the two stay in step.
constexpr double kDepth = 100; // the bottom of the level axis, dB below wanted

// Keeps a line's top inside the axis: a suppression of 130 is drawn at 100, and one of -35, a
// product stronger than the wanted, at -20. Unknown levels are not passed here by render().
double shownLevel(const SpectrumLine& line)
{
    return line.wanted ? 0 : std::clamp(line.level.suppression, -20.0, kDepth);
}

} // namespace

SpectrumView::SpectrumView(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(300, 180);
}

void SpectrumView::setSpectrum(std::vector<SpectrumLine> lines, OutputBand band, double fin,
                               const QString& unit)
{
    m_lines = std::move(lines);
    m_band = band;
    m_fin = fin;
    m_unit = unit;
    update();
}

bool SpectrumView::event(QEvent* event)
{
    return showReadOut(this, event, [this](QPointF at) { return readOut(at); }) || QWidget::event(event);
}

// The pointer must be within 4 pixels of a line: with 0.5 MHz to a pixel, within 2 MHz. Of two
// lines equally near, the earlier in the list wins. The level is negated, so a suppression of 60
// reads as -60 dBc.
QString SpectrumView::readOut(QPointF pixel) const
{
    if (!m_frame.contains(pixel))
        return {};
    // The product whose line is nearest the pointer, within a few pixels.
    const double perPixel = std::fabs(m_frame.x(pixel + QPointF(1, 0)) - m_frame.x(pixel));
    const double f = m_frame.x(pixel);
    const SpectrumLine* nearest = nullptr;
    for (const SpectrumLine& line : m_lines)
        if (std::fabs(line.fout - f) <= 4 * perPixel &&
            (!nearest || std::fabs(line.fout - f) < std::fabs(nearest->fout - f)))
            nearest = &line;
    if (!nearest)
        return tr("Fout %1 %2").arg(readOutNumber(f), m_unit);
    const QString level = nearest->wanted ? tr("wanted")
                          : nearest->level.kind == plan::LevelKind::Known
                              ? tr("%1 dBc").arg(readOutNumber(-nearest->level.suppression))
                              : tr("level unknown");
    return tr("(%1,%2) at Fout %3 %4: %5")
        .arg(nearest->product.m)
        .arg(nearest->product.n)
        .arg(readOutNumber(nearest->fout), m_unit, level);
}

void SpectrumView::render(QPainter& p, const QRect& picture) const
{
    const ChartFrame frame(p, picture);
    const QRect& area = frame.body();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(area, Qt::white);
    // Unknown levels have no height: they stand in a strip of their own under the level axis.
    const double labels = std::max(52.0, widestText(p, {tr("unknown"), QStringLiteral("-100")}) + 6);
    const QRectF whole = QRectF(area).adjusted(labels + 4, 24, -16, -40);
    const QRectF plot = whole.adjusted(0, 0, 0, -26);
    const QRectF unknownStrip(QPointF(whole.left(), plot.bottom() + 4), whole.bottomRight());
    // The band with as much again on either side, so the nearest spurs outside it show too; a band of no
    // width gets a width of its own, so labels never pile up.
    const double low = std::max(m_band.bandLow, 0.0);
    // A band of 900 to 1000 asks for an axis from 800 to 1100. One with both edges at 1000 gets a
    // width of 1, so 999 to 1001, which also keeps px() from dividing by zero.
    const double width = std::max(m_band.bandHigh - low, std::max(1e-3, std::fabs(m_band.bandHigh) * 1e-3));
    const AxisTicks x = niceAxis(std::max(0.0, low - width), m_band.bandHigh + width);
    auto px = [&](double f) { return plot.left() + (f - x.min) / (x.max - x.min) * plot.width(); };
    // The scale runs from 20 dB above the wanted at the top to kDepth below it, so the wanted
    // level, 0, lies a sixth of the way down.
    auto py = [&](double db) { return plot.top() + (db + 20) / (kDepth + 20) * plot.height(); };
    // Only a drawing on the widget may set the frame; one made elsewhere at another size would put
    // the read-out off. The frame spans `whole`, so the strip of unknown levels answers the
    // pointer too.
    if (p.device() == this)
        m_frame.set(whole, x.min, x.max, -kDepth, 20);
    p.fillRect(QRectF(QPointF(px(low), plot.top()), QPointF(px(m_band.bandHigh), plot.bottom())),
               QColor(225, 238, 250));
    const QByteArray format = x.labelFormat().toLatin1();
    p.setPen(Qt::black);
    for (int k = 0; k < x.tickCount; ++k) {
        const double v = x.min + k * x.step;
        drawLabel(p, QRectF(area), QPointF(px(v), whole.bottom() + 4), Qt::AlignHCenter | Qt::AlignTop,
                  QString::asprintf(format.constData(), v));
    }
    for (int db = 0; db <= kDepth; db += 20)
        drawLabel(p, QRectF(area), QPointF(plot.left() - 6, py(db)), Qt::AlignRight | Qt::AlignVCenter,
                  db == 0 ? QStringLiteral("0") : QStringLiteral("-%1").arg(db));
    p.drawText(QRectF(area.left() + 4, area.top() + 4, 120, 16), Qt::AlignLeft, tr("dBc"));
    p.drawRect(plot);
    p.setPen(QColor(110, 110, 110));
    p.drawRect(unknownStrip);
    drawLabel(p, QRectF(area), QPointF(whole.left() - 4, unknownStrip.center().y()),
              Qt::AlignRight | Qt::AlignVCenter, tr("unknown"));
    p.setPen(Qt::black);
    p.drawText(QRectF(whole.left(), whole.bottom() + 20, whole.width(), 16), Qt::AlignHCenter,
               tr("Fout (%1) at Fin %2 %1").arg(m_unit, QString::number(m_fin, 'g', 10)));
    // Legend: what the marks mean.
    drawCaption(p, QRectF(area.left() + 60, area.top() + 4, area.width() - 70, 16), Qt::AlignRight,
                tr("black: wanted   coloured: by level   faint: not counted   grey, below: level unknown"));
    // Keeps thick lines and end circles near the edges off the labels; the restore() at the end
    // lifts the clip.
    p.setClipRect(whole);
    for (const SpectrumLine& line : m_lines) {
        if (line.fout < x.min || line.fout > x.max)
            continue;
        QColor c = line.wanted ? QColor(Qt::black) : levelColour(line.level);
        if (!line.counted && !line.wanted)
            c.setAlpha(70);
        p.setPen(QPen(c, line.wanted ? 3 : 2));
        // An unknown level fills the strip's height and skips the level drawing below, so no
        // height is made up for it. The wanted line is exempt, as its level is 0 by definition.
        if (!line.wanted && line.level.kind == plan::LevelKind::Unknown) {
            p.drawLine(QPointF(px(line.fout), unknownStrip.bottom()),
                       QPointF(px(line.fout), unknownStrip.top()));
            continue;
        }
        const double top = py(shownLevel(line));
        p.drawLine(QPointF(px(line.fout), plot.bottom()), QPointF(px(line.fout), top));
        p.drawEllipse(QPointF(px(line.fout), top), 3, 3);
    }
    // The chosen input's wanted output, marked on the axis.
    p.setPen(QPen(QColor(0, 110, 0), 1, Qt::DashLine));
    // A second pass, so the dashed line lies over the products drawn before it.
    for (const SpectrumLine& line : m_lines)
        if (line.wanted)
            p.drawLine(QPointF(px(line.fout), plot.top()), QPointF(px(line.fout), whole.bottom()));
    p.restore();
}

void SpectrumView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    render(p, rect());
}

} // namespace kalvo
