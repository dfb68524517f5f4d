// The text-file writer alone: bytes per second for a large and a very large result.
#include "engine/spur_sweep.h"
#include "listings/spur_file.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

void writeFile(benchmark::State& state, kalvo::SpurInputs inputs)
{
    // The sweep runs once, outside the timed loop, so that its cost does not enter the writer's
    // figures.
    const auto result = kalvo::runSweep(inputs).result;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("spurs.txt"));
    std::int64_t bytes = 0;
    for (auto _ : state) {
        // A fixed date and time keep the text the same from round to round and from run to run.
        const auto outcome =
            kalvo::writeSpurFile(path, {path, QStringLiteral("17/12/2026"), QStringLiteral("03:04:05")},
                                 *result, QStringLiteral("."));
        if (outcome.status != kalvo::SpurFileOutcome::Status::Written)
            state.SkipWithError("write failed");
        bytes = QFileInfo(path).size();
    }
    // The size of the last file stands for every round, which holds because each one writes the
    // same result with the same stamp.
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["lines"] = static_cast<double>(result->pointCount() + 4);
}

} // namespace

BENCHMARK_CAPTURE(writeFile, wide, (kalvo::SpurInputs{500, 501, 999, 9, 9, kalvo::ConversionMode::Down}))
    ->Unit(benchmark::kMillisecond);
// The round count is set to 2 rather than left to the library's own choice.
BENCHMARK_CAPTURE(writeFile, huge, (kalvo::SpurInputs{10000, 1, 20000, 9, 9, kalvo::ConversionMode::Down}))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

BENCHMARK_MAIN();
