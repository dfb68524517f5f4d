/*
 * Drives the main window through its own fields, buttons and chart signal, then compares what the
 * widgets show with the result, the recorded messages and the chart calls. The first test class
 * puts a recording chart in the window, so it can check the exact calls made; the second puts the
 * Qt Charts component there and works with real axes, pixels and mouse events. Each test starts
 * from a newly opened window, which has already calculated its initial result, and the window is
 * destroyed before the next test. Both classes run in turn under one QApplication, and their
 * results are combined into the exit code.
 */
#include "support/main_stand_ins.h"
#include "support/typing.h"

#include "ui/main/main_window.h"
#include "ui/main/qt_chart_component.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QLineEdit>
#include <QValueAxis>

#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>

#include <cmath>

using namespace kalvo;

class MainWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<MainWindow> m_window;
    test::RecordingMessages m_messages;
    // Owned by the window, and set anew by each init(). It must not be used once a test has
    // replaced that window with one of its own, as the out-of-memory test does.
    test::RecordingChart* m_chart = nullptr;

    // A missing widget ends the whole run through qFatal. QVERIFY cannot be used here, because it
    // leaves the function with a plain return and this one has to give back a pointer.
    template <class T = QWidget> T* find(const char* name)
    {
        T* w = m_window->findChild<T*>(QLatin1String(name));
        if (!w)
            qFatal("no widget %s", name);
        return w;
    }
    void enter(const char* field, const QString& text) { test::enterInto(find<QLineEdit>(field), text); }

