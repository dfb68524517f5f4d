/*
 * Finds the input intervals on which signed harmonic products of a fixed-LO conversion land in the
 * output band. computeSegments first refuses input it cannot work with, then settles the band,
 * lists the candidates through productsOf and solves each as a straight line in the input
 * frequency. Products that reach the band become segments carrying a level and the wanted and
 * counted flags, in the order productsOf gave them. A failed check sets the error and returns the
 * result as filled so far, so the error has to be looked at before the segments.
 */
#include "plan/segments.h"

#include "plan/linear_span.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kalvo::plan {
namespace {

// A limit between whole numbers keeps the harmonic below it: 3.7 gives 3 and 0.5 gives 0. A NaN
// fails the comparison and gives 0 too.
int highestHarmonic(double limit)
{
    return limit >= 1 ? static_cast<int>(std::floor(limit)) : 0;
}

// True when every product of a value with a harmonic up to 9, and their sums, stays finite.
bool fitsHarmonics(std::initializer_list<double> values)
{
    // A harmonic times such a value stays below a quarter of the largest double, so the sum of two
    // products cannot overflow. A NaN fails the comparison below and is refused as well.
    constexpr double kLargest = std::numeric_limits<double>::max() / (4 * (kMaxHarmonic + 1));
    return std::all_of(values.begin(), values.end(), [](double v) { return std::fabs(v) <= kLargest; });
}

// With both limits at 1 this gives (1,1), (1,-1), (-1,1), (-1,-1) and, with feedthrough, (0,1),
// (0,-1), (1,0), (-1,0): the eight that the reserve allows for.
std::vector<Product> productsOf(const SegmentInputs& inputs)
{
    const int mx = highestHarmonic(inputs.sweep.mxdata);
    const int nx = highestHarmonic(inputs.sweep.nxdata);
    std::vector<Product> products;
    products.reserve(static_cast<std::size_t>(4 * mx * nx + 2 * (mx + nx)));
    // The sweep's order: M up, + before -, then N up, + before -.
    for (int m = 1; m <= (nx >= 1 ? mx : 0); ++m)
        for (int sM : {1, -1})
            for (int n = 1; n <= nx; ++n)
                for (int sN : {1, -1})
                    products.push_back({sM * m, sN * n});
    if (inputs.withFeedthrough) {
        for (int n = 1; n <= nx; ++n)
            for (int sN : {1, -1})
                products.push_back({0, sN * n});
        for (int m = 1; m <= mx; ++m)
            for (int sM : {1, -1})
                products.push_back({sM * m, 0});
    }
    return products;
}

} // namespace

// For a down conversion the signs are picked so that the output is positive at the top of the
// input band: fsmax 1000 with an LO of 900 takes Fin - LO and gives 100, while an LO of 1200 takes
// LO - Fin and gives 200.
Product wantedProduct(const SpurInputs& in)
{
    if (in.conversion != ConversionMode::Down)
        return {1, 1};
    return in.fsmax > in.fo ? Product{1, -1} : Product{-1, 1};
}

SegmentResult computeSegments(const SegmentInputs& inputs, const LevelSettings& levels)
{
    SegmentResult result;
    const SpurInputs& in = inputs.sweep;
    // The harmonic limits are judged before anything is derived from them, since productsOf casts
    // them to int and sizes its vector by their product.
    result.harmonics = checkHarmonicLimits(in);
    if (result.harmonics.rejected()) {
        result.error = PlanError::HarmonicLimit;
        return result;
    }
    if (!fitsHarmonics({in.fo, in.fsmin, in.fsmax, in.mxdata, in.nxdata, inputs.outMin.value_or(0),
                        inputs.outMax.value_or(0)})) {
        result.error = PlanError::NonFiniteInput;
        return result;
    }
    if (levels.drive) {
        if (!levels.table || !levels.table->pinRef) {
            result.error = PlanError::DriveWithoutReference;
            return result;
        }
        if (const std::optional<UnscalableLevel> cell = findUnscalableLevel(*levels.table, *levels.drive)) {
            result.error = PlanError::UnscalableDrive;
            result.unscalable = *cell;
            return result;
        }
    }
    result.band = computeOutputBand(in);
    if (inputs.outMin)
        result.band.bandLow = *inputs.outMin;
    if (inputs.outMax)
        result.band.bandHigh = *inputs.outMax;
    // An edge that was not given keeps its computed value, so a given low of 500 over a computed
    // high of 200 ends here. Equal edges pass as a band of a single frequency.
    if ((inputs.outMin || inputs.outMax) && result.band.bandLow > result.band.bandHigh) {
        result.error = PlanError::EmptyOutputBand;
        return result;
    }
    result.wanted = wantedProduct(in);
    result.products = productsOf(inputs);

    // Only positive outputs are products; where the band reaches down to zero, zero is its open edge.
    const bool lowOpen = result.band.bandLow <= 0;
    const double low = lowOpen ? 0 : result.band.bandLow;
    for (const Product& p : result.products) {
        const std::optional<LinearSpan> span =
            solveSpan(p.m, times(p.n, in.fo), low, result.band.bandHigh, lowOpen, in.fsmin, in.fsmax);
        if (!span)
            continue;
        Segment s;
        s.product = p;
        s.finMin = span->x0;
        s.finMax = span->x1;
        // With a negative m the output falls as the input rises, so the ends are sorted here while
        // finMin and finMax keep the input's order.
        s.foutMin = std::min(span->f0, span->f1);
        s.foutMax = std::max(span->f0, span->f1);
        s.level = levelOf(levels.table, p.m, p.n, levels.drive);
        s.wanted = p == result.wanted;
        s.counted = !s.wanted && counts(s.level, levels);
        result.segments.push_back(s);
    }
    return result;
}

} // namespace kalvo::plan
