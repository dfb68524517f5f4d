/*
 * Works out where oscillator spurs fall, by solving straight lines for their ends rather than
 * stepping through frequencies. Clock harmonics are turned into blocked intervals of clock
 * frequency, multiplier leaks into input spans whose products reach the output band, and PLL
 * boundaries into stretches of tuned frequency around multiples of the phase detector frequency.
 * The calculations check their request first and return a Refusal instead of a partial result. The
 * CSV writers at the end work on the finished results alone.
 */
#include "plan/oscillators.h"

#include "plan/detail/blocked_map.h"
#include "plan/detail/linear_span.h"
#include "plan/plan_text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace kalvo::plan {
namespace {

tl::unexpected<Refusal> refuse(Refusal::Kind kind, std::string text)
{
    return tl::unexpected(Refusal{kind, -1, std::move(text)});
}

// The chain's bands a clock's harmonics must stay out of, named: its input band, each stage's wanted output
// (the last one's the output), and the output band looked at where it is given.
tl::expected<std::vector<std::pair<std::string, std::pair<double, double>>>, Refusal>
bandsOf(const ChainRequest& chain)
{
    // The code takes the first of these bands as the input and the last as the output. Four bands
    // are therefore named input, IF 1, IF 2 and output, and two bands just input and output.
    const auto bands = wantedBands(chain, chain.stages.size());
    if (!bands)
        return tl::unexpected(bands.error());
    std::vector<std::pair<std::string, std::pair<double, double>>> out{{"input", bands->front()}};
    for (std::size_t k = 1; k < bands->size(); ++k)
        out.push_back({k + 1 == bands->size() ? "output" : "IF " + std::to_string(k), (*bands)[k]});
    // Added on top of the last stage's output, and only if both edges are given.
    if (chain.outMin && chain.outMax)
        out.push_back({"output band", {*chain.outMin, *chain.outMax}});
    return out;
}

} // namespace

tl::expected<std::vector<MapPiece>, Refusal> chainClockMap(const ChainClockSearchRequest& q)
{
    // The index counts from 0 and the message from 1. This check has to come before
    // clocks[q.clock] is read below.
    if (q.clock >= q.chain.clocks.size())
        return refuse(Refusal::Kind::BadChain, q.chain.clocks.empty()
                                                   ? "the chain has no clock to search"
                                                   : "the chain has no clock " + std::to_string(q.clock + 1));
    // Written as !(fMin > 0) so that a NaN would be refused too. A positive lower end matters
    // because the range is compared with band edges divided by k.
    if (!calculable(q.fMin) || !calculable(q.fMax) || !(q.fMin > 0) || q.fMin > q.fMax)
        return refuse(Refusal::Kind::InvertedIfRange,
                      "the clock frequencies must lie above 0 with the lowest at most the highest");
    const auto bands = bandsOf(q.chain);
    if (!bands)
        return tl::unexpected(bands.error());
    const ChainClock& clock = q.chain.clocks[q.clock];
    std::vector<Block> blocks;
    for (std::size_t i = 0; i < clock.dbc.size(); ++i) {
        // With a floor of 80, a harmonic at 60 counts and one at 80 does not. A skipped harmonic
        // keeps its place in the list, so the numbers of the later ones do not shift.
        if (!(clock.dbc[i] < q.chain.floor))
            continue;
        // Entry 0 is the fundamental, hence i + 1. Harmonic k lies in a band [a, b] exactly when
        // the clock lies in [a/k, b/k]: for a band from 100 to 120 the fourth harmonic blocks
        // clock frequencies from 25 to 30.
        const double k = static_cast<double>(i + 1);
        for (const auto& [name, band] : *bands)
            blocks.push_back({band.first / k, band.second / k, clock.dbc[i],
                              "harmonic " + std::to_string(i + 1) + " in " + name});
    }
    return blockedMap(std::move(blocks), q.fMin, q.fMax, q.chain.floor);
}

