#include "common/window_front.h"

#include <QScreen>

#include <QCoreApplication>
#include <QWidget>

namespace kalvo {

void bringToFront(QWidget* window)
{
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

void centreOnOwnerFrame(QWidget* window, const QWidget* owner)
{
    // move() places a window's outer frame; the frame's size is known once the window has been shown.
    const QSize frame = window->frameGeometry().size();
    window->move(owner->frameGeometry().center() - QPoint(frame.width() / 2, frame.height() / 2));
}

void discardWindow(QWidget* window)
{
    if (!window)
        return;
    window->close();
    window->deleteLater(); // harmless after the close's own
    QCoreApplication::sendPostedEvents(window, QEvent::DeferredDelete);
}

void keepOnScreen(QWidget& window)
{
    const QScreen* screen = window.screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    window.resize(window.size().boundedTo(available.size() - QSize(16, 48)));
    if (!available.contains(window.geometry().adjusted(-8, -40, 8, 8)))
        window.move(available.center() - window.rect().center());
}

} // namespace kalvo
