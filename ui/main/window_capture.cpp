/*
 * Draws a widget's client area into an image with one pixel per device pixel and returns it with
 * its resolution. Sizes are checked before painting, so a null window, an empty client or a failed
 * allocation yields an empty picture.
 */
#include "ui/main/window_capture.h"

#include <QMainWindow>
#include <QPainter>
#include <QPixmap>

#include <cmath>

namespace kalvo {
namespace {

QWidget* clientOf(QWidget* window)
{
    if (auto* main = qobject_cast<QMainWindow*>(window); main && main->centralWidget())
        return main->centralWidget();
    return window;
}

} // namespace

Picture captureClientImage(QWidget* window)
{
    if (!window)
        return {};
    QWidget* client = clientOf(window);
    const qreal ratio = client->devicePixelRatioF();
    const auto width = static_cast<int>(std::nearbyint(client->width() * ratio));
    const auto height = static_cast<int>(std::nearbyint(client->height() * ratio));
    if (width <= 0 || height <= 0)
        return {};
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    // Set before painting, so the painter can work in logical units: at ratio 1.5 a client 200
    // wide fills 300 pixels.
    image.setDevicePixelRatio(ratio);
    // The display's resolution, so the picture's HiMetric size is the size it has on screen.
    const double dpiX = client->logicalDpiX() * ratio;
    const double dpiY = client->logicalDpiY() * ratio;
    image.setDotsPerMeterX(static_cast<int>(std::lround(dpiX / 0.0254)));
    image.setDotsPerMeterY(static_cast<int>(std::lround(dpiY / 0.0254)));
    image.fill(Qt::white);
    {
        // The painter has to end before the image is moved out.
        QPainter painter(&image);
        client->render(&painter, QPoint(), QRegion(client->rect()),
                       QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
    return Picture(std::move(image), dpiX, dpiY);
}

} // namespace kalvo
