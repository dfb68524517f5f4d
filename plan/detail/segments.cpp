/*
 * Works out over which inputs each mixer product lands in the output band, and how strong it is
 * there. computeSegments refuses unusable requests, settles the band and the wanted product, then
 * solves each product's line m·Fin + n·LO with solveSpan. Unwanted products go on to filterLevel,
 * which searches the curve built by filteredLevel for the worst level and the inputs that count.
 * The wanted product must be known by then, because the filter's effect is measured relative to
 * it.
 */
#include "plan/detail/segments.h"

#include "plan/detail/linear_span.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kalvo::plan {
namespace {

// Rounds down, 3.7 to 3; a limit below 1 or a NaN gives 0, so the loops over that harmonic do not
// run.
int highestHarmonic(double limit)
{
    return limit >= 1 ? static_cast<int>(std::floor(limit)) : 0;
}

// True when every product of a value with a harmonic up to 9, and their sums, stays finite.
bool fitsHarmonics(std::initializer_list<double> values)
{
    // With harmonics up to 9 the divisor is 40, while m·Fin + n·LO reaches at most 18 times the
    // largest value. A NaN fails the comparison below and is refused as well.
    constexpr double kLargest = std::numeric_limits<double>::max() / (4 * (kMaxHarmonic + 1));
    return std::all_of(values.begin(), values.end(), [](double v) { return std::fabs(v) <= kLargest; });
}

std::vector<Product> productsOf(const SegmentInputs& inputs)
{
    const int mx = highestHarmonic(inputs.sweep.mxdata);
    const int nx = highestHarmonic(inputs.sweep.nxdata);
    std::vector<Product> products;
    // Room for both signs of M and N plus the feedthrough products: mx = 2 and nx = 3 need at most
    // 24 + 10.
    products.reserve(static_cast<std::size_t>(4 * mx * nx + 2 * (mx + nx)));
    // The sweep's order: M up, + before -, then N up, + before -.
    for (int m = 1; m <= (nx >= 1 ? mx : 0); ++m)
        for (int sM : {1, -1})
            for (int n = 1; n <= nx; ++n)
                for (int sN : {1, -1})
                    products.push_back({sM * m, sN * n});
    // Products with M = 0 do not move with the input, so solveSpan keeps them over the whole input
    // band or not at all.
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

Product wantedProduct(const SpurInputs& in)
{
    if (in.conversion != ConversionMode::Down)
        return {1, 1};
    // The upper input edge alone decides: with the LO at 100, an fsmax of 130 gives Fin - LO, and
    // so does a band that straddles the LO.
    return in.fsmax > in.fo ? Product{1, -1} : Product{-1, 1};
}

tl::expected<SegmentResult, Refusal> computeSegments(const SegmentInputs& inputs, const LevelSettings& levels)
{
    SegmentResult result;
    const SpurInputs& in = inputs.sweep;
    if (const HarmonicLimitCheck harmonics = checkHarmonicLimits(in); harmonics.rejected())
        return tl::unexpected(Refusal{Refusal::Kind::HarmonicLimit, -1,
                                      harmonics.mxExceeded ? "Mx exceded max range" : "Nx exceded max range",
                                      harmonics.mxExceeded ? FieldId::Mx : FieldId::Nx});
    // An unset output limit is checked as 0, which passes.
    if (!fitsHarmonics({in.fo, in.fsmin, in.fsmax, in.mxdata, in.nxdata, inputs.outMin.value_or(0),
                        inputs.outMax.value_or(0)}))
        return tl::unexpected(
            Refusal{Refusal::Kind::NonFinite, -1, "the inputs are too large to calculate with"});
    if (std::optional<Refusal> drive = driveRefusal(levels.table, levels.drive))
        return tl::unexpected(std::move(*drive));
    result.band = computeOutputBand(in);
    if (inputs.outMin)
        result.band.bandLow = *inputs.outMin;
    if (inputs.outMax)
        result.band.bandHigh = *inputs.outMax;
    // One given limit can cross the computed one on the other side, so the check runs if either
    // was given. Equal limits are accepted as a band of a single frequency.
    if ((inputs.outMin || inputs.outMax) && result.band.bandLow > result.band.bandHigh)
        return tl::unexpected(Refusal{Refusal::Kind::EmptyOutputBand, -1, "the output band is empty"});
    result.wanted = wantedProduct(in);
    result.lo = in.fo;
    result.outFilter = inputs.outFilter;
    result.products = productsOf(inputs);

    // Only positive outputs are products; where the band reaches down to zero, zero is its open edge.
    result.bandFromFilter = inputs.outFilter && !inputs.outMin && !inputs.outMax;
    const bool lowOpen = result.bandFromFilter || result.band.bandLow <= 0;
    const double low = lowOpen ? 0 : result.band.bandLow;
    // The largest double stands for no upper limit; fitsHarmonics has kept the outputs below it.
    const double high = result.bandFromFilter ? std::numeric_limits<double>::max() : result.band.bandHigh;
    // Edges of smooth filters are solved to a billionth of the input band.
    const double tolerance = (in.fsmax - in.fsmin) * 1e-9;
    for (const Product& p : result.products) {
        // Slope m and offset n·LO. With the LO at 100, inputs 110 to 130 and a band of 10 to 30,
        // product {2, -2} runs from 20 to 60 and is kept for inputs 110 to 115.
        const std::optional<LinearSpan> span =
            solveSpan(p.m, times(p.n, in.fo), low, high, lowOpen, in.fsmin, in.fsmax);
        if (!span)
            continue;
        Segment s;
        s.product = p;
        s.finMin = span->x0;
        s.finMax = span->x1;
        // With a negative m the output falls as the input rises, so f0 is the larger end.
        s.foutMin = std::min(span->f0, span->f1);
        s.foutMax = std::max(span->f0, span->f1);
        s.level = levelOf(levels.table, p.m, p.n, levels.drive);
        s.wanted = p == result.wanted;
        // The wanted product is the reference and keeps its table level.
        if (!s.wanted) {
            FilteredLevel f = filterLevel(s.level, p, result.wanted, in.fo, inputs.outFilter, levels,
                                          s.finMin, s.finMax, tolerance);
            s.level = f.level;
            s.worstFin = f.worstFin;
            s.outsideFilterData = f.outsideData;
            s.countedInputs = std::move(f.counted);
            // Asked of the segment's own list, since f.counted has just been moved from.
            s.counted = !s.countedInputs.empty();
        }
        result.segments.push_back(std::move(s));
    }
    return result;
}

LevelCurve filteredLevel(double suppression, const Product& p, const Product& wanted, double lo,
                         const Filter* outFilter, CurveTerm (&terms)[2])
{
    if (!outFilter)
        return {suppression, {}};
    // Weight +1 adds the attenuation at the product's output and -1 takes off that at the wanted
    // output: a suppression of 60 with 40 and 2 gives 98.
    terms[0] = {outFilter, 1, static_cast<double>(p.m), p.n * lo};
    terms[1] = {outFilter, -1, static_cast<double>(wanted.m), wanted.n * lo};
    return {suppression, terms};
}

FilteredLevel filterLevel(const ProductLevel& level, const Product& p, const Product& wanted, double lo,
                          const Filter* outFilter, const LevelSettings& settings, double finMin,
                          double finMax, double tolerance)
{
    FilteredLevel f{level, std::nullopt, false, {}};
    // counts is not asked in this branch: the floor is compared with the filtered level, not the
    // table's.
    if (outFilter && level.kind == LevelKind::Known) {
        CurveTerm terms[2];
        const LevelCurve curve = filteredLevel(level.suppression, p, wanted, lo, outFilter, terms);
        // The level is a suppression, so its minimum is where the product is strongest.
        const Extreme worst = minimumOf(curve, finMin, finMax);
        f.level.suppression = worst.value;
        f.worstFin = worst.x;
        f.outsideData = !insideData(curve, finMin, finMax);
        // Strictly below, as in stretchesBelow: a level exactly at the floor does not count.
        if (worst.value < settings.floor) {
            f.counted = stretchesBelow(curve, settings.floor, finMin, finMax, tolerance);
            if (f.counted.empty()) // a dip narrower than the search's samples: it counts where it is worst
                f.counted.push_back({worst.x, worst.x});
        }
        return f;
    }
    // Returning with no stretches is what makes computeSegments mark the segment as not counted.
    if (!counts(level, settings))
        return f;
    if (outFilter && level.kind == LevelKind::Unknown) {
        // A level nobody knows may be as strong as the wanted: it counts where the filter lets it come
        // within the floor of the wanted.
        CurveTerm terms[2];
        // Starting from 0 leaves only the filter's difference. With a floor of 80, attenuations of
        // 85 and 2 give 83 and do not count, while 60 and 2 give 58 and do. The level itself stays
        // unknown and no worst input is set.
        const LevelCurve curve = filteredLevel(0, p, wanted, lo, outFilter, terms);
        f.outsideData = !insideData(curve, finMin, finMax);
        f.counted = stretchesBelow(curve, settings.floor, finMin, finMax, tolerance);
        return f;
    }
    // Without a filter the level is the same at every input, so the whole range counts.
    f.counted.push_back({finMin, finMax});
    return f;
}

} // namespace kalvo::plan
