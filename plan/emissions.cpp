/*
 * Plans a transmitter's unwanted mixer products against a limit. planEmissions checks the request,
 * moves it into the plan, then walks the harmonic pairs, finding where each product's output lies
 * above 0 and its least margin there. Products that break the limit, or whose level is unknown,
 * add blocked stretches, from which the clean ranges are made at the end. MarginModel holds the
 * shared arithmetic for frequency, correction and limit; the two query functions rebuild it from
 * the stored request. The model and its curves borrow the request, mask and filters, so the
 * request must be in its final place first.
 */
#include "plan/emissions.h"

#include "engine/input_parse.h"
#include "plan/detail/linear_span.h"
#include "plan/detail/worst_case.h"
#include "plan/filter.h"
#include "plan/plan_text.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kalvo::plan {
namespace {

// The correction of a spread emission to a mask's reference bandwidth at its frequency: a step curve.
class SpreadCorrection final : public Curve {
public:
    // Keeps a reference to the mask, which must outlive this curve.
    SpreadCorrection(const EmissionMask& mask, double bandwidth) : m_mask(mask), m_bandwidth(bandwidth) {}
    // Needs a mask that gives a reference bandwidth at f; MarginModel builds this curve only when
    // the mask's list of bandwidths is not empty.
    double at(double f) const override { return correction(*m_mask.rbwAt(f), m_bandwidth); }
    Shape shape() const override { return Shape::Steps; }
    // The steps are taken from the limit's own breakpoints, so the reference bandwidth may change
    // only at one of them; a search that goes piece by piece would miss a change elsewhere.
    void breakpoints(double lo, double hi, std::vector<double>& out) const override
    {
        m_mask.limit->breakpoints(lo, hi, out);
    }
    bool inside(double) const override { return true; }
    // Never negative: a signal 5 wide in a reference bandwidth of 0.1 gets 10·log10(50), about 17
    // dB, and one no wider than the reference gets 0.
    static double correction(double rbw, double bandwidth)
    {
        return bandwidth > rbw ? 10 * std::log10(bandwidth / rbw) : 0;
    }

private:
    const EmissionMask& m_mask;
    double m_bandwidth;
};

// The margin of one product along the tuning, as a constant plus curves read at straight lines of f_t.
struct MarginCurve {
    std::vector<CurveTerm> terms;
    double constant = 0;
    // The result views `terms`, so it holds only while this object lives and its terms stay
    // unchanged.
    LevelCurve curve() const { return {constant, terms}; }
};

double carrierWatts(double powerDbm)
{
    return std::pow(10.0, (powerDbm - 30) / 10);
}

} // namespace

std::optional<EmissionLimit> parseRelativeLimit(std::string_view text)
{
    std::string compact;
    for (char c : text)
        if (c != ' ' && c != '\t')
            compact += c;
    EmissionLimit limit;
    // `number` views `compact`, so `compact` must not change from here on.
    std::string_view number = compact;
    // No tail is the end of another, so their order does not matter. The size test requires
    // something in front of the tail; "43 + 10log10(P)" leaves "43" for the number parser.
    for (std::string_view tail : {"+10log(P)", "+10log10(P)", "+10*log(P)", "+10*log10(P)"})
        if (number.size() > tail.size() && number.ends_with(tail)) {
            limit.plusTenLogP = true;
            number.remove_suffix(tail.size());
            break;
        }
    const std::optional<double> v = parseWholeNumber(number);
    if (!v)
        return std::nullopt;
    limit.value = *v;
    return limit;
}

// Each accepted spelling of the power term comes back in one form: "43+10*log10(P)" is written
// "43+10log(P)".
std::string relativeLimitText(const EmissionLimit& limit)
{
    return typedText(limit.value) + (limit.plusTenLogP ? "+10log(P)" : "");
}

