// The unit both windows label their frequency axes with, as text for them; the type itself is the program's
// one frequency unit (engine/frequency_unit.h).
#pragma once

#include "engine/frequency_unit.h"

#include <QString>

namespace kalvo {

inline QString unitText(FrequencyUnit unit)
{
    return QString::fromLatin1(unitName(unit));
}

} // namespace kalvo
