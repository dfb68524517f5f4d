// Where a straight line a·x + c stays inside a band over a closed range of x: the one solver behind
// segments and co-channel crossings.
#pragma once

#include "plan/detail/exact_sum.h"

#include <optional>

namespace kalvo::plan {

struct LinearSpan {
    double x0 = 0; // closed range of x, x0 <= x1
    double x1 = 0;
    double f0 = 0; // a·x + c at x0 and x1: the band edge itself where an edge is the binding limit
    double f1 = 0;
};

// The x in [xFrom, xTo] with low <= a·x + c <= high. With lowOpen the lower limit is strict and the
// answer is the closure of the range (a line that only touches `low` is no answer).
std::optional<LinearSpan> solveSpan(int a, ExactSum c, double low, double high, bool lowOpen, double xFrom,
                                    double xTo);

} // namespace kalvo::plan
