#include "support/main_stand_ins.h"
#include "support/planner_stand_ins.h"
#include "support/text_recorder.h"
#include "support/typing.h"

#include "engine/input_parse.h"
#include "plan/converters.h"
#include "plan/design_diff.h"
#include "plan/oscillators.h"
#include "plan/plan_file.h"
#include "ui/planner/chain_chart.h"
#include "ui/planner/chain_panel.h"
#include "ui/planner/chart_area.h"
#include "ui/planner/design_mapping.h"
#include "ui/planner/filters_panel.h"
#include "ui/planner/if_zones_view.h"
#include "ui/planner/nyquist_chart.h"
#include "ui/planner/plan_chart.h"
#include "ui/planner/planner_window.h"
#include "ui/planner/responses_panel.h"
#include "ui/planner/search_panel.h"
#include "ui/planner/spectrum_view.h"
#include "ui/planner/tuning_panel.h"
#include "ui/planner/tuning_view.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QSvgRenderer>
#include <QTableView>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <map>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kalvo;

namespace {

const SpurInputs kInitial{44, 26, 40, 3, 3, ConversionMode::Down};

// (3, x) negligible, (2, 1) 40 dB, (2, 2) 50 dB, the wanted (1, 1) 0 dB.
const char* const kTable = "Pin_ref = -10\n99 99 99 99\n99 0 99 99\n99 40 50\n99,,99,99\n";

const ChartItem* itemOf(const PlanChart& chart, int m, int n)
{
    for (const ChartItem& item : chart.items())
        if (item.segment.product == plan::Product{m, n})
            return &item;
    return nullptr;
}

QString cell(const QAbstractItemView* list, int row, int column)
{
    return test::cellText(list, row, column);
}

int rows(const QAbstractItemView* list)
{
    return test::rowCount(list);
}

} // namespace

class PlannerTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    ScriptedPlannerDialogs m_dialogs;
    MemoryPlannerStore m_store;
    test::RecordingMessages m_messages;
    test::RecordingClipboard m_clipboard;
    PlatformServices services()
    {
        PlatformServices s;
        s.messages = &m_messages;
        s.files = &m_dialogs;
        s.clipboard = &m_clipboard;
        s.settings = &m_store;
        return s;
    }
    std::unique_ptr<PlannerWindow> m_planner;

    QString file(const QString& name, const QByteArray& text)
    {
        return test::writeFile(m_dir.path(), name, text);
    }
    template <class T> T* child(const char* name) { return m_planner->findChild<T*>(QLatin1String(name)); }

    // Until the chain planned in the background has come back.
    void settle() { QTRY_VERIFY_WITH_TIMEOUT(!m_planner->state().chainRunning(), 30000); }
    // Types into a field and commits it with Return, then lets a chain plan come back.
    void typeInto(QLineEdit* field, const QString& text)
    {
        test::enterInto(field, text);
        settle();
    }
    void typeIntoCell(QTableView* view, int row, int column, const QString& text)
    {
        test::typeIntoCell(view, row, column, text);
        settle();
    }

