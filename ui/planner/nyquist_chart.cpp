/*
 * Shows how the band at a chain's first ADC, and its harmonics, alias into the first Nyquist zone.
 * setPlan works the whole picture out once through the static pictureOf; painting and hovering
 * then use that stored picture and do not go back to the plan's paths. render lays out the bands
 * as they arrive, their folds below on a second scale, and a strip of sample rates when a search
 * has given some. Though const, it leaves two records behind: the upper plot's scale for hovering
 * and the rectangles of the folds.
 */
#include "ui/planner/nyquist_chart.h"

#include "common/axis_ticks.h"
#include "plan/converters.h"
#include "plan/plan_text.h"
#include "ui/planner/chart_frame.h"
#include "ui/planner/plan_chart.h"
#include "ui/planner/plan_tables.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kalvo {

NyquistChart::NyquistChart(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(320, 260);
    setAccessibleName(
        tr("Nyquist chart: the ADC's zones, its wanted band and harmonics, and where each folds"));
}

void NyquistChart::setPlan(std::shared_ptr<const plan::ChainPlan> plan, const QString& unit)
{
    m_plan = std::move(plan);
    m_unit = unit;
    // Without a plan the picture falls back to stage -1, which render, readOut and titleText each
    // test before they use fs.
    m_picture = m_plan ? pictureOf(*m_plan) : Picture{};
    update();
}

void NyquistChart::setSampleRates(std::vector<plan::MapPiece> pieces)
{
    m_rates = std::move(pieces);
    update();
}

// Returns early with what is known so far: stage -1 when there is no ADC, or the stage and fs
// without bands when the wanted bands cannot be worked out.
NyquistChart::Picture NyquistChart::pictureOf(const plan::ChainPlan& plan)
{
    Picture out;
    const plan::ChainRequest& q = plan.request;
    // The loop stops at the first ADC, because out.stage is then no longer negative. For an ADC
    // the stage's lo holds the sample rate.
    for (std::size_t k = 0; k < q.stages.size() && out.stage < 0; ++k)
        if (q.stages[k].kind == plan::StageKind::Adc) {
            out.stage = static_cast<int>(k);
            out.fs = q.stages[k].lo;
        }
    if (out.stage < 0)
        return out;
    // The wanted band reaching the ADC, as its sample-rate search takes it.
    const auto bands = plan::wantedBands(q, static_cast<std::size_t>(out.stage));
    if (!bands)
        return out;
    // The list starts with the band entering the chain and has one more for each stage passed, so
    // the last entry is the band at the ADC.
    const auto [a, b] = bands->back();
    const auto stage = static_cast<std::size_t>(out.stage);
    const plan::SamplingStage& adc = q.stages[stage].sampling;
    // A harmonic the plan lists is drawn at the level the plan gives it (the strongest path through it after
    // the wanted products); one it does not list at the drive reaching the ADC, read along the wanted path
    // at the band's centre as the plan reads it, or unscaled where the chain has no drive.
    std::optional<double> driveAtAdc = q.drive;
    if (driveAtAdc) {
        // Filter curves are read as losses and subtracted. A drive of -10 with a preselector loss
        // of 2, then a stage with a gain of 15 and a filter loss of 1, reaches the ADC at -10 - 2
        // + 15 - 1 = 2.
        double f = ((*bands)[0].first + (*bands)[0].second) / 2;
        if (q.preselector)
            *driveAtAdc -= q.preselector->at(f);
        for (std::size_t j = 0; j < stage; ++j) {
            // Entry j + 1 is the band leaving stage j, so the stage's filter is read at its output
            // frequency, not at its input.
            f = ((*bands)[j + 1].first + (*bands)[j + 1].second) / 2;
            *driveAtAdc += q.stages[j].gainDb - (q.stages[j].filter ? q.stages[j].filter->at(f) : 0);
        }
    }
    const plan::ConverterHarmonics levels{adc.harmonics, adc.pinRef, driveAtAdc};
    auto listed = [&](int k) -> std::optional<plan::ProductLevel> {
        std::optional<plan::ProductLevel> strongest;
        for (const plan::ChainPath& p : plan.paths) {
            // A path that ends before the ADC has no product there, and the stageCount test must
            // come first so that its stage entry is not read. The sign of m is dropped, so -2 and
            // 2 both count as the second harmonic.
            if (p.stageCount <= out.stage || std::abs(p.stages[stage].product.m) != k)
                continue;
            bool wanted = true;
            // Up to the ADC the path must follow the wanted product at each stage; otherwise the
            // level would belong to a spur made earlier, not to a harmonic of the wanted band.
            for (std::size_t j = 0; j < stage; ++j)
                wanted = wanted && p.stages[j].product == q.stages[j].wanted;
            if (!wanted)
                continue;
            // An unknown level is kept only while nothing better has turned up, and between known
            // levels the smaller suppression wins. Unknown, then 60, then 45 leaves 45.
            if (p.level.kind == plan::LevelKind::Unknown) {
                if (!strongest)
                    strongest = p.level;
            } else if (!strongest || strongest->kind != plan::LevelKind::Known ||
                       p.level.suppression < strongest->suppression) {
                strongest = p.level;
            }
        }
        return strongest;
    };
    // The harmonics table starts at the second harmonic, so three entries make k run from 1 to 4,
    // with k = 1 the wanted band itself.
    const int highest = 1 + static_cast<int>(adc.harmonics.size());
    for (int k = 1; k <= highest; ++k) {
        // A harmonic is k times as wide as the wanted band as well as k times as high. One for
        // which foldBand gives no answer is left out, so the picture may hold fewer bands than k
        // has values.
        const auto fold = plan::foldBand(k * a, k * b, out.fs);
        if (!fold)
            continue;
        // The wanted band is the reference, hence a suppression of 0; a harmonic takes the plan's
        // level first and the converter's own table second.
        const plan::ProductLevel level =
            k == 1 ? plan::ProductLevel{plan::LevelKind::Known, 0} : listed(k).value_or(levels.levelOf(k));
        out.bands.push_back({k, k * a, k * b, fold->low, fold->high, level});
    }
    return out;
}