// Takes the request by value, checks it, and then moves it into the plan it returns, so the
// responses travel with the settings they were calculated from.
tl::expected<std::shared_ptr<const MultiplierPlan>, Refusal> planMultiplierLeaks(MultiplierRequest request)
{
    const MultiplierRequest& q = request;
    for (const double v : {q.fSyn, q.inMin, q.inMax, q.outMin, q.outMax})
        if (!calculable(v))
            return refuse(Refusal::Kind::NonFinite, typedText(v) + " is too large to calculate with");
    if (!(q.fSyn > 0))
        return refuse(Refusal::Kind::BadValue, "the synthesizer's frequency must lie above 0");
    if (q.factor < 1 || q.factor > kHighestUsedHarmonic)
        return refuse(Refusal::Kind::BadValue, "the multiplier's factor must be a whole number from 1 to 9");
    if (q.mx < 0 || q.nx < 0 || q.mx > kHighestUsedHarmonic || q.nx > kHighestUsedHarmonic)
        return refuse(Refusal::Kind::HarmonicLimit, q.mx > kHighestUsedHarmonic || q.mx < 0
                                                        ? "Mx exceded max range"
                                                        : "Nx exceded max range");
    if (q.inMin > q.inMax)
        return refuse(Refusal::Kind::InvertedInputBand,
                      "the input band's lower edge is above its upper edge");
    if (q.outMin > q.outMax)
        return refuse(Refusal::Kind::EmptyOutputBand, "the output band's lower edge is above its upper edge");
    // A leak at the factor itself would be the LO's own line, so it is refused rather than counted
    // as a spur.
    for (const LeakedTone& leak : q.leaks) {
        if (leak.k < 1 || leak.k > kHighestUsedHarmonic || leak.k == q.factor)
            return refuse(Refusal::Kind::BadValue,
                          "a leaked harmonic is a whole number from 1 to 9 other than "
                          "the factor, not " +
                              std::to_string(leak.k));
        if (!calculable(leak.dbc))
            return refuse(Refusal::Kind::BadValue, "a leaked harmonic's level must be a number of dBc");
    }
    if (std::optional<Refusal> drive = driveRefusal(q.levels))
        return tl::unexpected(std::move(*drive));
    auto plan = std::make_shared<MultiplierPlan>();
    // From here on q refers to a moved-from object, so the rest of the method must read r.
    plan->request = std::move(request);
    const MultiplierRequest& r = plan->request;
    // Holds a bare pointer to the level table; the request kept in the plan owns the table while
    // the loops run.
    const LevelSettings levels{r.levels.table.get(), r.levels.drive, r.levels.floor, r.levels.countUnknown};
    for (const LeakedTone& leak : r.leaks) {
        const double tone = leak.k * r.fSyn; // k·f_syn, exact for the small k
        // Both signs of m and n are tried because a product and its mirror are different lines. At
        // an input of 10 and a tone of 12, (1, -1) gives -2 while (-1, 1) gives 2.
        for (int m = -r.mx; m <= r.mx; ++m)
            for (int n = -r.nx; n <= r.nx; ++n) {
                if (m == 0 && n == 0)
                    continue;
                ProductLevel level = levelOf(levels.table, m, n, levels.drive);
                // The leak's level is added to the mixer's cell before the product is tested: a
                // cell of 30 and a leak of 20 give 50. Levels of another kind have no number to
                // add to.
                if (level.kind == LevelKind::Known)
                    level.suppression += leak.dbc;
                if (!counts(level, levels))
                    continue;
                const std::optional<LinearSpan> span =
                    solveSpan(m, times(n, tone), r.outMin, r.outMax, false, r.inMin, r.inMax);
                // With m at 0 the product sits at n·tone whatever the input frequency, and it is
                // listed only if that is above 0.
                if (!span || (m == 0 && !(span->f0 > 0)))
                    continue;
                // f0 and f1 are the outputs at the input ends x0 and x1. With a negative m the
                // output falls as the input rises, so min and max put them in order and the last
                // field records the inversion.
                plan->responses.push_back({leak.k,
                                           {m, n},
                                           span->x0,
                                           span->x1,
                                           std::min(span->f0, span->f1),
                                           std::max(span->f0, span->f1),
                                           level,
                                           m < 0});
            }
    }
    return std::shared_ptr<const MultiplierPlan>(std::move(plan));
}

