#include "support/main_stand_ins.h"
#include "support/planner_stand_ins.h"
#include "support/typing.h"

#include "engine/version.h"
#include "ui/shell/shell.h"
#include "ui/shell/shell_texts.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace kalvo;

namespace {

// Keeps each stored value as one string, "application/section/key=value", so a test can compare
// content and order with a plain string list.
class RecordingSettings : public SettingsStore {
public:
    // The values are recorded before writable is consulted, so a refused call still shows what the
    // shell tried to store.
    bool setValues(const QString& application, const QString& section, const Values& values) override
    {
        // Counts calls, not values: a window place stored in one go gives one write and four
        // entries.
        ++writes;
        for (const auto& [key, value] : values)
            written.append(application + QLatin1Char('/') + section + QLatin1Char('/') + key +
                           QLatin1Char('=') + value);
        return writable;
    }
    QStringList written;
    int writes = 0;
    bool writable = true;
};

// Returns a count so that a second copy of a window would show up. Hidden windows are left out,
// because a closed one can still be among the top-level widgets until it is deleted.
int visibleWindowsNamed(const QString& name)
{
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible())
            ++n;
    return n;
}

// Where a label's text is inked: its tight glyph box placed by the label's alignment in its contents.
QRect inkRect(const QWidget* w, const QString& text, Qt::Alignment align)
{
    // tightBoundingRect() measures from the baseline, so the box is moved down by the ascent from
    // the top of the aligned line. In contents of 100x20 at 0,0, a 40x14 text aligned right and
    // centred vertically has its line at 60,3; with an ascent of 11 the baseline is at y 14, and a
    // glyph box starting at -8 is inked from y 6.
    const QFontMetrics fm(w->font());
    const QRect contents = w->contentsRect();
    const QRect line = QStyle::alignedRect(Qt::LeftToRight, align, fm.size(0, text), contents);
    const QRect ink = fm.tightBoundingRect(text).translated(line.left(), line.top() + fm.ascent());
    // Moves the box from the widget's own coordinates to its parent's, the ones geometry() uses
    // for the widget and its siblings.
    return ink.translated(w->pos());
}

// A sibling that paints its own background hides what lies under it; labels and the print frame don't.
bool paintsOver(const QWidget* w)
{
    return !qobject_cast<const QLabel*>(w) && w->objectName() != QStringLiteral("Shape1");
}

// The main window's headings set a subscript against its letter (F and IN, M and X) by design.
bool isSubscriptPair(const QString& a, const QString& b)
{
    // In each entry the name that sorts first as text stands first: "Label10" comes before
    // "Label4" because '1' sorts before '4'. A pair written the other way round would never match.
    static const QStringList pairs = {QStringLiteral("Label10/Label4"), QStringLiteral("Label12/Label3"),
                                      QStringLiteral("Label2/Label9"), QStringLiteral("Label14/Label5"),
                                      QStringLiteral("Label15/Label6")};
    // Ordering the two names makes the answer the same for (a, b) and (b, a).
    return pairs.contains(std::min(a, b) + QLatin1Char('/') + std::max(a, b));
}

