// Round tick values for a chart axis: a range widened to whole steps of 1, 2 or 5 times a power of ten,
// and labels with just as many digits as the step needs, so neighbouring ticks never read the same.
#pragma once

#include <QString>

namespace kalvo {

struct AxisTicks {
    double min = 0;
    double max = 1;
    double step = 0.25;
    int tickCount = 5;         // min, max and every step between them
    double anchor = 0;         // a tick value: min for a widened range, the first round value otherwise
    int significantDigits = 6; // for "%.<n>g"
    QString labelFormat() const;
};

// Ticks for showing the data range [lo, hi] (a flat range gets some room). Everything stays finite even
// for values near the largest double.
AxisTicks niceAxis(double lo, double hi, int targetTicks = 7);

// Ticks for a range the user zoomed to: the range is kept, the ticks inside it are round; anchor is the
// first tick at or above lo.
AxisTicks ticksWithin(double lo, double hi, int targetTicks = 7);

} // namespace kalvo
