// The fixed-LO plan as one value: a request (inputs, levels, output band, bandwidth) in, an immutable result
// (segments, clean windows, clean inputs, crossings) out, shared by whoever shows it. Also the spectrum at
// one input, read off such a plan.
#pragma once

#include "plan/fixed_lo.h"
#include "plan/refusal.h"

#include <tl/expected.hpp>

#include <memory>
#include <optional>
#include <vector>

namespace kalvo::plan {

struct FixedLoRequest {
    SpurInputs inputs;
    LevelRequest levels;
    std::optional<double> outMin; // the wanted band unless given
    std::optional<double> outMax;
    bool withFeedthrough = false;
    double bandwidth = 0;                    // the channel of the clean windows and the crossings
    std::shared_ptr<const Filter> outFilter; // an IF filter after the mixer, or none
};

// The segments alone, refused as the whole plan would be, without the windows and crossings it also makes.
struct SegmentPlan {
    FixedLoRequest request; // holds the table and filter the segments point into
    LevelSettings levels;
    SegmentResult segments;
};
using SegmentOutcome = tl::expected<std::shared_ptr<const SegmentPlan>, Refusal>;

SegmentOutcome planSegments(FixedLoRequest request);

// The fixed-LO plan: the segments with what is clean and what crosses the wanted output.
struct FixedLoPlan : SegmentPlan {
    std::vector<CleanRange> windows;
    std::vector<CleanRange> cleanInputs;
    std::vector<Crossing> crossings;
};

using FixedLoOutcome = tl::expected<std::shared_ptr<const FixedLoPlan>, Refusal>;

FixedLoOutcome planFixedLo(FixedLoRequest request);

// Why inputs cannot be planned at all, whatever else is asked: an LO at or below 0 (its products would
// lie on the input), or an input band whose lower edge is above its upper one; none for sound inputs.
std::optional<Refusal> inputsRefusal(const SpurInputs& inputs);

struct SpectrumLine {
    Product product;
    double fout = 0;
    ProductLevel level;
    bool counted = false;
    bool wanted = false;
};

// Every product's output at input `fin` (positive outputs only): the wanted first, then counted spurs
// strongest first, then the rest.
std::vector<SpectrumLine> spectrumAt(const FixedLoPlan& plan, double fin);

} // namespace kalvo::plan
