// A bitmap picture, as a window's capture, the clipboard and a printed page take it.
#pragma once

#include <QImage>

#include <cstdint>

namespace kalvo {

// Its size is also reported in HiMetric (0.01 mm), as a printer page needs it. There is no palette display
// under Qt, so a picture never carries a palette.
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

} // namespace kalvo
