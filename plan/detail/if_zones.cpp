#include "plan/detail/if_zones.h"

#include "plan/detail/exact_sum.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kalvo::plan {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

struct Interval {
    double lo = -kInf;
    double hi = kInf;
    bool empty() const { return !(lo <= hi); }
};

Interval meet(Interval a, Interval b)
{
    return {std::max(a.lo, b.lo), std::min(a.hi, b.hi)};
}

// The IFs x with c·x + d <= 0.
Interval atMostZero(int c, ExactSum d)
{
    if (c == 0)
        return d.sign() <= 0 ? Interval{} : Interval{kInf, -kInf};
    const double root = rootOf(c, d);
    return c > 0 ? Interval{-kInf, root} : Interval{root, kInf};
}

Interval atLeastZero(int c, ExactSum d)
{
    return atMostZero(-c, -d);
}

struct Term {
    int i;    // |M|, the interferer's harmonic
    int j;    // |N|, the LO's harmonic
    int sign; // +1: i·r + j·l, -1: i·r - j·l
};

enum class Branch { Both, Positive, Negative };

// Where product `p` of band `b` reaches the IF channel. With the LO over [r0 + t·x, r1 + t·x] and the
// interferer anywhere in [r0, r1], i·r + s·j·l covers [A, B] with A and B straight in x; its magnitude
// covers [max(0, A, -B), max(-A, B)], which meets [x - h, x + h] when all of 0, A and -B are at most
// x + h and one of -A and B is at least x - h.
// `branch` keeps only where i·r + s·j·l itself (Positive) or its negative (Negative) lands in the channel.
void addBlocked(const IfBand& b, const Term& p, Branch branch, Bound by, std::vector<Blocked>& out)
{
    const int t = b.side == Side::Low ? -1 : 1;
    const int k = p.sign * p.j * t;
    const ExactSum h = exact(b.bandwidth / 2);
    // The LO range runs with the band (LO = f ± IF) or, at the sum (LO = IF - f), against it.
    const bool together = (p.sign > 0) != (b.side == Side::Sum);
    const ExactSum a = together ? times(p.i + p.j, b.r0) : times(p.i, b.r0) - times(p.j, b.r1);
    const ExactSum bb = together ? times(p.i + p.j, b.r1) : times(p.i, b.r1) - times(p.j, b.r0);
    const Interval reachable =
        meet(meet(atMostZero(-1, -h), atMostZero(k - 1, a - h)), atLeastZero(k + 1, bb + h));
    if (reachable.empty())
        return;
    const Interval negative = atMostZero(k + 1, a - h);   // -A >= x - h
    const Interval positive = atLeastZero(k - 1, bb + h); // B >= x - h
    for (const auto& [side, which] :
         {std::pair{negative, Branch::Negative}, std::pair{positive, Branch::Positive}}) {
        if (branch != Branch::Both && branch != which)
            continue;
        const Interval blocked = meet(reachable, side);
        if (!blocked.empty())
            out.push_back({blocked.lo, blocked.hi, by});
    }
}

// Every product of band `b` that counts as a spur, by the rule of the fixed-LO plan: its level from the
// band's table (scaled to the drive) against the floor; a product without a known level up to the order.
template <class Visit> void forEachTerm(const IfBand& b, const IfSearchInputs& in, Visit visit)
{
    const LevelSettings settings{b.table.get(), in.drive, in.floor, in.countUnknown};
    auto countsAt = [&](int i, int j) {
        const ProductLevel level = levelOf(b.table.get(), i, j, in.drive);
        if (level.kind == LevelKind::Unknown)
            return (in.countUnknown || !b.table) && i <= in.order && j <= in.order;
        return counts(level, settings);
    };
    for (int i = 0; i <= kHighestUsedHarmonic; ++i)
        for (int j = 0; j <= kHighestUsedHarmonic; ++j) {
            if ((i == 0 && j == 0) || !countsAt(i, j))
                continue;
            visit(Term{i, j, 1});
            if (i > 0 && j > 0)
                visit(Term{i, j, -1});
        }
}

bool finiteForHarmonics(double v)
{
    return std::fabs(v) <= std::numeric_limits<double>::max() / (8 * (kHighestUsedHarmonic + 1));
}

} // namespace

IfSearchResult searchIf(const IfSearchInputs& in)
{
    IfSearchResult result;
    if (in.bands.empty()) {
        result.error = IfSearchError::NoBand;
        return result;
    }
    if (in.order < 0 || in.order > kHighestUsedHarmonic) {
        result.error = IfSearchError::BadOrder;
        return result;
    }
    if (!finiteForHarmonics(in.ifMin) || !finiteForHarmonics(in.ifMax) || in.ifMin > in.ifMax) {
        result.error = IfSearchError::BadIfRange;
        return result;
    }
    std::vector<Blocked> blocked;
    blocked.reserve(512);
    for (std::size_t k = 0; k < in.bands.size(); ++k) {
        const IfBand& b = in.bands[k];
        if (!finiteForHarmonics(b.r0) || !finiteForHarmonics(b.r1) || !finiteForHarmonics(b.bandwidth) ||
            b.r0 > b.r1 || b.bandwidth < 0) {
            result.error = IfSearchError::BadBand;
            result.badBand = static_cast<int>(k);
            return result;
        }
        const int index = static_cast<int>(k);
        // An IF at which the LO range would reach zero cannot tune the band.
        const Interval loAtZero = b.side == Side::Sum ? atMostZero(1, exact(-b.r1))
                                                      : atMostZero(b.side == Side::Low ? -1 : 1, exact(b.r0));
        if (!loAtZero.empty())
            blocked.push_back({loAtZero.lo, loAtZero.hi, {Bound::Kind::LoAtZero, index, 0, 0}});
        forEachTerm(b, in, [&](const Term& p) {
            if (p.i == 1 && p.j == 1 && p.sign > 0 && b.side == Side::Sum)
                return; // r + l: at the sum only the tuned channel itself, the wanted response
            if (p.i == 1 && p.j == 1 && p.sign < 0) {
                // r - l: one sign is the tuned channel itself (the wanted response), the other its image
                // at f + 2·IF (high side) or f - 2·IF (low side), which blocks like any other product; at the
                // sum, r - l = IF is the image (f = 2·IF - f_t... above the band) and l - r never lands.
                addBlocked(b, p, b.side == Side::Low ? Branch::Negative : Branch::Positive,
                           {Bound::Kind::Image, index, 1, -1}, blocked);
                return;
            }
            addBlocked(b, p, Branch::Both, {Bound::Kind::Product, index, p.i, p.sign * p.j}, blocked);
        });
    }
    result.zones = cleanRanges(in.ifMin, in.ifMax, blocked);
    return result;
}

} // namespace kalvo::plan
