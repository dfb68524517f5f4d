#include "plan/responses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace kalvo::plan {
namespace {

// A down-converter at LO 1800 from 2000..2050 to an IF of 200..250, harmonics up to 2.
ResponseRequest receiver()
{
    ResponseRequest q;
    q.inputs = {1800, 2000, 2050, 2, 2, ConversionMode::Down};
    return q;
}

std::shared_ptr<const LevelTable> table()
{
    auto t = std::make_shared<LevelTable>();
    t->rows = {{99, 40, 50, 60}, {20, 0, 30, 45}, {50, 60, 74, 80}};
    t->pinRef = -10;
    return t;
}

std::shared_ptr<const Filter> filter(const char* description)
{
    auto f = loadFilter(description, Unit::MHz);
    EXPECT_TRUE(f) << (f ? "" : f.error().text);
    return f.value_or(nullptr);
}

const Response& find(const ResponsePlan& plan, int m, int n)
{
    const auto it = std::find_if(plan.responses.begin(), plan.responses.end(), [&](const Response& r) {
        return r.product == Product{m, n};
    });
    EXPECT_NE(it, plan.responses.end()) << "(" << m << "," << n << ")";
    return *it;
}

TEST(Responses, NamesEveryInterfererIntervalExactly)
{
    const auto plan = planResponses(receiver());
    ASSERT_TRUE(plan);
    struct Row {
        int m, n;
        const char* name;
        double finMin, finMax;
        bool inverted;
    };
    const Row expected[] = {
        {1, -1, "wanted", 2000, 2050, false},   {-1, 1, "image", 1550, 1600, true},
        {2, -2, "half-if", 1900, 1925, false},  {-2, 2, "half-if", 1675, 1700, true},
        {2, -1, "spur", 1000, 1025, false},     {-2, 1, "spur", 775, 800, true},
        {1, -2, "spur", 3800, 3850, false},     {-1, 2, "spur", 3350, 3400, true},
        {1, 0, "feedthrough", 200, 250, false}, {2, 0, "feedthrough", 100, 125, false},
    };
    ASSERT_EQ((*plan)->responses.size(), std::size(expected));
    EXPECT_EQ((*plan)->responses.front().name, ResponseName::Wanted);
    for (const Row& e : expected) {
        const Response& r = find(**plan, e.m, e.n);
        EXPECT_EQ(responseNameText(r.name), e.name);
        EXPECT_EQ(r.finMin, e.finMin);
        EXPECT_EQ(r.finMax, e.finMax);
        EXPECT_EQ(r.inverted, e.inverted);
        EXPECT_EQ(r.foutMin, 200);
        EXPECT_EQ(r.foutMax, 250);
    }
}

TEST(Responses, InputReferredLevelOfTheCheckRow)
{
    // Pin_ref -10 dBm, T(2,2) = 74, no filters, P_s = -110 dBm: P* = -23 dBm, a margin of 87 dB.
    ResponseRequest q = receiver();
    q.levels.table = table();
    q.sensitivity = -110;
    const auto plan = planResponses(q);
    ASSERT_TRUE(plan);
    const Response& halfIf = find(**plan, 2, -2);
    EXPECT_DOUBLE_EQ(*halfIf.inputReferred, -23);
    EXPECT_DOUBLE_EQ(*halfIf.margin, 87);
    const Response& wanted = find(**plan, 1, -1);
    EXPECT_DOUBLE_EQ(*wanted.inputReferred, -110);
    EXPECT_DOUBLE_EQ(*wanted.margin, 0);
    // The drive moves the suppression, never the level that reaches the sensitivity.
    q.levels.drive = 0;
    const auto driven = planResponses(q);
    ASSERT_TRUE(driven);
    EXPECT_DOUBLE_EQ(find(**driven, 2, -2).level.suppression, 64);
    EXPECT_DOUBLE_EQ(*find(**driven, 2, -2).inputReferred, -23);
}

TEST(Responses, PreselectorWorstCaseAndMaskMarginMatchADenseScan)
{
    ResponseRequest q = receiver();
    q.levels.table = table();
    q.sensitivity = -110;
    q.preFilter = filter("bandpass:butterworth:order=3:f1=1950:f2=2100");
    auto mask = readMask("1500 60\n1575 80\n1650 60\n");
    ASSERT_TRUE(mask);
    q.mask = std::make_shared<const Mask>(*mask);
    const auto plan = planResponses(q);
    ASSERT_TRUE(plan);
    const Filter& pre = *q.preFilter;
    // The image at f competes with the channel at 3600 - f; the half-IF (2,-2) at f with 2f - 1800.
    struct Case {
        int m, n;
        double table;
        double (*wantedInput)(double);
    };
    const Case cases[] = {{-1, 1, 0, [](double f) { return 3600 - f; }},
                          {2, -2, 74, [](double f) { return 2 * f - 1800; }}};
    for (const Case& c : cases) {
        const Response& r = find(**plan, c.m, c.n);
        double worst = HUGE_VAL;
        double referred = HUGE_VAL;
        double maskMargin = HUGE_VAL;
        const double m = std::abs(c.m);
        for (int k = 0; k <= 100000; ++k) {
            const double f = *r.finMin + (*r.finMax - *r.finMin) * k / 100000;
            const double s = c.table + pre.at(f) - pre.at(c.wantedInput(f));
            worst = std::min(worst, s);
            referred = std::min(referred,
                                (-110 - pre.at(c.wantedInput(f)) + c.table + (m - 1) * -10) / m + pre.at(f));
            maskMargin = std::min(maskMargin, s - mask->at(f));
        }
        SCOPED_TRACE(testing::Message() << "(" << c.m << "," << c.n << ")");
        EXPECT_NEAR(r.level.suppression, worst, 1e-6);
        EXPECT_NEAR(*r.inputReferred, referred, 1e-6);
        EXPECT_NEAR(*r.margin, referred + 110, 1e-6);
        EXPECT_NEAR(*r.maskMargin, maskMargin, 1e-6);
        ASSERT_TRUE(r.worstFin);
        EXPECT_NEAR(c.table + pre.at(*r.worstFin) - pre.at(c.wantedInput(*r.worstFin)), r.level.suppression,
                    1e-9);
    }
}

TEST(Responses, ToneMadeInsideTheMixerIsReferredThroughThePreselector)
{
    // LO 100, 300..400 to 200..300: the LO's 2nd and 3rd harmonics are in the band.
    ResponseRequest q;
    q.inputs = {100, 300, 400, 3, 3, ConversionMode::Down};
    q.levels.table = table();
    q.sensitivity = -100;
    q.preFilter = filter("bandpass:ideal:f1=310:f2=400:floor=30");
    const auto plan = planResponses(q);
    ASSERT_TRUE(plan);
    const Response& second = find(**plan, 0, 2);
    EXPECT_EQ(responseNameText(second.name), "lo");
    EXPECT_FALSE(second.finMin);
    EXPECT_EQ(second.foutMin, 200);
    // Tone at Pin_ref - T = -60 dBm at the mixer; its channel (300) loses 30 dB in the preselector.
    EXPECT_DOUBLE_EQ(*second.inputReferred, -30);
    EXPECT_DOUBLE_EQ(*second.margin, -70);
    // The third (T = 60) competes with the channel at 400, which passes.
    const Response& third = find(**plan, 0, 3);
    EXPECT_DOUBLE_EQ(*third.inputReferred, -70);
    EXPECT_DOUBLE_EQ(*third.margin, -30);
}

TEST(Responses, FloorLeavesOutWeakResponsesAndASpanNarrowsTheInterferers)
{
    ResponseRequest q = receiver();
    q.levels.table = table();
    q.levels.floor = 50;
    q.spanMin = 1000;
    q.spanMax = 2500;
    const auto plan = planResponses(q);
    ASSERT_TRUE(plan);
    std::vector<Product> listed;
    for (const Response& r : (*plan)->responses)
        listed.push_back(r.product);
    // The image at 0 dB stays; (2,-1) at 60 dB and the half-IF at 74 are not below the floor; the rest lie
    // outside the span.
    EXPECT_EQ(listed, (std::vector<Product>{{1, -1}, {-1, 1}}));
    q.spanMin = 3000;
    q.spanMax = 2000;
    const auto refused = planResponses(q);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, Refusal::Kind::InvertedSpan);
}

TEST(Responses, TheDefaultSpanReachesTheBandTopThroughEveryLoHarmonic)
{
    // The span's top, the band's top plus Nx LOs, rounded down would clip the (1,-Nx) response just
    // short of the band's top; decimal inputs make such sums.
    int checked = 0;
    for (int k = 1; k <= 40; ++k) {
        ResponseRequest q;
        const double lo = 0.1 * k;
        q.inputs = {lo, lo + 0.05, lo + 0.1 * (1 + k % 7), 2, 2, ConversionMode::Down};
        const auto plan = planResponses(q);
        ASSERT_TRUE(plan) << plan.error().text;
        for (const Response& r : (*plan)->responses)
            if (r.product == Product{1, -2}) {
                EXPECT_EQ(r.foutMax, (*plan)->band.bandHigh) << "LO " << lo;
                ++checked;
            }
    }
    EXPECT_EQ(checked, 40);
}

} // namespace
} // namespace kalvo::plan
