// Why a plan was not made or a file not read: one value for every rule, with the band, field or place in a
// file it concerns, so that each front-end words it once and none decides the rule again.
#pragma once

#include "plan/fields.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace kalvo::plan {

struct Refusal {
    enum class Kind {
        HarmonicLimit,         // Mx or Nx above 9 (subject "Mx" or "Nx")
        NonFinite,             // a value too large to calculate with
        InvertedInputBand,     // Fmin above Fmax
        EmptyOutputBand,       // the given output band is inverted or lies outside the wanted band
        NegativeBandwidth,     // a channel bandwidth below zero
        DriveWithoutReference, // a drive, but no table Pin_ref to scale from
        UnscalableDrive,       // the drive scales a level to no finite number
        NoBand,                // an IF search without a band
        InvertedBand,          // an IF band whose R0 is above its R1 (`band` from 0)
        NegativeChannel,       // an IF band with a negative channel bandwidth
        BandTooLarge,          // an IF band with values too large to calculate with
        InvertedIfRange,       // the IF range's lower end above its upper
        IfRangeTooLarge,       // the IF range too large to calculate with
        NegativeIfRange,       // the IF range reaching below 0, where no IF is
        BadOrder,              // an order outside 0..9
        InvertedSpan,          // the interferer span's lower end above its upper
        InvertedTuningRange,   // a tuning range whose R0 is above its R1, or at or below 0
        NarrowIf,              // an IF centre at or below half its channel: the channel reaches 0
        LoAtZero,              // the LO reaches 0 inside the tuning range
        NegativeGuard,         // a guard below zero
        BadPreselector,        // a fixed preselector upside down, or a tracking window of no width
        BadChain,     // no stage or too many, a wanted product not of |M| = |N| = 1, an LO at or below 0
        WantedAtZero, // a stage's wanted output reaches 0 for an input in the band (`band`: the stage)
        Cancelled,    // the caller asked the work to stop before it was done
        Unreadable,   // a file (a table, a filter, a mask, a plan) that cannot be read or does not parse
        BadValue,     // a value given in words (a filter, a preselector) that does not describe one
        MissingPart,  // a design asked a question it holds no part for
    };
    Kind kind = Kind::NonFinite;
    int band = -1;                  // which IF band, from 0
    std::string text;               // the refusal in words, for a front-end that has none of its own
    std::optional<FieldId> field{}; // the input it concerns, where it is one of the declared fields
    // A file's refusal: the file, and the line and column of its first problem (from 1; 0: the whole file).
    std::string path{};
    std::int64_t line = 0;
    std::int64_t column = 0;

    friend bool operator==(const Refusal&, const Refusal&) = default;
};

// Whether a value can be calculated with: finite, and small enough that sums of a few multiples of it stay
// finite. A question refuses the others as Kind::NonFinite.
inline bool calculable(double v)
{
    return std::isfinite(v) && std::fabs(v) <= std::numeric_limits<double>::max() / 64;
}

// A file that cannot be read or does not parse: `text` says it whole, as the front ends print it.
inline Refusal fileRefusal(std::string path, std::string text, std::int64_t line = 0, std::int64_t column = 0)
{
    return Refusal{Refusal::Kind::Unreadable, -1,   std::move(text), std::nullopt,
                   std::move(path),           line, column};
}

} // namespace kalvo::plan
