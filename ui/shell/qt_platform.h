// The Qt forms of the main window's platform services, made once for the program's life.
#pragma once

#include "ui/main/main_window.h"

namespace kalvo {

struct QtPlatform {
    QtMessageBoxes messages{nullptr}; // application-modal, over the window in use
    QtFileDialogs files;
    QtSaveFileDialog saveDialog;
    QtPrinters printers;
    QtClipboard clipboard;

    // The services every window is handed (a window's settings group is its own).
    PlatformServices services();
    // Services for a new main window: these, and a Qt chart of its own.
    MainWindowServices mainWindowServices();
};

} // namespace kalvo
