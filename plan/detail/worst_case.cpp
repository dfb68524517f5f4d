#include "plan/detail/worst_case.h"

#include <algorithm>
#include <cmath>

namespace kalvo::plan {
namespace {

// Samples of a smooth piece before its minima are refined; the pieces already end where a curve turns. A
// chain adds several smooth filters read along lines of different slope, whose sum can hold two minima a
// twentieth of a piece apart: 24 samples were seen to miss one by 1e-3 dB.
constexpr int kSamples = 64;

struct Pieces {
    std::vector<double> x; // sorted ends of the pieces, x0 first and x1 last
    bool steps = false;
    bool smooth = false;
};

Pieces piecesOf(const LevelCurve& level, double x0, double x1)
{
    Pieces p;
    thread_local std::vector<double> fs;
    p.x = {x0};
    for (const CurveTerm& t : level.terms) {
        const Curve::Shape shape = t.curve->shape();
        p.steps = p.steps || shape == Curve::Shape::Steps;
        p.smooth = p.smooth || shape == Curve::Shape::Smooth;
        if (t.slope == 0)
            continue;
        const double fa = t.slope * x0 + t.offset;
        const double fb = t.slope * x1 + t.offset;
        fs.clear();
        t.curve->breakpoints(std::min(fa, fb), std::max(fa, fb), fs);
        // Each curve's points come in order: merged, not sorted.
        const std::size_t before = p.x.size();
        for (double f : fs)
            p.x.push_back(std::clamp((f - t.offset) / t.slope, x0, x1));
        if (t.slope < 0)
            std::reverse(p.x.begin() + static_cast<std::ptrdiff_t>(before), p.x.end());
        std::inplace_merge(p.x.begin(), p.x.begin() + static_cast<std::ptrdiff_t>(before), p.x.end());
    }
    p.x.push_back(x1);
    p.x.erase(std::unique(p.x.begin(), p.x.end()), p.x.end());
    return p;
}

// The level at the ends of the pieces of a curve that is straight or stepped between them: `ends[i]` the
// straight curves at x[i], `inner[i]` the stepped ones inside piece i. Each curve is read in one walk.
void piecewiseValues(const LevelCurve& level, const std::vector<double>& x, std::vector<double>& ends,
                     std::vector<double>& inner)
{
    thread_local std::vector<double> args, values;
    const std::size_t n = x.size();
    ends.assign(n, level.constant);
    inner.assign(n - 1, 0);
    for (const CurveTerm& t : level.terms) {
        const bool stepped = t.curve->shape() == Curve::Shape::Steps;
        const std::size_t count = stepped ? n - 1 : n;
        args.resize(count);
        values.resize(count);
        for (std::size_t i = 0; i < count; ++i)
            args[i] = t.slope * (stepped ? x[i] + (x[i + 1] - x[i]) / 2 : x[i]) + t.offset;
        t.curve->atEach(args, values);
        std::vector<double>& into = stepped ? inner : ends;
        for (std::size_t i = 0; i < count; ++i)
            into[i] += t.weight * values[i];
    }
}

// The value at x with the stepped curves read at `inner` (a point inside the same piece).
double valueAt(const LevelCurve& level, double x, double inner)
{
    double v = level.constant;
    for (const CurveTerm& t : level.terms) {
        const double at = t.curve->shape() == Curve::Shape::Steps ? inner : x;
        v += t.weight * t.curve->at(t.slope * at + t.offset);
    }
    return v;
}

void consider(Extreme& best, double value, double x)
{
    if (value < best.value)
        best = {value, x};
}

// Golden-section search for the minimum in [a, b] (of a piece where the stepped curves are constant).
Extreme refine(const LevelCurve& level, double a, double b, double inner, double tolerance)
{
    constexpr double r = 0.6180339887498949;
    double c = b - r * (b - a);
    double d = a + r * (b - a);
    double fc = valueAt(level, c, inner);
    double fd = valueAt(level, d, inner);
    for (int i = 0; i < 200 && b - a > tolerance; ++i) {
        if (fc <= fd) {
            b = d;
            d = c;
            fd = fc;
            c = b - r * (b - a);
            fc = valueAt(level, c, inner);
        } else {
            a = c;
            c = d;
            fc = fd;
            d = a + r * (b - a);
            fd = valueAt(level, d, inner);
        }
    }
    return fc <= fd ? Extreme{fc, c} : Extreme{fd, d};
}

// Bisection for where the value crosses `limit` between a (below when `belowAtA`) and b.
double crossing(const LevelCurve& level, double limit, double a, double b, bool belowAtA, double inner,
                double tolerance)
{
    for (int i = 0; i < 200 && b - a > tolerance; ++i) {
        const double m = a + (b - a) / 2;
        const bool below = valueAt(level, m, inner) < limit;
        (below == belowAtA ? a : b) = m;
    }
    return a + (b - a) / 2;
}

void append(std::vector<Stretch>& out, double from, double to)
{
    if (!out.empty() && from <= out.back().to)
        out.back().to = std::max(out.back().to, to);
    else
        out.push_back({from, to});
}

struct Bounds {
    double lower = -HUGE_VAL;
    double upper = HUGE_VAL;
};

// Values the level stays between on [x0, x1], from each curve's extremes alone (unbounded where a curve
// cannot tell them at once).
Bounds boundsOf(const LevelCurve& level, double x0, double x1)
{
    Bounds b{level.constant, level.constant};
    for (const CurveTerm& t : level.terms) {
        const double fa = t.slope * x0 + t.offset;
        const double fb = t.slope * x1 + t.offset;
        const std::optional<Curve::Range> range = t.curve->rangeOn(std::min(fa, fb), std::max(fa, fb));
        if (!range)
            return {};
        b.lower += t.weight * (t.weight > 0 ? range->min : range->max);
        b.upper += t.weight * (t.weight > 0 ? range->max : range->min);
    }
    return b;
}

// Where every curve but one is flat along the stretch, the worst is that one's extreme: no walk needed.
std::optional<Extreme> singleVaryingTerm(const LevelCurve& level, double x0, double x1)
{
    const CurveTerm* varying = nullptr;
    double flat = level.constant;
    for (const CurveTerm& t : level.terms) {
        const double fa = t.slope * x0 + t.offset;
        const double fb = t.slope * x1 + t.offset;
        if (t.slope == 0 || t.curve->flatOn(std::min(fa, fb), std::max(fa, fb))) {
            flat += t.weight * t.curve->at(fa);
        } else if (varying) {
            return std::nullopt;
        } else {
            varying = &t;
        }
    }
    if (!varying)
        return Extreme{flat, x0};
    const double fa = varying->slope * x0 + varying->offset;
    const double fb = varying->slope * x1 + varying->offset;
    const std::optional<Curve::Range> range = varying->curve->rangeOn(std::min(fa, fb), std::max(fa, fb));
    if (!range)
        return std::nullopt;
    const bool low = varying->weight > 0;
    const double f = low ? range->atMin : range->atMax;
    return Extreme{flat + varying->weight * (low ? range->min : range->max),
                   std::clamp((f - varying->offset) / varying->slope, x0, x1)};
}

} // namespace

double LevelCurve::at(double x) const
{
    return valueAt(*this, x, x);
}

double lowerBound(const LevelCurve& level, double x0, double x1)
{
    return boundsOf(level, x0, x1).lower;
}

Extreme minimumOf(const LevelCurve& level, double x0, double x1)
{
    if (!(x0 < x1))
        return {level.at(x0), x0};
    if (const std::optional<Extreme> quick = singleVaryingTerm(level, x0, x1))
        return *quick;
    const Pieces p = piecesOf(level, x0, x1);
    Extreme best{HUGE_VAL, x0};
    // The ends are read as they are too: a step that changes exactly there (an ideal filter's edge, which
    // passes) gives its own value, not the one inside the stretch.
    auto withEnds = [&](Extreme e) {
        consider(e, valueAt(level, x0, x0), x0);
        consider(e, valueAt(level, x1, x1), x1);
        return e;
    };
    if (!p.smooth) {
        thread_local std::vector<double> ends, inner;
        piecewiseValues(level, p.x, ends, inner);
        for (std::size_t i = 0; i + 1 < p.x.size(); ++i) {
            consider(best, ends[i] + inner[i], p.x[i]);
            consider(best, ends[i + 1] + inner[i], p.x[i + 1]);
        }
        return withEnds(best);
    }
    const double tolerance = (x1 - x0) * 1e-13;
    for (std::size_t i = 0; i + 1 < p.x.size(); ++i) {
        const double a = p.x[i];
        const double b = p.x[i + 1];
        // A piece whose curves cannot together go below the least found so far needs no samples.
        if (best.value != HUGE_VAL && lowerBound(level, a, b) >= best.value)
            continue;
        const double inner = a + (b - a) / 2;
        double previous = valueAt(level, a, inner);
        double current = valueAt(level, a + (b - a) / kSamples, inner);
        consider(best, previous, a);
        // A minimum just after the piece's start hides between the first two samples: a step into the
        // piece that goes down shows it, and only then is the first interval refined.
        if (previous <= current && valueAt(level, a + (b - a) / (kSamples * kSamples), inner) < previous) {
            const Extreme e = refine(level, a, a + (b - a) / kSamples, inner, tolerance);
            consider(best, e.value, e.x);
        }
        for (int k = 1; k <= kSamples; ++k) {
            const double x = a + (b - a) * k / kSamples;
            const double next =
                k < kSamples ? valueAt(level, a + (b - a) * (k + 1) / kSamples, inner) : HUGE_VAL;
            consider(best, current, x);
            if (current <= previous && current <= next) {
                const double lo = a + (b - a) * (k - 1) / kSamples;
                const double hi = k < kSamples ? a + (b - a) * (k + 1) / kSamples : b;
                const Extreme e = refine(level, lo, hi, inner, tolerance);
                consider(best, e.value, e.x);
            }
            previous = current;
            current = next;
        }
    }
    return withEnds(best);
}

std::vector<Stretch> stretchesBelow(const LevelCurve& level, double limit, double x0, double x1,
                                    double tolerance)
{
    std::vector<Stretch> out;
    if (!(x0 < x1)) {
        if (x0 == x1 && level.at(x0) < limit)
            out.push_back({x0, x1});
        return out;
    }
    const Pieces p = piecesOf(level, x0, x1);
    if (!p.smooth) { // every curve read in one walk; a piece crosses where its straight line does
        thread_local std::vector<double> ends, inner;
        piecewiseValues(level, p.x, ends, inner);
        for (std::size_t i = 0; i + 1 < p.x.size(); ++i) {
            const double a = p.x[i], b = p.x[i + 1];
            const double va = ends[i] + inner[i], vb = ends[i + 1] + inner[i];
            const bool belowA = va < limit, belowB = vb < limit;
            if (!belowA && !belowB)
                continue;
            const double edge =
                belowA == belowB ? a : std::clamp(a + (limit - va) / (vb - va) * (b - a), a, b);
            append(out, belowA ? a : edge, belowA && !belowB ? edge : b);
        }
        return out;
    }
    for (std::size_t i = 0; i + 1 < p.x.size(); ++i) {
        const double a = p.x[i];
        const double b = p.x[i + 1];
        // A smooth piece wholly above or wholly below the limit, by its curves' bounds, needs no samples.
        if (p.smooth) {
            const Bounds bounds = boundsOf(level, a, b);
            if (bounds.lower >= limit)
                continue;
            if (bounds.upper < limit) {
                append(out, a, b);
                continue;
            }
        }
        const double inner = a + (b - a) / 2;
        const int samples = p.smooth ? kSamples : 1;
        double xa = a;
        double va = valueAt(level, a, inner);
        for (int k = 1; k <= samples; ++k) {
            const double xb = k == samples ? b : a + (b - a) * k / samples;
            const double vb = valueAt(level, xb, inner);
            const bool belowA = va < limit;
            const bool belowB = vb < limit;
            if (belowA || belowB) {
                double from = xa;
                double to = xb;
                if (belowA != belowB) {
                    // A straight piece crosses where the line does; a smooth one is bisected.
                    const double edge = p.smooth
                                            ? crossing(level, limit, xa, xb, belowA, inner, tolerance)
                                            : std::clamp(xa + (limit - va) / (vb - va) * (xb - xa), xa, xb);
                    (belowA ? to : from) = edge;
                }
                append(out, from, to);
            }
            xa = xb;
            va = vb;
        }
    }
    return out;
}

bool insideData(const LevelCurve& level, double x0, double x1)
{
    return std::all_of(level.terms.begin(), level.terms.end(), [&](const CurveTerm& t) {
        return t.curve->inside(t.slope * x0 + t.offset) && t.curve->inside(t.slope * x1 + t.offset);
    });
}

} // namespace kalvo::plan