private slots:
    void init()
    {
        // Cleared before the window opens, so that a message shown during loading counts against
        // the test. The callback goes too, since it may refer to locals of the test that set it.
        m_messages.shown.clear();
        m_messages.onShow = nullptr;
        m_window = test::openMainWindow(test::recordingServices(m_messages, &m_chart));
    }
    // The window holds a pointer to m_messages, which is declared after it and would be destroyed
    // first. Resetting the window here keeps that order from mattering.
    void cleanup() { m_window.reset(); }

    void theFiveInputFieldsHaveSpokenNames()
    {
        // Their headings are letters with subscripts drawn apart, which a screen reader cannot join.
        const std::pair<const char*, const char*> names[] = {{"fo", "LO frequency"},
                                                             {"fsmin", "Lowest input frequency"},
                                                             {"fsmax", "Highest input frequency"},
                                                             {"mxdata", "Highest input harmonic, Mx"},
                                                             {"nxdata", "Highest LO harmonic, Nx"}};
        for (const auto& [field, name] : names)
            QCOMPARE(find<QLineEdit>(field)->accessibleName(), QLatin1String(name));
        // In Qt button and menu texts '&' marks the shortcut letter; in a name that is read aloud
        // it would only be noise.
        for (const QWidget* w : m_window->findChildren<QWidget*>())
            QVERIFY2(!w->accessibleName().contains(u'&'), qPrintable(w->accessibleName()));
    }

    void startsWithTheInitialResult()
    {
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Brelic Kalvo"));
        QCOMPARE(find<QPushButton>("hi_lo_cb")->text(), QStringLiteral("DOWN"));
        QCOMPARE(find<QPushButton>("MHz_GHz_button")->text(), QStringLiteral("GHz"));
        QCOMPARE(find<QLineEdit>("Selected_Spur")->text(), QStringLiteral("NONE"));
        QCOMPARE(find<QLineEdit>("busy_indicator")->text(), QStringLiteral("Ready for inputs"));
        QCOMPARE(find<QLineEdit>("fo")->text(), QStringLiteral("44"));
        QCOMPARE(find<QLineEdit>("nxdata")->text(), QStringLiteral("3"));
        QVERIFY(find("com_sps")->isHidden());
        for (const char* hidden : {"SPS_Print", "Label8", "Shape1", "Picture1"})
            QVERIFY2(find(hidden)->isHidden(), hidden);
        QCOMPARE(m_window->result()->lineCount(), 6);
        QCOMPARE(m_chart->calls, (QStringList{QStringLiteral("clear"), QStringLiteral("showLines 141x13")}));
        QCOMPARE(find("MSChart1")->geometry(), QRect(3, 99, 400, 388));
        QCOMPARE(m_window->centralWidget()->size(), QSize(410, 519));
        QVERIFY(m_messages.shown.isEmpty());
    }

    void enterRecalculatesAndClosesOpenLists()
    {
        QTest::mouseClick(find<QPushButton>("Call_grid"), Qt::LeftButton);
        // A QPointer becomes null when its object is deleted, so the check after the run can tell
        // a discarded list from one that was only hidden.
        QPointer<ListWindow> list = m_window->viewAllWindow();
        QVERIFY(list);
        QCOMPARE(list->model()->rowCount(), 601);
        test::pickLine(*m_window, 2);
        QCOMPARE(find<QLineEdit>("Selected_Spur")->text(), QStringLiteral("( 2,-1)"));
        // Only odd series numbers carry a line (line k is series 2k - 1); the rest read as no label.
        for (int series : {0, 4, 13, -1}) {
            m_window->chartView().onSeriesSelected(series);
            QCOMPARE(find<QLineEdit>("Selected_Spur")->text(), QString());
        }
        // Gives the coming run a selection to reset; without it the unmarking and the return to
        // "NONE" would not be put to the test.
        test::pickLine(*m_window, 2);

        enter("fsmax", QStringLiteral("35"));
        QVERIFY(!list); // closed and discarded by the run
        QCOMPARE(find<QLineEdit>("Selected_Spur")->text(), QStringLiteral("NONE"));
        QCOMPARE(m_window->chartView().selectedSeries(), 0);
        QCOMPARE(m_window->inputSnapshot().fsmax, 35.0);
        QVERIFY(m_chart->calls.contains(QStringLiteral("setLineMarked 2 none")));

        // Enter with nothing changed still recalculates.
        const auto before = m_window->result();
        QTest::keyClick(find<QLineEdit>("fo"), Qt::Key_Enter);
        // Results are compared by identity, not by content: the same inputs give the same numbers,
        // but a run must still produce a new object.
        QVERIFY(m_window->result() != before);
        // Typing alone recalculates nothing, and the text reaches the field.
        const auto afterEnter = m_window->result();
        // The keys are sent without selecting the old text first, so they are added to the 44 and
        // give 445x. The letter stays in the field: it is not refused while typing.
        QTest::keyClicks(find<QLineEdit>("fo"), QStringLiteral("5x"));
        QCOMPARE(find<QLineEdit>("fo")->text(), QStringLiteral("445x"));
        QCOMPARE(m_window->result(), afterEnter);
        QVERIFY(m_window->inputsAreStale());
    }

    void harmonicLimitsAreReportedInOrderAndNothingIsRecalculated()
    {
        QTest::mouseClick(find<QPushButton>("Call_grid"), Qt::LeftButton);
        QPointer<ListWindow> list = m_window->viewAllWindow();
        const auto before = m_window->result();
        QStringList fieldsWhenShown;
        m_messages.onShow = [&] {
            fieldsWhenShown.append(find<QLineEdit>("mxdata")->text() + QLatin1Char('/') +
                                   find<QLineEdit>("nxdata")->text() + QLatin1Char('/') +
                                   find<QLineEdit>("busy_indicator")->text());
        };
        // setText starts no run, so the Return in the next field is the first to see both values
        // over the limit.
        find<QLineEdit>("mxdata")->setText(QStringLiteral("12"));
        enter("nxdata", QStringLiteral("15"));
        QCOMPARE(m_messages.shown, (QStringList{QStringLiteral("ERROR: Mx exceded max range"),
                                                QStringLiteral("ERROR: Nx exceded max range")}));
        // The snapshots trace the order of the run. At the first box nothing is corrected yet,
        // 12/15. Mx is then put to 9 before Nx is reported, so the second box sees 9/15 with the
        // indicator already on ERROR!. After that box Nx becomes 9 as well, and the indicator
        // returns to its resting text.
        QCOMPARE(fieldsWhenShown,
                 (QStringList{QStringLiteral("12/15/Calculating.."), QStringLiteral("9/15/ERROR!")}));
        QCOMPARE(find<QLineEdit>("mxdata")->text(), QStringLiteral("9"));
        QCOMPARE(find<QLineEdit>("nxdata")->text(), QStringLiteral("9"));
        QCOMPARE(find<QLineEdit>("busy_indicator")->text(), QStringLiteral("Ready for inputs"));
        QCOMPARE(m_window->result(), before);
        QVERIFY(list); // a rejected run leaves the list open
        // The snapshot holds the inputs of the last accepted run, still 3, while the field now
        // reads 9. That difference is what makes the inputs stale.
        QCOMPARE(m_window->inputSnapshot().mxdata, 3.0);
        QVERIFY(m_window->inputsAreStale());
    }

    void refusedRunsKeepTheResultAndSayWhy()
    {
        const auto before = m_window->result();
        // Well formed, but beyond the largest finite double, which is about 1.8e308.
        enter("fsmin", QStringLiteral("1e400"));
        QCOMPARE(m_messages.shown.size(), 1);
        QVERIFY(m_messages.shown.first().startsWith(QStringLiteral("ERROR: ")));
        QCOMPARE(m_window->result(), before);
        QCOMPARE(find<QLineEdit>("busy_indicator")->text(), QStringLiteral("Ready for inputs"));
        // Null once every override cursor that was set has been restored; a refusal that returned
        // early without doing so would leave the whole application with it.
        QVERIFY(!QApplication::overrideCursor());
    }

    void outOfMemoryIsARefusalThatKeepsEverythingShown()
    {
        // Static, so the lambda can read it without a capture. It stays false while the window
        // opens, because the initial result needs its points, and it is true for one run only.
        static bool failing = false;
        MainWindowServices services = test::recordingServices(m_messages);
        services.allocatePoints = [](std::size_t n) {
            if (failing)
                throw std::bad_alloc();
            return allocatePointArray(n);
        };
        // Replaces the window made by init(), since the allocator is passed in with the services
        // when a window is built.
        m_window = test::openMainWindow(std::move(services));
        QTest::mouseClick(find<QPushButton>("Call_grid"), Qt::LeftButton);
        QPointer<ListWindow> list = m_window->viewAllWindow();
        const auto before = m_window->result();
        failing = true;
        enter("fsmax", QStringLiteral("39"));
        failing = false;
        QCOMPARE(m_messages.shown.size(), 1);
        QVERIFY2(m_messages.shown[0].startsWith(QStringLiteral("ERROR: Not enough memory for ")),
                 qPrintable(m_messages.shown[0]));
        QCOMPARE(m_window->result(), before);
        QVERIFY(list);
        QCOMPARE(find<QLineEdit>("busy_indicator")->text(), QStringLiteral("Ready for inputs"));
        QVERIFY(!QApplication::overrideCursor());
    }

    void aRefusedToggleKeepsTheModeItsChartShows()
    {
        const auto before = m_window->result();
        // Set without Return, so the toggle is the first action to read the bad value. The mode
        // may change only together with a result; otherwise the button would say UP over a chart
        // calculated for DOWN.
        find<QLineEdit>("fsmin")->setText(QStringLiteral("1e400"));
        QTest::mouseClick(find<QPushButton>("hi_lo_cb"), Qt::LeftButton);
        QCOMPARE(m_messages.shown.size(), 1);
        QCOMPARE(find<QPushButton>("hi_lo_cb")->text(), QStringLiteral("DOWN"));
        QCOMPARE(m_window->conversionMode(), ConversionMode::Down);
        QCOMPARE(m_window->result(), before);
    }

    void conversionAndUnitToggles()
    {
        QTest::mouseClick(find<QPushButton>("hi_lo_cb"), Qt::LeftButton);
        QCOMPARE(find<QPushButton>("hi_lo_cb")->text(), QStringLiteral("UP"));
        QCOMPARE(m_window->conversionMode(), ConversionMode::Up);
        QCOMPARE(m_window->result()->lineCount(), 3);
        QTest::mouseClick(find<QPushButton>("hi_lo_cb"), Qt::LeftButton);
        QCOMPARE(find<QPushButton>("hi_lo_cb")->text(), QStringLiteral("DOWN"));
        QCOMPARE(m_window->result()->lineCount(), 6);

        test::pickLine(*m_window, 3);
        const auto result = m_window->result();
        // Forgets the calls made so far, so the lists below hold nothing but what the unit button
        // causes.
        m_chart->calls.clear();
        QTest::mouseClick(find<QPushButton>("MHz_GHz_button"), Qt::LeftButton);
        QCOMPARE(find<QPushButton>("MHz_GHz_button")->text(), QStringLiteral("MHz"));
        // Two titles and no "clear" or "showLines": changing the unit relabels the axes and leaves
        // the lines, the result and the selection alone.
        QCOMPARE(m_chart->calls, (QStringList{QStringLiteral("setAxisTitle X Frequency In (MHz)"),
                                              QStringLiteral("setAxisTitle Y Frequency Out MHz")}));
        QTest::mouseClick(find<QPushButton>("MHz_GHz_button"), Qt::LeftButton);
        QCOMPARE(m_chart->calls.mid(2), (QStringList{QStringLiteral("setAxisTitle X Frequency In (GHz)"),
                                                     QStringLiteral("setAxisTitle Y Frequency Out GHz")}));
        QCOMPARE(m_window->result(), result);
        QCOMPARE(find<QLineEdit>("Selected_Spur")->text(), QStringLiteral("(-2, 2)"));
        QCOMPARE(m_window->chartView().selectedSeries(), 5);
    }

    void singlePointSpurListsOneRow()
    {
        // The first two fields are only set; the Return in the third runs the calculation once
        // with all the new values.
        find<QLineEdit>("fo")->setText(QStringLiteral("10"));
        find<QLineEdit>("fsmin")->setText(QStringLiteral("2"));
        enter("fsmax", QStringLiteral("4"));
        auto* sps = find<QPushButton>("com_sps");
        QVERIFY(!sps->isHidden());
        QTest::mouseClick(sps, Qt::LeftButton);
        ListWindow* list = m_window->viewSpsWindow();
        QVERIFY(list);
        QCOMPARE(list->objectName(), QStringLiteral("Form1"));
        QCOMPARE(list->windowTitle(), QStringLiteral("View SPS"));
        QCOMPARE(list->model()->rowCount(), 1);
        // The columns are input, output and the two harmonics: -2 * 2 + 1 * 10 = 6. With these
        // inputs 10 - Fin runs from 6 to 8, and -2 * Fin + 10 falls from 6 as Fin grows, so the
        // two ranges meet in this single point.
        QCOMPARE(list->model()->index(0, 0).data().toString(), QStringLiteral("2.00\t6.00\t-2.00\t1.00"));
        // Opening again brings the same window forward; its list is not rebuilt.
        QAbstractItemModel* model = list->model();
        QTest::mouseClick(sps, Qt::LeftButton);
        QCOMPARE(m_window->viewSpsWindow(), list);
        QCOMPARE(list->model(), model);
        QVERIFY(list->parent() == nullptr);
        QCOMPARE(list->geometry().topLeft(), QPoint(477, 50));
    }

    // Readable, with every column in reach even for 7-digit values, and the keys go to the list.
    void listWindowsStayReadableWithWideValues()
    {
        find<QLineEdit>("fo")->setText(QStringLiteral("1000000"));
        find<QLineEdit>("fsmin")->setText(QStringLiteral("-1234567"));
        enter("fsmax", QStringLiteral("-1234566"));
        QVERIFY(m_window->result()->lineCount() > 0);
        QTest::mouseClick(find<QPushButton>("Call_grid"), Qt::LeftButton);
        ListWindow* list = m_window->viewAllWindow();
        QVERIFY(list->list()->font().pointSizeF() >= 8);
        QCOMPARE(list->focusWidget(), list->list());
        const QString row = list->model()->index(0, 0).data().toString();
        QVERIFY2(row.startsWith(QStringLiteral("-1234567.00\t")), qPrintable(row));
        // The widest row ends inside the view or the view scrolls sideways to it.
        const QFontMetricsF metrics(list->list()->font());
        auto* hbar = list->list()->horizontalScrollBar();
        // A row as wide as these inputs can make it: 1000000 - (-1234567) = 2234567 is the output,
        // followed by harmonics at their limit of 9.
        const qreal widest =
            metrics.horizontalAdvance(QStringLiteral("-1234567.00  2234567.00  -9.00  -9.00"));
        // The viewport width plus the furthest scroll position is the rightmost pixel that can be
        // reached: a view 300 wide that scrolls by 100 shows up to 400.
        QVERIFY(widest <= list->list()->viewport()->width() + hbar->maximum());
        QVERIFY(hbar->maximum() > 0);
    }

    void menusExistWithShortcuts()
    {
        auto* save = m_window->findChild<QAction*>(QStringLiteral("mnuFileSave"));
        QVERIFY(save);
        QCOMPARE(save->text(), QStringLiteral("&Save"));
        QCOMPARE(save->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
        QCOMPARE(m_window->findChild<QAction*>(QStringLiteral("mnuFilePrint"))->shortcut(),
                 QKeySequence(Qt::CTRL | Qt::Key_P));
        QCOMPARE(m_window->findChild<QAction*>(QStringLiteral("mnuCopy"))->shortcut(),
                 QKeySequence(Qt::CTRL | Qt::Key_C));
        QCOMPARE(m_window->findChild<QAction*>(QStringLiteral("mnuFileExit"))->text(),
                 QStringLiteral("E&xit"));
    }
};

