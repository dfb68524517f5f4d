#include "plan/tuning.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>

namespace kalvo::plan {
namespace {

// 40..100 tuned, IF 30 of 2 wide, low side, harmonics up to 2, every level unknown (all count).
TuneRequest receiver()
{
    TuneRequest q;
    q.r0 = 40;
    q.r1 = 100;
    q.ifCentre = 30;
    q.bandwidth = 2;
    q.side = Side::Low;
    q.mx = 2;
    q.nx = 2;
    return q;
}

std::shared_ptr<const TunePlan> plan(const TuneRequest& q)
{
    const TuneOutcome outcome = planTune(q);
    EXPECT_TRUE(outcome) << (outcome ? "" : outcome.error().text);
    return outcome.value_or(nullptr);
}

const TunedResponse* response(const TunePlan& p, int m, int n)
{
    const auto it = std::find_if(p.responses.begin(), p.responses.end(), [&](const TunedResponse& r) {
        return r.product == Product{m, n};
    });
    return it == p.responses.end() ? nullptr : &*it;
}

struct HandCase {
    const char* what;
    TuneRequest request;
    Product product;
    double ftMin, ftMax;
    // The interferer band at both ends (ignored for M = 0).
    double lowAtMin, highAtMin, lowAtMax, highAtMax;
};

TEST(Tuning, ResponsesWorkedByHand)
{
    TuneRequest high = receiver();
    high.side = Side::High;
    TuneRequest guard = receiver();
    guard.guard = 1;
    TuneRequest tracking = receiver();
    tracking.ifCentre = 5;
    tracking.preselector.kind = Preselector::Kind::Tracking;
    tracking.preselector.width = 60;
    TuneRequest sum = receiver();
    sum.side = Side::Sum;
    sum.ifCentre = 130;
    sum.preselector.f1 = 0;
    sum.preselector.f2 = 300;
    const HandCase cases[] = {
        // Image f = f_t - 61 .. f_t - 59 meets the band 40..100 from f_t = 99 on.
        {"low side image", receiver(), {-1, 1}, 99, 100, 38, 40, 39, 41},
        // 2f - 2(f_t - 30) in 29..31: f = f_t - 15.5 .. f_t - 14.5, from f_t = 54.5.
        {"low side half-IF", receiver(), {2, -2}, 54.5, 100, 39, 40, 84.5, 85.5},
        // High side: LO = f_t + 30, the image f_t + 59 .. f_t + 61 leaves the band after f_t = 41.
        {"high side image", high, {1, -1}, 40, 41, 99, 101, 100, 102},
        // A guard of 1 widens the channel to 28..32: the image comes in at 98.
        {"guard", guard, {-1, 1}, 98, 100, 36, 40, 38, 42},
        // IF 5, a window f_t ± 30: (2,-1) at (f_t - 1)/2 .. (f_t + 1)/2 stays in it up to f_t = 61.
        {"tracking window", tracking, {2, -1}, 40, 61, 19.5, 20.5, 30, 31},
        // At the sum, LO = 130 - f_t: the image f - LO = 130 is f = 259 - f_t .. 261 - f_t, inverted.
        {"sum image", sum, {1, -1}, 40, 100, 219, 221, 159, 161},
        // The LO itself (M = 0) is in the channel while f_t - 30 is within 29..31.
        {"LO tone", receiver(), {0, 1}, 59, 61, 0, 0, 0, 0},
    };
    for (const HandCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto p = plan(c.request);
        ASSERT_TRUE(p);
        const TunedResponse* r = response(*p, c.product.m, c.product.n);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->ftMin, c.ftMin);
        EXPECT_EQ(r->ftMax, c.ftMax);
        if (c.product.m == 0) {
            EXPECT_EQ(responseNameText(r->name), "lo");
            EXPECT_FALSE(r->lowAtMin);
            continue;
        }
        EXPECT_EQ(*r->lowAtMin, c.lowAtMin);
        EXPECT_EQ(*r->highAtMin, c.highAtMin);
        EXPECT_EQ(*r->lowAtMax, c.lowAtMax);
        EXPECT_EQ(*r->highAtMax, c.highAtMax);
    }
}

TEST(Tuning, BirdiesWithTheirExactTuningAndOneThatOnlyTouches)
{
    const auto p = plan(receiver());
    ASSERT_TRUE(p);
    struct Expected {
        Product product;
        double from, to;
        std::optional<double> exact;
    };
    // (m + n)·f_t - 30n within 29..31: the LO (0,1) at 60, its second harmonic at 45, (-1,2) at 90.
    const std::vector<Expected> expected{
        {{-1, 2}, 89, 91, 90}, {{0, 1}, 59, 61, 60}, {{0, 2}, 44.5, 45.5, 45}};
    ASSERT_EQ(p->birdies.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(p->birdies[k].product, expected[k].product);
        EXPECT_EQ(p->birdies[k].ftMin, expected[k].from);
        EXPECT_EQ(p->birdies[k].ftMax, expected[k].to);
        EXPECT_EQ(p->birdies[k].ftExact, expected[k].exact);
    }
    // Up to 89 only: (-1,2) lands on the channel's lower edge at the range's end and nowhere else.
    TuneRequest q = receiver();
    q.r1 = 89;
    const auto touching = plan(q);
    const auto b = std::find_if(touching->birdies.begin(), touching->birdies.end(), [](const Birdie& x) {
        return x.product == Product{-1, 2};
    });
    ASSERT_NE(b, touching->birdies.end());
    EXPECT_EQ(b->ftMin, 89);
    EXPECT_EQ(b->ftMax, 89);
    EXPECT_FALSE(b->ftExact);
}

TEST(Tuning, SpurFreeRangesWorkedByHand)
{
    // Fundamentals only: the LO tone at 59..61 (heard and converted) and the image from 99 close the range.
    TuneRequest q = receiver();
    q.mx = 1;
    q.nx = 1;
    const auto p = plan(q);
    ASSERT_TRUE(p);
    ASSERT_EQ(p->ranges.size(), 2u);
    EXPECT_EQ(p->ranges[0].from, 40);
    EXPECT_EQ(p->ranges[0].to, 59);
    EXPECT_EQ(p->ranges[0].below.kind, Bound::Kind::Edge);
    EXPECT_EQ(p->ranges[0].above.m, 0);
    EXPECT_EQ(p->ranges[0].above.n, 1);
    EXPECT_EQ(p->ranges[1].from, 61);
    EXPECT_EQ(p->ranges[1].to, 99);
    EXPECT_EQ(p->ranges[1].above, (Bound{Bound::Kind::Product, -1, -1, 1}));
}

// The definition, scanned: at each tuned frequency which products meet the preselector and which birdies
// are heard, against the plan's stretches and clean ranges.
TEST(Tuning, AgreesWithADenseScanOfTheDefinition)
{
    std::mt19937_64 rng(19);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int trial = 0; trial < 60; ++trial) {
        TuneRequest q;
        q.side = trial % 4 == 3 ? Side::Sum : trial % 2 ? Side::High : Side::Low;
        q.ifCentre = 5 + 50 * unit(rng);
        q.bandwidth = q.ifCentre * unit(rng);
        q.guard = trial % 3 == 0 ? 2 * unit(rng) : 0;
        q.r0 = q.ifCentre + 1 + 100 * unit(rng);
        q.r1 = q.r0 + 100 * unit(rng);
        if (q.side == Side::Sum) { // the LO = IF - f above 0: the band below the IF
            q.ifCentre += 100;
            q.r0 = 1 + 40 * unit(rng);
            q.r1 = q.r0 + 50 * unit(rng);
        }
        q.mx = 1 + trial % 3;
        q.nx = 1 + (trial / 3) % 3;
        if (trial % 4 == 1) {
            q.preselector.kind = Preselector::Kind::Tracking;
            q.preselector.width = 1 + 40 * unit(rng);
        } else if (trial % 4 == 2) {
            q.preselector.f1 = q.r0 - 20 * unit(rng);
            q.preselector.f2 = q.r1 + 20 * unit(rng);
        }
        const auto p = plan(q);
        ASSERT_TRUE(p);
        const double sigma = q.side == Side::Low ? -1 : 1;
        const double c1 = q.ifCentre - q.bandwidth / 2 - q.guard, c2 = q.ifCentre + q.bandwidth / 2 + q.guard;
        const double tol = 1e-9 * (q.r1 + q.ifCentre);
        auto covered = [&](auto& list, const Product& prod, double ft, bool& nearEdge) {
            bool in = false;
            for (const auto& r : list)
                if (r.product == prod) {
                    in = in || (ft >= r.ftMin - tol && ft <= r.ftMax + tol);
                    nearEdge = nearEdge || std::fabs(ft - r.ftMin) < 1e-7 || std::fabs(ft - r.ftMax) < 1e-7;
                }
            return in;
        };
        for (int k = 0; k <= 3000; ++k) {
            const double ft = q.r0 + (q.r1 - q.r0) * k / 3000;
            const double lo = q.side == Side::Sum ? q.ifCentre - ft : ft + sigma * q.ifCentre;
            bool blocked = false;
            bool nearEdge = false;
            for (int m = -q.mx; m <= q.mx; ++m)
                for (int n = -q.nx; n <= q.nx; ++n) {
                    const Product prod{m, n};
                    if ((m == 0 && n == 0) || prod == p->wanted)
                        continue;
                    bool meets = false;
                    if (m == 0) {
                        meets = n * lo >= c1 && n * lo <= c2;
                    } else {
                        const double a = (c1 - n * lo) / m, b = (c2 - n * lo) / m;
                        const double bandLow = std::min(a, b), bandHigh = std::max(a, b);
                        double p1 = q.preselector.f1.value_or(q.r0), p2 = q.preselector.f2.value_or(q.r1);
                        if (q.preselector.kind == Preselector::Kind::Tracking) {
                            p1 = ft - q.preselector.width / 2;
                            p2 = ft + q.preselector.width / 2;
                        }
                        meets = std::max({bandLow, p1, 0.0}) <= std::min(bandHigh, p2);
                    }
                    const double out = m * ft + n * lo;
                    const bool birdie =
                        out >= q.ifCentre - q.bandwidth / 2 && out <= q.ifCentre + q.bandwidth / 2;
                    bool edge = false;
                    const bool listed = covered(p->responses, prod, ft, edge);
                    const bool heard = covered(p->birdies, prod, ft, edge);
                    nearEdge = nearEdge || edge;
                    if (!edge) {
                        EXPECT_EQ(listed, meets)
                            << "trial " << trial << " (" << m << "," << n << ") ft " << ft;
                        EXPECT_EQ(heard, birdie)
                            << "trial " << trial << " (" << m << "," << n << ") ft " << ft;
                    }
                    blocked = blocked || meets || birdie;
                }
            // A range is open but at the ends of the tuning range, which belong to it.
            const bool clean = std::any_of(p->ranges.begin(), p->ranges.end(), [&](const CleanRange& r) {
                return (ft > r.from || (ft == r.from && r.below.kind == Bound::Kind::Edge)) &&
                       (ft < r.to || (ft == r.to && r.above.kind == Bound::Kind::Edge));
            });
            if (!nearEdge) {
                EXPECT_EQ(clean, !blocked) << "trial " << trial << " ft " << ft;
            }
        }
    }
}

