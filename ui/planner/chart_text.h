// Labels on the planner's charts drawn whole: a box sized to the text, never clipped, kept inside the
// picture, so a tick at the plot's edge reads "10120" and not "1012".
#pragma once

#include <QPointF>

#include <functional>
#include <QRectF>
#include <QString>

class QEvent;
class QPainter;
class QWidget;

namespace kalvo {

// `text` placed at `anchor` as `align` says (AlignHCenter: centred on it; AlignRight: ending at it;
// AlignLeft: starting at it; likewise AlignTop, AlignVCenter, AlignBottom up and down), then moved inside
// `bounds` where it would stick out. Gives the box it was drawn in.
QRectF drawLabel(QPainter& p, const QRectF& bounds, QPointF anchor, Qt::Alignment align, const QString& text);

// A caption (words, never a number) drawn in `box` as `align` says, shortened with an ellipsis where the
// box is narrower than the words, as on a small exported picture: a reader sees it end, not cut off.
void drawCaption(QPainter& p, const QRectF& box, Qt::Alignment align, const QString& text);

// The width the longest of `texts` takes in the painter's font.
double widestText(const QPainter& p, const QStringList& texts);

// Where a chart's plot lay, in pixels and in data, when last drawn on its own widget: what the pointer is
// over reads from it.
class PlotFrame {
public:
    // x from `x0` at the plot's left to `x1` at its right; y from `y0` at its bottom to `y1` at its top.
    void set(const QRectF& plot, double x0, double x1, double y0, double y1);
    bool contains(QPointF pixel) const { return m_plot.contains(pixel); }
    double x(QPointF pixel) const;
    double y(QPointF pixel) const;
    const QRectF& plot() const { return m_plot; }

private:
    QRectF m_plot;
    double m_x0 = 0, m_x1 = 1, m_y0 = 0, m_y1 = 1;
};

// Answers a tooltip event with the read-out at the pointer (hidden where `textAt` gives nothing). True
// when `event` was one.
bool showReadOut(QWidget* widget, QEvent* event, const std::function<QString(QPointF)>& textAt);

// "12.5": a number for a read-out, to ten significant digits.
QString readOutNumber(double v);

} // namespace kalvo