namespace {

// Every tick label of an axis, as the axis prints them.
QStringList tickLabels(const QValueAxis* axis)
{
    // Rebuilds the labels from the axis settings, taking the anchor as the first tick: anchor 4,
    // step 2 and maximum 18 give 4, 6, ... 18. The small tolerance keeps the last tick when
    // rounding puts it a hair above the maximum. The cap of 100 ends the loop for a step of zero,
    // and the finite check ends it where a sum overflows.
    QStringList labels;
    const QByteArray format = axis->labelFormat().toLatin1();
    for (int i = 0; i < 100; ++i) {
        const double v = axis->tickAnchor() + i * axis->tickInterval();
        if (!std::isfinite(v) || v > axis->max() + 1e-9 * axis->tickInterval())
            break;
        labels.append(QString::asprintf(format.constData(), v));
    }
    return labels;
}

double tickStep(const QValueAxis* axis)
{
    return axis->tickInterval();
}

// Accepts 1, 2 or 5 times a power of ten, by dividing the step by the power of ten below it. 50
// gives 50 / 10 = 5 and 0.2 gives 0.2 / 0.1 = 2, both round; 3.5 stays 3.5 and is not. A zero or
// negative step ends as NaN, which fails all three comparisons.
bool isRoundStep(double step)
{
    const double mantissa = step / std::pow(10.0, std::floor(std::log10(step)));
    return std::fabs(mantissa - 1) < 1e-9 || std::fabs(mantissa - 2) < 1e-9 || std::fabs(mantissa - 5) < 1e-9;
}

} // namespace

