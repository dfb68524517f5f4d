// Planning speed: exact segments, clean windows and an IF search, each for the largest case users run.
#include "plan/chain.h"
#include "plan/converters.h"
#include "plan/design_report.h"
#include "plan/detail/fixed_lo.h"
#include "plan/detail/if_zones.h"
#include "plan/detail/segments.h"
#include "plan/emissions.h"
#include "plan/identify.h"
#include "plan/if_map.h"
#include "plan/lo_search.h"
#include "plan/oscillators.h"
#include "plan/plan_file.h"
#include "plan/responses.h"
#include "plan/touchstone.h"
#include "plan/tuning.h"

#include <cmath>
#include <cstdio>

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
        const SegmentResult r = computeSegments(in, levels).value();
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
    const SegmentResult r = computeSegments(in, levels).value();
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
        const SegmentResult r = computeSegments(in, levels).value();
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

// The same three bands graded: each band's tuned map at order 9, the weakest at every IF.
void ifSearchMap(benchmark::State& state)
{
    IfSearchInputs in;
    in.ifMin = 10;
    in.ifMax = 3000;
    in.floor = 50;
    in.order = 9;
    const auto table = fullTable();
    in.bands = {{88, 108, 0.2, Side::High, table},
                {174, 240, 1.5, Side::High, table},
                {1452, 1492, 1.5, Side::High, table}};
    std::size_t pieces = 0;
    for (auto _ : state) {
        const IfMapOutcome map = planIfSearchMap(in);
        pieces = map ? (*map)->pieces.size() : 0;
        benchmark::DoNotOptimize(pieces);
    }
    state.counters["pieces"] = static_cast<double>(pieces);
}
BENCHMARK(ifSearchMap)->Unit(benchmark::kMillisecond);

// The design report of a three-mixer chain (Mx = Nx = 5, with tables and filters) beside a mixer's
// responses and a tuned receiver, every table in full.
void designReportOfThreeMixers(benchmark::State& state)
{
    const auto table = fullTable();
    DesignDocument d;
    d.mixer = MixerPart{1000, 1100, 1200, 9, 9};
    d.levels = LevelsPart{*table, false, 0.0, 60, true};
    d.responses = ResponsesPart{-110, 1, 5000, ""};
    d.tuning = TuningPart{88, 108, 10.7, 0.2, 0, Side::High, 9, 9, "tracking:4"};
    PlanDocument chain;
    chain.inMin = 2000;
    chain.inMax = 2050;
    chain.drive = -10;
    const double los[] = {3050, 25500, 30000};
    const Product wanted[] = {{1, 1}, {1, 1}, {1, -1}};
    const char* filters[] = {"bandpass:chebyshev:order=3:f1=3900:f2=6200:ripple=0.5:floor=60",
                             "bandpass:butterworth:order=3:f1=29000:f2=32000:floor=60",
                             "lowpass:chebyshev:order=3:fc=2000:ripple=0.5:floor=60"};
    for (int k = 0; k < 3; ++k) {
        PlanStage s;
        s.lo = los[k];
        s.wanted = wanted[k];
        s.mx = s.nx = 5;
        s.levels = *table;
        s.filter = filters[k];
        chain.stages.push_back(s);
    }
    chain.outMin = 100;
    chain.outMax = 1500;
    d.chain = chain;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto html = designReport({DesignRequest{d, ""}, "bench", "date"});
        bytes = html ? html->size() : 0;
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(designReportOfThreeMixers)->Unit(benchmark::kMillisecond);

// The margin map of a receiver tuned over 88..108 (high side, a 10 x 10 table, Mx = Nx = 9, a tracking
// preselector) over IFs 1..3000; beside it the same map sampled on a 1 MHz grid, which misses narrow pieces.
void ifMapTuned(benchmark::State& state)
{
    IfMapRequest in;
    in.receiver.r0 = 88;
    in.receiver.r1 = 108;
    in.receiver.bandwidth = 0.2;
    in.receiver.side = Side::High;
    in.receiver.mx = in.receiver.nx = 9;
    in.receiver.levels = {fullTable(), 0.0, 60, true};
    in.receiver.preselector.kind = Preselector::Kind::Tracking;
    in.receiver.preselector.width = 4;
    in.ifMin = 1;
    in.ifMax = 3000;
    const bool grid = state.range(0) == 1;
    std::size_t pieces = 0;
    for (auto _ : state) {
        if (grid) {
            TuneRequest q = in.receiver;
            for (double x = in.ifMin; x <= in.ifMax; x += 1) {
                q.ifCentre = x;
                const TuneOutcome plan = planTune(q);
                pieces += plan ? (*plan)->responses.size() : 0;
            }
        } else {
            const IfMapOutcome map = planIfMap(in);
            pieces = map ? (*map)->pieces.size() : 0;
        }
        benchmark::DoNotOptimize(pieces);
    }
    if (!grid)
        state.counters["pieces"] = static_cast<double>(pieces);
}
BENCHMARK(ifMapTuned)->Arg(0)->Arg(1)->ArgName("grid")->Unit(benchmark::kMillisecond);

// The first LO of two mixers (2000-2050 into 30550-30600) searched over 1000-26000 with the typical table at
// both stages, |M|, |N| up to the argument.
void loSearch(benchmark::State& state)
{
    const auto levels = fullTable();
    const int order = static_cast<int>(state.range(0));
    LoSearchRequest r;
    r.chain.inMin = 2000;
    r.chain.inMax = 2050;
    r.chain.stages = {ChainStage{2000, {1, 1}, order, order, levels, 0, nullptr, StageKind::Mixer, {}, {}},
                      ChainStage{26550, {1, 1}, order, order, levels, 0, nullptr, StageKind::Mixer, {}, {}}};
    r.loMin = 1000;
    r.loMax = 26000;
    std::size_t pieces = 0;
    for (auto _ : state) {
        const auto map = planLoSearch(r);
        pieces = map ? (*map)->pieces.size() : 0;
        benchmark::DoNotOptimize(pieces);
    }
    state.counters["pieces"] = static_cast<double>(pieces);
}
BENCHMARK(loSearch)->Arg(3)->Arg(5)->ArgName("order")->Unit(benchmark::kMillisecond);

} // namespace

