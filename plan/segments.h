// The exact segments of a block converter: for every signed product M·Fin + N·F_LO, the input interval
// where its output lies in the output band, solved in closed form instead of swept.
#pragma once

#include "engine/spur_sweep.h"
#include "plan/level_table.h"

#include <optional>
#include <vector>

namespace kalvo::plan {

struct SegmentInputs {
    SpurInputs sweep;             // LO, input band, Mx, Nx and conversion, as the sweep takes them
    std::optional<double> outMin; // an IF filter narrower than the wanted band; the wanted band if unset
    std::optional<double> outMax;
    bool withFeedthrough = false; // also the products with M = 0 or N = 0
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
    ProductLevel level;
    bool counted = false; // a spur under the level settings (never true for the wanted product)
    bool wanted = false;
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
    HarmonicLimitCheck harmonics;  // HarmonicLimit: which limits were exceeded
    UnscalableLevel unscalable;    // UnscalableDrive: the first cell that overflows
    OutputBand band;               // the output band the segments are clipped to
    Product wanted;                // the product that carries the wanted conversion
    std::vector<Product> products; // every product considered, in sweep order, feedthrough last
    std::vector<Segment> segments; // those that reach the band, in the same order
    bool ok() const { return error == PlanError::None; }
};

// The product whose output is the wanted band: Fin - LO, Fin + LO or LO - Fin.
Product wantedProduct(const SpurInputs& inputs);

SegmentResult computeSegments(const SegmentInputs& inputs, const LevelSettings& levels);

} // namespace kalvo::plan