// The real Qt Charts component: picking by nearness, not by the exact pixel.
class QtChartTest : public QObject {
    Q_OBJECT

    std::unique_ptr<MainWindow> m_window;
    // Set by open() and owned by the window, so it is valid only until the window is reset.
    QtChartComponent* m_qtChart = nullptr;
    test::RecordingMessages m_messages;

    // Called by the tests themselves rather than from init(), because one of them builds its
    // window with services of its own.
    void open()
    {
        MainWindowServices services = test::recordingServices(m_messages);
        auto chart = std::make_unique<QtChartComponent>();
        m_qtChart = chart.get();
        services.chart = std::move(chart);
        m_window = test::openMainWindow(std::move(services));
    }
    // Takes exactly five texts, in the order of the names below. Only the final Return starts a
    // run, so no half-entered mix of old and new values is ever calculated.
    void enterAll(const QStringList& texts)
    {
        const char* names[] = {"fo", "fsmin", "fsmax", "mxdata", "nxdata"};
        for (int i = 0; i < 5; ++i)
            m_window->findChild<QLineEdit*>(QLatin1String(names[i]))->setText(texts[i]);
        QTest::keyClick(m_window->findChild<QLineEdit*>(QStringLiteral("fo")), Qt::Key_Return);
    }
    QValueAxis* axis(Qt::Orientation o) const
    {
        // Relies on the chart having an axis in each direction and on both being value axes; the
        // cast does not check it.
        return static_cast<QValueAxis*>(m_qtChart->chart()->axes(o).constFirst());
    }
    QString axesText() const
    {
        QStringList parts;
        for (Qt::Orientation o : {Qt::Horizontal, Qt::Vertical})
            parts.append(tickLabels(axis(o)).join(QLatin1Char(' ')));
        return parts.join(QStringLiteral(" | "));
    }

private slots:
    void cleanup() { m_window.reset(); }

