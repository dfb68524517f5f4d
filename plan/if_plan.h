// The IF search as one value: the zones clean for every band, each band's own clean zones (the lanes of a
// picture), and the LO range a band needs at an IF.
#pragma once

#include "plan/if_search.h"
#include "plan/refusal.h"

#include <tl/expected.hpp>

#include <memory>
#include <vector>

namespace kalvo::plan {

struct LoRange {
    double from = 0;
    double to = 0;
};

struct IfPlan {
    IfSearchInputs request;
    std::vector<CleanRange> zones; // clean for every band
    // With `request.lanes`: the zones clean for each band on its own, and for each zone the LO range each
    // band tunes with at the zone's centre.
    std::vector<std::vector<CleanRange>> perBand;
    std::vector<std::vector<LoRange>> zoneLoRanges;
};

using IfOutcome = tl::expected<std::shared_ptr<const IfPlan>, Refusal>;

IfOutcome planIf(IfSearchInputs request);

// The LO a band tunes with at IF `x`: its input edges minus x (low side) or plus x (high side).
LoRange loRangeAt(const IfBand& band, double x);

} // namespace kalvo::plan
