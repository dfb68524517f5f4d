// The Spur Planner's speed as a user meets it, offscreen: a main-window recalculation redrawing the open
// planner, an IF search from the click to the painted zones, and a chart exported as SVG.
#include "plan/design_file.h"
#include "plan/plan_file.h"
#include "ui/main/main_window.h"
#include "ui/main/qt_chart_component.h"
#include "ui/planner/chain_chart.h"
#include "ui/planner/chain_panel.h"
#include "ui/planner/filters_panel.h"
#include "ui/planner/if_zones_view.h"
#include "ui/planner/plan_chart.h"
#include "ui/planner/planner_window.h"

#include "support/main_stand_ins.h"
#include "support/planner_stand_ins.h"

#include <benchmark/benchmark.h>

#include <cmath>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>

namespace {

// The stand-ins of the tests: messages recorded, dialogs answered from a script, settings in memory.
using SilentMessages = kalvo::test::RecordingMessages;

// Stands in for the file dialogs so that no benchmark waits for a user. A benchmark that saves
// sets path first, because saveFile hands it back as it stands, as an accepted choice, even when
// it is empty.
struct FixedDialogs : kalvo::ScriptedPlannerDialogs {
    FixedDialogs() { size = QSize(1200, 800); }
    // Every save goes to the one path.
    std::optional<QString> saveFile(QWidget*, const QString&, const QString&) override { return path; }
    QString path;
};

using NoStore = kalvo::MemoryPlannerStore;

const kalvo::SpurInputs kMaxOrders{44, 26, 40, 9, 9, kalvo::ConversionMode::Down};

// A measured band-pass of 1,601 points over 10..50 MHz, as a network analyser writes it; false when it
// cannot be written.
bool writeBandPass(const QString& path)
{
    // The rows hold frequency, then level and angle for S11, S21, S12 and S22. They step by 0.025
    // MHz from 10 to 50. The loss is 0 dB at 33 MHz (i = 920) and about 3 dB at 25 and 41 MHz,
    // where the sixth power is 1 and the logarithm is taken of 2.
    QByteArray text = "# MHz S DB R 50\n";
    for (int i = 0; i < 1601; ++i) {
        const double f = 10 + 40.0 * i / 1600;
        const double loss = 10 * std::log10(1 + std::pow((f - 33) / 8, 6));
        text += QByteArray::number(f, 'f', 6) + " -20 0 " + QByteArray::number(-loss, 'f', 6) + " 0 " +
                QByteArray::number(-loss, 'f', 6) + " 0 -20 0\n";
    }
    QFile file(path);
    // A short write counts as failure too. The file is closed when the function returns, so the
    // planner can then read it by its path.
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

std::unique_ptr<kalvo::PlannerWindow> makePlanner(FixedDialogs& dialogs, NoStore& store)
{
    static kalvo::test::RecordingMessages messages;
    static kalvo::test::RecordingClipboard clipboard;
    kalvo::PlatformServices services;
    services.messages = &messages;
    services.files = &dialogs;
    services.clipboard = &clipboard;
    services.settings = &store;
    auto planner = std::make_unique<kalvo::PlannerWindow>(services);
    // Feedthrough products are switched on for every benchmark that uses this function, which adds
    // to the products planned and drawn.
    planner->findChild<QCheckBox*>(QStringLiteral("showFeedthrough"))->setChecked(true);
    planner->show();
    return planner;
}

// Recalculation in the main window with the planner following it, as the shell connects them; the time is
// the main window's run plus the planner's plan and a full paint of it.
void recalculationRedrawsThePlanner(benchmark::State& state)
{
    // Declared before the window because the services keep a pointer to it.
    SilentMessages messages;
    kalvo::MainWindowServices services;
    services.platform.messages = &messages;
    services.chart = std::make_unique<kalvo::QtChartComponent>();
    kalvo::MainWindow window(std::move(services));
    window.load();
    for (const char* name : {"mxdata", "nxdata"})
        window.findChild<QLineEdit*>(QLatin1String(name))->setText(QStringLiteral("9"));
    FixedDialogs dialogs;
    NoStore store;
    auto planner = makePlanner(dialogs, store);
    // Both windows live on this thread, so the connection is direct: followInputs runs inside the
    // signal's emission, and its time falls within the iteration.
    QObject::connect(&window, &kalvo::MainWindow::calculated, planner.get(),
                     &kalvo::PlannerWindow::followInputs);
    for (auto _ : state) {
        window.recalculate();
        // grab() paints the whole window into a pixmap at once, without waiting for the event
        // loop. Using the pixmap's key afterwards keeps the result in use.
        QPixmap shot = planner->grab();
        benchmark::DoNotOptimize(shot.cacheKey());
    }
    state.counters["products"] = static_cast<double>(planner->segments().products.size());
}
BENCHMARK(recalculationRedrawsThePlanner)->Unit(benchmark::kMillisecond);

// The planner's part alone: new inputs planned and the window painted.
void plannerFollowsAndPaints(benchmark::State& state)
{
    FixedDialogs dialogs;
    NoStore store;
    auto planner = makePlanner(dialogs, store);
    double fo = 44;
    for (auto _ : state) {
        kalvo::SpurInputs in = kMaxOrders;
        // The nudge gives every iteration inputs that differ from the last, 44.000000001 and then
        // 44.000000002, so none can be answered as unchanged. It is too small to alter the amount
        // of work noticeably.
        in.fo = (fo += 1e-9);
        planner->followInputs(in);
        QPixmap shot = planner->grab();
        benchmark::DoNotOptimize(shot.cacheKey());
    }
}
BENCHMARK(plannerFollowsAndPaints)->Unit(benchmark::kMillisecond);

// A filter edited: the IF filter's order typed anew with a 1,601-point preselector file in place, the plan,
// its responses and the window repainted.
void filterChangeRepaintsThePlanner(benchmark::State& state)
{
    // The folder and its files are deleted when this goes out of scope. It is declared before the
    // planner so that the preselector file exists for as long as the window does.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pre.s2p"));
    if (!writeBandPass(path))
        state.SkipWithError("cannot write the filter file");
    FixedDialogs dialogs;
    NoStore store;
    auto planner = makePlanner(dialogs, store);
    planner->setUnit(kalvo::FrequencyUnit::MHz);
    planner->followInputs(kMaxOrders);
    planner->filters().pre->setDescription(QStringLiteral("file:") + path);
    // The order given here is 3, the value n starts from below, so the first timed edit already
    // changes the field.
    planner->filters().post->setDescription(QStringLiteral("bandpass:butterworth:order=3:f1=4:f2=18"));
    planner->findChild<QLineEdit*>(QStringLiteral("sensitivity"))->setText(QStringLiteral("-100"));
    auto* order = planner->findChild<QLineEdit*>(QStringLiteral("ifFilterOrder"));
    int n = 3;
    for (auto _ : state) {
        // The order goes 4, 3, 4 and so on. QLineEdit signals textChanged only when the text
        // differs, so typing the same order again would leave the planner with nothing to do.
        order->setText(QString::number(n = n == 3 ? 4 : 3));
        QPixmap shot = planner->grab();
        benchmark::DoNotOptimize(shot.cacheKey());
    }
    state.counters["responses"] = static_cast<double>(planner->state().responses()->responses.size());
}
BENCHMARK(filterChangeRepaintsThePlanner)->Unit(benchmark::kMillisecond);

// The tuning chart shown (88..108 tuned, IF 10.7, every product up to 9 by 9) and the guard typed anew:
// the tuned receiver planned, listed and the window repainted.
void tuningChangeRepaintsThePlanner(benchmark::State& state)
{
    FixedDialogs dialogs;
    NoStore store;
    auto planner = makePlanner(dialogs, store);
    planner->followInputs(kMaxOrders);
    // The chart is chosen by its position in the combo box, so reordering the entries would change
    // which chart is measured.
    planner->findChild<QComboBox*>(QStringLiteral("chartMode"))->setCurrentIndex(2);
    planner->findChild<QLineEdit*>(QStringLiteral("tuneOrder"))->setText(QStringLiteral("9"));
    auto* guard = planner->findChild<QLineEdit*>(QStringLiteral("tuneGuard"));
    bool wide = false;
    for (auto _ : state) {
        // The flag flips before it is read, so the guard is 0.05 on the first iteration, 0 on the
        // second, and then alternates. Each iteration is therefore a real edit.
        guard->setText((wide = !wide) ? QStringLiteral("0.05") : QStringLiteral("0"));
        QPixmap shot = planner->grab();
        benchmark::DoNotOptimize(shot.cacheKey());
    }
    state.counters["responses"] = static_cast<double>(planner->state().tuning()->responses.size());
}
BENCHMARK(tuningChangeRepaintsThePlanner)->Unit(benchmark::kMillisecond);

// Fills the band table and the search limits through the window's own widgets, then times only the
// click on the search button and the painting of the zones view.
void ifSearchClickToPaintedZones(benchmark::State& state)
{
    FixedDialogs dialogs;
    NoStore store;
    auto planner = makePlanner(dialogs, store);
    auto* bands = planner->findChild<QTableView*>(QStringLiteral("ifBands"));
    auto* add = planner->findChild<QPushButton*>(QStringLiteral("addBand"));
    // The rows are added before the loop below fills rows 0 to 2. The result of setData is dropped
    // there, so a missing row would go unnoticed and the search would cover fewer bands.
    add->click();
    add->click();
    const char* const rows[][3] = {{"88", "108", "0.2"}, {"174", "240", "1.5"}, {"1452", "1492", "1.5"}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            bands->model()->setData(bands->model()->index(r, c), QLatin1String(rows[r][c]));
    planner->findChild<QLineEdit*>(QStringLiteral("ifMin"))->setText(QStringLiteral("10"));
    planner->findChild<QLineEdit*>(QStringLiteral("ifMax"))->setText(QStringLiteral("3000"));
    planner->findChild<QLineEdit*>(QStringLiteral("ifOrder"))->setText(QStringLiteral("5"));
    auto* search = planner->findChild<QPushButton*>(QStringLiteral("ifSearch"));
    for (auto _ : state) {
        // click() calls the connected slots directly, and no events are processed before the grab.
        // The iteration therefore covers the work done inside those slots plus the painting.
        search->click();
        QPixmap shot = planner->ifZones().grab();
        benchmark::DoNotOptimize(shot.cacheKey());
    }
    state.counters["zones"] = static_cast<double>(planner->ifZones().plan()->zones.size());
}
BENCHMARK(ifSearchClickToPaintedZones)->Unit(benchmark::kMillisecond);

void exportChartAsSvg(benchmark::State& state)
{
    QTemporaryDir dir;
    FixedDialogs dialogs;
    // saveFile returns this path for every export, so the iterations share one file name in the
    // temporary folder instead of filling it with files.
    dialogs.path = dir.filePath(QStringLiteral("plan.svg"));
    NoStore store;
    auto planner = makePlanner(dialogs, store);
    planner->followInputs(kMaxOrders);
    for (auto _ : state)
        planner->exportChart();
    // Tells how many chart items each export had to write, so that times can be compared when the
    // chart's content changes.
    state.counters["items"] = static_cast<double>(planner->chart().items().size());
}
BENCHMARK(exportChartAsSvg)->Unit(benchmark::kMillisecond);

// A three-mixer plan, every product up to 9 by 9 at each mixer through a 10 x 10 table, Chebyshev filters
// between them, its drive typed anew on the Chain panel. Two times: from the committed edit to the repaint
// that marks the last chain stale (stale_ms), and to the new chain painted (the iteration time).
void chainEditToPaintedChart(benchmark::State& state)
{
    QTemporaryDir dir;
    kalvo::plan::PlanDocument plan;
    plan.inMin = 2000;
    plan.inMax = 2050;
    plan.drive = -10;
    kalvo::plan::LevelTable table;
    table.pinRef = -10;
    // Row m, column n holds 20 + 6m + 4n, so higher orders are weaker: 36 at (2, 1) and 110 at (9,
    // 9). The product (1, 1) is 0, the reference for the others.
    for (int m = 0; m <= 9; ++m) {
        table.rows.emplace_back();
        for (int n = 0; n <= 9; ++n)
            table.rows.back().push_back(m == 1 && n == 1 ? 0 : 20 + 6 * m + 4 * n);
    }
    // The wanted signal passes every filter. 2000..2050 plus 3050 gives 5050..5100, inside
    // 3900..6200; plus 25500 gives 30550..30600, inside 29000..32000; minus 30000 gives 550..600,
    // below the 2000 cutoff and inside the output band 100..1500. Changing an LO means checking
    // the filter after it.
    const double los[] = {3050, 25500, 30000};
    const kalvo::plan::Product wanted[] = {{1, 1}, {1, 1}, {1, -1}};
    const char* filters[] = {"bandpass:chebyshev:order=3:f1=3900:f2=6200:ripple=0.5:floor=60",
                             "bandpass:butterworth:order=3:f1=29000:f2=32000:floor=60",
                             "lowpass:chebyshev:order=3:fc=2000:ripple=0.5:floor=60"};
    for (int k = 0; k < 3; ++k) {
        kalvo::plan::PlanStage s;
        s.lo = los[k];
        s.wanted = wanted[k];
        s.mx = s.nx = 9;
        s.levels = table;
        s.filter = filters[k];
        plan.stages.push_back(s);
    }
    plan.outMin = 100;
    plan.outMax = 1500;
    const QString path = dir.filePath(QStringLiteral("three.json"));
    QFile file(path);
    const QByteArray text = QByteArray::fromStdString(kalvo::plan::writePlan(plan));
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        state.SkipWithError("cannot write the plan file");
    // Closing flushes what QFile still buffers, so openPlan reads the complete text.
    file.close();
    FixedDialogs dialogs;
    NoStore store;
    auto planner = makePlanner(dialogs, store);
    planner->findChild<QComboBox*>(QStringLiteral("chartMode"))->setCurrentIndex(4);
    // The end of a chain calculation reaches the planner through the event loop, so events are
    // processed until the state says it has stopped. There is no time limit: the loop lasts as
    // long as chainRunning() stays true.
    auto settle = [&] {
        while (planner->state().chainRunning())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    };
    if (!planner->openPlan(path))
        state.SkipWithError("cannot open the plan file");
    // The first chain is finished before timing starts, so the first iteration also begins with a
    // complete chart that its edit can make stale.
    settle();
    auto* drive = planner->findChild<QLineEdit*>(QStringLiteral("chainDrive"));
    double staleMs = 0;
    int level = -10;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        // The plan was opened with a drive of -10, so the first edit types -11 and later ones
        // alternate. Each one changes the chain's input.
        drive->setText(QString::number(level = level == -10 ? -11 : -10));
        // Grabbed before any events are processed, so the picture shows the chart as the edit left
        // it. Calling settle() first would let the new chain arrive and stale_ms would measure
        // something else.
        QPixmap marked = planner->chainChart().grab();
        // Nanoseconds divided by 1e6 are milliseconds. The sum covers the edit and the first grab
        // of every iteration, but not the wait for the new chain.
        staleMs += clock.nsecsElapsed() / 1e6;
        settle();
        QPixmap shot = planner->chainChart().grab();
        benchmark::DoNotOptimize(marked.cacheKey() + shot.cacheKey());
    }
    // kAvgIterations divides the sum by the number of iterations: 30 ms gathered over 10
    // iterations is reported as 3.
    state.counters["stale_ms"] = benchmark::Counter(staleMs, benchmark::Counter::kAvgIterations);
    state.counters["paths"] = static_cast<double>(planner->state().chain()->paths.size());
}
BENCHMARK(chainEditToPaintedChart)->Unit(benchmark::kMillisecond);

// A design with every part and a 1,601-point Touchstone preselector opened, every panel shown and the
// chain planned.
void openDesignWithEveryPart(benchmark::State& state)
{
    QTemporaryDir dir;
    if (!writeBandPass(dir.filePath(QStringLiteral("pre.s2p"))))
        state.SkipWithError("cannot write the filter file");
    kalvo::plan::DesignDocument d;
    d.mixer = kalvo::plan::MixerPart{44, 26, 40, 9, 9};
    kalvo::plan::LevelTable table;
    table.pinRef = -10;
    for (int m = 0; m <= 9; ++m) {
        table.rows.emplace_back();
        for (int n = 0; n <= 9; ++n)
            table.rows.back().push_back(m == 1 && n == 1 ? 0 : 20 + 6 * m + 4 * n);
    }
    d.levels = kalvo::plan::LevelsPart{table, false, 0.0, 60, true};
    // The preselector is named without a folder. It was written to the same folder as design.json,
    // so the name refers to a file beside the design.
    d.filters = kalvo::plan::FiltersPart{"pre.s2p", "bandpass:butterworth:order=3:f1=4:f2=18"};
    d.responses = kalvo::plan::ResponsesPart{-100, 1, 200, ""};
    d.tuning = kalvo::plan::TuningPart{88, 108, 10.7, 0.2, 0, kalvo::plan::Side::High, 5, 5, "tracking:4"};
    d.ifSearch =
        kalvo::plan::IfSearchPart{{{88, 108, 0.2, kalvo::plan::Side::High, ""}}, 1, 300, 5, 60, true};
    kalvo::plan::PlanDocument chain;
    chain.inMin = 2000;
    chain.inMax = 2050;
    kalvo::plan::PlanStage stage;
    stage.lo = 1800;
    stage.levels = table;
    // Both stages begin as copies with the same level table, and the next line gives the second
    // its own LO.
    chain.stages = {stage, stage};
    chain.stages[1].lo = 150;
    d.chain = chain;
    const QString path = dir.filePath(QStringLiteral("design.json"));
    QFile file(path);
    const QByteArray json = QByteArray::fromStdString(kalvo::plan::writeDesign(d));
    if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size())
        state.SkipWithError("cannot write the design");
    file.close();
    FixedDialogs dialogs;
    NoStore store;
    auto planner = makePlanner(dialogs, store);
    planner->setUnit(kalvo::FrequencyUnit::MHz);
    for (auto _ : state) {
        if (!planner->openPlan(path))
            state.SkipWithError("cannot open the design");
        // This wait is inside the timed loop on purpose: the iteration runs from opening the file
        // to a window painted with the finished chain.
        while (planner->state().chainRunning())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
        QPixmap shot = planner->grab();
        benchmark::DoNotOptimize(shot.cacheKey());
    }
    state.counters["responses"] = static_cast<double>(planner->state().responses()->responses.size());
}
BENCHMARK(openDesignWithEveryPart)->Unit(benchmark::kMillisecond);

// A level cell edited, then Edit > Undo: the design restored to every panel, replanned and repainted.
void undoOfACellToRepainted(benchmark::State& state)
{
    FixedDialogs dialogs;
    NoStore store;
    auto planner = makePlanner(dialogs, store);
    planner->followInputs(kMaxOrders);
    auto* grid = planner->findChild<QTableView*>(QStringLiteral("levelGrid"));
    auto* undo = planner->findChild<QAction*>(QStringLiteral("actUndo"));
    double value = 41;
    for (auto _ : state) {
        // The edit is kept out of the time, so an iteration measures only the undo and the
        // repaint. It has to be made anew each time because the undo before it took the previous
        // edit back.
        state.PauseTiming();
        grid->model()->setData(grid->model()->index(2, 1), QString::number(value = value == 41 ? 42 : 41));
        state.ResumeTiming();
        // trigger() runs the connected slots before it returns, but does nothing on a disabled
        // action, so each undo needs the edit above to have given it something to undo.
        undo->trigger();
        QPixmap shot = planner->grab();
        benchmark::DoNotOptimize(shot.cacheKey());
    }
}
BENCHMARK(undoOfACellToRepainted)->Unit(benchmark::kMillisecond);

} // namespace
