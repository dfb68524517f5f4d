// Window handling every window of the program shares: bringing one to the front, centring a dialog,
// discarding a closed one.
#pragma once

class QWidget;

namespace kalvo {

// Shows the window restored (not minimized), raised and active.
void bringToFront(QWidget* window);

// Places a top-level window so that its outer frame is centred on the owner's outer frame.
void centreOnOwnerFrame(QWidget* window, const QWidget* owner);

// A window restored from settings stored on a larger screen or at another scale, brought back within the
// screen it is on (room left for the frame and title bar the window manager adds).
void keepOnScreen(QWidget& window);

// Closes a window that deletes itself on close and deletes it now rather than at the next event: a closed
// list must let go of its result at once. A window still delivering one of its own events goes once that
// event is done.
void discardWindow(QWidget* window);

} // namespace kalvo
