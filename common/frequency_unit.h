// The unit both windows label their frequency axes with; frequencies themselves are plain numbers.
#pragma once

#include <QString>

#include <cstdint>

namespace kalvo {

enum class FrequencyUnit : std::int16_t { GHz = 0, MHz = 1 };

inline QString unitText(FrequencyUnit unit)
{
    return unit == FrequencyUnit::GHz ? QStringLiteral("GHz") : QStringLiteral("MHz");
}

} // namespace kalvo
