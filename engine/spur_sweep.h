// The calculation: the wanted output band, the harmonic limits and the sweep of every signed (M, N)
// combination across the input band, turned into a result set.
#pragma once

#include "engine/result_set.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kalvo {

enum class ConversionMode : std::int16_t { Down = 0, Up = 1 };

struct SpurInputs {
    double fo = 0;     // LO frequency
    double fsmin = 0;  // lower edge of the input band
    double fsmax = 0;  // upper edge of the input band
    double mxdata = 0; // highest input harmonic
    double nxdata = 0; // highest LO harmonic
    ConversionMode conversion = ConversionMode::Down;
};

struct OutputBand {
    double bandLow = 0;
    double bandHigh = 0;
};

OutputBand computeOutputBand(const SpurInputs& inputs);

inline constexpr double kMaxHarmonic = 9;
inline constexpr std::string_view kMxLimitMessage = "Mx exceded max range";
inline constexpr std::string_view kNxLimitMessage = "Nx exceded max range";
// The largest run we build: 20 million points take 320 MB.
inline constexpr std::int64_t kMaxPointsPerRun = 20'000'000;

struct HarmonicLimitCheck {
    bool mxExceeded = false;
    bool nxExceeded = false;
    bool rejected() const { return mxExceeded || nxExceeded; }
};

HarmonicLimitCheck checkHarmonicLimits(const SpurInputs& inputs);

enum class SweepError {
    None,
    HarmonicLimit,  // Mx or Nx above 9
    NonFiniteInput, // a field or the band arithmetic is infinite
    DoesNotAdvance, // adding 0.1 no longer changes the swept value: the sweep would never end
    TooManyPoints,  // the result would exceed kMaxPointsPerRun
    OutOfMemory,    // the result's arrays could not be allocated
};

struct SweepOutcome {
    SweepError error = SweepError::None;
    std::string message; // for the user; empty when the run succeeded
    std::shared_ptr<const ResultSet> result;
    bool ok() const { return error == SweepError::None; }
};

// Runs the whole calculation. A refused run keeps nothing it allocated and returns no result.
SweepOutcome runSweep(const SpurInputs& inputs, std::int64_t maxPoints = kMaxPointsPerRun,
                      PointAllocator allocate = allocatePointArray);

// "Not enough memory for 1,234 points (0.02 MB)."
std::string outOfMemoryMessage(std::int64_t points);

} // namespace kalvo