std::string_view emissionNameText(EmissionName name)
{
    switch (name) {
    case EmissionName::Image:
        return "image";
    case EmissionName::Lo:
        return "lo";
    case EmissionName::LoHarmonic:
        return "lo-harmonic";
    case EmissionName::Feedthrough:
        return "feedthrough";
    case EmissionName::IfHarmonic:
        return "if-harmonic";
    case EmissionName::Spur:
        break;
    }
    return "spur";
}

namespace {

// With (1, 1) wanted, (-1, 1) is the image, (0, 2) an LO harmonic, (2, 0) an IF harmonic and (2,
// 1) a spur. The caller keeps (0, 0) out, which would otherwise be named an LO harmonic.
EmissionName emissionName(const Product& p, const Product& wanted)
{
    if (p == Product{-wanted.m, wanted.n})
        return EmissionName::Image;
    if (p.m == 0)
        return std::abs(p.n) == 1 ? EmissionName::Lo : EmissionName::LoHarmonic;
    if (p.n == 0)
        return std::abs(p.m) == 1 ? EmissionName::Feedthrough : EmissionName::IfHarmonic;
    return EmissionName::Spur;
}

// The dB the plan adds to a table level to get the margin, and the curves along the tuning: the output
// filter at the emission less at the carrier, the correction, and the limit.
struct MarginModel {
    const EmissionRequest& q;
    double limitDbc; // a relative limit's dB, P's term in
    // Set only for a mask with its own reference bandwidths and a signal with a bandwidth. Its
    // presence turns fixedCorrection off.
    std::optional<SpreadCorrection> spread;
    LoLaw law;

    explicit MarginModel(const EmissionRequest& request)
        : q(request), limitDbc(request.limit.value), law(loLaw(request.side))
    {
        // At 43 dBm, about 20 W, P's term is 13 dB, so "43+10log(P)" becomes 56 dB below the
        // carrier, or -13 dBm. The power cancels out, so that absolute limit is the same for every
        // carrier.
        if (q.limit.kind == EmissionLimit::Kind::Dbc && q.limit.plusTenLogP)
            limitDbc += 10 * std::log10(carrierWatts(q.powerDbm));
        if (q.limit.kind == EmissionLimit::Kind::Mask && q.bandwidth && !q.limit.mask->rbw.empty())
            spread.emplace(*q.limit.mask, *q.bandwidth);
    }

    // The emission's frequency at ft: n·λ·ft + (m + n·σ)·IF.
    double slope(const Product& p) const { return p.n * law.ftSlope; }
    // With the low side's LO = f_t - IF, product (-1, 2) lies at 2·f_t - 3·IF: slope 2, offset (-1
    // - 2)·IF.
    double offset(const Product& p) const { return (p.m + p.n * law.ifSign) * q.ifCentre; }
    // A product with m = 0 is a bare LO tone. True also means that the bandwidth is present, which
    // fixedCorrection relies on.
    bool spreads(const Product& p) const { return p.m != 0 && q.bandwidth.has_value(); }

    // A fixed reference bandwidth's correction (the limits without a mask of bandwidths).
    double fixedCorrection(const Product& p) const
    {
        // The mask's own bandwidths take precedence; adding a fixed correction as well would count
        // the spreading twice.
        if (!spreads(p) || spread || !q.rbw)
            return 0;
        return SpreadCorrection::correction(*q.rbw, *q.bandwidth);
    }

