/*
 * Hands out pointers to its own members, so it must outlive every window that uses them; only the
 * chart is new for each main window and owned by the receiver.
 */
#include "ui/shell/qt_platform.h"

#include "ui/main/qt_chart_component.h"

namespace kalvo {

PlatformServices QtPlatform::services()
{
    PlatformServices s;
    s.messages = &messages;
    s.files = &files;
    s.clipboard = &clipboard;
    s.printers = &printers;
    return s;
}

MainWindowServices QtPlatform::mainWindowServices()
{
    MainWindowServices services;
    services.platform = this->services();
    services.chart = std::make_unique<QtChartComponent>();
    services.saveDialog = &saveDialog;
    return services;
}

} // namespace kalvo
