#include "plan/chain.h"
#include "plan/oscillators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace kalvo::plan {
namespace {

// A x4 multiplier on 3.125 (LO 12.5) that leaks 5·f_syn = 15.625: inputs 14.0..14.125 reach the IF
// 1.5..2.0 through it, at 1.5..1.625 and inverted; the table's (1,1) cell plus the leak's 30 dBc.
TEST(Oscillators, AMultipliersLeakedHarmonicIsOneMoreLine)
{
    MultiplierRequest q;
    q.fSyn = 3.125;
    q.factor = 4;
    q.leaks = {{5, 30}, {3, 40}};
    q.inMin = 14.0;
    q.inMax = 14.5;
    q.outMin = 1.5;
    q.outMax = 2.0;
    auto table = std::make_shared<LevelTable>();
    table->rows = {{99, 20}, {25, 0}};
    q.levels.table = table;
    const auto plan = planMultiplierLeaks(q);
    ASSERT_TRUE(plan) << plan.error().text;
    ASSERT_EQ((*plan)->responses.size(), 1u) << leaksCsv(**plan); // 9.375 converts nothing into the IF
    const LeakResponse& r = (*plan)->responses.front();
    EXPECT_EQ(r.k, 5);
    EXPECT_EQ(r.product, (Product{-1, 1}));
    EXPECT_EQ(std::pair(r.finMin, r.finMax), std::pair(14.0, 14.125));
    EXPECT_EQ(std::pair(r.foutMin, r.foutMax), std::pair(1.5, 1.625));
    EXPECT_TRUE(r.inverted);
    EXPECT_EQ(r.level.suppression, 30);
    for (const int bad : {4, 0, 10}) {
        MultiplierRequest wrong = q;
        wrong.leaks = {{bad, 30}};
        EXPECT_FALSE(planMultiplierLeaks(wrong)) << bad;
    }
}

TEST(Oscillators, IntegerBoundaryChannelsAreWhereTheLoNearsAMultiple)
{
    const auto channels = boundaryChannels({2400, 2483.5, 200, Side::High, 50, 0.5});
    ASSERT_TRUE(channels) << channels.error().text;
    ASSERT_EQ(channels->size(), 2u) << boundaryCsv(*channels);
    EXPECT_EQ(std::pair((*channels)[0].ftMin, (*channels)[0].ftMax), std::pair(2400.0, 2400.5));
    EXPECT_EQ(std::pair((*channels)[1].ftMin, (*channels)[1].ftMax), std::pair(2449.5, 2450.5));
    EXPECT_EQ((*channels)[1].multiple, 2650);
    // At the sum the LO falls as the tuning rises; the channels are the same stretches, found the same way.
    const auto sum = boundaryChannels({2400, 2483.5, 5100, Side::Sum, 50, 0.5});
    ASSERT_TRUE(sum);
    EXPECT_EQ(sum->front().ftMin, 2400);
    EXPECT_FALSE(boundaryChannels({2400, 2483.5, 200, Side::High, 1e-6, 0.5})); // millions of channels
    EXPECT_FALSE(boundaryChannels({2400, 2483.5, 200, Side::High, 50, 0}));
}

// Once a loop that never ended and grew memory without bound (k + 1 == k past 2^53), or a ratio that
// overflowed: refused before any work.
TEST(Oscillators, BoundaryCountsPastWhatCanBeCountedAreRefusedAtOnce)
{
    const BoundaryRequest cases[] = {
        {88, 108, 10.7, Side::High, 1e-13, 1e-14},
        {88, 108, 10.7, Side::High, 5e-324, 1},
        {88, 108, 1e19, Side::High, 1, 0.1},
    };
    for (const BoundaryRequest& q : cases) {
        const auto channels = boundaryChannels(q);
        ASSERT_FALSE(channels) << q.fpd << ' ' << q.ifCentre;
    }
    EXPECT_EQ(boundaryChannels(cases[2]).error().kind, Refusal::Kind::NonFinite);
}

// Harmonics 1..10 of a 20..30 clock kept out of 87.9..108.1 leave a zone narrower than half a unit.
TEST(Oscillators, ClockZonesKeepEveryHarmonicOutOfTheBands)
{
    const auto zones = clockZones({20, 30, 10, {{87.9, 108.1}}});
    ASSERT_TRUE(zones) << zones.error().text;
    const auto narrow = std::find_if(zones->begin(), zones->end(),
                                     [](const CleanRange& z) { return z.from > 21 && z.to < 22; });
    ASSERT_NE(narrow, zones->end()) << clockZonesCsv(*zones);
    EXPECT_EQ(std::pair(narrow->from, narrow->to), std::pair(108.1 / 5, 87.9 / 4));
    EXPECT_EQ(narrow->below.m, 5);
    EXPECT_EQ(narrow->above.m, 4);
    // A dense scan agrees: no clock inside a zone puts a harmonic in the band.
    for (const CleanRange& z : *zones)
        for (int i = 1; i < 100; ++i) {
            const double f = z.from + (z.to - z.from) * i / 100;
            for (int k = 1; k <= 10; ++k)
                EXPECT_TRUE(k * f < 87.9 || k * f > 108.1) << f << " x" << k;
        }
    EXPECT_FALSE(clockZones({30, 20, 10, {}}));
}

} // namespace
} // namespace kalvo::plan

