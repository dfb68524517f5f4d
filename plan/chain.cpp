#include "plan/chain.h"

#include "plan/detail/exact_sum.h"
#include "plan/detail/segments.h"
#include "plan/detail/worst_case.h"
#include "plan/plan_text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <numeric>
#include <tuple>

namespace kalvo::plan {
namespace {

tl::unexpected<Refusal> refuse(Refusal::Kind kind, std::string text, int stage = -1)
{
    return tl::unexpected(Refusal{kind, stage, std::move(text)});
}

std::string productText(const Product& p)
{
    return '(' + std::to_string(p.m) + ',' + std::to_string(p.n) + ')';
}

// One end of an input interval; open where an output only reaches 0 there. An end set by a stage's
// output meeting a bound (0 or a band edge) remembers it: that output is the bound there exactly, which
// the input rounded to a double would not give back.
struct End {
    double x = 0;
    bool open = false;
    int stage = -1;
    double meets = 0;
};

struct Interval {
    End lo;
    End hi;
    bool empty() const { return !(lo.x < hi.x || (lo.x == hi.x && !lo.open && !hi.open)); }
};

// Narrows `in` to the inputs where a·F + c > 0 (strict) or >= 0: stage `stage`'s output against `bound`.
bool keep(Interval& in, int a, ExactSum c, bool strict, int stage, double bound)
{
    if (a == 0) {
        const int s = c.sign();
        return strict ? s > 0 : s >= 0;
    }
    End& end = a > 0 ? in.lo : in.hi;
    // An end that already meets the condition stays as it is, rather than move by the root's rounding.
    const int atEnd = (times(a, end.x) + c).sign();
    if (atEnd > 0 || (atEnd == 0 && !strict))
        return !in.empty();
    const double root = rootOf(a, c);
    const bool tighter = a > 0 ? root > end.x : root < end.x;
    if (tighter)
        end = {root, strict, stage, bound};
    else if (root == end.x)
        end.open = end.open || strict;
    return !in.empty();
}

ExactSum scaled(int k, ExactSum v)
{
    return times(k, v.hi) + times(k, v.lo);
}

double valueAt(int a, ExactSum b, double f)
{
    return (times(a, f) + b).value();
}
// Stage `stage`'s output a·F + b at the end `e`: the bound it meets there, or its value at the input.
double outputAt(const End& e, int stage, int a, ExactSum b)
{
    return e.stage == stage ? e.meets : valueAt(a, b, e.x);
}

// How a stage's product carries the power that reaches it: P_out = c·P_in + e - A(f_out).
struct StageLevel {
    LevelKind kind = LevelKind::Unknown;
    int c = 1;
    double e = 0;
};

// A level given in dB below the carrier (none: unknown), carried with the `power` of the stage's input it
// grows with when the drive and the level's reference input are known.
StageLevel levelFrom(std::optional<double> t, int power, std::optional<double> pinRef, bool driven,
                     double gain)
{
    if (!t || std::isnan(*t))
        return {};
    if (*t >= kNegligible)
        return {LevelKind::Negligible};
    if (driven && pinRef)
        return {LevelKind::Known, power, -*t - (power - 1) * *pinRef + gain};
    return {LevelKind::Known, 1, -*t + gain};
}

// A converter's N counts steps of its clock: fs / L for an ADC of L cores, fs otherwise.
int clockDivisor(const ChainStage& s)
{
    return s.kind == StageKind::Adc ? s.sampling.interleave : 1;
}

double clockStep(const ChainStage& s)
{
    return s.lo / clockDivisor(s);
}

// The highest input harmonic a stage makes: a mixer's Mx, a converter's last listed harmonic.
int highestHarmonic(const ChainStage& s)
{
    if (s.kind == StageKind::Mixer)
        return std::max(s.mx, 1);
    return 1 + static_cast<int>(std::min(s.sampling.harmonics.size(), kMostConverterHarmonics));
}

StageLevel stageLevel(const ChainStage& stage, const Product& p, std::optional<double> drive)
{
    const int i = std::abs(p.m);
    const int j = std::abs(p.n);
    if (stage.kind != StageKind::Mixer) {
        const SamplingStage& c = stage.sampling;
        const bool onClock = p.n % clockDivisor(stage) == 0;
        // Off the full clock only the interleaving spurs of the fundamental and the cores' offset tones.
        if (i == 0)
            return onClock ? StageLevel{LevelKind::Negligible}
                           : levelFrom(c.offsetDb, 0, c.pinRef, drive.has_value(), stage.gainDb);
        if (!onClock)
            return i == 1 ? levelFrom(c.interleaveDb, 1, c.pinRef, drive.has_value(), stage.gainDb)
                          : StageLevel{LevelKind::Negligible};
        // Aliasing and imaging are lossless: the hold and the filters shape them.
        if (i == 1)
            return {LevelKind::Known, 1, stage.gainDb};
        const auto index = static_cast<std::size_t>(i - 2);
        if (index >= c.harmonics.size())
            return {LevelKind::Negligible};
        return levelFrom(c.harmonics[index], i, c.pinRef, drive.has_value(), stage.gainDb);
    }
    if (i == 1 && j == 1)
        return {LevelKind::Known, 1, stage.gainDb};
    const std::optional<double> t = stage.levels ? stage.levels->at(i, j) : std::nullopt;
    return levelFrom(t, i, stage.levels ? stage.levels->pinRef : std::nullopt, drive.has_value(),
                     stage.gainDb);
}

// A DAC's hold as an attenuation in dB, -20·log10|sinc(f / width)|, held at kHoldDepth at its nulls so that
// no level reads infinite there.
constexpr double kHoldDepth = 200;

class HoldCurve final : public Curve {
public:
    explicit HoldCurve(double width) : m_width(width) {}
    double at(double f) const override
    {
        const double u = std::numbers::pi * f / m_width;
        if (u == 0)
            return 0;
        return std::min(kHoldDepth, -20 * std::log10(std::fabs(std::sin(u) / u)));
    }
    Shape shape() const override { return Shape::Smooth; }
    // The nulls j·width and each lobe's peak between them, so that the curve only rises or falls between.
    void breakpoints(double lo, double hi, std::vector<double>& out) const override
    {
        const double first = std::max(1.0, std::floor(lo / m_width));
        for (double j = first; j * m_width < hi; ++j) {
            for (const double f : {j * m_width, peak(j) * m_width})
                if (f > lo && f < hi)
                    out.push_back(f);
        }
    }
    bool inside(double) const override { return true; }

private:
    // The peak of lobe j (j >= 1) in units of the width: tan(πx) = πx, by Newton from near (j + ½).
    static double peak(double j)
    {
        const double half = (j + 0.5) * std::numbers::pi;
        double u = half - 1 / half;
        for (int i = 0; i < 6; ++i)
            u -= (std::sin(u) - u * std::cos(u)) / (u * std::sin(u));
        return u / std::numbers::pi;
    }
    double m_width;
};

// How a listed path ranks: the wanted path first, then known levels weakest suppression first, then the
// unknown ones; ties in the order the walk met them.
int rankOf(const ChainPath& p)
{
    return p.wanted ? 0 : p.level.kind == LevelKind::Known ? 1 : 2;
}

// A path found, with what its stages' details are worked out from once it is known to be kept.
struct Found {
    ChainPath path;
    std::array<int, kMaxStages> slope{};
    std::array<ExactSum, kMaxStages> offset{};
    Interval inputs;
    std::size_t order = 0;
};

bool ranksBefore(const Found& x, const Found& y)
{
    const int rx = rankOf(x.path);
    const int ry = rankOf(y.path);
    if (rx != ry)
        return rx < ry;
    if (rx == 1 && x.path.level.suppression != y.path.level.suppression)
        return x.path.level.suppression < y.path.level.suppression;
    if (x.path.finMin != y.path.finMin)
        return x.path.finMin < y.path.finMin;
    return x.order < y.order;
}

// A worst case found by the search may sit this far above the exact one; a bound is only trusted past it.
constexpr double kBoundMargin = 1e-6;
// The most aliases of one harmonic an ADC looks at: past it the clock is far below what reaches it.
constexpr double kMostAliases = 1e6;
constexpr double kFarthestAlias = 1e9;

struct Walker {
    Walker(const ChainRequest& request, ChainPlan& result) : q(request), plan(result) {}

