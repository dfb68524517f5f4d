// Labels on the planner's charts drawn whole: a box sized to the text, never clipped, kept inside the
// picture, so a tick at the plot's edge reads "10120" and not "1012".
#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>

class QPainter;

namespace kalvo {

// `text` placed at `anchor` as `align` says (AlignHCenter: centred on it; AlignRight: ending at it;
// AlignLeft: starting at it; likewise AlignTop, AlignVCenter, AlignBottom up and down), then moved inside
// `bounds` where it would stick out. Gives the box it was drawn in.
QRectF drawLabel(QPainter& p, const QRectF& bounds, QPointF anchor, Qt::Alignment align, const QString& text);

// The width the longest of `texts` takes in the painter's font.
double widestText(const QPainter& p, const QStringList& texts);

} // namespace kalvo
