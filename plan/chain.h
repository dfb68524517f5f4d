// A chain of up to three stages (mixers, or sampling converters whose LO is the sample clock) with a filter
// after each: every path of one product per stage whose output lands in the output band, its input interval
// solved in closed form, and its worst level below the wanted path through every table, gain and filter on
// the way.
#pragma once

#include "plan/filter.h"
#include "plan/fixed_lo_plan.h"
#include "plan/level_table.h"
#include "plan/refusal.h"
#include "plan/segments.h"

#include <tl/expected.hpp>

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kalvo::plan {

inline constexpr int kMaxStages = 3;
// The paths a plan lists unless asked for more: the strongest ones; past a few thousand a list is no longer
// read, only counted, and three mixers of order 9 without tables have two million.
inline constexpr std::size_t kDefaultPathLimit = 5000;
inline constexpr std::size_t kHighestPathLimit = 10'000'000;
// The most a plan file's "path_limit" lists (each path listed holds about 300 bytes): a 400-byte file once
// asked for 8 million paths and 5 GB. The command line's --limit reaches kHighestPathLimit.
inline constexpr std::size_t kFilePathLimit = 200'000;

// What a stage is: a mixer, an ADC (the input's harmonics folded into its first Nyquist zone [0, fs/2]) or a
// DAC (a digital signal in [0, fs/2] and its harmonics imaged to n·fs ± k·f under its hold).
enum class StageKind { Mixer, Adc, Dac };
// A DAC's hold: NRZ full-width pulses (20·log10|sinc(f / fs)|) or RZ half-width ones (sinc(f / (2·fs))).
enum class Hold { Nrz, Rz };

// A converter's own values. Levels are dB below the carrier (positive: weaker), as in a mixer's table.
struct SamplingStage {
    // HD2, HD3, ... (at most HD9) at the input level pinRef, scaled (k - 1)·(P - Pref) with the drive like a
    // mixer's table; none: unknown; harmonics past the list are negligible.
    std::vector<std::optional<double>> harmonics;
    std::optional<double> pinRef;
    int interleave = 1;                 // ADC cores: spurs at j·fs/L ± f and tones at j·fs/L
    std::optional<double> interleaveDb; // none: unknown
    std::optional<double> offsetDb;
    Hold hold = Hold::Nrz; // DAC
    int images = 3;        // DAC: the images n·fs ± k·f looked at, |n| up to this
    friend bool operator==(const SamplingStage&, const SamplingStage&) = default;
};

// A mixer's LO as its source makes it: one tone, or more. A ×N multiplier of a synthesizer at `synth` lets
// other harmonics k·synth (k ≠ N) through, each `dbc` below the LO's own line; a fractional-N PLL with its
// phase detector at `pd` puts a spur `spurDbc` below the LO at the multiple of pd nearest it, where the LO
// lies closer than `loopBw` to that multiple (and not on it).
struct LoSource {
    enum class Kind { Tone, Multiplier, Pll };
    Kind kind = Kind::Tone;
    double synth = 0;
    int factor = 1;
    std::vector<std::pair<int, double>> leaks; // (k, dBc below the LO)
    double pd = 0;
    double loopBw = 0;
    double spurDbc = 0;
    friend bool operator==(const LoSource&, const LoSource&) = default;
};

// One more tone an LO's source puts out: multiple·synth or multiple·pd, `dbc` below the LO's line.
struct LoTone {
    double f = 0;
    double dbc = 0;
    int multiple = 0;
    LoSource::Kind kind = LoSource::Kind::Tone;
};

// The converters' limits: HD2 .. HD9, interleaving of 1, 2, 4 or 8 cores, and the most DAC images.
inline constexpr std::size_t kMostConverterHarmonics = 8;
inline constexpr int kMostDacImages = 99;

struct ChainStage {
    double lo = 0;         // the LO, or a converter's sample rate fs
    Product wanted{1, -1}; // a mixer's, |M| = |N| = 1; a converter's is its fundamental's alias
    int mx = 0;
    int nx = 0;
    std::shared_ptr<const LevelTable> levels; // none: every level unknown
    double gainDb = 0;
    std::shared_ptr<const Filter> filter; // after the stage, or none
    StageKind kind = StageKind::Mixer;
    SamplingStage sampling; // a converter's
    LoSource source;        // a mixer's LO
    friend bool operator==(const ChainStage&, const ChainStage&) = default;
};

// A free-running source (a clock, a switching regulator) coupled into the chain: its harmonics k·f for k = 1
// .. dbc.size(), each dbc[k - 1] below the wanted signal where it couples (as measured there).
struct ChainClock {
    std::string name;
    double f = 0;
    std::vector<double> dbc;
    int after = 0; // 0: at the input, before the preselector; k: after stage k (the last one's: the output)
    friend bool operator==(const ChainClock&, const ChainClock&) = default;
};
inline constexpr std::size_t kMostClockHarmonics = 1000;

struct ChainRequest {
    double inMin = 0;
    double inMax = 0;
    std::optional<double> drive; // dBm at the input; without it the tables' values stand as they are
    std::shared_ptr<const Filter> preselector;
    std::vector<ChainStage> stages; // 1 .. kMaxStages
    std::optional<double> outMin;   // the wanted path's output band unless given
    std::optional<double> outMax;
    double floor = kNegligible;
    bool countUnknown = true;
    std::size_t limit = kDefaultPathLimit; // the most paths listed, the wanted one among them (1 ..)
    std::vector<ChainClock> clocks;
    // Set by another thread to stop the walk (a new edit, Ctrl+C): the plan is then refused as Cancelled.
    std::shared_ptr<const std::atomic<bool>> cancel;
};

// What one stage of a path sees: its product, the frequencies it puts out over the path's input interval,
// and the least attenuation its filter gives there (none without a filter).
struct PathStage {
    // A converter's N counts its clock step fs / divisor (the interleave of an ADC, else 1).
    Product product;
    StageKind kind = StageKind::Mixer;
    int divisor = 1;
    // A mixer's product of one of its LO's other tones (kind Multiplier or Pll), else the LO's own.
    LoSource::Kind tone = LoSource::Kind::Tone;
    int toneMultiple = 0;
    double fMin = 0;
    double fMax = 0;
    std::optional<double> filterDb;
};

struct ChainPath {
    int stageCount = 0;
    std::array<PathStage, kMaxStages> stages;
    // Closed input interval, and the final output at its ends (foutMin <= foutMax).
    double finMin = 0;
    double finMax = 0;
    double foutMin = 0;
    double foutMax = 0;
    ProductLevel level; // the worst suppression below the wanted path over the interval
    std::optional<double> worstFin;
    std::optional<double> preselectorDb; // the least attenuation of the preselector over the interval
    bool inverted = false;               // the output runs against the wanted path's
    bool wanted = false;

    // Output = slope · F + offset over the interval.
    int slope = 0;
    double offset = 0;
};

// A clock's harmonic k, its products through the stages after it (the clock's `after` onward), the single
// output frequency it lands on, and its level below the wanted output at the input band's centre (the
// filters read at both; the tables scaled to the power the wanted signal has where the clock couples).
struct ClockResponse {
    std::size_t clock = 0;
    int k = 0;
    int firstStage = 0; // the stage its first product is made in
    int stageCount = 0;
    std::array<PathStage, kMaxStages> stages;
    double fout = 0;
    ProductLevel level;
};
struct ChainPlan {
    ChainRequest request;
    double outMin = 0; // the output band looked at
    double outMax = 0;
    // The wanted path first, then the paths that count: known levels weakest suppression first, then the
    // unknown ones.
    std::vector<ChainPath> paths;
    std::size_t candidates = 0; // the paths looked at
    // Paths that count but are past the limit, and the strongest of them (unknown where only unknown
    // levels were left out).
    std::size_t leftOut = 0;
    ProductLevel leftOutLevel;
    // The first path of unknown level left out past the limit, where one was: known levels rank first, so a
    // short list can hide one that counts as strongly as the wanted.
    std::optional<ChainPath> unknownLeftOut;
    // Each clock's harmonics that reach the output band through the stages after it, strongest first.
    std::vector<ClockResponse> clockResponses;
    std::size_t clockLeftOut = 0; // past the path limit, counted
};

// "ref*3>(1,-1)": the clock's name, its harmonic, and its products.
std::string clockResponseText(const ChainPlan& plan, const ClockResponse& response);

using ChainOutcome = tl::expected<std::shared_ptr<const ChainPlan>, Refusal>;
ChainOutcome planChain(ChainRequest request);

// "(2,0)>(1,1)"; a converter's stage as its term: "(1,1)>HD3-1fs", "2fs-F", "F+1fs/4", "1fs/4".
std::string pathText(const ChainPath& path);
// One stage's part of it; a product of an LO's other tone as "(1,-1)@5fsyn" or "(1,-1)@49fpd".
std::string stageTermText(const PathStage& stage);

// The tones a mixer's LO source puts out besides the LO (none for a plain tone, or a PLL off its boundary).
std::vector<LoTone> extraTones(const ChainStage& stage);

// The wanted band at the chain's input and after each of its first `stages` stages, planned with no other
// product looked at (the last one the plan's output band, rounded outward). A search that varies a later
// stage needs only these, whatever that stage is set to now.
tl::expected<std::vector<std::pair<double, double>>, Refusal> wantedBands(ChainRequest chain,
                                                                          std::size_t stages);

// The level below the wanted path of the path through `products` (one a stage) where no filter reads along
// it (no preselector, no stage filter), as planChain finds it: none where a product drops the path (a
// negligible level, or an unknown one not counted) or its level is at or under the floor.
std::optional<ProductLevel> unfilteredPathLevel(const ChainRequest& request,
                                                std::span<const Product> products);

} // namespace kalvo::plan