    const ChainRequest& q;
    ChainPlan& plan;
    int stages = 0;
    std::array<Product, kMaxStages> products{};
    std::array<int, kMaxStages> slope{};
    std::array<ExactSum, kMaxStages> offset{};
    std::array<int, kMaxStages> wantedSlope{};
    std::array<ExactSum, kMaxStages> wantedOffset{};
    std::array<StageLevel, kMaxStages> levels{};
    std::array<std::optional<HoldCurve>, kMaxStages> holds{}; // a DAC stage's
    // Each stage's LO tones, its own first; and the one each stage of the path now walked uses.
    std::array<std::vector<LoTone>, kMaxStages> tones{};
    std::array<const LoTone*, kMaxStages> toneUsed{};
    std::optional<Refusal> failure;
    // The strongest paths so far, the weakest of them on top of the heap; the rest only counted.
    std::vector<Found> kept;
    std::optional<Found> strongestLeftOut;
    std::optional<Found> unknownLeftOut;
    std::size_t seen = 0;

    void list(Found&& f)
    {
        f.order = seen++;
        const std::size_t limit = std::max<std::size_t>(q.limit, 1);
        if (kept.size() < limit) {
            kept.push_back(std::move(f));
            std::push_heap(kept.begin(), kept.end(), ranksBefore);
            return;
        }
        if (ranksBefore(f, kept.front())) {
            std::pop_heap(kept.begin(), kept.end(), ranksBefore);
            std::swap(f, kept.back());
            std::push_heap(kept.begin(), kept.end(), ranksBefore);
        }
        ++plan.leftOut;
        if (!unknownLeftOut && f.path.level.kind == LevelKind::Unknown)
            unknownLeftOut = f;
        if (!strongestLeftOut || ranksBefore(f, *strongestLeftOut))
            strongestLeftOut = std::move(f);
    }

    // The multiples of the clock step that can put this stage's output between `low` and `high`, within
    // [first, last]; a step past each end absorbs the rounding of the bounds, the checks after are exact.
    static std::pair<double, double> reach(double u, double v, double low, double high, double step,
                                           double first, double last)
    {
        const double from = std::ceil((low - std::max(u, v)) / step) - 1;
        const double to = std::floor((high - std::min(u, v)) / step) + 1;
        return {std::clamp(from, first, last + 1), std::clamp(to, first - 1, last)};
    }

    // Whether the stages before `k` carry the wanted path.
    bool wantedSoFar(int k) const
    {
        for (int j = 0; j < k; ++j)
            if (products[static_cast<std::size_t>(j)] != q.stages[static_cast<std::size_t>(j)].wanted ||
                toneUsed[static_cast<std::size_t>(j)]->kind != LoSource::Kind::Tone)
                return false;
        return true;
    }

    void walk(int k, int a, ExactSum b, Interval in)
    {
        const ChainStage& s = q.stages[static_cast<std::size_t>(k)];
        const bool last = k + 1 == stages;
        const bool mixer = s.kind == StageKind::Mixer;
        // The wanted product is looked at even where the limits leave it out.
        const int mLimit = highestHarmonic(s);
        const double nLimit = mixer                      ? std::max(s.nx, 1)
                              : s.kind == StageKind::Dac ? s.sampling.images
                                                         : HUGE_VAL;
        // Where the output must land: the output band at the last stage, an ADC's first Nyquist zone.
        const double low = last ? plan.outMin : 0;
        double high = last ? plan.outMax : HUGE_VAL;
        if (s.kind == StageKind::Adc)
            high = std::min(high, s.lo / 2);
        for (const LoTone& tone : tones[static_cast<std::size_t>(k)]) {
            toneUsed[static_cast<std::size_t>(k)] = &tone;
            walkTone(k, a, b, in, tone, mLimit, nLimit, low, high);
            if (failure)
                return;
        }
    }

