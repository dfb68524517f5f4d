/*
 * Draws chart text and turns pointer positions back into data. Labels are measured in the
 * painter's current font and pushed inside the picture, while captions are shortened to their box.
 * A PlotFrame has to be given its plot and ranges through set() before its x() and y() mean
 * anything, since both divide by the plot's size.
 */
#include "ui/planner/chart_text.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QStringList>
#include <QToolTip>
#include <QWidget>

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
    // The top is set last, so a box taller than the picture keeps its top edge inside.
    box.moveTop(std::max(box.top(), bounds.top()));
    p.drawText(box, Qt::AlignCenter | Qt::TextDontClip, text);
    return box;
}

void drawCaption(QPainter& p, const QRectF& box, Qt::Alignment align, const QString& text)
{
    const QFontMetricsF metrics(p.font());
    // The width is held at zero or more, as a box under 2 wide would otherwise ask for a negative
    // one.
    p.drawText(box, align, metrics.elidedText(text, Qt::ElideRight, std::max(0.0, box.width() - 2)));
}

void PlotFrame::set(const QRectF& plot, double x0, double x1, double y0, double y1)
{
    m_plot = plot;
    m_x0 = x0;
    m_x1 = x1;
    m_y0 = y0;
    m_y1 = y1;
}

double PlotFrame::x(QPointF pixel) const
{
    // Linear between the edges and not clamped: with the plot from 100 to 500 and data from 10 to
    // 20, pixel 200 gives 12.5.
    return m_x0 + (pixel.x() - m_plot.left()) / m_plot.width() * (m_x1 - m_x0);
}

double PlotFrame::y(QPointF pixel) const
{
    // Measured up from the bottom, because pixel y grows downward while data y grows upward.
    return m_y0 + (m_plot.bottom() - pixel.y()) / m_plot.height() * (m_y1 - m_y0);
}

bool showReadOut(QWidget* widget, QEvent* event, const std::function<QString(QPointF)>& textAt)
{
    if (event->type() != QEvent::ToolTip)
        return false;
    const auto* help = static_cast<QHelpEvent*>(event);
    const QString text = textAt(help->pos());
    if (text.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
    } else {
        QToolTip::showText(help->globalPos(), text, widget);
    }
    // True even where there was no text: the event was a tooltip request and has been answered by
    // hiding.
    return true;
}

QString readOutNumber(double v)
{
    return QString::number(v, 'g', 10);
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
