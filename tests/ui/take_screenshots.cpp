// Takes the README's screenshots of the main window and the Spur Planner, as a user first sees them:
// run by scripts/screenshots under a virtual X server. Settings go to a temporary folder.
#include "support/main_stand_ins.h"
#include "support/planner_stand_ins.h"
#include "ui/planner/planner_window.h"
#include "ui/planner/search_panel.h"
#include "ui/shell/qt_platform.h"
#include "ui/shell/shell.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir config;
    kalvo::QtSettingsStore settings(config.path());
    kalvo::QtPlatform platform;
    kalvo::Shell shell([&] { return platform.mainWindowServices(); }, settings);
    shell.start();
    QTest::mouseClick(shell.splash()->findChild<QPushButton*>(QStringLiteral("Start_Button")),
                      Qt::LeftButton);
    kalvo::MainWindow* main = shell.mainWindow();
    for (auto [name, text] : {std::pair{"mxdata", "5"}, std::pair{"nxdata", "5"}}) {
        auto* field = main->findChild<QLineEdit*>(QLatin1String(name));
        field->setText(QLatin1String(text));
    }
    QTest::keyClick(main->findChild<QLineEdit*>(QStringLiteral("nxdata")), Qt::Key_Return);
    QTest::qWait(300);
    bool saved = main->grab().save(out.filePath(QStringLiteral("main-window.png")));

    main->findChild<QAction*>(QStringLiteral("mnuToolsPlanner"))->trigger();
    kalvo::PlannerWindow* planner = shell.plannerWindow();
    planner->resize(1280, 760);
    planner->findChild<QLineEdit*>(QStringLiteral("floor"))->setText(QStringLiteral("70"));
    planner->findChild<QTabWidget*>(QStringLiteral("plannerPanels"))->setCurrentIndex(1);
    QTest::qWait(300);
    saved = planner->grab().save(out.filePath(QStringLiteral("spur-planner.png"))) && saved;
    planner->findChild<QTabWidget*>(QStringLiteral("plannerPanels"))->setCurrentIndex(3);
    // Third order, where an FM receiver has clean IFs to show.
    planner->findChild<QLineEdit*>(QStringLiteral("ifOrder"))->setText(QStringLiteral("3"));
    planner->findChild<QPushButton*>(QStringLiteral("ifSearch"))->click();
    planner->findChild<QTableView*>(QStringLiteral("ifZonesList"))->selectRow(0);
    QTest::qWait(300);
    saved = planner->grab().save(out.filePath(QStringLiteral("if-search.png"))) && saved;
    // The tuned receiver's IF searched over 1..40: the exact map and the best IFs on a 5 kHz grid.
    planner->findChild<QTabWidget*>(QStringLiteral("plannerPanels"))->setCurrentIndex(8);
    for (auto [name, text] :
         {std::pair{"searchFrom", "1"}, std::pair{"searchTo", "40"}, std::pair{"searchStep", "0.005"}}) {
        auto* field = planner->findChild<QLineEdit*>(QLatin1String(name));
        field->setText(QLatin1String(text));
    }
    planner->findChild<QPushButton*>(QStringLiteral("searchRun"))->click();
    // The search runs in the background.
    for (auto* search = planner->findChild<kalvo::SearchPanel*>(QStringLiteral("searchPanel"));
         search->running();)
        QTest::qWait(20);
    planner->findChild<QTableView*>(QStringLiteral("searchRanked"))->selectRow(0);
    QTest::qWait(300);
    saved = planner->grab().save(out.filePath(QStringLiteral("search.png"))) && saved;
    // The design report of what the planner shows, as a PDF: scripts/screenshots turns its first page into
    // a picture.
    kalvo::ScriptedPlannerDialogs dialogs;
    dialogs.paths = {out.filePath(QStringLiteral("report.pdf"))};
    kalvo::MemoryPlannerStore store;
    kalvo::test::RecordingMessages messages;
    kalvo::PlatformServices services;
    services.files = &dialogs;
    services.settings = &store;
    services.messages = &messages;
    kalvo::PlannerWindow reporter(services);
    reporter.followInputs(planner->inputs());
    reporter.resize(1280, 760);
    QTest::qWait(300);
    reporter.exportReport();
    saved = messages.shown.isEmpty() && saved;
    // The pictures' edits are let go, so closing asks nothing.
    planner->setWindowModified(false);
    main->close();
    if (!saved)
        std::fprintf(stderr, "%s: the screenshots could not be written to %s\n", argv[0], argv[1]);
    return saved ? 0 : 1;
}
