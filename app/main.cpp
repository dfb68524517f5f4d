#include "ui/main/qt_chart_component.h"
#include "ui/shell/shell.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kalvo"));
    QApplication::setDesktopFileName(QStringLiteral("kalvo"));
    QApplication::setWindowIcon(QIcon(kalvo::programIcon()));
    kalvo::QtMessageBoxes messages(nullptr); // application-modal, centred on the screen
    kalvo::QtSaveFileDialog saveDialog;
    kalvo::QtSettingsStore settings;
    kalvo::QtPrinters printers;
    kalvo::QtClipboard clipboard;
    kalvo::Shell shell(
        [&] {
            kalvo::MainWindowServices services;
            services.messages = &messages;
            services.chart = std::make_unique<kalvo::QtChartComponent>();
            services.saveDialog = &saveDialog;
            services.printers = &printers;
            services.clipboard = &clipboard;
            return services;
        },
        settings);
    shell.start();
    return app.exec();
}