    // margin = level_dbc - limit_dbc, level_dbc = base + A(f_e) - A(f_t) + correction.
    MarginCurve margin(const Product& p, double base) const
    {
        MarginCurve c;
        c.constant = base + fixedCorrection(p);
        const double a = slope(p), b = offset(p);
        // The table level is relative to the carrier, which passes the same filter at ft itself
        // (slope 1, offset 0). With 50 dB from the table, 20 dB of loss at the emission and 1 dB
        // at the carrier, the emission ends 69 dB down.
        if (q.outFilter) {
            c.terms.push_back({q.outFilter.get(), 1, a, b});
            c.terms.push_back({q.outFilter.get(), -1, 1, 0});
        }
        // The term points at this model's own `spread`, so the model must outlive the returned
        // curve.
        if (spread && spreads(p))
            c.terms.push_back({&*spread, 1, a, b});
        switch (q.limit.kind) {
        case EmissionLimit::Kind::Dbc:
            c.constant -= limitDbc;
            break;
        case EmissionLimit::Kind::Dbm: // limit_dbc = P - limit_dbm
            c.constant -= q.powerDbm - q.limit.value;
            break;
        case EmissionLimit::Kind::Mask:
            // For a mask in dBm the limit below the carrier is P - mask, so subtracting it takes P
            // off and adds the mask's curve. A mask in dBc is subtracted as it is.
            if (q.limit.mask->dbm) {
                c.constant -= q.powerDbm;
                c.terms.push_back({q.limit.mask->limit.get(), 1, a, b});
            } else {
                c.terms.push_back({q.limit.mask->limit.get(), -1, a, b});
            }
            break;
        }
        return c;
    }

    // The limit in dBm at output frequency f.
    double limitDbm(double f) const
    {
        switch (q.limit.kind) {
        case EmissionLimit::Kind::Dbc:
            return q.powerDbm - limitDbc;
        case EmissionLimit::Kind::Dbm:
            return q.limit.value;
        case EmissionLimit::Kind::Mask:
            break;
        }
        const double v = q.limit.mask->limit->at(f);
        return q.limit.mask->dbm ? v : q.powerDbm - v;
    }
};

// Returns the first refusal found. Later code relies on these checks and does not repeat them,
// such as a mask being present and the LO staying above 0.
std::optional<Refusal> requestRefusal(const EmissionRequest& q)
{
    const std::pair<const char*, double> inputs[] = {{"the tuned range's start", q.t0},
                                                     {"the tuned range's end", q.t1},
                                                     {"the IF", q.ifCentre},
                                                     {"the output power", q.powerDbm},
                                                     {"the limit", q.limit.value},
                                                     {"the reference bandwidth", q.rbw.value_or(1)},
                                                     {"the signal's bandwidth", q.bandwidth.value_or(0)}};
    for (const auto& [name, v] : inputs)
        if (!calculable(v))
            return Refusal{Refusal::Kind::NonFinite, -1,
                           std::string(name) + " is too large to calculate with (" + typedText(v) + ")"};
    // The carrier in watts (for N + 10·log(P)) must be a number: past about ±3,000 dBm it overflows to
    // infinity or to 0, and every limit would print as infinite.
    if (const double watts = carrierWatts(q.powerDbm);
        !std::isfinite(watts) || !(watts > 0) || !std::isfinite(q.powerDbm - q.limit.value))
        return Refusal{Refusal::Kind::NonFinite, -1,
                       "the output power is too large to calculate with (" + typedText(q.powerDbm) + " dBm)"};
    if (q.mx < 0 || q.nx < 0 || q.mx > kHighestUsedHarmonic || q.nx > kHighestUsedHarmonic)
        return Refusal{Refusal::Kind::HarmonicLimit, -1,
                       q.mx > kHighestUsedHarmonic || q.mx < 0 ? "Mx exceded max range"
                                                               : "Nx exceded max range"};
    if (!(q.t0 > 0) || q.t0 > q.t1)
        return Refusal{Refusal::Kind::InvertedTuningRange, -1,
                       "the tuned range must lie above 0 with T0 at most T1, not " + typedText(q.t0) +
                           " to " + typedText(q.t1)};
    // The plan treats every side but Low as High, so Sum has to stop here.
    if (q.side == Side::Sum)
        return Refusal{Refusal::Kind::BadValue, -1, "a transmitter's LO is on the low or the high side"};
    // Keeps the ratio inside the correction's logarithm finite.
    if (q.rbw && !(*q.rbw > 0))
        return Refusal{Refusal::Kind::BadValue, -1, "the reference bandwidth must be above 0"};
    if (q.bandwidth && !(*q.bandwidth >= 0))
        return Refusal{Refusal::Kind::NegativeBandwidth, -1, "the signal's bandwidth cannot be negative"};
    // The signal reaches half its bandwidth to each side of the IF: with a bandwidth of 20, an IF
    // of 10 would touch 0 and is refused.
    if (!(q.ifCentre > q.bandwidth.value_or(0) / 2))
        return Refusal{Refusal::Kind::NarrowIf, -1,
                       "the IF " + typedText(q.ifCentre) + " must lie above half the signal's bandwidth, " +
                           typedText(q.bandwidth.value_or(0) / 2)};
    // The LO rises with the tuned frequency, so testing the start covers the whole range: with an
    // IF of 100, tuning from 100 puts the LO at 0.
    if (q.side == Side::Low && !(q.t0 > q.ifCentre))
        return Refusal{Refusal::Kind::LoAtZero, -1,
                       "with the LO on the low side the LO = f - IF reaches 0 at " + typedText(q.ifCentre) +
                           ", inside or above the tuned range starting at " + typedText(q.t0)};
    for (const auto& [filter, where] :
         {std::pair{&q.outFilter, "the output filter"}, std::pair{&q.inFilter, "the IF filter"}})
        if (std::optional<Refusal> relative = followsIfRefusal(*filter, where))
            return relative;
    if (q.limit.kind == EmissionLimit::Kind::Mask && !q.limit.mask)
        return Refusal{Refusal::Kind::BadValue, -1, "the limit names no mask"};
    const bool maskBandwidths =
        q.limit.kind == EmissionLimit::Kind::Mask && q.limit.mask && !q.limit.mask->rbw.empty();
    // A reference bandwidth given alone passes, as nothing is corrected without a signal
    // bandwidth.
    if (q.bandwidth && !q.rbw && !maskBandwidths)
        return Refusal{Refusal::Kind::BadValue, -1,
                       "a signal's bandwidth is corrected to a reference bandwidth: give the reference "
                       "bandwidth too"};
    return std::nullopt;
}

} // namespace