// Every fixed text of a window shows whole: it fits its box, no sibling above it covers it, and no
// other text touches it.
QStringList clippedTexts(QWidget* window)
{
    // Gathers every problem so that one run reports them all; an empty list means the window
    // passed.
    QStringList problems;
    // Texts are compared only with children of the same parent, since their rectangles share that
    // parent's coordinates.
    for (QWidget* parent : window->findChildren<QWidget*>()) {
        const QObjectList& children = parent->children();
        QList<std::pair<QWidget*, QRect>> texts;
        for (QObject* o : children) {
            // Null for children that are not widgets, such as layouts and actions; the casts below
            // then give null too and the child is passed over.
            auto* w = qobject_cast<QWidget*>(o);
            // Fixed texts are labels and read-only line edits. Editable fields are left out, and
            // so are empty texts, which have no ink to check.
            if (auto* l = qobject_cast<QLabel*>(w); l && !l->text().isEmpty())
                texts.append({l, inkRect(l, l->text(), l->alignment())});
            else if (auto* e = qobject_cast<QLineEdit*>(w); e && e->isReadOnly() && !e->text().isEmpty())
                texts.append({e, inkRect(e, e->text(), e->alignment())});
        }
        for (const auto& [w, ink] : texts) {
            const QString name = w->objectName();
            // Both rectangles are in the parent's coordinates, so the ink must lie wholly inside
            // the widget's geometry, not just overlap it.
            if (!w->geometry().contains(ink))
                problems.append(name + QStringLiteral(": text outside its box (%1,%2 %3x%4 in %5,%6 %7x%8)")
                                           .arg(ink.x())
                                           .arg(ink.y())
                                           .arg(ink.width())
                                           .arg(ink.height())
                                           .arg(w->x())
                                           .arg(w->y())
                                           .arg(w->width())
                                           .arg(w->height()));
            // Qt stacks siblings in child order, later ones on top, so only the children after
            // this one can hide it.
            const qsizetype at = children.indexOf(w);
            for (qsizetype i = at + 1; i < children.size(); ++i) {
                auto* above = qobject_cast<QWidget*>(children[i]);
                // A child that is a window of its own, such as a dialog, has screen coordinates
                // and covers nothing inside this parent.
                if (above && paintsOver(above) && !above->isWindow() && above->geometry().intersects(ink))
                    problems.append(name + QStringLiteral(": covered by ") + above->objectName());
            }
            // The name comparison reports each pair once, under the name that sorts later. Growing
            // the other box by one pixel makes direct neighbours count as touching: ink ending at
            // x 19 touches ink starting at 20, but not ink starting at 21.
            for (const auto& [other, otherInk] : texts)
                if (other != w && other->objectName() < name &&
                    otherInk.adjusted(-1, -1, 1, 1).intersects(ink) &&
                    !isSubscriptPair(name, other->objectName()))
                    problems.append(name + QStringLiteral(": touches ") + other->objectName());
        }
    }
    return problems;
}

} // namespace

class ShellTest : public QObject {
    Q_OBJECT

    test::RecordingMessages m_messages;
    test::ScriptedSaveDialog m_dialog;
    RecordingSettings m_settings;
    std::unique_ptr<Shell> m_shell;
    ScriptedPlannerDialogs m_files;
    test::RecordingClipboard m_clipboard;

    // The simulated click is delivered before mouseClick() returns, so the main window can be
    // fetched straight away, without waiting.
    MainWindow* startMain()
    {
        m_shell->start();
        QTest::mouseClick(m_shell->splash()->findChild<QPushButton*>(QStringLiteral("Start_Button")),
                          Qt::LeftButton);
        return m_shell->mainWindow();
    }

private slots:
    // Also called by hand in the middle of a test that needs a second, fresh shell.
    void init()
    {
        // Empties the record, zeroes the write count and makes the store writable again before the
        // new shell is built.
        m_settings = {};
        m_shell = std::make_unique<Shell>(
            [this] {
                // The services carry the addresses of fixture members, so a test can script an
                // answer or read a record while the shell is running.
                MainWindowServices services = test::recordingServices(m_messages);
                services.saveDialog = &m_dialog;
                services.platform.files = &m_files; // the planner's
                services.platform.clipboard = &m_clipboard;
                return services;
            },
            m_settings);
    }
    void cleanup() { m_shell.reset(); }

    void startShowsTheSplashThenTheLoadedMainWindow()
    {
        m_shell->start();
        // A QPointer turns null when its object is deleted, which is how the test sees the splash
        // go.
        QPointer<SplashWindow> splash = m_shell->splash();
        QVERIFY(splash && splash->isVisible());
        QVERIFY(splash->windowFlags() & Qt::FramelessWindowHint);
        // The main window must not exist before the user presses Start.
        QVERIFY(!m_shell->mainWindow());
        QCOMPARE(splash->findChild<QPushButton*>(QStringLiteral("Start_Button"))->text(),
                 QStringLiteral("START"));
        QTest::mouseClick(splash->findChild<QPushButton*>(QStringLiteral("Start_Button")), Qt::LeftButton);
        QTRY_VERIFY(!splash); // deleted once its click has been delivered, never during it
        MainWindow* main = m_shell->mainWindow();
        QVERIFY(main && main->isVisible());
        // The main window comes up with a calculation already done: its result holds six lines
        // before any input.
        QCOMPARE(main->result()->lineCount(), 6);
        // At the top left of the work area, so the list windows open beside it.
        QCOMPARE(main->frameGeometry().topLeft(), main->screen()->availableGeometry().topLeft());
    }

