// Sampling converters: a band folded by a sample clock into the first Nyquist zone, an ADC's harmonics
// folded onto the wanted band, a DAC's images under its hold's sinc, and the sample rates where no counted
// fold reaches the wanted image. Each fold is a straight line in the input per alias, so every edge is
// solved, and the clean sample rates are zones with the product that closes each side, never a grid.
#pragma once

#include "plan/chain.h"
#include "plan/if_map.h"
#include "plan/level_table.h"
#include "plan/refusal.h"

#include <tl/expected.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvo::plan {

// The band [a, b] folded by fs into [0, fs/2]: one interval, its ends the folded ends, with 0 where the band
// holds a multiple of fs and fs/2 where it holds an odd multiple of fs/2.
struct Folded {
    double low = 0;
    double high = 0;
};
tl::expected<Folded, Refusal> foldBand(double a, double b, double fs);

// An ADC's harmonic levels: HD2, HD3, ... in dBc at the input level `pinRef` (none: as given), each scaled
// (k - 1)·(P - Pref) dB with the drive P; a missing or null entry is unknown, harmonics past the list
// negligible.
struct ConverterHarmonics {
    std::vector<std::optional<double>> dbc; // [0] is HD2
    std::optional<double> pinRef;
    std::optional<double> drive;
    // The level of harmonic k (k >= 2): unknown, negligible or known.
    ProductLevel levelOf(int k) const;
};

struct AdcRequest {
    double a = 0; // the wanted input band
    double b = 0;
    double fs = 0;
    int harmonics = 9; // HD2 .. HDk looked at, at most 9
    ConverterHarmonics levels;
};

struct HarmonicFold {
    int k = 0;     // the harmonic
    Folded folded; // where HDk of the whole band lands in the first zone
    // The inputs whose HDk lands on the wanted band's fold, each interval on its own (a set that splits is
    // no one span), rising; none where no input's does.
    std::vector<std::pair<double, double>> inputs;
    ProductLevel level;
};

struct AdcPlan {
    AdcRequest request;
    Folded wanted;                   // the fundamental's fold
    std::vector<HarmonicFold> folds; // k = 2 .. harmonics
};

tl::expected<std::shared_ptr<const AdcPlan>, Refusal> planAdc(AdcRequest request);

// A DAC at fs with its output f in [0, fs/2]: the images j·fs ± f for j = 1 .. images, each weighed by the
// hold's response relative to the wanted (NRZ: 20·log10|sinc(x / fs)|; RZ: half-width pulses,
// sinc(x / (2·fs))).
struct DacImage {
    int j = 0;
    int sign = 1; // j·fs + sign·f
    double f = 0;
    double db = 0; // below the wanted output (positive: weaker)
};
tl::expected<std::vector<DacImage>, Refusal> dacImages(double f, double fs, int images, Hold hold);

// The sample rates in [fsMin, fsMax] with the wanted band inside one Nyquist zone (its edges kept `guard`
// from every j·fs/2) and no counted harmonic folding onto the wanted image: each harmonic k and alias M
// blocks M·fs in [k·a - b, k·b - a] and [k·a + a, k·b + b]. The map's margin is the strongest harmonic
// reaching there (0 where the band straddles a zone edge or aliases onto itself), the floor where clean.
struct SampleRateRequest {
    double a = 0;
    double b = 0;
    double fsMin = 0;
    double fsMax = 0;
    double guard = 0;
    int harmonics = 9;
    ConverterHarmonics levels;
    double floor = kNegligible;
    bool countUnknown = true;
};

// The most blocked intervals a sample-rate map looks at before it is refused as too wide a range.
inline constexpr std::size_t kMostSampleRateBlocks = 2'000'000;

tl::expected<std::vector<MapPiece>, Refusal> sampleRateMap(const SampleRateRequest& request);

// A chain's ADC (stage `stage`, from 0) with its sample rate varied over [fsMin, fsMax]: the map above for
// the wanted band that reaches it through the stages before, its harmonics read at the drive the wanted
// path brings there (the chain's drive and the gains before it), with the chain's floor.
struct ChainSampleRateRequest {
    ChainRequest chain;
    std::size_t stage = 0;
    double fsMin = 0;
    double fsMax = 0;
    double guard = 0;
};
tl::expected<std::vector<MapPiece>, Refusal> chainSampleRateMap(const ChainSampleRateRequest& request);

// CSV k,fold_min,fold_max,fin_min,fin_max,level_db; j,sign,f,db; fs_min,fs_max,margin_db,limited_by.
std::string adcCsv(const AdcPlan& plan);
std::string dacImagesCsv(const std::vector<DacImage>& images);
std::string sampleRateMapCsv(const std::vector<MapPiece>& pieces);
// rank,fs_min,fs_max,margin_db,limited_by,fs_pick, the best first; and the map as JSON.
std::string sampleRateRankedCsv(const std::vector<MapPiece>& pieces, const Ranking& ranking);
std::string sampleRateMapJson(const std::vector<MapPiece>& pieces);
// The same for any map of one value called `name` ("fs", "clock"): name_min,name_max,margin_db,limited_by.
std::string pieceMapCsv(const std::vector<MapPiece>& pieces, std::string_view name);
std::string pieceRankedCsv(const std::vector<MapPiece>& pieces, const Ranking& ranking,
                           std::string_view name);
std::string pieceMapJson(const std::vector<MapPiece>& pieces, std::string_view name);

} // namespace kalvo::plan
