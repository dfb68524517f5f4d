// The IF search of a tunable receiver: the IFs at which no counted product of any band reaches the IF
// channel, for every channel the band tunes to, solved zone edge by zone edge in closed form.
#pragma once

#include "plan/clean_ranges.h"
#include "plan/level_table.h"

#include <memory>
#include <optional>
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

// The order every front-end starts an IF search with.
inline constexpr int kDefaultIfOrder = 5;

struct IfSearchInputs {
    std::vector<IfBand> bands;
    // The highest |M| and |N| of a product without a known level (every product of a band without a
    // table); a known level counts up to the highest harmonic a table is used for.
    int order = kDefaultIfOrder;
    double floor = kNegligible;
    bool countUnknown = true;    // cells a band's table leaves out count, as in the fixed-LO plan
    std::optional<double> drive; // scales tables that give Pin_ref, as in the fixed-LO plan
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
    // Bounds name the band and the product (m = |M|, n = ±|N|: + for the sum, - for the difference), or
    // the band's image (kind Image).
    std::vector<CleanRange> zones;
    bool ok() const { return error == IfSearchError::None; }
};

IfSearchResult searchIf(const IfSearchInputs& inputs);

} // namespace kalvo::plan
