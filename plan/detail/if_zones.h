// The IF search of a tunable receiver: the IFs at which no counted product of any band reaches the IF
// channel, for every channel the band tunes to, solved zone edge by zone edge in closed form. Callers ask
// planIf (plan/if_plan.h), which checks the request first.
#pragma once

#include "plan/if_search.h"

#include <vector>

namespace kalvo::plan {

enum class IfSearchError {
    None,
    NoBand,
    BadBand,    // an inverted band, a negative bandwidth or a value that is not finite
    BadIfRange, // an inverted IF range or one that is not finite
    BadOrder,   // an order outside 0..9
};

struct IfSearchResult {
    IfSearchError error = IfSearchError::None;
    int badBand = -1; // which band, for BadBand
    // Bounds name the band and the product (m = |M|, n = ±|N|: + for the sum, - for the difference), or
    // the band's image (kind Image).
    std::vector<CleanRange> zones;
    bool ok() const { return error == IfSearchError::None; }
};

IfSearchResult searchIf(const IfSearchInputs& inputs);

} // namespace kalvo::plan