QString NyquistChart::titleText(const QString&) const
{
    if (m_picture.stage < 0)
        return tr("Nyquist zones");
    // The count passed for %n leaves out the wanted band, and the stage is shown counted from 1.
    return tr("Nyquist zones of stage %1: fs %2 %3, the wanted band and %n harmonic(s) folded", nullptr,
              static_cast<int>(m_picture.bands.size()) - 1)
        .arg(m_picture.stage + 1)
        .arg(shortNumber(m_picture.fs), m_unit);
}

void NyquistChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    render(p, rect());
}

bool NyquistChart::event(QEvent* event)
{
    return showReadOut(this, event, [this](QPointF at) { return readOut(at); }) || QWidget::event(event);
}

QString NyquistChart::readOut(QPointF pixel) const
{
    // Both tests are needed: without an ADC, render returns before it sets the frame, so the scale
    // of an earlier plan may still be there.
    if (m_picture.stage < 0 || !m_frame.contains(pixel))
        return {};
    const double f = m_frame.x(pixel);
    // Zones are fs/2 wide and counted from 1. With fs at 100, a frequency of 120 gives 120 / 50 =
    // 2.4, floored to 2, so zone 3.
    const double zone = std::floor(f / (m_picture.fs / 2));
    return tr("Frequency %1 %2, Nyquist zone %3").arg(readOutNumber(f), m_unit).arg(zone + 1);
}