    void walkTone(int k, int a, ExactSum b, const Interval& in, const LoTone& tone, int mLimit, double nLimit,
                  double low, double high)
    {
        const ChainStage& s = q.stages[static_cast<std::size_t>(k)];
        const bool last = k + 1 == stages;
        const bool mixer = s.kind == StageKind::Mixer;
        const bool adc = s.kind == StageKind::Adc;
        const bool bounded = last || adc;
        const int divisor = clockDivisor(s);
        const double step = mixer ? tone.f : clockStep(s);
        const bool own = tone.kind == LoSource::Kind::Tone;
        for (int m = -mLimit; m <= mLimit; ++m) {
            if (failure)
                return;
            if (q.cancel && q.cancel->load(std::memory_order_relaxed)) {
                failure = Refusal{Refusal::Kind::Cancelled, -1, "the plan was cancelled"};
                return;
            }
            double nFirst = -nLimit;
            double nLast = nLimit;
            if (bounded) {
                std::tie(nFirst, nLast) = reach(m * valueAt(a, b, in.lo.x), m * valueAt(a, b, in.hi.x), low,
                                                high, step, nFirst, nLast);
                if (nLast - nFirst > kMostAliases || std::max(-nFirst, nLast) > kFarthestAlias) {
                    failure = Refusal{Refusal::Kind::BadChain, k,
                                      "stage " + std::to_string(k + 1) +
                                          ": its sample rate is too far below the frequencies reaching it "
                                          "(more than a million aliases of one harmonic)"};
                    return;
                }
            }
            for (int n = static_cast<int>(nFirst); n <= static_cast<int>(nLast); ++n) {
                // A converter's m = 0 off the cores' clock is an offset tone; on it, nothing. The tone does
                // not follow its input, so it is listed once, behind the wanted path.
                if (m == 0 && (mixer ? n == 0 : n % divisor == 0 || !wantedSoFar(k)))
                    continue;
                // Another tone of the LO's source with n = 0 is no product of that tone: (m, 0) is the
                // input's harmonic, listed once through the LO's own line.
                if (!own && n == 0)
                    continue;
                if (mixer ? (std::abs(m) > s.mx || std::abs(n) > s.nx) && (!own || Product{m, n} != s.wanted)
                          : std::abs(m) > 1 && n % divisor != 0)
                    continue;
                const int a2 = m * a;
                const ExactSum b2 = scaled(m, b) + times(n, step);
                Interval narrowed = in;
                if (!keep(narrowed, a2, b2, true, k, 0))
                    continue;
                // An output at fs/2 exactly is also the other alias's: only the rising one keeps it.
                const bool strictHigh = adc && m < 0 && high == s.lo / 2;
                if (bounded && ((last && !keep(narrowed, a2, b2 - exact(low), false, k, low)) ||
                                !keep(narrowed, -a2, exact(high) - b2, strictHigh, k, high)))
                    continue;
                // A negligible product drops every path through it, and so does an unknown one where
                // unknown levels do not count: the rest of the walk is skipped.
                StageLevel level = stageLevel(s, {m, n}, q.drive);
                if (!own && level.kind == LevelKind::Known)
                    level.e -= tone.dbc; // the tone's line lies this far below the LO's
                if (level.kind == LevelKind::Negligible ||
                    (level.kind == LevelKind::Unknown && !q.countUnknown))
                    continue;
                levels[static_cast<std::size_t>(k)] = level;
                products[static_cast<std::size_t>(k)] = {m, n};
                slope[static_cast<std::size_t>(k)] = a2;
                offset[static_cast<std::size_t>(k)] = b2;
                if (last)
                    found(narrowed);
                else
                    walk(k + 1, a2, b2, narrowed);
            }
        }
    }

    void found(const Interval& in)
    {
        ChainPath path;
        path.stageCount = stages;
        path.finMin = in.lo.x;
        path.finMax = in.hi.x;
        bool unknown = false;
        path.wanted = true;
        for (int k = 0; k < stages; ++k) {
            const auto i = static_cast<std::size_t>(k);
            const ChainStage& s = q.stages[i];
            path.stages[i].product = products[i];
            path.stages[i].kind = s.kind;
            path.stages[i].divisor = clockDivisor(s);
            path.stages[i].tone = toneUsed[i]->kind;
            path.stages[i].toneMultiple = toneUsed[i]->multiple;
            path.wanted = path.wanted && products[i] == s.wanted && toneUsed[i]->kind == LoSource::Kind::Tone;
            unknown = unknown || levels[i].kind == LevelKind::Unknown;
        }

        const auto lastStage = static_cast<std::size_t>(stages - 1);
        const int a = slope[lastStage];
        path.slope = a;
        path.offset = offset[lastStage].value();
        const double f0 = outputAt(in.lo, stages - 1, a, offset[lastStage]);
        const double f1 = outputAt(in.hi, stages - 1, a, offset[lastStage]);
        path.foutMin = std::min(f0, f1);
        path.foutMax = std::max(f0, f1);
        const int wanted = wantedSlope[lastStage];
        path.inverted = a != 0 && (a > 0) != (wanted > 0);

        if (!unknown) {
            // Suppression s(F) = P_wanted(F) - P_path(F): a constant and the filters read along both paths.
            std::array<double, kMaxStages> weight{};
            double w = 1;
            for (int k = stages - 1; k >= 0; --k) {
                weight[static_cast<std::size_t>(k)] = w;
                w *= levels[static_cast<std::size_t>(k)].c;
            }
            const double drive = q.drive.value_or(0);
            double constant = (1 - w) * drive;
            std::array<CurveTerm, 4 * kMaxStages + 1> terms{};
            std::size_t count = 0;
            for (int k = 0; k < stages; ++k) {
                const auto i = static_cast<std::size_t>(k);
                const ChainStage& s = q.stages[i];
                constant += s.gainDb - weight[i] * levels[i].e;
                // A DAC's hold shapes its output before its filter does, the wanted output's too.
                if (const std::optional<HoldCurve>& hold = holds[i]) {
                    if (weight[i] != 0)
                        terms[count++] = {&*hold, weight[i], double(slope[i]), offset[i].value()};
                    terms[count++] = {&*hold, -1, double(wantedSlope[i]), wantedOffset[i].value()};
                }
                // A filter the path no longer depends on (a later stage's M = 0) is left out: read where its
                // frequency reaches 0 it could be infinite, and 0 · inf would poison the search.
                if (s.filter) {
                    if (weight[i] != 0)
                        terms[count++] = {s.filter.get(), weight[i], double(slope[i]), offset[i].value()};
                    terms[count++] = {s.filter.get(), -1, double(wantedSlope[i]), wantedOffset[i].value()};
                }
            }
            if (q.preselector && w != 1)
                terms[count++] = {q.preselector.get(), w - 1, 1, 0};
            const LevelCurve curve{constant, std::span<const CurveTerm>(terms.data(), count)};
            // Most paths through real filters lie far under the floor: each filter's least attenuation
            // over its stretch shows it without a search.
            if (!path.wanted && lowerBound(curve, path.finMin, path.finMax) >= q.floor + kBoundMargin)
                return;
            // The wanted path is 0 dB below itself wherever it is read: no search along its filters.
            const Extreme worst =
                path.wanted ? Extreme{0, path.finMin} : minimumOf(curve, path.finMin, path.finMax);
            if (!std::isfinite(worst.value)) {
                failure =
                    Refusal{Refusal::Kind::NonFinite, -1,
                            "the levels of path " + pathText(path) +
                                " scale to no finite number: the drive is too far from a table's Pin_ref"};
                return;
            }
            if (!path.wanted && !(worst.value < q.floor))
                return;
            path.level = {LevelKind::Known, path.wanted ? 0.0 : worst.value};
            path.worstFin = worst.x;
        }

        Found f{path, slope, offset, in, 0};
        list(std::move(f));
    }

