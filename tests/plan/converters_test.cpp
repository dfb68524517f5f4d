#include "plan/converters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <random>

namespace kalvo::plan {
namespace {

TEST(Converters, ABandFoldsToItsEndsWithTheZoneEdgesItHolds)
{
    struct Case {
        double a, b, fs, low, high;
    };
    for (const Case& c : {Case{750, 850, 3000, 750, 850}, Case{2250, 2550, 3000, 450, 750},
                          Case{3750, 4250, 3000, 750, 1250}, Case{2900, 3100, 3000, 0, 100},
                          Case{1400, 1550, 3000, 1400, 1500}, Case{100, 3100, 3000, 0, 1500}}) {
        const auto f = foldBand(c.a, c.b, c.fs);
        ASSERT_TRUE(f) << c.a;
        EXPECT_EQ(std::pair(f->low, f->high), std::pair(c.low, c.high)) << c.a << ".." << c.b;
    }
    EXPECT_FALSE(foldBand(10, 5, 3000));
    EXPECT_FALSE(foldBand(10, 20, 0));
}

// fs 3000, input 750..850: HD3 folds to 450..750, touching the band at 750 (input 750 alone); HD5 folds to
// 750..1250 and lands on the band for inputs 750..770.
TEST(Converters, AnAdcsHarmonicsFoldOntoTheWantedBandWhereWorkedByHand)
{
    AdcRequest q;
    q.a = 750;
    q.b = 850;
    q.fs = 3000;
    q.harmonics = 5;
    q.levels.dbc = {70, 65, 80, 75};
    const auto plan = planAdc(q);
    ASSERT_TRUE(plan) << plan.error().text;
    const HarmonicFold& hd3 = (*plan)->folds[1];
    EXPECT_EQ(std::pair(hd3.folded.low, hd3.folded.high), std::pair(450.0, 750.0));
    using Spans = std::vector<std::pair<double, double>>;
    EXPECT_EQ(hd3.inputs, (Spans{{750.0, 750.0}}));
    EXPECT_EQ(hd3.level.suppression, 65);
    const HarmonicFold& hd5 = (*plan)->folds[3];
    EXPECT_EQ(std::pair(hd5.folded.low, hd5.folded.high), std::pair(750.0, 1250.0));
    EXPECT_EQ(hd5.inputs, (Spans{{750.0, 770.0}}));
    const HarmonicFold& hd2 = (*plan)->folds[0];
    EXPECT_TRUE(hd2.inputs.empty()); // 1500..1700 folds to 1300..1500
    EXPECT_FALSE(planAdc({750, 850, 3000, 10, {}}));
}

// A harmonic landing from inputs that split was once given as their hull (720..749.759 where the inputs are
// 720..720.4697 and 740.5808..749.7594): each interval is listed, and no input between them lands.
TEST(Converters, AHarmonicsLandingInputsAreEachInterval)
{
    const auto plan = planAdc({720,
                               756.7142857142857,
                               265.64554041052446,
                               6,
                               {{65, 99, 65, std::nullopt, 65}, std::nullopt, std::nullopt}});
    ASSERT_TRUE(plan) << plan.error().text;
    const HarmonicFold& hd4 = (*plan)->folds[2];
    ASSERT_EQ(hd4.k, 4);
    ASSERT_EQ(hd4.inputs.size(), 2u) << adcCsv(**plan);
    EXPECT_NEAR(hd4.inputs[0].second, 720.4697, 1e-4);
    EXPECT_NEAR(hd4.inputs[1].first, 740.5808, 1e-4);
    EXPECT_NEAR(hd4.inputs[1].second, 749.7594, 1e-4);
    // Between them, HD4 folds outside the wanted fold.
    const double between = 730;
    const double folded = std::fabs(std::remainder(4 * between, (*plan)->request.fs));
    EXPECT_TRUE(folded < (*plan)->wanted.low || folded > (*plan)->wanted.high) << folded;
}

TEST(Converters, ADacsFirstImageIsWeakerByItsHold)
{
    const auto images = dacImages(50.1, 122.88, 2, Hold::Nrz);
    ASSERT_TRUE(images) << images.error().text;
    EXPECT_DOUBLE_EQ(images->front().f, 122.88 - 50.1);
    EXPECT_NEAR(images->front().db, 3.243, 5e-3);
    EXPECT_GT((*images)[1].db, images->front().db); // the upper image, further out on the sinc
    EXPECT_LT(dacImages(50.1, 122.88, 1, Hold::Rz)->front().db, images->front().db); // a shorter pulse
    EXPECT_FALSE(dacImages(70, 122.88, 1, Hold::Nrz));                               // above fs/2
}

// Every piece of a sample-rate map has, at its middle, the margin the folds themselves give: the wanted
// band straddling a zone edge is 0, a harmonic whose fold meets the wanted fold is its level.
TEST(Converters, SampleRateMapsAgreeWithTheFoldsThemselves)
{
    std::mt19937 random(32);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int trial = 0; trial < 30; ++trial) {
        SampleRateRequest q;
        q.a = 100 + 900 * unit(random);
        q.b = q.a + 5 + 60 * unit(random);
        q.fsMin = 2.2 * q.b * (0.3 + unit(random));
        q.fsMax = q.fsMin * (1.2 + unit(random));
        q.guard = 2 * unit(random);
        q.harmonics = 5;
        q.levels.dbc = {60 + 20 * unit(random), 60 + 20 * unit(random), std::nullopt, 70 + 20 * unit(random)};
        q.floor = 90;
        const auto map = sampleRateMap(q);
        ASSERT_TRUE(map) << map.error().text;
        EXPECT_EQ(map->front().from, q.fsMin);
        EXPECT_EQ(map->back().to, q.fsMax);
        for (const MapPiece& p : *map) {
            if (p.from == p.to)
                continue;
            const double fs = p.from + (p.to - p.from) / 2;
            double margin = q.floor;
            const double edge = std::ceil(2 * (q.a - q.guard) / fs);
            if (edge * fs / 2 <= q.b + q.guard)
                margin = 0;
            const Folded wanted = *foldBand(q.a, q.b, fs);
            for (int k = 2; k <= 5; ++k) {
                const ProductLevel level = q.levels.levelOf(k);
                const Folded hd = *foldBand(k * q.a, k * q.b, fs);
                if (hd.low <= wanted.high && wanted.low <= hd.high)
                    margin = std::min(margin, level.kind == LevelKind::Known ? level.suppression : 0.0);
            }
            EXPECT_NEAR(p.margin, margin, 1e-9) << "trial " << trial << " fs " << fs << " " << limiterText(p);
        }
    }
}

TEST(Converters, ASampleRateMapRefusesWhatCannotBeMapped)
{
    SampleRateRequest q;
    q.a = 100;
    q.b = 110;
    q.fsMin = 300;
    q.fsMax = 200;
    EXPECT_FALSE(sampleRateMap(q));
    q.fsMin = 1e-6;
    q.fsMax = 1;
    const auto many = sampleRateMap(q);
    ASSERT_FALSE(many);
    EXPECT_NE(many.error().text.find("aliases"), std::string::npos);
}

// Converters as stages of a chain: an ADC is a mixer whose LO is its sample clock, its output the first
// Nyquist zone; a DAC images its digital input to n·fs ± k·f under its hold.
ChainStage converter(StageKind kind, double fs, std::vector<std::optional<double>> harmonics = {})
{
    ChainStage s;
    s.kind = kind;
    s.lo = fs;
    s.sampling.harmonics = std::move(harmonics);
    return s;
}

std::map<std::string, ChainPath> pathsOf(const ChainRequest& q)
{
    const ChainOutcome outcome = planChain(q);
    EXPECT_TRUE(outcome) << (outcome ? "" : outcome.error().text);
    std::map<std::string, ChainPath> out;
    if (outcome)
        for (const ChainPath& p : (*outcome)->paths)
            if (!out.emplace(pathText(p), p).second)
                ADD_FAILURE() << pathText(p) << " twice";
    return out;
}

struct PathRow {
    std::string path;
    double finMin, finMax, foutMin, foutMax, suppression;
};

void expectPaths(const ChainRequest& q, const std::vector<PathRow>& rows)
{
    const auto paths = pathsOf(q);
    for (const PathRow& r : rows) {
        SCOPED_TRACE(r.path);
        const auto it = paths.find(r.path);
        ASSERT_NE(it, paths.end());
        const ChainPath& p = it->second;
        EXPECT_NEAR(p.finMin, r.finMin, 1e-9);
        EXPECT_NEAR(p.finMax, r.finMax, 1e-9);
        EXPECT_NEAR(p.foutMin, r.foutMin, 1e-9);
        EXPECT_NEAR(p.foutMax, r.foutMax, 1e-9);
        EXPECT_NEAR(p.level.suppression, r.suppression, 2e-3);
    }
}

TEST(ConverterStages, PathsWorkedByHand)
{
    // fs 3000, input 750..850: HD3 touches the band at 750 alone, HD5 lands for inputs 750..770.
    ChainRequest adc;
    adc.inMin = 750;
    adc.inMax = 850;
    adc.stages = {converter(StageKind::Adc, 3000, {70, 65, 80, 75})};
    expectPaths(adc, {{"F", 750, 850, 750, 850, 0},
                      {"1fs-HD3", 750, 750, 750, 750, 65},
                      {"HD5-1fs", 750, 770, 750, 850, 75}});

    // Over the whole first zone: HD3 of 950..1050 holds fs and folds down to 0; HD3 of 450..550 holds
    // fs/2 and folds up to it, the two aliases meeting there once.
    ChainRequest zone = adc;
    zone.outMin = 0;
    zone.outMax = 1500;
    zone.inMin = 950;
    zone.inMax = 1050;
    expectPaths(zone, {{"HD3-1fs", 1000, 1050, 0, 150, 65}, {"1fs-HD3", 950, 1000, 0, 150, 65}});
    zone.inMin = 450;
    zone.inMax = 550;
    expectPaths(zone, {{"HD3", 450, 500, 1350, 1500, 65}, {"1fs-HD3", 500, 550, 1350, 1500, 65}});

    // Two interleaved cores: the spur at fs/2 - f and the offset tone at fs/2.
    ChainRequest cores;
    cores.inMin = 100;
    cores.inMax = 120;
    cores.outMin = 0;
    cores.outMax = 500;
    cores.stages = {converter(StageKind::Adc, 1000)};
    cores.stages[0].sampling.interleave = 2;
    cores.stages[0].sampling.interleaveDb = 60;
    cores.stages[0].sampling.offsetDb = 70;
    expectPaths(cores, {{"1fs/2-F", 100, 120, 380, 400, 60}, {"1fs/2", 100, 120, 500, 500, 70}});

    // A DAC at 122.88 with 50.1: its first image at 72.78 is 3.243 dB down from the hold alone, and an
    // ideal lowpass after it takes its floor off as well.
    ChainRequest dac;
    dac.inMin = 50.1;
    dac.inMax = 50.1;
    dac.outMin = 0;
    dac.outMax = 400;
    dac.stages = {converter(StageKind::Dac, 122.88)};
    const double image = 122.88 - 50.1;
    expectPaths(dac, {{"F", 50.1, 50.1, 50.1, 50.1, 0}, {"1fs-F", 50.1, 50.1, image, image, 3.243}});
    dac.stages[0].filter = std::make_shared<const Filter>(
        AnalyticFilter{AnalyticFilter::Type::Lowpass, AnalyticFilter::Response::Ideal, 0, 60, 0, 0, 0, 50});
    expectPaths(dac, {{"1fs-F", 50.1, 50.1, image, image, 53.243}});

    // A mixer's (2,-2) at 200..300 folds by fs 400 onto the wanted IF 100..150 for inputs 1125..1150.
    ChainRequest chain;
    chain.inMin = 1100;
    chain.inMax = 1150;
    ChainStage mixer;
    mixer.lo = 1000;
    mixer.wanted = {1, -1};
    mixer.mx = mixer.nx = 2;
    auto table = std::make_shared<LevelTable>();
    table->rows = {{99, 99, 99}, {99, 0, 99}, {99, 99, 40}};
    mixer.levels = table;
    chain.stages = {mixer, converter(StageKind::Adc, 400, {99})};
    expectPaths(chain, {{"(1,-1)>F", 1100, 1150, 100, 150, 0}, {"(2,-2)>1fs-F", 1125, 1150, 100, 150, 40}});
}

TEST(ConverterStages, RefusalsNameTheStageAndKey)
{
    ChainStage mixer;
    mixer.lo = 1000;
    mixer.wanted = {1, -1};
    mixer.mx = mixer.nx = 1;
    auto adc = [](double fs) { return converter(StageKind::Adc, fs); };
    struct Case {
        std::vector<ChainStage> stages;
        std::function<void(ChainStage&)> change;
        std::string words;
    };
    const Case cases[] = {
        {{adc(0)}, {}, "stage 1: fs must lie above 0"},
        {{adc(3000)},
         [](ChainStage& s) { s.sampling.harmonics.resize(9); },
         "stage 1: harmonics are HD2 to HD9"},
        {{adc(3000)},
         [](ChainStage& s) { s.sampling.interleave = 3; },
         "stage 1: interleave must be 1, 2, 4 or 8"},
        {{adc(1600)}, {}, "stage 1: the wanted band 750 to 850 straddles the Nyquist zone edge 800 (1fs/2)"},
        {{mixer, converter(StageKind::Dac, 500)}, {}, "stage 2: a DAC takes a digital signal"},
        {{converter(StageKind::Dac, 1000)}, {}, "stage 1: a DAC's input must lie in its first Nyquist zone"},
        {{converter(StageKind::Dac, 3000)},
         [](ChainStage& s) { s.sampling.images = 0; },
         "stage 1: images must be a whole number from 1 to 99"},
        {{adc(1e-9)}, {}, "stage 1: its sample rate is too far below"},
    };
    for (const Case& c : cases) {
        ChainRequest q;
        q.inMin = 750;
        q.inMax = 850;
        q.stages = c.stages;
        if (c.change)
            c.change(q.stages.back());
        const ChainOutcome outcome = planChain(q);
        ASSERT_FALSE(outcome) << c.words;
        EXPECT_EQ(outcome.error().text.substr(0, c.words.size()), c.words) << outcome.error().text;
    } // A digital band from 0 would put the wanted output at 0: the zone is open there.
    ChainRequest fromZero;
    fromZero.inMin = 0;
    fromZero.inMax = 10;
    fromZero.stages = {converter(StageKind::Dac, 100)};
    const ChainOutcome zero = planChain(fromZero);
    ASSERT_FALSE(zero);
    EXPECT_NE(zero.error().text.find("above 0 and up to fs/2 = 50"), std::string::npos) << zero.error().text;
}

// A mixer then an ADC, scanned: every harmonic of every mixer product folded into the first zone lands in the
// output band exactly where a listed path says, at the level the tables give.
TEST(ConverterStages, RandomMixerThenAdcAgreesWithAScanOfTheFolds)
{
    std::mt19937 random(20261218);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int trial = 0; trial < 30; ++trial) {
        SCOPED_TRACE(trial);
        ChainRequest q;
        q.inMin = 1000 + 1000 * unit(random);
        q.inMax = q.inMin + 5 + 50 * unit(random);
        ChainStage mixer;
        mixer.lo = q.inMin - 100 - 300 * unit(random);
        mixer.wanted = {1, -1};
        mixer.mx = mixer.nx = 2;
        auto table = std::make_shared<LevelTable>();
        for (int i = 0; i <= 2; ++i)
            table->rows.push_back({10 + 50 * unit(random), 10 + 50 * unit(random), 10 + 50 * unit(random)});
        mixer.levels = table;
        const double ifMax = q.inMax - mixer.lo;
        // A sample rate that keeps the IF inside one zone.
        double fs = 0;
        do {
            fs = 2.05 * (q.inMax - q.inMin) + 1000 * unit(random);
        } while (std::floor(2 * (q.inMin - mixer.lo) / fs) != std::floor(2 * ifMax / fs) ||
                 std::fmod(2 * ifMax, fs) == 0);
        ChainStage adc = converter(StageKind::Adc, fs, {20 + 40 * unit(random), 20 + 40 * unit(random)});
        if (trial % 3 == 0) {
            adc.sampling.interleave = 2;
            adc.sampling.interleaveDb = 30 + 30 * unit(random);
        }
        q.stages = {mixer, adc};
        const double outMin = fs / 2 * unit(random);
        const double outMax = outMin + (fs / 2 - outMin) * unit(random);
        q.outMin = outMin;
        q.outMax = outMax;
        q.limit = kHighestPathLimit;
        const auto paths = pathsOf(q);
        const int cores = adc.sampling.interleave;
        for (int i = 1; i < 200; ++i) {
            const double f = q.inMin + (q.inMax - q.inMin) * i / 200;
            for (int m = -2; m <= 2; ++m)
                for (int n = -2; n <= 2; ++n) {
                    const double g = m * f + n * mixer.lo;
                    if ((m == 0 && n == 0) || !(g > 0))
                        continue;
                    const double tMixer =
                        (std::abs(m) == 1 && std::abs(n) == 1) ? 0 : *table->at(std::abs(m), std::abs(n));
                    for (int k = 1; k <= 3; ++k)
                        for (int j = -1; j <= 2 * static_cast<int>(k * g / fs) + 2; ++j) {
                            // k·g - j·step or j·step - k·g, in (0, fs/2] and in the band.
                            for (const int sign : {1, -1}) {
                                const double out = sign * (k * g - j * (fs / cores));
                                if (!(out > 1e-9 && out < fs / 2 - 1e-9) || out < outMin + 1e-9 ||
                                    out > outMax - 1e-9)
                                    continue;
                                double t = tMixer;
                                if (j % cores != 0) {
                                    if (k != 1)
                                        continue;
                                    t += *adc.sampling.interleaveDb;
                                } else if (k > 1) {
                                    t += *adc.sampling.harmonics[static_cast<std::size_t>(k - 2)];
                                }
                                if (t >= q.floor)
                                    continue; // under the floor: not listed
                                PathStage first;
                                first.product = {m, n};
                                PathStage second;
                                second.product = {sign * k, -sign * j};
                                second.kind = StageKind::Adc;
                                second.divisor = cores;
                                const std::string text = stageTermText(first) + '>' + stageTermText(second);
                                const auto it = paths.find(text);
                                ASSERT_NE(it, paths.end()) << text << " at " << f;
                                EXPECT_LE(it->second.finMin, f) << text;
                                EXPECT_GE(it->second.finMax, f) << text;
                                if (!it->second.wanted) {
                                    EXPECT_NEAR(it->second.level.suppression, t, 1e-9) << text;
                                }
                            }
                        }
                }
        }
    }
}