    void theSameInputsGiveTheSameAxes()
    {
        open();
        const QString first = axesText();
        // A detour through quite different inputs. If the axes kept anything from it, returning to
        // the starting values would not give back the first labels.
        enterAll({QStringLiteral("0"), QStringLiteral("3000"), QStringLiteral("9"), QStringLiteral("9"),
                  QStringLiteral("9")});
        enterAll({QStringLiteral("44"), QStringLiteral("26"), QStringLiteral("40"), QStringLiteral("3"),
                  QStringLiteral("3")});
        QCOMPARE(axesText(), first);
    }

    // Zoomed, huge or barely varying values: round ticks, every label different from its neighbours.
    void ticksAreRoundAndDistinct_data()
    {
        QTest::addColumn<QStringList>("fields");
        auto f = [](const char* lo, const char* lower, const char* upper) {
            return QStringList{QLatin1String(lo), QLatin1String(lower), QLatin1String(upper),
                               QStringLiteral("1"), QStringLiteral("1")};
        };
        QTest::addColumn<bool>("zoom");
        QTest::newRow("initial, zoomed") << f("44", "26", "40") << true;
        // The largest double is about 1.797e308, so a step or a rounded-up limit can easily
        // overflow here.
        QTest::newRow("near the largest double") << f("1.75e308", "0", "1") << false;
        // Near 1e15 neighbouring doubles are 0.125 apart and the input band is only 1 wide, so
        // labels with too few digits would all read the same.
        QTest::newRow("1e15 with a small band") << f("1e15", "0", "1") << false;
        QTest::newRow("1e15, zoomed") << f("1e15", "0", "1") << true;
        QTest::newRow("hundreds in steps of 50") << f("100", "1", "300") << false;
    }
    void ticksAreRoundAndDistinct()
    {
        QFETCH(QStringList, fields);
        QFETCH(bool, zoom);
        open();
        QTest::mouseClick(m_window->findChild<QPushButton*>(QStringLiteral("hi_lo_cb")),
                          Qt::LeftButton); // UP
        enterAll(fields);
        // No test in this class clears m_messages, so a message left by an earlier test or data
        // row fails this too.
        QCOMPARE(m_messages.shown, QStringList());
        QVERIFY(m_window->result()->lineCount() > 0);
        // The inset differs on each side, so the zoomed limits have no reason to fall on round
        // values and the ticks must be worked out afresh.
        if (zoom)
            m_qtChart->chart()->zoomIn(m_qtChart->chart()->plotArea().adjusted(37, 23, -51, -71));
        for (Qt::Orientation o : {Qt::Horizontal, Qt::Vertical}) {
            const QValueAxis* a = axis(o);
            QVERIFY(std::isfinite(a->min()) && std::isfinite(a->max()) && a->max() > a->min());
            // At the top of the double range there is no room to round the last tick up.
            if (a->max() < 1e308)
                QVERIFY2(isRoundStep(tickStep(a)), qPrintable(QString::number(tickStep(a))));
            const QStringList labels = tickLabels(a);
            // With fewer than two labels the comparison of neighbours below would pass without
            // checking anything.
            QVERIFY2(labels.size() >= 2, qPrintable(labels.join(QLatin1Char(' '))));
            for (qsizetype i = 1; i < labels.size(); ++i)
                QVERIFY2(labels[i] != labels[i - 1], qPrintable(labels.join(QLatin1Char(' '))));
            // Ordinary values read as plain numbers: 100, not 1e+02.
            if (a->max() < 1e6)
                QVERIFY2(!labels.join(QLatin1Char(' ')).contains(u'e'),
                         qPrintable(labels.join(QLatin1Char(' '))));
        }
        const ResultSet& r = *m_window->result();
        // The first output value must lie within the axis. A zoomed view may rightly leave it out,
        // so only full views are checked; the line count checked earlier ensures there is a first
        // value.
        if (!zoom)
            QVERIFY(axis(Qt::Vertical)->max() >= r.fout()[0] && axis(Qt::Vertical)->min() <= r.fout()[0]);
    }