TEST(Tuning, AFilterPreselectorAgreesWithTheIdealBandItDescribes)
{
    // An ideal band-pass over the range counts where the band meets it, as the fixed band does.
    TuneRequest fixed = receiver();
    fixed.levels.floor = 50;
    TuneRequest filtered = fixed;
    filtered.preselector = *parsePreselector("bandpass:ideal:f1=40:f2=100:floor=60", Unit::MHz);
    const auto a = plan(fixed);
    const auto b = plan(filtered);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->responses.size(), b->responses.size());
    for (std::size_t k = 0; k < a->responses.size(); ++k) {
        EXPECT_EQ(a->responses[k].product, b->responses[k].product);
        EXPECT_NEAR(a->responses[k].ftMin, b->responses[k].ftMin, 1e-7);
        EXPECT_NEAR(a->responses[k].ftMax, b->responses[k].ftMax, 1e-7);
    }
}

TEST(Tuning, AFiniteRejectionListsTheResponseOutsideTheBandWeakerByIt)
{
    // The image (f_t - 61..f_t - 59) meets the tuning range 40..100 only from f_t = 99; with 30 dB rejection
    // it is heard, 30 dB weaker, wherever it reaches above 0 (from f_t = 59).
    TuneRequest q = receiver();
    q.mx = q.nx = 1;
    auto table = std::make_shared<LevelTable>();
    table->rows = {{99, 20}, {20, 0}};
    q.levels.table = table;
    q.preselector = parsePreselector("fixed:40:100:30", Unit::MHz).value();
    EXPECT_EQ(q.preselector.rejection, std::optional<double>(30));
    const auto p = plan(q);
    std::vector<std::tuple<double, double, double>> image;
    for (const TunedResponse& r : p->responses)
        if (r.product == Product{-1, 1})
            image.emplace_back(r.ftMin, r.ftMax, r.level.suppression);
    EXPECT_EQ(image, (std::vector<std::tuple<double, double, double>>{{99, 100, 0}, {59, 99, 30}}));
    // Without a rejection nothing passes outside; R must be dB, 0 or more; a fourth number is no R.
    EXPECT_FALSE(parsePreselector("fixed:40:100", Unit::MHz)->rejection);
    EXPECT_FALSE(parsePreselector("fixed:40:100:-3", Unit::MHz));
    EXPECT_FALSE(parsePreselector("fixed:40:100:3:4", Unit::MHz));
    EXPECT_EQ(parsePreselector("tracking:4:25", Unit::MHz)->rejection, std::optional<double>(25));
}

