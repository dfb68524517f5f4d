// Print through the application's own code path (Qt Charts, off-screen capture, the print system's
// default printer). Run by cups_print_test.sh, which starts a private print server for it.
#include "support/main_stand_ins.h"

#include "ui/main/main_window.h"
#include "ui/main/qt_chart_component.h"

#include <QAction>
#include <QApplication>
#include <QTest>

using namespace kalvo;

// Both tests go through print(), which opens a new window over the real printers and clipboard.
// These are declared before m_window, so they outlive the window that holds pointers to them.
class CupsPrintTest : public QObject {
    Q_OBJECT

    test::RecordingMessages m_messages;
    QtPrinters m_printers;
    QtClipboard m_clipboard;
    std::unique_ptr<MainWindow> m_window;

    // Returns one entry for each message box shown while printing, telling whether the busy
    // indicator was visible at that moment. An empty list means no box appeared; "not exposed"
    // means the window never reached the screen and nothing was printed.
    QStringList print()
    {
        MainWindowServices services = test::recordingServices(m_messages);
        // Takes the place of the recording chart, whose bare QWidget would give the page no real
        // chart.
        services.chart = std::make_unique<QtChartComponent>();
        services.platform.printers = &m_printers;
        services.platform.clipboard = &m_clipboard;
        services.outputWaitMs = 100;
        m_window = test::openMainWindow(std::move(services));
        if (!QTest::qWaitForWindowExposed(m_window.get()))
            return {QStringLiteral("not exposed")};
        test::pickLine(*m_window, 1);
        QStringList looksWhenShown;
        m_messages.onShow = [&] {
            looksWhenShown.append(m_window->findChild<QWidget*>(QStringLiteral("busy_indicator"))->isVisible()
                                      ? QStringLiteral("restored")
                                      : QStringLiteral("dressed"));
        };
        m_window->findChild<QAction*>(QStringLiteral("mnuFilePrint"))->trigger();
        return looksWhenShown;
    }

private slots:
    // A fresh recorder also drops the onShow callback, which refers to a list local to the last
    // print().
    void init() { m_messages = {}; }
    void cleanup() { m_window.reset(); }

    void printsOnePageOnTheDefaultPrinter()
    {
        if (qEnvironmentVariableIsEmpty("CUPS_SERVER"))
            QSKIP("run through cups_print_test.sh, which starts a private print server");
        print();
        QCOMPARE(m_messages.shown, QStringList());
        QVERIFY(m_window->lastPicture().heightHiMetric() > m_window->lastPicture().widthHiMetric());
    }

    void aRefusedJobIsReported()
    {
        const QString printer = qEnvironmentVariable("KALVO_EXPECTED_PRINTER");
        if (printer.isEmpty())
            QSKIP("run through cups_print_test.sh, which makes its queue refuse jobs");
        const QStringList looks = print();
        QCOMPARE(m_messages.shown.size(), 1);
        // The quotes are part of the match, so a longer printer name that merely contains the
        // expected one does not pass.
        QVERIFY2(m_messages.shown[0].contains(QLatin1Char('"') + printer + QLatin1Char('"')),
                 qPrintable(m_messages.shown[0]));
        QVERIFY2(m_messages.shown[0].contains(QStringLiteral("not accepting jobs"), Qt::CaseInsensitive),
                 qPrintable(m_messages.shown[0]));
        // Exactly one entry: the window had its normal look back before the single box opened.
        QCOMPARE(looks, QStringList{QStringLiteral("restored")});
    }
};

QTEST_MAIN(CupsPrintTest)
#include "cups_print_test.moc"