    // A new result over the same range as the last one still gets round ticks (4, 6, ... 18, not 7.5, 11).
    void aRepeatedRangeKeepsRoundTicks()
    {
        open();
        enterAll({QStringLiteral("44"), QStringLiteral("26"), QStringLiteral("40"), QStringLiteral("5"),
                  QStringLiteral("5")});
        for (Qt::Orientation o : {Qt::Horizontal, Qt::Vertical}) {
            // With dynamic ticks Qt places them by anchor and interval. With fixed ones it would
            // divide the range evenly by a count, and the interval read below would say nothing
            // about the labels.
            QCOMPARE(axis(o)->tickType(), QValueAxis::TicksDynamic);
            QVERIFY2(isRoundStep(tickStep(axis(o))), qPrintable(QString::number(tickStep(axis(o)))));
        }
    }

    void anEmptyResultSaysSoInsteadOfOldAxes()
    {
        open();
        QCOMPARE(m_qtChart->emptyText(), QString());
        // The lower limit, 40, is above the upper one, 26, so no input frequency is left to draw.
        enterAll({QStringLiteral("44"), QStringLiteral("40"), QStringLiteral("26"), QStringLiteral("3"),
                  QStringLiteral("3")});
        QCOMPARE(m_qtChart->emptyText(), QStringLiteral("No spurs in the output band"));
        QVERIFY(!axis(Qt::Horizontal)->isVisible() && !axis(Qt::Vertical)->isVisible());
        enterAll({QStringLiteral("44"), QStringLiteral("26"), QStringLiteral("40"), QStringLiteral("3"),
                  QStringLiteral("3")});
        QCOMPARE(m_qtChart->emptyText(), QString());
        QVERIFY(axis(Qt::Horizontal)->isVisible());
    }

