#include "../main/stand_ins.h"

#include "ui/shell/shell.h"
#include "ui/shell/shell_texts.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QScreen>
#include <QTest>

#include <functional>

using namespace kalvo;

namespace {

class RecordingSettings : public SettingsStore {
public:
    bool setValues(const QString& application, const QString& section, const Values& values) override
    {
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

int visibleWindowsNamed(const QString& name)
{
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible())
            ++n;
    return n;
}

} // namespace

class ShellTest : public QObject {
    Q_OBJECT

    test::RecordingMessages m_messages;
    test::ScriptedSaveDialog m_dialog;
    RecordingSettings m_settings;
    std::unique_ptr<Shell> m_shell;

    MainWindow* startMain()
    {
        m_shell->start();
        QTest::mouseClick(m_shell->splash()->findChild<QPushButton*>(QStringLiteral("Start_Button")),
                          Qt::LeftButton);
        return m_shell->mainWindow();
    }

private slots:
    void init()
    {
        m_settings = {};
        m_shell = std::make_unique<Shell>(
            [this] {
                MainWindowServices services;
                services.messages = &m_messages;
                services.chart = std::make_unique<test::RecordingChart>();
                services.saveDialog = &m_dialog;
                return services;
            },
            m_settings);
    }
    void cleanup() { m_shell.reset(); }

    void startShowsTheSplashThenTheLoadedMainWindow()
    {
        m_shell->start();
        QPointer<SplashWindow> splash = m_shell->splash();
        QVERIFY(splash && splash->isVisible());
        QVERIFY(splash->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(!m_shell->mainWindow());
        QCOMPARE(splash->findChild<QPushButton*>(QStringLiteral("Start_Button"))->text(),
                 QStringLiteral("START"));
        QTest::mouseClick(splash->findChild<QPushButton*>(QStringLiteral("Start_Button")), Qt::LeftButton);
        QTRY_VERIFY(!splash); // deleted once its click has been delivered, never during it
        MainWindow* main = m_shell->mainWindow();
        QVERIFY(main && main->isVisible());
        QCOMPARE(main->result()->lineCount(), 6);
        // At the top left of the work area, so the list windows open beside it.
        QCOMPARE(main->frameGeometry().topLeft(), main->screen()->availableGeometry().topLeft());
    }

    void aboutIsModalAndClosesOnEnterAndEsc()
    {
        MainWindow* main = startMain();
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
            bool checked = false;
            m_shell->runAbout = [&](AboutWindow& about) {
                QCOMPARE(about.windowTitle(), QStringLiteral("About KALVO"));
                QVERIFY(about.isModal());
                QCOMPARE(about.parentWidget(), main);
                QVERIFY(about.findChild<QPlainTextEdit*>(QStringLiteral("Text1"))
                            ->toPlainText()
                            .startsWith(QStringLiteral("Kalvo Version 1.01\n")));
                about.show();
                QTest::keyClick(&about, key);
                QVERIFY(!about.isVisible());
                checked = true;
            };
            main->findChild<QAction*>(QStringLiteral("mnuHelpAbout"))->trigger();
            QVERIFY(checked);
        }
    }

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
        const QRect before = close->geometry();
        window->resize(window->width() + 120, window->height() + 80);
        QCOMPARE(close->geometry(), before);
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
        const QList<std::pair<QWidget*, std::function<void()>>> windows = {
            {m_shell->helpWindow(), [help] { help->trigger(); }},
            {main->viewAllWindow(),
             [main] { QTest::mouseClick(main->findChild<QPushButton*>(QStringLiteral("Call_grid")), Qt::LeftButton); }},
        };
        for (const auto& [window, reopen] : windows) {
            window->showMinimized();
            QVERIFY(window->isMinimized());
            reopen();
            QVERIFY2(!window->isMinimized(), qPrintable(window->objectName()));
            QVERIFY(window->isVisible());
        }
    }

    void aboutIsCentredOnItsOwnerAndHelpSitsAtItsPlace()
    {
        MainWindow* main = startMain();
        main->move(200, 150);
        m_shell->runAbout = [&](AboutWindow& about) {
            about.show();
            const QPoint off = about.frameGeometry().center() - main->frameGeometry().center();
            QVERIFY2(std::abs(off.x()) <= 1 && std::abs(off.y()) <= 1, "centres differ"); // integer halves
            about.close();
        };
        main->findChild<QAction*>(QStringLiteral("mnuHelpAbout"))->trigger();
        main->findChild<QAction*>(QStringLiteral("mnuHelpText"))->trigger();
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
        QPointer<QWidget> list = main->viewAllWindow();
        QPointer<QWidget> help = m_shell->helpWindow();
        QStringList closed;
        for (QWidget* w : {list.data(), help.data()})
            connect(w, &QObject::destroyed, this, [&closed, name = w->objectName()] { closed.append(name); });
        main->move(100, 60);
        main->findChild<QAction*>(QStringLiteral("mnuFileExit"))->trigger();
        QVERIFY(!list && !help);
        QCOMPARE(closed, (QStringList{QStringLiteral("Form2"), QStringLiteral("view_all")})); // newest first
        QVERIFY(!main->isVisible());
        const QRect outer = main->frameGeometry();
        QCOMPARE(m_settings.written,
                 (QStringList{QStringLiteral("Kalvo_V1/Settings/MainLeft=%1").arg(outer.left() * 15),
                              QStringLiteral("Kalvo_V1/Settings/MainTop=%1").arg(outer.top() * 15),
                              QStringLiteral("Kalvo_V1/Settings/MainWidth=%1").arg(outer.width() * 15),
                              QStringLiteral("Kalvo_V1/Settings/MainHeight=%1").arg(outer.height() * 15)}));
        QCOMPARE(m_settings.writes, 1);
    }

    void minimizedOrUnwritableStoreStillCloses()
    {
        MainWindow* main = startMain();
        main->showMinimized();
        main->close();
        QVERIFY(m_settings.written.isEmpty());
        QVERIFY(!main->isVisible());

        m_shell = nullptr;
        init();
        m_settings.writable = false;
        main = startMain();
        QVERIFY(main->close());
        QCOMPARE(m_settings.written.size(), 4);
    }

    void settingsGoToAnIniFile()
    {
        QTemporaryDir dir;
        QtSettingsStore store(dir.path());
        QVERIFY(store.setValues(QStringLiteral("Kalvo_V1"), QStringLiteral("Settings"),
                                {{QStringLiteral("MainLeft"), QStringLiteral("-60")}}));
        QSettings read(dir.filePath(QStringLiteral("Kalvo_V1.ini")), QSettings::IniFormat);
        QCOMPARE(read.value(QStringLiteral("Settings/MainLeft")).toString(), QStringLiteral("-60"));
        QtSettingsStore unwritable(dir.filePath(QStringLiteral("missing/deeper")));
        QFile blocker(dir.filePath(QStringLiteral("missing")));
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
        blocker.close();
        QVERIFY(!unwritable.setValues(QStringLiteral("Kalvo_V1"), QStringLiteral("Settings"),
                                      {{QStringLiteral("MainTop"), QStringLiteral("1")}}));
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ShellTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "shell_test.moc"
