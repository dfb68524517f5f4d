/*
 * Rates the mixer products that fall in the receiver's output band as interferers sweep the span
 * or as the LO makes tones by itself. planResponses checks the request, moves it into a new plan,
 * and takes the band, the wanted product and the candidate products from computeSegments. Each
 * product whose frequencies fit goes to rateTone when M is 0 and otherwise to rateInterferers;
 * both fill the Response in place and read the plan through a Receiver. The plan's levels, band,
 * wanted product and span must therefore be set before the first product is rated.
 */
#include "plan/responses.h"

#include "plan/detail/exact_sum.h"
#include "plan/detail/linear_span.h"
#include "plan/detail/segments.h"
#include "plan/plan_text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kalvo::plan {

std::string_view responseNameText(ResponseName name)
{
    switch (name) {
    case ResponseName::Wanted:
        return "wanted";
    case ResponseName::Image:
        return "image";
    case ResponseName::HalfIf:
        return "half-if";
    case ResponseName::Lo:
        return "lo";
    case ResponseName::Feedthrough:
        return "feedthrough";
    case ResponseName::Spur:
        return "spur";
    }
    return "spur";
}

// The order of the tests matters: with (1,-1) wanted, the equality test must come first or (1,-1)
// itself would be named an image. Both (1,1) and (-1,1) are then images, unlike in productRole,
// where just the negative is.
ResponseName responseName(const Product& p, const Product& wanted)
{
    if (p == wanted)
        return ResponseName::Wanted;
    const int m = std::abs(p.m);
    const int n = std::abs(p.n);
    if (m == 1 && n == 1)
        return ResponseName::Image; // the other fundamental conversion into the same band
    if (m == 2 && n == 2)
        return ResponseName::HalfIf;
    if (m == 0)
        return ResponseName::Lo;
    if (n == 0)
        return ResponseName::Feedthrough;
    return ResponseName::Spur;
}

namespace {

tl::unexpected<Refusal> refuse(Refusal::Kind kind, std::string text)
{
    return tl::unexpected(Refusal{kind, -1, std::move(text)});
}

// Everything a response needs to know about the receiver around it.
struct Receiver {
    // A reference, so the plan must outlive the receiver.
    const ResponsePlan& plan;
    // Null when there is no preselector; the level terms are then left out.
    const Filter* pre;
    double lo;
    Product wanted;

