// What the main window tells the user when the engine refuses a run.
#pragma once

#include "engine/spur_sweep.h"

#include <QString>

namespace kalvo {

// The message boxes' texts for an exceeded harmonic limit.
QString mxLimitText();
QString nxLimitText();

// The message for any other refusal.
QString sweepRefusalMessage(const SweepRefusal& refusal);

} // namespace kalvo