TEST(Tuning, RefusesWhatCannotBeTuned)
{
    struct Case {
        const char* what;
        TuneRequest request;
        Refusal::Kind kind;
    };
    TuneRequest inverted = receiver();
    inverted.r0 = 120;
    TuneRequest narrow = receiver();
    narrow.bandwidth = 60;
    TuneRequest loAtZero = receiver();
    loAtZero.r0 = 30;
    TuneRequest guard = receiver();
    guard.guard = -1;
    TuneRequest window = receiver();
    window.preselector.kind = Preselector::Kind::Tracking;
    TuneRequest upside = receiver();
    upside.preselector.f1 = 90;
    upside.preselector.f2 = 50;
    TuneRequest harmonics = receiver();
    harmonics.nx = 10;
    const Case cases[] = {{"R0 above R1", inverted, Refusal::Kind::InvertedTuningRange},
                          {"IF at half its channel", narrow, Refusal::Kind::NarrowIf},
                          {"LO reaching 0", loAtZero, Refusal::Kind::LoAtZero},
                          {"negative guard", guard, Refusal::Kind::NegativeGuard},
                          {"tracking of no width", window, Refusal::Kind::BadPreselector},
                          {"fixed band upside down", upside, Refusal::Kind::BadPreselector},
                          {"Nx above 9", harmonics, Refusal::Kind::HarmonicLimit}};
    for (const Case& c : cases) {
        const TuneOutcome outcome = planTune(c.request);
        ASSERT_FALSE(outcome) << c.what;
        EXPECT_EQ(outcome.error().kind, c.kind) << c.what << ": " << outcome.error().text;
    }
    // A value too large to calculate with is named, not "the inputs".
    TuneRequest huge = receiver();
    huge.guard = 1e308;
    const TuneOutcome tooLarge = planTune(huge);
    ASSERT_FALSE(tooLarge);
    EXPECT_EQ(tooLarge.error().kind, Refusal::Kind::NonFinite);
    EXPECT_EQ(tooLarge.error().text.substr(0, 35), "the guard is too large to calculate");
    EXPECT_FALSE(parsePreselector("fixed:1", Unit::MHz));
    EXPECT_FALSE(parsePreselector("tracking:x", Unit::MHz));
    EXPECT_EQ(parsePreselector("tracking:12", Unit::MHz)->width, 12);
}

} // namespace
} // namespace kalvo::plan