// A measured band-pass of 1,601 points from `from` to `to` (MHz), as a network analyser writes it: version
// 1.1, dB and angle.
std::string s2pText(double from, double to)
{
    std::string text = "! 1601-point sweep\n# MHz S DB R 50\n";
    const double centre = (from + to) / 2;
    const double width = (to - from) / 8;
    char line[200];
    for (int i = 0; i < 1601; ++i) {
        const double f = from + (to - from) * i / 1600;
        const double x = (f - centre) / width;
        const double loss = 10 * std::log10(1 + std::pow(x, 6)) + 0.01 * (i % 7);
        std::snprintf(line, sizeof line, "%.6f -25.1 12.5 %.6f -45.0 %.6f -45.0 -22.3 8.1\n", f, -loss,
                      -loss);
        text += line;
    }
    return text;
}

std::shared_ptr<const Filter> s2pFilter(double from, double to)
{
    return std::make_shared<const Filter>(*readTouchstone(s2pText(from, to), Unit::MHz), "bench.s2p");
}

void touchstoneRead(benchmark::State& state)
{
    const std::string text = s2pText(0.25, 400);
    for (auto _ : state) {
        auto data = readTouchstone(text, Unit::MHz);
        benchmark::DoNotOptimize(data->db.data());
    }
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(touchstoneRead)->Unit(benchmark::kMicrosecond);

// Mx = Nx = 9 with feedthrough, every level filtered by a 1,601-point IF filter around the band 100..200
// (0), or by an analytic Chebyshev filter with no output band, so that every product's worst case is
// taken through it (1).
void filteredSegments(benchmark::State& state)
{
    const auto table = fullTable();
    const LevelSettings levels{table.get(), 0.0, 60, true};
    const bool analytic = state.range(0) == 1;
    const std::shared_ptr<const Filter> filter =
        analytic ? std::make_shared<const Filter>(
                       *parseAnalyticFilter("bandpass:chebyshev:order=5:f1=100:f2=200:ripple=0.5"))
                 : s2pFilter(0.25, 400);
    SegmentInputs in = maxOrders();
    in.outFilter = filter.get();
    if (!analytic) {
        in.outMin = 100;
        in.outMax = 200;
    }
    std::size_t count = 0;
    for (auto _ : state) {
        const SegmentResult r = computeSegments(in, levels).value();
        count = r.segments.size();
        benchmark::DoNotOptimize(r.segments.data());
    }
    state.counters["segments"] = static_cast<double>(count);
}
BENCHMARK(filteredSegments)->Arg(0)->Arg(1)->ArgName("analytic")->Unit(benchmark::kMicrosecond);

// The responses of the same receiver with a 1,601-point preselector and IF filter.
void responses(benchmark::State& state)
{
    ResponseRequest q;
    q.inputs = maxOrders().sweep;
    q.levels = {fullTable(), 0.0, 60, true};
    q.preFilter = s2pFilter(900, 1400);
    q.outFilter = s2pFilter(0.25, 400);
    q.sensitivity = -110;
    std::size_t count = 0;
    for (auto _ : state) {
        const ResponseOutcome plan = planResponses(q);
        count = (*plan)->responses.size();
        benchmark::DoNotOptimize(plan);
    }
    state.counters["responses"] = static_cast<double>(count);
}
BENCHMARK(responses)->Unit(benchmark::kMicrosecond);

// A broadcast receiver tuned over 88..108 with a 10.7 IF, every product up to 9 by 9 with a level table:
// responses, birdies and spur-free ranges, with an ideal band or a tracking preselector.
void tuning(benchmark::State& state)
{
    TuneRequest q;
    q.r0 = 88;
    q.r1 = 108;
    q.ifCentre = 10.7;
    q.bandwidth = 0.2;
    q.guard = 0.1;
    q.side = Side::High;
    q.mx = q.nx = 9;
    q.levels = {fullTable(), 0.0, 60, true};
    if (state.range(0) == 1) {
        q.preselector.kind = Preselector::Kind::Tracking;
        q.preselector.width = 4;
    }
    if (state.range(0) == 2) {
        // An order-50 Chebyshev preselector with a tiny ripple: a hundred turns to search.
        q.preselector.kind = Preselector::Kind::Filter;
        q.preselector.filter = std::make_shared<const Filter>(
            *parseAnalyticFilter("bandpass:chebyshev:order=50:f1=87:f2=109:ripple=1e-6"));
    }
    std::size_t responses = 0, birdies = 0, ranges = 0;
    for (auto _ : state) {
        const TuneOutcome plan = planTune(q);
        responses = (*plan)->responses.size();
        birdies = (*plan)->birdies.size();
        ranges = (*plan)->ranges.size();
        benchmark::DoNotOptimize(plan);
    }
    state.counters["responses"] = static_cast<double>(responses);
    state.counters["birdies"] = static_cast<double>(birdies);
    state.counters["ranges"] = static_cast<double>(ranges);
}
BENCHMARK(tuning)->Arg(0)->Arg(1)->Arg(2)->ArgName("preselector")->Unit(benchmark::kMicrosecond);

// The HF up-converter (IF 45 above the LO, outputs 28..29.7), every product up to 9 by 9 with a level table,
// through a measured 1,601-point output filter, against a stepped limit mask in dBm.
void emissions(benchmark::State& state)
{
    EmissionRequest q;
    q.t0 = 28;
    q.t1 = 29.7;
    q.ifCentre = 45;
    q.side = Side::High;
    q.mx = q.nx = 9;
    q.levels = {fullTable(), 0.0, kNegligible, true};
    q.powerDbm = 37;
    q.outFilter = s2pFilter(1, 600);
    q.limit = {
        EmissionLimit::Kind::Mask, 0, false,
        std::make_shared<const EmissionMask>(*readEmissionMask("dBm\n0 -13\n30 -13\n30 -36\n1000 -36\n"))};
    std::size_t listed = 0, ranges = 0;
    for (auto _ : state) {
        const EmissionOutcome plan = planEmissions(q);
        listed = (*plan)->emissions.size();
        ranges = (*plan)->ranges.size();
        benchmark::DoNotOptimize(plan);
    }
    state.counters["emissions"] = static_cast<double>(listed);
    state.counters["ranges"] = static_cast<double>(ranges);
}
BENCHMARK(emissions)->Unit(benchmark::kMicrosecond);

// Which product a spur is: three LOs and the input tone, every coefficient up to 9 (130,321 combinations
// for each of two measurements).
void identifyThreeStages(benchmark::State& state)
{
    IdentifyRequest q;
    q.los = {3050, 25500, 30000};
    q.order = 9;
    q.tolerance = 0.01;
    q.spurs = {{2550.5, 2000.25}, {2550.25, 2000.125}};
    std::size_t found = 0;
    for (auto _ : state) {
        const IdentifyOutcome out = identifySpurs(q);
        found = (*out)->candidates.size();
        benchmark::DoNotOptimize(out);
    }
    state.counters["candidates"] = static_cast<double>(found);
}
BENCHMARK(identifyThreeStages)->Unit(benchmark::kMillisecond);

// A PLL's integer-boundary channels across 2400..2483.5 with a 1 MHz phase detector (84 channels).
void boundary(benchmark::State& state)
{
    std::size_t found = 0;
    for (auto _ : state) {
        const auto channels = boundaryChannels({2400, 2483.5, 200, Side::High, 1, 0.05});
        found = channels->size();
        benchmark::DoNotOptimize(channels);
    }
    state.counters["channels"] = static_cast<double>(found);
}
BENCHMARK(boundary)->Unit(benchmark::kMicrosecond);

// Clean sample rates for a 750..850 band over a 2:1 range, every harmonic up to 9 with a level.
void sampleRates(benchmark::State& state)
{
    SampleRateRequest q;
    q.a = 750;
    q.b = 850;
    q.fsMin = 1800;
    q.fsMax = 3600;
    q.guard = 5;
    q.levels.dbc = {70, 65, 80, 75, 85, 82, 90, 88};
    std::size_t pieces = 0;
    for (auto _ : state) {
        const auto map = sampleRateMap(q);
        pieces = map->size();
        benchmark::DoNotOptimize(map);
    }
    state.counters["pieces"] = static_cast<double>(pieces);
}
BENCHMARK(sampleRates)->Unit(benchmark::kMillisecond);

// A double conversion (2000..2050 up by 3050, then by 25500) or a triple one (then down by 30000), every
// product up to the given order at each mixer, filters between the mixers (ideal, or order-3 Butterworth or
// Chebyshev of the same bands), and an output band wide enough to let thousands of paths through. Without
// tables every level is unknown and counted: two million paths at order 9, of which the plan lists its
// limit.
enum FilterKind { kIdeal, kButterworth, kChebyshev, kChebyshev50 };

ChainRequest chain(int stages, int order, FilterKind kind = kIdeal, bool tables = true)
{
    ChainRequest q;
    q.inMin = 2000;
    q.inMax = 2050;
    q.drive = -10;
    const double los[] = {3050, 25500, 30000};
    const Product wanted[] = {{1, 1}, {1, 1}, {1, -1}};
    using Type = AnalyticFilter::Type;
    const AnalyticFilter::Response response = kind == kIdeal         ? AnalyticFilter::Response::Ideal
                                              : kind == kButterworth ? AnalyticFilter::Response::Butterworth
                                                                     : AnalyticFilter::Response::Chebyshev;
    const int filterOrder = kind == kIdeal ? 0 : kind == kChebyshev50 ? 50 : 3;
    const double ripple = kind == kChebyshev || kind == kChebyshev50 ? 0.5 : 0;
    const AnalyticFilter filters[] = {{Type::Bandpass, response, filterOrder, 0, 3900, 6200, ripple, 60},
                                      {Type::Bandpass, response, filterOrder, 0, 29000, 32000, ripple, 60},
                                      {Type::Lowpass, response, filterOrder, 2000, 0, 0, ripple, 60}};
    for (int k = 0; k < stages; ++k) {
        ChainStage s;
        s.lo = los[k];
        s.wanted = wanted[k];
        s.mx = s.nx = order;
        if (tables)
            s.levels = fullTable();
        s.filter = std::make_shared<const Filter>(filters[k]);
        q.stages.push_back(s);
    }
    q.outMin = stages == 2 ? 25000 : 100;
    q.outMax = stages == 2 ? 35000 : 1500;
    if (!tables) {
        // Every output from 1 to 200000 with unknown levels counted: the two-million-path plan.
        q.outMin = 1;
        q.outMax = 200000;
        for (ChainStage& s : q.stages)
            s.filter = nullptr;
    }
    return q;
}

void chainPaths(benchmark::State& state)
{
    const ChainRequest q = chain(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                                 static_cast<FilterKind>(state.range(2)), state.range(3) != 0);
    std::size_t paths = 0, candidates = 0;
    for (auto _ : state) {
        const ChainOutcome plan = planChain(q);
        paths = (*plan)->paths.size();
        candidates = (*plan)->candidates;
        benchmark::DoNotOptimize(plan);
    }
    state.counters["paths"] = static_cast<double>(paths);
    state.counters["candidates"] = static_cast<double>(candidates);
}
BENCHMARK(chainPaths)
    ->Args({2, 9, kIdeal, 1})
    ->Args({3, 5, kIdeal, 1})
    ->Args({3, 5, kButterworth, 1})
    ->Args({3, 5, kChebyshev, 1})
    ->Args({3, 9, kChebyshev, 1})
    ->Args({3, 5, kChebyshev50, 1})
    ->Args({3, 9, kIdeal, 0})
    ->ArgNames({"stages", "order", "filter", "tables"})
    ->Unit(benchmark::kMillisecond);

// A mixer (every |M|, |N| up to 9, a full table, a Butterworth IF filter) then an ADC with HD2 .. HD9 over
// its whole first zone: every mixer product's harmonics folded by the sample clock, with two interleaved
// cores or one.
ChainRequest mixerThenAdcChain(int cores)
{
    ChainRequest q;
    q.inMin = 2000;
    q.inMax = 2050;
    q.drive = -10;
    ChainStage mixer;
    mixer.lo = 1850;
    mixer.wanted = {1, -1};
    mixer.mx = mixer.nx = 9;
    mixer.levels = fullTable();
    mixer.filter = std::make_shared<const Filter>(AnalyticFilter{
        AnalyticFilter::Type::Bandpass, AnalyticFilter::Response::Butterworth, 3, 0, 120, 230, 0, {}});
    ChainStage adc;
    adc.kind = StageKind::Adc;
    adc.lo = 500;
    adc.sampling.harmonics = {70, 65, 80, 75, 85, 82, 90, 88};
    adc.sampling.pinRef = -10;
    adc.sampling.interleave = cores;
    adc.sampling.interleaveDb = 60;
    adc.sampling.offsetDb = 70;
    q.stages = {mixer, adc};
    q.outMin = 0;
    q.outMax = 250;
    return q;
}

void mixerThenAdc(benchmark::State& state)
{
    const ChainRequest q = mixerThenAdcChain(static_cast<int>(state.range(0)));
    std::size_t paths = 0;
    for (auto _ : state) {
        const ChainOutcome plan = planChain(q);
        paths = (*plan)->paths.size();
        benchmark::DoNotOptimize(plan);
    }
    state.counters["paths"] = static_cast<double>(paths);
}
BENCHMARK(mixerThenAdc)->Arg(1)->Arg(2)->ArgName("cores")->Unit(benchmark::kMillisecond);

// The same chain's ADC searched over sample rates 400 .. 800: the IF band planned through the mixer, then
// every harmonic's blocked intervals.
void chainSampleRates(benchmark::State& state)
{
    const ChainSampleRateRequest q{mixerThenAdcChain(1), 1, 400, 800, 2};
    std::size_t pieces = 0;
    for (auto _ : state) {
        const auto map = chainSampleRateMap(q);
        pieces = map->size();
        benchmark::DoNotOptimize(map);
    }
    state.counters["pieces"] = static_cast<double>(pieces);
}
BENCHMARK(chainSampleRates)->Unit(benchmark::kMicrosecond);

// The double conversion with a x4 multiplied first LO that leaks 3 and 5 x f_syn, and a 10 MHz clock of 100
// harmonics coupled at the input: every path through the leaks, and every harmonic through both mixers.
void chainWithSources(benchmark::State& state)
{
    ChainRequest q = chain(2, 5);
    q.stages[0].source = {LoSource::Kind::Multiplier, q.stages[0].lo / 4, 4, {{3, 40}, {5, 35}}, 0, 0, 0};
    q.clocks = {{"ref", 10, std::vector<double>(100, 60), 0}};
    std::size_t paths = 0, clocks = 0;
    for (auto _ : state) {
        const ChainOutcome plan = planChain(q);
        paths = (*plan)->paths.size();
        clocks = (*plan)->clockResponses.size();
        benchmark::DoNotOptimize(plan);
    }
    state.counters["paths"] = static_cast<double>(paths);
    state.counters["clock_responses"] = static_cast<double>(clocks);
}
BENCHMARK(chainWithSources)->Unit(benchmark::kMillisecond);

// That chain's clock searched over 1 .. 100: its 100 harmonics against every band of the chain.
void chainClockSearch(benchmark::State& state)
{
    ChainRequest q = chain(2, 5);
    q.clocks = {{"ref", 10, std::vector<double>(100, 60), 0}};
    const ChainClockSearchRequest request{q, 0, 1, 100};
    std::size_t pieces = 0;
    for (auto _ : state) {
        const auto map = chainClockMap(request);
        pieces = map->size();
        benchmark::DoNotOptimize(map);
    }
    state.counters["pieces"] = static_cast<double>(pieces);
}
BENCHMARK(chainClockSearch)->Unit(benchmark::kMicrosecond);

// A three-mixer plan with two inline 10 x 10 tables, written and read back.
void planFileRoundTrip(benchmark::State& state)
{
    PlanDocument plan;
    plan.inMin = 2000;
    plan.inMax = 2050;
    plan.drive = -10;
    plan.preselector = "bandpass:chebyshev:order=5:f1=1900:f2=2150:ripple=0.5";
    for (int k = 0; k < 3; ++k) {
        PlanStage s;
        s.lo = 3050 + 1000 * k;
        s.wanted = {1, 1};
        s.levels = *fullTable();
        s.filter = "bandpass:ideal:f1=3900:f2=5200:floor=60";
        plan.stages.push_back(s);
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = writePlan(plan);
        const auto back = parsePlan(text);
        bytes = text.size();
        benchmark::DoNotOptimize(back);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(planFileRoundTrip)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
