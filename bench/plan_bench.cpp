// Planning speed: exact segments, clean windows and an IF search, each for the largest case users run.
#include "plan/fixed_lo.h"
#include "plan/if_search.h"

#include <benchmark/benchmark.h>

namespace {

using namespace kalvo::plan;

// A full 10 x 10 table, every cell solved; the floor decides how many count (higher orders weaker).
std::shared_ptr<const LevelTable> fullTable()
{
    auto t = std::make_shared<LevelTable>();
    t->rows.assign(10, std::vector<double>(10, 0));
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j)
            t->rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = 15.0 * (i + j) - 30;
    t->pinRef = -10;
    return t;
}

SegmentInputs maxOrders()
{
    SegmentInputs in;
    in.sweep = {1000, 1100, 1200, 9, 9, kalvo::ConversionMode::Down};
    in.withFeedthrough = true;
    return in;
}

void segments(benchmark::State& state)
{
    const auto table = fullTable();
    const LevelSettings levels{table.get(), 0.0, 99, true};
    const SegmentInputs in = maxOrders();
    std::size_t count = 0;
    for (auto _ : state) {
        const SegmentResult r = computeSegments(in, levels);
        count = r.segments.size();
        benchmark::DoNotOptimize(r.segments.data());
    }
    state.counters["products"] = static_cast<double>(in.withFeedthrough ? 4 * 81 + 36 : 4 * 81);
    state.counters["segments"] = static_cast<double>(count);
}
BENCHMARK(segments)->Unit(benchmark::kMicrosecond);

void cleanWindows(benchmark::State& state)
{
    const auto table = fullTable();
    const LevelSettings levels{table.get(), 0.0, 60, true};
    const SegmentInputs in = maxOrders();
    const SegmentResult r = computeSegments(in, levels);
    std::size_t count = 0;
    for (auto _ : state) {
        const auto windows = cleanOutputWindows(r, 0.5);
        count = windows.size();
        benchmark::DoNotOptimize(windows.data());
    }
    state.counters["windows"] = static_cast<double>(count);
}
BENCHMARK(cleanWindows)->Unit(benchmark::kMicrosecond);

// What a redraw needs at once: segments, windows, clean inputs and crossings.
void wholeFixedLoPlan(benchmark::State& state)
{
    const auto table = fullTable();
    const LevelSettings levels{table.get(), 0.0, 60, true};
    const SegmentInputs in = maxOrders();
    for (auto _ : state) {
        const SegmentResult r = computeSegments(in, levels);
        const auto windows = cleanOutputWindows(r, 0.5);
        const auto inputs = cleanInputRanges(r, in.sweep);
        const auto crossings = coChannelCrossings(r, in.sweep, levels, 0.5);
        benchmark::DoNotOptimize(windows.data());
        benchmark::DoNotOptimize(inputs.data());
        benchmark::DoNotOptimize(crossings.data());
    }
}
BENCHMARK(wholeFixedLoPlan)->Unit(benchmark::kMicrosecond);

void ifSearch(benchmark::State& state)
{
    const auto table = fullTable();
    IfSearchInputs in;
    in.ifMin = 10;
    in.ifMax = 3000;
    in.floor = 50;
    in.bands = {{88, 108, 0.2, Side::High, table},
                {174, 240, 1.5, Side::High, table},
                {1452, 1492, 1.5, Side::High, table}};
    std::size_t zones = 0;
    for (auto _ : state) {
        const IfSearchResult r = searchIf(in);
        zones = r.zones.size();
        benchmark::DoNotOptimize(r.zones.data());
    }
    state.counters["zones"] = static_cast<double>(zones);
}
BENCHMARK(ifSearch)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