namespace kalvo::plan {
namespace {

// An LO's source as a stage of a chain: a multiplier's leaked synthesizer harmonic and a PLL's
// integer-boundary spur are tones of their own, each path through them exact and named by the tone.
ChainRequest oneMixer(double inMin, double inMax, double lo, LoSource source)
{
    ChainRequest q;
    q.inMin = inMin;
    q.inMax = inMax;
    ChainStage s;
    s.lo = lo;
    s.wanted = {1, -1};
    s.mx = s.nx = 1;
    s.source = std::move(source);
    q.stages = {s};
    return q;
}

const ChainPath* pathNamed(const ChainPlan& plan, const std::string& text)
{
    for (const ChainPath& p : plan.paths)
        if (pathText(p) == text)
            return &p;
    return nullptr;
}

TEST(LoSources, ALeakedHarmonicAndABoundarySpurArePathsOfTheChain)
{
    // x4 on 3.125 (LO 12.5), input 14.0..14.5, IF 1.5..2.0: 5 x 3.125 = 15.625 converts 14.0..14.125 to
    // 1.5..1.625, inverted, 30 dB below.
    LoSource multiplier;
    multiplier.kind = LoSource::Kind::Multiplier;
    multiplier.synth = 3.125;
    multiplier.factor = 4;
    multiplier.leaks = {{5, 30}, {3, 35}};
    const auto leaked = planChain(oneMixer(14.0, 14.5, 12.5, multiplier));
    ASSERT_TRUE(leaked) << leaked.error().text;
    const ChainPath* five = pathNamed(**leaked, "(-1,1)@5fsyn");
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(std::pair(five->finMin, five->finMax), std::pair(14.0, 14.125));
    EXPECT_EQ(std::pair(five->foutMin, five->foutMax), std::pair(1.5, 1.625));
    EXPECT_TRUE(five->inverted);
    EXPECT_EQ(five->level.suppression, 30);
    EXPECT_TRUE((*leaked)->paths.front().wanted);

    // A PLL with its phase detector at 50 and a 0.5 loop: the LO 2450.2 sits 0.2 from 49 x 50, whose spur
    // converts 2600..2609.8 onto the IF 149.8..159.8; at 2451 the loop filters it out.
    LoSource pll;
    pll.kind = LoSource::Kind::Pll;
    pll.pd = 50;
    pll.loopBw = 0.5;
    pll.spurDbc = 60;
    const auto near = planChain(oneMixer(2600, 2610, 2450.2, pll));
    ASSERT_TRUE(near) << near.error().text;
    const ChainPath* spur = pathNamed(**near, "(1,-1)@49fpd");
    ASSERT_NE(spur, nullptr);
    EXPECT_NEAR(spur->finMax, 2609.8, 1e-9);
    EXPECT_EQ(spur->level.suppression, 60);
    const auto far = planChain(oneMixer(2600, 2610, 2451, pll));
    ASSERT_TRUE(far);
    for (const ChainPath& p : (*far)->paths)
        EXPECT_EQ(pathText(p).find('@'), std::string::npos) << pathText(p);
}

TEST(LoSources, RefusalsNameTheStageAndWhatIsWrong)
{
    struct Case {
        double lo;
        std::function<void(LoSource&)> change;
        std::string words;
    };
    const Case cases[] = {
        {12.5, [](LoSource& s) { s.factor = 10; }, "stage 1: the multiplier's factor must be a whole number"},
        {12.6, [](LoSource&) {}, "stage 1: the LO 12.6 is not the factor 4 times the synthesizer 3.125"},
        {12.5,
         [](LoSource& s) {
             s.leaks = {{4, 30}};
         },
         "stage 1: a leaked harmonic is a whole number"},
        {12.5,
         [](LoSource& s) {
             s.leaks = {{5, NAN}};
         },
         "stage 1: a leaked harmonic's level"},
        {12.5, [](LoSource& s) { s = {LoSource::Kind::Pll, 0, 1, {}, 0, 0.5, 60}; },
         "stage 1: the PLL's phase detector"},
    };
    for (const Case& c : cases) {
        LoSource s;
        s.kind = LoSource::Kind::Multiplier;
        s.synth = 3.125;
        s.factor = 4;
        c.change(s);
        const auto refused = planChain(oneMixer(14.0, 14.5, c.lo, s));
        ASSERT_FALSE(refused) << c.words;
        EXPECT_EQ(refused.error().text.substr(0, c.words.size()), c.words) << refused.error().text;
    }
}

// Free-running clocks coupled into a chain: each harmonic is one frequency, carried through the stages after
// where it couples, a response of its own where it lands in the output band.
TEST(Clocks, HarmonicsThatReachTheOutputAreResponsesNamedBySourceAndHarmonic)
{
    ChainRequest q = oneMixer(1100, 1150, 1000, {});
    q.stages[0].mx = q.stages[0].nx = 1;
    std::vector<double> levels(60);
    for (std::size_t i = 0; i < levels.size(); ++i)
        levels[i] = 40 + static_cast<double>(i);
    // At the output 100..150: 20 x 5, 6 and 7. At the input: 20 x 55..57 less the LO, and the LO less
    // 20 x 43..45, inverted; each as far below the wanted as the clock's own level where it couples.
    q.clocks = {{"ref", 20, levels, 1}, {"bus", 20, levels, 0}};
    const auto planned = planChain(q);
    ASSERT_TRUE(planned) << planned.error().text;
    std::map<std::string, ClockResponse> found;
    for (const ClockResponse& r : (*planned)->clockResponses)
        found[clockResponseText(**planned, r)] = r;
    struct Row {
        std::string text;
        double fout, suppression;
    };
    for (const Row& row : {Row{"ref*5", 100, 44}, Row{"ref*7", 140, 46}, Row{"bus*55>(1,-1)", 100, 94},
                           Row{"bus*57>(1,-1)", 140, 96}, Row{"bus*43>(-1,1)", 140, 82}}) {
        ASSERT_TRUE(found.count(row.text)) << row.text;
        EXPECT_EQ(found[row.text].fout, row.fout) << row.text;
        EXPECT_EQ(found[row.text].level.suppression, row.suppression) << row.text;
    }
    // Without a table the mixer's feedthrough (1,0) of 20 x 5..7 has an unknown level, and counts.
    EXPECT_EQ(found["bus*6>(1,0)"].level.kind, LevelKind::Unknown);
    EXPECT_EQ(found.size(), std::size_t(12));
    EXPECT_EQ(clockResponseText(**planned, (*planned)->clockResponses.front()), "ref*5"); // strongest first

    // Into an ADC at 400: 330 folds to 70.
    ChainRequest sampled;
    sampled.inMin = 100;
    sampled.inMax = 150;
    sampled.outMin = 0;
    sampled.outMax = 200;
    ChainStage adc;
    adc.kind = StageKind::Adc;
    adc.lo = 400;
    sampled.stages = {adc};
    sampled.clocks = {{"ref", 330, {50}, 0}};
    const auto folded = planChain(sampled);
    ASSERT_TRUE(folded) << folded.error().text;
    ASSERT_EQ((*folded)->clockResponses.size(), std::size_t(1));
    EXPECT_EQ(clockResponseText(**folded, (*folded)->clockResponses[0]), "ref*1>1fs-F");
    EXPECT_EQ((*folded)->clockResponses[0].fout, 70);

    const std::pair<ChainClock, std::string> refused[] = {
        {{"ref", 0, {50}, 0}, "clock ref: its frequency must lie above 0"},
        {{"ref", 20, {}, 0}, "clock ref: it needs the levels of 1 to 1000 harmonics"},
        {{"", 20, {50}, 2}, "clock 1: it couples at the input"},
    };
    for (const auto& [clock, words] : refused) {
        ChainRequest bad = q;
        bad.clocks = {clock};
        const auto outcome = planChain(bad);
        ASSERT_FALSE(outcome) << words;
        EXPECT_EQ(outcome.error().text.substr(0, words.size()), words) << outcome.error().text;
    }
}

// A chain's clock searched over 20..30: harmonics 1..10 kept out of the FM band the chain takes in leave
// exactly the zones the clock-zone question gives, the narrow 21.62..21.975 among them.
TEST(Clocks, AChainsClockSearchLeavesTheZonesNoHarmonicReaches)
{
    ChainRequest q = oneMixer(87.9, 108.1, 1000, {});
    q.stages[0].wanted = {-1, 1};
    q.clocks = {{"ref", 25, std::vector<double>(10, 50), 0}};
    const auto map = chainClockMap({q, 0, 20, 30});
    ASSERT_TRUE(map) << map.error().text;
    const auto zones = clockZones({20, 30, 10, {{87.9, 108.1}}});
    ASSERT_TRUE(zones);
    std::vector<std::pair<double, double>> clean, expected;
    for (const MapPiece& p : *map)
        if (p.clean && p.from < p.to)
            clean.emplace_back(p.from, p.to);
    for (const CleanRange& z : *zones)
        expected.emplace_back(z.from, z.to);
    EXPECT_EQ(clean, expected);
    ASSERT_GE(clean.size(), std::size_t(1));
    EXPECT_NEAR(clean.front().first, 21.62, 1e-12);
    EXPECT_NEAR(clean.front().second, 21.975, 1e-12);
    // What blocks is named with its band and level.
    const auto blocked = std::find_if(map->begin(), map->end(), [](const MapPiece& p) { return !p.clean; });
    ASSERT_NE(blocked, map->end());
    EXPECT_EQ(blocked->margin, 50);
    EXPECT_EQ(blocked->path.substr(0, 9), "harmonic ");
    EXPECT_FALSE(chainClockMap({q, 1, 20, 30}));
    EXPECT_FALSE(chainClockMap({q, 0, 30, 20}));
}

// Values far outside a chain's own, cast to int once before they were compared (undefined behaviour the
// sanitizer build catches): a clock at 1e308 into an ADC, far above a mixer's LO, a PLL's tiny detector.
TEST(Clocks, FarValuesPlanWithoutOverflow)
{
    ChainRequest mixer = oneMixer(1100, 1150, 1000, {});
    mixer.clocks = {{"far", 1e10, {50, 50}, 0}, {"farther", 1e300, {50}, 1}};
    const auto far = planChain(mixer);
    ASSERT_TRUE(far) << far.error().text;
    ChainRequest adc = oneMixer(0.1, 0.4, 1, {});
    adc.stages[0].kind = StageKind::Adc;
    adc.stages[0].wanted = {1, 0};
    adc.stages[0].sampling.harmonics = {60, 60};
    adc.clocks = {{"ref", 1e308, {50}, 0}};
    const auto folded = planChain(adc);
    EXPECT_TRUE(folded || folded.error().kind != Refusal::Kind::Cancelled);
    ChainRequest pll = oneMixer(100, 110, 1000, {});
    pll.stages[0].source = {LoSource::Kind::Pll, 0, 1, {}, 1e-9, 1e9, 60};
    EXPECT_TRUE(extraTones(pll.stages[0]).empty());
}

// Rows that are no spur: a clock's harmonic "carried" through (0, n), whose output is the LO's alone, and a
// leaked tone's (m, 0), which involves no LO line (839 and 88 such rows in random chains).
TEST(Clocks, NoRowIsAProductThatCarriesNeitherTheClockNorTheTone)
{
    ChainRequest q = oneMixer(100, 110, 1000, {});
    q.stages[0].wanted = {-1, 1};
    q.stages[0].mx = q.stages[0].nx = 2;
    q.outMin = 1;
    q.outMax = 3000; // 1000 and 2000, the LO's own harmonics, inside
    q.clocks = {{"clk", 25, std::vector<double>(4, 50.0), 0}};
    const auto clocked = planChain(q);
    ASSERT_TRUE(clocked) << clocked.error().text;
    ASSERT_FALSE((*clocked)->clockResponses.empty());
    for (const ClockResponse& r : (*clocked)->clockResponses)
        EXPECT_NE(r.stages[0].product.m, 0) << clockResponseText(**clocked, r);

    LoSource multiplier;
    multiplier.kind = LoSource::Kind::Multiplier;
    multiplier.synth = 250;
    multiplier.factor = 4;
    multiplier.leaks = {{5, 30}};
    ChainRequest leaky = oneMixer(100, 110, 1000, multiplier);
    leaky.stages[0].wanted = {-1, 1};
    leaky.stages[0].mx = leaky.stages[0].nx = 2;
    leaky.outMin = 1;
    leaky.outMax = 3000; // the input's own harmonics 100..220 inside
    const auto leaked = planChain(leaky);
    ASSERT_TRUE(leaked) << leaked.error().text;
    EXPECT_NE(pathNamed(**leaked, "(2,0)"), nullptr);
    for (const ChainPath& p : (*leaked)->paths)
        EXPECT_FALSE(p.stages[0].tone != LoSource::Kind::Tone && p.stages[0].product.n == 0) << pathText(p);
}

} // namespace
} // namespace kalvo::plan
