#include "ui/planner/chart_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStringList>

#include <algorithm>

namespace kalvo {

QRectF drawLabel(QPainter& p, const QRectF& bounds, QPointF anchor, Qt::Alignment align, const QString& text)
{
    const QFontMetricsF metrics(p.font());
    const QSizeF size(metrics.horizontalAdvance(text) + 2, metrics.height());
    double x = anchor.x();
    if (align & Qt::AlignHCenter)
        x -= size.width() / 2;
    else if (align & Qt::AlignRight)
        x -= size.width();
    double y = anchor.y();
    if (align & Qt::AlignVCenter)
        y -= size.height() / 2;
    else if (align & Qt::AlignBottom)
        y -= size.height();
    QRectF box(QPointF(x, y), size);
    // Inside the picture: the far edge first, so a box wider than the picture keeps its start.
    box.moveRight(std::min(box.right(), bounds.right()));
    box.moveLeft(std::max(box.left(), bounds.left()));
    box.moveBottom(std::min(box.bottom(), bounds.bottom()));
    box.moveTop(std::max(box.top(), bounds.top()));
    p.drawText(box, Qt::AlignCenter | Qt::TextDontClip, text);
    return box;
}

double widestText(const QPainter& p, const QStringList& texts)
{
    const QFontMetricsF metrics(p.font());
    double widest = 0;
    for (const QString& t : texts)
        widest = std::max(widest, metrics.horizontalAdvance(t));
    return widest;
}

} // namespace kalvo
