// Sums of small integer multiples of doubles, carried in two doubles so that the roots the planner solves
// for are within one unit in the last place of the exact value of the given doubles.
#pragma once

#include <cmath>
#include <initializer_list>

namespace kalvo::plan {

// hi + lo, with |lo| at most half an ulp of hi.
struct ExactSum {
    double hi = 0;
    double lo = 0;

    int sign() const { return hi > 0 ? 1 : hi < 0 ? -1 : lo > 0 ? 1 : lo < 0 ? -1 : 0; }
    double value() const { return hi + lo; }
};

inline ExactSum twoSum(double a, double b)
{
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

inline ExactSum operator+(ExactSum a, ExactSum b)
{
    const ExactSum s = twoSum(a.hi, b.hi);
    const ExactSum t = twoSum(a.lo, b.lo);
    const ExactSum u = twoSum(s.hi, s.lo + t.hi);
    return twoSum(u.hi, u.lo + t.lo);
}

inline ExactSum operator-(ExactSum a)
{
    return {-a.hi, -a.lo};
}
inline ExactSum operator-(ExactSum a, ExactSum b)
{
    return a + -b;
}

// k·v without rounding (k is a small integer, so the product fits two doubles exactly).
inline ExactSum times(int k, double v)
{
    const double p = k * v;
    return {p, std::fma(static_cast<double>(k), v, -p)};
}

inline ExactSum exact(double v)
{
    return {v, 0};
}

// The root of a·x + c = 0 for a non-zero integer a, rounded once more than the quotient itself.
inline double rootOf(int a, ExactSum c)
{
    const double q = -c.hi / a;
    // The remainder of the first quotient is exact thanks to the fused multiply-add.
    const double r = std::fma(static_cast<double>(a), q, c.hi) + c.lo;
    return q - r / a;
}

} // namespace kalvo::plan
