#include "plan/identify.h"
#include "plan/plan_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace kalvo::plan {
namespace {

std::shared_ptr<const Identification> identify(const IdentifyRequest& q)
{
    const IdentifyOutcome outcome = identifySpurs(q);
    EXPECT_TRUE(outcome) << (outcome ? "" : outcome.error().text);
    return outcome.value_or(nullptr);
}

// The up-converter with its LO at 45 + f_out: 17.000 at 28.000 and 16.850 at 28.150 are 2·IF - LO alone.
TEST(Identify, TwoMeasurementsLeaveTheOneProductThatFitsBoth)
{
    IdentifyRequest q;
    q.ifCentre = 45;
    q.side = Side::High;
    q.order = 9;
    q.tolerance = 0.005;
    q.spurs = {{17.000, 28.000}, {16.850, 28.150}};
    const auto both = identify(q);
    ASSERT_EQ(both->candidates.size(), 1u) << identificationCsv(*both);
    EXPECT_EQ(identificationCsv(*both), "m,n,order,predicted_db,name\n2,-1,3,,2IF-LO\n");
    // With a loose tolerance one measurement fits -6IF+4LO too (22 at 28), the lowest order first; the
    // second measurement (22.6 at 28.15) rules it out.
    q.tolerance = 5;
    EXPECT_EQ(identify(q)->candidates.size(), 1u);
    q.spurs.pop_back();
    const auto one = identify(q);
    ASSERT_EQ(one->candidates.size(), 2u);
    EXPECT_EQ(one->candidates[0].name, "2IF-LO");
    EXPECT_EQ(one->candidates[1].name, "-6IF+4LO");
    // A table gives the predicted level.
    auto table = std::make_shared<LevelTable>();
    table->rows = {{99, 30}, {35, 0}, {99, 40}};
    q.levels = table;
    EXPECT_EQ(identify(q)->candidates.front().level.suppression, 40);
}

// A chain's LOs and the input tone: every combination that lands on the spur at each tone, exactly.
TEST(Identify, AChainsCombinationsAreSummedExactly)
{
    IdentifyRequest q;
    q.los = {3050, 25500};
    q.order = 3;
    // f + LO1 + LO2 is the wanted output; f = 2000.25 puts 2f + LO1 + LO2 at 32550.5, and nothing else of
    // no coefficient above 3 lands exactly there.
    q.spurs = {{32550.5, 2000.25}};
    const auto exactOnly = identify(q);
    ASSERT_EQ(exactOnly->candidates.size(), 1u) << identificationCsv(*exactOnly);
    EXPECT_EQ(exactOnly->candidates.front().name, "2f+LO1+LO2");
    EXPECT_EQ(identificationCsv(*exactOnly).substr(0, 28), "m,n1,n2,order,predicted_db,n");
}

// With LO1 = LO2, f + 2LO1 - LO2 is f + LO1: identities of a lower-order combination at the frequencies given
// are no candidates of their own.
TEST(Identify, ACombinationEqualToALowerOrderOneIsLeftOut)
{
    IdentifyRequest q;
    q.los = {1000, 1000};
    q.order = 2;
    q.spurs = {{1100, 100}};
    const auto found = identify(q);
    ASSERT_TRUE(found);
    std::vector<std::string> names;
    for (const SpurCandidate& c : found->candidates)
        names.push_back(c.name);
    // Either LO may have made it; nothing of a higher order that cancels back to one of them is listed.
    EXPECT_EQ(names, (std::vector<std::string>{"f+LO1", "f+LO2"})) << identificationCsv(*found);
}

// A product planted at random in a random chain is always among the candidates, and every candidate's
// output is the spur, for each measurement.
TEST(Identify, FindsAPlantedProductAmongItsCandidates)
{
    std::mt19937 random(34);
    std::uniform_int_distribution<int> coefficient(-4, 4);
    std::uniform_real_distribution<double> frequency(100, 5000);
    for (int trial = 0; trial < 200; ++trial) {
        IdentifyRequest q;
        q.los = {frequency(random), frequency(random), frequency(random)};
        q.order = 4;
        q.tolerance = 1e-6;
        const int m = coefficient(random);
        const std::array<int, kMostLos> n{coefficient(random), coefficient(random), coefficient(random)};
        auto output = [&](double f) { return m * f + n[0] * q.los[0] + n[1] * q.los[1] + n[2] * q.los[2]; };
        for (int k = 0; k < 2; ++k) {
            const double tone = frequency(random);
            const double f = output(tone);
            q.spurs.push_back({std::fabs(f), tone});
        }
        if (q.spurs[0].f == 0 || (output(q.spurs[0].at) > 0) != (output(q.spurs[1].at) > 0))
            continue;
        const auto found = identify(q);
        ASSERT_TRUE(found);
        const int sign = output(q.spurs[0].at) > 0 ? 1 : -1;
        const bool planted =
            std::any_of(found->candidates.begin(), found->candidates.end(), [&](const SpurCandidate& c) {
                return c.m == sign * m && c.n[0] == sign * n[0] && c.n[1] == sign * n[1] &&
                       c.n[2] == sign * n[2];
            });
        EXPECT_TRUE(planted) << "trial " << trial;
        for (const SpurCandidate& c : found->candidates)
            for (const SpurMeasurement& s : q.spurs)
                EXPECT_NEAR(c.m * s.at + c.n[0] * q.los[0] + c.n[1] * q.los[1] + c.n[2] * q.los[2], s.f,
                            1e-6 + 1e-9);
    }
}

TEST(Identify, RefusesBadValuesAndTooManyCandidates)
{
    IdentifyRequest base;
    base.ifCentre = 45;
    base.side = Side::High;
    base.spurs = {{17, 28}};
    struct Case {
        const char* what;
        void (*change)(IdentifyRequest&);
        const char* says;
    };
    const Case cases[] = {
        {"a tolerance below 0", [](IdentifyRequest& q) { q.tolerance = -1; }, "0 or more"},
        {"an order above 9", [](IdentifyRequest& q) { q.order = 10; }, "from 0 to 9"},
        {"no spur", [](IdentifyRequest& q) { q.spurs.clear(); }, "give a measured spur"},
        {"a tolerance that fits everything",
         [](IdentifyRequest& q) {
             q.ifCentre.reset();
             q.los = {100, 200, 300};
             q.tolerance = 1e6;
         },
         "tighter tolerance"},
        {"neither an IF nor LOs", [](IdentifyRequest& q) { q.ifCentre.reset(); }, "give an IF"},
    };
    for (const Case& c : cases) {
        IdentifyRequest q = base;
        c.change(q);
        const IdentifyOutcome outcome = identifySpurs(q);
        ASSERT_FALSE(outcome) << c.what;
        EXPECT_NE(outcome.error().text.find(c.says), std::string::npos) << outcome.error().text;
    }
}

} // namespace
} // namespace kalvo::plan

