// Oscillators as spur sources: a multiplied LO's leaked synthesizer harmonics, each one more straight line in
// every product; a PLL's integer-boundary channels, where the LO lies within the loop bandwidth of a
// multiple of the phase detector frequency; and a free-running clock whose harmonics must stay out of the
// bands, its clean frequencies found as zones, not scanned.
#pragma once

#include "plan/chain.h"
#include "plan/clean_ranges.h"
#include "plan/if_map.h"
#include "plan/if_search.h"
#include "plan/level_table.h"
#include "plan/refusal.h"

#include <tl/expected.hpp>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kalvo::plan {

// A harmonic k·f_syn of the synthesizer that the multiplier lets through, `dbc` below the LO's own line.
struct LeakedTone {
    int k = 0;
    double dbc = 0;
};

struct MultiplierRequest {
    double fSyn = 0;
    int factor = 1; // LO = factor · f_syn
    std::vector<LeakedTone> leaks;
    double inMin = 0; // the input band and the output band the leaks are held against
    double inMax = 0;
    double outMin = 0;
    double outMax = 0;
    int mx = 1;
    int nx = 1;
    LevelRequest levels; // the mixer's table: a leaked line's product is its cell plus the leak's dBc
};

struct LeakResponse {
    int k = 0;       // the leaked harmonic of f_syn
    Product product; // m·f + n·(k·f_syn)
    double finMin = 0;
    double finMax = 0;
    double foutMin = 0;
    double foutMax = 0;
    ProductLevel level;
    bool inverted = false;
};

struct MultiplierPlan {
    MultiplierRequest request;
    std::vector<LeakResponse> responses; // by leak, then product
};

tl::expected<std::shared_ptr<const MultiplierPlan>, Refusal> planMultiplierLeaks(MultiplierRequest request);

struct BoundaryRequest {
    double r0 = 0; // the tuning range
    double r1 = 0;
    double ifCentre = 0;
    Side side = Side::Low;
    double fpd = 0;   // the phase detector frequency
    double width = 0; // the loop bandwidth: a spur where the LO lies closer than this to a multiple of fpd
};

struct BoundaryChannel {
    double ftMin = 0; // the tuned stretch (open at ends inside the range)
    double ftMax = 0;
    double multiple = 0; // k·fpd, where the spur sits
};

// The most channels listed: a phase detector far below the LO's span would give more than anyone reads.
inline constexpr std::size_t kMostBoundaryChannels = 100000;

tl::expected<std::vector<BoundaryChannel>, Refusal> boundaryChannels(const BoundaryRequest& request);

struct ClockRequest {
    double c0 = 0; // the clock frequencies looked at
    double c1 = 0;
    int harmonics = 1;                              // k = 1 .. harmonics
    std::vector<std::pair<double, double>> keepOut; // the bands no harmonic may reach
};

// The clean clock zones: each harmonic k and band [a, b] blocks [a/k, b/k]; a bound names k as m and the
// band (from 0) as its band.
tl::expected<std::vector<CleanRange>, Refusal> clockZones(const ClockRequest& request);

// A chain's clock (`clock`, from 0) with its frequency varied over [fMin, fMax]: each counted harmonic k
// (its dBc under the chain's floor) blocks [a/k, b/k] for every band of the chain (the input band, each
// stage's wanted output, the output band), its margin the harmonic's dBc. The clean pieces are the clock
// frequencies whose harmonics reach no band, exact zones with what closes each side.
struct ChainClockSearchRequest {
    ChainRequest chain;
    std::size_t clock = 0;
    double fMin = 0;
    double fMax = 0;
};
tl::expected<std::vector<MapPiece>, Refusal> chainClockMap(const ChainClockSearchRequest& request);

// What closes a clock zone: "harmonic 5 in band 1", or "range edge".
std::string clockBoundText(const Bound& bound);

// CSV k,m,n,fin_min,fin_max,fout_min,fout_max,level_db,inverted; ft_min,ft_max,multiple;
// clock_min,clock_max,below,above.
std::string leaksCsv(const MultiplierPlan& plan);
std::string boundaryCsv(const std::vector<BoundaryChannel>& channels);
std::string clockZonesCsv(const std::vector<CleanRange>& zones);

} // namespace kalvo::plan
