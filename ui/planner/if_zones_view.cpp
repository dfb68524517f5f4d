#include "ui/planner/if_zones_view.h"

#include "common/axis_ticks.h"

#include <QPainter>

namespace kalvo {

IfPicture searchIfPicture(const plan::IfSearchInputs& inputs)
{
    IfPicture picture{inputs.ifMin, inputs.ifMax, plan::searchIf(inputs).zones, {}};
    for (const plan::IfBand& band : inputs.bands) {
        plan::IfSearchInputs one = inputs;
        one.bands = {band};
        picture.perBand.push_back(plan::searchIf(one).zones);
    }
    return picture;
}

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

void IfZonesView::setPicture(IfPicture picture)
{
    m_picture = std::move(picture);
    m_selected.reset();
    update();
}

void IfZonesView::setSelectedZone(std::optional<int> zone)
{
    m_selected = zone;
    update();
}

void IfZonesView::render(QPainter& p, const QRect& area) const
{
    p.save();
    p.fillRect(area, Qt::white);
    const QRectF plot = QRectF(area).adjusted(70, 8, -16, -28);
    const double span = m_picture.ifMax - m_picture.ifMin;
    if (plot.width() < 10 || !(span > 0)) {
        p.restore();
        return;
    }
    auto px = [&](double f) { return plot.left() + (f - m_picture.ifMin) / span * plot.width(); };
    const int lanes = 1 + static_cast<int>(m_picture.perBand.size());
    const double laneHeight = plot.height() / lanes;
    // Lane 0: the zones clean for every band.
    p.setPen(Qt::black);
    p.drawText(QRectF(area.left(), plot.top(), 66, laneHeight), Qt::AlignVCenter | Qt::AlignLeft,
               tr("clean"));
    for (std::size_t k = 0; k < m_picture.zones.size(); ++k) {
        const plan::CleanRange& z = m_picture.zones[k];
        const bool selected = m_selected && *m_selected == static_cast<int>(k);
        QRectF r(QPointF(px(z.from), plot.top() + 2), QPointF(px(z.to), plot.top() + laneHeight - 2));
        if (r.width() < 1)
            r.setWidth(1);
        p.fillRect(r, selected ? QColor(0, 150, 60) : QColor(120, 200, 130));
    }
    // One lane per band: what that band blocks on its own, in its colour.
    for (std::size_t b = 0; b < m_picture.perBand.size(); ++b) {
        const double top = plot.top() + laneHeight * static_cast<double>(b + 1);
        p.setPen(Qt::black);
        p.drawText(QRectF(area.left(), top, 66, laneHeight), Qt::AlignVCenter | Qt::AlignLeft,
                   tr("band %1").arg(b + 1));
        double from = m_picture.ifMin;
        auto block = [&](double a, double c) {
            if (c > a)
                p.fillRect(QRectF(QPointF(px(a), top + 2), QPointF(px(c), top + laneHeight - 2)),
                           bandColour(static_cast<int>(b)));
        };
        for (const plan::CleanRange& z : m_picture.perBand[b]) {
            block(from, z.from);
            from = z.to;
        }
        block(from, m_picture.ifMax);
    }
    p.setPen(Qt::black);
    p.drawRect(plot);
    const AxisTicks ticks = ticksWithin(m_picture.ifMin, m_picture.ifMax, 8);
    const QByteArray format = ticks.labelFormat().toLatin1();
    for (int k = 0; k < 100; ++k) {
        const double v = ticks.anchor + k * ticks.step;
        if (v > m_picture.ifMax)
            break;
        p.drawLine(QPointF(px(v), plot.bottom()), QPointF(px(v), plot.bottom() + 4));
        p.drawText(QRectF(px(v) - 40, plot.bottom() + 6, 80, 16), Qt::AlignHCenter,
                   QString::asprintf(format.constData(), v));
    }
    p.restore();
}

void IfZonesView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    render(p, rect());
}

} // namespace kalvo
