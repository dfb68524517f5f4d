// The exact segments of a block converter: for every signed product M·Fin + N·F_LO, the input interval
// where its output lies in the output band, solved in closed form instead of swept.
#pragma once

#include "engine/spur_sweep.h"
#include "plan/level_table.h"
#include "plan/worst_case.h"

#include <optional>
#include <vector>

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

struct Product {
    int m = 0; // signed input harmonic
    int n = 0; // signed LO harmonic
    friend bool operator==(const Product&, const Product&) = default;
};

struct Segment {
    Product product;
    // Closed input interval, and the output at its two ends (foutMin <= foutMax whichever way it runs).
    double finMin = 0;
    double finMax = 0;
    double foutMin = 0;
    double foutMax = 0;
    ProductLevel level;   // with an output filter, the worst (smallest) over the interval
    bool counted = false; // a spur under the level settings somewhere (never true for the wanted product)
    bool wanted = false;
    // With an output filter and a known level: the input where the level is worst, and whether the filter
    // was read beyond its measured data anywhere on the interval.
    std::optional<double> worstFin;
    bool outsideFilterData = false;
    // The inputs where the product counts: the whole interval, or with an output filter the stretches where
    // its filtered level is below the floor.
    std::vector<Stretch> countedInputs;

    double foutAt(double fin, double lo) const { return product.m * fin + product.n * lo; }
};

enum class PlanError {
    None,
    HarmonicLimit,         // Mx or Nx above 9
    NonFiniteInput,        // a value, or a product of one with a harmonic, is not finite
    EmptyOutputBand,       // the given output band is inverted
    DriveWithoutReference, // a drive, but no table with Pin_ref to scale from
    UnscalableDrive        // the drive scales a level to no finite number
};

struct SegmentResult {
    PlanError error = PlanError::None;
    HarmonicLimitCheck harmonics; // HarmonicLimit: which limits were exceeded
    UnscalableLevel unscalable;   // UnscalableDrive: the first cell that overflows
    OutputBand band;              // the output band: the wanted band, or the one given
    bool bandFromFilter = false;  // the segments reach every positive output, the output filter decides
    Product wanted;               // the product that carries the wanted conversion
    double lo = 0;                // the LO the outputs are taken at
    const Filter* outFilter = nullptr;
    std::vector<Product> products; // every product considered, in sweep order, feedthrough last
    std::vector<Segment> segments; // those that reach the band, in the same order
    bool ok() const { return error == PlanError::None; }
};

// The product whose output is the wanted band: Fin - LO, Fin + LO or LO - Fin.
Product wantedProduct(const SpurInputs& inputs);

SegmentResult computeSegments(const SegmentInputs& inputs, const LevelSettings& levels);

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
