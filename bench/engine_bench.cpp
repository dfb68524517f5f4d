// Sweep speed on the cases users meet, against a baseline that only writes the same amount of output.
#include "engine/point_format.h"
#include "engine/spur_sweep.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

using kalvo::ConversionMode;
using kalvo::SpurInputs;

// The first three numbers are frequencies; the fourth and fifth are the highest orders. kMaxOrders
// raises only those two, so comparing the pair shows what the orders cost.
const SpurInputs kInitial{44, 26, 40, 3, 3, ConversionMode::Down};
const SpurInputs kMaxOrders{44, 26, 40, 9, 9, ConversionMode::Down};
const SpurInputs kHelpExample{500, 501, 999, 2, 2, ConversionMode::Down};
const SpurInputs kWide{500, 501, 999, 9, 9, ConversionMode::Down};
const SpurInputs kHuge{10000, 1, 20000, 9, 9, ConversionMode::Down};

long peakRssKb()
{
    // ru_maxrss is the highest resident size the process has reached, in kilobytes on Linux. It
    // never falls, so a benchmark also reports memory used by those that ran before it.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void sweep(benchmark::State& state, const SpurInputs& inputs)
{
    std::int64_t points = 0;
    for (auto _ : state) {
        auto outcome = kalvo::runSweep(inputs);
        // Each run overwrites the count, so the counters below describe one sweep and not the sum
        // over all iterations.
        points = outcome.result->pointCount();
        benchmark::DoNotOptimize(outcome.result->fin().data());
    }
    state.counters["points"] = static_cast<double>(points);
    // Each point takes 16 bytes, one 8-byte double in fin and one in fout, so a million points
    // count as 16 MB.
    state.counters["result_MB"] = static_cast<double>(points) * 16 / 1e6;
    state.counters["peak_rss_MB"] = static_cast<double>(peakRssKb()) / 1024;
}

// Writes as many points as `huge` into result arrays of the same shape, computing nothing.
void fill(benchmark::State& state)
{
    // Swept once before the timed loop, so the baseline copies the line layout without paying for
    // the calculation.
    const auto huge = kalvo::runSweep(kHuge).result;
    for (auto _ : state) {
        kalvo::ResultSetBuilder builder;
        for (const kalvo::SpurLine& l : huge->lines())
            builder.addLine(l.m, l.n, l.pointCount);
        // The arrays are sized from the lines added so far, so every addLine comes before this and
        // the pointers are fetched after it.
        builder.allocate();
        double* fin = builder.fin();
        double* fout = builder.fout();
        const std::int64_t n = builder.pointCount();
        for (std::int64_t i = 0; i < n; ++i) {
            fin[i] = 1.0;
            fout[i] = 2.0;
        }
        auto done = builder.finish();
        benchmark::DoNotOptimize(done->fin().data());
    }
    state.counters["points"] = static_cast<double>(huge->pointCount());
}

void formatRows(benchmark::State& state)
{
    const auto wide = kalvo::runSweep(kWide).result;
    std::string out;
    for (auto _ : state) {
        // Clearing keeps the string's capacity, so after the first iteration the loop times
        // formatting and hardly any memory growth.
        out.clear();
        for (const kalvo::SpurLine& l : wide->lines())
            for (std::int64_t r = l.firstRow; r < l.firstRow + l.pointCount; ++r) {
                kalvo::appendPointValue(out, wide->fin()[static_cast<std::size_t>(r)], ".");
                kalvo::appendPointValue(out, wide->fout()[static_cast<std::size_t>(r)], ".");
            }
        benchmark::DoNotOptimize(out.data());
    }
    // Items are formatted values, two for each point, so the reported rate is values per second.
    state.SetItemsProcessed(state.iterations() * wide->pointCount() * 2);
}

} // namespace

BENCHMARK_CAPTURE(sweep, initial, kInitial)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(sweep, max_orders, kMaxOrders)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(sweep, help_example, kHelpExample)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(sweep, wide, kWide)->Unit(benchmark::kMillisecond);
BENCHMARK(fill)->Unit(benchmark::kMillisecond);
// Benchmarks run in the order registered here. Keeping the kHuge runs behind the smaller sweeps
// keeps their memory out of those sweeps' peak_rss_MB.
BENCHMARK_CAPTURE(sweep, huge, kHuge)->Unit(benchmark::kMillisecond);
BENCHMARK(formatRows)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
