// Planning at a fixed LO: clean output channels, clean inputs and co-channel crossings, from the exact
// segments.
#pragma once

#include "plan/clean_ranges.h"
#include "plan/segments.h"

#include <optional>
#include <vector>

namespace kalvo::plan {

// Channel centres x whose channel [x - B/2, x + B/2] lies in the output band and meets no counted
// product's output for any input of the band.
std::vector<CleanRange> cleanOutputWindows(const SegmentResult& segments, double bandwidth);

// Inputs of [Fmin, Fmax] at which the wanted output is in the output band and no counted product is.
std::vector<CleanRange> cleanInputRanges(const SegmentResult& segments, const SpurInputs& inputs);

struct Crossing {
    Product product;
    // Closed input interval where the product lies within B/2 of the wanted output (and the wanted
    // output is in the band).
    double finMin = 0;
    double finMax = 0;
    std::optional<double> finExact; // where the two outputs coincide, if they do (not when parallel)
    ProductLevel level;
};

std::vector<Crossing> coChannelCrossings(const SegmentResult& segments, const SpurInputs& inputs,
                                         const LevelSettings& levels, double bandwidth);

} // namespace kalvo::plan
