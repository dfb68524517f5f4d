#include "plan/detail/fixed_lo.h"
#include "plan/detail/segments.h"

#include "plan/detail/linear_span.h"

#include <algorithm>
#include <limits>

namespace kalvo::plan {
namespace {

Bound boundOf(const Product& p)
{
    return {Bound::Kind::Product, -1, p.m, p.n};
}

} // namespace

std::vector<CleanRange> cleanOutputWindows(const SegmentResult& segments, double bandwidth)
{
    const double half = bandwidth / 2;
    const double low = std::max(segments.band.bandLow, 0.0);
    std::vector<Blocked> blocked;
    for (const Segment& s : segments.segments)
        for (const Stretch& part : s.countedInputs) {
            // The whole segment keeps its exact output ends; a part of it takes them from its inputs.
            const bool whole = part.from == s.finMin && part.to == s.finMax;
            const double a = whole ? s.foutMin : s.foutAt(part.from, segments.lo);
            const double b = whole ? s.foutMax : s.foutAt(part.to, segments.lo);
            blocked.push_back({std::min(a, b) - half, std::max(a, b) + half, boundOf(s.product)});
        }
    return cleanRanges(low + half, segments.band.bandHigh - half, blocked);
}

std::vector<CleanRange> cleanInputRanges(const SegmentResult& segments, const SpurInputs& inputs)
{
    if (!(inputs.fsmin <= inputs.fsmax))
        return {};
    const auto wanted = std::find_if(segments.segments.begin(), segments.segments.end(),
                                     [](const Segment& s) { return s.wanted; });
    if (wanted == segments.segments.end())
        return {}; // the wanted output is nowhere in the band
    // Clean means the wanted output is there and no counted spur is: the inputs of the wanted segment only.
    std::vector<Blocked> blocked;
    for (const Segment& s : segments.segments)
        for (const Stretch& part : s.countedInputs)
            blocked.push_back({part.from, part.to, boundOf(s.product)});
    std::vector<CleanRange> clean = cleanRanges(wanted->finMin, wanted->finMax, blocked);
    // An end where the wanted output leaves the band is named as such, not as the edge of the input band.
    const Bound noWanted{Bound::Kind::NoWanted, -1, 0, 0};
    for (CleanRange& r : clean) {
        if (r.below.kind == Bound::Kind::Edge && wanted->finMin > inputs.fsmin)
            r.below = noWanted;
        if (r.above.kind == Bound::Kind::Edge && wanted->finMax < inputs.fsmax)
            r.above = noWanted;
    }
    return clean;
}

std::vector<Crossing> coChannelCrossings(const SegmentResult& segments, const SpurInputs& inputs,
                                         const LevelSettings& levels, double bandwidth)
{
    std::vector<Crossing> crossings;
    const auto wanted = std::find_if(segments.segments.begin(), segments.segments.end(),
                                     [](const Segment& s) { return s.wanted; });
    if (wanted == segments.segments.end())
        return crossings;
    const double half = bandwidth / 2;
    const Product w = wanted->product;
    for (const Product& p : segments.products) {
        if (p == w)
            continue;
        const ProductLevel level = levelOf(levels.table, p.m, p.n, levels.drive);
        if (!segments.outFilter && !counts(level, levels))
            continue;
        // The product's distance from the wanted output is itself a straight line in the input.
        const int slope = p.m - w.m;
        const ExactSum offset = times(p.n - w.n, inputs.fo);
        const std::optional<LinearSpan> near =
            solveSpan(slope, offset, -half, half, false, wanted->finMin, wanted->finMax);
        if (!near)
            continue;
        // ... and only a positive output is a product at all.
        const std::optional<LinearSpan> positive = solveSpan(
            p.m, times(p.n, inputs.fo), 0, std::numeric_limits<double>::max(), true, near->x0, near->x1);
        if (!positive)
            continue;
        const std::optional<double> exactAt =
            slope != 0 ? std::optional(rootOf(slope, offset)) : std::nullopt;
        const FilteredLevel filtered =
            filterLevel(level, p, w, inputs.fo, segments.outFilter, levels, positive->x0, positive->x1,
                        (inputs.fsmax - inputs.fsmin) * 1e-9);
        for (const Stretch& part : filtered.counted) {
            Crossing c{p, part.from, part.to, std::nullopt, filtered.level};
            if (exactAt && *exactAt >= c.finMin && *exactAt <= c.finMax)
                c.finExact = exactAt;
            crossings.push_back(c);
        }
    }
    return crossings;
}

} // namespace kalvo::plan
