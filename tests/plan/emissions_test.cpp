/*
 * Checks the transmitter's emission planner: which products it lists, what they are called, where
 * they land, and how far each one stays below its limit. Small requests are built from sparse
 * level tables, planned through a helper that unwraps the answer, and compared with values worked
 * out by hand. A random test recomputes the margins from their definition over a dense scan and
 * compares both the worst values and the compliant ranges. The remaining tests cover unknown
 * levels, the text form of relative limits, masks, and the refusals for bad requests.
 */
#include "plan/emissions.h"

#include "plan/filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace kalvo::plan {
namespace {

// Every cell negligible but those given: {|M|, |N|, dBc}.
std::shared_ptr<const LevelTable> tableWith(std::initializer_list<std::tuple<int, int, double>> cells)
{
    auto t = std::make_shared<LevelTable>();
    t->rows.assign(10, std::vector<double>(10, kNegligible));
    // The wanted product has |M| = |N| = 1 and is the reference, 0 dB below itself. The image
    // shares this cell, so before any filter it is as strong as the carrier.
    t->rows[1][1] = 0;
    for (const auto& [i, j, v] : cells)
        t->rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = v;
    return t;
}

std::shared_ptr<const Filter> filterOf(const char* text)
{
    // The parse result is dereferenced without a check, so the text must be a valid analytic
    // filter.
    return std::make_shared<const Filter>(*parseAnalyticFilter(text));
}

std::shared_ptr<const EmissionPlan> plan(const EmissionRequest& q)
{
    const EmissionOutcome outcome = planEmissions(q);
    EXPECT_TRUE(outcome) << (outcome ? "" : outcome.error().text);
    // A refusal gives a null pointer after the failure is recorded, so callers assert on the
    // result before using it.
    return outcome.value_or(nullptr);
}

const Emission* emission(const EmissionPlan& p, int m, int n)
{
    const auto it = std::find_if(p.emissions.begin(), p.emissions.end(), [&](const Emission& e) {
        return e.product == Product{m, n};
    });
    // The pointer leads into the plan's own list, so the plan must outlive it. Null means the
    // product was not listed.
    return it == p.emissions.end() ? nullptr : &*it;
}

// The HF up-converter: IF 45, LO = 45 + f_out above, outputs 28.0..29.7, 2·IF - LO 40 dBc, a 0.5 dB
// Chebyshev low-pass of order 5 at 32.
EmissionRequest hfTransmitter()
{
    EmissionRequest q;
    q.t0 = 28.0;
    q.t1 = 29.7;
    q.ifCentre = 45;
    q.side = Side::High;
    q.mx = 5;
    q.nx = 5;
    q.levels.table = tableWith({{2, 1, 40}});
    // 5 W written in dBm, about 36.99.
    q.powerDbm = 10 * std::log10(5.0) + 30;
    q.outFilter = filterOf("lowpass:chebyshev:order=5:fc=32:ripple=0.5");
    q.limit.value = 43;
    return q;
}

TEST(Emissions, TheUpConvertersSecondHarmonicProductPassesTheLowPassAndMissesItsLimit)
{
    const auto p = plan(hfTransmitter());
    ASSERT_TRUE(p);
    // Negligible cells are never drawn; the image and 2·IF + LO share the table's cells, far up the skirt.
    ASSERT_EQ(p->emissions.size(), 3u);
    const Emission& e = p->emissions.front();
    EXPECT_EQ(e.product, (Product{2, -1}));
    EXPECT_EQ(p->emissions[1].name, EmissionName::Image);
    EXPECT_GT(*p->emissions[1].margin, 0);
    // 2·45 - LO falls as the LO rises: 90 - 74.7 = 15.3 at the top of the band and 90 - 73 = 17 at
    // the bottom.
    EXPECT_DOUBLE_EQ(e.foutMin, 15.3);
    EXPECT_DOUBLE_EQ(e.foutMax, 17.0);
    EXPECT_NEAR(p->request.outFilter->at(17.0), 0.059, 5e-4);
    EXPECT_NEAR(p->request.outFilter->at(28.0), 0.340, 5e-4);
    // The filter takes 0.059 dB from the product at 17 and 0.340 dB from the carrier at 28, so the
    // suppression is 40 + 0.059 - 0.340 = 39.719, which is 3.281 short of 43.
    EXPECT_NEAR(*e.margin, -3.281, 5e-4);
    EXPECT_DOUBLE_EQ(e.ftAtWorst, 28.0);
    EXPECT_TRUE(p->ranges.empty()); // never compliant across the band

    EmissionRequest perWatt = hfTransmitter();
    perWatt.limit = *parseRelativeLimit("43 + 10log(P)");
    const auto q = plan(perWatt);
    // 43 + 10·log10(5) = 49.99 dB below a carrier of 36.99 dBm is -13 dBm. The power cancels out,
    // so a limit of this form is the same absolute level at any power.
    EXPECT_NEAR(q->limitDbc, 49.99, 5e-3);
    EXPECT_NEAR(q->emissions.front().limitDbm, -13.00, 5e-3);
    EXPECT_NEAR(*q->emissions.front().levelDbm, q->request.powerDbm - *q->emissions.front().levelDbc, 1e-12);
}

TEST(Emissions, TheLoItsHarmonicsTheFeedthroughAndTheImageAreNamed)
{
    // IF 10 below the LO (LO = f_t - 10), outputs 100..110.
    EmissionRequest q;
    q.t0 = 100;
    q.t1 = 110;
    q.ifCentre = 10;
    q.side = Side::Low;
    q.mx = 2;
    q.nx = 2;
    // Cells are looked up by |M| and |N|, so the 50 given for (2,1) also serves (-2,1), while
    // (-1,1) takes the 0 of the wanted cell.
    q.levels.table = tableWith({{0, 1, 20}, {0, 2, 30}, {1, 0, 25}, {2, 0, 35}, {2, 1, 50}});
    q.limit.value = 60;
    const auto p = plan(q);
    ASSERT_TRUE(p);
    struct Row {
        int m, n;
        double foutMin, foutMax;
        const char* name;
    };
    // The LO runs from 90 to 100. The image is LO - 10, so 80 to 90, and (-2,1) is LO - 20, so 70
    // to 80. The feedthrough and its harmonic do not depend on the LO and stay at 10 and 20.
    for (const Row& r :
         {Row{0, 1, 90, 100, "lo"}, Row{0, 2, 180, 200, "lo-harmonic"}, Row{1, 0, 10, 10, "feedthrough"},
          Row{2, 0, 20, 20, "if-harmonic"}, Row{-1, 1, 80, 90, "image"}, Row{-2, 1, 70, 80, "spur"},
          Row{2, 1, 110, 120, "spur"}}) {
        const Emission* e = emission(*p, r.m, r.n);
        ASSERT_NE(e, nullptr) << r.m << ',' << r.n;
        EXPECT_EQ(emissionNameText(e->name), r.name) << r.m << ',' << r.n;
        EXPECT_DOUBLE_EQ(e->foutMin, r.foutMin) << r.m << ',' << r.n;
        EXPECT_DOUBLE_EQ(e->foutMax, r.foutMax) << r.m << ',' << r.n;
    }
    EXPECT_EQ(emission(*p, 0, -1), nullptr); // the negative sign of the LO is the same line, below 0
    // Against a limit of 60 the image has a margin of 0 - 60 = -60 and the LO 20 - 60 = -40, and
    // the smaller margin comes first.
    EXPECT_EQ(p->emissions.front().product, (Product{-1, 1})); // the image as strong as the carrier, first
    EXPECT_EQ(p->emissions[1].product, (Product{0, 1}));       // then the LO, 20 dBc
}

TEST(Emissions, LimitsInDbmByMaskAndSpreadOverTheSignalsBandwidth)
{
    // IF 10 low side, one channel at 100 (LO 90); no filter, so each level is the table's.
    auto base = [] {
        EmissionRequest q;
        // With both ends at 100 the band is a single channel, so each product lands on one
        // frequency and its margin can be worked out directly.
        q.t0 = q.t1 = 100;
        q.ifCentre = 10;
        q.mx = 2;
        q.nx = 1;
        q.levels.table = tableWith({{0, 1, 30}, {2, 1, 50}});
        // At 30 dBm the LO, 30 dB down, is at 0 dBm and the (2,1) product, 50 dB down, is at -20
        // dBm.
        q.powerDbm = 30;
        return q;
    };
    auto maskOf = [](const char* text) {
        return std::make_shared<const EmissionMask>(*readEmissionMask(text));
    };
    struct Case {
        const char* what;
        EmissionLimit limit;
        std::optional<double> rbw, bandwidth;
        int m, n;
        double margin;
    };
    // (0,1) is the LO at 90, a tone; (2,1) lands at 110, a product of the modulated IF.
    const auto stepped = maskOf("dBm\n0 -20\n95 -20\n95 -36\n200 -36\n");
    // The limit slopes from -20 at 0 to -30 at 105, which gives about -28.57 for the tone at 90.
    // The reference bandwidth is 1 from 105 on, so the product at 110 is read in 1 MHz.
    const auto widths = maskOf("dbm\n0 -20 0.1\n105 -30 1\n200 -30 1\n");
    // The margin is the limit less the emission's level. For a product of the modulated IF, a
    // signal 10 wide read in a bandwidth of 1 lowers the level by 10·log10(10) = 10 dB, so -20 dBm
    // becomes -30 and the margin against -13 is 17. The LO is a tone with its whole power on one
    // frequency, so it gets no such relief.
    const Case cases[] = {
        {"a dBc limit", {EmissionLimit::Kind::Dbc, 45, false, nullptr}, {}, {}, 2, 1, 5},
        {"a dBm limit: the tone at 0 dBm",
         {EmissionLimit::Kind::Dbm, -13, false, nullptr},
         {},
         {},
         0,
         1,
         -13},
        {"below a mask's step: -20 dBm", {EmissionLimit::Kind::Mask, 0, false, stepped}, {}, {}, 0, 1, -20},
        {"above it: -36 dBm, the emission -20",
         {EmissionLimit::Kind::Mask, 0, false, stepped},
         {},
         {},
         2,
         1,
         -16},
        {"a spread emission: 10 MHz read in 1 MHz",
         {EmissionLimit::Kind::Dbm, -13, false, nullptr},
         1.0,
         10.0,
         2,
         1,
         -13 + 20 + 10},
        {"a tone is not corrected", {EmissionLimit::Kind::Dbm, -13, false, nullptr}, 1.0, 10.0, 0, 1, -13},
        {"a narrower signal than the bandwidth is not",
         {EmissionLimit::Kind::Dbm, -13, false, nullptr},
         1.0,
         0.5,
         2,
         1,
         7},
        {"the mask's bandwidth where it lands",
         {EmissionLimit::Kind::Mask, 0, false, widths},
         {},
         10.0,
         2,
         1,
         0},
        {"and at the tone's",
         {EmissionLimit::Kind::Mask, 0, false, widths},
         {},
         10.0,
         0,
         1,
         -20 - 10 * 90.0 / 105}};
    for (const Case& c : cases) {
        EmissionRequest q = base();
        q.limit = c.limit;
        q.rbw = c.rbw;
        q.bandwidth = c.bandwidth;
        const auto p = plan(q);
        ASSERT_TRUE(p) << c.what;
        const Emission* e = emission(*p, c.m, c.n);
        ASSERT_NE(e, nullptr) << c.what;
        EXPECT_NEAR(*e->margin, c.margin, 1e-9) << c.what;
    }
}

TEST(Emissions, AgreeWithADenseScanOfTheDefinition)
{
    // The seed is fixed, so a failing trial number leads to the same request on the next run.
    std::mt19937 random(20261218);
    std::uniform_real_distribution<double> unit(0, 1);
    const auto mask = std::make_shared<const EmissionMask>(
        *readEmissionMask("0 40\n50 40\n50 55\n120 60\n180 50\n400 70\n"));
    for (int trial = 0; trial < 40; ++trial) {
        EmissionRequest q;
        q.ifCentre = 5 + 30 * unit(random);
        q.side = unit(random) < 0.5 ? Side::Low : Side::High;
        // The band starts at least 10 above the IF, which keeps a low-side LO at 10 or more, so no
        // trial is refused for its LO.
        q.t0 = q.ifCentre + 10 + 80 * unit(random);
        q.t1 = q.t0 + 40 * unit(random);
        q.mx = q.nx = 3;
        auto table = std::make_shared<LevelTable>();
        table->rows.assign(4, std::vector<double>(4));
        for (auto& row : table->rows)
            for (double& v : row)
                v = 20 + 70 * unit(random);
        // The wanted cell goes back to 0 after the random fill, because the other levels are
        // measured against it.
        table->rows[1][1] = 0;
        q.levels.table = table;
        q.powerDbm = 30;
        // The pass band reaches 5 beyond the tuning range on both sides. As the range starts at 15
        // or higher, the lower edge stays at 10 or above.
        q.outFilter = filterOf(("bandpass:butterworth:order=3:f1=" + std::to_string(q.t0 - 5) +
                                ":f2=" + std::to_string(q.t1 + 5))
                                   .c_str());
        q.limit = {EmissionLimit::Kind::Mask, 0, false, mask};
        const auto p = plan(q);
        ASSERT_TRUE(p);
        const LoLaw law = loLaw(q.side);
        // The definition: the product's output, its level through the filter against the carrier's, the
        // mask at the output.
        auto marginAt = [&](const Emission& e, double ft) {
            const double lo = law.ftSlope * ft + law.ifSign * q.ifCentre;
            const double f = e.product.m * q.ifCentre + e.product.n * lo;
            return e.level.suppression + q.outFilter->at(f) - q.outFilter->at(ft) - mask->limit->at(f);
        };
        constexpr int kScan = 2000;
        // A channel where no emission lands keeps HUGE_VAL and so counts as compliant.
        std::vector<double> least(kScan + 1, HUGE_VAL);
        for (const Emission& e : p->emissions) {
            // The reported worst point must really have the reported margin, and the scan below
            // must find nothing lower. Together they pin the minimum, where either alone would let
            // a wrong one through.
            EXPECT_NEAR(marginAt(e, e.ftAtWorst), *e.margin, 1e-9);
            for (int i = 0; i <= kScan; ++i) {
                const double ft = q.t0 + (q.t1 - q.t0) * i / kScan;
                // Outside these limits the product is not part of the plan, so the definition is
                // not applied there.
                if (ft < e.ftMin || ft > e.ftMax)
                    continue;
                const double v = marginAt(e, ft);
                EXPECT_GE(v, *e.margin - 1e-9) << e.product.m << ',' << e.product.n << " at " << ft;
                least[static_cast<std::size_t>(i)] = std::min(least[static_cast<std::size_t>(i)], v);
            }
        }
        // Compliant where the ranges say so, and not between them (away from their edges).
        for (int i = 0; i <= kScan; ++i) {
            const double ft = q.t0 + (q.t1 - q.t0) * i / kScan;
            const bool inRange = std::any_of(p->ranges.begin(), p->ranges.end(),
                                             [&](const CleanRange& r) { return ft > r.from && ft < r.to; });
            // At the ends of a range the margin can be almost exactly 0, where rounding decides
            // its sign, so points within 1e-6 of an end are skipped.
            const bool nearEdge = std::any_of(p->ranges.begin(), p->ranges.end(), [&](const CleanRange& r) {
                return std::fabs(ft - r.from) < 1e-6 || std::fabs(ft - r.to) < 1e-6;
            });
            if (!nearEdge) {
                EXPECT_EQ(inRange, least[static_cast<std::size_t>(i)] >= 0)
                    << "trial " << trial << " at " << ft;
            }
        }
    }
}

TEST(Emissions, AnUnknownLevelIsNeverCompliantAndComesFirst)
{
    EmissionRequest q = hfTransmitter();
    // The shared table is const, so a copy is made to change one cell.
    auto table = std::make_shared<LevelTable>(*tableWith({{2, 1, 40}}));
    table->rows[3][2] = std::nan("");
    q.levels.table = table;
    const auto p = plan(q);
    ASSERT_TRUE(p);
    // M may be 3 or -3, since the cell is found by |M|, and the square accepts both.
    EXPECT_EQ(p->emissions.front().product.m * p->emissions.front().product.m, 9);
    EXPECT_FALSE(p->emissions.front().margin);
    // With unknown levels not counted, the products from that cell drop out, so each emission
    // still listed has a margin.
    q.levels.countUnknown = false;
    const auto known = plan(q);
    EXPECT_TRUE(std::all_of(known->emissions.begin(), known->emissions.end(),
                            [](const Emission& e) { return e.margin.has_value(); }));
}

TEST(Emissions, RelativeLimitsReadAsWritten)
{
    struct Case {
        const char* text;
        std::optional<double> value;
        bool perWatt;
    };
    // Spaces and log10 are accepted in place of log, but the variable must be P and the number in
    // front must be there.
    for (const Case& c :
         {Case{"43", 43, false}, Case{"43+10log(P)", 43, true}, Case{" 43 + 10log10(P) ", 43, true},
          Case{"60", 60, false}, Case{"43+10log(Q)", {}, false}, Case{"+10log(P)", {}, false},
          Case{"dB", {}, false}}) {
        const std::optional<EmissionLimit> limit = parseRelativeLimit(c.text);
        EXPECT_EQ(limit.has_value(), c.value.has_value()) << c.text;
        if (limit && c.value) {
            EXPECT_EQ(limit->value, *c.value) << c.text;
            EXPECT_EQ(limit->plusTenLogP, c.perWatt) << c.text;
            // Writing the limit and reading it again must give the same limit, including the cases
            // whose spelling is not the one written out.
            EXPECT_EQ(parseRelativeLimit(relativeLimitText(*limit)), limit) << c.text;
        }
    }
}

TEST(Emissions, BadRequestsAreRefusedWithTheReason)
{
    struct Case {
        const char* what;
        // A plain function pointer is enough here because the lambdas capture nothing. Each one
        // alters a request that plans correctly, so the refusal comes from that change.
        void (*change)(EmissionRequest&);
        Refusal::Kind kind;
    };
    const Case cases[] = {
        {"an inverted range", [](EmissionRequest& q) { q.t1 = 20; }, Refusal::Kind::InvertedTuningRange},
        {"a reference bandwidth of 0", [](EmissionRequest& q) { q.rbw = 0.0; }, Refusal::Kind::BadValue},
        {"an IF within half the signal",
         [](EmissionRequest& q) {
             // The reference bandwidth is set as well, or the request would be refused for lacking
             // one before the IF is judged. Half of 90 is 45, which reaches the IF of 45.
             q.rbw = 1.0;
             q.bandwidth = 90.0;
         },
         Refusal::Kind::NarrowIf},
        {"a bandwidth with no reference", [](EmissionRequest& q) { q.bandwidth = 1.0; },
         Refusal::Kind::BadValue},
        {"nor one from a mask without bandwidths",
         [](EmissionRequest& q) {
             q.bandwidth = 1.0;
             q.limit = {EmissionLimit::Kind::Mask, 0, false,
                        std::make_shared<const EmissionMask>(*readEmissionMask("0 40\n100 40\n"))};
         },
         Refusal::Kind::BadValue},
        {"a low-side LO at 0", [](EmissionRequest& q) { q.side = Side::Low; }, Refusal::Kind::LoAtZero},
        {"order 10", [](EmissionRequest& q) { q.mx = 10; }, Refusal::Kind::HarmonicLimit},
        {"an endless power", [](EmissionRequest& q) { q.powerDbm = HUGE_VAL; }, Refusal::Kind::NonFinite},
        {"a mask limit with no mask", [](EmissionRequest& q) { q.limit.kind = EmissionLimit::Kind::Mask; },
         Refusal::Kind::BadValue},
    };
    for (const Case& c : cases) {
        EmissionRequest q = hfTransmitter();
        c.change(q);
        const EmissionOutcome outcome = planEmissions(q);
        ASSERT_FALSE(outcome) << c.what;
        EXPECT_EQ(outcome.error().kind, c.kind) << c.what << ": " << outcome.error().text;
    }
}

TEST(EmissionMasks, ReadTheirKindAndBandwidthsAndRefuseTheRest)
{
    const auto mask = readEmissionMask("# limits\ndBm\n0 -36 0.1\n1000 -36 1\n1000 -30 1\n");
    ASSERT_TRUE(mask) << mask.error();
    EXPECT_TRUE(mask->dbm);
    // The bandwidth holds from one corner to the next and is not interpolated, which would have
    // given 0.55 at 500.
    EXPECT_EQ(mask->rbwAt(500), 0.1);
    EXPECT_EQ(mask->rbwAt(1000), 1); // on a step, the wider
    // Two corners share 1000, and the second one, -30, gives the limit on the step itself.
    EXPECT_EQ(mask->limit->at(1000), -30);
    EXPECT_FALSE(readEmissionMask("0 40\n10 50\n")->dbm);
    struct Bad {
        const char* text;
        const char* says;
    };
    // A bandwidth must be given at every corner or at none, and must be above 0. Frequencies may
    // repeat to make a step but may not go down, the kind may be stated once, and a mask needs at
    // least one corner.
    for (const Bad& b : {Bad{"0 40\n10 50 1\n", "every corner"}, Bad{"0 40 0\n", "above 0"},
                         Bad{"10 40\n5 40\n", "go down"}, Bad{"dbm\ndbc\n0 40\n", "more than once"},
                         Bad{"0 forty\n", "not a number"}, Bad{"dbm\n", "no corner"}}) {
        const auto refused = readEmissionMask(b.text);
        ASSERT_FALSE(refused) << b.text;
        EXPECT_NE(refused.error().find(b.says), std::string::npos) << refused.error();
    }
}

} // namespace
} // namespace kalvo::plan
