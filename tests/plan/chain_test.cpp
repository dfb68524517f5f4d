/*
 * Checks planChain in three ways: against chains worked by hand, against the exact wording of its
 * refusals, and against a plain re-evaluation of random chains. The hand-worked tests build a
 * ChainRequest, plan it, and look a path up by its text, such as "(2,0)>(1,1)", with one product
 * per stage in signal order. The random test does not rely on the planner's own search: it forms
 * each combination of products itself, steps through the input band, and compares frequency and
 * power with what the plan lists. Suppression here means the wanted path's output power minus the
 * other path's, in dB at the same input.
 */
#include "plan/chain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>

namespace kalvo::plan {
namespace {

// A refusal is recorded as a non-fatal failure and comes back as null, so callers need their own
// ASSERT_TRUE before they dereference the plan.
std::shared_ptr<const ChainPlan> plan(const ChainRequest& q)
{
    const ChainOutcome outcome = planChain(q);
    EXPECT_TRUE(outcome) << (outcome ? "" : outcome.error().text);
    return outcome.value_or(nullptr);
}

// The result points into p.paths and dies with the plan, so keep the shared_ptr alive while using
// it. Null means the path is not listed, which some tests expect.
const ChainPath* find(const ChainPlan& p, const std::string& text)
{
    const auto it = std::find_if(p.paths.begin(), p.paths.end(),
                                 [&](const ChainPath& path) { return pathText(path) == text; });
    return it == p.paths.end() ? nullptr : &*it;
}

// One order serves as both harmonic limits. Levels and filter stay unset, so products other than
// |M| = |N| = 1 come out with an unknown level until a test adds a table.
ChainStage stage(double lo, Product wanted, int order)
{
    ChainStage s;
    s.lo = lo;
    s.wanted = wanted;
    s.mx = s.nx = order;
    return s;
}

// The two vectors run in parallel: db[i] is the loss at f[i].
std::shared_ptr<const Filter> measured(std::vector<double> f, std::vector<double> db)
{
    return std::make_shared<const Filter>(FilterData{std::move(f), std::move(db)}, "test.s2p");
}

// Two conversions up to 30.5 GHz; the second mixer's filter is 0.7 dB weaker where the first mixer's second
// harmonic lands than on the wanted band.
ChainRequest doubleConversion()
{
    ChainRequest q;
    q.inMin = 2000;
    q.inMax = 2050;
    q.drive = -10;
    auto table = std::make_shared<LevelTable>();
    // Rows go by |M| and columns by |N|, so the 15 is the (2,0) cell and the 0 in the middle row
    // is (1,1). Rows may be shorter than the harmonic limit.
    table->rows = {{99, 99}, {99, 0}, {15}};
    // Equal to the drive, so the table values apply without correction at the first mixer and the
    // sums stay easy to do by hand.
    table->pinRef = -10;
    ChainStage first = stage(3050, {1, 1}, 5);
    first.levels = table;
    AnalyticFilter wide{
        AnalyticFilter::Type::Bandpass, AnalyticFilter::Response::Ideal, 0, 0, 3000, 6000, 0, 60};
    // Both 5050..5100 (wanted) and 4000..4100 (second harmonic) lie inside 3000..6000, so this
    // filter adds nothing to either path.
    first.filter = std::make_shared<const Filter>(wide);
    ChainStage second = stage(25500, {1, 1}, 5);
    // The loss is flat on both sides of the step at 30000, so neither 29500..29600 nor
    // 30550..30600 depends on how points are interpolated.
    second.filter = measured({29000, 30000, 30001, 31000}, {0.7, 0.7, 0, 0});
    q.stages = {first, second};
    q.outMin = 29000;
    q.outMax = 31000;
    return q;
}

TEST(Chain, SecondHarmonicThroughTheSecondMixerWorkedByHand)
{
    const auto p = plan(doubleConversion());
    ASSERT_TRUE(p);
    ASSERT_FALSE(p->paths.empty());
    const ChainPath& wanted = p->paths.front();
    EXPECT_TRUE(wanted.wanted);
    EXPECT_EQ(pathText(wanted), "(1,1)>(1,1)");
    // 2000 + 3050 + 25500 = 30550; the upper edge follows from 2050 in the same way.
    EXPECT_EQ(wanted.foutMin, 30550);
    EXPECT_EQ(wanted.foutMax, 30600);

    const ChainPath* harmonic = find(*p, "(2,0)>(1,1)");
    ASSERT_TRUE(harmonic);
    EXPECT_EQ(harmonic->finMin, 2000);
    EXPECT_EQ(harmonic->finMax, 2050);
    // Twice 2000 is 4000 after the first mixer, and 4000 + 25500 = 29500. The band is twice as
    // wide as the wanted one because the input is doubled.
    EXPECT_EQ(harmonic->foutMin, 29500);
    EXPECT_EQ(harmonic->foutMax, 29600);
    ASSERT_EQ(harmonic->level.kind, LevelKind::Known);
    // 15 dB from the first mixer's (2,0) cell plus 0.7 dB from the second filter; the second
    // mixer's (1,1) adds nothing.
    EXPECT_NEAR(harmonic->level.suppression, 15.7, 1e-12);
    EXPECT_FALSE(harmonic->inverted);
    EXPECT_EQ(harmonic->stages[0].fMin, 4000);
    EXPECT_EQ(harmonic->stages[0].fMax, 4100);
    EXPECT_EQ(harmonic->stages[0].filterDb, 0);
    EXPECT_NEAR(*harmonic->stages[1].filterDb, 0.7, 1e-12);
    // Negligible cells of the first mixer drop their paths; unknown ones count.
    EXPECT_FALSE(find(*p, "(1,0)>(1,1)"));
    EXPECT_TRUE(find(*p, "(3,0)>(1,1)") || find(*p, "(3,-1)>(1,1)") || p->paths.size() > 2);
    // Known suppressions come before unknown ones, weakest first.
    EXPECT_EQ(p->paths[1].level.kind, LevelKind::Known);
    EXPECT_EQ(p->paths.back().level.kind, LevelKind::Unknown);
}

TEST(Chain, PathsWorkedByHand)
{
    struct Case {
        const char* what;
        ChainRequest request;
        const char* path;
        // finMin..finMax is the part of the input band whose output lands in the output band,
        // which can be narrower than the whole: the fold cases split 50..150 at 100.
        double finMin, finMax, foutMin, foutMax;
        bool inverted;
        LevelKind level; // mixer products of |M| = |N| = 1 are as strong as the wanted
    };
    // One mixer at 100 over 50..150: F - 100 and 100 - F each take one side of the fold.
    ChainRequest fold;
    fold.inMin = 50;
    fold.inMax = 150;
    fold.stages = {stage(100, {1, 1}, 1)};
    fold.outMin = 0;
    fold.outMax = 60;
    // 100..110 up by 1000 and down by 3000: the first LO alone, and its second harmonic, reach the band.
    ChainRequest crossLo;
    crossLo.inMin = 100;
    crossLo.inMax = 110;
    // With M = 0 the first output is 1000 whatever the input, so the path ends at 4000 with zero
    // width while still covering inputs 100..110.
    crossLo.stages = {stage(1000, {1, 1}, 2), stage(3000, {1, 1}, 1)};
    crossLo.outMin = 3990;
    crossLo.outMax = 4010;
    // 2F + 1000 two ways; the image of the second stage runs against the wanted.
    ChainRequest twoWays;
    twoWays.inMin = 100;
    twoWays.inMax = 200;
    // 2 x (100..200) + 1000 is reached by doubling in the first stage or in the second. Both give
    // 1200..1400 and must stay two separate paths.
    twoWays.stages = {stage(5000, {1, 1}, 2), stage(1000, {1, -1}, 2)};
    twoWays.outMin = 1;
    twoWays.outMax = 100000;
    // Limits that leave out the wanted product still keep the wanted path.
    ChainRequest limits = doubleConversion();
    // Nx = 0 rules out (1,1) in the first stage, so the wanted path cannot come from the ordinary
    // range of products.
    limits.stages[0].nx = 0;
    const Case cases[] = {
        {"wanted path beyond the limits", limits, "(1,1)>(1,1)", 2000, 2050, 30550, 30600, false,
         LevelKind::Known},
        {"upper side of the fold", fold, "(1,-1)", 100, 150, 0, 50, false, LevelKind::Known},
        {"lower side of the fold", fold, "(-1,1)", 50, 100, 0, 50, true, LevelKind::Known},
        {"cross-LO product", crossLo, "(0,1)>(1,1)", 100, 110, 4000, 4000, false, LevelKind::Unknown},
        {"input harmonic, then the LO", twoWays, "(2,0)>(1,1)", 100, 200, 1200, 1400, false,
         LevelKind::Unknown},
        {"LO harmonic of the second stage", twoWays, "(1,0)>(2,1)", 100, 200, 1200, 1400, false,
         LevelKind::Unknown},
        {"image of the first stage", twoWays, "(-1,1)>(1,-1)", 100, 200, 3800, 3900, true, LevelKind::Known},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto p = plan(c.request);
        ASSERT_TRUE(p);
        const ChainPath* path = find(*p, c.path);
        ASSERT_TRUE(path);
        EXPECT_EQ(path->finMin, c.finMin);
        EXPECT_EQ(path->finMax, c.finMax);
        EXPECT_EQ(path->foutMin, c.foutMin);
        EXPECT_EQ(path->foutMax, c.foutMax);
        EXPECT_EQ(path->inverted, c.inverted);
        EXPECT_EQ(path->level.kind, c.level);
    }
}

TEST(Chain, ALimitListsTheStrongestPathsAndCountsTheRest)
{
    // Three mixers of order 5 with every level unknown and counted: thousands of paths.
    ChainRequest q;
    q.inMin = 2000;
    q.inMax = 2050;
    q.stages = {stage(3050, {1, 1}, 5), stage(25500, {1, 1}, 5), stage(30000, {1, -1}, 5)};
    auto table = std::make_shared<LevelTable>();
    table->rows = {{99, 20, 30}, {25, 0, 35}, {15, 40, 45}};
    q.stages[1].levels = table;
    q.stages[2].levels = table;
    q.outMin = 100;
    q.outMax = 1500;
    q.limit = kHighestPathLimit;
    const auto all = plan(q);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->leftOut, 0u);
    // The largest limit tried is 50 and the loop reads all->paths[limit], so at least 51 paths are
    // needed.
    ASSERT_GT(all->paths.size(), 50u);
    for (const std::size_t limit : {std::size_t{1}, std::size_t{7}, std::size_t{50}}) {
        q.limit = limit;
        const auto some = plan(q);
        ASSERT_TRUE(some);
        ASSERT_EQ(some->paths.size(), limit);
        EXPECT_EQ(some->leftOut, all->paths.size() - limit);
        // A limited plan must be the exact beginning of the full one, in the same order, rather
        // than some other choice of equally strong paths.
        for (std::size_t i = 0; i < limit; ++i) {
            EXPECT_EQ(pathText(some->paths[i]), pathText(all->paths[i])) << i;
            EXPECT_EQ(some->paths[i].level, all->paths[i].level) << i;
            EXPECT_EQ(some->paths[i].stages[0].fMin, all->paths[i].stages[0].fMin) << i;
        }
        // The strongest path left out is the first one past the limit: with a limit of 7 it is
        // all->paths[7].
        EXPECT_EQ(some->leftOutLevel, all->paths[limit].level);
    }
    EXPECT_TRUE(all->paths.front().wanted);
}

TEST(Chain, RefusalsNameTheStage)
{
    struct Case {
        const char* what;
        ChainRequest request;
        Refusal::Kind kind;
        const char* text;
    };
    // Each request below is this valid one with a single part changed, so the refusal can be
    // traced to that change. Stages count from 1 in the text, so stages[1] is "stage 2".
    ChainRequest q = doubleConversion();
    ChainRequest none = q;
    none.stages.clear();
    ChainRequest four = q;
    four.stages = {q.stages[0], q.stages[1], q.stages[1], q.stages[1]};
    ChainRequest order = q;
    order.stages[1].mx = 10;
    ChainRequest product = q;
    product.stages[1].wanted = {2, 1};
    ChainRequest lo = q;
    lo.stages[0].lo = -0.1; // a number is quoted as typed, not as its 17 digits
    ChainRequest inverted = q;
    inverted.inMin = 3000;
    ChainRequest zero = q;
    // 2000..2050 minus 3050 is -1050..-1000, below 0 for the whole band.
    zero.stages[0].wanted = {1, -1};
    ChainRequest huge = q;
    // The LO itself is finite, but its harmonics up to Nx = 5 exceed the largest double, about
    // 1.8e308.
    huge.stages[1].lo = 1e308;
    ChainRequest output = q;
    output.outMin = 40000;
    const Case cases[] = {
        {"no stage", none, Refusal::Kind::BadChain, "a chain takes 1 to 3 stages, not 0"},
        {"four stages", four, Refusal::Kind::BadChain, "a chain takes 1 to 3 stages, not 4"},
        {"harmonic limit", order, Refusal::Kind::HarmonicLimit,
         "stage 2: Mx and Nx must be whole numbers from 0 to 9 (Mx 10, Nx 5)"},
        {"wanted product", product, Refusal::Kind::BadChain,
         "stage 2: the wanted product must be (1,1), (1,-1), (-1,1) or (-1,-1), not (2,1)"},
        {"LO at 0", lo, Refusal::Kind::BadChain, "stage 1: the LO must be above 0, not -0.1"},
        {"inverted band", inverted, Refusal::Kind::InvertedInputBand,
         "the input band is inverted: its lower edge 3000 is above its upper edge 2050"},
        {"wanted below 0", zero, Refusal::Kind::WantedAtZero,
         "stage 1: its wanted product (1,-1) has no positive output for every input of the band; choose the "
         "other sign"},
        {"overflow", huge, Refusal::Kind::NonFinite,
         "stage 2: its products reach frequencies too large to calculate with"},
        {"output band", output, Refusal::Kind::EmptyOutputBand,
         "the output band is inverted or not a number: its lower edge 40000, its upper edge 31000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ChainOutcome outcome = planChain(c.request);
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error().kind, c.kind);
        EXPECT_EQ(outcome.error().text, c.text);
    }
}

// Straight from the definition: every stage's output and power, one at a time.
struct Walked {
    // Stays true while each stage's output is above 0; one negative or zero output in the middle
    // rules the path out even if the last output is positive.
    bool positive = true;
    double fout = 0;
    double power = 0;
};

Walked walk(const ChainRequest& q, const std::vector<Product>& path, double f)
{
    Walked w;
    double freq = f;
    // A missing drive counts as 0, which cancels when two walks of the same request are
    // subtracted.
    double power = q.drive.value_or(0) - (q.preselector ? q.preselector->at(f) : 0);
    for (std::size_t k = 0; k < path.size(); ++k) {
        const ChainStage& s = q.stages[k];
        freq = path[k].m * freq + path[k].n * s.lo;
        w.positive = w.positive && freq > 0;
        double suppression = 0;
        const int i = std::abs(path[k].m);
        // Products with |M| = |N| = 1 skip the table. For the rest the cell is dereferenced
        // unchecked, so the request must carry a table that covers its harmonic limits.
        if (!(i == 1 && std::abs(path[k].n) == 1)) {
            suppression = *s.levels->at(i, std::abs(path[k].n));
            // A product of order M rises M dB per dB of drive, the wanted one 1 dB. With a cell of
            // 30, pinRef -10 and -5 arriving, (2,0) is suppressed by 30 - 5 = 25. For M = 0 the
            // sign flips, which keeps the LO's own output constant.
            if (q.drive && s.levels->pinRef)
                suppression -= (i - 1) * (power - *s.levels->pinRef);
        }
        // This stage's output power is the next mixer's drive, so the level corrections of later
        // stages depend on the path taken so far.
        power = power - suppression + s.gainDb - (s.filter ? s.filter->at(freq) : 0);
    }
    w.fout = freq;
    w.power = power;
    return w;
}

TEST(Chain, RandomChainsAgreeWithAScanOfTheDefinition)
{
    // The fixed seed repeats the same trials on each run, so the trial number in a failure is
    // enough to find the case again.
    std::mt19937 random(20261217);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int trial = 0; trial < 40; ++trial) {
        SCOPED_TRACE(trial);
        ChainRequest q;
        q.inMin = 100 + 400 * unit(random);
        q.inMax = q.inMin + 10 + 200 * unit(random);
        q.drive = -20 + 20 * unit(random);
        const int stages = 1 + trial % 3;
        double wantedOut = q.inMax;
        for (int k = 0; k < stages; ++k) {
            ChainStage s = stage(200 + 2000 * unit(random), {1, 1}, 2);
            // LO minus input must stay positive for a wanted product, hence the margin: with a
            // first-stage input up to 500, an LO of 502 leaves at least 2.
            if (unit(random) < 0.5 && s.lo > wantedOut + 1)
                s.wanted = {-1, 1};
            wantedOut = s.wanted.m * (s.wanted.m > 0 ? wantedOut : q.inMin) + s.lo;
            auto table = std::make_shared<LevelTable>();
            // Indices 0 to 2 match the order of 2 given to stage(), so walk() finds a value in
            // each cell it reads.
            for (int i = 0; i <= 2; ++i) {
                table->rows.emplace_back();
                for (int j = 0; j <= 2; ++j)
                    table->rows.back().push_back(10 + 60 * unit(random));
            }
            table->pinRef = -10;
            s.levels = table;
            s.gainDb = -10 + 20 * unit(random);
            const double centre = 500 + 3000 * unit(random);
            AnalyticFilter f{AnalyticFilter::Type::Bandpass,
                             AnalyticFilter::Response::Ideal,
                             0,
                             0,
                             centre,
                             centre + 300 + 2000 * unit(random),
                             0,
                             30 + 30 * unit(random)};
            // Ideal filters are exact; smooth ones are searched to a tolerance.
            if (trial % 2 == 1) {
                f.response = AnalyticFilter::Response::Butterworth;
                f.order = 3;
                f.floor.reset();
            }
            s.filter = std::make_shared<const Filter>(f);
            q.stages.push_back(s);
        }
        // The loss varies across the band, so the drive does too. Taken alone, this makes |M| = 2
        // products worst in the middle, where the loss is 0, and M = 0 products worst at the upper
        // end.
        q.preselector = measured({q.inMin, (q.inMin + q.inMax) / 2, q.inMax}, {3, 0, 5});
        q.outMin = 200;
        q.outMax = 2500;
        const ChainOutcome outcome = planChain(q);
        ASSERT_TRUE(outcome) << outcome.error().text;
        const ChainPlan& p = **outcome;

        // Every path at every scanned input: in the band and positive exactly where the plan says.
        std::vector<Product> wanted;
        for (const ChainStage& s : q.stages)
            wanted.push_back(s.wanted);
        std::vector<Product> path(q.stages.size());
        std::size_t listed = 0;
        // The pointers refer into p.paths. Two paths with the same text would collapse into one
        // entry, which the count at the end of the trial then exposes.
        std::map<std::string, const ChainPath*> byText;
        for (const ChainPath& found : p.paths)
            byText[pathText(found)] = &found;
        constexpr int kSteps = 150;
        std::vector<double> wantedPower;
        // Steps 1 to 149 leave out both ends of the band, where rounding could decide whether an
        // output is inside. Entry step - 1 belongs to step.
        for (int step = 1; step < kSteps; ++step)
            wantedPower.push_back(walk(q, wanted, q.inMin + (q.inMax - q.inMin) * step / kSteps).power);
        // Fills path[k] one stage at a time and checks the path once all stages are set. At order
        // 2 a stage has 24 products, so three stages give 13824 paths. The lambda receives itself
        // as self in order to recurse.
        auto visit = [&](auto&& self, std::size_t k) -> void {
            if (k == q.stages.size()) {
                // Must match pathText character for character, or a listed path would be taken for
                // a missing one.
                std::string text;
                for (std::size_t i = 0; i < path.size(); ++i)
                    text +=
                        (i ? ">(" : "(") + std::to_string(path[i].m) + ',' + std::to_string(path[i].n) + ')';
                const auto it = byText.find(text);
                const ChainPath* found = it == byText.end() ? nullptr : it->second;
                // Stays at HUGE_VAL if the listed interval falls between two scan steps; the
                // comparison with worst then holds trivially.
                double worst = HUGE_VAL;
                for (int step = 1; step < kSteps; ++step) {
                    const double f = q.inMin + (q.inMax - q.inMin) * step / kSteps;
                    const Walked w = walk(q, path, f);
                    const bool inBand = w.positive && w.fout >= q.outMin && w.fout <= q.outMax;
                    const double s = wantedPower[static_cast<std::size_t>(step - 1)] - w.power;
                    // The listed interval is narrowed by 1e-9 at each end, so rounding at an edge
                    // is not reported as an output outside the band.
                    if (found && f > found->finMin + 1e-9 && f < found->finMax - 1e-9) {
                        EXPECT_TRUE(inBand) << text << " at " << f;
                        worst = std::min(worst, s);
                    } else if (!found && inBand && path != wanted) {
                        // An unlisted path may reach the output band if it is at least q.floor dB
                        // below the wanted one at that input.
                        EXPECT_GE(s, q.floor) << text << " at " << f << " is missing";
                    } else if (found && inBand) {
                        // Here the input is in the band but not inside the narrowed interval, so
                        // it may lie past a listed end by no more than the rounding allowance.
                        EXPECT_NEAR(f, std::clamp(f, found->finMin, found->finMax), 1e-9) << text;
                    }
                }
                if (found && !found->wanted) {
                    ++listed;
                    // The plan gives the weakest suppression over the interval, which may fall
                    // between scan steps, so it can be lower than the scanned minimum but not
                    // higher.
                    EXPECT_LE(found->level.suppression, worst + 1e-6) << text;
                    // An ideal filter's edge holds the value of the side the interval lies on.
                    double closest = HUGE_VAL;
                    // Re-walking at worstFin shows that the listed suppression is really reached
                    // there, which guards against a value that is too low. The neighbours 1e-10
                    // away cover both sides of a filter step.
                    for (const double at :
                         {*found->worstFin, *found->worstFin - 1e-10, *found->worstFin + 1e-10})
                        closest =
                            std::min(closest, std::abs(walk(q, wanted, at).power - walk(q, path, at).power -
                                                       found->level.suppression));
                    EXPECT_LT(closest, 1e-9) << text;
                }
                return;
            }
            const ChainStage& s = q.stages[k];
            for (int m = -s.mx; m <= s.mx; ++m)
                for (int n = -s.nx; n <= s.nx; ++n)
                    if (m != 0 || n != 0) {
                        path[k] = {m, n};
                        self(self, k + 1);
                    }
        };
        visit(visit, 0);
        // An end that meets a band edge or 0 is that edge, not a value rounded from the input's end.
        for (const ChainPath& found : p.paths) {
            // Compared without a tolerance on purpose: a result such as q.outMin minus one
            // rounding step must fail.
            EXPECT_GE(found.foutMin, q.outMin) << pathText(found);
            EXPECT_LE(found.foutMax, q.outMax) << pathText(found);
            for (int k = 0; k < found.stageCount; ++k)
                EXPECT_GE(found.stages[static_cast<std::size_t>(k)].fMin, 0) << pathText(found);
        }
        // The wanted path is kept out of listed, so it is added back here. Equal totals show that
        // the plan holds no duplicate and no path that the enumeration did not form.
        const bool wantedListed = !p.paths.empty() && p.paths.front().wanted;
        EXPECT_EQ(listed + (wantedListed ? 1 : 0), p.paths.size());
    }
}

} // namespace
} // namespace kalvo::plan
