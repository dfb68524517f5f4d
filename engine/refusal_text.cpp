/*
 * Turns a refusal's kind and details into one sentence for the user, picking the case by a switch
 * and filling in numbers through a fixed buffer or the caller's count writer. A refusal that names
 * no error gives an empty string.
 */
#include "engine/refusal_text.h"

#include <cstdio>

namespace kalvo {
namespace {

// Text past 319 characters is cut. The values must match the format's conversions in type and
// order.
std::string formatted(const char* format, auto... values)
{
    char buf[320];
    std::snprintf(buf, sizeof buf, format, values...);
    return buf;
}

} // namespace

std::string groupedThousands(std::int64_t value)
{
    std::string digits = std::to_string(value);
    // The lower bound keeps a comma from following the sign: for -123456 the loop inserts one at
    // index 4 and stops at 1, giving -123,456.
    for (auto i = static_cast<std::ptrdiff_t>(digits.size()) - 3; i > (value < 0 ? 1 : 0); i -= 3)
        digits.insert(static_cast<std::size_t>(i), 1, ',');
    return digits;
}

std::string sweepRefusalText(const SweepRefusal& r, std::string (*count)(std::int64_t))
{
    switch (r.kind) {
    case SweepError::None:
        break;
    case SweepError::HarmonicLimit:
        return std::string(r.harmonics.mxExceeded ? kMxLimitMessage : kNxLimitMessage);
    case SweepError::NonFiniteInput:
        switch (r.nonFinite) {
        case NonFiniteValue::Input:
            return "An input is too large to calculate with (it reads as infinite).";
        case NonFiniteValue::OutputBand:
            return "The output band is too large to calculate with.";
        case NonFiniteValue::InputBand:
            return "The input band is too large to calculate with.";
        case NonFiniteValue::LoHarmonics:
            return "The LO harmonics are too large to calculate with.";
        }
        break;
    case SweepError::DoesNotAdvance:
        return formatted(
            "The sweep cannot advance: at input harmonic %d the swept value reaches %.6g, where "
            "adding the 0.1 step no longer changes it (from about 1e15 up). Lower the input band "
            "or Mx.",
            r.harmonic, r.valueReached);
    case SweepError::TooManyPoints:
        return "These inputs give more than " + count(r.points) +
               " points, more than one calculation can hold. Narrow the input band or lower Mx or Nx.";
    case SweepError::OutOfMemory:
        // Two doubles per point: 100,000,000 points give 1600 MB. Converting to double first keeps
        // the product out of integer range limits.
        return "Not enough memory for " + count(r.points) + " points (" +
               formatted("%.0f", static_cast<double>(r.points) * 2 * sizeof(double) / 1e6) +
               " MB). Close other programs, or narrow the input band or lower Mx or Nx.";
    }
    return {};
}

} // namespace kalvo