    // What each stage of a kept path sees, worked out for the listed paths only.
    void describe(Found& f) const
    {
        ChainPath& path = f.path;
        for (int k = 0; k < stages; ++k) {
            const auto i = static_cast<std::size_t>(k);
            PathStage& st = path.stages[i];
            const double g0 = outputAt(f.inputs.lo, k, f.slope[i], f.offset[i]);
            const double g1 = outputAt(f.inputs.hi, k, f.slope[i], f.offset[i]);
            st.fMin = std::min(g0, g1);
            st.fMax = std::max(g0, g1);
            if (const Filter* filter = q.stages[i].filter.get()) {
                const CurveTerm term{filter, 1, double(f.slope[i]), f.offset[i].value()};
                st.filterDb = minimumOf({0, std::span(&term, 1)}, path.finMin, path.finMax).value;
            }
        }
        if (q.preselector) {
            const CurveTerm term{q.preselector.get(), 1, 1, 0};
            path.preselectorDb = minimumOf({0, std::span(&term, 1)}, path.finMin, path.finMax).value;
        }
    }
};

// A converter stage's own values; `digitalInput`: whether what reaches it may be a digital signal (the
// chain's input, or an ADC's output), as a DAC needs.
std::optional<Refusal> samplingRefusal(const ChainStage& s, const std::string& name, bool digitalInput)
{
    using Kind = Refusal::Kind;
    const SamplingStage& c = s.sampling;
    const char* kind = s.kind == StageKind::Adc ? "an ADC" : "a DAC";
    if (!(s.lo > 0))
        return Refusal{Kind::BadValue, -1, name + ": fs must lie above 0, not " + typedText(s.lo)};
    if (c.harmonics.size() > kMostConverterHarmonics)
        return Refusal{Kind::BadValue, -1,
                       name + ": harmonics are HD2 to HD9, at most 8 levels, not " +
                           std::to_string(c.harmonics.size())};
    for (const std::optional<double>& h : c.harmonics)
        if (h && !std::isfinite(*h))
            return Refusal{Kind::NonFinite, -1, name + ": harmonics must be finite numbers or unknown"};
    for (const std::optional<double>* v : {&c.pinRef, &c.interleaveDb, &c.offsetDb})
        if (*v && !std::isfinite(**v))
            return Refusal{Kind::NonFinite, -1,
                           name + ": pin_ref, interleave_dbc and offset_dbc must be finite numbers"};
    if (c.interleave != 1 && c.interleave != 2 && c.interleave != 4 && c.interleave != 8)
        return Refusal{Kind::BadValue, -1,
                       name + ": interleave must be 1, 2, 4 or 8, not " + std::to_string(c.interleave)};
    if (s.kind == StageKind::Dac) {
        if (c.interleave != 1)
            return Refusal{Kind::BadValue, -1, name + ": interleave belongs to an ADC, not " + kind};
        if (c.images < 1 || c.images > kMostDacImages)
            return Refusal{Kind::BadValue, -1,
                           name + ": images must be a whole number from 1 to 99, not " +
                               std::to_string(c.images)};
        if (!digitalInput)
            return Refusal{Kind::BadChain, -1,
                           name + ": a DAC takes a digital signal: make it the first stage or put an ADC "
                                  "before it"};
    }
    return std::nullopt;
}

// A mixer's LO source: a multiplier's factor, synthesizer and leaks, or a PLL's phase detector and loop.
std::optional<Refusal> sourceRefusal(const ChainStage& s, const std::string& name)
{
    using Kind = Refusal::Kind;
    const LoSource& src = s.source;
    if (src.kind == LoSource::Kind::Multiplier) {
        if (src.factor < 1 || src.factor > kHighestHarmonic)
            return Refusal{Kind::BadValue, -1,
                           name + ": the multiplier's factor must be a whole number from 1 to 9, not " +
                               std::to_string(src.factor)};
        if (!(src.synth > 0) || !std::isfinite(src.synth))
            return Refusal{Kind::BadValue, -1,
                           name + ": the synthesizer's frequency must lie above 0, not " +
                               typedText(src.synth)};
        // The LO is the multiplier's output: a synthesizer that does not make it is a typing mistake.
        if (std::fabs(src.factor * src.synth - s.lo) > 1e-12 * s.lo)
            return Refusal{Kind::BadValue, -1,
                           name + ": the LO " + typedText(s.lo) + " is not the factor " +
                               std::to_string(src.factor) + " times the synthesizer " + typedText(src.synth)};
        for (const auto& [k, dbc] : src.leaks) {
            if (k < 1 || k > kHighestHarmonic || k == src.factor)
                return Refusal{Kind::BadValue, -1,
                               name +
                                   ": a leaked harmonic is a whole number from 1 to 9 other than the factor, "
                                   "not " +
                                   std::to_string(k)};
            if (!std::isfinite(dbc))
                return Refusal{Kind::NonFinite, -1,
                               name + ": a leaked harmonic's level must be a number of dBc"};
        }
    } else if (src.kind == LoSource::Kind::Pll) {
        if (!(src.pd > 0) || !std::isfinite(src.pd) || !(src.loopBw > 0) || !std::isfinite(src.loopBw))
            return Refusal{Kind::BadValue, -1,
                           name + ": the PLL's phase detector frequency and loop bandwidth must lie above 0"};
        if (!std::isfinite(src.spurDbc))
            return Refusal{Kind::NonFinite, -1, name + ": the PLL's spur level must be a number of dBc"};
        if (s.lo / src.pd > kFarthestAlias)
            return Refusal{Kind::BadValue, -1,
                           name + ": the phase detector frequency is too far below the LO"};
    }
    return std::nullopt;
}

std::optional<Refusal> checkRequest(const ChainRequest& q)
{
    using Kind = Refusal::Kind;
    if (q.stages.empty() || q.stages.size() > kMaxStages)
        return Refusal{Kind::BadChain, -1,
                       "a chain takes 1 to 3 stages, not " + std::to_string(q.stages.size())};
    if (!std::isfinite(q.inMin) || !std::isfinite(q.inMax) || (q.drive && !std::isfinite(*q.drive)))
        return Refusal{Kind::NonFinite, -1, "the input band and drive must be finite numbers"};
    if (q.inMin > q.inMax)
        return Refusal{Kind::InvertedInputBand, -1,
                       "the input band is inverted: its lower edge " + typedText(q.inMin) +
                           " is above its upper edge " + typedText(q.inMax)};
    if (q.inMin < 0)
        return Refusal{Kind::InvertedInputBand, -1,
                       "the input band must not reach below 0 (its lower edge is " + typedText(q.inMin) +
                           ")"};
    if (q.outMin.has_value() != q.outMax.has_value())
        return Refusal{Kind::EmptyOutputBand, -1, "an output band needs both its edges"};
    if (q.outMin && !(*q.outMin <= *q.outMax))
        return Refusal{Kind::EmptyOutputBand, -1,
                       "the output band is inverted or not a number: its lower edge " + typedText(*q.outMin) +
                           ", its upper edge " + typedText(*q.outMax)};
    // Each clock's own values, where it couples, and how much work its harmonics make.
    double clockWork = 0;
    for (std::size_t c = 0; c < q.clocks.size(); ++c) {
        const ChainClock& clock = q.clocks[c];
        const std::string name = "clock " + (clock.name.empty() ? std::to_string(c + 1) : clock.name);
        if (!(clock.f > 0) || !std::isfinite(clock.f))
            return Refusal{Kind::BadValue, -1,
                           name + ": its frequency must lie above 0, not " + typedText(clock.f)};
        if (clock.dbc.empty() || clock.dbc.size() > kMostClockHarmonics)
            return Refusal{Kind::BadValue, -1, name + ": it needs the levels of 1 to 1000 harmonics"};
        for (const double d : clock.dbc)
            if (!std::isfinite(d))
                return Refusal{Kind::NonFinite, -1, name + ": its harmonics' levels must be numbers of dBc"};
        if (clock.after < 0 || clock.after > static_cast<int>(q.stages.size()))
            return Refusal{Kind::BadChain, -1,
                           name + ": it couples at the input, after a stage of the chain or at the output"};
        double work = static_cast<double>(clock.dbc.size());
        for (std::size_t j = static_cast<std::size_t>(clock.after); j < q.stages.size(); ++j) {
            const ChainStage& s = q.stages[j];
            if (s.kind == StageKind::Dac)
                return Refusal{Kind::BadChain, -1,
                               name + ": a clock couples into the signal, not into a DAC's digital input"};
            work *= s.kind == StageKind::Adc
                        ? highestHarmonic(s)
                        : (2 * s.mx + 1) * (2 * s.nx + 1) * (1 + double(extraTones(s).size()));
        }
        clockWork += work;
    }
    if (clockWork > 2e7)
        return Refusal{Kind::BadChain, -1,
                       "the clocks' harmonics through the stages after them make too many products (" +
                           typedText(clockWork) + "): count fewer harmonics or lower the orders"};
    // The largest frequency any stage can put out, to see that no sum overflows.
    double reach = q.inMax;
    bool digital = false; // whether the signal reaching the stage has been sampled
    for (std::size_t k = 0; k < q.stages.size(); ++k) {
        const ChainStage& s = q.stages[k];
        const std::string name = "stage " + std::to_string(k + 1);
        if (!std::isfinite(s.lo) || !std::isfinite(s.gainDb))
            return Refusal{Kind::NonFinite, int(k),
                           name + (s.kind == StageKind::Mixer ? ": the LO" : ": fs") +
                               " and gain must be finite numbers"};
        if (s.kind != StageKind::Mixer) {
            if (std::optional<Refusal> r = samplingRefusal(s, name, digital || k == 0))
                return Refusal{r->kind, int(k), std::move(r->text)};
            digital = s.kind == StageKind::Adc;
            reach =
                s.kind == StageKind::Adc ? s.lo / 2 : highestHarmonic(s) * reach + s.sampling.images * s.lo;
            continue;
        }
        if (s.mx < 0 || s.mx > kHighestHarmonic || s.nx < 0 || s.nx > kHighestHarmonic)
            return Refusal{Kind::HarmonicLimit, int(k),
                           name + ": Mx and Nx must be whole numbers from 0 to 9 (Mx " +
                               std::to_string(s.mx) + ", Nx " + std::to_string(s.nx) + ")"};
        if (std::abs(s.wanted.m) != 1 || std::abs(s.wanted.n) != 1)
            return Refusal{Kind::BadChain, int(k),
                           name + ": the wanted product must be (1,1), (1,-1), (-1,1) or (-1,-1), not " +
                               productText(s.wanted)};
        if (!(s.lo > 0))
            return Refusal{Kind::BadChain, int(k), name + ": the LO must be above 0, not " + typedText(s.lo)};
        if (std::optional<Refusal> r = sourceRefusal(s, name))
            return Refusal{r->kind, int(k), std::move(r->text)};
        digital = false;
        reach = std::max(1, s.mx) * reach + std::max(1, s.nx) * s.lo;
        if (!std::isfinite(reach))
            return Refusal{Kind::NonFinite, int(k),
                           name + ": its products reach frequencies too large to calculate with"};
    }
    return std::nullopt;
}

// A converter's wanted product, from the wanted band [e0, e1] (either order) that reaches it: an ADC's
// fundamental folded from the Nyquist zone the band lies in, a DAC's digital signal itself. A band that
// straddles a zone edge would fold onto itself, and is refused with the edge.
tl::expected<Product, Refusal> convertersWanted(const ChainStage& s, ExactSum e0, ExactSum e1, int k)
{
    if ((e1 - e0).sign() < 0)
        std::swap(e0, e1);
    const std::string name = "stage " + std::to_string(k + 1);
    const std::string band = typedText(e0.value()) + " to " + typedText(e1.value());
    const double half = s.lo / 2;
    if (s.kind == StageKind::Dac) {
        // At 0 the wanted output would be 0 too: the zone is open there.
        if (e0.sign() <= 0 || (e1 - exact(half)).sign() > 0)
            return refuse(
                Refusal::Kind::BadChain,
                name + ": a DAC's input must lie in its first Nyquist zone, above 0 and up to fs/2 = " +
                    typedText(half) + ", not " + band,
                k);
        return Product{1, 0};
    }
    if (e0.value() / half > 2 * kFarthestAlias / s.sampling.interleave)
        return refuse(Refusal::Kind::BadChain,
                      name + ": its sample rate is too far below the wanted band " + band, k);
    // The zone z holds [z·fs/2, (z + 1)·fs/2): found from the rounded quotient, then checked exactly.
    int z = static_cast<int>(std::floor(e0.value() / half));
    while (z > 0 && (e0 - times(z, half)).sign() < 0)
        --z;
    while ((e0 - times(z + 1, half)).sign() >= 0)
        ++z;
    if ((e1 - times(z + 1, half)).sign() > 0)
        return refuse(Refusal::Kind::BadChain,
                      name + ": the wanted band " + band + " straddles the Nyquist zone edge " +
                          typedText((z + 1) * half) + " (" + std::to_string(z + 1) +
                          "fs/2): its fold would land on itself",
                      k);
    const int steps = s.sampling.interleave;
    return z % 2 == 0 ? Product{1, -(z / 2) * steps} : Product{-1, (z + 1) / 2 * steps};
}

// The products of one clock's harmonic through the stages after it: a single frequency at each stage, so
// each product is a number, kept where the last lands in the output band.
struct ClockWalk {
    const ChainPlan& plan;
    const std::array<std::vector<LoTone>, kMaxStages>& tones;
    std::size_t clock = 0;
    int k = 0;
    int first = 0;
    double wantedOut = 0; // the wanted signal's power at the output, at the input band's centre
    std::array<PathStage, kMaxStages> stages{};
    std::vector<ClockResponse> found;

