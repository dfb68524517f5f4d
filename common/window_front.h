// Window placement every window of the program shares: bringing one to the front, centring a dialog.
#pragma once

class QWidget;

namespace kalvo {

// Shows the window restored (not minimized), raised and active.
void bringToFront(QWidget* window);

// Places a top-level window so that its outer frame is centred on the owner's outer frame.
void centreOnOwnerFrame(QWidget* window, const QWidget* owner);

} // namespace kalvo