// Finds the multiples of fpd that the LO comes within `width` of, then maps the window around each
// one back to tuned frequencies and clips it to the tuning range.
tl::expected<std::vector<BoundaryChannel>, Refusal> boundaryChannels(const BoundaryRequest& q)
{
    for (const double v : {q.r0, q.r1, q.ifCentre, q.fpd, q.width})
        if (!calculable(v))
            return refuse(Refusal::Kind::NonFinite, typedText(v) + " is too large to calculate with");
    if (!(q.r0 > 0) || q.r0 > q.r1)
        return refuse(Refusal::Kind::InvertedTuningRange,
                      "the tuning range must lie above 0 with R0 at most R1");
    if (!(q.fpd > 0) || !(q.width > 0))
        return refuse(Refusal::Kind::BadValue,
                      "the phase detector frequency and the loop bandwidth must lie above 0");
    const LoLaw law = loLaw(q.side);
    // LO = λ·f_t + σ·IF, exact at the range's ends.
    auto lo = [&](double ft) { return (times(law.ftSlope, ft) + times(law.ifSign, q.ifCentre)).value(); };
    // The LO can fall while the tuned frequency rises, so its ends are sorted before use.
    const double loLow = std::min(lo(q.r0), lo(q.r1));
    const double loHigh = std::max(lo(q.r0), lo(q.r1));
    // Multiples start at 1, as 0 is no channel. For an LO from 1000 to 1010, fpd 4 and width 1,
    // first is ceil(249.75) = 250 and last is floor(252.75) = 252, giving 1000, 1004 and 1008.
    const double first = std::max(std::ceil((loLow - q.width) / q.fpd), 1.0);
    const double last = std::floor((loHigh + q.width) / q.fpd);
    // Past 2^53 the multiples are no longer whole numbers a double counts one by one (k + 1 == k), and a
    // ratio that overflows is no count at all: refused before any work, as is a count past the list's limit.
    constexpr double kCountable = 9007199254740992.0; // 2^53
    if (!std::isfinite(first) || !std::isfinite(last) || last >= kCountable)
        return refuse(Refusal::Kind::NonFinite,
                      "the LO is too many phase detector steps above 0 to count them (more than 2^53): "
                      "the phase detector frequency is too small to calculate with");
    // Counted in doubles, before the casts to integer. If last is below first the count is not
    // positive, the loop does not run and the list comes back empty.
    if (last - first + 1 > static_cast<double>(kMostBoundaryChannels))
        return refuse(Refusal::Kind::BadValue,
                      "more than " + std::to_string(kMostBoundaryChannels) +
                          " integer-boundary channels: the phase detector frequency is "
                          "far below the LO's span");
    std::vector<BoundaryChannel> out;
    for (auto k = static_cast<std::int64_t>(first); k <= static_cast<std::int64_t>(last); ++k) {
        // The tuned frequency where the LO is at k·fpd ∓ w: (k·fpd ∓ w - σ·IF) / λ, summed exactly.
        const ExactSum multiple = times(1, static_cast<double>(k) * q.fpd); // k·fpd rounded once, as listed
        auto tunedAt = [&](double offset) {
            return rootOf(law.ftSlope, -(multiple + exact(offset) - times(law.ifSign, q.ifCentre)));
        };
        double a = tunedAt(-q.width), b = tunedAt(q.width);
        // A falling LO law swaps the two ends of the window.
        if (a > b)
            std::swap(a, b);
        a = std::max(a, q.r0);
        b = std::min(b, q.r1);
        // A window that merely touches the range shrinks to a point and is dropped, unless the
        // tuning range is itself a single frequency, where a point is the whole answer.
        if (a < b || (a == b && q.r0 == q.r1))
            out.push_back({a, b, multiple.value()});
    }
    // With a falling LO law, rising multiples give falling tuned frequencies, so the list is put
    // in tuning order here.
    std::sort(out.begin(), out.end(), [](const auto& x, const auto& y) { return x.ftMin < y.ftMin; });
    return out;
}

