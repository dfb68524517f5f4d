#include "ui/shell/qt_platform.h"

#include "ui/main/qt_chart_component.h"

namespace kalvo {

MainWindowServices QtPlatform::mainWindowServices()
{
    MainWindowServices services;
    services.messages = &messages;
    services.chart = std::make_unique<QtChartComponent>();
    services.saveDialog = &saveDialog;
    services.printers = &printers;
    services.clipboard = &clipboard;
    return services;
}

} // namespace kalvo
