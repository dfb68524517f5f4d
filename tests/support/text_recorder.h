// A paint device that keeps every piece of text drawn on it with the part of it left visible, so a test can
// tell a label cut short by its box or by the picture's edge ("1000" shown for 10000).
#pragma once

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QRegion>
#include <QTextItem>
#include <QTransform>

#include <vector>

namespace kalvo::test {

struct DrawnText {
    QString text;
    QRectF box;     // where the whole text lies, in device pixels
    QRectF visible; // the part of the device and of the clip it was drawn under
    bool whole() const { return visible.contains(box.adjusted(0.5, 0.5, -0.5, -0.5)); }
};

class TextRecorder : public QPaintDevice {
public:
    explicit TextRecorder(QSize size) : m_size(size), m_engine(this) {}
    QPaintEngine* paintEngine() const override { return &m_engine; }
    const std::vector<DrawnText>& texts() const { return m_texts; }
    // Every text drawn that lost part of itself, one per line.
    QString cut() const
    {
        QString out;
        for (const DrawnText& t : m_texts)
            if (!t.whole())
                out += QStringLiteral("'%1'\n").arg(t.text);
        return out;
    }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
        default:
            return QPaintDevice::metric(m);
        }
    }

private:
    class Engine : public QPaintEngine {
    public:
        explicit Engine(TextRecorder* device) : QPaintEngine(AllFeatures), m_device(device) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF& p, const QTextItem& item) override
        {
            const QFontMetricsF metrics(item.font());
            const QRectF local(p.x(), p.y() - metrics.ascent(), metrics.horizontalAdvance(item.text()),
                               metrics.height());
            QRectF visible(QPointF(0, 0), QSizeF(m_device->m_size));
            const QTransform world = painter()->combinedTransform();
            if (painter()->hasClipping())
                visible &= world.mapRect(painter()->clipBoundingRect());
            m_device->m_texts.push_back({item.text(), world.mapRect(local), visible});
        }
        Type type() const override { return User; }

    private:
        TextRecorder* m_device;
    };

    QSize m_size;
    mutable Engine m_engine;
    std::vector<DrawnText> m_texts;
};

} // namespace kalvo::test
