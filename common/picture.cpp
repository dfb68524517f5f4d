/*
 * Keeps an image together with its resolution on each axis, and works out its physical size from
 * the two.
 */
#include "common/picture.h"

#include <cmath>

namespace kalvo {
namespace {

constexpr double kHiMetricPerInch = 2540.0;

std::int32_t toHiMetric(int pixels, double dotsPerInch)
{
    // 192 pixels at 96 dots per inch give 192 * 2540 / 96 = 5080, two inches.
    return static_cast<std::int32_t>(std::lround(pixels * kHiMetricPerInch / dotsPerInch));
}

} // namespace

Picture::Picture(QImage image, double dotsPerInchX, double dotsPerInchY) : m_image(std::move(image))
{
    // 3780 dots per metre times 0.0254 is about 96.
    m_dotsPerInchX = dotsPerInchX > 0 ? dotsPerInchX : m_image.dotsPerMeterX() * 0.0254;
    m_dotsPerInchY = dotsPerInchY > 0 ? dotsPerInchY : m_image.dotsPerMeterY() * 0.0254;
}

std::int32_t Picture::widthHiMetric() const
{
    return m_image.isNull() ? 0 : toHiMetric(m_image.width(), m_dotsPerInchX);
}

std::int32_t Picture::heightHiMetric() const
{
    return m_image.isNull() ? 0 : toHiMetric(m_image.height(), m_dotsPerInchY);
}

} // namespace kalvo
