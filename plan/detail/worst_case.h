// The worst case of a level that filters and masks shape along a straight stretch: a constant plus weighted
// curves, each read at a straight line of x (a product's output, the wanted input of a channel). Exact where
// every curve is straight or stepped between its breakpoints, to a tolerance where one is smooth.
#pragma once

#include "plan/clean_ranges.h"
#include "plan/filter.h"

#include <span>
#include <vector>

namespace kalvo::plan {

// weight · curve(slope · x + offset)
struct CurveTerm {
    const Curve* curve = nullptr;
    double weight = 1;
    double slope = 0;
    double offset = 0;
};

struct LevelCurve {
    double constant = 0;
    std::span<const CurveTerm> terms;
    double at(double x) const;
};

struct Extreme {
    double value = 0;
    double x = 0;
};

// The smallest value over [x0, x1] and where it is. A stepped curve is read on its pieces' insides, so an
// end that falls on a step's edge takes the value the stretch meets there.
Extreme minimumOf(const LevelCurve& level, double x0, double x1);

// A value the level never goes below on [x0, x1], from each curve's extremes alone (-inf where a curve
// cannot tell them at once): enough to see that a product never counts without walking its curves.
double lowerBound(const LevelCurve& level, double x0, double x1);

// The closed stretches of [x0, x1] where the value is below `limit`, in order; edges solved exactly for
// straight and stepped curves, to `tolerance` in x for smooth ones.
std::vector<Stretch> stretchesBelow(const LevelCurve& level, double limit, double x0, double x1,
                                    double tolerance);

// Whether every curve is read on its measured data over [x0, x1].
bool insideData(const LevelCurve& level, double x0, double x1);

} // namespace kalvo::plan
