#include "support/main_stand_ins.h"

#include "ui/main/main_window.h"
#include "ui/main/output_devices.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace kalvo;

namespace {

// A picture of the given size in HiMetric (at 1000 dots per metre one pixel is 100 HiMetric).
Picture pictureOfHiMetric(int width, int height)
{
    // The division drops any remainder, so sizes must be multiples of 100: 8000 by 10500 gives 80
    // by 105 pixels.
    QImage image(width / 100, height / 100, QImage::Format_RGB32);
    image.setDotsPerMeterX(1000);
    image.setDotsPerMeterY(1000);
    return Picture(image);
}

} // namespace

class PrintCopyTest : public QObject {
    Q_OBJECT

    std::unique_ptr<MainWindow> m_window;
    // The window is given the addresses of these recorders and, as the first member, would be
    // destroyed after them. cleanup() therefore resets it by hand while they still exist.
    test::RecordingMessages m_messages;
    test::RecordingPrinters m_printers;
    test::RecordingClipboard m_clipboard;
    // Filled in through the address passed in init(), so it is usable only once the window has
    // been opened.
    test::RecordingChart* m_chart = nullptr;

    // Gives null for an unknown name, and looks() uses the result unchecked, so each name listed
    // there must exist in the window.
    QWidget* find(const char* name) { return m_window->findChild<QWidget*>(QLatin1String(name)); }
    QString looks()
    {
        // The names come out in the order of this list, and the expected strings in the tests
        // depend on that order. isVisible() is true only when the parents are visible too, so the
        // window must be on screen.
        QStringList shown;
        for (const char* name :
             {"Call_grid", "Label8", "Shape1", "busy_indicator", "MHz_GHz_button", "com_sps", "SPS_Print"})
            if (find(name)->isVisible())
                shown.append(QLatin1String(name));
        const QColor background = m_window->centralWidget()->palette().color(QPalette::Window);
        const QColor spur = find("Selected_Spur")->palette().color(QPalette::Base);
        return shown.join(QLatin1Char(' ')) + QStringLiteral(" | ") + background.name() + QLatin1Char(' ') +
               spur.name();
    }
    // Runs a command and records the window's look half way through its wait.
    QString lookDuringOutput(const char* action)
    {
        // The timer writes to this local by reference, so it has to fire before trigger() returns.
        // That holds because the command keeps the event loop running for its 60 ms wait and the
        // timer is due after 20 ms.
        QString during;
        QTimer::singleShot(20, m_window.get(), [&] { during = looks(); });
        m_window->findChild<QAction*>(QLatin1String(action))->trigger();
        return during;
    }

private slots:
    // Runs before each test function and each data row, so no recorded call, changed setting or
    // onShow callback carries over to the next.
    void init()
    {
        m_messages = {};
        m_printers = {};
        m_clipboard = {};
        MainWindowServices services = test::recordingServices(m_messages, &m_chart);
        services.platform.printers = &m_printers;
        services.platform.clipboard = &m_clipboard;
        // Long enough for the 20 ms timers in the tests to fire within the wait, short enough to
        // keep the run quick.
        services.outputWaitMs = 60;
        m_window = test::openMainWindow(std::move(services));
        // Without a window on screen, looks() would report every widget as hidden.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanup() { m_window.reset(); }

    void copyDressesMarksCapturesAndRestores()
    {
        const QString normal = looks();
        QCOMPARE(normal, QStringLiteral("Call_grid busy_indicator MHz_GHz_button | #c0c0c0 #c0c0c0"));
        test::pickLine(*m_window, 2);
        // Picking the line marks nothing that counts here: the log is emptied so that it holds
        // only the calls made by the copy itself.
        m_chart->calls.clear();
        const QString during = lookDuringOutput("mnuCopy");
        // The grid, the indicator and the unit button are gone, the two print-only items are
        // shown, and both grey backgrounds have turned white.
        QCOMPARE(during, QStringLiteral("Label8 Shape1 | #ffffff #ffffff"));
        QCOMPARE(looks(), normal);
        QCOMPARE(m_chart->calls, (QStringList{QStringLiteral("setLineMarked 2 square"),
                                              QStringLiteral("setLineMarked 2 none")}));
        // Widget sizes are in logical pixels but the picture is in device pixels: 800 by 600 at a
        // ratio of 2 gives 1600 by 1200.
        const QSize client = m_window->centralWidget()->size() * m_window->devicePixelRatio();
        // The order matters as well as the content: the clipboard is emptied before the picture is
        // put on it.
        QCOMPARE(m_clipboard.events,
                 (QStringList{QStringLiteral("clear"),
                              QStringLiteral("picture %1x%2").arg(client.width()).arg(client.height())}));
        QCOMPARE(m_window->lastPicture().image().size(), client);
        QVERIFY(m_messages.shown.isEmpty());
    }

    void noSelectionMarksNothingAndTheSpsButtonIsSwapped()
    {
        // With these inputs the calculation brings up com_sps. During the output SPS_Print stands
        // in its place, and the two checks after the copy prove the swap is undone.
        m_window->findChild<QLineEdit*>(QStringLiteral("fo"))->setText(QStringLiteral("10"));
        m_window->findChild<QLineEdit*>(QStringLiteral("fsmin"))->setText(QStringLiteral("2"));
        m_window->findChild<QLineEdit*>(QStringLiteral("fsmax"))->setText(QStringLiteral("4"));
        m_window->recalculate();
        m_chart->calls.clear();
        QCOMPARE(lookDuringOutput("mnuCopy"), QStringLiteral("Label8 Shape1 SPS_Print | #ffffff #ffffff"));
        QVERIFY(find("com_sps")->isVisible());
        QVERIFY(!find("SPS_Print")->isVisible());
        // Only marking calls are ruled out; other chart calls may appear in the log.
        QVERIFY(m_chart->calls.filter(QStringLiteral("Marked")).isEmpty());
    }

    void staleInputsRecalculateFirstAndARefusalOutputsNothing()
    {
        test::pickLine(*m_window, 1);
        // Set without pressing Return, so the field differs from the last calculation until the
        // print command takes it in.
        m_window->findChild<QLineEdit*>(QStringLiteral("fsmax"))->setText(QStringLiteral("40.5"));
        m_window->findChild<QAction*>(QStringLiteral("mnuFilePrint"))->trigger();
        QCOMPARE(m_window->inputSnapshot().fsmax, 40.5);
        QCOMPARE(m_window->chartView().selectedSeries(), 0); // the run cleared the selection
        QCOMPARE(m_printers.documentsEnded, 1);

        // A refused run: the refusal once, the window as it was, and no picture of the old chart.
        const auto before = m_window->result();
        // The text 1e400 is beyond the largest double, about 1.8e308, so it cannot be read as a
        // finite number. It is tried with both commands because each must stop before any output.
        const struct {
            const char* field;
            const char* text;
            const char* action;
        } refusals[] = {{"mxdata", "12", "mnuFilePrint"},
                        {"fsmin", "1e400", "mnuFilePrint"},
                        {"fsmin", "1e400", "mnuCopy"}};
        for (const auto& r : refusals) {
            // Cleared in each round, so the single message and the empty clipboard log belong to
            // this command alone.
            m_messages.shown.clear();
            m_clipboard.events.clear();
            const QString normal = looks();
            m_window->findChild<QLineEdit*>(QLatin1String(r.field))->setText(QLatin1String(r.text));
            m_window->findChild<QAction*>(QLatin1String(r.action))->trigger();
            QCOMPARE(m_messages.shown.size(), 1);
            QVERIFY(m_messages.shown[0].startsWith(QStringLiteral("ERROR: ")));
            QCOMPARE(m_window->result(), before);
            // Still the one document from the successful print above; a refused print would
            // otherwise raise the count to 2.
            QCOMPARE(m_printers.documentsEnded, 1);
            QVERIFY(m_clipboard.events.isEmpty());
            QCOMPARE(looks(), normal);
            // A refusal must also leave the busy state, or later commands would be ignored.
            QVERIFY(!m_window->outputInProgress());
        }
    }

    void noPrinterIsReportedAfterTheWindowIsRestored()
    {
        m_printers.hasDefault = false;
        const QString normal = looks();
        QString lookWhenReported;
        // Samples the look at the moment the message appears. Checking only after trigger()
        // returns would not show whether the restore came before or after the message.
        m_messages.onShow = [&] { lookWhenReported = looks(); };
        m_window->findChild<QAction*>(QStringLiteral("mnuFilePrint"))->trigger();
        QCOMPARE(m_messages.shown, QStringList{QStringLiteral("Print: There is no default printer.")});
        QCOMPARE(lookWhenReported, normal);
        QVERIFY(!m_window->outputInProgress());
    }

    void commandsWaitForTheRestoreButSelectionStaysLive()
    {
        const auto result = m_window->result();
        // Runs inside the wait of the copy triggered below. A failing QVERIFY here leaves only the
        // lambda, but it still marks the test as failed.
        QTimer::singleShot(20, m_window.get(), [&] {
            QVERIFY(m_window->outputInProgress());
            QTest::keyClick(m_window->findChild<QLineEdit*>(QStringLiteral("fo")), Qt::Key_Return);
            QTest::mouseClick(m_window->findChild<QPushButton*>(QStringLiteral("hi_lo_cb")), Qt::LeftButton);
            m_window->findChild<QAction*>(QStringLiteral("mnuCopy"))->trigger();
            test::pickLine(*m_window, 3);
        });
        m_window->findChild<QAction*>(QStringLiteral("mnuCopy"))->trigger();
        QCOMPARE(m_window->result(), result);
        QCOMPARE(m_window->conversionMode(), ConversionMode::Down);
        // One copy records two events, the clear and the picture, so a second copy let through
        // would make four.
        QCOMPARE(m_clipboard.events.size(), 2); // one copy only
        // The line picked during the wait is the one unmarked afterwards.
        QCOMPARE(m_chart->calls.last(), QStringLiteral("setLineMarked 3 none"));
    }

    void ctrlCInAFieldCopiesTheScreen()
    {
        // Keyboard focus belongs to the active window, so the window is activated before the field
        // is focused.
        m_window->activateWindow();
        auto* fo = m_window->findChild<QLineEdit*>(QStringLiteral("fo"));
        fo->setFocus();
        // Starts as the field rather than null, so the check for null below fails if the timer
        // never ran.
        QWidget* focusedDuringTheWait = fo;
        QTimer::singleShot(20, m_window.get(),
                           [&] { focusedDuringTheWait = m_window->centralWidget()->focusWidget(); });
        // A line edit would normally use Ctrl+C to copy its own selected text; here the key has to
        // reach the window's copy command. The call returns once the whole output is over.
        QTest::keyClick(fo, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(m_clipboard.events.size(), 2);
        // No focus frame or caret in the picture, and the field has its focus back afterwards.
        QCOMPARE(focusedDuringTheWait, nullptr);
        QCOMPARE(m_window->centralWidget()->focusWidget(), fo);
    }

    void realClipboardGetsTheImage()
    {
        // Uses the system clipboard in place of the recorder, and captures directly, without the
        // dressing and the wait of the command.
        QtClipboard clipboard;
        clipboard.clear();
        const Picture picture = captureClientImage(m_window.get());
        clipboard.setPicture(picture);
        QCOMPARE(QGuiApplication::clipboard()->image().size(), picture.image().size());
        const QMimeData* pasted = QGuiApplication::clipboard()->mimeData();
        QVERIFY(pasted->hasFormat(QStringLiteral("image/png")));
        QVERIFY(pasted->hasFormat(QStringLiteral("image/bmp")));
        // Decoding the bytes again shows that the format holds a real image and is not merely
        // announced.
        QCOMPARE(QImage::fromData(pasted->data(QStringLiteral("image/png"))).size(), picture.image().size());
        QCOMPARE(picture.image().size(), m_window->centralWidget()->size() * m_window->devicePixelRatio());
        // An inch is 2540 HiMetric, so 960 pixels at 96 dots per inch give 25400.
        QCOMPARE(picture.widthHiMetric(), qRound(picture.image().width() * 2540.0 / m_window->logicalDpiX()));
    }

    void fittedGeometry_data()
    {
        QTest::addColumn<int>("widthHiMetric");
        QTest::addColumn<int>("heightHiMetric");
        // The page is always given upright, 8 by 10.5 in at 1440 twips per inch. For orientation 2
        // the sides swap to 15120 by 11520.
        QTest::addColumn<QSizeF>("portraitPage"); // twips
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QRectF>("drawn"); // twips
        // Ratio 0.8 on 8 x 10.5 in: fitted to the width, drawn 7.2 x 9 in at (0.625, 0.8333) in.
        QTest::newRow("portrait") << 8000 << 10000 << QSizeF(11520, 15120) << 1
                                  << QRectF(900, 1200, 10368, 12960);
        // Ratio 1.25 on 10.5 x 8 in: fitted to the height, 9 x 7.2 in would end 48 twips below the page;
        // shrunk just enough to end on it.
        QTest::newRow("landscape shrunk")
            << 10000 << 8000 << QSizeF(11520, 15120) << 2 << QRectF(900, 1200, 12900, 10320);
        // A tie between width and height goes to portrait. The width is 0.9 of 11520, which is
        // 10368, and the height equals it.
        QTest::newRow("square is portrait")
            << 9000 << 9000 << QSizeF(11520, 15120) << 1 << QRectF(900, 1200, 10368, 10368);
        // Ratio equal to the page's: both branches agree.
        QTest::newRow("page ratio") << 8000 << 10500 << QSizeF(11520, 15120) << 1
                                    << QRectF(900, 1200, 10368, 13608);
    }

    void fittedGeometry()
    {
        QFETCH(int, widthHiMetric);
        QFETCH(int, heightHiMetric);
        QFETCH(QSizeF, portraitPage);
        QFETCH(int, orientation);
        QFETCH(QRectF, drawn);
        test::RecordingPrinterDocument page(portraitPage);
        const QRectF target = printImageFitted(page, pictureOfHiMetric(widthHiMetric, heightHiMetric));
        QCOMPARE(static_cast<int>(page.orientation), orientation);
        // Allows half a twip for rounding, and prints the actual rectangle on failure, since the
        // condition alone would not show which side is off.
        QVERIFY2(qAbs(target.x() - drawn.x()) < 0.5 && qAbs(target.y() - drawn.y()) < 0.5 &&
                     qAbs(target.width() - drawn.width()) < 0.5 &&
                     qAbs(target.height() - drawn.height()) < 0.5,
                 qPrintable(QStringLiteral("%1 %2 %3 %4")
                                .arg(target.x())
                                .arg(target.y())
                                .arg(target.width())
                                .arg(target.height())));
        // The returned rectangle must be the one really drawn, not just a computed one.
        QCOMPARE(page.drawnAt, target);
        // The landscape row ends exactly on the page, 1200 + 10320 = 11520, so a tiny slack
        // absorbs floating-point error. Its right edge, 13800, fits only if printableSize() has
        // turned with the orientation.
        QVERIFY(target.right() <= page.printableSize().width() + 0.01);
        QVERIFY(target.bottom() <= page.printableSize().height() + 0.01);
    }
};

int main(int argc, char** argv)
{
    // Widgets need the application object, so it is created before the test object and destroyed
    // after it.
    QApplication app(argc, argv);
    PrintCopyTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "print_copy_test.moc"