// The result is not clipped: it is negative where the product lies below 0 at this tuning.
double emissionOutputAt(const EmissionPlan& plan, const Product& p, double ft)
{
    const MarginModel model(plan.request);
    return model.slope(p) * ft + model.offset(p);
}

double limitDbmAt(const EmissionPlan& plan, double f)
{
    return MarginModel(plan.request).limitDbm(f);
}

EmissionOutcome planEmissions(EmissionRequest request)
{
    if (std::optional<Refusal> bad = requestRefusal(request))
        return tl::unexpected(std::move(*bad));
    // The IF filter's loss at the IF is drive the mixer does not see.
    if (request.levels.drive && request.inFilter)
        *request.levels.drive -= request.inFilter->at(request.ifCentre);
    // Tested after the filter's loss is taken off, so it judges the drive that reaches the mixer.
    if (std::optional<Refusal> drive = driveRefusal(request.levels))
        return tl::unexpected(std::move(*drive));

    auto plan = std::make_shared<EmissionPlan>();
    plan->request = std::move(request);
    // `request` has been moved from, so only `q` is used below. It refers into the plan, which
    // keeps what the model borrows alive.
    const EmissionRequest& q = plan->request;
    plan->levels = {q.levels.table.get(), q.levels.drive, q.levels.floor, q.levels.countUnknown};
    plan->wanted = q.side == Side::Low ? Product{1, 1} : Product{-1, 1};
    const MarginModel model(q);
    if (q.limit.kind == EmissionLimit::Kind::Dbc)
        plan->limitDbc = model.limitDbc;
    // Scales with the tuned frequencies: a range ending at 6000 is solved to 6e-9 in the same
    // unit.
    const double tolerance = std::max(q.t1 - q.t0, std::fabs(q.t1)) * 1e-12;
    std::vector<Blocked> blocked;
    // Both signs are walked because (m, n) and (-m, -n) give opposite frequencies. A product that
    // crosses 0 within the tuning is thus met under both signs, each with its own stretch.
    for (int m = -q.mx; m <= q.mx; ++m)
        for (int n = -q.nx; n <= q.nx; ++n) {
            const Product p{m, n};
            if ((m == 0 && n == 0) || p == plan->wanted)
                continue;
            const ProductLevel level = levelOf(plan->levels.table, m, n, plan->levels.drive);
            // A product that does not count is not listed and blocks no tuning.
            if (!counts(level, plan->levels))
                continue;
            const int a = n * model.law.ftSlope;
            const ExactSum c = times(m + n * model.law.ifSign, q.ifCentre);
            // With the LO low, an IF of 100 and tuning from 120 to 400, product (-1, 2) lies at
            // 2·f_t - 300: it is kept from 150 to 400, with outputs from 0 to 500.
            const std::optional<LinearSpan> above =
                solveSpan(a, c, 0, std::numeric_limits<double>::max(), false, q.t0, q.t1);
            // A span that only touches 0 is dropped too: tuned from 120 to 150, that same product
            // reaches 0 just at 150.
            if (!above || (above->f0 == 0 && above->f1 == 0))
                continue; // below 0 over the tuning, the other sign's output
            Emission e;
            e.product = p;
            e.name = emissionName(p, plan->wanted);
            e.ftMin = above->x0;
            e.ftMax = above->x1;
            // A negative n makes the output fall as the tuning rises, so either end can be the
            // lower one.
            e.foutMin = std::min(above->f0, above->f1);
            e.foutMax = std::max(above->f0, above->f1);
            e.level = level;
            e.spread = model.spreads(p) && (model.spread || model.fixedCorrection(p) != 0);
            const Bound by{Bound::Kind::Product, -1, m, n};
            // The margin and levels stay empty here, and the whole stretch is blocked without
            // reading a curve.
            if (level.kind != LevelKind::Known) { // it may be as strong as the carrier: never compliant
                e.ftAtWorst = e.ftMin;
                e.foutAtWorst = model.slope(p) * e.ftMin + model.offset(p);
                e.limitDbm = model.limitDbm(e.foutAtWorst);
                plan->emissions.push_back(e);
                blocked.push_back({e.ftMin, e.ftMax, by});
                continue;
            }
            const MarginCurve margin = model.margin(p, level.suppression);
            const Extreme worst = minimumOf(margin.curve(), e.ftMin, e.ftMax);
            e.ftAtWorst = worst.x;
            e.foutAtWorst = model.slope(p) * worst.x + model.offset(p);
            e.margin = worst.value;
            e.limitDbm = model.limitDbm(e.foutAtWorst);
            // Worked back from the limit: -13 dBm with a margin of 5 dB means a level of -18 dBm,
            // which is 48 dB below a 30 dBm carrier.
            e.levelDbm = e.limitDbm - worst.value;
            e.levelDbc = q.powerDbm - *e.levelDbm;
            // A margin of exactly 0 complies. The search for stretches is skipped when the minimum
            // already shows there are none.
            if (worst.value < 0)
                for (const Stretch& s : stretchesBelow(margin.curve(), 0, e.ftMin, e.ftMax, tolerance))
                    blocked.push_back({s.from, s.to, by});
            plan->emissions.push_back(e);
        }
    // A missing margin sorts as minus infinity, so unknown levels come first; equal margins keep
    // the loop's order, by m and then n.
    std::stable_sort(plan->emissions.begin(), plan->emissions.end(),
                     [](const Emission& x, const Emission& y) {
                         const double mx = x.margin.value_or(-HUGE_VAL);
                         const double my = y.margin.value_or(-HUGE_VAL);
                         return mx < my;
                     });
    plan->ranges = cleanRanges(q.t0, q.t1, blocked);
    return std::shared_ptr<const EmissionPlan>(std::move(plan));
}

} // namespace kalvo::plan
