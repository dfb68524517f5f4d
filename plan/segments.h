// The exact segments of a block converter: for every signed product M·Fin + N·F_LO, the input interval
// where its output lies in the output band, solved in closed form instead of swept.
#pragma once

#include "engine/spur_sweep.h"
#include "plan/clean_ranges.h"
#include "plan/filter.h"
#include "plan/level_table.h"

#include <optional>
#include <vector>

namespace kalvo::plan {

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

struct SegmentResult {
    OutputBand band;             // the output band: the wanted band, or the one given
    bool bandFromFilter = false; // the segments reach every positive output, the output filter decides
    Product wanted;              // the product that carries the wanted conversion
    double lo = 0;               // the LO the outputs are taken at
    const Filter* outFilter = nullptr;
    std::vector<Product> products; // every product considered, in sweep order, feedthrough last
    std::vector<Segment> segments; // those that reach the band, in the same order
};

} // namespace kalvo::plan
