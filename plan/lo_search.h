// The LO of one mixer of a chain searched: stage K's LO varies over a range while the next stage's LO follows
// it so that the wanted path keeps its output band (for (1,1)>(1,1), LO1 + LO2 stays the same). Every
// path's conditions are straight in the input and the LO, so the LOs at which a path reaches the output
// band form one closed interval (the projection of a convex polygon), found without a grid; a path that
// touches the band at one input only keeps its one-point interval. The margin of a piece is the weakest
// path the chain lists there, as `kalvo-plan run` computes it.
#pragma once

#include "plan/chain.h"
#include "plan/if_map.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace kalvo::plan {

struct LoSearchRequest {
    ChainRequest chain;    // the LOs as planned
    std::size_t stage = 0; // the stage whose LO varies (from 0); the next one follows
    double loMin = 0;
    double loMax = 0;
};

struct LoMap {
    LoSearchRequest request;
    double outMin = 0; // the wanted output band the followers keep
    double outMax = 0;
    std::vector<MapPiece> pieces; // in LO order, covering the range; `path` names the limiting path
    // Every stage's LO when the varied one is at `lo`.
    std::array<double, kMaxStages> losAt(double lo) const;
};

using LoMapOutcome = tl::expected<std::shared_ptr<const LoMap>, Refusal>;

// The most paths a search looks at (one product a stage): about two seconds' work. Past it a search is
// refused, saying how many it would be, rather than leaving its caller waiting.
inline constexpr double kMostSearchedPaths = 6e6;

// Refused as the chain refuses (at the range's ends), for an inverted range, for a stage with no later
// stage to follow it, and past kMostSearchedPaths.
LoMapOutcome planLoSearch(LoSearchRequest request);

// CSV lo_min,lo_max,margin_db,limited_by,lo1..loN (the LOs at the piece's middle);
// ranked: rank,lo_min,lo_max,margin_db,limited_by,lo_pick,lo1..loN (the LOs at the pick).
std::string loMapCsv(const LoMap& map);
std::string loMapRankedCsv(const LoMap& map, const Ranking& ranking);
std::string loMapJson(const LoMap& map);

} // namespace kalvo::plan
