// The calculation: the wanted output band, the harmonic limits and the sweep of every signed (M, N)
// combination across the input band, turned into a result set.
#pragma once

#include "engine/result_set.h"

#include <cstdint>
#include <memory>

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

// The highest harmonic of the input and of the LO that any calculation or plan takes.
inline constexpr int kHighestHarmonic = 9;
inline constexpr double kMaxHarmonic = kHighestHarmonic;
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
    TooManyPoints,  // the result would exceed the point limit
    OutOfMemory,    // the result's arrays could not be allocated
};

// Which arithmetic ran out of range when a run is refused as NonFiniteInput.
enum class NonFiniteValue { Input, OutputBand, InputBand, LoHarmonics };

// Why a run was refused, as data; each interface words it for its own users.
struct SweepRefusal {
    SweepError kind = SweepError::None;
    HarmonicLimitCheck harmonics;                     // HarmonicLimit: both flags, Mx then Nx
    NonFiniteValue nonFinite = NonFiniteValue::Input; // NonFiniteInput
    int harmonic = 0;                                 // DoesNotAdvance: the input harmonic
    double valueReached = 0;                          // DoesNotAdvance: the largest swept value
    std::int64_t points = 0; // TooManyPoints: the limit; OutOfMemory: the points the run needed
};

struct SweepOutcome {
    SweepRefusal refusal;
    std::shared_ptr<const ResultSet> result;
    SweepError error() const { return refusal.kind; }
    bool ok() const { return refusal.kind == SweepError::None; }
};

// Runs the whole calculation. A refused run keeps nothing it allocated and returns no result.
SweepOutcome runSweep(const SpurInputs& inputs, std::int64_t maxPoints = kMaxPointsPerRun,
                      PointAllocator allocate = allocatePointArray);

} // namespace kalvo
