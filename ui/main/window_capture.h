// The client area of a window rendered off-screen into a picture. Rendering, not
// reading back the display, so covered or off-screen parts come out as they are drawn.
#pragma once

#include <QImage>

class QWidget;

namespace kalvo {

// A bitmap picture. Its size is also reported in HiMetric (0.01 mm), as a printer page needs it.
// There is no palette display under Qt, so a picture never carries a palette.
class Picture {
public:
    Picture() = default;
    // dotsPerInch: the resolution the pixels were drawn at; 0 takes the image's own.
    explicit Picture(QImage image, double dotsPerInchX = 0, double dotsPerInchY = 0);
    bool isNull() const { return m_image.isNull(); }
    const QImage& image() const { return m_image; }
    std::int32_t widthHiMetric() const;
    std::int32_t heightHiMetric() const;

private:
    QImage m_image;
    double m_dotsPerInchX = 96;
    double m_dotsPerInchY = 96;
};

// The window's client area (a main window's central widget; otherwise the whole widget), width and height
// in device pixels; a null picture when there is no memory for it.
Picture captureClientImage(QWidget* window);

} // namespace kalvo
