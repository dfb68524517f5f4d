#include "plan/chain.h"

#include "plan/detail/exact_sum.h"
#include "plan/detail/segments.h"
#include "plan/detail/worst_case.h"
#include "plan/plan_text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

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

StageLevel stageLevel(const ChainStage& stage, const Product& p, std::optional<double> drive)
{
    const int i = std::abs(p.m);
    const int j = std::abs(p.n);
    if (i == 1 && j == 1)
        return {LevelKind::Known, 1, stage.gainDb};
    const std::optional<double> t = stage.levels ? stage.levels->at(i, j) : std::nullopt;
    if (!t || std::isnan(*t))
        return {};
    if (*t >= kNegligible)
        return {LevelKind::Negligible};
    if (drive && stage.levels->pinRef)
        return {LevelKind::Known, i, -*t - (i - 1) * *stage.levels->pinRef + stage.gainDb};
    return {LevelKind::Known, 1, -*t + stage.gainDb};
}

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
    std::optional<Refusal> failure;
    // The strongest paths so far, the weakest of them on top of the heap; the rest only counted.
    std::vector<Found> kept;
    std::optional<Found> strongestLeftOut;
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
        if (!strongestLeftOut || ranksBefore(f, *strongestLeftOut))
            strongestLeftOut = std::move(f);
    }

    void walk(int k, int a, ExactSum b, Interval in)
    {
        const ChainStage& s = q.stages[static_cast<std::size_t>(k)];
        const bool last = k + 1 == stages;
        // The wanted product is looked at even where the limits leave it out.
        const int mLimit = std::max(s.mx, 1);
        const int nLimit = std::max(s.nx, 1);
        int nFirst = -nLimit;
        int nLast = nLimit;
        for (int m = -mLimit; m <= mLimit; ++m) {
            if (failure)
                return;
            if (q.cancel && q.cancel->load(std::memory_order_relaxed)) {
                failure = Refusal{Refusal::Kind::Cancelled, -1, "the plan was cancelled"};
                return;
            }
            if (last) {
                // Only the LO harmonics that can put this input harmonic's output into the band.
                const double u = m * valueAt(a, b, in.lo.x);
                const double v = m * valueAt(a, b, in.hi.x);
                const double low = (plan.outMin - std::max(u, v)) / s.lo;
                const double high = (plan.outMax - std::min(u, v)) / s.lo;
                // A step past each end absorbs the rounding of the bounds; the band check below is exact.
                nFirst =
                    static_cast<int>(std::clamp(std::ceil(low) - 1, double(-nLimit), double(nLimit) + 1));
                nLast =
                    static_cast<int>(std::clamp(std::floor(high) + 1, double(-nLimit) - 1, double(nLimit)));
            }
            for (int n = nFirst; n <= nLast; ++n) {
                if ((m == 0 && n == 0) ||
                    ((std::abs(m) > s.mx || std::abs(n) > s.nx) && Product{m, n} != s.wanted))
                    continue;
                const int a2 = m * a;
                const ExactSum b2 = scaled(m, b) + times(n, s.lo);
                Interval narrowed = in;
                if (!keep(narrowed, a2, b2, true, k, 0))
                    continue;
                if (last && (!keep(narrowed, a2, b2 - exact(plan.outMin), false, k, plan.outMin) ||
                             !keep(narrowed, -a2, exact(plan.outMax) - b2, false, k, plan.outMax)))
                    continue;
                // A negligible product drops every path through it, and so does an unknown one where
                // unknown levels do not count: the rest of the walk is skipped.
                const StageLevel level = stageLevel(s, {m, n}, q.drive);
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
            path.wanted = path.wanted && products[i] == s.wanted;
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
            std::array<CurveTerm, 2 * kMaxStages + 1> terms{};
            std::size_t count = 0;
            for (int k = 0; k < stages; ++k) {
                const auto i = static_cast<std::size_t>(k);
                const ChainStage& s = q.stages[i];
                constant += s.gainDb - weight[i] * levels[i].e;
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
            const Extreme worst = minimumOf(curve, path.finMin, path.finMax);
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
    // The largest frequency any stage can put out, to see that no sum overflows.
    double reach = q.inMax;
    for (std::size_t k = 0; k < q.stages.size(); ++k) {
        const ChainStage& s = q.stages[k];
        const std::string name = "stage " + std::to_string(k + 1);
        if (s.mx < 0 || s.mx > kHighestHarmonic || s.nx < 0 || s.nx > kHighestHarmonic)
            return Refusal{Kind::HarmonicLimit, int(k),
                           name + ": Mx and Nx must be whole numbers from 0 to 9 (Mx " +
                               std::to_string(s.mx) + ", Nx " + std::to_string(s.nx) + ")"};
        if (std::abs(s.wanted.m) != 1 || std::abs(s.wanted.n) != 1)
            return Refusal{Kind::BadChain, int(k),
                           name + ": the wanted product must be (1,1), (1,-1), (-1,1) or (-1,-1), not " +
                               productText(s.wanted)};
        if (!std::isfinite(s.lo) || !std::isfinite(s.gainDb))
            return Refusal{Kind::NonFinite, int(k), name + ": the LO and gain must be finite numbers"};
        if (!(s.lo > 0))
            return Refusal{Kind::BadChain, int(k), name + ": the LO must be above 0, not " + typedText(s.lo)};
        reach = std::max(1, s.mx) * reach + std::max(1, s.nx) * s.lo;
        if (!std::isfinite(reach))
            return Refusal{Kind::NonFinite, int(k),
                           name + ": its products reach frequencies too large to calculate with"};
    }
    return std::nullopt;
}

} // namespace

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

std::string pathText(const ChainPath& path)
{
    std::string text;
    for (int k = 0; k < path.stageCount; ++k) {
        if (k > 0)
            text += '>';
        text += productText(path.stages[static_cast<std::size_t>(k)].product);
    }
    return text;
}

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
            a *= s.wanted.m;
            b = scaled(s.wanted.m, b) + times(s.wanted.n, s.lo);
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
        b = scaled(s.wanted.m, b) + times(s.wanted.n, s.lo);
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
    plan->candidates = 1;
    for (const ChainStage& s : q.stages)
        plan->candidates *= static_cast<std::size_t>((2 * s.mx + 1) * (2 * s.nx + 1) - 1);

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
    return plan;
}

} // namespace kalvo::plan
