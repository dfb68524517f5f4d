// The margin map of a tuned receiver over its IF: at each IF x, the weakest response counted over the whole
// tuning range (its level below the wanted, as the tuned receiver lists it), the floor where none counts.
// Each response exists on one closed interval of x (its conditions are straight in the tuned frequency and
// x), so the map is a step function whose edges are solved, not scanned.
#pragma once

#include "plan/if_search.h"
#include "plan/tuning.h"

#include <span>
#include <string>
#include <vector>

namespace kalvo::plan {

struct IfMapRequest {
    TuneRequest receiver; // its IF centre is what the map varies
    double ifMin = 0;
    double ifMax = 0;
};

struct MapPiece {
    double from = 0; // closed IF interval
    double to = 0;
    double margin = 0;  // dB below the wanted of the weakest counted response; the floor where none counts
    bool clean = false; // no response counts
    Product limitedBy;  // the response that sets the margin
    ResponseName name = ResponseName::Spur;
    double worstFt = 0; // a tuned frequency where it does, at the piece's middle
    std::string path{}; // a chain's path that sets it ("(2,0)>(1,1)"), in place of a response
};

struct IfMap {
    IfMapRequest request;
    std::vector<MapPiece> pieces; // in IF order, covering the range; neighbours differ
};

using IfMapOutcome = tl::expected<std::shared_ptr<const IfMap>, Refusal>;

// Refused as the tuned receiver refuses (at the range's ends), and for an inverted IF range.
IfMapOutcome planIfMap(IfMapRequest request);

// The IF search graded: each band is a receiver tuned across it, its range as a fixed preselector (an
// interferer anywhere in it) and its channel, order and table, and the map is the weakest band at each IF,
// its limiter named with the band ("band 2: image"). Where every band is clean, the map is at the floor:
// those pieces are the IF search's clean zones.
IfMapOutcome planIfSearchMap(const IfSearchInputs& search);

// "image", "half-if", "(2,-2)", or "clean": what sets a piece's margin, as the responses name it.
std::string limiterText(const MapPiece& piece);

// How the candidates are ranked: the best `top` pieces (margin, then width) at or above `minMargin`; with a
// `step`, each one's pick is the multiple of it nearest its centre (a synthesizer or crystal grid), and a
// piece that holds none is left out.
struct Ranking {
    std::size_t top = 10;
    std::optional<double> step{};
    std::optional<double> minMargin{};
};

struct Candidate {
    const MapPiece* piece = nullptr;
    double pick = 0;
};
std::vector<Candidate> rankedCandidates(std::span<const MapPiece> pieces, const Ranking& ranking);

// CSV if_min,if_max,margin_db,worst_ft,limited_by; ranked: rank,if_min,if_max,margin_db,limited_by,if_pick.
std::string ifMapCsv(const IfMap& map);
// The map as JSON: the range, the floor and every piece (worst_ft null where clean).
std::string ifMapJson(const IfMap& map);
std::string ifMapRankedCsv(const IfMap& map, const Ranking& ranking);

} // namespace kalvo::plan