    void theReadOutStaysWhileThePointerRests()
    {
        open();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QChart* c = m_qtChart->chart();
        auto* view = static_cast<QChartView*>(m_qtChart->widget());
        // The point is on line (-1, 1), as 44 - 28 = 16. It is turned from axis values into chart,
        // then scene, then viewport coordinates, the last being what mouse events use.
        const QPoint viewPos = view->mapFromScene(c->mapToScene(c->mapToPosition(QPointF(28, 16))));
        QTest::mouseMove(view->viewport(), viewPos);
        // Retried while events are processed, since the tip need not be up as soon as the move is
        // sent.
        QTRY_VERIFY(QToolTip::text().startsWith(QStringLiteral("(-1, 1)")));
        // Qt's own tool-tip event arrives once the pointer rests; it must not hide the read-out.
        QHelpEvent rest(QEvent::ToolTip, viewPos, view->viewport()->mapToGlobal(viewPos));
        QApplication::sendEvent(view->viewport(), &rest);
        QVERIFY(QToolTip::isVisible());
        QVERIFY(QToolTip::text().startsWith(QStringLiteral("(-1, 1)")));
    }

    void theChartGoesWithItsWidget()
    {
        open();
        // Taken before the reset: m_qtChart itself would dangle afterwards and could not show that
        // the chart is gone.
        QPointer<QtChartComponent> chart = m_qtChart;
        QPointer<QWidget> view = chart->widget();
        m_window.reset();
        QVERIFY(!chart && !view);
        // A chart that no window placed still owns its view.
        auto unplaced = std::make_unique<QtChartComponent>();
        QPointer<QWidget> unplacedView = unplaced->widget();
        unplaced.reset();
        QVERIFY(!unplacedView);
    }

