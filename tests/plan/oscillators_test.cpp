#include "plan/oscillators.h"

#include <gtest/gtest.h>

#include <algorithm>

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
