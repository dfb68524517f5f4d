// The part of a chart's data shown, zoomed and moved the same way on every chart that zooms: the wheel or
// +/- about a point, the arrows a tenth of the view, Home or 0 back to the whole chart. x grows right, y up.
#pragma once

#include <QRectF>

namespace kalvo {

class ZoomRange {
public:
    // A new whole; the view follows it unless `keepView` and the old view still lies inside it.
    void setWhole(const QRectF& whole, bool keepView = false);
    const QRectF& whole() const { return m_whole; }
    const QRectF& view() const { return m_view; }
    void showWhole() { m_view = m_whole; }
    // Scales the view by `factor` about `centre` (data); false where doubles could no longer tell it apart.
    bool zoom(double factor, QPointF centre);
    // The key's move: true when it was one of the zoom keys.
    bool key(int key);
    // A pixel of `plot` as data, and back.
    QPointF toData(const QRectF& plot, QPointF pixel) const;
    QPointF toPixel(const QRectF& plot, QPointF data) const;

private:
    void keepInside();

    QRectF m_whole{0, 0, 1, 1};
    QRectF m_view{0, 0, 1, 1};
};

} // namespace kalvo