    void walk(int j, ExactSum f, double power, bool unknown)
    {
        const ChainRequest& q = plan.request;
        const int count = static_cast<int>(q.stages.size());
        if (j == count) {
            const double out = f.value();
            if (out < plan.outMin || out > plan.outMax)
                return;
            ClockResponse r{clock, k, first, count - first, stages, out, {}};
            if (unknown) {
                if (!q.countUnknown)
                    return;
            } else {
                const double s = wantedOut - power;
                if (!(s < q.floor))
                    return;
                r.level = {LevelKind::Known, s};
            }
            found.push_back(r);
            return;
        }
        const ChainStage& s = q.stages[static_cast<std::size_t>(j)];
        PathStage& st = stages[static_cast<std::size_t>(j)];
        st.kind = s.kind;
        auto next = [&](Product p, ExactSum out, const LoTone& tone) {
            if (out.sign() <= 0)
                return;
            StageLevel level = stageLevel(s, p, q.drive);
            if (level.kind == LevelKind::Negligible)
                return;
            if (tone.kind != LoSource::Kind::Tone && level.kind == LevelKind::Known)
                level.e -= tone.dbc;
            st.product = p;
            st.tone = tone.kind;
            st.toneMultiple = tone.multiple;
            const double v = out.value();
            const double after = level.c * power + level.e - (s.filter ? s.filter->at(v) : 0);
            walk(j + 1, out, after, unknown || level.kind == LevelKind::Unknown);
        };
        if (s.kind == StageKind::Adc) {
            // Each harmonic folded into the first zone: the alias nearest it, turned to lie above 0. N counts
            // the cores' clock steps, as in a path.
            const double fs = s.lo;
            const int steps = clockDivisor(s);
            st.divisor = steps;
            for (int m = 1; m <= highestHarmonic(s); ++m) {
                const ExactSum w = scaled(m, f);
                // As for a path: past the farthest alias a fold cannot be named, and its count no int holds.
                const double quotient = std::nearbyint(w.value() / fs);
                if (!(quotient <= kFarthestAlias))
                    continue;
                const int n = static_cast<int>(quotient);
                const ExactSum out = w - times(n, fs);
                if (out.sign() >= 0)
                    next({m, -n * steps}, out, tones[static_cast<std::size_t>(j)].front());
                else
                    next({-m, n * steps}, times(n, fs) - w, tones[static_cast<std::size_t>(j)].front());
            }
            return;
        }
        const bool last = j + 1 == count;
        for (const LoTone& tone : tones[static_cast<std::size_t>(j)])
            for (int m = -s.mx; m <= s.mx; ++m) {
                int nFrom = -s.nx, nTo = s.nx;
                if (last) {
                    // Only the LO harmonics that can put it into the band; a step past each end absorbs the
                    // rounding, the band check after is exact.
                    // Clamped as doubles before the cast: a far clock's quotient is past any int.
                    const double v = m * f.value();
                    const double low = std::ceil((plan.outMin - v) / tone.f) - 1;
                    const double high = std::floor((plan.outMax - v) / tone.f) + 1;
                    nFrom = low > nTo ? nTo + 1 : static_cast<int>(std::max<double>(nFrom, low));
                    nTo = high < nFrom ? nFrom - 1 : static_cast<int>(std::min<double>(nTo, high));
                }
                // m = 0 does not carry the clock (its output is the LO's alone), and another tone of the
                // LO's source with n = 0 is no product of that tone: neither is a clock response.
                if (m == 0)
                    continue;
                for (int n = nFrom; n <= nTo; ++n)
                    if (n != 0 || tone.kind == LoSource::Kind::Tone)
                        next({m, n}, scaled(m, f) + times(n, tone.f), tone);
            }
    }
};

} // namespace

tl::expected<std::vector<std::pair<double, double>>, Refusal> wantedBands(ChainRequest chain,
                                                                          std::size_t stages)
{
    std::vector<std::pair<double, double>> out{{chain.inMin, chain.inMax}};
    if (stages == 0)
        return out;
    chain.stages.resize(std::min(stages, chain.stages.size()));
    for (ChainStage& s : chain.stages) {
        s.mx = s.nx = 0;
        s.sampling.harmonics.clear();
        s.sampling.interleave = 1;
        s.source = {};
    }
    chain.clocks.clear();
    chain.outMin.reset();
    chain.outMax.reset();
    chain.limit = 1;
    const ChainOutcome planned = planChain(std::move(chain));
    if (!planned)
        return tl::unexpected(planned.error());
    const ChainPlan& plan = **planned;
    const ChainPath& wanted = plan.paths.front();
    for (int k = 0; k + 1 < wanted.stageCount; ++k)
        out.emplace_back(wanted.stages[static_cast<std::size_t>(k)].fMin,
                         wanted.stages[static_cast<std::size_t>(k)].fMax);
    out.emplace_back(plan.outMin, plan.outMax);
    return out;
}

std::string clockResponseText(const ChainPlan& plan, const ClockResponse& r)
{
    const ChainClock& c = plan.request.clocks[r.clock];
    std::string text =
        (c.name.empty() ? "clock " + std::to_string(r.clock + 1) : c.name) + '*' + std::to_string(r.k);
    for (int j = r.firstStage; j < r.firstStage + r.stageCount; ++j)
        text += '>' + stageTermText(r.stages[static_cast<std::size_t>(j)]);
    return text;
}

std::optional<ProductLevel> unfilteredPathLevel(const ChainRequest& q, std::span<const Product> products)
{
    // The same sum the walk makes without filters: s = (1 - w)·drive + the stages' gains less their levels.
    std::array<StageLevel, kMaxStages> levels{};
    bool unknown = false, wanted = true;
    for (std::size_t k = 0; k < products.size(); ++k) {
        levels[k] = stageLevel(q.stages[k], products[k], q.drive);
        wanted = wanted && products[k] == q.stages[k].wanted;
        if (levels[k].kind == LevelKind::Negligible ||
            (levels[k].kind == LevelKind::Unknown && !q.countUnknown))
            return std::nullopt;
        unknown = unknown || levels[k].kind == LevelKind::Unknown;
    }
    if (wanted)
        return ProductLevel{LevelKind::Known, 0.0};
    if (unknown)
        return ProductLevel{};
    double w = 1;
    std::array<double, kMaxStages> weight{};
    for (std::size_t k = products.size(); k-- > 0;) {
        weight[k] = w;
        w *= levels[k].c;
    }
    double s = (1 - w) * q.drive.value_or(0);
    for (std::size_t k = 0; k < products.size(); ++k)
        s += q.stages[k].gainDb - weight[k] * levels[k].e;
    if (!(s < q.floor))
        return std::nullopt;
    return ProductLevel{LevelKind::Known, s};
}

std::string stageTermText(const PathStage& stage)
{
    const Product& p = stage.product;
    if (stage.kind == StageKind::Mixer) {
        if (stage.tone == LoSource::Kind::Tone)
            return productText(p);
        return productText(p) + '@' + std::to_string(stage.toneMultiple) +
               (stage.tone == LoSource::Kind::Multiplier ? "fsyn" : "fpd");
    }
    // "F" the fundamental, "HDk" a harmonic; the clock as "2fs", or "3fs/4" off the full clock.
    const std::string signal = std::abs(p.m) == 1 ? "F" : "HD" + std::to_string(std::abs(p.m));
    const int g = std::gcd(std::abs(p.n), stage.divisor);
    std::string clock;
    if (p.n != 0) {
        clock = std::to_string(std::abs(p.n) / g) + "fs";
        if (stage.divisor / g != 1)
            clock += '/' + std::to_string(stage.divisor / g);
    }
    if (p.m == 0)
        return clock;
    if (p.n == 0)
        return p.m > 0 ? signal : '-' + signal;
    if (p.m > 0)
        return signal + (p.n > 0 ? '+' : '-') + clock;
    return (p.n > 0 ? clock : '-' + clock) + '-' + signal;
}

std::vector<LoTone> extraTones(const ChainStage& s)
{
    std::vector<LoTone> out;
    const LoSource& src = s.source;
    if (src.kind == LoSource::Kind::Multiplier) {
        for (const auto& [k, dbc] : src.leaks)
            out.push_back({k * src.synth, dbc, k, LoSource::Kind::Multiplier});
    } else if (src.kind == LoSource::Kind::Pll && src.pd > 0) {
        // The spur sits on the multiple nearest the LO, where the loop cannot filter it out.
        const double k = std::nearbyint(s.lo / src.pd);
        if (!(k >= 1 && k <= kFarthestAlias))
            return out;
        const double offset = std::fabs((exact(s.lo) - times(static_cast<int>(k), src.pd)).value());
        if (offset > 0 && offset < src.loopBw)
            out.push_back({k * src.pd, src.spurDbc, static_cast<int>(k), LoSource::Kind::Pll});
    }
    return out;
}

std::string pathText(const ChainPath& path)
{
    std::string text;
    for (int k = 0; k < path.stageCount; ++k) {
        if (k > 0)
            text += '>';
        text += stageTermText(path.stages[static_cast<std::size_t>(k)]);
    }
    return text;
}

namespace {

// Every clock's harmonics through the stages after it, against the wanted signal at the input band's
// centre: the wanted power where the clock couples less its dBc is the tone's power there.
void planClocks(ChainPlan& plan, const Walker& walker)
{
    const ChainRequest& q = plan.request;
    const double centre = q.inMin + (q.inMax - q.inMin) / 2;
    // The wanted signal's power after each stage (0: at the input), with its filters read at the centre.
    std::array<double, kMaxStages + 1> wanted{};
    wanted[0] = q.drive.value_or(0);
    double power = wanted[0] - (q.preselector ? q.preselector->at(centre) : 0);
    for (std::size_t j = 0; j < q.stages.size(); ++j) {
        const ChainStage& s = q.stages[j];
        const double f = valueAt(walker.wantedSlope[j], walker.wantedOffset[j], centre);
        power += s.gainDb - (s.filter ? s.filter->at(f) : 0);
        wanted[j + 1] = power;
    }
    for (std::size_t c = 0; c < q.clocks.size(); ++c) {
        const ChainClock& clock = q.clocks[c];
        for (std::size_t i = 0; i < clock.dbc.size(); ++i) {
            const int k = static_cast<int>(i + 1);
            ClockWalk w{plan, walker.tones, c, k, clock.after, power, {}, {}};
            const ExactSum f = times(k, clock.f);
            double tone = wanted[static_cast<std::size_t>(clock.after)] - clock.dbc[i];
            if (clock.after == 0 && q.preselector)
                tone -= q.preselector->at(f.value());
            w.walk(clock.after, f, tone, false);
            plan.clockResponses.insert(plan.clockResponses.end(), std::make_move_iterator(w.found.begin()),
                                       std::make_move_iterator(w.found.end()));
        }
    }
    std::stable_sort(plan.clockResponses.begin(), plan.clockResponses.end(),
                     [](const ClockResponse& x, const ClockResponse& y) {
                         const bool kx = x.level.kind == LevelKind::Known,
                                    ky = y.level.kind == LevelKind::Known;
                         if (kx != ky)
                             return kx;
                         return kx && x.level.suppression < y.level.suppression;
                     });
    // As many as the paths are listed, the strongest; the rest counted.
    if (plan.clockResponses.size() > q.limit) {
        plan.clockLeftOut = plan.clockResponses.size() - q.limit;
        plan.clockResponses.resize(q.limit);
    }
}

} // namespace

ChainOutcome planChain(ChainRequest request)
{
    if (const std::optional<Refusal> r = checkRequest(request))
        return tl::unexpected(*r);
    auto plan = std::make_shared<ChainPlan>();
    plan->request = std::move(request);
    // A stage filter that follows the IF is placed at the centre of the stage's wanted output.
    if (std::optional<Refusal> r = followsIfRefusal(plan->request.preselector, "the preselector"))
        return tl::unexpected(std::move(*r));
    {
        int a = 1;
        ExactSum b{};
        const double middle = plan->request.inMin + (plan->request.inMax - plan->request.inMin) / 2;
        for (std::size_t k = 0; k < plan->request.stages.size(); ++k) {
            ChainStage& s = plan->request.stages[k];
            if (s.kind != StageKind::Mixer) {
                auto wanted = convertersWanted(s, times(a, plan->request.inMin) + b,
                                               times(a, plan->request.inMax) + b, static_cast<int>(k));
                if (!wanted)
                    return tl::unexpected(std::move(wanted.error()));
                s.wanted = *wanted;
            }
            a *= s.wanted.m;
            b = scaled(s.wanted.m, b) + times(s.wanted.n, clockStep(s));
            if (!s.filter || s.filter->measured() || !s.filter->analytic().followsIf)
                continue;
            auto placed = filterAtCentre(*s.filter, valueAt(a, b, middle));
            if (!placed)
                return refuse(Refusal::Kind::BadValue,
                              "stage " + std::to_string(k + 1) + ": " + placed.error(), static_cast<int>(k));
            s.filter = *placed;
        }
    }
    const ChainRequest& q = plan->request;
    Walker walker(q, *plan);
    walker.stages = static_cast<int>(q.stages.size());

    // The wanted path: its output must stay above 0 over the whole band, stage by stage.
    int a = 1;
    ExactSum b{};
    for (int k = 0; k < walker.stages; ++k) {
        const auto i = static_cast<std::size_t>(k);
        const ChainStage& s = q.stages[i];
        a *= s.wanted.m;
        b = scaled(s.wanted.m, b) + times(s.wanted.n, clockStep(s));
        if (s.kind == StageKind::Dac)
            walker.holds[i].emplace(s.sampling.hold == Hold::Nrz ? s.lo : 2 * s.lo);
        walker.tones[i] = {LoTone{s.lo, 0, 0, LoSource::Kind::Tone}};
        if (s.kind == StageKind::Mixer)
            for (const LoTone& t : extraTones(s))
                walker.tones[i].push_back(t);
        walker.wantedSlope[i] = a;
        walker.wantedOffset[i] = b;
        if (!(valueAt(a, b, q.inMin) > 0 && valueAt(a, b, q.inMax) > 0))
            return refuse(Refusal::Kind::WantedAtZero,
                          "stage " + std::to_string(k + 1) + ": its wanted product " + productText(s.wanted) +
                              " has no positive output for every input of the band; choose the other sign",
                          k);
    }
    if (q.outMin) {
        plan->outMin = *q.outMin;
        plan->outMax = *q.outMax;
    } else {
        // Rounded outward, so that the wanted path's own outputs lie inside the band it defines.
        ExactSum e0 = times(a, q.inMin) + b;
        ExactSum e1 = times(a, q.inMax) + b;
        if (a < 0)
            std::swap(e0, e1);
        plan->outMin = e0.value();
        if ((e0 - exact(plan->outMin)).sign() < 0)
            plan->outMin = std::nextafter(plan->outMin, -HUGE_VAL);
        plan->outMax = e1.value();
        if ((e1 - exact(plan->outMax)).sign() > 0)
            plan->outMax = std::nextafter(plan->outMax, HUGE_VAL);
    }
    // The products each stage makes of what can reach it: an ADC's every alias up to its zone.
    double candidates = 1;
    double reach = q.inMax;
    for (const ChainStage& s : q.stages) {
        const double k = highestHarmonic(s);
        if (s.kind == StageKind::Adc)
            candidates *= 2 * k * (std::ceil(k * reach / clockStep(s)) + 1);
        else if (s.kind == StageKind::Dac)
            candidates *= 2 * k * (2 * s.sampling.images + 1);
        else
            candidates *= ((2 * s.mx + 1) * (2 * s.nx + 1) - 1) * (1 + double(extraTones(s).size()));
        reach = s.kind == StageKind::Adc   ? s.lo / 2
                : s.kind == StageKind::Dac ? k * reach + s.sampling.images * s.lo
                                           : std::max(s.mx, 1) * reach + std::max(s.nx, 1) * s.lo;
    }
    plan->candidates = static_cast<std::size_t>(std::min(candidates, 1e18));

    walker.walk(0, 1, ExactSum{}, Interval{{q.inMin, false}, {q.inMax, false}});
    if (walker.failure)
        return tl::unexpected(*walker.failure);

    std::sort_heap(walker.kept.begin(), walker.kept.end(), ranksBefore);
    plan->paths.reserve(walker.kept.size());
    for (Found& f : walker.kept) {
        walker.describe(f);
        plan->paths.push_back(std::move(f.path));
    }
    if (walker.strongestLeftOut)
        plan->leftOutLevel = walker.strongestLeftOut->path.level;
    if (walker.unknownLeftOut) {
        walker.describe(*walker.unknownLeftOut);
        plan->unknownLeftOut = std::move(walker.unknownLeftOut->path);
    }
    planClocks(*plan, walker);
    return plan;
}

} // namespace kalvo::plan