void NyquistChart::render(QPainter& p, const QRect& area, const QString& title) const
{
    const ChartFrame frame(p, area, title);
    const QRect& inner = frame.body();
    if (m_picture.stage < 0) {
        p.drawText(inner, Qt::AlignCenter,
                   m_plan ? tr("The chain has no ADC: give a stage the kind ADC to see its zones.")
                          : tr("No chain planned yet."));
        drawStaleMark(p, inner);
        return;
    }
    const double fs = m_picture.fs;
    const double half = fs / 2;
    const auto rows = static_cast<int>(m_picture.bands.size());
    // Above: the bands where they lie, on as many zones as they reach; below: the first zone, each band's
    // fold in the same row; at the foot, the sample rates a search left clean.
    const int ratesHeight = m_rates.empty() ? 0 : 46;
    // Two fifths of the height stay below the upper plot. Of an inner height of 500 without rates
    // that is 200: 40 for the gap, 34 for the lower axis and its title, and about 126 for the
    // first zone.
    const QRectF top(inner.adjusted(70, 24, -14, -(inner.height() * 2 / 5) - ratesHeight));
    const QRectF bottom(QPointF(top.left(), top.bottom() + 40),
                        QPointF(top.right(), inner.bottom() - 34 - ratesHeight));
    // Starting from fs/2 keeps the whole first zone in the upper plot even when the bands end far
    // below it.
    double reach = half;
    for (const Band& band : m_picture.bands)
        reach = std::max(reach, band.to);
    const AxisTicks x = niceAxis(0, reach * 1.02);
    const AxisTicks zoneAxis = niceAxis(0, half);
    // The rows are named, not numbered: no ticks up the side.
    AxisTicks none = niceAxis(0, rows);
    none.step = 0;
    // Each plot places a frequency on the range its axes are drawn over: the first zone is [0, fs/2]
    // whatever round numbers its ticks fall on.
    struct Span {
        double from, to;
    };
    const Span inputSpan{x.min, x.max}, zoneSpan{0, half};
    auto px = [](const QRectF& plot, Span span, double f) {
        return plot.left() + (f - span.from) / (span.to - span.from) * plot.width();
    };
    // Hovering reads the upper plot only, and only as it stands on screen; a render into a picture
    // must not move that scale.
    if (p.device() == this)
        m_frame.set(top, x.min, x.max, 0, rows);
    frame.drawAxes(top, x, x.min, x.max, none, 0, rows);
    frame.drawAxes(bottom, zoneAxis, 0, half, none, 0, rows);
    frame.drawAxisTitles(bottom, tr("First Nyquist zone (%1)").arg(m_unit), QString());
    drawCaption(p, QRectF(top.left(), top.top() - 22, frame.bounds().right() - top.left(), 16),
                Qt::AlignLeft | Qt::AlignTop,
                tr("Input to the ADC (%1); dashed: zone edges j*fs/2; black: wanted").arg(m_unit));
    drawLevelKey(p, frame.bounds(), QPointF(top.center().x(), top.top() - 14));
    // Zone edges, every one where they are not too close to tell apart.
    const double edges = std::floor(x.max / half);
    p.setPen(QPen(QColor(120, 120, 120), 1, Qt::DashLine));
    // Edges closer than three pixels on average are all left out: a plot 600 wide shows up to 200
    // of them. This also bounds the loop when fs is tiny beside the bands.
    if (edges <= top.width() / 3)
        for (double j = 1; j <= edges; ++j)
            p.drawLine(QPointF(px(top, inputSpan, j * half), top.top()),
                       QPointF(px(top, inputSpan, j * half), top.bottom()));
    // Cleared on each drawing, on whatever device, then filled below in the order of the picture's
    // bands, so folds[i] belongs to bands[i].
    m_drawn = {bottom, {}};
    // The divisor is at least 1, because a picture with an ADC may still have no bands.
    const double row = top.height() / std::max(1, rows);
    const double rowBelow = bottom.height() / std::max(1, rows);
    for (int i = 0; i < rows; ++i) {
        const Band& band = m_picture.bands[static_cast<std::size_t>(i)];
        const QColor colour = band.k == 1 ? QColor(Qt::black) : levelColour(band.level);
        const QString name = band.k == 1 ? tr("F") : QStringLiteral("HD%1").arg(band.k);
        p.setPen(Qt::black);
        p.drawText(QRectF(top.left() - 68, top.top() + row * i, 64, row), Qt::AlignRight | Qt::AlignVCenter,
                   name);
        p.drawText(QRectF(bottom.left() - 68, bottom.top() + rowBelow * i, 64, rowBelow),
                   Qt::AlignRight | Qt::AlignVCenter, name);
        auto bar = [&](const QRectF& plot, Span span, double from, double to, double y, double h) {
            QRectF r(QPointF(px(plot, span, from), y + h * 0.25), QPointF(px(plot, span, to), y + h * 0.75));
            // A bar thinner than two pixels is painted one pixel wider on each side to stay
            // visible, while the returned rectangle keeps the true edges.
            p.fillRect(r.width() < 2 ? r.adjusted(-1, 0, 1, 0) : r, colour);
            return r;
        };
        bar(top, inputSpan, band.from, band.to, top.top() + row * i, row);
        m_drawn.folds.push_back(
            bar(bottom, zoneSpan, band.foldFrom, band.foldTo, bottom.top() + rowBelow * i, rowBelow));
    }
    // The wanted fold carried down the first zone, so that what lands on it is plain.
    if (!m_picture.bands.empty()) {
        const Band& wanted = m_picture.bands.front();
        p.fillRect(QRectF(QPointF(px(bottom, zoneSpan, wanted.foldFrom), bottom.top()),
                          QPointF(px(bottom, zoneSpan, wanted.foldTo), bottom.bottom())),
                   QColor(0, 0, 0, 28));
    }
    if (!m_rates.empty()) {
        const QRectF strip(QPointF(top.left(), inner.bottom() - ratesHeight + 6),
                           QPointF(top.right(), inner.bottom() - 14));
        // The ends come from the first and last piece, so the pieces must be in ascending order.
        // When both ends are equal the span is made 1 wide, so that px does not divide by zero.
        const double from = m_rates.front().from, to = m_rates.back().to;
        const Span rates{from, to > from ? to : from + 1}; // the strip spans exactly what its words say
        p.setPen(Qt::gray);
        p.drawRect(strip);
        for (const plan::MapPiece& piece : m_rates)
            if (piece.clean)
                p.fillRect(QRectF(QPointF(px(strip, rates, piece.from), strip.top()),
                                  QPointF(px(strip, rates, piece.to), strip.bottom()))
                               .adjusted(-0.5, 0, 0.5, 0),
                           QColor(120, 200, 120));
        p.setPen(Qt::black);
        p.drawText(strip.adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   tr("clean sample rates %1 to %2 %3").arg(shortNumber(from), shortNumber(to), m_unit));
    }
    drawStaleMark(p, top);
}

} // namespace kalvo
