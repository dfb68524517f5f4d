#include "ui/main/main_window.h"
#include "ui/main/qt_chart_component.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    kalvo::QtMessageBoxes messages(nullptr);
    kalvo::MainWindowServices services;
    services.messages = &messages;
    services.chart = std::make_unique<kalvo::QtChartComponent>();
    kalvo::QtSaveFileDialog saveDialog;
    services.saveDialog = &saveDialog;
    kalvo::MainWindow window(std::move(services));
    messages.setOwner(&window);
    window.load();
    window.show();
    return app.exec();
}
