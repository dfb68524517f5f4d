#include "ui/planner/spectrum_view.h"

#include "common/axis_ticks.h"
#include "ui/planner/plan_chart.h"

#include <QPainter>

#include <algorithm>

namespace kalvo {
namespace {

constexpr double kUnknownHeight = 40; // dB below wanted at which an unknown level is drawn
constexpr double kDepth = 100;        // the bottom of the level axis, dB below wanted

double shownLevel(const SpectrumLine& line)
{
    if (line.wanted)
        return 0;
    return line.level.kind == plan::LevelKind::Unknown ? kUnknownHeight
                                                       : std::clamp(line.level.suppression, -20.0, kDepth);
}

} // namespace

std::vector<SpectrumLine> spectrumAt(const SpurInputs& inputs, const plan::SegmentResult& result,
                                     const plan::LevelSettings& levels, double fin)
{
    std::vector<SpectrumLine> lines;
    for (const plan::Product& p : result.products) {
        const double fout = p.m * fin + p.n * inputs.fo;
        if (!(fout > 0))
            continue;
        const plan::ProductLevel level = plan::levelOf(levels.table, p.m, p.n, levels.drive);
        const bool wanted = p == result.wanted;
        lines.push_back({p, fout, level, !wanted && plan::counts(level, levels), wanted});
    }
    std::stable_sort(lines.begin(), lines.end(), [](const SpectrumLine& a, const SpectrumLine& b) {
        return shownLevel(a) < shownLevel(b);
    });
    return lines;
}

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

void SpectrumView::render(QPainter& p, const QRect& area) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(area, Qt::white);
    const QRectF plot = QRectF(area).adjusted(56, 24, -16, -40);
    // The band with as much again on either side, so the nearest spurs outside it show too.
    const double low = std::max(m_band.bandLow, 0.0);
    const double width = std::max(m_band.bandHigh - low, 1e-9);
    const AxisTicks x = niceAxis(std::max(0.0, low - width), m_band.bandHigh + width);
    auto px = [&](double f) { return plot.left() + (f - x.min) / (x.max - x.min) * plot.width(); };
    auto py = [&](double db) { return plot.top() + (db + 20) / (kDepth + 20) * plot.height(); };
    p.fillRect(QRectF(QPointF(px(low), plot.top()), QPointF(px(m_band.bandHigh), plot.bottom())),
               QColor(225, 238, 250));
    const QByteArray format = x.labelFormat().toLatin1();
    p.setPen(Qt::black);
    for (int k = 0; k < x.tickCount; ++k) {
        const double v = x.min + k * x.step;
        p.drawText(QRectF(px(v) - 40, plot.bottom() + 4, 80, 16), Qt::AlignHCenter,
                   QString::asprintf(format.constData(), v));
    }
    for (int db = 0; db <= kDepth; db += 20)
        p.drawText(QRectF(plot.left() - 52, py(db) - 8, 46, 16), Qt::AlignRight | Qt::AlignVCenter,
                   db == 0 ? QStringLiteral("0") : QStringLiteral("-%1").arg(db));
    p.drawText(QRectF(area.left() + 4, area.top() + 4, 120, 16), Qt::AlignLeft, tr("dBc"));
    p.drawRect(plot);
    p.drawText(QRectF(plot.left(), plot.bottom() + 20, plot.width(), 16), Qt::AlignHCenter,
               tr("Fout (%1) at Fin %2 %1").arg(m_unit, QString::number(m_fin, 'g', 10)));
    p.setClipRect(plot);
    for (const SpectrumLine& line : m_lines) {
        if (line.fout < x.min || line.fout > x.max)
            continue;
        QColor c = line.wanted ? QColor(Qt::black) : levelColour(line.level);
        if (!line.counted && !line.wanted)
            c.setAlpha(70);
        p.setPen(QPen(c, line.wanted ? 3 : 2));
        const double top = py(shownLevel(line));
        p.drawLine(QPointF(px(line.fout), plot.bottom()), QPointF(px(line.fout), top));
        p.drawEllipse(QPointF(px(line.fout), top), 3, 3);
    }
    p.restore();
}

void SpectrumView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    render(p, rect());
}

} // namespace kalvo
