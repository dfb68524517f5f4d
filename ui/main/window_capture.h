// The client area of a window rendered off-screen into a picture. Rendering, not
// reading back the display, so covered or off-screen parts come out as they are drawn.
#pragma once

#include "common/picture.h"

class QWidget;

namespace kalvo {

// The window's client area (a main window's central widget; otherwise the whole widget), width and height
// in device pixels; a null picture when there is no memory for it.
Picture captureClientImage(QWidget* window);

} // namespace kalvo
