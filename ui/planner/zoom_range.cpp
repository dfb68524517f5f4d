/*
 * Keeps a view rectangle inside a whole rectangle, both in data units, and maps between that view
 * and the pixels of a plot. Zooming and key moves change the view and then pass it through
 * keepInside. In these rectangles top() is the lowest y value, so the mappings flip y against the
 * screen.
 */
#include "ui/planner/zoom_range.h"

#include <QtGlobal>

#include <cmath>

namespace kalvo {

void ZoomRange::setWhole(const QRectF& whole, bool keepView)
{
    m_whole = whole;
    // A kept view does not grow with the data: one that covered the old whole stays as it was
    // inside a larger one.
    if (!keepView || !m_whole.contains(m_view))
        m_view = m_whole;
}

bool ZoomRange::zoom(double factor, QPointF centre)
{
    // The centre keeps its relative place: a view of 0 to 10 scaled by 0.5 about 2 becomes 1 to 6,
    // with 2 still a fifth of the way in.
    const double left = centre.x() - (centre.x() - m_view.left()) * factor;
    const double top = centre.y() - (centre.y() - m_view.top()) * factor;
    const QRectF next(left, top, m_view.width() * factor, m_view.height() * factor);
    // Tested before m_view is touched, so a refused zoom changes nothing. With left at 1e6 the
    // width must stay above 1e-6.
    if (next.width() <= std::fabs(next.left()) * 1e-12 || next.height() <= std::fabs(next.top()) * 1e-12)
        return false;
    m_view = next;
    keepInside();
    return true;
}

bool ZoomRange::key(int key)
{
    switch (key) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        // The key counts as handled even when the zoom is refused. 0.8 and 1.25 are reciprocals,
        // so plus and minus undo each other away from the limits.
        zoom(0.8, m_view.center());
        return true;
    case Qt::Key_Minus:
        zoom(1.25, m_view.center());
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
        m_view.translate((key == Qt::Key_Left ? -0.1 : 0.1) * m_view.width(), 0);
        keepInside();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        m_view.translate(0, (key == Qt::Key_Down ? -0.1 : 0.1) * m_view.height());
        keepInside();
        return true;
    case Qt::Key_Home:
    case Qt::Key_0:
        showWhole();
        return true;
    default:
        return false;
    }
}

QPointF ZoomRange::toData(const QRectF& plot, QPointF pixel) const
{
    return {m_view.left() + (pixel.x() - plot.left()) / plot.width() * m_view.width(),
            m_view.top() + (plot.bottom() - pixel.y()) / plot.height() * m_view.height()};
}

QPointF ZoomRange::toPixel(const QRectF& plot, QPointF data) const
{
    return {plot.left() + (data.x() - m_view.left()) / m_view.width() * plot.width(),
            plot.bottom() - (data.y() - m_view.top()) / m_view.height() * plot.height()};
}

void ZoomRange::keepInside()
{
    // The view stays over the data: shifted back inside, never wider than the whole chart.
    if (m_view.width() > m_whole.width())
        m_view.setWidth(m_whole.width());
    if (m_view.height() > m_whole.height())
        m_view.setHeight(m_whole.height());
    // Sizes are cut first, so moving one edge inside cannot push the opposite edge out.
    if (m_view.left() < m_whole.left())
        m_view.moveLeft(m_whole.left());
    if (m_view.right() > m_whole.right())
        m_view.moveRight(m_whole.right());
    if (m_view.top() < m_whole.top())
        m_view.moveTop(m_whole.top());
    if (m_view.bottom() > m_whole.bottom())
        m_view.moveBottom(m_whole.bottom());
}

} // namespace kalvo
