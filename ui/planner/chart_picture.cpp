/*
 * Keeps the reason a chart is out of date, asks for a redraw when that reason changes, and gives
 * the chart a mark to lay over its plot.
 */
#include "ui/planner/chart_picture.h"

#include <QCoreApplication>
#include <QPainter>

namespace kalvo {

void ChartPicture::setStale(const QString& reason)
{
    if (reason == m_staleReason)
        return;
    m_staleReason = reason;
    redraw();
}

void ChartPicture::drawStaleMark(QPainter& p, const QRectF& plot) const
{
    if (m_staleReason.isEmpty())
        return;
    p.save();
    // Alpha 150 of 255 leaves the old drawing visible through the white.
    p.fillRect(plot, QColor(255, 255, 255, 150));
    p.setPen(QColor(176, 0, 0));
    p.drawText(plot.adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap,
               QCoreApplication::translate("ChartPicture", "Stale: %1").arg(m_staleReason));
    p.restore();
}

} // namespace kalvo
