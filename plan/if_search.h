// The IF search of a tunable receiver: the IFs at which no counted product of any band reaches the IF
// channel, for every channel the band tunes to, solved zone edge by zone edge in closed form.
#pragma once

#include "plan/clean_ranges.h"
#include "plan/level_table.h"

#include <memory>
#include <vector>

namespace kalvo::plan {

enum class Side {
    Low, // LO = f - IF
    High // LO = f + IF
};

struct IfBand {
    double r0 = 0; // input edges
    double r1 = 0;
    double bandwidth = 0; // channel bandwidth at the IF
    Side side = Side::Low;
    std::shared_ptr<const LevelTable> table; // none: every product up to the order counts
};

struct IfSearchInputs {
    std::vector<IfBand> bands;
    int order = 5; // highest |M| and |N| considered for a band without a table
    double floor = kNegligible;
    double ifMin = 0;
    double ifMax = 0;
};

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
    // Bounds name the band and the product (m = |M|, n = ±|N|: + for the sum, - for the difference).
    std::vector<CleanRange> zones;
    bool ok() const { return error == IfSearchError::None; }
};

IfSearchResult searchIf(const IfSearchInputs& inputs);

} // namespace kalvo::plan
