// Inside the segments: how they are solved, and the filtered level of a product along its inputs. Callers
// ask planSegments or planFixedLo (plan/fixed_lo_plan.h).
#pragma once

#include "plan/detail/worst_case.h"
#include "plan/refusal.h"
#include "plan/segments.h"

#include <tl/expected.hpp>

namespace kalvo::plan {

struct SegmentInputs {
    SpurInputs sweep;             // LO, input band, Mx, Nx and conversion, as the sweep takes them
    std::optional<double> outMin; // an IF filter narrower than the wanted band; the wanted band if unset
    std::optional<double> outMax;
    bool withFeedthrough = false; // also the products with M = 0 or N = 0
    // An IF filter after the mixer: a product's level becomes S + A(Fout) - A(Fwanted) at each input. Without
    // outMin and outMax it also takes the place of the output band: every positive output is looked at.
    const Filter* outFilter = nullptr;
};

// The product whose output is the wanted band: Fin - LO, Fin + LO or LO - Fin.
Product wantedProduct(const SpurInputs& inputs);

// Refused for Mx or Nx above 9, values too large to calculate with, a drive the table cannot scale to, or
// an inverted output band.
tl::expected<SegmentResult, Refusal> computeSegments(const SegmentInputs& inputs,
                                                     const LevelSettings& levels);

// The level of product `p` along the inputs, the output filter's attenuation at its output less that at the
// wanted output (no terms without a filter); `terms` holds the two terms it points into.
LevelCurve filteredLevel(double suppression, const Product& p, const Product& wanted, double lo,
                         const Filter* outFilter, CurveTerm (&terms)[2]);

// The worst level of the product over [finMin, finMax] and the stretches where it counts, for a product
// whose table level is `level`.
struct FilteredLevel {
    ProductLevel level;
    std::optional<double> worstFin;
    bool outsideData = false;
    std::vector<Stretch> counted;
};
FilteredLevel filterLevel(const ProductLevel& level, const Product& p, const Product& wanted, double lo,
                          const Filter* outFilter, const LevelSettings& settings, double finMin,
                          double finMax, double tolerance);

} // namespace kalvo::plan