    // The wanted input whose output is where product p takes interferer f: f_w = (m·f + (n - n_w)·LO) / m_w.
    CurveTerm wantedInput(const Product& p, double weight) const
    {
        // With (1,-1) wanted, LO 100 and product (2,-2), an interferer at 110 gives 2·110 - 200 =
        // 20, and f_w = 2·110 - 100 = 120, which the wanted product also takes to 20.
        return {pre, weight, static_cast<double>(p.m) / wanted.m, (p.n - wanted.n) * lo / wanted.m};
    }
};

// Rates a response to interferers over [finMin, finMax]; false when it does not count, before the
// sensitivity and the mask are worked out for it.
bool rateInterferers(const Receiver& rx, Response& r, const ProductLevel& scaled, double finMin,
                     double finMax)
{
    const ResponseRequest& q = rx.plan.request;
    const LevelSettings& settings = rx.plan.levels;
    const Product& p = r.product;
    r.finMin = finMin;
    r.finMax = finMax;
    r.level = scaled;
    // Levels are relative to the wanted response, so it has suppression 0 and margin 0 by
    // definition, and the filters need not be read.
    if (r.name == ResponseName::Wanted) {
        r.level = {LevelKind::Known, 0};
        if (q.sensitivity) {
            r.inputReferred = *q.sensitivity;
            r.margin = 0;
        }
        return true;
    }
    CurveTerm terms[3];
    std::size_t count = 0;
    if (rx.pre) {
        // The preselector weakens the interferer at f but also the channel at f_w, so the first
        // loss adds and the second subtracts: a table value of 50 with losses of 40 and 2 gives
        // 88.
        terms[count++] = {rx.pre, 1, 1, 0};
        terms[count++] = rx.wantedInput(p, -1);
    }
    if (scaled.kind == LevelKind::Known) {
        const LevelCurve level{scaled.suppression, std::span(terms, count)};
        if (rx.pre && lowerBound(level, finMin, finMax) >= settings.floor)
            return false; // never below the floor, wherever the preselector puts it
        // The least suppression over the range is the worst case, and it decides whether the
        // response counts.
        const Extreme worst = minimumOf(level, finMin, finMax);
        r.level.suppression = worst.value;
        if (!counts(r.level, settings))
            return false;
        // Without a preselector the level is the same at every input, so no one frequency is the
        // worst.
        if (rx.pre)
            r.worstFin = worst.x;
        r.outsideFilterData = !insideData(level, finMin, finMax);
        if (q.mask) {
            // The mask enters with weight -1, so the minimum is the least of suppression minus
            // mask, possibly at another frequency than worstFin. count stays as it is because
            // level still spans just the terms before this one.
            terms[count] = {q.mask.get(), -1, 1, 0};
            r.maskMargin = minimumOf({scaled.suppression, std::span(terms, count + 1)}, finMin, finMax).value;
        }
    } else if (!counts(scaled, settings)) {
        return false;
    }
    // P* = [P_s - A_pre(f_w) + T + (|M| - 1)·Pin_ref] / |M| + A_pre(f), T at the table's reference.
    const ProductLevel atReference = levelOf(settings.table, p.m, p.n, std::nullopt);
    const int m = std::abs(p.m);
    const LevelTable* table = settings.table;
    // With |M| = 1 the Pin_ref term vanishes, so no reference is needed; otherwise this test
    // guards the dereference below.
    if (q.sensitivity && atReference.kind == LevelKind::Known && (m == 1 || (table && table->pinRef))) {
        const double pinRef = m == 1 ? 0 : *table->pinRef;
        CurveTerm referred[2];
        std::size_t n = 0;
        if (rx.pre) {
            referred[n++] = {rx.pre, 1, 1, 0};
            referred[n++] = rx.wantedInput(p, -1.0 / m);
        }
        // For |M| = 2, sensitivity -100, T = 60 and Pin_ref -10, this is (-100 + 60 - 10) / 2 =
        // -25, a margin of 75 before the preselector. The loss at f_w is divided by |M| too, while
        // the loss at f counts in full.
        const double constant = (*q.sensitivity + atReference.suppression + (m - 1) * pinRef) / m;
        r.inputReferred = minimumOf({constant, std::span(referred, n)}, finMin, finMax).value;
        r.margin = *r.inputReferred - *q.sensitivity;
    }
    return true;
}

// A tone made inside the mixer (M = 0): it competes with the channel at f_w = (N - N_w)·LO / M_w.
void rateTone(const Receiver& rx, Response& r, const ProductLevel& scaled)
{
    const ResponseRequest& q = rx.plan.request;
    const Product& p = r.product;
    // With (1,-1) wanted and LO 100, the tone (0,1) at 100 competes with the channel at (1 +
    // 1)·100 = 200.
    const double fw = (p.n - rx.wanted.n) * rx.lo / rx.wanted.m;
    const double preAtWanted = rx.pre ? rx.pre->at(fw) : 0;
    r.level = scaled;
    // The preselector weakens the channel but not a tone made behind it, so a loss of 3 turns a
    // suppression of 60 into 57.
    if (scaled.kind == LevelKind::Known)
        r.level.suppression -= preAtWanted;
    r.outsideFilterData = rx.pre && !rx.pre->inside(fw);
    const ProductLevel atReference = levelOf(rx.plan.levels.table, p.m, p.n, std::nullopt);
    const LevelTable* table = rx.plan.levels.table;
    if (q.sensitivity && atReference.kind == LevelKind::Known && table && table->pinRef) {
        // The tone's output is Pin_ref + G - T whatever the drive: the input that gives it through the
        // preselector.
        r.inputReferred = *table->pinRef - atReference.suppression + preAtWanted;
        // The sign is the reverse of rateInterferers: positive means the tone lies below the
        // sensitivity. A tone equal to -117 at the input against a sensitivity of -100 leaves 17.
        r.margin = *q.sensitivity - *r.inputReferred;
    }
}

} // namespace

