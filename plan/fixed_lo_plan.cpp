/*
 * Checks a fixed-LO request, solves its products into segments, and reads the spectrum at one
 * input off a finished plan. Both planners share one solving step, which refuses bad inputs and
 * then moves the request into the plan before computing, so that the pointers used afterwards come
 * from the plan's own copy. The full plan derives its windows, clean inputs and crossings from
 * those same segments. Results leave as shared pointers to const, or as a refusal.
 */
#include "plan/fixed_lo_plan.h"

#include "plan/detail/fixed_lo.h"
#include "plan/detail/segments.h"
#include "plan/plan_text.h"

#include <algorithm>

namespace kalvo::plan {
namespace {

tl::unexpected<Refusal> refuse(Refusal::Kind kind, std::string text)
{
    return tl::unexpected(Refusal{kind, -1, std::move(text)});
}

} // namespace

// The LO test is a negated comparison, so NaN is refused along with 0 and negative values.
std::optional<Refusal> inputsRefusal(const SpurInputs& in)
{
    // The main window's sweep reads these as they come; a plan needs an LO that mixes.
    if (!(in.fo > 0))
        return Refusal{Refusal::Kind::LoAtZero, -1, "the LO must be above 0, not " + typedText(in.fo)};
    // Equal edges pass: a band of one frequency is not inverted.
    if (!(in.fsmin > in.fsmax))
        return std::nullopt;
    return Refusal{Refusal::Kind::InvertedInputBand, -1,
                   "the input band is inverted: its lower edge " + typedText(in.fsmin) +
                       " is above its upper edge " + typedText(in.fsmax)};
}

namespace {

// The request kept in `plan` and its segments solved into it.
std::optional<Refusal> solveSegments(SegmentPlan& plan, FixedLoRequest request)
{
    if (std::optional<Refusal> inverted = inputsRefusal(request.inputs))
        return inverted;
    if (std::optional<Refusal> relative = followsIfRefusal(request.outFilter, "the IF filter"))
        return relative;
    // From here on only the plan's copy is read. The level table and filter are passed on as raw
    // pointers, and the shared pointers in this copy keep them alive as long as the plan.
    plan.request = std::move(request);
    const FixedLoRequest& r = plan.request;
    plan.levels = {r.levels.table.get(), r.levels.drive, r.levels.floor, r.levels.countUnknown};
    auto segments =
        computeSegments({r.inputs, r.outMin, r.outMax, r.withFeedthrough, r.outFilter.get()}, plan.levels);
    if (!segments)
        return std::move(segments.error());
    plan.segments = std::move(*segments);
    return std::nullopt;
}

} // namespace

FixedLoOutcome planFixedLo(FixedLoRequest request)
{
    // Also tested in the solving step; tested here first so that bad inputs are reported ahead of
    // a negative bandwidth.
    if (std::optional<Refusal> inverted = inputsRefusal(request.inputs))
        return tl::unexpected(std::move(*inverted));
    if (request.bandwidth < 0)
        return refuse(Refusal::Kind::NegativeBandwidth, "the channel bandwidth cannot be negative");
    auto plan = std::make_shared<FixedLoPlan>();
    if (std::optional<Refusal> refusal = solveSegments(*plan, std::move(request)))
        return tl::unexpected(std::move(*refusal));
    const FixedLoRequest& r = plan->request;
    const SegmentResult& s = plan->segments;
    plan->windows = cleanOutputWindows(s, r.bandwidth);
    plan->cleanInputs = cleanInputRanges(s, r.inputs);
    plan->crossings = coChannelCrossings(s, r.inputs, plan->levels, r.bandwidth);
    return std::shared_ptr<const FixedLoPlan>(std::move(plan));
}

SegmentOutcome planSegments(FixedLoRequest request)
{
    auto plan = std::make_shared<SegmentPlan>();
    if (std::optional<Refusal> refusal = solveSegments(*plan, std::move(request)))
        return tl::unexpected(std::move(*refusal));
    return std::shared_ptr<const SegmentPlan>(std::move(plan));
}

std::vector<SpectrumLine> spectrumAt(const FixedLoPlan& plan, double fin)
{
    std::vector<SpectrumLine> lines;
    const Filter* filter = plan.request.outFilter.get();
    const Product& w = plan.segments.wanted;
    const double fwanted = w.m * fin + w.n * plan.request.inputs.fo;
    for (const Product& p : plan.segments.products) {
        const double fout = p.m * fin + p.n * plan.request.inputs.fo;
        if (!(fout > 0))
            continue;
        ProductLevel level = levelOf(plan.levels.table, p.m, p.n, plan.levels.drive);
        const bool wanted = p == plan.segments.wanted;
        // Levels are relative to the wanted output, so the filter's value there is taken off: 40
        // at the product and 3 at the wanted add 37. This comes before the counting below, which
        // must see the filtered level.
        if (filter && !wanted && level.kind == LevelKind::Known)
            level.suppression += filter->at(fout) - filter->at(fwanted);
        lines.push_back({p, fout, level, !wanted && counts(level, plan.levels), wanted});
    }
    // Wanted, then counted by strength (unknown after known), then the rest.
    auto rank = [](const SpectrumLine& l) {
        return l.wanted ? 0 : l.counted ? (l.level.kind == LevelKind::Known ? 1 : 2) : 3;
    };
    std::stable_sort(lines.begin(), lines.end(), [&](const SpectrumLine& a, const SpectrumLine& b) {
        if (rank(a) != rank(b))
            return rank(a) < rank(b);
        // Less suppression is a stronger spur. Only known counted spurs are ordered by level;
        // within the other ranks the stable sort keeps the plan's product order.
        return rank(a) == 1 && a.level.suppression < b.level.suppression;
    });
    return lines;
}

} // namespace kalvo::plan