    // Each key gets its own About window, because the first key press has already closed the
    // previous one.
    void aboutIsModalAndClosesOnEnterAndEsc()
    {
        MainWindow* main = startMain();
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
            // A failed QCOMPARE or QVERIFY inside the lambda returns from the lambda only. The
            // flag then stays false, and the check after trigger() ends the test; it also catches
            // a hook that was never called.
            bool checked = false;
            // The hook takes the place of running the dialog, so the checks happen inside
            // trigger() with no modal loop waiting for a user.
            m_shell->runAbout = [&](AboutWindow& about) {
                QCOMPARE(about.windowTitle(), QStringLiteral("About KALVO"));
                QVERIFY(about.isModal());
                QCOMPARE(about.parentWidget(), main);
                const QString text = about.findChild<QPlainTextEdit*>(QStringLiteral("Text1"))->toPlainText();
                QVERIFY(text.startsWith(QStringLiteral("Kalvo Version 1.01\n")));
                // The release is the project's version, the one every program and the package report.
                QVERIFY(text.contains(QStringLiteral("\nRelease ") + QString::fromLatin1(kVersion) + u'\n'));
                about.show();
                QTest::keyClick(&about, key);
                QVERIFY(!about.isVisible());
                checked = true;
            };
            main->findChild<QAction*>(QStringLiteral("mnuHelpAbout"))->trigger();
            QVERIFY(checked);
        }
    }

    // Triggering the menu twice must leave one visible help window, not two.
    void helpOpensOnceAndKeepsItsControlsWhenResized()
    {
        MainWindow* main = startMain();
        QAction* help = main->findChild<QAction*>(QStringLiteral("mnuHelpText"));
        help->trigger();
        help->trigger();
        QCOMPARE(visibleWindowsNamed(QStringLiteral("Form2")), 1);
        HelpWindow* window = m_shell->helpWindow();
        QCOMPARE(window->windowTitle(), QStringLiteral("Form2"));
        auto* close = window->findChild<QPushButton*>(QStringLiteral("Command1"));
        // The button's geometry is compared after the window has grown by 120x80, so a layout that
        // moved or stretched it would be noticed.
        const QRect before = close->geometry();
        window->resize(window->width() + 120, window->height() + 80);
        QCOMPARE(close->geometry(), before);
        // Loose bounds on the length leave room for changes of wording, yet catch a text that is
        // missing, cut short or doubled.
        QVERIFY(helpText().size() > 4500 && helpText().size() < 6500);
        QTest::mouseClick(close, Qt::LeftButton);
        QTRY_VERIFY(!m_shell->helpWindow()); // discarded once the close is processed
    }

    // Opening a window again brings it back whole, also from the task bar.
    void reopeningAMinimizedWindowRestoresIt()
    {
        MainWindow* main = startMain();
        QAction* help = main->findChild<QAction*>(QStringLiteral("mnuHelpText"));
        help->trigger();
        QTest::mouseClick(main->findChild<QPushButton*>(QStringLiteral("Call_grid")), Qt::LeftButton);
        // Pairs each window with the user action that opens it. Both windows must be open by now,
        // because their pointers are taken as the list is built.
        const QList<std::pair<QWidget*, std::function<void()>>> windows = {
            {m_shell->helpWindow(), [help] { help->trigger(); }},
            {main->viewAllWindow(),
             [main] {
                 QTest::mouseClick(main->findChild<QPushButton*>(QStringLiteral("Call_grid")),
                                   Qt::LeftButton);
             }},
        };
        for (const auto& [window, reopen] : windows) {
            window->showMinimized();
            // Confirms that minimizing worked; otherwise the check after reopening would pass
            // without proving anything.
            QVERIFY(window->isMinimized());
            reopen();
            QVERIFY2(!window->isMinimized(), qPrintable(window->objectName()));
            QVERIFY(window->isVisible());
        }
    }

    void aboutIsCentredOnItsOwnerAndHelpSitsAtItsPlace()
    {
        MainWindow* main = startMain();
        // Moves the owner away from its starting corner, so that a dialog placed there or left
        // behind would not pass as centred.
        main->move(200, 150);
        m_shell->runAbout = [&](AboutWindow& about) {
            about.show();
            const QPoint off = about.frameGeometry().center() - main->frameGeometry().center();
            // An owner 801 wide at x 200 has its centre at 600; a dialog 400 wide at x 400 has its
            // centre at 599, which is as near as whole pixels allow.
            QVERIFY2(std::abs(off.x()) <= 1 && std::abs(off.y()) <= 1, "centres differ"); // integer halves
            about.close();
        };
        main->findChild<QAction*>(QStringLiteral("mnuHelpAbout"))->trigger();
        main->findChild<QAction*>(QStringLiteral("mnuHelpText"))->trigger();
        // The help window has a fixed place on the screen; the main window's move to 200,150 does
        // not shift it.
        QCOMPARE(m_shell->helpWindow()->frameGeometry().topLeft(), QPoint(105, 209));
        auto* text = m_shell->helpWindow()->findChild<QPlainTextEdit*>(QStringLiteral("Text1"));
        QCOMPARE(text->font().pointSizeF(), 8.25); // wrapped, not shrunk
        QCOMPARE(text->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    }

    void shutdownClosesTheOtherWindowsAndStoresThePlace()
    {
        MainWindow* main = startMain();
        QTest::mouseClick(main->findChild<QPushButton*>(QStringLiteral("Call_grid")), Qt::LeftButton);
        main->findChild<QAction*>(QStringLiteral("mnuHelpText"))->trigger();
        // Both pointers must turn null by themselves, so they are taken before the exit.
        QPointer<QWidget> list = main->viewAllWindow();
        QPointer<QWidget> help = m_shell->helpWindow();
        QStringList closed;
        // The name is copied while the widget is alive, so the slot has no need to touch an object
        // being destroyed.
        for (QWidget* w : {list.data(), help.data()})
            connect(w, &QObject::destroyed, this, [&closed, name = w->objectName()] { closed.append(name); });
        main->move(100, 60);
        main->findChild<QAction*>(QStringLiteral("mnuFileExit"))->trigger();
        // Checked without waiting: both windows have to be gone by the time the exit action
        // returns.
        QVERIFY(!list && !help);
        QCOMPARE(closed, (QStringList{QStringLiteral("Form2"), QStringLiteral("view_all")})); // newest first
        QVERIFY(!main->isVisible());
        // The hidden main window still knows its frame, from which the expected values are worked
        // out.
        const QRect outer = main->frameGeometry();
        // Each value is the frame's measure in pixels times 15, so a frame at left 100 and top 60
        // is stored as 1500 and 900. The order of the entries counts in this comparison.
        QCOMPARE(m_settings.written,
                 (QStringList{QStringLiteral("Kalvo_V1/Settings/MainLeft=%1").arg(outer.left() * 15),
                              QStringLiteral("Kalvo_V1/Settings/MainTop=%1").arg(outer.top() * 15),
                              QStringLiteral("Kalvo_V1/Settings/MainWidth=%1").arg(outer.width() * 15),
                              QStringLiteral("Kalvo_V1/Settings/MainHeight=%1").arg(outer.height() * 15)}));
        // All four values go out in a single call, not one call each.
        QCOMPARE(m_settings.writes, 1);
    }

    // Two separate runs: a minimized main window stores no place at all, and a store that refuses
    // the write does not keep the window open.
    void minimizedOrUnwritableStoreStillCloses()
    {
        MainWindow* main = startMain();
        main->showMinimized();
        main->close();
        QVERIFY(m_settings.written.isEmpty());
        QVERIFY(!main->isVisible());

        // The first shell goes before init() clears the record, so nothing it might still store
        // can mix with the second run's entries.
        m_shell = nullptr;
        init();
        m_settings.writable = false;
        main = startMain();
        QVERIFY(main->close());
        QCOMPARE(m_settings.written.size(), 4);
    }

    void everyFixedTextShowsWhole_data()
    {
        QTest::addColumn<QString>("window");
        // Each row is an object name and runs as a test of its own with a fresh shell, so a
        // failure names its window.
        for (const char* name : {"frmSplash", "frmMain", "frmAbout", "Form2", "view_all", "Form1"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void everyFixedTextShowsWhole()
    {
        QFETCH(QString, window);
        // Holds only windows built by this test; the others are reached through the shell. It is
        // released when the function returns, before cleanup() destroys the main window, so the
        // About window is not deleted a second time by its parent.
        std::unique_ptr<QWidget> owned;
        QWidget* w = nullptr;
        if (window == QStringLiteral("frmSplash")) {
            m_shell->start();
            w = m_shell->splash();
        } else {
            MainWindow* main = startMain();
            if (window == QStringLiteral("frmMain")) {
                test::pickLine(*main, 1); // "(-1, 1)": parentheses reach below the line
                w = main;
            } else if (window == QStringLiteral("frmAbout")) {
                owned = std::make_unique<AboutWindow>(main);
                w = owned.get();
            } else if (window == QStringLiteral("Form2")) {
                main->findChild<QAction*>(QStringLiteral("mnuHelpText"))->trigger();
                w = m_shell->helpWindow();
            } else {
                // Only "view_all" and "Form1" get here. Both are list windows over the main
                // window's current result and differ in their kind.
                owned = std::make_unique<ListWindow>(window == QStringLiteral("view_all")
                                                         ? ListWindow::Kind::AllSpurs
                                                         : ListWindow::Kind::SinglePointSpurs,
                                                     main->result());
                w = owned.get();
            }
        }
        QVERIFY(w);
        // Whether a text fits depends on the widths of its glyphs, so with any other font the
        // outcome would say nothing about the layout. The test is then reported as skipped, not
        // failed.
        if (!QFontInfo(QFont(QStringLiteral("Arial"))).exactMatch() &&
            QFontInfo(QFont(QStringLiteral("Arial"))).family() != QStringLiteral("Liberation Sans"))
            QSKIP("no face with Arial's metrics here (package fonts-liberation2)");
        const QStringList problems = clippedTexts(w);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
    }

    void thePlannerFollowsCompletedCalculationsOnly()
    {
        MainWindow* main = startMain();
        QStringList menus;
        for (const QAction* a : main->menuBar()->actions())
            menus << a->text();
        QCOMPARE(menus, (QStringList{QStringLiteral("&File"), QStringLiteral("&Edit"),
                                     QStringLiteral("&Tools"), QStringLiteral("&Help")}));
        QAction* open = main->findChild<QAction*>(QStringLiteral("mnuToolsPlanner"));
        QCOMPARE(open->text(), QStringLiteral("Spur &Planner..."));
        open->trigger();
        QPointer<PlannerWindow> planner = m_shell->plannerWindow();
        QVERIFY(planner && planner->isVisible());
        // A planner opened after a calculation starts from that calculation's inputs.
        QCOMPARE(planner->inputs().fo, 44.0);
        QCOMPARE(planner->segments().segments.size(), std::size_t(6));

        auto enter = [main](const char* field, const char* text) {
            test::enterInto(main->findChild<QLineEdit*>(QLatin1String(field)), QLatin1String(text));
        };
        // Entering a value runs the calculation, and the planner already open takes over the new
        // inputs.
        enter("fo", "45");
        QCOMPARE(planner->inputs().fo, 45.0);
        // The main window's unit button relabels the main window only; the planner keeps its own unit.
        const FrequencyUnit plannerUnit = planner->unit();
        QTest::mouseClick(main->findChild<QPushButton*>(QStringLiteral("MHz_GHz_button")), Qt::LeftButton);
        QVERIFY(main->frequencyUnit() != FrequencyUnit::GHz);
        QCOMPARE(planner->unit(), plannerUnit);
        // A refused run (Mx above 9) leaves the planner as it was.
        main->findChild<QLineEdit*>(QStringLiteral("fo"))->setText(QStringLiteral("50"));
        // This run carries the pending fo of 50 as well as the bad 12. Since it is refused as a
        // whole, the planner must keep 45 and 3, with neither new value getting through.
        enter("mxdata", "12");
        QCOMPARE(m_messages.shown.size(), 1);
        QCOMPARE(planner->inputs().fo, 45.0);
        QCOMPARE(planner->inputs().mxdata, 3.0);

        // One planner: opening it again brings the same window back, restored.
        planner->showMinimized();
        // The menu action must find the existing window and restore it; a second planner would
        // have a different address.
        open->trigger();
        QCOMPARE(m_shell->plannerWindow(), planner.data());
        QVERIFY(!planner->isMinimized());

        // Closing the main window closes the planner, which keeps its settings in its own group.
        main->close();
        // Gone as soon as close() returns, without waiting for the event loop.
        QVERIFY(!planner);
        QCOMPARE(m_settings.written.filter(QStringLiteral("Kalvo_V1/Planner/Bandwidth=0.1")).size(), 1);
    }

    // A design opened in the planner puts its mixer into the main window's fields and calculates it, so
    // both windows show one plan.
    void anOpenedDesignsMixerIsTypedIntoTheMainWindow()
    {
        MainWindow* main = startMain();
        main->findChild<QAction*>(QStringLiteral("mnuToolsPlanner"))->trigger();
        PlannerWindow* planner = m_shell->plannerWindow();
        // Starts from a copy of the current design, so that only the mixer differs when it is
        // shown again.
        plan::DesignDocument design = planner->design();
        // The numbers all differ, so a value put into the wrong field would be noticed. The final
        // true is read back below as conversion mode Up.
        design.mixer = plan::MixerPart{1000.25, 1100, 1200, 2, 4, true};
        planner->showDesign(design);
        QCOMPARE(main->findChild<QLineEdit*>(QStringLiteral("fo"))->text(), QStringLiteral("1000.25"));
        QCOMPARE(main->findChild<QLineEdit*>(QStringLiteral("nxdata"))->text(), QStringLiteral("4"));
        QCOMPARE(main->conversionMode(), ConversionMode::Up);
        // Filling the fields alone would not change the last inputs, so this shows that the
        // calculation ran too.
        QCOMPARE(main->lastInputs().fsmax, 1200.0);
        // Closes the circle: the main window's run hands the same mixer back to the planner.
        QCOMPARE(planner->inputs().fo, 1000.25);
    }

    void exitWithUnsavedPlannerWorkAsksAndCancelKeepsEverything()
    {
        MainWindow* main = startMain();
        main->findChild<QAction*>(QStringLiteral("mnuToolsPlanner"))->trigger();
        QPointer<PlannerWindow> planner = m_shell->plannerWindow();
        // Typing into a planner field marks its window as modified, and that is what makes the
        // exit ask.
        test::enterInto(planner->findChild<QLineEdit*>(QStringLiteral("chainInMax")), QStringLiteral("2060"));
        QVERIFY(planner->isWindowModified());
        // Cancel: the registry deleted the planner after its refused close, and the program ended.
        m_messages.unsavedAnswer = MessageBoxes::UnsavedChoice::Cancel;
        // The exit is tried with Cancel as the scripted answer: one question is asked, both
        // windows stay open, and the typed 2060 and its modified mark survive.
        main->findChild<QAction*>(QStringLiteral("mnuFileExit"))->trigger();
        QCOMPARE(m_messages.asked.size(), 1);
        QVERIFY(planner && planner->isVisible() && planner->isWindowModified());
        QVERIFY(main->isVisible());
        QCOMPARE(planner->findChild<QLineEdit*>(QStringLiteral("chainInMax"))->text(),
                 QStringLiteral("2060"));
        // Discard: everything closes.
        m_messages.unsavedAnswer = MessageBoxes::UnsavedChoice::Discard;
        // The same exit, now answered with Discard, takes the planner and the main window down
        // although the work was never saved.
        main->findChild<QAction*>(QStringLiteral("mnuFileExit"))->trigger();
        QVERIFY(!planner);
        QVERIFY(!main->isVisible());
    }

    void settingsGoToAnIniFile()
    {
        QTemporaryDir dir;
        QtSettingsStore store(dir.path());
        QVERIFY(store.setValues(QStringLiteral("Kalvo_V1"), QStringLiteral("Settings"),
                                {{QStringLiteral("MainLeft"), QStringLiteral("-60")}}));
        // Reads back with a plain QSettings, which pins down the layout: the application names the
        // file, the section is the group, and a negative number keeps its sign.
        QSettings read(dir.filePath(QStringLiteral("Kalvo_V1.ini")), QSettings::IniFormat);
        QCOMPARE(read.value(QStringLiteral("Settings/MainLeft")).toString(), QStringLiteral("-60"));
        QtSettingsStore unwritable(dir.filePath(QStringLiteral("missing/deeper")));
        QFile blocker(dir.filePath(QStringLiteral("missing")));
        // A plain file in the folder's place stops the folder from being created for every user,
        // even one whom permission bits would not stop.
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
        blocker.close();
        // The failure has to come back as false, since that is how the caller learns that nothing
        // was stored.
        QVERIFY(!unwritable.setValues(QStringLiteral("Kalvo_V1"), QStringLiteral("Settings"),
                                      {{QStringLiteral("MainTop"), QStringLiteral("1")}}));
        // The planner's group reads back from the same file.
        QVERIFY(store.setValues(QStringLiteral("Kalvo_V1"), QStringLiteral("Planner"),
                                {{QStringLiteral("Floor"), QStringLiteral("60")}}));
        // Comparing the whole list also shows that MainLeft, written earlier to another group of
        // the same file, does not leak into this one.
        QCOMPARE(store.values(QStringLiteral("Kalvo_V1"), QStringLiteral("Planner")),
                 (SettingsStore::Values{{QStringLiteral("Floor"), QStringLiteral("60")}}));
    }
};

// Widgets need a QApplication, so it is built first and outlives the fixture. qExec() takes the
// arguments too, so single tests can be picked by name, and its result becomes the exit code,
// nonzero on failure.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ShellTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "shell_test.moc"