private slots:
    // The chain edited in its rows: paths follow each edit, a selected path is drawn, three mixers at most.
    void chainPanelPlansWhatIsTypedAndDrawsTheSelectedPath()
    {
        auto* tabs = child<QTabWidget>("plannerPanels");
        tabs->setCurrentIndex(7);
        QCOMPARE(child<QComboBox>("chartMode")->currentIndex(), 4);
        QCOMPARE(child<QStackedWidget>("chartStack")->currentWidget(), child<QWidget>("chainChart"));
        auto* stages = child<QTableView>("chainStages");
        auto* paths = child<QTableView>("chainPaths");
        QCOMPARE(rows(stages), 2);
        QVERIFY(rows(paths) > 1);
        QCOMPARE(cell(paths, 0, 0), QStringLiteral("(1,1)>(1,1)"));
        // Only the first mixer's second harmonic, at 15 dB, counts once a table says so.
        typeIntoCell(stages, 0, ChainStagesModel::Mx, QStringLiteral("2"));
        typeIntoCell(stages, 0, ChainStagesModel::Nx, QStringLiteral("0"));
        typeIntoCell(stages, 1, ChainStagesModel::Mx, QStringLiteral("1"));
        typeIntoCell(stages, 1, ChainStagesModel::Nx, QStringLiteral("1"));
        typeIntoCell(stages, 0, ChainStagesModel::Levels,
                     file(QStringLiteral("m1.txt"), "Pin_ref = -10\n99\n99\n15\n"));
        typeIntoCell(stages, 1, ChainStagesModel::Filter,
                     QStringLiteral("bandpass:ideal:f1=29000:f2=31000:floor=60"));
        typeInto(child<QLineEdit>("chainOutMin"), QStringLiteral("29000"));
        typeInto(child<QLineEdit>("chainOutMax"), QStringLiteral("31000"));
        pick("chainUnknown", 1);
        QCOMPARE(rows(paths), 2);
        QCOMPARE(cell(paths, 1, 0), QStringLiteral("(2,0)>(1,1)"));
        QCOMPARE(cell(paths, 1, 3), QStringLiteral("29500"));
        QCOMPARE(cell(paths, 1, 5), QStringLiteral("15"));
        // A mistake in a cell is refused and said; the rows keep their value.
        typeIntoCell(stages, 1, ChainStagesModel::Wanted, QStringLiteral("(2,1)"));
        QCOMPARE(cell(stages, 1, ChainStagesModel::Wanted), QStringLiteral("(1,1)"));
        QVERIFY(child<QLabel>("chainProblem")->text().contains(QStringLiteral("(2,1)")));
        // A refused chain keeps the paths shown and says why.
        typeIntoCell(stages, 0, ChainStagesModel::Wanted, QStringLiteral("(1,-1)"));
        QVERIFY(child<QLabel>("chainProblem")->text().contains(QStringLiteral("no positive output")));
        QCOMPARE(rows(paths), 2);
        typeIntoCell(stages, 0, ChainStagesModel::Wanted, QStringLiteral("(1,1)"));

        paths->setFocus();
        QTest::keyClick(paths, Qt::Key_Down);
        QTest::keyClick(paths, Qt::Key_Down);
        QCOMPARE(m_planner->chainChart().selected(), std::optional<std::size_t>(1));

        QTest::mouseClick(child<QPushButton>("chainAddStage"), Qt::LeftButton);
        QCOMPARE(rows(stages), 3);
        QTest::mouseClick(child<QPushButton>("chainAddStage"), Qt::LeftButton);
        QCOMPARE(rows(stages), 3);
        QVERIFY(child<QLabel>("chainProblem")->text().contains(QStringLiteral("three")));
        stages->setCurrentIndex(stages->model()->index(0, 0));
        QTest::mouseClick(child<QPushButton>("chainStageDown"), Qt::LeftButton);
        QCOMPARE(cell(stages, 1, ChainStagesModel::Lo), QStringLiteral("3050"));
        QTest::mouseClick(child<QPushButton>("chainRemoveStage"), Qt::LeftButton);
        QCOMPARE(rows(stages), 2);
        QCOMPARE(m_planner->chain().value()->stages.size(), std::size_t(2));

        // An LO's source typed into its cell and shown as typed; a mistake in it, or one the plan refuses, is
        // said.
        typeIntoCell(stages, 0, ChainStagesModel::Lo, QStringLiteral("3000"));
        typeIntoCell(stages, 0, ChainStagesModel::Source, QStringLiteral("x4 of 750, leaks 5:30 3:40"));
        const plan::LoSource source = m_planner->chain().value()->stages[0].source;
        QCOMPARE(source.kind, plan::LoSource::Kind::Multiplier);
        QCOMPARE(source.factor, 4);
        QCOMPARE(source.synth, 750.0);
        QCOMPARE(source.leaks.size(), std::size_t(2));
        QCOMPARE(cell(stages, 0, ChainStagesModel::Source), QStringLiteral("x4 of 750, leaks 5:30 3:40"));
        typeIntoCell(stages, 0, ChainStagesModel::Source, QStringLiteral("PLL 50, loop 0.5"));
        QVERIFY(child<QLabel>("chainProblem")->text().contains(QStringLiteral("PLL 50, loop 0.5, spur 60")));
        typeIntoCell(stages, 0, ChainStagesModel::Source, QStringLiteral("x4 of 700, leaks 5:30"));
        QVERIFY(child<QLabel>("chainProblem")->text().contains(QStringLiteral("is not the factor 4")));
        // The cell is read whole by the plan file's rules: nothing typed is dropped, nothing wraps.
        const std::pair<const char*, const char*> refused[] = {
            {"x4 of 3125, leaks 5:30 junk 3:", "not one of these forms"},
            {"x1e10 of 1", "source.factor"},
            {"x4 of 750, leaks 4:30", "source.leaks[0][0]"},
            {"PLL 0, loop 0.5, spur 60", "source.pd"},
        };
        for (const auto& [typed, words] : refused) {
            const plan::LoSource before = m_planner->chain().value()->stages[0].source;
            QVERIFY(!stages->model()->setData(stages->model()->index(0, ChainStagesModel::Source),
                                              QString::fromLatin1(typed)));
            QVERIFY2(child<QLabel>("chainProblem")->text().contains(QLatin1String(words)),
                     qPrintable(child<QLabel>("chainProblem")->text()));
            QCOMPARE(m_planner->chain().value()->stages[0].source, before);
        }
        QVERIFY(stages->model()->setData(stages->model()->index(0, ChainStagesModel::Source), QString()));
        settle();
        QCOMPARE(m_planner->chain().value()->stages[0].source.kind, plan::LoSource::Kind::Tone);
    }

    // Converter rows: a mixer then an ADC plans the ADC's folds, its cells are checked as they are typed,
    // and the Nyquist chart draws each harmonic where it lies and where it folds.
    void converterRowsPlanAndTheNyquistChartDrawsTheirFolds()
    {
        const QString json = file(QStringLiteral("sampled.json"),
                                  R"({"kalvo_plan": 1, "input": {"min": 1100, "max": 1150}, "stages": [)"
                                  R"({"lo": 1000, "wanted": [1, -1], "mx": 2, "nx": 2,)"
                                  R"( "levels": {"rows": [[99, 99, 99], [99, 0, 99], [99, 99, 40]]}},)"
                                  R"({"kind": "adc", "fs": 400, "harmonics": [70, 65]}]})");
        QVERIFY(m_planner->openPlan(json));
        settle();
        child<QTabWidget>("plannerPanels")->setCurrentIndex(7);
        auto* stages = child<QTableView>("chainStages");
        auto* paths = child<QTableView>("chainPaths");
        QCOMPARE(cell(stages, 1, ChainStagesModel::Kind), QStringLiteral("ADC"));
        QCOMPARE(cell(stages, 1, ChainStagesModel::Harmonics), QStringLiteral("70, 65"));
        QCOMPARE(cell(stages, 1, ChainStagesModel::Wanted), QString());
        QCOMPARE(stages->model()->headerData(1, Qt::Vertical).toString(), QStringLiteral("ADC 2"));
        QCOMPARE(stages->horizontalHeader()->visualIndex(ChainStagesModel::Kind), 0);
        QStringList found;
        for (int r = 0; r < rows(paths); ++r)
            found << cell(paths, r, 0);
        QVERIFY2(found.contains(QStringLiteral("(2,-2)>1fs-F")), qPrintable(found.join(u' ')));

        struct Refused {
            int column;
            QString text, words;
        };
        for (const Refused& r :
             {Refused{ChainStagesModel::Interleave, QStringLiteral("3"), QStringLiteral("1, 2, 4 or 8")},
              Refused{ChainStagesModel::Harmonics, QStringLiteral("70, loud"), QStringLiteral("HD2")},
              Refused{ChainStagesModel::Wanted, QStringLiteral("(1,1)"), QStringLiteral("no wanted")},
              Refused{ChainStagesModel::Kind, QStringLiteral("sampler"), QStringLiteral("sampler")}}) {
            typeIntoCell(stages, 1, r.column, r.text);
            QVERIFY2(child<QLabel>("chainProblem")->text().contains(r.words),
                     qPrintable(child<QLabel>("chainProblem")->text()));
        }
        QCOMPARE(cell(stages, 1, ChainStagesModel::Kind), QStringLiteral("ADC"));
        typeIntoCell(stages, 1, ChainStagesModel::Harmonics, QStringLiteral("70, ?, 80"));
        const std::vector<std::optional<double>> harmonics{70, std::nullopt, 80};
        QCOMPARE(m_planner->chain().value()->stages[1].sampling.harmonics, harmonics);
        // A DAC after a mixer takes no digital signal: refused with the reason, the paths kept.
        const int listed = rows(paths);
        typeIntoCell(stages, 1, ChainStagesModel::Kind, QStringLiteral("DAC"));
        QVERIFY(
            child<QLabel>("chainProblem")->text().contains(QStringLiteral("a DAC takes a digital signal")));
        QCOMPARE(rows(paths), listed);
        typeIntoCell(stages, 1, ChainStagesModel::Kind, QStringLiteral("ADC"));
        typeIntoCell(stages, 1, ChainStagesModel::Harmonics, QStringLiteral("70, 65"));

        child<QComboBox>("chartMode")->setCurrentIndex(ChartArea::Nyquist);
        auto* chart = child<NyquistChart>("nyquistChart");
        QCOMPARE(child<QStackedWidget>("chartStack")->currentWidget(), chart);
        const auto plan = m_planner->state().chain();
        QVERIFY(plan);
        const NyquistChart::Picture picture = NyquistChart::pictureOf(*plan);
        QCOMPARE(picture.stage, 1);
        QCOMPARE(picture.bands.size(), std::size_t(3));
        QCOMPARE(std::pair(picture.bands[0].foldFrom, picture.bands[0].foldTo), std::pair(100.0, 150.0));
        QCOMPARE(std::pair(picture.bands[1].foldFrom, picture.bands[1].foldTo), std::pair(100.0, 200.0));
        QCOMPARE(std::pair(picture.bands[2].foldFrom, picture.bands[2].foldTo), std::pair(0.0, 100.0));
        QCOMPARE(picture.bands[2].level.suppression, 65.0);
        QImage image(900, 560, QImage::Format_ARGB32);
        QPainter painter(&image);
        chart->render(painter, image.rect());
        QVERIFY(chart->titleText({}).contains(QStringLiteral("fs 400")));

        // A plan's clocks are kept through the panel, their responses listed after the paths; selecting one
        // draws no path.
        plan::PlanDocument withClock = *m_planner->chain().value();
        withClock.clocks = {{"ref", 20, {40, 45, 50, 55, 60, 65, 70}, 2}};
        m_planner->chain().setValue(withClock);
        emit m_planner->chain().changed();
        settle();
        QCOMPARE(m_planner->chain().value()->clocks, withClock.clocks);
        int clockRow = -1;
        for (int r = 0; r < rows(paths); ++r)
            if (cell(paths, r, 0) == QStringLiteral("ref*5"))
                clockRow = r;
        QVERIFY(clockRow >= 0);
        QCOMPARE(cell(paths, clockRow, 3), QStringLiteral("100"));
        paths->selectRow(clockRow);
        QCOMPARE(m_planner->chainChart().selected(), std::nullopt);

        // The Search panel maps the ADC's sample rate; the map is the plan's, the Nyquist chart shows its
        // clean zones, and Use This takes a pick into the ADC's fs as one step to undo.
        child<QTabWidget>("plannerPanels")->setCurrentIndex(8);
        child<QComboBox>("searchVaries")->setCurrentIndex(2);
        typeInto(child<QLineEdit>("searchFrom"), QStringLiteral("310"));
        typeInto(child<QLineEdit>("searchTo"), QStringLiteral("1200"));
        QCOMPARE(m_planner->design().search->varies, plan::SearchPart::Varies::ChainFs);
        QTest::mouseClick(child<QPushButton>("searchRun"), Qt::LeftButton);
        QTRY_VERIFY(!child<SearchPanel>("searchPanel")->running());
        const auto expected =
            plan::chainSampleRateMap({m_planner->state().chain()->request, 1, 310, 1200, 0});
        QVERIFY(expected);
        QCOMPARE(child<MarginMapView>("marginMap")->map().pieces.size(), expected->size());
        QCOMPARE(chart->sampleRates().size(), expected->size());
        auto* ranked = child<QTableView>("searchRanked");
        QVERIFY(rows(ranked) > 0);
        ranked->selectRow(0);
        const double pick = cell(ranked, 0, 5).toDouble();
        QTest::mouseClick(child<QPushButton>("searchUse"), Qt::LeftButton);
        settle();
        QVERIFY(std::fabs(m_planner->chain().value()->stages[1].lo - pick) < 1e-9 * pick);
        QCOMPARE(m_planner->findChild<QAction*>(QStringLiteral("actUndo"))->text(),
                 QStringLiteral("Undo chain.stages[1].fs"));

        // The chain's clock searched the same way: Use This sets its frequency.
        child<QComboBox>("searchVaries")->setCurrentIndex(3);
        typeInto(child<QLineEdit>("searchFrom"), QStringLiteral("1"));
        typeInto(child<QLineEdit>("searchTo"), QStringLiteral("30"));
        QTest::mouseClick(child<QPushButton>("searchRun"), Qt::LeftButton);
        QTRY_VERIFY(!child<SearchPanel>("searchPanel")->running());
        const auto clocks = plan::chainClockMap({m_planner->state().chain()->request, 0, 1, 30});
        QVERIFY(clocks);
        QCOMPARE(child<MarginMapView>("marginMap")->map().pieces.size(), clocks->size());
        QCOMPARE(chart->sampleRates().size(), std::size_t(0));
        ranked->selectRow(0);
        const double clockPick = cell(ranked, 0, 5).toDouble();
        QTest::mouseClick(child<QPushButton>("searchUse"), Qt::LeftButton);
        settle();
        QVERIFY(std::fabs(m_planner->chain().value()->clocks[0].f - clockPick) < 1e-9 * clockPick);
        QCOMPARE(m_planner->design().search->varies, plan::SearchPart::Varies::ChainClock);
    }

    // Opening a cell's editor and leaving it changes nothing: an inline table stays, nothing is marked.
    void leavingAnEditorUnchangedKeepsTheValueAndTheUnsavedMark()
    {
        const QString json = file(QStringLiteral("inline.json"),
                                  R"({"kalvo_plan": 1, "input": {"min": 2000, "max": 2050}, "stages": [)"
                                  R"({"lo": 3050, "wanted": [1, 1], "mx": 2, "nx": 2,)"
                                  R"( "levels": {"pin_ref": -10, "rows": [[99, 20], [30, 0], [15]]}}]})");
        QVERIFY(m_planner->openPlan(json));
        const plan::PlanDocument opened = *m_planner->chain().value();
        auto* stages = child<QTableView>("chainStages");
        child<QTabWidget>("plannerPanels")->setCurrentIndex(7);
        for (const int column :
             {int(ChainStagesModel::Levels), int(ChainStagesModel::Lo), int(ChainStagesModel::Gain)}) {
            stages->setFocus();
            stages->setCurrentIndex(stages->model()->index(0, column));
            QTest::keyClick(stages, Qt::Key_F2);
            QLineEdit* editor = nullptr;
            for (QLineEdit* e : stages->viewport()->findChildren<QLineEdit*>())
                if (e->isVisible())
                    editor = e;
            QVERIFY(editor);
            QTest::keyClick(editor, Qt::Key_Return);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        QCOMPARE(*m_planner->chain().value(), opened);
        QVERIFY(std::holds_alternative<plan::LevelTable>(m_planner->chain().value()->stages[0].levels));
        QVERIFY(!m_planner->isWindowModified());
    }

    // The whole design is one document: every part saved and opened back into its panel, every committed
    // edit a step to undo and redo by name, the unsaved mark following (gone back at the saved design).
    void aDesignIsSavedWholeAndEveryEditUndoneByName()
    {
        auto* undo = m_planner->findChild<QAction*>(QStringLiteral("actUndo"));
        auto* redo = m_planner->findChild<QAction*>(QStringLiteral("actRedo"));
        QVERIFY(!undo->isEnabled());
        const QString ifBefore = child<QLineEdit>("tuneIf")->text();
        typeInto(child<QLineEdit>("tuneIf"), QStringLiteral("10.8"));
        typeInto(child<QLineEdit>("sensitivity"), QStringLiteral("-105"));
        QVERIFY(m_planner->isWindowModified());
        QCOMPARE(undo->text(), QStringLiteral("Undo responses.sensitivity_dbm"));
        // The mixer follows the main window: an undo leaves its latest inputs where they are.
        const SpurInputs latest{45, 26, 40, 3, 3, ConversionMode::Down};
        m_planner->followInputs(latest);
        undo->trigger();
        QCOMPARE(m_planner->inputs().fo, latest.fo);
        QCOMPARE(child<QLineEdit>("sensitivity")->text(), QString());
        QCOMPARE(undo->text(), QStringLiteral("Undo tuning.if"));
        undo->trigger();
        QCOMPARE(child<QLineEdit>("tuneIf")->text(), ifBefore);
        QVERIFY(!m_planner->isWindowModified());
        redo->trigger();
        redo->trigger();
        QCOMPARE(child<QLineEdit>("tuneIf")->text(), QStringLiteral("10.8"));
        QCOMPARE(child<QLineEdit>("sensitivity")->text(), QStringLiteral("-105"));
        QVERIFY(!redo->isEnabled());

        // Saved, the file holds every part as the panels do, and the mixer the planner follows.
        const QString json = QDir(m_dir.path()).filePath(QStringLiteral("receiver.json"));
        m_dialogs.paths = {json};
        QVERIFY(m_planner->savePlanAs());
        QVERIFY(!m_planner->isWindowModified());
        const auto saved = plan::readDesignFile(json.toStdString());
        QVERIFY(saved.has_value());
        QCOMPARE(*saved, m_planner->design());
        QCOMPARE(saved->tuning->ifCentre, 10.8);
        QCOMPARE(saved->responses->sensitivity, std::optional<double>(-105));
        QCOMPARE(inputsOf(*saved->mixer).fo, latest.fo);
        QVERIFY(saved->chain && saved->levels);

        // Changed and opened again, every panel shows the saved design, and the history starts there.
        typeInto(child<QLineEdit>("tuneIf"), QStringLiteral("11"));
        typeIntoCell(child<QTableView>("levelGrid"), 2, 1, QStringLiteral("45"));
        QVERIFY(undo->text().startsWith(QStringLiteral("Undo levels.table.rows[2][1]")));
        QVERIFY(m_planner->openPlan(json));
        QCOMPARE(child<QLineEdit>("tuneIf")->text(), QStringLiteral("10.8"));
        QCOMPARE(m_planner->design(), *saved);
        QVERIFY(!m_planner->isWindowModified());
        QVERIFY(!undo->isEnabled());
    }

    // A transmitter typed on the Emissions panel is planned with the levels in use, listed the least margin
    // first and drawn; it is a part of the design, saved, undone and reported like every other.
    void aTransmitterIsPlannedListedAndKeptInTheDesign()
    {
        child<QTabWidget>("plannerPanels")->setCurrentIndex(9);
        auto* list = child<QTableView>("emissionsList");
        QVERIFY(!m_planner->design().emissions); // an empty panel is no part
        typeInto(child<QLineEdit>("emitFrom"), QStringLiteral("28"));
        typeInto(child<QLineEdit>("emitTo"), QStringLiteral("29.7"));
        typeInto(child<QLineEdit>("emitIf"), QStringLiteral("45"));
        typeInto(child<QLineEdit>("emitPower"), QStringLiteral("37"));
        typeInto(child<QLineEdit>("emitOutFilter"),
                 QStringLiteral("lowpass:chebyshev:order=5:fc=32:ripple=0.5"));
        typeInto(child<QLineEdit>("emitLimit"), QStringLiteral("43+10log(P)"));
        QVERIFY(list->model()->rowCount() > 0);
        const auto cell = [list](int row, int column) { return list->model()->index(row, column).data(); };
        bool found = false;
        double previous = -HUGE_VAL;
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            if (cell(row, 8).isValid()) { // the least margin first
                QVERIFY(cell(row, 8).toDouble() >= previous);
                previous = cell(row, 8).toDouble();
            }
            if (cell(row, 0).toInt() == 2 && cell(row, 1).toInt() == -1) {
                found = true;
                QCOMPARE(cell(row, 2).toDouble(), 15.3);
                QCOMPARE(cell(row, 3).toDouble(), 17.0);
            }
        }
        QVERIFY(found);
        const std::optional<plan::EmissionsPart> part = m_planner->design().emissions;
        QVERIFY(part && part->limitDbc == "43+10log(P)" && part->powerDbm == 37);
        // Its chart reads out the pointer, and its verdicts differ by lightness, not by hue alone.
        auto* chart = child<QWidget>("emissionsChart");
        chart->resize(640, 400);
        const QImage shot = chart->grab().toImage();
        const QPoint centre(300, 200);
        QHelpEvent help(QEvent::ToolTip, centre, chart->mapToGlobal(centre));
        QApplication::sendEvent(chart, &help);
        QVERIFY2(QToolTip::isVisible() &&
                     QToolTip::text().contains(QRegularExpression(QStringLiteral("[0-9]"))),
                 qPrintable(QToolTip::text()));
        QToolTip::hideText();
        int darkest = 255, palest = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (const QColor c = shot.pixelColor(x, y); c.hslSaturation() > 60 && c.blue() < c.red()) {
                    darkest = std::min(darkest, c.lightness());
                    palest = std::max(palest, c.lightness());
                }
        QVERIFY2(palest - darkest > 40, qPrintable(QStringLiteral("%1 to %2").arg(darkest).arg(palest)));

        // A mistake is said and keeps the list; undone, the limit comes back.
        const int rows = list->model()->rowCount();
        typeInto(child<QLineEdit>("emitLimit"), QStringLiteral("forty"));
        QVERIFY(child<QLabel>("emitError")->text().contains(QStringLiteral("N+10log(P)")));
        QCOMPARE(list->model()->rowCount(), rows);
        // Nor is the design without its transmitter saved meanwhile (nor one without its tuning).
        QVERIFY(!m_planner->savePlanAs());
        QVERIFY(m_messages.shown.last().contains(QStringLiteral("Emissions panel has a mistake")));
        const QString ifKept = child<QLineEdit>("tuneIf")->text();
        typeInto(child<QLineEdit>("tuneIf"), QStringLiteral("ten"));
        QVERIFY(!m_planner->savePlanAs());
        QVERIFY(m_messages.shown.last().contains(QStringLiteral("Tuning panel has a mistake")));
        typeInto(child<QLineEdit>("tuneIf"), ifKept);
        typeInto(child<QLineEdit>("emitLimit"), QStringLiteral("50"));
        auto* undo = m_planner->findChild<QAction*>(QStringLiteral("actUndo"));
        QCOMPARE(undo->text(), QStringLiteral("Undo emissions.limit.dbc"));
        undo->trigger();
        QCOMPARE(child<QLineEdit>("emitLimit")->text(), QStringLiteral("43+10log(P)"));
        QVERIFY(child<QLabel>("emitError")->text().isEmpty());

        // Saved and opened again it is the same; the report has its table and chart.
        const QString json = QDir(m_dir.path()).filePath(QStringLiteral("transmitter.json"));
        m_dialogs.paths = {json};
        QVERIFY(m_planner->savePlanAs());
        typeInto(child<QLineEdit>("emitFrom"), QStringLiteral("27"));
        QVERIFY(m_planner->openPlan(json));
        QCOMPARE(child<QLineEdit>("emitFrom")->text(), QStringLiteral("28"));
        QCOMPARE(m_planner->design().emissions, part);
        const QString page = QDir(m_dir.path()).filePath(QStringLiteral("transmitter.html"));
        m_dialogs.paths = {page};
        m_planner->findChild<QAction*>(QStringLiteral("actExportReport"))->trigger();
        QFile html(page);
        QVERIFY(html.open(QIODevice::ReadOnly));
        QVERIFY(html.readAll().contains("<h2>emissions</h2>\n<svg"));
    }

    // Spurs measured on the bench, typed, are named by the tuned receiver's IF and LO that make them.
    void measuredSpursAreIdentifiedFromTheTunedReceiver()
    {
        typeInto(child<QLineEdit>("tuneFrom"), QStringLiteral("28"));
        typeInto(child<QLineEdit>("tuneTo"), QStringLiteral("29.7"));
        typeInto(child<QLineEdit>("tuneIf"), QStringLiteral("45"));
        child<QTabWidget>("plannerPanels")->setCurrentIndex(10);
        auto* list = child<QTableView>("identifyList");
        child<QLineEdit>("identifySpurs")->setText(QStringLiteral("17.000@28.000, 16.850@28.150"));
        QTest::mouseClick(child<QPushButton>("identifyRun"), Qt::LeftButton);
        QCOMPARE(rows(list), 1);
        QCOMPARE(cell(list, 0, 4), QStringLiteral("2IF-LO"));
        child<QLineEdit>("identifySpurs")->setText(QStringLiteral("17.000"));
        QTest::mouseClick(child<QPushButton>("identifyRun"), Qt::LeftButton);
        QVERIFY(child<QLabel>("identifyError")->text().contains(QStringLiteral("F@FT")));
        QCOMPARE(rows(list), 1);
        // The candidate chosen is drawn on the tuning chart; a new identification takes it away.
        child<QLineEdit>("identifySpurs")->setText(QStringLiteral("17.000@28.000, 16.850@28.150"));
        QTest::mouseClick(child<QPushButton>("identifyRun"), Qt::LeftButton);
        TuningChart& chart = m_planner->tuningChart();
        list->selectRow(0);
        QVERIFY(chart.candidate());
        QCOMPARE(std::pair(chart.candidate()->m, chart.candidate()->n[0]), std::pair(2, -1));
        // A right-click on the chart adds the spur under the pointer, at its tuning, and identifies again.
        chart.repaint();
        QTest::mouseClick(&chart, Qt::RightButton, {}, chart.rect().center());
        const QString typed = child<QLineEdit>("identifySpurs")->text();
        QVERIFY2(typed.startsWith(QStringLiteral("17.000@28.000, 16.850@28.150, ")) && typed.count(u'@') == 3,
                 qPrintable(typed));
        QVERIFY(!chart.candidate());
    }

    // The Search panel maps the tuned receiver's IF or the chain's first LO; Use This takes the candidate
    // selected into the design as one step to undo.
    void aSearchRanksCandidatesAndUseThisTakesOneIntoTheDesign()
    {
        child<QTabWidget>("plannerPanels")->setCurrentIndex(8);
        auto* ranked = child<QTableView>("searchRanked");
        auto* use = child<QPushButton>("searchUse");
        typeInto(child<QLineEdit>("searchFrom"), QStringLiteral("20"));
        typeInto(child<QLineEdit>("searchTo"), QStringLiteral("40"));
        // The search is a part of the design, each value a step of its own.
        QCOMPARE(m_planner->findChild<QAction*>(QStringLiteral("actUndo"))->text(),
                 QStringLiteral("Undo search.range[1]"));
        QCOMPARE(m_planner->design().search->from, 20.0);
        QTest::mouseClick(child<QPushButton>("searchRun"), Qt::LeftButton);
        QTRY_VERIFY(!child<SearchPanel>("searchPanel")->running());
        QVERIFY(rows(ranked) > 0);
        QVERIFY(!use->isEnabled());
        // The best candidate is the first, and the map drawn holds every piece of the planned map.
        const plan::IfMapOutcome expected = plan::planIfMap({m_planner->state().tuning()->request, 20, 40});
        QCOMPARE(child<MarginMapView>("marginMap")->map().pieces.size(), (*expected)->pieces.size());
        const auto best = plan::rankedCandidates((*expected)->pieces, {});
        ranked->selectRow(0);
        QTest::mouseClick(use, Qt::LeftButton);
        settle();
        QCOMPARE(m_planner->state().tuning()->request.ifCentre, best.front().pick);
        QCOMPARE(m_planner->findChild<QAction*>(QStringLiteral("actUndo"))->text(),
                 QStringLiteral("Undo tuning.if"));

        // The chain's first LO: the second follows, so LO1 + LO2 stays 28550 for the example's (1,1)>(1,1).
        child<QComboBox>("searchVaries")->setCurrentIndex(1);
        typeInto(child<QLineEdit>("searchFrom"), QStringLiteral("2900"));
        typeInto(child<QLineEdit>("searchTo"), QStringLiteral("3200"));
        QTest::mouseClick(child<QPushButton>("searchRun"), Qt::LeftButton);
        QTRY_VERIFY(!child<SearchPanel>("searchPanel")->running());
        QVERIFY(rows(ranked) > 0);
        ranked->selectRow(0);
        const double pick = cell(ranked, 0, 5).toDouble();
        QTest::mouseClick(use, Qt::LeftButton);
        settle();
        const auto stages = m_planner->chain().value()->stages;
        QCOMPARE(stages[0].lo + stages[1].lo, 28550.0);
        QVERIFY(std::fabs(stages[0].lo - pick) < 1e-9 * pick);
        // A range upside down is said beside its field, and nothing is searched.
        typeInto(child<QLineEdit>("searchTo"), QStringLiteral("100"));
        QTest::mouseClick(child<QPushButton>("searchRun"), Qt::LeftButton);
        QTRY_VERIFY(!child<SearchPanel>("searchPanel")->running());
        QVERIFY(!child<QLabel>("searchToError")->text().isEmpty());
    }

    // The Search and Identify panels once made their message hidden: refusals, "Searching..." and
    // "cancelled" were never seen. Every one is shown in the panel.
    void everyStateAndRefusalOfSearchAndIdentifyIsSeen()
    {
        child<QTabWidget>("plannerPanels")->setCurrentIndex(8);
        auto* said = child<QLabel>("searchError");
        typeInto(child<QLineEdit>("searchFrom"), QStringLiteral("0"));
        typeInto(child<QLineEdit>("searchTo"), QStringLiteral("40"));
        QTest::mouseClick(child<QPushButton>("searchRun"), Qt::LeftButton);
        QVERIFY(!said->isHidden() && said->text() == QStringLiteral("Searching..."));
        QTRY_VERIFY(!child<SearchPanel>("searchPanel")->running());
        QVERIFY2(!said->isHidden() && said->text().contains(QStringLiteral("must lie above")),
                 qPrintable(said->text()));
        typeInto(child<QLineEdit>("searchFrom"), QStringLiteral("20"));
        QTest::mouseClick(child<QPushButton>("searchRun"), Qt::LeftButton);
        QTRY_VERIFY(!child<SearchPanel>("searchPanel")->running());
        QVERIFY(said->isHidden()); // a map found: nothing to say
        child<QTabWidget>("plannerPanels")->setCurrentIndex(10);
        child<QLineEdit>("identifySpurs")->setText(QStringLiteral("17.000"));
        QTest::mouseClick(child<QPushButton>("identifyRun"), Qt::LeftButton);
        auto* identify = child<QLabel>("identifyError");
        QVERIFY2(!identify->isHidden() && identify->text().contains(QStringLiteral("F@FT")),
                 qPrintable(identify->text()));
        // A transmitter tuned upside down is refused in words, not left as "Fill in the transmitter".
        child<QTabWidget>("plannerPanels")->setCurrentIndex(9);
        typeInto(child<QLineEdit>("emitFrom"), QStringLiteral("29.7"));
        typeInto(child<QLineEdit>("emitTo"), QStringLiteral("28"));
        typeInto(child<QLineEdit>("emitIf"), QStringLiteral("45"));
        typeInto(child<QLineEdit>("emitPower"), QStringLiteral("37"));
        typeInto(child<QLineEdit>("emitLimit"), QStringLiteral("43"));
        auto* emitted = child<QLabel>("emitError");
        QVERIFY2(!emitted->isHidden() && emitted->text().contains(QStringLiteral("T0 at most T1")),
                 qPrintable(emitted->text()));
    }

    // File > Compare With says what differs from a plan file: the inputs, then the results that moved.
    void compareWithNamesTheInputsAndResultsThatDiffer()
    {
        const QString json = QDir(m_dir.path()).filePath(QStringLiteral("base.json"));
        m_dialogs.paths = {json};
        QVERIFY(m_planner->savePlanAs());
        typeInto(child<QLineEdit>("tuneIf"), QStringLiteral("10.9"));
        m_dialogs.paths = {json};
        m_planner->findChild<QAction*>(QStringLiteral("actCompareWith"))->trigger();
        const QString said = m_messages.shown.last();
        QVERIFY2(said.contains(QStringLiteral("input tuning.if: 10.9 -> 10.7")), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("tuning ")), qPrintable(said));
    }

    // Opening a design once kept the grid's table (the example's) while naming the design's file, and read a
    // Touchstone filter named without "file:" as none, from the working folder; a table loaded from the
    // design's own folder was saved by its absolute name.
    void openingADesignReadsEveryFileItNamesFromItsFolder()
    {
        file(QStringLiteral("mixer.txt"), "Pin_ref = -10\n99 26\n24 7\n");
        file(QStringLiteral("rf.s2p"), "# MHz S DB R 50\n1 0 0 -30 0 0 0 0 0\n5000 0 0 -30 0 0 0 0 0\n");
        const QString design =
            file(QStringLiteral("design.json"), R"({"kalvo_plan": 2, "levels": {"table": "mixer.txt"},)"
                                                R"( "filters": {"if": "rf.s2p"}})");
        m_messages.unsavedAnswer = MessageBoxes::UnsavedChoice::Discard;
        QVERIFY(m_planner->openPlan(design));
        QCOMPARE(m_planner->plan()->request.levels.table->at(1, 1), std::optional<double>(7));
        QCOMPARE(child<QComboBox>("ifFilterKind")->currentIndex(), 2);
        QVERIFY2(m_planner->state().postFilter(), qPrintable(child<QLabel>("ifFilterError")->text()));
        QCOMPARE(QString::fromStdString(m_planner->state().postFilter()->path()),
                 QDir(m_dir.path()).filePath(QStringLiteral("rf.s2p")));
        // Saved unedited, the names are as they were; a table chosen beside it is named from its folder.
        QVERIFY(m_planner->savePlan());
        QCOMPARE(plan::readDesignFile(design.toStdString())->filters->ifFilter, std::string("rf.s2p"));
        QVERIFY(m_planner->loadTableFile(file(QStringLiteral("other.txt"), kTable)));
        QVERIFY(m_planner->savePlan());
        QCOMPARE(std::get<std::string>(plan::readDesignFile(design.toStdString())->levels->table),
                 std::string("other.txt"));
        // One whose table does not read is not opened over the design shown.
        const QString broken =
            file(QStringLiteral("broken.json"), R"({"kalvo_plan": 2, "levels": {"table": "none.txt"}})");
        QVERIFY(!m_planner->openPlan(broken));
        QVERIFY(m_messages.shown.last().contains(QStringLiteral("levels.table")));
        QCOMPARE(m_planner->planPath(), design);
        m_messages.unsavedAnswer.reset();
    }

    // The Nyquist chart once drew HD3 at its table level without the drive (60 dB where the plan lists 20)
    // and placed every fold on a round axis instead of [0, fs/2] (fs 245.76: the wanted 70..80 drawn at
    // 61.5..70).
    void theNyquistChartDrawsThePlansLevelsAndEachFoldWhereItIs()
    {
        for (const char* fs : {"245.76", "265"}) {
            const auto document = plan::parsePlan(
                std::string(R"({"kalvo_plan": 1, "input": {"min": 70, "max": 80, "drive_dbm": 10},)") +
                R"( "stages": [{"kind": "adc", "fs": )" + fs +
                R"(, "harmonics": [60, 60, 60], "pin_ref": -10}], "output": {"min": 0, "max": 120}})");
            QVERIFY2(document, document ? "" : document.error().text.c_str());
            const auto planned = plan::planFile({*document, m_dir.path().toStdString()});
            QVERIFY2(planned, planned ? "" : planned.error().text.c_str());
            const NyquistChart::Picture picture = NyquistChart::pictureOf(**planned);
            QCOMPARE(picture.bands.size(), std::size_t(4));
            QCOMPARE(picture.bands[2].k, 3);
            QCOMPARE(picture.bands[2].level.suppression, 20.0); // 60 - (3 - 1)(10 - -10)
            NyquistChart chart;
            chart.setPlan(*planned, QStringLiteral("MHz"));
            QImage image(900, 560, QImage::Format_ARGB32);
            QPainter painter(&image);
            chart.render(painter, image.rect());
            const NyquistChart::Drawn& drawn = chart.drawn();
            QCOMPARE(drawn.folds.size(), picture.bands.size());
            const double half = picture.fs / 2;
            for (std::size_t i = 0; i < picture.bands.size(); ++i) {
                const auto at = [&](double f) { return drawn.zone.left() + f / half * drawn.zone.width(); };
                QVERIFY2(std::fabs(drawn.folds[i].left() - at(picture.bands[i].foldFrom)) < 0.5 &&
                             std::fabs(drawn.folds[i].right() - at(picture.bands[i].foldTo)) < 0.5,
                         qPrintable(QStringLiteral("fs %1, band %2").arg(QLatin1String(fs)).arg(i)));
            }
        }
    }

    // A design's Mx 2 and Nx 7 were once shown as order 7 and saved as 7 and 7 (19 responses instead of 2).
    void aDesignsSeparateHarmonicLimitsStaySeparate()
    {
        const QString design = file(
            QStringLiteral("limits.json"),
            R"({"kalvo_plan": 2, "tuning": {"band": [88, 108], "if": 10.7, "bandwidth": 0.2, "side": "high",)"
            R"( "mx": 2, "nx": 7}, "emissions": {"band": [28, 29.7], "if": 45, "side": "high", "mx": 3,)"
            R"( "nx": 5, "power_dbm": 37, "limit": {"dbc": 43}}})");
        m_messages.unsavedAnswer = MessageBoxes::UnsavedChoice::Discard;
        QVERIFY(m_planner->openPlan(design));
        m_messages.unsavedAnswer.reset();
        QCOMPARE(child<QLineEdit>("tuneOrder")->text(), QStringLiteral("7"));
        const auto tuned = m_planner->state().tuning();
        QVERIFY(tuned);
        QCOMPARE(std::pair(tuned->request.mx, tuned->request.nx), std::pair(2, 7));
        QVERIFY(m_planner->savePlan());
        const auto saved = plan::readDesignFile(design.toStdString());
        QCOMPARE(std::pair(saved->tuning->mx, saved->tuning->nx), std::pair(2, 7));
        QCOMPARE(std::pair(saved->emissions->mx, saved->emissions->nx), std::pair(3, 5));
        // An order typed is both limits.
        typeInto(child<QLineEdit>("tuneOrder"), QStringLiteral("4"));
        QCOMPARE(std::pair(m_planner->design().tuning->mx, m_planner->design().tuning->nx), std::pair(4, 4));
    }

    // Open and Save once changed a design no one edited: the responses' mask, the chain's path limit and an
    // unknown cell (saved as negligible) were dropped or changed. Saved unedited, every part it holds is
    // written back equal.
    void aDesignOpenedAndSavedUneditedIsWrittenBackEqual()
    {
        file(QStringLiteral("mask.txt"), "1 40\n5000 40\n");
        const QString design = file(
            QStringLiteral("whole.json"),
            R"({"kalvo_plan": 2, "mixer": {"lo": 1000, "in_min": 1100, "in_max": 1200, "mx": 3, "nx": 3},)"
            R"( "levels": {"table": {"pin_ref": -10, "rows": [[99, 26, 35], [24, 0, null, 15]]}},)"
            R"( "responses": {"sensitivity_dbm": -110, "span": [1, 5000], "mask": "mask.txt"},)"
            R"( "chain": {"input": {"min": 2000, "max": 2050}, "path_limit": 40,)"
            R"( "stages": [{"lo": 1800, "wanted": [1, -1], "mx": 2, "nx": 2}]}})");
        m_messages.unsavedAnswer = MessageBoxes::UnsavedChoice::Discard;
        QVERIFY(m_planner->openPlan(design));
        m_messages.unsavedAnswer.reset();
        settle();
        QCOMPARE(child<QLineEdit>("responsesMask")->text(), QStringLiteral("mask.txt"));
        QCOMPARE(cell(child<QTableView>("levelGrid"), 1, 2), QStringLiteral("?")); // unknown, not negligible
        QVERIFY(m_planner->state().responses() && m_planner->state().responses()->request.mask);
        // Replanned, the mask is not read again while it stays as it was.
        const std::size_t reads = m_planner->state().files().reads();
        typeInto(child<QLineEdit>("sensitivity"), QStringLiteral("-111"));
        QCOMPARE(m_planner->state().files().reads(), reads);
        typeInto(child<QLineEdit>("sensitivity"), QStringLiteral("-110"));
        const QString again = QDir(m_dir.path()).filePath(QStringLiteral("again.json"));
        m_dialogs.paths = {again};
        QVERIFY(m_planner->savePlanAs());
        const auto before = plan::readDesignFile(design.toStdString());
        const auto after = plan::readDesignFile(again.toStdString());
        QVERIFY(before && after);
        QStringList said;
        for (const plan::InputChange& c : plan::inputChanges(*before, *after))
            if (!c.before.empty()) // a part of its own; those the planner adds are another matter
                said << QString::fromStdString(c.path + ": " + c.before + " -> " + c.after);
        QVERIFY2(said.isEmpty(), qPrintable(said.join(u'\n')));
    }

    // Saved into another folder, the design's relative file names still name the same files.
    void saveAsElsewhereKeepsItsFilesFound()
    {
        file(QStringLiteral("stage.txt"), kTable);
        const QString json =
            file(QStringLiteral("here.json"),
                 R"({"kalvo_plan": 1, "input": {"min": 2000, "max": 2050}, "stages": [)"
                 R"({"lo": 1800, "wanted": [1, -1], "mx": 2, "nx": 2, "levels": "stage.txt"}]})");
        QVERIFY(m_planner->openPlan(json));
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("elsewhere")));
        const QString there = QDir(m_dir.path()).filePath(QStringLiteral("elsewhere/there.json"));
        m_dialogs.paths = {there};
        QVERIFY(m_planner->savePlanAs());
        const auto saved = plan::readDesignFile(there.toStdString());
        QVERIFY(saved.has_value());
        QCOMPARE(std::get<std::string>(saved->chain->stages[0].levels), std::string("../stage.txt"));
        QCOMPARE(std::get<std::string>(m_planner->chain().value()->stages[0].levels),
                 std::string("../stage.txt"));
        settle();
        QVERIFY(m_planner->state().chain()); // the table is found from the new folder
        QVERIFY(!m_planner->isWindowModified());
    }

    // File > Export Report writes the design as one page, each part with the planner's own chart inline.
    void exportReportWritesEveryPartWithItsChart()
    {
        const QString path = QDir(m_dir.path()).filePath(QStringLiteral("review"));
        m_dialogs.paths = {path};
        m_planner->findChild<QAction*>(QStringLiteral("actExportReport"))->trigger();
        QFile page(path + QStringLiteral(".html"));
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(page.readAll());
        QVERIFY(html.startsWith(QStringLiteral("<!DOCTYPE html>")));
        for (const char* part : {"<h2>chain</h2>\n<svg", "<h2>responses</h2>\n<svg", "<h2>tuning</h2>\n<svg",
                                 "<h2>if-search</h2>\n<svg"})
            QVERIFY2(html.contains(QLatin1String(part)), part);
        QVERIFY(html.contains(QStringLiteral("class=\"worst\"")));
        QVERIFY(!html.contains(QStringLiteral("src=")) &&
                !html.contains(QStringLiteral("<link"))); // self-contained

        // As a PDF, the same page on A4 with the charts as pictures; another ending is refused, said.
        const QString pdf = QDir(m_dir.path()).filePath(QStringLiteral("review.pdf"));
        m_dialogs.paths = {pdf, QDir(m_dir.path()).filePath(QStringLiteral("review.txt"))};
        m_planner->findChild<QAction*>(QStringLiteral("actExportReport"))->trigger();
        QFile paper(pdf);
        QVERIFY(paper.open(QIODevice::ReadOnly));
        const QByteArray bytes = paper.readAll();
        QVERIFY(bytes.startsWith("%PDF-"));
        QVERIFY(bytes.count("/Subtype /Image") >= 4);
        m_planner->findChild<QAction*>(QStringLiteral("actExportReport"))->trigger();
        QVERIFY(m_messages.shown.last().contains(QStringLiteral(".html or .pdf")));
        QVERIFY(!QFile::exists(QDir(m_dir.path()).filePath(QStringLiteral("review.txt"))));
    }

    // Unsaved work is copied beside the settings; after a crash the copy is offered, a clean close removes
    // it, and one that does not read is kept aside and said, never deleted.
    void unsavedWorkIsKeptAndOfferedAfterACrash()
    {
        m_store.where = m_dir.path();
        m_planner = std::make_unique<PlannerWindow>(services());
        const QString copy = m_planner->recoveryPath();
        QVERIFY(copy.startsWith(QDir(m_dir.path()).filePath(QStringLiteral("Kalvo_V1-planner-recovery"))));
        m_planner->keepRecoveryCopy();
        QVERIFY(!QFile::exists(copy)); // nothing unsaved, nothing kept
        typeInto(child<QLineEdit>("tuneIf"), QStringLiteral("12.5"));
        m_planner->keepRecoveryCopy();
        QVERIFY(QFile::exists(copy));
        m_planner.reset(); // gone without closing, as in a crash
        const qsizetype asked = m_messages.asked.size();
        m_planner = std::make_unique<PlannerWindow>(services());
        QCOMPARE(m_messages.asked.size(), asked + 1);
        QVERIFY(m_messages.asked.last().contains(QStringLiteral("did not close cleanly")));
        QVERIFY(m_messages.askedYesByDefault.last()); // Enter keeps the work
        QCOMPARE(child<QLineEdit>("tuneIf")->text(), QStringLiteral("12.5"));
        QVERIFY(m_planner->isWindowModified());
        QVERIFY(!QFile::exists(copy)); // taken over by this planner's own copy
        QVERIFY(QFile::exists(m_planner->recoveryPath()));
        QVERIFY(m_planner->close()); // the unsaved design let go (the stand-in answers yes)
        QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("Kalvo_V1-planner-recovery*.json")}).size(), 0);

        const QString old = QDir(m_dir.path()).filePath(QStringLiteral("Kalvo_V1-planner-recovery.json"));
        QFile broken(old);
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("{\"kalvo_plan\": 2, \"tuning\": 7}");
        broken.close();
        m_planner = std::make_unique<PlannerWindow>(services());
        QVERIFY(m_messages.shown.last().contains(QStringLiteral("does not read")));
        QVERIFY(!QFile::exists(old));
        QCOMPARE(QDir(m_dir.path())
                     .entryList({QStringLiteral("Kalvo_V1-planner-recovery.json.unreadable-*")})
                     .size(),
                 1);
    }

    // A copy once recorded no document: after a crash while B was edited, the start restored A (the plan
    // last closed cleanly) with B's values under A's name, and Save wrote them into A; and two planners
    // shared one copy, the second offering the first's live copy as a crash.
    void aRecoveredCopyIsItsOwnDocumentAndALiveOneIsNeverOffered()
    {
        m_store.where = m_dir.path();
        const QString a = file(QStringLiteral("a.json"), R"({"kalvo_plan": 2, "tuning": {"band": [88, 108],)"
                                                         R"( "if": 10.7, "bandwidth": 0.2, "side": "high",)"
                                                         R"( "order": 3}})");
        const QString b = file(QStringLiteral("b.json"), R"({"kalvo_plan": 2, "tuning": {"band": [88, 108],)"
                                                         R"( "if": 21.4, "bandwidth": 0.2, "side": "high",)"
                                                         R"( "order": 3}})");
        m_planner = std::make_unique<PlannerWindow>(services());
        QVERIFY(m_planner->openPlan(a));
        m_planner->saveSettings(); // A is the plan last open
        QVERIFY(m_planner->openPlan(b));
        typeInto(child<QLineEdit>("tuneIf"), QStringLiteral("30"));
        m_planner->keepRecoveryCopy();
        // A second planner while the first runs: the first's copy is no crash of its.
        const qsizetype asked = m_messages.asked.size();
        {
            PlannerWindow second(services());
            QCOMPARE(m_messages.asked.size(), asked);
        }
        QVERIFY(QFile::exists(m_planner->recoveryPath()));
        m_planner.reset(); // the crash, while B is edited
        m_planner = std::make_unique<PlannerWindow>(services());
        QCOMPARE(m_messages.asked.size(), asked + 1);
        QVERIFY2(m_messages.asked.last().contains(QStringLiteral("b.json")),
                 qPrintable(m_messages.asked.last()));
        QCOMPARE(m_planner->planPath(), b);
        QCOMPARE(child<QLineEdit>("tuneIf")->text(), QStringLiteral("30"));
        QVERIFY(m_planner->isWindowModified());
        QVERIFY(m_planner->savePlan());
        QCOMPARE(plan::readDesignFile(b.toStdString())->tuning->ifCentre, 30.0);
        QCOMPARE(plan::readDesignFile(a.toStdString())->tuning->ifCentre, 10.7);
    }

    // A link planted at the copy's name once had its target replaced; a copy that cannot be written was
    // never said.
    void theRecoveryCopyNeverFollowsALinkAndAFailureIsSaidOnce()
    {
        m_store.where = m_dir.path();
        const QString victim = QDir(m_dir.path()).filePath(QStringLiteral("victim.txt"));
        QFile target(victim);
        QVERIFY(target.open(QIODevice::WriteOnly));
        target.write("kept");
        target.close();
        m_planner = std::make_unique<PlannerWindow>(services());
        const QString copy = m_planner->recoveryPath();
        QVERIFY(QFile::link(victim, copy)); // planted while the planner runs
        typeInto(child<QLineEdit>("tuneIf"), QStringLiteral("12.5"));
        m_planner->keepRecoveryCopy();
        QVERIFY(!QFileInfo(copy).isSymLink());
        QVERIFY(QFileInfo(copy).isFile());
        QVERIFY(target.open(QIODevice::ReadOnly));
        QCOMPARE(target.readAll(), QByteArray("kept"));
        target.close();
        QVERIFY(m_planner->close());
        // A folder in the copy's place: said once, however often the copy is tried.
        m_planner = std::make_unique<PlannerWindow>(services());
        QVERIFY(QDir().mkdir(m_planner->recoveryPath()));
        const qsizetype before = m_messages.shown.size();
        typeInto(child<QLineEdit>("tuneIf"), QStringLiteral("13"));
        m_planner->keepRecoveryCopy();
        typeInto(child<QLineEdit>("tuneIf"), QStringLiteral("14"));
        m_planner->keepRecoveryCopy();
        QCOMPARE(m_messages.shown.size(), before + 1);
        QVERIFY(m_messages.shown.last().contains(QStringLiteral("No copy of the unsaved design")));
        const QString folder = m_planner->recoveryPath();
        QVERIFY(m_planner->close());
        QDir().rmdir(folder);
    }

    // Plans are saved, reopened identical, and never dropped or overwritten half-way without a word.
    void planFilesSaveReopenAndGuardUnsavedChanges()
    {
        QVERIFY(!m_planner->isWindowModified());
        typeInto(child<QLineEdit>("chainDrive"), QStringLiteral("-4"));
        QVERIFY(m_planner->isWindowModified());
        const QString path = QDir(m_dir.path()).filePath(QStringLiteral("two-stage"));
        const QString json = path + QStringLiteral(".json");
        m_dialogs.paths = {path};
        m_planner->findChild<QAction*>(QStringLiteral("actSavePlan"))->trigger();
        QCOMPARE(m_planner->planPath(), json);
        QVERIFY(!m_planner->isWindowModified());
        QVERIFY(m_planner->windowTitle().startsWith(QStringLiteral("two-stage.json")));
        const plan::PlanDocument saved = *m_planner->chain().value();
        QCOMPARE(plan::readPlanFile(json.toStdString()).value(), saved);

        // Unsaved changes are asked about; "no" keeps them, and the window stays open.
        typeInto(child<QLineEdit>("chainInMax"), QStringLiteral("2060"));
        m_messages.answer = false;
        QVERIFY(!m_planner->newPlan());
        QVERIFY(!m_planner->close());
        QVERIFY(m_planner->isVisible());
        QCOMPARE(m_messages.asked.size(), 2);
        QCOMPARE(child<QLineEdit>("chainInMax")->text(), QStringLiteral("2060"));
        m_messages.answer = true;
        QVERIFY(m_planner->openPlan(json));
        QCOMPARE(*m_planner->chain().value(), saved);
        QVERIFY(!m_planner->isWindowModified());
        QCOMPARE(m_planner->recentPlans().value(0), QFileInfo(json).absoluteFilePath());
        // "Save" writes the changes before the plan is replaced.
        typeInto(child<QLineEdit>("chainInMax"), QStringLiteral("2070"));
        m_messages.unsavedAnswer = MessageBoxes::UnsavedChoice::Save;
        QVERIFY(m_planner->openPlan(json));
        m_messages.unsavedAnswer.reset();
        QCOMPARE(plan::readPlanFile(json.toStdString())->inMax, 2070);
        QCOMPARE(m_planner->chain().value()->inMax, 2070);
        typeInto(child<QLineEdit>("chainInMax"), QString::number(saved.inMax));
        QVERIFY(m_planner->savePlan());

        // A file that does not read is named with its first problem; the plan shown stays.
        const QString bad = file(QStringLiteral("bad.json"), R"({"kalvo_plan": 1, "input": {"min": "x"}})");
        QVERIFY(!m_planner->openPlan(bad));
        QVERIFY(m_messages.shown.last().contains(QStringLiteral("bad.json: input.min: expected a number")));
        QCOMPARE(*m_planner->chain().value(), saved);
        // A plan naming a file outside its folder is opened with that file named first.
        const QString reaching =
            file(QStringLiteral("reaching.json"),
                 R"({"kalvo_plan": 1, "input": {"min": 1, "max": 2}, "stages": [)"
                 R"({"lo": 100, "wanted": [1, -1], "mx": 1, "nx": 1, "levels": "../x.txt"}]})");
        const qsizetype before = m_messages.shown.size();
        QVERIFY(m_planner->openPlan(reaching));
        QCOMPARE(m_messages.shown.size(), before + 1);
        QVERIFY(m_messages.shown.last().contains(QStringLiteral("outside its own folder")));
        QVERIFY(m_messages.shown.last().contains(QStringLiteral("../x.txt")));
        // So is a design naming one in any part, not only its chain.
        const QString masked = file(QStringLiteral("masked.json"),
                                    R"({"kalvo_plan": 2, "emissions": {"band": [28, 29.7], "if": 45, )"
                                    R"("side": "high", "order": 5, "power_dbm": 37, )"
                                    R"("limit": {"mask": "../limits.txt"}}})");
        m_messages.unsavedAnswer = MessageBoxes::UnsavedChoice::Discard;
        QVERIFY(m_planner->openPlan(masked));
        QVERIFY(m_messages.shown.last().contains(QStringLiteral("outside its own folder")));
        QVERIFY(m_messages.shown.last().contains(QStringLiteral("../limits.txt")));
        QVERIFY(m_planner->openPlan(json));
        m_messages.unsavedAnswer.reset();
        QCOMPARE(*m_planner->chain().value(), saved);
        typeInto(child<QLineEdit>("chainDrive"), QStringLiteral("-5"));
        // A new window opens the plan last worked on.
        QVERIFY(m_planner->savePlan());
        m_planner->saveSettings();
        PlannerWindow again(services());
        QCOMPARE(again.planPath(), json);
        QCOMPARE(again.chain().value()->drive, std::optional<double>(-5));
        // One that no longer reads is said, with why, and stays among the recent plans.
        QFile::resize(json, 10);
        const qsizetype shownBefore = m_messages.shown.size();
        PlannerWindow broken(services());
        QCOMPARE(m_messages.shown.size(), shownBefore + 1);
        QVERIFY(m_messages.shown.last().contains(QStringLiteral("two-stage.json: not a JSON document")));
        QVERIFY(broken.planPath().isEmpty());
        QCOMPARE(broken.recentPlans().value(0), QFileInfo(json).absoluteFilePath());
    }

    void init()
    {
        m_dialogs = ScriptedPlannerDialogs();
        m_store.values.clear();
        m_store.where.clear();
        m_messages = test::RecordingMessages();
        m_clipboard = test::RecordingClipboard();
        m_planner = std::make_unique<PlannerWindow>(services());
        m_planner->followInputs(kInitial);
        m_planner->show();
        settle();
    }
    void cleanup() { m_planner.reset(); }

    // Every declared input has a field in the planner, and each whole-number field refuses what its rule
    // refuses in the same words: the line edits that declare one, and the chain's cells for the rest.
    void everyDeclaredFieldIsOfferedAndRefusesByItsRule()
    {
        std::set<plan::FieldId> offered{plan::FieldId::Lo, plan::FieldId::Mx,
                                        plan::FieldId::Nx}; // chain cells
        auto* tabs = child<QTabWidget>("plannerPanels");
        auto showTabOf = [tabs](QWidget* w) {
            for (; w; w = w->parentWidget())
                if (tabs->indexOf(w) >= 0)
                    tabs->setCurrentWidget(w);
        };
        for (QLineEdit* edit : m_planner->findChildren<QLineEdit*>()) {
            const QVariant id = edit->property("field");
            if (!id.isValid())
                continue;
            const auto field = static_cast<plan::FieldId>(id.toInt());
            offered.insert(field);
            if (!plan::field(field).whole)
                continue;
            showTabOf(edit);
            const QString kept = edit->text();
            for (const QString& bad : {QStringLiteral("2.5"), QStringLiteral("-1"), QStringLiteral("10")}) {
                typeInto(edit, bad);
                QTest::mouseClick(child<QPushButton>("ifSearch"),
                                  Qt::LeftButton); // the IF search reads on Search
                const QString error =
                    m_planner->findChild<QLabel*>(edit->objectName() + QStringLiteral("Error"))->text();
                QCOMPARE(error, fieldProblem(field, bad));
            }
            typeInto(edit, kept);
        }
        for (int k = 0; k <= static_cast<int>(plan::FieldId::IfMax); ++k)
            QVERIFY2(offered.count(static_cast<plan::FieldId>(k)),
                     plan::field(static_cast<plan::FieldId>(k)).option.data());
        auto* stages = child<QTableView>("chainStages");
        showTabOf(stages);
        for (const auto& [column, field] : {std::pair{ChainStagesModel::Mx, plan::FieldId::Mx},
                                            std::pair{ChainStagesModel::Nx, plan::FieldId::Nx}}) {
            typeIntoCell(stages, 0, column, QStringLiteral("10"));
            QCOMPARE(child<QLabel>("chainProblem")->text(), fieldProblem(field, QStringLiteral("10")));
        }
    }

    void aLoadedTableColoursAndHidesTheRightProducts()
    {
        QVERIFY(m_planner->loadTableFile(file(QStringLiteral("levels.txt"), kTable)));
        const PlanChart& chart = m_planner->chart();
        QCOMPARE(chart.items().size(), std::size_t(6));
        QCOMPARE(itemOf(chart, 2, -1)->colour, levelColour({plan::LevelKind::Known, 40}));
        QCOMPARE(itemOf(chart, -2, 2)->colour, levelColour({plan::LevelKind::Known, 50}));
        QVERIFY(!itemOf(chart, 2, -1)->faint);
        QVERIFY(itemOf(chart, -3, 2)->faint); // negligible
        QCOMPARE(itemOf(chart, -1, 1)->colour, QColor(Qt::black));

        // A floor of 45 puts (-2,2) under it; hiding drops it and the negligible ones from the chart.
        typeInto(child<QLineEdit>("floor"), QStringLiteral("45"));
        QVERIFY(itemOf(chart, -2, 2)->faint);
        QTest::mouseClick(child<QCheckBox>("hideUncounted"), Qt::LeftButton, {}, QPoint(4, 4));
        QVERIFY(itemOf(chart, -2, 2) == nullptr);
        QVERIFY(itemOf(chart, -3, 2) == nullptr);
        QVERIFY(itemOf(chart, 2, -1) != nullptr);
        QCOMPARE(chart.items().size(), std::size_t(2));

        // 10 dB more drive: (2, 1) comes to 30 dB, the colour follows.
        typeInto(child<QLineEdit>("drive"), QStringLiteral("0"));
        QCOMPARE(itemOf(chart, 2, -1)->colour, levelColour({plan::LevelKind::Known, 30}));
    }

    void aBadTableFileOrFieldKeepsWhatIsShown()
    {
        QVERIFY(m_planner->loadTableFile(file(QStringLiteral("levels.txt"), kTable)));
        const plan::LevelTable before = m_planner->levelTable();
        const auto colour = itemOf(m_planner->chart(), 2, -1)->colour;
        QVERIFY(!m_planner->loadTableFile(file(QStringLiteral("bad.txt"), "99 26\n24 0 x1\n")));
        QCOMPARE(m_messages.shown.size(), 1);
        QVERIFY2(m_messages.shown[0].contains(QStringLiteral("line 2, column 6: 'x1' is not a number")),
                 qPrintable(m_messages.shown[0]));
        QVERIFY(m_planner->levelTable() == before);
        QVERIFY(!m_planner->loadTableFile(m_dir.filePath(QStringLiteral("missing.txt"))));
        QVERIFY(m_planner->levelTable() == before);

        typeInto(child<QLineEdit>("floor"), QStringLiteral("abc"));
        QVERIFY(child<QLabel>("floorError")->isVisible());
        QVERIFY(child<QLabel>("floorError")->text().contains(QStringLiteral("'abc' is not a number")));
        QCOMPARE(itemOf(m_planner->chart(), 2, -1)->colour, colour);
        typeInto(child<QLineEdit>("floor"), QStringLiteral("99"));
        QVERIFY(child<QLabel>("floorError")->isHidden());
    }

    void theWindowsListsOfAHandWorkedCase()
    {
        QVERIFY(m_planner->loadTableFile(file(QStringLiteral("levels.txt"), kTable)));
        typeInto(child<QLineEdit>("bandwidth"), QStringLiteral("1"));
        // Channels of 1 in 4..18: clean up to centre 7.5, where (2,-1) over 8..18 begins.
        const auto* windows = child<QTableView>("windowsList");
        QCOMPARE(rows(windows), 1);
        QCOMPARE(cell(windows, 0, 0), QStringLiteral("4.5"));
        QCOMPARE(cell(windows, 0, 1), QStringLiteral("7.5"));
        QCOMPARE(cell(windows, 0, 3), QStringLiteral("band edge"));
        QCOMPARE(cell(windows, 0, 4), QStringLiteral("(2,-1)"));
        const auto* inputs = child<QTableView>("inputsList");
        QCOMPARE(rows(inputs), 1);
        QCOMPARE(cell(inputs, 0, 0), QStringLiteral("31"));
        QCOMPARE(cell(inputs, 0, 1), QStringLiteral("35"));
        const auto* crossings = child<QTableView>("crossingsList");
        QCOMPARE(rows(crossings), 1);
        QCOMPARE(cell(crossings, 0, 4), QString::number(88.0 / 3, 'g', 10));
        QCOMPARE(m_planner->chart().crossings().size(), std::size_t(1));
    }

    void followsNewInputsAndTheUnit()
    {
        m_planner->followInputs({44, 26, 40, 3, 3, ConversionMode::Up});
        QCOMPARE(m_planner->segments().band.bandLow, 70.0);
        QCOMPARE(m_planner->chart().items().size(), std::size_t(3));
        m_planner->setUnit(FrequencyUnit::MHz);
        typeInto(child<QLineEdit>("spectrumInput"), QStringLiteral("30"));
        const auto& lines = m_planner->spectrum().lines();
        QVERIFY(std::any_of(lines.begin(), lines.end(),
                            [](const SpectrumLine& l) { return l.wanted && l.fout == 74; }));
    }

    void anIfSearchListsItsZonesAndLoRanges()
    {
        auto* bands = child<QTableView>("ifBands");
        QCOMPARE(rows(bands), 1);
        typeIntoCell(bands, 0, 0, QStringLiteral("100"));
        typeIntoCell(bands, 0, 1, QStringLiteral("110"));
        typeIntoCell(bands, 0, 2, QStringLiteral("2"));
        QCOMPARE(cell(bands, 0, 0), QStringLiteral("100"));
        QCOMPARE(cell(bands, 0, 1), QStringLiteral("110"));
        QCOMPARE(cell(bands, 0, 2), QStringLiteral("2"));
        QCOMPARE(cell(bands, 0, 3), QStringLiteral("high"));
        typeInto(child<QLineEdit>("ifOrder"), QStringLiteral("2"));
        typeInto(child<QLineEdit>("ifMin"), QStringLiteral("10"));
        typeInto(child<QLineEdit>("ifMax"), QStringLiteral("300"));
        QTest::mouseClick(child<QPushButton>("ifSearch"), Qt::LeftButton);
        const auto* zones = child<QTableView>("ifZonesList");
        QCOMPARE(rows(zones), 4);
        QCOMPARE(cell(zones, 0, 0), QStringLiteral("21"));
        QCOMPARE(cell(zones, 0, 1), QStringLiteral("44.5"));
        QCOMPARE(cell(zones, 0, 3), QStringLiteral("band 1 (2,-2)"));
        QCOMPARE(m_planner->ifZones().plan()->perBand.size(), std::size_t(1));
        child<QTableView>("ifZonesList")->selectRow(0);
        const QString details = child<QLabel>("ifZoneDetails")->text();
        QVERIFY2(details.contains(QStringLiteral("IF centre 32.75, width 23.5")), qPrintable(details));
        QVERIFY2(details.contains(QStringLiteral("LO from 132.75 to 142.75")), qPrintable(details));

        typeInto(child<QLineEdit>("ifMin"), QStringLiteral("x"));
        QTest::mouseClick(child<QPushButton>("ifSearch"), Qt::LeftButton);
        QVERIFY(!child<QLabel>("ifError")->isHidden());
        QCOMPARE(rows(zones), 4);

        // A band may tune at the sum (LO = IF - f), kept in the design as such; another word is refused.
        typeInto(child<QLineEdit>("ifMin"), QStringLiteral("120"));
        QVERIFY(bands->model()->setData(bands->model()->index(0, 3),
                                        QStringLiteral("sum"))); // its combo's choice
        QCOMPARE(cell(bands, 0, 3), QStringLiteral("sum"));
        QTest::mouseClick(child<QPushButton>("ifSearch"), Qt::LeftButton);
        QCOMPARE(m_planner->design().ifSearch->bands.front().side, plan::Side::Sum);
        QVERIFY(!bands->model()->setData(bands->model()->index(0, 3), QStringLiteral("up")));
        QCOMPARE(cell(bands, 0, 3), QStringLiteral("sum"));
    }

    void exportWritesValidPngSvgAndPdf()
    {
        pick("preKind", 1);
        typeInto(child<QLineEdit>("preOrder"), QStringLiteral("2"));
        typeInto(child<QLineEdit>("preF1"), QStringLiteral("20"));
        typeInto(child<QLineEdit>("preF2"), QStringLiteral("45"));
        typeInto(child<QLineEdit>("sensitivity"), QStringLiteral("-90.5"));
        typeInto(child<QLineEdit>("drive"), QStringLiteral("0.1"));
        for (const char* name : {"plan.png", "plan.svg", "plan.pdf"})
            m_dialogs.paths.push_back(m_dir.filePath(QLatin1String(name)));
        QAction* exportChart = m_planner->findChild<QAction*>(QStringLiteral("actExportChart"));
        for (int k = 0; k < 3; ++k)
            exportChart->trigger();
        QVERIFY2(m_messages.shown.isEmpty(), qPrintable(m_messages.shown.join(u'\n')));
        const QImage png(m_dir.filePath(QStringLiteral("plan.png")));
        QCOMPARE(png.size(), QSize(640, 400));
        QSvgRenderer svg(m_dir.filePath(QStringLiteral("plan.svg")));
        QVERIFY(svg.isValid());
        // The title block names what decides the verdicts besides the inputs.
        QFile svgFile(m_dir.filePath(QStringLiteral("plan.svg")));
        QVERIFY(svgFile.open(QIODevice::ReadOnly));
        const QString drawing = QString::fromUtf8(svgFile.readAll());
        for (const char* said : {"preselector bandpass:butterworth:order=2:f1=20:f2=45", "IF filter none",
                                 "sensitivity -90.5 dBm", "drive 0.1 dBm"})
            QVERIFY2(drawing.contains(QLatin1String(said)), said);
        QFile pdf(m_dir.filePath(QStringLiteral("plan.pdf")));
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        const QByteArray bytes = pdf.readAll();
        QVERIFY(bytes.startsWith("%PDF-"));
        QVERIFY(bytes.trimmed().endsWith("%%EOF"));

        // A folder that cannot be written gives a message, not a silent nothing.
        m_dialogs.paths.push_back(m_dir.filePath(QStringLiteral("no/such/folder/plan.png")));
        exportChart->trigger();
        QCOMPARE(m_messages.shown.size(), 1);

        // The table shown (the windows list) as CSV.
        m_planner->findChild<QTabWidget*>(QStringLiteral("plannerPanels"))->setCurrentIndex(1);
        typeInto(child<QLineEdit>("bandwidth"), QStringLiteral("1"));
        m_dialogs.paths.push_back(m_dir.filePath(QStringLiteral("windows.csv")));
        m_planner->findChild<QAction*>(QStringLiteral("actExportTable"))->trigger();
        QFile csv(m_dir.filePath(QStringLiteral("windows.csv")));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        QCOMPARE(csv.readLine(), QByteArray("Centre from,Centre to,Width,Closed below by,Closed above by\n"));
    }

    void copyGivesSelectedRowsOrTheChart()
    {
        auto* inputs = child<QTableView>("inputsList");
        m_planner->findChild<QTabWidget*>(QStringLiteral("plannerPanels"))->setCurrentIndex(1);
        QVERIFY(m_planner->loadTableFile(file(QStringLiteral("levels.txt"), kTable)));
        inputs->setFocus();
        inputs->selectRow(0);
        m_planner->copy();
        QCOMPARE(
            m_clipboard.text,
            QStringLiteral("Fin from\tFin to\tClosed below by\tClosed above by\n31\t35\t(2,-1)\t(-2,2)\n"));
        m_planner->chart().setFocus();
        m_planner->copy();
        QCOMPARE(
            m_clipboard.events.last(),
            QStringLiteral("picture %1x%2").arg(m_planner->chart().width()).arg(m_planner->chart().height()));
    }

    // The settings keep how the user looks at the plan; the design is the document's, and a design that
    // settings of an earlier version held comes back once, marked unsaved so closing asks for it.
    void theSettingsKeepTheUsersViewAndTheDocumentTheDesign()
    {
        typeInto(child<QLineEdit>("floor"), QStringLiteral("60"));
        typeInto(child<QLineEdit>("bandwidth"), QStringLiteral("0.5"));
        QTest::mouseClick(child<QCheckBox>("showFeedthrough"), Qt::LeftButton, {}, QPoint(4, 4));
        typeIntoCell(child<QTableView>("levelGrid"), 2, 1, QStringLiteral("33"));
        m_planner->findChild<QTabWidget*>(QStringLiteral("plannerPanels"))->setCurrentIndex(3);
        QVERIFY(m_planner->close()); // the unsaved design let go
        QVERIFY(m_store.values.contains(QStringLiteral("Geometry")));
        for (const char* design : {"Floor", "Table", "IfBands", "TableFile", "TuneIf", "Sensitivity"})
            QVERIFY2(!m_store.values.contains(QLatin1String(design)), design);

        PlannerWindow again(services());
        auto field = [&](const char* name) {
            return again.findChild<QLineEdit*>(QLatin1String(name))->text();
        };
        QCOMPARE(field("bandwidth"), QStringLiteral("0.5"));
        QVERIFY(again.findChild<QCheckBox*>(QStringLiteral("showFeedthrough"))->isChecked());
        QCOMPARE(again.findChild<QTabWidget*>(QStringLiteral("plannerPanels"))->currentIndex(), 3);
        QCOMPARE(field("floor"), QStringLiteral("99"));
        QCOMPARE(again.levelTable(), typicalMixer());
        QVERIFY(!again.isWindowModified());

        m_store.values = {{QStringLiteral("Floor"), QStringLiteral("60")},
                          {QStringLiteral("TuneIf"), QStringLiteral("21.4")}};
        PlannerWindow older(services());
        QCOMPARE(older.findChild<QLineEdit*>(QStringLiteral("floor"))->text(), QStringLiteral("60"));
        QCOMPARE(older.design().tuning->ifCentre, 21.4);
        QVERIFY(older.isWindowModified());
    }

    void hostileFieldsAndBandTablesAreRefusedWithTheirReason()
    {
        auto* bands = child<QTableView>("ifBands");
        auto search = [&] {
            QTest::mouseClick(child<QPushButton>("ifSearch"), Qt::LeftButton);
            return child<QLabel>("ifError")->text();
        };
        const QString fifo = m_dir.filePath(QStringLiteral("fifo"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        struct Case {
            const char* what;
            QString tableFile;
            QString order;
            QString expected;
        };
        const Case cases[] = {
            // A pipe without a writer would freeze the window in a plain read.
            {"a pipe", fifo, QStringLiteral("5"),
             QStringLiteral("band 1: cannot read '%1': not a regular file (a device, a pipe or a socket)")
                 .arg(fifo)},
            {"a folder, and only that reason", m_dir.path(), QStringLiteral("5"),
             QStringLiteral("band 1: cannot read '%1': Is a directory").arg(m_dir.path())},
            {"an order past int", QString(), QStringLiteral("1e308"),
             QStringLiteral("Order must be a whole number from 0 to 9, not '1e308'")},
        };
        for (const Case& c : cases) {
            bands->model()->setData(bands->model()->index(0, 4), c.tableFile);
            typeInto(child<QLineEdit>("ifOrder"), c.order);
            QCOMPARE(search(), c.expected);
        }

        // A huge token is quoted as a bounded piece; the label stays a line.
        child<QLineEdit>("floor")->setText(QString(1'000'000, u'x'));
        QVERIFY(child<QLabel>("floorError")->text().size() < 100);

        // A drive that overflows the scaled levels is refused, not planned as a clean band.
        QVERIFY(m_planner->loadTableFile(file(QStringLiteral("levels.txt"), kTable)));
        typeInto(child<QLineEdit>("floor"), QStringLiteral("99"));
        const std::size_t shown = m_planner->chart().items().size();
        typeInto(child<QLineEdit>("pinRef"), QStringLiteral("-1e308"));
        typeInto(child<QLineEdit>("drive"), QStringLiteral("1e308"));
        QVERIFY2(child<QLabel>("driveError")->text().contains(QStringLiteral("scales to no finite number")),
                 qPrintable(child<QLabel>("driveError")->text()));
        QCOMPARE(m_planner->chart().items().size(), shown);
    }

    void anIfRangeOfDenormalsDrawsItsAxis()
    {
        typeInto(child<QLineEdit>("ifMin"), QStringLiteral("0"));
        typeInto(child<QLineEdit>("ifMax"), QStringLiteral("4.9e-324"));
        QTest::mouseClick(child<QPushButton>("ifSearch"), Qt::LeftButton);
        m_planner->findChild<QTabWidget*>(QStringLiteral("plannerPanels"))->setCurrentIndex(3);
        QVERIFY(!m_planner->ifZones().grab().isNull());
    }

    // Settings of an earlier version stay prompt to read at any size.
    void storedDesignsStayPromptAtAnySize()
    {
        // 100,000 stored bands: the first hundred come back, and the rest is said to be dropped.
        QString many;
        for (int k = 0; k < 100'000; ++k)
            many += QStringLiteral("88\t108\t0.2\thigh\t\n");
        m_store.values[QStringLiteral("IfBands")] = many;
        PlannerWindow again(services());
        QCOMPARE(rows(again.findChild<QTableView*>(QStringLiteral("ifBands"))), 100);
        QVERIFY(
            again.findChild<QLabel*>(QStringLiteral("ifError"))->text().contains(QStringLiteral("100000")));
    }

    // Run by full_disk_test.sh on a small private tmpfs: every planner write on a full disk names the
    // reason and leaves the old file as it was.
    void aFullDiskKeepsEveryOldFile()
    {
        const QString full = qEnvironmentVariable("KALVO_FULL_DISK");
        if (full.isEmpty())
            QSKIP("needs KALVO_FULL_DISK, a folder on a small file system (full_disk_test.sh)");
        const QStringList names{QStringLiteral("plan.png"),   QStringLiteral("plan.svg"),
                                QStringLiteral("plan.pdf"),   QStringLiteral("windows.csv"),
                                QStringLiteral("levels.txt"), QStringLiteral("chain.json"),
                                QStringLiteral("plan.html"),  QStringLiteral("plan-report.pdf")};
        for (const QString& name : names) {
            QFile old(QDir(full).filePath(name));
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old");
        }
        // Fill what is left of the file system.
        const int filler =
            ::open(QFile::encodeName(QDir(full).filePath(QStringLiteral("filler"))).constData(),
                   O_WRONLY | O_CREAT, 0600);
        QVERIFY(filler >= 0);
        const QByteArray block(4096, 'f');
        while (::write(filler, block.constData(), static_cast<size_t>(block.size())) > 0) {
        }
        // A few KiB left free, when asked: a write then fails part way instead of at once.
        const off_t room = qEnvironmentVariableIntValue("KALVO_FULL_DISK_FREE");
        QVERIFY(::ftruncate(filler, std::max<off_t>(0, ::lseek(filler, 0, SEEK_END) - room)) == 0);
        ::close(filler);

        m_planner->findChild<QTabWidget*>(QStringLiteral("plannerPanels"))->setCurrentIndex(1);
        for (const QString& name : names)
            m_dialogs.paths.push_back(QDir(full).filePath(name));
        auto* exportChart = m_planner->findChild<QAction*>(QStringLiteral("actExportChart"));
        for (int k = 0; k < 3; ++k)
            exportChart->trigger();
        m_planner->findChild<QAction*>(QStringLiteral("actExportTable"))->trigger();
        QTest::mouseClick(child<QPushButton>("saveTable"), Qt::LeftButton);
        m_planner->findChild<QAction*>(QStringLiteral("actSavePlanAs"))->trigger();
        auto* exportReport = m_planner->findChild<QAction*>(QStringLiteral("actExportReport"));
        exportReport->trigger(); // HTML, then the same page as a PDF
        exportReport->trigger();
        // With room left, a small file may fit: then it is written whole. A chart never fits.
        for (const QString& name : names) {
            const auto said = std::find_if(m_messages.shown.begin(), m_messages.shown.end(),
                                           [&](const QString& m) { return m.contains(name); });
            QFile file(QDir(full).filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            if (said == m_messages.shown.end()) {
                QVERIFY2(room > 0 && !name.startsWith(QStringLiteral("plan.")), qPrintable(name));
                QVERIFY(file.size() > 3);
                continue;
            }
            QVERIFY2(said->contains(QStringLiteral("No space left on device")), qPrintable(*said));
            QCOMPARE(file.readAll(), QByteArray("old"));
        }
        // Nothing half-written is left beside them.
        QCOMPARE(QDir(full).entryList(QDir::Files | QDir::Hidden).size(), names.size() + 1);
    }

    // The editable tables are used as a spreadsheet's cells.
    void tablesMoveByKeyLikeASpreadsheetAndTakeAPastedBlock()
    {
        auto editorOpen = [](QTableView* view) {
            const auto editors = view->viewport()->findChildren<QLineEdit*>();
            return std::any_of(editors.begin(), editors.end(), [](QLineEdit* e) { return e->isVisible(); });
        };
        QTest::mouseClick(child<QPushButton>("addBand"), Qt::LeftButton); // two rows to move between
        auto toFront = [](QWidget* view) {
            for (QWidget* w = view; w->parentWidget(); w = w->parentWidget())
                if (auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget()))
                    stack->setCurrentWidget(w);
        };
        for (const char* name : {"levelGrid", "ifBands", "chainStages"}) {
            auto* view = child<QTableView>(name);
            toFront(view);
            view->setFocus();
            view->setCurrentIndex(view->model()->index(0, 0));
            // Arrows move without opening an editor; Tab walks on, and leaves after the last cell.
            QTest::keyClick(view, Qt::Key_Right);
            QTest::keyClick(view, Qt::Key_Down);
            QCOMPARE(view->currentIndex(), view->model()->index(1, 1));
            QVERIFY2(!editorOpen(view), name);
            QTest::keyClick(view, Qt::Key_Tab);
            QCOMPARE(view->currentIndex(), view->model()->index(1, 2));
            const int rows = view->model()->rowCount();
            const int columns = view->model()->columnCount();
            view->setCurrentIndex(view->model()->index(rows - 1, columns - 1));
            QTest::keyClick(view, Qt::Key_Tab);
            QVERIFY2(!view->hasFocus(), name);
        }
        // Typing opens the editor in place, and Tab from it commits and moves on without another editor.
        auto* grid = child<QTableView>("levelGrid");
        toFront(grid);
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(2, 1));
        QTest::keyClicks(grid, QStringLiteral("3"));
        QVERIFY(editorOpen(grid));
        QWidget* editor = QApplication::focusWidget();
        QTest::keyClicks(editor, QStringLiteral("3"));
        QTest::keyClick(editor, Qt::Key_Tab);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(m_planner->levelTable().at(2, 1), 33.0);
        QCOMPARE(grid->currentIndex(), grid->model()->index(2, 2));
        QVERIFY(!editorOpen(grid));
        // A copied block carries its header; pasted back elsewhere, the header is skipped.
        grid->selectionModel()->select(QItemSelection(grid->model()->index(2, 1), grid->model()->index(3, 2)),
                                       QItemSelectionModel::ClearAndSelect);
        QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
        QVERIFY2(m_clipboard.text.startsWith(QStringLiteral("|N| 1\t|N| 2\n33\t")),
                 qPrintable(m_clipboard.text));
        m_clipboard.pasted = QStringLiteral("|N| 1\t|N| 2\n41 42\n51,52\n");
        grid->setCurrentIndex(grid->model()->index(4, 3));
        QSignalSpy planned(&m_planner->state(), &PlannerState::planChanged);
        QTest::keyClick(grid, Qt::Key_V, Qt::ControlModifier);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(planned.size(), 1); // the block is planned once, not cell by cell
        QCOMPARE(m_planner->levelTable().at(4, 3), 41.0);
        QCOMPARE(m_planner->levelTable().at(4, 4), 42.0);
        QCOMPARE(m_planner->levelTable().at(5, 3), 51.0);
        QCOMPARE(m_planner->levelTable().at(5, 4), 52.0);
    }

    // At 1280 by 800 the list names every part and view at once, and the one picked is shown with the
    // chart that speaks of it. The normalised chart zooms and moves as the fixed-LO chart does; the
    // distance view holds the preselector's whole window.
    void chartsZoomAndShowWholeAtAUsualSize()
    {
        m_planner->resize(1280, 800);
        auto* tabs = child<QTabWidget>("plannerPanels");
        auto* parts = child<QTreeWidget>("plannerParts");
        QTest::qWait(10);
        const std::map<QString, int> chartOf = {{QStringLiteral("Tuning"), ChartArea::TuningResponses},
                                                {QStringLiteral("Identify"), ChartArea::TuningResponses},
                                                {QStringLiteral("Chain"), ChartArea::Chain}};
        int listed = 0;
        for (QTreeWidgetItemIterator it(parts); *it; ++it) {
            const QRect where = parts->visualItemRect(*it);
            QVERIFY2(parts->viewport()->rect().contains(where), qPrintable((*it)->text(0)));
            if (!(*it)->parent())
                continue;
            ++listed;
            QTest::mouseClick(parts->viewport(), Qt::LeftButton, {}, where.center());
            QCOMPARE(QString(tabs->tabText(tabs->currentIndex())).remove(u'&'), (*it)->text(0));
            const auto chart = chartOf.find((*it)->text(0));
            QCOMPARE(child<QComboBox>("chartMode")->currentIndex(),
                     chart == chartOf.end() ? int(ChartArea::FixedLo) : chart->second);
        }
        QCOMPARE(listed, tabs->count());
        tabs->setCurrentIndex(0);

        child<QComboBox>("chartMode")->setCurrentIndex(1);
        NormalisedChart& normalised = m_planner->normalisedChart();
        const QRectF whole = normalised.area();
        normalised.setFocus();
        QTest::keyClick(&normalised, Qt::Key_Plus);
        QVERIFY(normalised.area().width() < whole.width());
        QWheelEvent wheel(QPointF(100, 100), normalised.mapToGlobal(QPointF(100, 100)), {}, {0, 240},
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&normalised, &wheel);
        const double zoomed = normalised.area().width();
        QVERIFY(zoomed < whole.width() * 0.8 * 0.8);
        // A level change keeps the zoom; Whole Chart shows it all again.
        typeInto(child<QLineEdit>("floor"), QStringLiteral("60"));
        QCOMPARE(normalised.area().width(), zoomed);
        QTest::mouseClick(child<QPushButton>("wholeChart"), Qt::LeftButton);
        QCOMPARE(normalised.area(), whole);

        typeInto(child<QLineEdit>("tunePreselector"), QStringLiteral("tracking:30"));
        child<QComboBox>("chartMode")->setCurrentIndex(3);
        const auto [low, high] = m_planner->tuningChart().yRange();
        QVERIFY2(low <= -15 && high >= 15, qPrintable(QStringLiteral("%1 to %2").arg(low).arg(high)));
    }

    // Every chart reads out what the pointer is over; the response map's colours differ in lightness, so
    // they read without telling red from green.
    void everyChartReadsOutThePointerAndItsColoursByLightness()
    {
        QVERIFY(m_planner->loadTableFile(file(QStringLiteral("levels.txt"), kTable)));
        typeInto(child<QLineEdit>("ifMin"), QStringLiteral("1"));
        QTest::mouseClick(child<QPushButton>("ifSearch"), Qt::LeftButton);
        typeInto(child<QLineEdit>("sensitivity"), QStringLiteral("-60"));
        for (const char* name :
             {"tuningChart", "chainChart", "spectrumView", "ifZonesView", "responseMap", "filterCurves"}) {
            auto* chart = child<QWidget>(name);
            chart->resize(640, 400);
            const QImage shot = chart->grab().toImage();
            const QPoint centre(360, 200);
            QHelpEvent help(QEvent::ToolTip, centre, chart->mapToGlobal(centre));
            QApplication::sendEvent(chart, &help);
            QVERIFY2(QToolTip::isVisible() &&
                         QToolTip::text().contains(QRegularExpression(QStringLiteral("[0-9]"))),
                     qPrintable(QStringLiteral("%1: '%2'").arg(QLatin1String(name), QToolTip::text())));
            QToolTip::hideText();
            if (QByteArray(name) == "responseMap") {
                int darkest = 255, palest = 0;
                for (int y = 40; y < shot.height() - 40; ++y)
                    for (int x = 200; x < shot.width() - 20; ++x) {
                        const QColor c = shot.pixelColor(x, y);
                        if (c.hslSaturation() > 60) {
                            darkest = std::min(darkest, c.lightness());
                            palest = std::max(palest, c.lightness());
                        }
                    }
                QVERIFY2(palest - darkest > 90,
                         qPrintable(QStringLiteral("%1 to %2").arg(darkest).arg(palest)));
            }
        }
    }

    // Export Table writes, from each tab, that tab's own list: eight tabs, eight different tables.
    void exportTableWritesTheListOfEveryTab()
    {
        auto* tabs = child<QTabWidget>("plannerPanels");
        QSet<QByteArray> headers;
        for (int k = 0; k < tabs->count(); ++k) {
            tabs->setCurrentIndex(k);
            const QString path = m_dir.filePath(QStringLiteral("tab%1.csv").arg(k));
            m_dialogs.paths.push_back(path);
            m_planner->findChild<QAction*>(QStringLiteral("actExportTable"))->trigger();
            QFile csv(path);
            QVERIFY2(csv.open(QIODevice::ReadOnly), qPrintable(tabs->tabText(k)));
            headers.insert(csv.readLine());
        }
        QCOMPARE(headers.size(), tabs->count());
        QVERIFY(m_messages.shown.isEmpty());
    }

    // A named file is read again only when it changes: ten committed edits of a chain through a Touchstone
    // filter read it once.
    void aNamedFileIsReadAgainOnlyWhenItChanges()
    {
        QByteArray touchstone = "# MHz S DB R 50\n";
        for (int k = 0; k <= 200; ++k)
            touchstone += QByteArray::number(28000 + 20 * k) + " -30 0 -1 0 -1 0 -30 0\n";
        const QString filter = file(QStringLiteral("if.s2p"), touchstone);
        const QString json =
            file(QStringLiteral("chain.json"),
                 R"({"kalvo_plan": 1, "input": {"min": 2000, "max": 2050}, "stages": [)"
                 R"({"lo": 3050, "wanted": [1, 1], "mx": 2, "nx": 2},)"
                 R"({"lo": 25500, "wanted": [1, 1], "mx": 2, "nx": 2, "filter": "if.s2p"}]})");
        QVERIFY(m_planner->openPlan(json));
        settle();
        const std::size_t before = m_planner->state().files().reads();
        for (int k = 0; k < 10; ++k)
            typeInto(child<QLineEdit>("chainDrive"), QString::number(-k));
        QCOMPARE(m_planner->state().files().reads(), before);
        QVERIFY(m_planner->state().chain()->request.stages[1].filter->measured());
        // Changed on disk, it is read at the next plan.
        file(QStringLiteral("if.s2p"), touchstone + "32020 -31 0 -1 0 -1 0 -31 0\n");
        typeInto(child<QLineEdit>("chainDrive"), QStringLiteral("-20"));
        QCOMPARE(m_planner->state().files().reads(), before + 1);
        QCOMPARE(m_planner->state().chain()->request.stages[1].filter->data().f.size(), std::size_t(202));
    }

    // Every chart's labels show whole, with numbers as long as a band high in a unit gives, and read at any
    // size a chart is exported at: no smaller than 8 pixels nor than a hundredth of the picture's height.
    void noChartCutsALabelShortOrShrinksItAtAnySize()
    {
        m_planner->followInputs({10000.5, 10010.25, 10050.75, 3, 3, ConversionMode::Down});
        typeInto(child<QLineEdit>("tuneFrom"), QStringLiteral("10000"));
        typeInto(child<QLineEdit>("tuneTo"), QStringLiteral("10100.5"));
        typeInto(child<QLineEdit>("ifMin"), QStringLiteral("10000"));
        typeInto(child<QLineEdit>("ifMax"), QStringLiteral("10300"));
        QTest::mouseClick(child<QPushButton>("ifSearch"), Qt::LeftButton);
        typeInto(child<QLineEdit>("spectrumInput"), QStringLiteral("10020.125"));
        using Draw = std::function<void(QPainter&, const QRect&)>;
        const QString title = QStringLiteral("Kalvo export, LO 10000.5, Mx 3, Nx 3");
        const std::pair<const char*, Draw> charts[] = {
            {"planChart", [&](QPainter& p, const QRect& r) { m_planner->chart().render(p, r, title); }},
            {"normalisedChart",
             [&](QPainter& p, const QRect& r) { m_planner->normalisedChart().render(p, r, title); }},
            {"tuningChart",
             [&](QPainter& p, const QRect& r) { m_planner->tuningChart().render(p, r, title); }},
            {"chainChart", [&](QPainter& p, const QRect& r) { m_planner->chainChart().render(p, r, title); }},
            {"spectrumView", [&](QPainter& p, const QRect& r) { m_planner->spectrum().render(p, r); }},
            {"ifZonesView", [&](QPainter& p, const QRect& r) { m_planner->ifZones().render(p, r); }},
            {"responseMap", [&](QPainter& p, const QRect& r) { m_planner->responses().map().render(p, r); }},
            {"filterCurves",
             [&](QPainter& p, const QRect& r) { m_planner->filters().curves().render(p, r); }},
        };
        QString cuts;
        for (const auto& [name, draw] : charts)
            for (const QSize size :
                 {QSize(300, 200), QSize(640, 400), QSize(1600, 1000), QSize(4000, 3000)}) {
                test::TextRecorder device(size);
                QPainter painter(&device);
                draw(painter, QRect(QPoint(0, 0), size));
                painter.end();
                QVERIFY2(!device.texts().empty(), name);
                const QString where = QStringLiteral("%1 at %2 x %3")
                                          .arg(QLatin1String(name))
                                          .arg(size.width())
                                          .arg(size.height());
                if (!device.cut().isEmpty())
                    cuts += QStringLiteral("%1 cuts:\n%2").arg(where, device.cut());
                const double least = std::max(8.0, size.height() / 100.0);
                for (const test::DrawnText& t : device.texts())
                    if (t.box.height() < least)
                        cuts +=
                            QStringLiteral("%1: '%2' is %3 px high\n").arg(where, t.text).arg(t.box.height());
            }
        QVERIFY2(cuts.isEmpty(), qPrintable(cuts));
    }

    void aGridTypoIsRefusedAndNeverSavedOrPlanned()
    {
        QVERIFY(m_planner->loadTableFile(file(QStringLiteral("levels.txt"), kTable)));
        auto* grid = child<QTableView>("levelGrid");
        const auto before = m_planner->plan();
        typeIntoCell(grid, 2, 1, QStringLiteral("4o"));
        QCOMPARE(m_planner->levelTable().at(2, 1), 40.0);
        QVERIFY2(child<QLabel>("gridError")->text().contains(QStringLiteral("'4o' is not a number")),
                 qPrintable(child<QLabel>("gridError")->text()));
        QCOMPARE(m_planner->plan(), before); // nothing new was planned from it
        // Save writes the table the grid holds, which the typo never reached.
        m_dialogs.paths.push_back(m_dir.filePath(QStringLiteral("saved.txt")));
        QTest::mouseClick(child<QPushButton>("saveTable"), Qt::LeftButton);
        auto read = plan::loadLevelTableFile(m_dir.filePath(QStringLiteral("saved.txt")).toStdString());
        QVERIFY(read.has_value());
        QCOMPARE(read->at(2, 1), 40.0);
        // A good value goes in, and Delete clears it again.
        typeIntoCell(grid, 2, 1, QStringLiteral("45"));
        QCOMPARE(itemOf(m_planner->chart(), 2, -1)->colour, levelColour({plan::LevelKind::Known, 45}));
        grid->setCurrentIndex(grid->model()->index(2, 1));
        grid->selectionModel()->select(grid->currentIndex(), QItemSelectionModel::ClearAndSelect);
        QTest::keyClick(grid, Qt::Key_Delete);
        QCOMPARE(m_planner->levelTable().at(2, 1), 99.0); // an empty cell inside a row is negligible
    }

    void listsCopyRowsHighlightTheChartAndTheChartSetsTheSpectrum()
    {
        QVERIFY(m_planner->loadTableFile(file(QStringLiteral("levels.txt"), kTable)));
        typeInto(child<QLineEdit>("bandwidth"), QStringLiteral("1"));
        m_planner->findChild<QTabWidget*>(QStringLiteral("plannerPanels"))->setCurrentIndex(1);
        auto* crossings = child<QTableView>("crossingsList");
        crossings->setFocus();
        crossings->selectRow(0);
        QCOMPARE(m_planner->chart().highlightedInputs(), (std::pair{87.5 / 3, 88.5 / 3}));
        // Ctrl+C on the list: the selected row, tab-separated, at full precision.
        QTest::keyClick(crossings, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(m_clipboard.text,
                 QStringLiteral("M\tN\tFin from\tFin to\tFin exact\tdB below\n"
                                "2\t-1\t29.166666666666668\t29.5\t29.333333333333332\t40\n"));

        // A click on the chart: the spectrum's input is the number under the pointer, rounded to what a
        // pixel can tell.
        PlanChart& chart = m_planner->chart();
        QTest::mouseClick(&chart, Qt::LeftButton, {}, QPoint(chart.width() / 2, chart.height() / 2));
        const QString input = child<QLineEdit>("spectrumInput")->text();
        const auto fin = parseWholeNumber(input.toStdString());
        QVERIFY2(fin && *fin > 26 && *fin < 40, qPrintable(input));
        QVERIFY2(input.size() <= 8, qPrintable(input));
    }

    void anIfBandWithATableFileCountsOnlyWhatItLists()
    {
        // Only the input leaking (|M| = 1, |N| = 0) at 30 dB and the wanted 0 dB: one product blocks.
        const QString table = file(QStringLiteral("band.txt"), "99\n30 0\n");
        auto* bands = child<QTableView>("ifBands");
        typeIntoCell(bands, 0, 0, QStringLiteral("10"));
        typeIntoCell(bands, 0, 1, QStringLiteral("20"));
        typeIntoCell(bands, 0, 2, QStringLiteral("2"));
        m_dialogs.paths.push_back(table);
        QTest::mouseClick(child<QPushButton>("browseBandTable"), Qt::LeftButton);
        QCOMPARE(cell(bands, 0, 4), table);
        typeInto(child<QLineEdit>("ifMin"), QStringLiteral("1"));
        typeInto(child<QLineEdit>("ifMax"), QStringLiteral("30"));
        QTest::mouseClick(child<QCheckBox>("countUnknown"), Qt::LeftButton, {}, QPoint(4, 4));
        QTest::mouseClick(child<QPushButton>("ifSearch"), Qt::LeftButton);
        const auto* zones = child<QTableView>("ifZonesList");
        QCOMPARE(rows(zones), 2);
        QCOMPARE(cell(zones, 0, 3), QStringLiteral("band 1 image"));
        QCOMPARE(cell(zones, 0, 4), QStringLiteral("band 1 (1,0)"));
    }

    void aMistakeOrARefusalMarksThePlanStale()
    {
        auto* status = child<QLabel>("planStatus");
        QVERIFY(!m_planner->chart().stale());
        typeInto(child<QLineEdit>("bandwidth"), QStringLiteral("wide"));
        QVERIFY(m_planner->chart().stale());
        QVERIFY(status->text().contains(QStringLiteral("last good plan")));
        typeInto(child<QLineEdit>("bandwidth"), QStringLiteral("1"));
        QVERIFY(!m_planner->chart().stale());
        // An inverted input band from the main window is said, not drawn as an empty chart.
        m_planner->followInputs({44, 40, 26, 3, 3, ConversionMode::Down});
        QVERIFY(m_planner->chart().stale());
        QVERIFY2(status->text().contains(QStringLiteral("the input band is inverted")),
                 qPrintable(status->text()));
        QCOMPARE(m_planner->inputs().fsmin, 40.0);
        QCOMPARE(m_planner->plan()->request.inputs.fsmin, 26.0); // the last good plan stays

        // Every chart is marked with its own reason, and the status line speaks of the chart shown.
        auto* mode = child<QComboBox>("chartMode");
        typeInto(child<QLineEdit>("tuneIf"), QStringLiteral("x"));
        QVERIFY(m_planner->tuningChart().stale());
        QVERIFY(m_planner->normalisedChart().stale());
        QVERIFY(!m_planner->chainChart().stale());
        mode->setCurrentIndex(2);
        QVERIFY2(status->text().contains(QStringLiteral("Tuning panel has a mistake")),
                 qPrintable(status->text()));
        mode->setCurrentIndex(4);
        QVERIFY2(status->text().startsWith(QStringLiteral("Chain: ")), qPrintable(status->text()));
        typeInto(child<QLineEdit>("chainInMin"), QStringLiteral("-"));
        QVERIFY(m_planner->chainChart().stale());
        QVERIFY2(m_planner->chainChart().staleReason().contains(QStringLiteral("Chain panel")),
                 qPrintable(m_planner->chainChart().staleReason()));
        typeInto(child<QLineEdit>("chainInMin"), QStringLiteral("2000"));
        QVERIFY(!m_planner->chainChart().stale());
        typeInto(child<QLineEdit>("tuneIf"), QStringLiteral("10.7"));
        QVERIFY(!m_planner->tuningChart().stale());
    }

    // A value is planned once committed (Return, leaving the field, a pause), never half-typed.
    void aFieldIsPlannedWhenCommittedNotWhileTyped()
    {
        QVERIFY(m_planner->loadTableFile(file(QStringLiteral("levels.txt"), kTable)));
        auto* floor = child<QLineEdit>("floor");
        const auto before = m_planner->plan();
        floor->setFocus();
        floor->selectAll();
        QTest::keyClicks(floor, QStringLiteral("35"));
        QCOMPARE(m_planner->plan(), before);      // "3" was never planned, nor "35" yet
        QTRY_VERIFY(m_planner->plan() != before); // the pause after the last key
        QCOMPARE(m_planner->plan()->request.levels.floor, 35.0);
        // Return commits at once; so does leaving the field.
        const auto paused = m_planner->plan();
        QTest::keyClicks(floor, QStringLiteral("0"));
        QTest::keyClick(floor, Qt::Key_Return);
        QCOMPARE(m_planner->plan()->request.levels.floor, 350.0);
        QTest::keyClick(floor, Qt::Key_Backspace);
        child<QLineEdit>("bandwidth")->setFocus();
        QCOMPARE(m_planner->plan()->request.levels.floor, 35.0);
        QVERIFY(m_planner->plan() != paused);
    }

    // A long chain is planned in the background: the last chain stays, marked, and can be stopped.
    void aLongChainPlansInTheBackgroundAndCanBeCancelled()
    {
        const QString big = file(QStringLiteral("big.json"),
                                 R"({"kalvo_plan": 1, "input": {"min": 2000, "max": 2050}, "stages": [)"
                                 R"({"lo": 3050, "wanted": [1, 1], "mx": 9, "nx": 9},)"
                                 R"({"lo": 25500, "wanted": [1, 1], "mx": 9, "nx": 9},)"
                                 R"({"lo": 1000, "wanted": [1, -1], "mx": 9, "nx": 9}],)"
                                 R"( "output": {"min": 1, "max": 200000}})");
        QVERIFY(m_planner->openPlan(big));
        settle();
        const auto planned = m_planner->state().chain();
        QCOMPARE(planned->request.stages.size(), std::size_t(3));
        auto* busy = child<QProgressBar>("planBusy");
        auto* drive = child<QLineEdit>("chainDrive");
        test::enterInto(drive, QStringLiteral("-3"));
        QVERIFY(m_planner->state().chainRunning());
        QVERIFY(m_planner->chainChart().staleReason().contains(QStringLiteral("being replanned")));
        QVERIFY(!busy->isVisible()); // not before a moment has passed
        // A new value stops the running plan; only the last one is planned.
        test::enterInto(drive, QStringLiteral("-4"));
        QTest::qWait(kBusyDelayMs + 50);
        if (m_planner->state().chainRunning())
            QVERIFY(busy->isVisible());
        settle();
        QCOMPARE(m_planner->state().chain()->request.drive, std::optional<double>(-4));
        QVERIFY(!busy->isVisible());
        QVERIFY(!m_planner->chainChart().stale());
        // Esc stops it, and the last chain stays, marked as not answering the values given.
        test::enterInto(drive, QStringLiteral("-5"));
        auto* cancel = m_planner->findChild<QAction*>(QStringLiteral("actCancelPlanning"));
        QVERIFY(cancel->isEnabled());
        QTest::keyClick(m_planner.get(), Qt::Key_Escape);
        settle();
        QCOMPARE(m_planner->state().chain()->request.drive, std::optional<double>(-4));
        QVERIFY(m_planner->chainChart().staleReason().contains(QStringLiteral("cancelled")));
        QVERIFY(!cancel->isEnabled());
        // A mistake typed while a plan runs stops it, and the mistake is what the chart is marked with.
        test::enterInto(drive, QStringLiteral("-6"));
        test::enterInto(drive, QStringLiteral("x"));
        settle();
        QVERIFY2(m_planner->chainChart().staleReason().contains(QStringLiteral("mistake")),
                 qPrintable(m_planner->chainChart().staleReason()));
    }

    void theLevelsCsvLoadsBackAndExportsNameTheirList()
    {
        QVERIFY(m_planner->loadTableFile(file(QStringLiteral("levels.txt"), kTable)));
        const plan::LevelTable before = m_planner->levelTable();
        m_dialogs.paths.push_back(m_dir.filePath(QStringLiteral("grid.csv")));
        m_planner->exportTable();
        QVERIFY(m_planner->loadTableFile(m_dir.filePath(QStringLiteral("grid.csv"))));
        QVERIFY(m_planner->levelTable() == before);
    }

    void everyViewHasANameAndEveryPanelDistinctAccessKeys()
    {
        for (QAbstractItemView* view : m_planner->findChildren<QAbstractItemView*>())
            if (!view->objectName().isEmpty())
                QVERIFY2(!view->accessibleName().isEmpty(), qPrintable(view->objectName()));
        for (const char* name : {"planChart", "spectrumView", "ifZonesView", "normalisedChart", "tuningChart",
                                 "filterCurves", "responseMap"})
            QVERIFY2(!m_planner->findChild<QWidget*>(QLatin1String(name))->accessibleName().isEmpty(), name);
        // An accelerator's '&' is no part of what a screen reader says.
        for (const QWidget* w : m_planner->findChildren<QWidget*>())
            QVERIFY2(!w->accessibleName().contains(u'&'), qPrintable(w->accessibleName()));
        auto* tabs = m_planner->findChild<QTabWidget*>(QStringLiteral("plannerPanels"));
        for (int panel = 0; panel < tabs->count(); ++panel) {
            tabs->setCurrentIndex(panel);
            QStringList keys;
            auto take = [&](QString text) {
                const qsizetype amp = text.indexOf(u'&');
                if (amp >= 0 && amp + 1 < text.size())
                    keys << text.at(amp + 1).toLower();
            };
            for (QMenu* menu : m_planner->menuBar()->findChildren<QMenu*>())
                take(menu->title());
            for (int k = 0; k < tabs->count(); ++k)
                take(tabs->tabText(k));
            for (QAbstractButton* b : m_planner->findChildren<QAbstractButton*>())
                if (b->isVisibleTo(m_planner.get()))
                    take(b->text());
            for (QLabel* l : m_planner->findChildren<QLabel*>())
                if (l->buddy() && l->isVisibleTo(m_planner.get()))
                    take(l->text());
            QStringList seen;
            for (const QString& key : keys) {
                QVERIFY2(!seen.contains(key),
                         qPrintable(QStringLiteral("panel %1: '%2' twice").arg(panel).arg(key)));
                seen << key;
            }
        }
        QStringList fileKeys;
        for (QAction* a : m_planner->findChild<QMenu*>(QStringLiteral("mnuPlannerFile"))->actions())
            if (!a->isSeparator())
                fileKeys << a->text().mid(a->text().indexOf(u'&') + 1, 1).toLower();
        QCOMPARE(QSet<QString>(fileKeys.begin(), fileKeys.end()).size(), fileKeys.size());
    }

    // The tab brought to the front and a combo stepped with the arrow keys, as a user picks an entry.
    void pick(const char* comboName, int steps)
    {
        child<QTabWidget>("plannerPanels")->setCurrentIndex(4);
        auto* combo = child<QComboBox>(comboName);
        QVERIFY2(combo, comboName);
        combo->setFocus();
        for (int k = 0; k < steps; ++k)
            QTest::keyClick(combo, Qt::Key_Down);
        settle();
    }

    void anIfFilterReshapesTheLevelsAndAMistakeKeepsTheLastGoodPlan()
    {
        QVERIFY(m_planner->loadTableFile(file(QStringLiteral("levels.txt"), kTable)));
        pick("ifFilterKind", 1); // analytic; band-pass Butterworth by default
        typeInto(child<QLineEdit>("ifFilterOrder"), QStringLiteral("3"));
        typeInto(child<QLineEdit>("ifFilterF1"), QStringLiteral("4"));
        typeInto(child<QLineEdit>("ifFilterF2"), QStringLiteral("10"));
        QVERIFY(m_planner->plan()->request.outFilter);
        // The plan's level of (2,-1) is the table's 40 dB moved by the filter the fields describe.
        const plan::Filter expected(*plan::parseAnalyticFilter("bandpass:butterworth:order=3:f1=4:f2=10"));
        const plan::Segment* spur = nullptr;
        for (const plan::Segment& s : m_planner->segments().segments)
            if (s.product == plan::Product{2, -1})
                spur = &s;
        QVERIFY(spur && spur->worstFin);
        const double w = *spur->worstFin;
        QCOMPARE(spur->level.suppression, 40 + expected.at(2 * w - 44) - expected.at(44 - w));
        QCOMPARE(itemOf(m_planner->chart(), 2, -1)->colour, levelColour(spur->level));
        QVERIFY(m_planner->filters().curves().csv().contains("\n"));
        // The normalised chart draws each product as the plan judges it through the filter, never by a rule
        // of its own (the table's level alone would count some that the filter takes below the floor).
        const plan::FixedLoPlan& judged = *m_planner->plan();
        int differFromTheTable = 0;
        for (const plan::Product& p : judged.segments.products) {
            bool counted = false;
            for (const plan::Segment& seg : judged.segments.segments)
                counted = counted || (seg.product == p && seg.counted);
            QCOMPARE(m_planner->normalisedChart().verdict(p).counted, counted);
            const plan::ProductLevel table =
                plan::levelOf(judged.levels.table, p.m, p.n, judged.levels.drive);
            differFromTheTable += plan::counts(table, judged.levels) != counted ? 1 : 0;
        }
        QVERIFY(differFromTheTable > 0);

        // A mistake is marked at the filter, and the plan shown stays the last good one.
        const auto good = m_planner->plan();
        typeInto(child<QLineEdit>("ifFilterOrder"), QStringLiteral("x"));
        QVERIFY(child<QLabel>("ifFilterError")->isVisible());
        QVERIFY2(child<QLabel>("ifFilterError")
                     ->text()
                     .contains(QStringLiteral("order needs a finite number, not 'x'")),
                 qPrintable(child<QLabel>("ifFilterError")->text()));
        QCOMPARE(m_planner->plan(), good);
        QVERIFY(m_planner->state().stale());
        typeInto(child<QLineEdit>("ifFilterOrder"), QStringLiteral("5"));
        QVERIFY(!child<QLabel>("ifFilterError")->isVisible());
        QVERIFY(!m_planner->state().stale());
    }

    void theUnitIsTheDocumentsAndComesBackWithIt()
    {
        const QString mhz =
            file(QStringLiteral("if.s2p"), "# MHz S DB R 50\n1 0 0 -30 0 0 0 0 0\n50 0 0 -30 0 0 0 0 0\n");
        auto* unit = child<QComboBox>("plannerUnit");
        unit->setCurrentIndex(static_cast<int>(FrequencyUnit::MHz));
        child<QTabWidget>("plannerPanels")->setCurrentIndex(4);
        m_dialogs.paths = {mhz};
        QTest::mouseClick(child<QPushButton>("ifFilterBrowse"), Qt::LeftButton);
        const auto range = [this] { return m_planner->state().postFilter()->dataRange(); };
        QCOMPARE(range(), (std::optional<std::pair<double, double>>{{1, 50}}));
        // Reopened (the main window starts in GHz), the document reads the same file in its own unit.
        m_dialogs.paths = {QDir(m_dir.path()).filePath(QStringLiteral("mhz.json"))};
        QVERIFY(m_planner->savePlanAs());
        m_planner->saveSettings();
        m_planner = std::make_unique<PlannerWindow>(services());
        m_planner->followInputs(kInitial);
        QCOMPARE(m_planner->unit(), FrequencyUnit::MHz);
        QCOMPARE(child<QComboBox>("plannerUnit")->currentIndex(), static_cast<int>(FrequencyUnit::MHz));
        QCOMPARE(range(), (std::optional<std::pair<double, double>>{{1, 50}}));
        // Chosen in the planner, the unit reads the file again in it.
        child<QComboBox>("plannerUnit")->setCurrentIndex(static_cast<int>(FrequencyUnit::GHz));
        QCOMPARE(range(), (std::optional<std::pair<double, double>>{{0.001, 0.05}}));
        QVERIFY(m_planner->isWindowModified());
        // A chain in kHz is planned, shown and saved in kHz: the document has one unit.
        const QString khz = file(QStringLiteral("khz.json"),
                                 R"({"kalvo_plan": 1, "unit": "kHz", "input": {"min": 450, "max": 460},)"
                                 R"( "stages": [{"lo": 10000, "wanted": [1, -1], "mx": 3, "nx": 3}]})");
        m_messages.answer = true;
        QVERIFY(m_planner->openPlan(khz));
        QCOMPARE(m_planner->unit(), FrequencyUnit::kHz);
        QCOMPARE(child<QComboBox>("plannerUnit")->currentText(), QStringLiteral("kHz"));
        QCOMPARE(m_planner->design().chain->unit, FrequencyUnit::kHz);
        QVERIFY(m_planner->savePlan());
        QCOMPARE(plan::readDesignFile(khz.toStdString())->unit, FrequencyUnit::kHz);
    }

    // A Touchstone named "<img src=x onerror=...>.s2p" once rendered as markup: every label that shows text
    // from outside (file names, messages, read-outs) is plain text.
    void everyLabelThatQuotesOutsideTextIsPlainText()
    {
        const QString markup = file(QStringLiteral("<img src=x>.s2p"),
                                    "# MHz S DB R 50\n1 0 0 -30 0 0 0 0 0\n50 0 0 -30 0 0 0 0 0\n");
        m_planner->setUnit(FrequencyUnit::MHz);
        m_dialogs.paths = {markup};
        QTest::mouseClick(child<QPushButton>("ifFilterBrowse"), Qt::LeftButton);
        QCOMPARE(child<QLabel>("ifFilterFile")->text(), markup);
        QStringList rich;
        for (const QLabel* label : m_planner->findChildren<QLabel*>())
            if (!label->objectName().isEmpty() && !label->objectName().startsWith(QLatin1String("qt_")) &&
                label->textFormat() != Qt::PlainText)
                rich << label->objectName();
        QVERIFY2(rich.isEmpty(), qPrintable(rich.join(u' ')));
    }

    void aTouchstoneFilterIsChosenAndABrokenOneNamesItsLine()
    {
        const QString good =
            file(QStringLiteral("if.s2p"), "# MHz S DB R 50\n1 0 0 -30 0 0 0 0 0\n50 0 0 -30 0 0 0 0 0\n");
        const QString broken =
            file(QStringLiteral("bad.s2p"), "# MHz S DB R 50\n1 0 0 -30 0 0 0 0 0\n1 0 0 0 0 0 0 0 0\n");
        m_planner->setUnit(FrequencyUnit::MHz);
        child<QTabWidget>("plannerPanels")->setCurrentIndex(4);
        m_dialogs.paths = {good};
        QTest::mouseClick(child<QPushButton>("ifFilterBrowse"), Qt::LeftButton);
        QCOMPARE(child<QComboBox>("ifFilterKind")->currentIndex(), 2);
        QCOMPARE(child<QLabel>("ifFilterFile")->text(), good);
        QVERIFY(m_planner->plan()->request.outFilter && m_planner->plan()->request.outFilter->measured());
        m_dialogs.paths = {broken};
        QTest::mouseClick(child<QPushButton>("ifFilterBrowse"), Qt::LeftButton);
        QVERIFY2(child<QLabel>("ifFilterError")
                     ->text()
                     .contains(QStringLiteral("line 3: the frequencies do not increase")),
                 qPrintable(child<QLabel>("ifFilterError")->text()));
        QCOMPARE(m_planner->plan()->request.outFilter->path(), QFile::encodeName(good).toStdString());
        QVERIFY(!m_planner->state().status().contains(QStringLiteral("end values")));
        // A file that stops short of the outputs: its end values hold, and the status says so.
        m_dialogs.paths = {file(QStringLiteral("narrow.s2p"),
                                "# MHz S DB R 50\n10 0 0 -3 0 0 0 0 0\n20 0 0 -30 0 0 0 0 0\n")};
        QTest::mouseClick(child<QPushButton>("ifFilterBrowse"), Qt::LeftButton);
        QVERIFY2(m_planner->state().status().contains(QStringLiteral("its end values are held")),
                 qPrintable(m_planner->state().status()));
    }

    void responsesComeWorstFirstAndASelectedOneIsMarked()
    {
        QVERIFY(m_planner->loadTableFile(file(QStringLiteral("levels.txt"), kTable)));
        auto* tabs = child<QTabWidget>("plannerPanels");
        tabs->setCurrentIndex(5);
        typeInto(child<QLineEdit>("sensitivity"), QStringLiteral("-100"));
        auto* list = child<QTableView>("responsesList");
        QVERIFY(rows(list) >= 3);
        QCOMPARE(cell(list, rows(list) - 1, 0), QStringLiteral("wanted"));
        double last = -HUGE_VAL;
        for (int r = 0; r + 1 < rows(list); ++r) {
            const QString margin = cell(list, r, 10);
            if (margin.isEmpty())
                continue;
            QVERIFY(margin.toDouble() >= last);
            last = margin.toDouble();
        }
        // (2,-1): T = 40 at Pin_ref -10, so P* = (-100 + 40 - 10) / 2 = -35 dBm, 65 dB above the sensitivity.
        bool found = false;
        for (int r = 0; r < rows(list); ++r)
            if (cell(list, r, 1) == QStringLiteral("2") && cell(list, r, 2) == QStringLiteral("-1")) {
                QCOMPARE(cell(list, r, 9), QStringLiteral("-35"));
                QCOMPARE(cell(list, r, 10), QStringLiteral("65"));
                found = true;
            }
        QVERIFY(found);
        list->setFocus();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(0, 0)).center());
        QVERIFY(m_planner->responses().map().marked().has_value());
        QCOMPARE(m_planner->state().responses()->responses[*m_planner->responses().map().marked()].product.m,
                 cell(list, 0, 1).toInt());
        // An interferer span upside down is said at the span, and the list keeps what it showed.
        typeInto(child<QLineEdit>("spanMin"), QStringLiteral("50"));
        typeInto(child<QLineEdit>("spanMax"), QStringLiteral("10"));
        QVERIFY(child<QLabel>("spanMaxError")->isVisible());
    }

    void filterChoicesAndTheSensitivityComeBackWithTheDocument()
    {
        pick("preKind", 1);
        typeInto(child<QLineEdit>("preOrder"), QStringLiteral("2"));
        typeInto(child<QLineEdit>("preF1"), QStringLiteral("20"));
        typeInto(child<QLineEdit>("preF2"), QStringLiteral("45"));
        typeInto(child<QLineEdit>("sensitivity"), QStringLiteral("-97.5"));
        m_dialogs.paths = {QDir(m_dir.path()).filePath(QStringLiteral("filters.json"))};
        QVERIFY(m_planner->savePlanAs());
        m_planner->saveSettings();
        m_planner = std::make_unique<PlannerWindow>(services());
        m_planner->followInputs(kInitial);
        QCOMPARE(child<QComboBox>("preKind")->currentIndex(), 1);
        QCOMPARE(child<QLineEdit>("preF2")->text(), QStringLiteral("45"));
        QCOMPARE(child<QLineEdit>("sensitivity")->text(), QStringLiteral("-97.5"));
        QVERIFY(m_planner->state().preFilter());
        QVERIFY(m_planner->state().responses()->request.sensitivity == -97.5);
    }

    void aTunedReceiverIsPlannedListedAndMarkedOnItsChart()
    {
        child<QTabWidget>("plannerPanels")->setCurrentIndex(6);
        // 40..100 tuned, IF 30 of 2, low side, fundamentals: the LO heard at 59..61, the image from 99.
        const std::pair<const char*, const char*> fields[] = {{"tuneFrom", "40"}, {"tuneTo", "100"},
                                                              {"tuneIf", "30"},   {"tuneBandwidth", "2"},
                                                              {"tuneGuard", "0"}, {"tuneOrder", "1"}};
        for (const auto& [name, text] : fields)
            typeInto(child<QLineEdit>(name), QLatin1String(text));
        auto* side = child<QComboBox>("tuneSide");
        side->setFocus();
        QTest::keyClick(side, Qt::Key_Up); // low side
        const auto tuning = m_planner->state().tuning();
        QVERIFY(tuning);
        QCOMPARE(tuning->ranges.size(), std::size_t(2));
        QCOMPARE(tuning->ranges[1].to, 99.0);
        auto* list = child<QTableView>("tuningList");
        QCOMPARE(rows(list), 5); // two ranges, one birdie, two responses
        QCOMPARE(cell(list, 2, 0), QStringLiteral("birdie"));
        QCOMPARE(cell(list, 2, 5), QStringLiteral("60"));
        // A selected row marks the chart; the chart modes show the tuning chart in either view.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(2, 0)).center());
        QCOMPARE(m_planner->tuningChart().marked(),
                 (std::optional<TuningMark>{{TuningMark::Kind::Birdie, 0}}));
        auto* mode = child<QComboBox>("chartMode");
        mode->setCurrentIndex(3);
        QCOMPARE(child<QStackedWidget>("chartStack")->currentWidget(), &m_planner->tuningChart());
        QCOMPARE(m_planner->tuningChart().mode(), TuningChart::Mode::Distance);
        m_dialogs.paths = {m_dir.filePath(QStringLiteral("tuning.png"))};
        m_planner->findChild<QAction*>(QStringLiteral("actExportChart"))->trigger();
        QVERIFY2(m_messages.shown.isEmpty(), qPrintable(m_messages.shown.join(u'\n')));
        QVERIFY(!QImage(m_dir.filePath(QStringLiteral("tuning.png"))).isNull());

        // A refusal is said under the fields; the last good plan stays listed.
        typeInto(child<QLineEdit>("tuneIf"), QStringLiteral("1"));
        QVERIFY(child<QLabel>("tuneError")->isVisible());
        QVERIFY2(
            child<QLabel>("tuneError")->text().contains(QStringLiteral("must lie above half its channel")),
            qPrintable(child<QLabel>("tuneError")->text()));
        QCOMPARE(rows(list), 5);
        // Without a zone selected on the IF Search panel there is no IF to take.
        QTest::mouseClick(child<QPushButton>("useIfZone"), Qt::LeftButton);
        QVERIFY(child<QLabel>("tuneError")->text().contains(QStringLiteral("Select a clean zone")));
    }

    void theNormalisedChartReadsTheProductUnderThePointer()
    {
        child<QComboBox>("chartMode")->setCurrentIndex(1);
        NormalisedChart& chart = m_planner->normalisedChart();
        QVERIFY(chart.isVisible());
        // LO 44, inputs 26..40: the wanted LO - Fin is |-x + 1|; at x = 0.75 it stands at 0.25.
        QVERIFY(chart.area().right() >= 2);
        QTest::mouseMove(&chart, chart.toPixel(0.75, 0.25).toPoint());
        QVERIFY2(chart.hoverText().startsWith(QStringLiteral("M -1, N 1: input/LO 0.7")),
                 qPrintable(chart.hoverText()));
        QVERIFY(chart.hoverText().contains(QStringLiteral("Fin 33")));
        QTest::mouseMove(&chart, chart.toPixel(1.9, 1.93).toPoint());
        QVERIFY2(chart.hoverText().isEmpty(), qPrintable(chart.hoverText()));
    }

    void aWindowStoredOnABiggerScreenOpensWithinThisOne()
    {
        // As stored at a scale factor of 2 on a large screen: larger than this screen, and off it.
        m_planner->setGeometry(3000, 2500, 5000, 4000);
        m_planner->saveSettings();
        PlannerWindow again(services());
        again.show();
        const QRect screen = again.screen()->availableGeometry();
        const auto text = [](const QRect& r) {
            return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        };
        QVERIFY2(screen.contains(again.geometry()),
                 qPrintable(text(again.geometry()) + QStringLiteral(" in ") + text(screen)));
    }

    void aStoredTableThatNoLongerReadsGivesTheTypicalMixerNotAnEmptyGrid()
    {
        m_store.values[QStringLiteral("Table")] = QStringLiteral("99 x1\n");
        PlannerWindow again(services());
        QCOMPARE(again.levelTable().pinRef, std::optional<double>(-10));
        QCOMPARE(again.levelTable().at(1, 1), 0.0); // the wanted product of the typical mixer
    }
};

QTEST_MAIN(PlannerTest)
#include "planner_test.moc"
