#include "plan/if_search.h"

#include "plan/exact_sum.h"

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

// Where product `p` of band `b` reaches the IF channel. With the LO over [r0 + t·x, r1 + t·x] and the
// interferer anywhere in [r0, r1], i·r + s·j·l covers [A, B] with A and B straight in x; its magnitude
// covers [max(0, A, -B), max(-A, B)], which meets [x - h, x + h] when all of 0, A and -B are at most
// x + h and one of -A and B is at least x - h.
void addBlocked(const IfBand& b, int index, const Term& p, std::vector<Blocked>& out)
{
    const int t = b.side == Side::Low ? -1 : 1;
    const int k = p.sign * p.j * t;
    const ExactSum h = exact(b.bandwidth / 2);
    const ExactSum a = p.sign > 0 ? times(p.i + p.j, b.r0) : times(p.i, b.r0) - times(p.j, b.r1);
    const ExactSum bb = p.sign > 0 ? times(p.i + p.j, b.r1) : times(p.i, b.r1) - times(p.j, b.r0);
    const Interval reachable =
        meet(meet(atMostZero(-1, -h), atMostZero(k - 1, a - h)), atLeastZero(k + 1, bb + h));
    if (reachable.empty())
        return;
    const Bound by{Bound::Kind::Product, index, p.i, p.sign * p.j};
    for (const Interval side : {atMostZero(k + 1, a - h), atLeastZero(k - 1, bb + h)}) {
        const Interval blocked = meet(reachable, side);
        if (!blocked.empty())
            out.push_back({blocked.lo, blocked.hi, by});
    }
}

template <class Visit> void forEachTerm(const IfBand& b, int order, double floor, Visit visit)
{
    auto visitSigns = [&](int i, int j) {
        if (i == 0 && j == 0)
            return;
        visit(Term{i, j, 1});
        // The difference of the first harmonics is the wanted IF itself.
        if (i > 0 && j > 0 && !(i == 1 && j == 1))
            visit(Term{i, j, -1});
    };
    if (!b.table) {
        for (int i = 0; i <= order; ++i)
            for (int j = 0; j <= order; ++j)
                visitSigns(i, j);
        return;
    }
    const auto& rows = b.table->rows;
    for (int i = 0; i <= kHighestUsedHarmonic && i < static_cast<int>(rows.size()); ++i) {
        const auto& row = rows[static_cast<std::size_t>(i)];
        for (int j = 0; j <= kHighestUsedHarmonic && j < static_cast<int>(row.size()); ++j) {
            const double level = row[static_cast<std::size_t>(j)];
            if (level < kNegligible && level < floor)
                visitSigns(i, j);
        }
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
        const Interval loAtZero = atMostZero(b.side == Side::Low ? -1 : 1, exact(b.r0));
        if (!loAtZero.empty())
            blocked.push_back({loAtZero.lo, loAtZero.hi, {Bound::Kind::LoAtZero, index, 0, 0}});
        forEachTerm(b, in.order, in.floor, [&](const Term& p) { addBlocked(b, index, p, blocked); });
    }
    result.zones = cleanRanges(in.ifMin, in.ifMax, blocked);
    return result;
}

} // namespace kalvo::plan