tl::expected<std::vector<CleanRange>, Refusal> clockZones(const ClockRequest& q)
{
    if (!calculable(q.c0) || !calculable(q.c1) || !(q.c0 > 0) || q.c0 > q.c1)
        return refuse(Refusal::Kind::InvertedIfRange,
                      "the clock's range must lie above 0 with its start at most its end");
    if (q.harmonics < 1 || q.harmonics > 1000)
        return refuse(Refusal::Kind::BadOrder, "the harmonics counted must be a whole number from 1 to 1000");
    std::vector<Blocked> blocked;
    for (std::size_t j = 0; j < q.keepOut.size(); ++j) {
        const auto [a, b] = q.keepOut[j];
        if (!calculable(a) || !calculable(b) || a > b)
            return refuse(Refusal::Kind::InvertedBand, "band " + std::to_string(j + 1) + " is inverted");
        // Keeps the band's index from 0 and the harmonic in the bound, which clockBoundText later
        // reads back. A band from 100 to 200 with two harmonics blocks 100 to 200 and 50 to 100,
        // so a range from 40 to 250 keeps 40 to 50 and 200 to 250.
        for (int k = 1; k <= q.harmonics; ++k)
            blocked.push_back({a / k, b / k, {Bound::Kind::Product, static_cast<int>(j), k, 0}});
    }
    return cleanRanges(q.c0, q.c1, blocked);
}

std::string leaksCsv(const MultiplierPlan& plan)
{
    std::string out = "k,m,n,fin_min,fin_max,fout_min,fout_max,level_db,inverted\n";
    // An unknown level leaves its cell empty, so that it cannot be read as a level of 0.
    for (const LeakResponse& r : plan.responses)
        out += std::to_string(r.k) + ',' + std::to_string(r.product.m) + ',' + std::to_string(r.product.n) +
               ',' + fullPrecision(r.finMin) + ',' + fullPrecision(r.finMax) + ',' +
               fullPrecision(r.foutMin) + ',' + fullPrecision(r.foutMax) + ',' +
               (r.level.kind == LevelKind::Unknown ? std::string() : fullPrecision(r.level.suppression)) +
               ',' + (r.inverted ? '1' : '0') + '\n';
    return out;
}

std::string boundaryCsv(const std::vector<BoundaryChannel>& channels)
{
    std::string out = "ft_min,ft_max,multiple\n";
    for (const BoundaryChannel& c : channels)
        out += fullPrecision(c.ftMin) + ',' + fullPrecision(c.ftMax) + ',' + fullPrecision(c.multiple) + '\n';
    return out;
}

// Expects bounds as clockZones builds them, with the harmonic in m and the band counted from 0.
// Harmonic 5 and band 0 read "harmonic 5 in band 1", matching the numbering in clockZones'
// refusals.
std::string clockBoundText(const Bound& b)
{
    if (b.kind == Bound::Kind::Edge)
        return "range edge";
    return "harmonic " + std::to_string(b.m) + " in band " + std::to_string(b.band + 1);
}

std::string clockZonesCsv(const std::vector<CleanRange>& zones)
{
    const auto bound = clockBoundText;
    std::string out = "clock_min,clock_max,below,above\n";
    for (const CleanRange& z : zones)
        out += fullPrecision(z.from) + ',' + fullPrecision(z.to) + ',' + csvField(bound(z.below)) + ',' +
               csvField(bound(z.above)) + '\n';
    return out;
}

} // namespace kalvo::plan