// A DAC first, scanned: every image n·fs ± k·f of every listed harmonic that lands in the output band is a
// listed path covering that input, at the harmonic's level plus the hold's sinc against the wanted's.
TEST(ConverterStages, RandomDacImagesAgreeWithAScanOfTheHold)
{
    std::mt19937 random(20261219);
    std::uniform_real_distribution<double> unit(0, 1);
    auto holdDb = [](double f, double width) {
        const double u = std::numbers::pi * f / width;
        return u == 0 ? 0.0 : std::min(200.0, -20 * std::log10(std::fabs(std::sin(u) / u)));
    };
    int images = 0; // the scan must meet images, not only the wanted output
    for (int trial = 0; trial < 20; ++trial) {
        SCOPED_TRACE(trial);
        const double fs = 100 + 100 * unit(random);
        ChainRequest q;
        q.inMin = fs * (0.05 + 0.3 * unit(random));
        q.inMax = q.inMin + fs * 0.1 * unit(random);
        ChainStage dac = converter(StageKind::Dac, fs, {30 + 30 * unit(random), 40 + 30 * unit(random)});
        dac.sampling.images = 3;
        dac.sampling.hold = trial % 2 ? Hold::Rz : Hold::Nrz;
        const double width = dac.sampling.hold == Hold::Nrz ? fs : 2 * fs;
        q.stages = {dac};
        const double outMin = fs * unit(random);
        const double outMax = outMin + fs * (0.5 + unit(random));
        q.outMin = outMin;
        q.outMax = outMax;
        q.limit = kHighestPathLimit;
        const auto paths = pathsOf(q);
        for (int i = 1; i < 100; ++i) {
            const double f = q.inMin + (q.inMax - q.inMin) * i / 100;
            for (int k = 1; k <= 3; ++k)
                for (int n = -3; n <= 3; ++n)
                    for (const int sign : {1, -1}) {
                        const double out = n * fs + sign * k * f;
                        if (!(out > 1e-9) || out < outMin + 1e-9 || out > outMax - 1e-9)
                            continue;
                        const double t =
                            (k == 1 ? 0 : *dac.sampling.harmonics[static_cast<std::size_t>(k - 2)]) +
                            holdDb(out, width) - holdDb(f, width);
                        if (t >= q.floor || (k == 1 && n == 0))
                            continue;
                        PathStage st;
                        st.product = {sign * k, n};
                        st.kind = StageKind::Dac;
                        const auto it = paths.find(stageTermText(st));
                        ASSERT_NE(it, paths.end()) << stageTermText(st) << " at " << f;
                        EXPECT_LE(it->second.finMin, f);
                        EXPECT_GE(it->second.finMax, f);
                        // The listed level is the worst over the path's inputs: never above this one.
                        EXPECT_LE(it->second.level.suppression, t + 1e-6) << stageTermText(st);
                        images += n != 0;
                    }
        }
    }
    EXPECT_GT(images, 1000);
}

} // namespace
} // namespace kalvo::plan
