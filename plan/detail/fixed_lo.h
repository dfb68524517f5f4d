// Planning at a fixed LO, from the exact segments: clean output channels, clean inputs and co-channel
// crossings. Callers ask planFixedLo (plan/fixed_lo_plan.h).
#pragma once

#include "plan/clean_ranges.h"
#include "plan/fixed_lo.h"

#include <vector>

namespace kalvo::plan {

// Channel centres x whose channel [x - B/2, x + B/2] lies in the output band and meets no counted
// product's output for any input of the band.
std::vector<CleanRange> cleanOutputWindows(const SegmentResult& segments, double bandwidth);

// Inputs of [Fmin, Fmax] at which the wanted output is in the output band and no counted product is.
std::vector<CleanRange> cleanInputRanges(const SegmentResult& segments, const SpurInputs& inputs);

std::vector<Crossing> coChannelCrossings(const SegmentResult& segments, const SpurInputs& inputs,
                                         const LevelSettings& levels, double bandwidth);

} // namespace kalvo::plan
