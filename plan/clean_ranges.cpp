#include "plan/clean_ranges.h"

#include <algorithm>

namespace kalvo::plan {

std::vector<CleanRange> cleanRanges(double from, double to, std::vector<Blocked>& blocked)
{
    std::vector<CleanRange> clean;
    if (!(from <= to))
        return clean;
    // Stable, so that of two products blocking from the same point the first listed bounds the range.
    std::stable_sort(blocked.begin(), blocked.end(),
                     [](const Blocked& a, const Blocked& b) { return a.from < b.from; });
    double start = from; // the clean stretch in progress starts here
    Bound below;
    bool startBlocked = false; // whether `start` itself is reached (closed intervals)
    for (const Blocked& b : blocked) {
        if (b.to < start || (b.to == start && startBlocked))
            continue;
        if (b.from > to)
            break;
        if (b.from > start)
            clean.push_back({start, b.from, below, b.by});
        start = b.to;
        below = b.by;
        startBlocked = true;
        if (start >= to)
            return clean;
    }
    if (start < to || !startBlocked)
        clean.push_back({start, to, below, Bound{}});
    return clean;
}

} // namespace kalvo::plan
