// Why the sweep refused a run, in words: the one text the main window's message box and the command line
// both show.
#pragma once

#include "engine/spur_sweep.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kalvo {

// The system's own texts for an exceeded harmonic limit.
inline constexpr std::string_view kMxLimitMessage = "Mx exceded max range";
inline constexpr std::string_view kNxLimitMessage = "Nx exceded max range";

// 1234567 as "1,234,567"; a window passes its locale's grouping instead.
std::string groupedThousands(std::int64_t value);

// The refusal in one sentence; `count` writes the point counts it names.
std::string sweepRefusalText(const SweepRefusal& refusal,
                             std::string (*count)(std::int64_t) = groupedThousands);

} // namespace kalvo
