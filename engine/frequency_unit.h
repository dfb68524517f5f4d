// The unit of the user's frequencies, one type for the whole program. Frequencies are plain numbers in it;
// the unit labels axes and converts a file with physical units (Touchstone) into the user's numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kalvo {

// The values are kept where they are stored: the main window's settings hold GHz as 0 and MHz as 1.
enum class FrequencyUnit : std::int16_t { GHz = 0, MHz = 1, kHz = 2, Hz = 3 };

constexpr std::string_view unitName(FrequencyUnit unit)
{
    switch (unit) {
    case FrequencyUnit::Hz:
        return "Hz";
    case FrequencyUnit::kHz:
        return "kHz";
    case FrequencyUnit::MHz:
        return "MHz";
    case FrequencyUnit::GHz:
        return "GHz";
    }
    return "MHz";
}

// The unit as a power of ten of a hertz: 0, 3, 6 or 9.
constexpr int powerOfTen(FrequencyUnit unit)
{
    switch (unit) {
    case FrequencyUnit::Hz:
        return 0;
    case FrequencyUnit::kHz:
        return 3;
    case FrequencyUnit::MHz:
        return 6;
    case FrequencyUnit::GHz:
        return 9;
    }
    return 6;
}

constexpr double hertzPer(FrequencyUnit unit)
{
    constexpr double kHertz[] = {1, 1e3, 1e6, 1e9};
    return kHertz[powerOfTen(unit) / 3];
}

// "MHz", "mhz", "MHZ": case does not matter.
constexpr std::optional<FrequencyUnit> parseUnit(std::string_view text)
{
    auto same = [](std::string_view a, std::string_view b) {
        if (a.size() != b.size())
            return false;
        for (std::size_t k = 0; k < a.size(); ++k) {
            const char x = a[k] >= 'A' && a[k] <= 'Z' ? static_cast<char>(a[k] - 'A' + 'a') : a[k];
            const char y = b[k] >= 'A' && b[k] <= 'Z' ? static_cast<char>(b[k] - 'A' + 'a') : b[k];
            if (x != y)
                return false;
        }
        return true;
    };
    for (FrequencyUnit u : {FrequencyUnit::Hz, FrequencyUnit::kHz, FrequencyUnit::MHz, FrequencyUnit::GHz})
        if (same(text, unitName(u)))
            return u;
    return std::nullopt;
}

} // namespace kalvo
