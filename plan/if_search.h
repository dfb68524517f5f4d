// The IF search's request: the bands a tunable receiver covers, the IF range searched and the levels that
// count. planIf (plan/if_plan.h) answers it.
#pragma once

#include "plan/clean_ranges.h"
#include "plan/level_table.h"
#include "plan/segments.h"

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace kalvo::plan {

enum class Side {
    Low,  // LO = f - IF
    High, // LO = f + IF
    Sum   // LO = IF - f: the IF is f + LO (a VFO below the IF)
};

// How a receiver tuned to f_t sets its LO: LO = ftSlope·f_t + ifSign·IF.
struct LoLaw {
    int ftSlope = 1;
    int ifSign = -1;
};
constexpr LoLaw loLaw(Side side)
{
    return side == Side::Low ? LoLaw{1, -1} : side == Side::High ? LoLaw{1, 1} : LoLaw{-1, 1};
}

// The product that is the wanted conversion on each side: f - LO, LO - f, f + LO.
constexpr Product wantedOf(Side side)
{
    return side == Side::Low ? Product{1, -1} : side == Side::High ? Product{-1, 1} : Product{1, 1};
}

// "low", "high", "sum"; and back, none for another word.
constexpr const char* sideName(Side side)
{
    return side == Side::Low ? "low" : side == Side::High ? "high" : "sum";
}
constexpr std::optional<Side> parseSide(std::string_view text)
{
    if (text == "low")
        return Side::Low;
    if (text == "high")
        return Side::High;
    if (text == "sum")
        return Side::Sum;
    return std::nullopt;
}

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
    // Also each band's own clean zones and the LO range each band tunes with at each zone, which a picture
    // shows beside the zones clean for all.
    bool lanes = false;
};

} // namespace kalvo::plan
