// Print through the application's own code path (Qt Charts, off-screen capture, the system's default
// printer). Run by cups_print_test.sh, which sets up a PDF queue as the default printer.
#include "stand_ins.h"

#include "ui/main/main_window.h"
#include "ui/main/qt_chart_component.h"

#include <QAction>
#include <QApplication>
#include <QPrinterInfo>
#include <QTest>

using namespace kalvo;

class CupsPrintTest : public QObject {
    Q_OBJECT
private slots:
    void printsOnePageOnTheDefaultPrinter()
    {
        QVERIFY2(!QPrinterInfo::defaultPrinter().isNull(),
                 "no default printer: run through cups_print_test.sh");
        test::RecordingMessages messages;
        QtPrinters printers;
        QtClipboard clipboard;
        MainWindowServices services;
        services.messages = &messages;
        services.chart = std::make_unique<QtChartComponent>();
        services.printers = &printers;
        services.clipboard = &clipboard;
        services.outputWaitMs = 100;
        MainWindow window(std::move(services));
        window.load();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.chartView().onSeriesSelected(1);
        window.findChild<QAction*>(QStringLiteral("mnuFilePrint"))->trigger();
        QCOMPARE(messages.shown, QStringList());
        QVERIFY(window.lastPicture().heightHiMetric() > window.lastPicture().widthHiMetric());
    }
};

QTEST_MAIN(CupsPrintTest)
#include "cups_print_test.moc"