    void clickNearALinePicksIt()
    {
        // Declared ahead of the window, which keeps a pointer to it, and so destroyed after it.
        test::RecordingMessages messages;
        MainWindowServices services = test::recordingServices(messages);
        auto chart = std::make_unique<QtChartComponent>();
        QtChartComponent* qtChart = chart.get();
        services.chart = std::move(chart);
        const std::unique_ptr<MainWindow> opened = test::openMainWindow(std::move(services));
        MainWindow& window = *opened;
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(qtChart->lineCount(), 6);
        // Each line is labelled with its signed harmonics, in sweep order.
        QCOMPARE(qtChart->chart()->series().first()->name(), QStringLiteral("(-1, 1)"));
        QCOMPARE(qtChart->chart()->series().last()->name(), QStringLiteral("(-3, 3)"));

        // Line 1, (-1, 1): Fout = 44 - Fin; pick 3 pixels beside it where no other line passes.
        QChart* c = qtChart->chart();
        auto* view = static_cast<QChartView*>(qtChart->widget());
        const QPointF onLine = c->mapToPosition(QPointF(28, 16));
        const QPoint viewPos = view->mapFromScene(c->mapToScene(onLine + QPointF(0, 3)));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, viewPos);
        QCOMPARE(window.chartView().selectedSeries(), 1);
        QCOMPARE(window.findChild<QLineEdit*>(QStringLiteral("Selected_Spur"))->text(),
                 QStringLiteral("(-1, 1)"));
        // Only the first digit of the input is compared: three pixels off the line, the value read
        // may be slightly to either side of 28.
        QVERIFY(qtChart->hoverText(viewPos).startsWith(QStringLiteral("(-1, 1)\nFin 2")));

        // Far from every line: nothing is picked.
        const QPoint empty = view->mapFromScene(c->mapToScene(c->mapToPosition(QPointF(26.5, 19.5))));
        QVERIFY(!qtChart->lineNear(empty));

        // Drag a rectangle to zoom in; a right-click shows the whole chart again. Picking is unchanged.
        auto* axisX = static_cast<QValueAxis*>(c->axes(Qt::Horizontal).first());
        const qreal fullWidth = axisX->max() - axisX->min();
        // The rectangle spans inputs 27 to 33, 6 of the at least 14 shown for 26 to 40, so the
        // zoomed axis must come out below half its full width.
        const QPoint from = view->mapFromScene(c->mapToScene(c->mapToPosition(QPointF(27, 17))));
        const QPoint to = view->mapFromScene(c->mapToScene(c->mapToPosition(QPointF(33, 9))));
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, from);
        QTest::mouseMove(view->viewport(), to);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, to);
        QVERIFY2(axisX->max() - axisX->min() < fullWidth / 2,
                 qPrintable(QStringLiteral("%1 %2 %3").arg(axisX->min()).arg(axisX->max()).arg(fullWidth)));
        QCOMPARE(window.chartView().selectedSeries(), 1);
        QTest::mouseClick(view->viewport(), Qt::RightButton, {}, from);
        QCOMPARE(axisX->max() - axisX->min(), fullWidth);

        window.chartView().markSeries(1);
        QVERIFY(qtChart->markersShown(1));
        window.chartView().unmarkSeries(1);
        QVERIFY(!qtChart->markersShown(1));
    }
};

// Written out because QTEST_MAIN runs a single test class. Each object lives in its own block, so
// it is gone before the next class starts and before the QApplication ends.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int status = 0;
    {
        MainWindowTest t;
        // qExec returns 0 when all passed. Combining with |= keeps an earlier failure when the
        // second class succeeds; the result tells that something failed, not how many: 1 and 2
        // give 3, but 1 and 1 give 1.
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        QtChartTest t;
        status |= QTest::qExec(&t, argc, argv);
    }
    return status;
}

#include "main_window_test.moc"
