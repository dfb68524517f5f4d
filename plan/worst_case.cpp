/*
 * Evaluates a weighted sum of curves, each read at a frequency linear in x, and finds its minimum
 * over an interval or the stretches where it lies below a limit. Both searches first cut the
 * interval at the curves' breakpoints, so a stepped curve is constant inside a piece and can be
 * read at the piece's middle. Pieces without a smooth curve are settled from their two ends; the
 * others are sampled and then refined by golden section or bisection. Pieces are visited in
 * ascending x, which the merging of neighbouring stretches relies on.
 */
#include "plan/worst_case.h"

#include <algorithm>
#include <cmath>

namespace kalvo::plan {
namespace {

// Samples of a smooth piece before its minima are refined; the pieces already end where a curve turns.
constexpr int kSamples = 24;

struct Pieces {
    std::vector<double> x; // sorted ends of the pieces, x0 first and x1 last
    bool steps = false;
    // One smooth term is enough to have the whole interval sampled, since the sum is then no
    // longer straight between breakpoints.
    bool smooth = false;
};

// A breakpoint f of a curve read at slope * x + offset lies at x = (f - offset) / slope: with
// slope -2 and offset 100, a breakpoint at 80 cuts the interval at x = 10.
Pieces piecesOf(const LevelCurve& level, double x0, double x1)
{
    Pieces p;
    // Kept per thread so that repeated calls reuse its memory; it must be cleared for each term,
    // or one curve's breakpoints would be mapped with another's slope.
    thread_local std::vector<double> fs;
    p.x = {x0, x1};
    for (const CurveTerm& t : level.terms) {
        const Curve::Shape shape = t.curve->shape();
        p.steps = p.steps || shape == Curve::Shape::Steps;
        p.smooth = p.smooth || shape == Curve::Shape::Smooth;
        // Such a curve is read at one fixed frequency, so it cuts nothing, and its slope could not
        // be divided by below.
        if (t.slope == 0)
            continue;
        const double fa = t.slope * x0 + t.offset;
        const double fb = t.slope * x1 + t.offset;
        fs.clear();
        // A negative slope makes fa the larger end, hence the ordering.
        t.curve->breakpoints(std::min(fa, fb), std::max(fa, fb), fs);
        // Rounding in the division may land just outside the interval, so the result is pulled
        // back to its ends.
        for (double f : fs)
            p.x.push_back(std::clamp((f - t.offset) / t.slope, x0, x1));
    }
    std::sort(p.x.begin(), p.x.end());
    p.x.erase(std::unique(p.x.begin(), p.x.end()), p.x.end());
    return p;
}

// The value at x with the stepped curves read at `inner` (a point inside the same piece).
double valueAt(const LevelCurve& level, double x, double inner)
{
    double v = level.constant;
    for (const CurveTerm& t : level.terms) {
        // At an end shared by two pieces a stepped curve has a value on either side; reading it at
        // the inner point takes the one that belongs to this piece.
        const double at = t.curve->shape() == Curve::Shape::Steps ? inner : x;
        v += t.weight * t.curve->at(t.slope * at + t.offset);
    }
    return v;
}

void consider(Extreme& best, double value, double x)
{
    // The strict comparison keeps the earliest x among equal values.
    if (value < best.value)
        best = {value, x};
}

// Golden-section search for the minimum in [a, b] (of a piece where the stepped curves are constant).
Extreme refine(const LevelCurve& level, double a, double b, double inner, double tolerance)
{
    // r satisfies r * r = 1 - r, so after each cut one of the old inner points already sits where
    // a new one is needed, and a round costs a single evaluation.
    constexpr double r = 0.6180339887498949;
    double c = b - r * (b - a);
    double d = a + r * (b - a);
    double fc = valueAt(level, c, inner);
    double fd = valueAt(level, d, inner);
    // The round limit ends the loop where neighbouring doubles lie further apart than the
    // tolerance.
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

// Expects stretches in ascending order; one that starts at or before the last end extends it, so
// 1..3 followed by 3..5 becomes 1..5.
void append(std::vector<Stretch>& out, double from, double to)
{
    if (!out.empty() && from <= out.back().to)
        out.back().to = std::max(out.back().to, to);
    else
        out.push_back({from, to});
}

} // namespace

double LevelCurve::at(double x) const
{
    return valueAt(*this, x, x);
}

Extreme minimumOf(const LevelCurve& level, double x0, double x1)
{
    // Written as a negation so that NaN ends leave here as well as empty and reversed intervals.
    if (!(x0 < x1))
        return {level.at(x0), x0};
    const Pieces p = piecesOf(level, x0, x1);
    Extreme best{HUGE_VAL, x0};
    const double tolerance = (x1 - x0) * 1e-13;
    for (std::size_t i = 0; i + 1 < p.x.size(); ++i) {
        const double a = p.x[i];
        const double b = p.x[i + 1];
        const double inner = a + (b - a) / 2;
        // With no smooth curve the sum is a straight line inside the piece, so its minimum is at
        // an end.
        if (!p.smooth) {
            consider(best, valueAt(level, a, inner), a);
            consider(best, valueAt(level, b, inner), b);
            continue;
        }
        double previous = valueAt(level, a, inner);
        double current = valueAt(level, a + (b - a) / kSamples, inner);
        consider(best, previous, a);
        for (int k = 1; k <= kSamples; ++k) {
            const double x = a + (b - a) * k / kSamples;
            // Infinity past the last sample lets the piece's end qualify as a local minimum and be
            // refined from its left side alone.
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
    return best;
}

std::vector<Stretch> stretchesBelow(const LevelCurve& level, double limit, double x0, double x1,
                                    double tolerance)
{
    std::vector<Stretch> out;
    if (!(x0 < x1)) {
        // A single point below the limit is reported as a stretch of zero length; a reversed
        // interval yields nothing.
        if (x0 == x1 && level.at(x0) < limit)
            out.push_back({x0, x1});
        return out;
    }
    const Pieces p = piecesOf(level, x0, x1);
    for (std::size_t i = 0; i + 1 < p.x.size(); ++i) {
        const double a = p.x[i];
        const double b = p.x[i + 1];
        const double inner = a + (b - a) / 2;
        const int samples = p.smooth ? kSamples : 1;
        double xa = a;
        double va = valueAt(level, a, inner);
        for (int k = 1; k <= samples; ++k) {
            // The last sample is b itself rather than a computed value, so that neighbouring
            // pieces meet exactly and append can join them.
            const double xb = k == samples ? b : a + (b - a) * k / samples;
            const double vb = valueAt(level, xb, inner);
            const bool belowA = va < limit;
            const bool belowB = vb < limit;
            if (belowA || belowB) {
                double from = xa;
                double to = xb;
                // With values 50 at x = 10 and 70 at x = 20 and a limit of 60, the edge is 10 + 10
                // / 20 * 10 = 15 and the stretch 10..15. The two values differ here, so the
                // division is sound.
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

// Frequencies are linear in x, so those at x0 and x1 enclose all between them, and testing the two
// ends is enough where a curve's data is one unbroken range.
bool insideData(const LevelCurve& level, double x0, double x1)
{
    return std::all_of(level.terms.begin(), level.terms.end(), [&](const CurveTerm& t) {
        return t.curve->inside(t.slope * x0 + t.offset) && t.curve->inside(t.slope * x1 + t.offset);
    });
}

} // namespace kalvo::plan