ResponseOutcome planResponses(ResponseRequest request)
{
    if (std::optional<Refusal> inverted = inputsRefusal(request.inputs))
        return tl::unexpected(std::move(*inverted));
    for (const auto& [filter, where] :
         {std::pair{&request.preFilter, "the preselector"}, std::pair{&request.outFilter, "the IF filter"}})
        if (std::optional<Refusal> relative = followsIfRefusal(*filter, where))
            return tl::unexpected(std::move(*relative));
    if (request.spanMin && request.spanMax && *request.spanMin > *request.spanMax)
        return refuse(Refusal::Kind::InvertedSpan,
                      "the interferer span is inverted: " + typedText(*request.spanMin) + " is above " +
                          typedText(*request.spanMax));
    auto plan = std::make_shared<ResponsePlan>();
    plan->request = std::move(request);
    // From here the request is read through the plan, since the parameter has been moved from. The
    // raw table pointer in levels stays valid because the plan's own request holds the table.
    const ResponseRequest& q = plan->request;
    plan->levels = {q.levels.table.get(), q.levels.drive, q.levels.floor, q.levels.countUnknown};
    const auto computed = computeSegments({q.inputs, q.outMin, q.outMax, true, nullptr}, plan->levels);
    if (!computed)
        return tl::unexpected(computed.error());
    const SegmentResult& segments = *computed;
    plan->band = segments.band;
    plan->wanted = segments.wanted;
    const double lo = q.inputs.fo;
    // No product with |M| >= 1 takes an interferer above the band's top plus Nx LOs into the band.
    // Rounded up, so the (1,-Nx) response is not clipped a few units short of the band's top.
    const ExactSum sum =
        exact(std::fabs(plan->band.bandHigh)) +
        times(static_cast<int>(std::clamp(std::floor(q.inputs.nxdata), 0.0, double(kMaxHarmonic))),
              std::fabs(lo));
    // A positive low part means the high part was rounded down, so it moves up one double. Band
    // top 20, LO 100 and Nx 5 give a reach of 520.
    const double reach = sum.lo > 0 ? std::nextafter(sum.hi, HUGE_VAL) : sum.hi;
    // Input frequencies start at 0, so a negative lower end is raised to it.
    plan->spanMin = std::max(q.spanMin.value_or(0), 0.0);
    plan->spanMax = q.spanMax.value_or(reach);
    if (!std::isfinite(reach) || !std::isfinite(plan->spanMax))
        return refuse(Refusal::Kind::NonFinite,
                      q.spanMax
                          ? "the span's top is too large to calculate with"
                          : "the span (up to the output band's top plus Nx times the LO) is too large to "
                            "calculate with");

    const Receiver rx{*plan, q.preFilter.get(), lo, plan->wanted};
    const bool lowOpen = plan->band.bandLow <= 0;
    const double low = lowOpen ? 0 : plan->band.bandLow;
    std::vector<Response>& out = plan->responses;
    for (const Product& p : segments.products) {
        Response r;
        r.product = p;
        r.name = responseName(p, plan->wanted);
        r.inverted = p.m < 0;
        const ProductLevel scaled = levelOf(plan->levels.table, p.m, p.n, plan->levels.drive);
        if (p.m == 0) {
            // With M = 0 the input has no effect, so the span shrinks to the point 0 and the call
            // just tells whether N·LO lies in the band.
            const std::optional<LinearSpan> tone =
                solveSpan(0, times(p.n, lo), low, plan->band.bandHigh, lowOpen, 0, 0);
            if (!tone)
                continue;
            r.foutMin = r.foutMax = tone->f0;
            rateTone(rx, r, scaled);
        } else {
            const std::optional<LinearSpan> span = solveSpan(p.m, times(p.n, lo), low, plan->band.bandHigh,
                                                             lowOpen, plan->spanMin, plan->spanMax);
            if (!span)
                continue;
            // A negative M makes the output fall as the input rises, so f0 can be the higher end:
            // (-1,1) with LO 100 takes 80..90 to 20..10.
            r.foutMin = std::min(span->f0, span->f1);
            r.foutMax = std::max(span->f0, span->f1);
            if (!rateInterferers(rx, r, scaled, span->x0, span->x1))
                continue;
        }
        // rateTone does not test whether its tone counts, so that happens here; the wanted
        // response is kept whatever the settings.
        if (r.name != ResponseName::Wanted && !counts(r.level, plan->levels))
            continue;
        out.push_back(std::move(r));
    }
    // Puts the wanted response first and leaves the others in the order of segments.products.
    std::stable_partition(out.begin(), out.end(),
                          [](const Response& r) { return r.name == ResponseName::Wanted; });
    return std::shared_ptr<const ResponsePlan>(std::move(plan));
}

} // namespace kalvo::plan
