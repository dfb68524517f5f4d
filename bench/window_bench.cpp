// A whole recalculation through the real chart and one render of the window, offscreen; and the time to
// open "View All Spurs" and paint it.
#include "ui/main/main_window.h"
#include "ui/main/qt_chart_component.h"

#include "support/main_stand_ins.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QPixmap>

namespace {

// The tests' stand-in: it records and says yes.
using SilentMessages = kalvo::test::RecordingMessages;

// Each value is kept as text because it goes into the window's line edits as typed input, so the
// window's own reading of the fields is part of what runs.
struct Inputs {
    const char* fo;
    const char* fsmin;
    const char* fsmax;
    const char* mx;
    const char* nx;
};

// The window gets only a pointer to `messages`, so that object has to outlive it. Both callers
// declare it before the window, and it is therefore destroyed after it.
std::unique_ptr<kalvo::MainWindow> makeWindow(SilentMessages& messages, const Inputs& in)
{
    kalvo::MainWindowServices services;
    services.platform.messages = &messages;
    services.chart = std::make_unique<kalvo::QtChartComponent>();
    auto window = std::make_unique<kalvo::MainWindow>(std::move(services));
    window->load();
    window->show();
    const std::pair<const char*, const char*> fields[] = {
        {"fo", in.fo}, {"fsmin", in.fsmin}, {"fsmax", in.fsmax}, {"mxdata", in.mx}, {"nxdata", in.nx}};
    // The first half of each pair is the object name of a line edit. The lookup is dereferenced at
    // once, so these names must match the window's.
    for (const auto& [name, text] : fields)
        window->findChild<QLineEdit*>(QLatin1String(name))->setText(QLatin1String(text));
    return window;
}

void recalculateAndRender(benchmark::State& state, Inputs in)
{
    SilentMessages messages;
    auto window = makeWindow(messages, in);
    for (auto _ : state) {
        window->recalculate();
        QPixmap shot = window->grab();
        // Handing the key to the benchmark library keeps the render from counting as unused work.
        benchmark::DoNotOptimize(shot.cacheKey());
    }
    state.counters["points"] = static_cast<double>(window->result()->pointCount());
}

// The recalculation runs once before the loop, so that the timing covers opening and painting
// alone.
void openViewAll(benchmark::State& state, Inputs in)
{
    SilentMessages messages;
    auto window = makeWindow(messages, in);
    window->recalculate();
    auto* button = window->findChild<QWidget*>(QStringLiteral("Call_grid"));
    for (auto _ : state) {
        // The button is held as a plain QWidget, which has no click of its own, so the slot is
        // called by name.
        QMetaObject::invokeMethod(button, "click");
        QPixmap shot = window->viewAllWindow()->grab();
        benchmark::DoNotOptimize(shot.cacheKey());
        // Closing and its pending events stay off the clock, and the next round has to open the
        // window again.
        state.PauseTiming();
        window->viewAllWindow()->close();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

const Inputs kMaxOrders{"44", "26", "40", "9", "9"};
const Inputs kWide{"500", "501", "999", "9", "9"};
const Inputs kHuge{"10000", "1", "20000", "9", "9"};

} // namespace

BENCHMARK_CAPTURE(recalculateAndRender, max_orders, kMaxOrders)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(recalculateAndRender, wide, kWide)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(recalculateAndRender, huge, kHuge)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(openViewAll, initial, (Inputs{"44", "26", "40", "3", "3"}))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(openViewAll, huge, kHuge)->Unit(benchmark::kMillisecond);
