#include "common/axis_ticks.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kalvo {
namespace {

constexpr double kMax = std::numeric_limits<double>::max();

// 1, 2 or 5 times a power of ten, the nearest to rough on a log scale: a zoomed range then widens by
// little more than a step.
double roundStep(double rough)
{
    if (!(rough > 0) || !std::isfinite(rough))
        return 1;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    // Below about 1e-308 the power of ten underflows to zero: the rough step is as good as any there.
    if (!(power > 0) || !std::isfinite(power))
        return rough;
    double best = power;
    for (double m : {2.0, 5.0, 10.0})
        if (std::fabs(std::log(m * power / rough)) < std::fabs(std::log(best / rough)))
            best = m * power;
    return best;
}

int digitsFor(double lo, double hi, double step)
{
    const double largest = std::max(std::fabs(lo), std::fabs(hi));
    if (largest == 0)
        return 1;
    // Clamped while still doubles: a zero or denormal step gives infinities no int can hold.
    const double integerDigits = std::floor(std::log10(largest)) + 1;
    const double digits = std::floor(std::log10(largest)) - std::floor(std::log10(step)) + 1;
    // At least the whole-number digits, or "%g" would write 100 as 1e+02 when the step is 50.
    const double wanted = std::max(digits, integerDigits);
    return std::isnan(wanted) ? 17 : static_cast<int>(std::clamp(wanted, 1.0, 17.0));
}

AxisTicks make(double lo, double hi, double step)
{
    const double steps = std::round(hi / step - lo / step);
    // A NaN step count (a range of denormals) must not reach the conversion to int.
    const int count = (std::isnan(steps) ? 1 : static_cast<int>(std::clamp(steps, 1.0, 50.0))) + 1;
    double anchor = std::ceil(lo / step) * step;
    if (!std::isfinite(anchor))
        anchor = lo;
    return {lo, hi, step, count, anchor, digitsFor(lo, hi, step)};
}

} // namespace

QString AxisTicks::labelFormat() const
{
    return QStringLiteral("%.") + QString::number(significantDigits) + QStringLiteral("g");
}

AxisTicks niceAxis(double lo, double hi, int targetTicks)
{
    if (!std::isfinite(lo) || !std::isfinite(hi))
        return {};
    if (hi < lo)
        std::swap(lo, hi);
    // Halves first: the width of a range across the whole double line does not fit a double.
    double halfWidth = hi / 2 - lo / 2;
    if (halfWidth <= 0) {
        const double pad = std::max(std::fabs(hi) * 0.05, 0.5);
        lo = std::max(-kMax, lo - pad);
        hi = std::min(kMax, hi + pad);
        halfWidth = hi / 2 - lo / 2;
    }
    const double step = roundStep(2 * (halfWidth / std::max(1, targetTicks - 1)));
    double niceLo = std::floor(lo / step) * step;
    double niceHi = std::ceil(hi / step) * step;
    // Rounding outward can step past the largest double: keep the data's own edge there.
    if (!std::isfinite(niceLo) || niceLo < -kMax)
        niceLo = lo;
    if (!std::isfinite(niceHi) || niceHi > kMax)
        niceHi = hi;
    return make(niceLo, niceHi, step);
}

AxisTicks ticksWithin(double lo, double hi, int targetTicks)
{
    if (!std::isfinite(lo) || !std::isfinite(hi) || !(hi > lo))
        return niceAxis(lo, hi, targetTicks);
    const double step = roundStep(2 * ((hi / 2 - lo / 2) / std::max(1, targetTicks - 1)));
    return make(lo, hi, step);
}

} // namespace kalvo