namespace kalvo::plan {
namespace {

// A chain's sample rates and clocks are frequencies a spur is made of, named as the plan names them; a plain
// chain of mixers keeps its LOs' names.
TEST(Identify, AChainsSampleRatesAndClocksAreNamedFrequencies)
{
    PlanDocument chain;
    chain.inMin = 1100;
    chain.inMax = 1150;
    PlanStage mixer;
    mixer.lo = 1000;
    PlanStage adc;
    adc.kind = StageKind::Adc;
    adc.lo = 400;
    chain.stages = {mixer, adc};
    chain.clocks = {{"ref", 33, {40}, 0}};
    const NamedFrequencies named = chainFrequencies(chain);
    EXPECT_EQ(named.f, (std::vector<double>{1000, 400, 33}));
    EXPECT_EQ(named.names, (std::vector<std::string>{"LO1", "fs2", "ref"}));
    IdentifyRequest q;
    q.los = named.f;
    q.names = named.names;
    q.order = 3;
    q.spurs = {{1120 - 1000 - 2 * 33, 1120}, {1130 - 1000 - 2 * 33, 1130}};
    const auto found = identify(q);
    ASSERT_TRUE(found);
    const auto& c = found->candidates;
    EXPECT_NE(std::find_if(c.begin(), c.end(), [](const SpurCandidate& s) { return s.name == "f-LO1-2ref"; }),
              c.end());
    // Six frequencies at order 9 would be 47 million combinations: refused, asking for a lower order.
    q.los = {1, 2, 3, 4, 5, 6};
    q.names = {"a", "b", "c", "d", "e", "f"};
    q.order = 9;
    EXPECT_FALSE(identifySpurs(q));
    chain.stages = {mixer};
    chain.clocks.clear();
    EXPECT_TRUE(chainFrequencies(chain).names.empty());
}

} // namespace
} // namespace kalvo::plan
