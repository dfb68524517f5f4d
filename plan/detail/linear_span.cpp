/*
 * Solves for the part of an x range where a line stays inside a band. The line's values at both
 * ends are compared with the band edges as exact sums, which decides whether there is an answer
 * and which ends are cut; a root is computed only for a cut end.
 */
#include "plan/detail/linear_span.h"

#include <algorithm>

namespace kalvo::plan {

std::optional<LinearSpan> solveSpan(int a, ExactSum c, double low, double high, bool lowOpen, double xFrom,
                                    double xTo)
{
    // The negated comparisons also turn away NaN limits.
    if (!(xFrom <= xTo) || !(low <= high))
        return std::nullopt;
    auto minus = [](ExactSum v, double edge) { return (v - exact(edge)).sign(); };
    auto reachesLow = [&](ExactSum v) { return lowOpen ? minus(v, low) > 0 : minus(v, low) >= 0; };
    if (a == 0) {
        if (!reachesLow(c) || minus(c, high) > 0)
            return std::nullopt;
        return LinearSpan{xFrom, xTo, c.value(), c.value()};
    }
    const ExactSum fFrom = times(a, xFrom) + c;
    const ExactSum fTo = times(a, xTo) + c;
    // Clamped because a rounded root could fall just outside the range.
    auto root = [&](double edge) { return std::clamp(rootOf(a, c - exact(edge)), xFrom, xTo); };
    LinearSpan span;
    if (a > 0) {
        if (!reachesLow(fTo) || minus(fFrom, high) > 0)
            return std::nullopt;
        const bool startsInside = minus(fFrom, low) >= 0;
        const bool endsInside = minus(fTo, high) <= 0;
        span = {startsInside ? xFrom : root(low), endsInside ? xTo : root(high),
                startsInside ? fFrom.value() : low, endsInside ? fTo.value() : high};
    } else {
        if (!reachesLow(fFrom) || minus(fTo, high) > 0)
            return std::nullopt;
        // A falling line enters through the high edge and leaves through the low one. With a = -1,
        // c = 100, x from 60 to 90 and a band of 15 to 25, it runs from 40 to 10, giving x 75 to
        // 85 and f 25 to 15.
        const bool startsInside = minus(fFrom, high) <= 0;
        const bool endsInside = minus(fTo, low) >= 0;
        span = {startsInside ? xFrom : root(high), endsInside ? xTo : root(low),
                startsInside ? fFrom.value() : high, endsInside ? fTo.value() : low};
    }
    // Only a line that touches the band at one point can round its two ends past each other.
    if (span.x1 < span.x0) {
        span.x1 = span.x0;
        span.f1 = span.f0;
    }
    return span;
}

} // namespace kalvo::plan
