/*
 * Takes a receiver tuned over r0 to r1 and finds at which tuned frequencies f_t unwanted mixer
 * products fall into its channel. planTune checks the request, then walks the products m·f + n·LO
 * up to Mx and Nx and turns each condition on a product into a line a·f_t + c <= 0. atMostZero
 * solves such a line to a closed stretch of f_t, and intersect joins several conditions. A filter
 * preselector has no straight edges, so there the stretches are found by sampling instead. What is
 * found goes into the plan as birdies and responses, and into one blocked list from which the
 * plan's ranges are made last.
 */
#include "plan/tuning.h"

#include "engine/input_parse.h"
#include "plan/detail/exact_sum.h"
#include "plan/detail/segments.h"
#include "plan/plan_text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace kalvo::plan {
namespace {

tl::unexpected<Refusal> refuse(Refusal::Kind kind, std::string text)
{
    return tl::unexpected(Refusal{kind, -1, std::move(text)});
}

// a·f_t + c as an exact line in the tuned frequency.
struct Line {
    int a = 0;
    ExactSum c;
};

// The f_t of [from, to] with a·f_t + c <= 0: one closed interval, or none.
std::optional<Stretch> atMostZero(const Line& line, double from, double to)
{
    // Signs are taken on the exact sum, so a line that just touches zero at an end of the range is
    // decided without rounding.
    auto sign = [&](double f) { return (times(line.a, f) + line.c).sign(); };
    if (line.a == 0)
        return line.c.sign() <= 0 ? std::optional(Stretch{from, to}) : std::nullopt;
    // The root is a rounded double and may land outside the range, hence the clamp. It only places
    // an end; whether a stretch exists at all is settled by the signs at from and to.
    const double root = std::clamp(rootOf(line.a, line.c), from, to);
    if (line.a > 0) { // holds up to the root
        if (sign(from) > 0)
            return std::nullopt;
        return Stretch{from, sign(to) <= 0 ? to : root};
    }
    if (sign(to) > 0)
        return std::nullopt;
    return Stretch{sign(from) <= 0 ? from : root, to};
}

std::optional<Stretch> intersect(std::optional<Stretch> a, std::optional<Stretch> b)
{
    // The comparison is strict, so two stretches that share a single point still give a stretch
    // with from equal to to.
    if (!a || !b || std::max(a->from, b->from) > std::min(a->to, b->to))
        return std::nullopt;
    return Stretch{std::max(a->from, b->from), std::min(a->to, b->to)};
}

// The geometry of one receiver: channel edges, LO offset, wanted product.
struct Receiver {
    // Held by reference: the request must outlive the receiver and stay at the same address.
    const TuneRequest& q;
    int lambda; // LO = lambda·f_t + sigma·x
    int sigma;
    ExactSum low; // the channel with its guard, for responses
    ExactSum high;
    ExactSum birdieLow; // the channel alone, for birdies
    ExactSum birdieHigh;

    explicit Receiver(const TuneRequest& request)
        : q(request), lambda(loLaw(request.side).ftSlope), sigma(loLaw(request.side).ifSign),
          low(exact(request.ifCentre) - exact(request.bandwidth / 2) - exact(request.guard)),
          high(exact(request.ifCentre) + exact(request.bandwidth / 2) + exact(request.guard)),
          birdieLow(exact(request.ifCentre) - exact(request.bandwidth / 2)),
          birdieHigh(exact(request.ifCentre) + exact(request.bandwidth / 2))
    {
    }

    // N·LO(f_t) = n·lambda·f_t + n·sigma·x, whose constant part is this.
    ExactSum loPart(int n) const { return times(n * sigma, q.ifCentre); }

    // The band edge from channel edge C, e(f_t) = (C - n·sigma·x - n·lambda·f_t) / m, against
    // P(f_t) = pa·f_t + p0: "e <= P" (or "e >= P") as a line that is at most zero where it holds.
    Line edgeAgainst(const Product& p, const ExactSum& channelEdge, int pa, double p0, bool atMost) const
    {
        // numerator - m·P = (C - n·sigma·x - m·p0) - (n·lambda + m·pa)·f_t; its sign over m's decides.
        const int s = (p.m > 0) == atMost ? 1 : -1;
        const ExactSum c = channelEdge - loPart(p.n) - times(p.m, p0);
        // With the LO at f - IF, IF 10 and a channel of 9 to 11, take m = -1, n = 1 and "low edge
        // <= 95". The channel edge is 11, s is -1, and c is 11 + 10 + 95 = 116, so the line is f_t
        // - 116 <= 0. Checked directly, the band's low edge is f_t - 21, which is at most 95 up to
        // f_t = 116.
        return {-s * (p.n * lambda + p.m * pa), s > 0 ? c : -c};
    }
};

// Where the band of a product with m != 0 meets (0, inf) and, for the ideal preselectors, the preselector.
std::optional<Stretch> responseStretch(const Receiver& rx, const Product& p, bool withPreselector)
{
    const TuneRequest& q = rx.q;
    // The band's low edge comes from the channel's low edge when m > 0, from its high edge when m < 0.
    const ExactSum& lowEdge = p.m > 0 ? rx.low : rx.high;
    const ExactSum& highEdge = p.m > 0 ? rx.high : rx.low;
    // A band that lies partly below zero still counts, since its high edge alone has to reach 0.
    std::optional<Stretch> s = atMostZero(rx.edgeAgainst(p, highEdge, 0, 0, false), q.r0, q.r1); // high >= 0
    if (!withPreselector)
        return s;
    const Preselector& pre = q.preselector;
    if (pre.kind == Preselector::Kind::Fixed) {
        // A missing edge falls back to the matching end of the tuning range. The band then
        // overlaps F1 to F2 when its low edge is at most F2 and its high edge at least F1;
        // touching is enough.
        const double f1 = pre.f1.value_or(q.r0);
        const double f2 = pre.f2.value_or(q.r1);
        s = intersect(s, atMostZero(rx.edgeAgainst(p, lowEdge, 0, f2, true), q.r0, q.r1));
        return intersect(s, atMostZero(rx.edgeAgainst(p, highEdge, 0, f1, false), q.r0, q.r1));
    }
    // Tracking: the window f_t ± W/2 (W/2 is exact).
    s = intersect(s, atMostZero(rx.edgeAgainst(p, lowEdge, 1, pre.width / 2, true), q.r0, q.r1));
    return intersect(s, atMostZero(rx.edgeAgainst(p, highEdge, 1, -pre.width / 2, false), q.r0, q.r1));
}

// A tone (m = 0) or a birdie: (m + n·lambda)·f_t + n·sigma·x within [low, high].
std::optional<Stretch> inChannel(const Receiver& rx, const Product& p, const ExactSum& low,
                                 const ExactSum& high)
{
    const int a = p.m + p.n * rx.lambda;
    const ExactSum c = rx.loPart(p.n);
    // Each limit is one line: a·f_t + c - high <= 0 and low - c - a·f_t <= 0. When a is 0 the
    // product does not move with tuning, so the answer is the whole range or nothing.
    const auto below = atMostZero({a, c - high}, rx.q.r0, rx.q.r1);
    return intersect(below, atMostZero({-a, low - c}, rx.q.r0, rx.q.r1));
}

// A filter preselector: the stretches of `within` where S + min A(band) - A(f_t) is below the floor, and
// the worst of it there, by samples refined by bisection.
struct Counted {
    std::vector<Stretch> stretches;
    double worst = HUGE_VAL;
};

Counted filteredStretches(const Receiver& rx, const Product& p, double level, const Stretch& within,
                          double floor)
{
    const Filter& filter = *rx.q.preselector.filter;
    auto value = [&](double ft) {
        const auto [lo, hi] = interfererBand(rx.q, p, ft);
        // Frequencies below 0 do not exist for the filter, so only the part of the band from 0 up
        // is searched for its least attenuation.
        const double from = std::max(lo, 0.0);
        double least = 0;
        if (const std::optional<Curve::Range> range = filter.rangeOn(from, hi)) {
            least = range->min;
        } else {
            const CurveTerm term{&filter, 1, 1, 0};
            least = minimumOf({0, std::span(&term, 1)}, from, hi).value;
        }
        // The wanted signal loses A(f_t) in the same filter, so that loss is taken off to keep the
        // figure relative to the wanted.
        return level + least - filter.at(ft);
    };
    Counted out;
    constexpr int kSamples = 64;
    const double tolerance = (rx.q.r1 - rx.q.r0) * 1e-9;
    auto below = [&](double ft) {
        const double v = value(ft);
        // Every evaluation feeds worst, the bisection steps included. Points at or above the floor
        // do no harm: once any stretch exists, the smallest value comes from a point below the
        // floor.
        out.worst = std::min(out.worst, v);
        return v < floor;
    };
    double xa = within.from;
    bool ba = below(xa);
    double start = xa; // where the stretch being followed began, while ba
    for (int k = 1; k <= kSamples; ++k) {
        // The last sample is within.to itself rather than a computed value, so rounding cannot
        // move the end of the stretch.
        const double xb = k == kSamples ? within.to : within.from + (within.to - within.from) * k / kSamples;
        const bool bb = below(xb);
        if (ba != bb) {
            double a = xa, b = xb;
            // For a range 100 wide the tolerance is 1e-7, and a full step of 100/64 gets there in
            // 24 halvings. The cap of 200 ends the loop when the tolerance is finer than the
            // spacing of doubles at these frequencies and b - a can shrink no further.
            for (int i = 0; i < 200 && b - a > tolerance; ++i) {
                const double m = a + (b - a) / 2;
                (below(m) == ba ? a : b) = m;
            }
            // Throughout the bisection a keeps the state of xa and b that of xb. Starting a
            // stretch at b and ending it at a therefore puts both ends on points found to be below
            // the floor.
            if (bb)
                start = b;
            else
                out.stretches.push_back({start, a});
        }
        xa = xb;
        ba = bb;
    }
    if (ba)
        out.stretches.push_back({start, within.to});
    return out;
}

void describeBand(const TuneRequest& q, TunedResponse& r)
{
    // Needs m != 0, because interfererBand divides by m.
    auto edges = [&](double ft, std::optional<double>& lo, std::optional<double>& hi) {
        const auto [a, b] = interfererBand(q, r.product, ft);
        lo = std::max(a, 0.0);
        hi = b;
    };
    edges(r.ftMin, r.lowAtMin, r.highAtMin);
    edges(r.ftMax, r.lowAtMax, r.highAtMax);
}

} // namespace

// Solves m·f + n·LO = C for f at both guarded channel edges, in plain doubles; m must not be 0.
// With the LO at f - IF, IF 10, bandwidth 2, no guard and ft 100, the LO is 90, and m = -1, n = 1
// gives (9 - 90)/-1 = 81 and (11 - 90)/-1 = 79. A negative m swaps the edges, hence the min and
// max. The low edge may come out negative, and callers clamp it.
std::pair<double, double> interfererBand(const TuneRequest& q, const Product& p, double ft)
{
    const LoLaw law = loLaw(q.side);
    const double lo = law.ftSlope * ft + law.ifSign * q.ifCentre;
    const double c1 = q.ifCentre - q.bandwidth / 2 - q.guard;
    const double c2 = q.ifCentre + q.bandwidth / 2 + q.guard;
    const double a = (c1 - p.n * lo) / p.m;
    const double b = (c2 - p.n * lo) / p.m;
    return {std::min(a, b), std::max(a, b)};
}

tl::expected<Preselector, Refusal> parsePreselector(std::string_view description, Unit unit, Quoting quoting)
{
    // `count` numbers apart by colons, and the rejection after them where given.
    auto numbers = [&](std::string_view rest, std::size_t count) -> std::optional<std::vector<double>> {
        std::vector<double> values;
        for (std::size_t start = 0;;) {
            const std::size_t colon = rest.find(':', start);
            // Without a further colon the length is npos - start, which substr cuts to the end of
            // the text. A trailing colon leaves start at the size, which substr still accepts and
            // returns as empty.
            const std::optional<double> v = parseWholeNumber(rest.substr(start, colon - start));
            if (!v)
                return std::nullopt;
            values.push_back(*v);
            if (colon == std::string_view::npos)
                break;
            start = colon + 1;
        }
        return values.size() == count || values.size() == count + 1 ? std::optional(values) : std::nullopt;
    };
    Preselector p;
    auto rejectionOf = [&](const std::vector<double>& v, std::size_t count) -> std::optional<Refusal> {
        if (v.size() > count) {
            // Negated so that a NaN would be refused too.
            if (!(v[count] >= 0))
                return Refusal{Refusal::Kind::BadValue, -1, "a preselector's rejection R is dB, 0 or more"};
            p.rejection = v[count];
        }
        return std::nullopt;
    };
    if (description.substr(0, 6) == "fixed:") {
        const auto v = numbers(description.substr(6), 2);
        if (!v)
            return tl::unexpected(Refusal{Refusal::Kind::BadValue, -1,
                                          "a fixed preselector is fixed:F1:F2[:R], finite numbers"});
        // The edges are kept as typed; unit is used only when a filter is loaded.
        // "fixed:88:108:60" gives F1 88, F2 108 and a rejection of 60 dB.
        p.f1 = (*v)[0];
        p.f2 = (*v)[1];
        if (std::optional<Refusal> bad = rejectionOf(*v, 2))
            return tl::unexpected(std::move(*bad));
        // kind is not set on this path, so the result is a fixed preselector only as long as that
        // is the default of Preselector.
        return p;
    }
    if (description.substr(0, 9) == "tracking:") {
        const auto v = numbers(description.substr(9), 1);
        if (!v)
            return tl::unexpected(Refusal{Refusal::Kind::BadValue, -1,
                                          "a tracking preselector is tracking:W[:R], finite numbers"});
        p.kind = Preselector::Kind::Tracking;
        p.width = (*v)[0];
        if (std::optional<Refusal> bad = rejectionOf(*v, 1))
            return tl::unexpected(std::move(*bad));
        return p;
    }
    // Any text without one of the two prefixes is taken as a filter description, and loadFilter's
    // own refusal is passed on.
    auto filter = loadFilter(description, unit, quoting);
    if (!filter)
        return tl::unexpected(filter.error());
    p.kind = Preselector::Kind::Filter;
    p.filter = *filter;
    return p;
}

TuneOutcome planTune(TuneRequest request)
{
    const TuneRequest& q = request;
    const std::pair<const char*, double> inputs[] = {
        {"the tuning range's start", q.r0},
        {"the tuning range's end", q.r1},
        {"the IF", q.ifCentre},
        {"the channel bandwidth", q.bandwidth},
        {"the guard", q.guard},
        {"the preselector's lower edge", q.preselector.f1.value_or(0)},
        {"the preselector's upper edge", q.preselector.f2.value_or(0)},
        {"the preselector's width", q.preselector.width}};
    // This comes before the other checks so that the comparisons and exact sums below work only on
    // numbers that passed it. Edges that are not given are checked as 0.
    for (const auto& [name, v] : inputs)
        if (!calculable(v))
            return refuse(Refusal::Kind::NonFinite,
                          std::string(name) + " is too large to calculate with (" + typedText(v) + ")");
    // A negative limit is refused under the same kind as one that is too high. Mx is named when it
    // is out of range itself, even if Nx is too.
    if (q.mx < 0 || q.nx < 0 || q.mx > kHighestUsedHarmonic || q.nx > kHighestUsedHarmonic)
        return refuse(Refusal::Kind::HarmonicLimit, q.mx > kHighestUsedHarmonic || q.mx < 0
                                                        ? "Mx exceded max range"
                                                        : "Nx exceded max range");
    // R0 equal to R1 is allowed and plans a single frequency.
    if (!(q.r0 > 0) || q.r0 > q.r1)
        return refuse(Refusal::Kind::InvertedTuningRange,
                      "the tuning range must lie above 0 with R0 at most R1, not " + typedText(q.r0) +
                          " to " + typedText(q.r1));
    if (q.bandwidth < 0)
        return refuse(Refusal::Kind::NegativeBandwidth, "the channel bandwidth cannot be negative");
    if (q.guard < 0)
        return refuse(Refusal::Kind::NegativeGuard, "the guard cannot be negative");
    // Keeps the channel's low edge above 0. The guard is not counted, so the guarded edge used for
    // responses can still be negative: IF 10, bandwidth 4 and guard 9 give -1.
    if (!(q.ifCentre > q.bandwidth / 2))
        return refuse(Refusal::Kind::NarrowIf, "the IF " + typedText(q.ifCentre) +
                                                   " must lie above half its channel, " +
                                                   typedText(q.bandwidth / 2));
    // LO = f - IF is smallest at the start of the range, so checking r0 covers all of it. For the
    // sum case below, IF - f is smallest at r1.
    if (q.side == Side::Low && !(q.r0 > q.ifCentre))
        return refuse(Refusal::Kind::LoAtZero, "with the LO on the low side the LO = f - IF reaches 0 at " +
                                                   typedText(q.ifCentre) +
                                                   ", inside or above the tuning range "
                                                   "starting at " +
                                                   typedText(q.r0));
    if (q.side == Side::Sum && !(q.ifCentre > q.r1))
        return refuse(Refusal::Kind::LoAtZero, "with the LO at the sum the LO = IF - f reaches 0 at " +
                                                   typedText(q.ifCentre) +
                                                   ", inside or below the tuning range "
                                                   "ending at " +
                                                   typedText(q.r1));
    const Preselector& pre = q.preselector;
    // Uses the same fallbacks as responseStretch, so one given edge can clash with the range: F1 =
    // 110 without F2 is refused for a range ending at 108.
    if (pre.kind == Preselector::Kind::Fixed && pre.f1.value_or(q.r0) > pre.f2.value_or(q.r1))
        return refuse(Refusal::Kind::BadPreselector, "the fixed preselector's F1 is above its F2");
    if (pre.kind == Preselector::Kind::Tracking && !(pre.width > 0))
        return refuse(Refusal::Kind::BadPreselector, "the tracking preselector needs a width above 0");
    if (std::optional<Refusal> relative = followsIfRefusal(pre.filter, "the preselector"))
        return tl::unexpected(std::move(*relative));
    if (pre.kind == Preselector::Kind::Filter && !pre.filter)
        return refuse(Refusal::Kind::BadPreselector, "the preselector names no filter");
    if (std::optional<Refusal> drive = driveRefusal(q.levels))
        return tl::unexpected(std::move(*drive));

    auto plan = std::make_shared<TunePlan>();
    plan->request = std::move(request);
    // request has been moved from, so q and pre must not be read past this point; r is the plan's
    // own copy, which rx also refers to.
    const TuneRequest& r = plan->request;
    // The table is held here as a bare pointer, so it is good only while the plan's request keeps
    // its table.
    plan->levels = {r.levels.table.get(), r.levels.drive, r.levels.floor, r.levels.countUnknown};
    plan->wanted = wantedOf(r.side);
    const Receiver rx(r);
    const bool filtered = r.preselector.kind == Preselector::Kind::Filter;
    std::vector<Blocked> blocked;
    for (int m = -r.mx; m <= r.mx; ++m)
        for (int n = -r.nx; n <= r.nx; ++n) {
            const Product p{m, n};
            if ((m == 0 && n == 0) || p == plan->wanted)
                continue;
            const ProductLevel level = levelOf(plan->levels.table, m, n, plan->levels.drive);
            // With a filter, a known level that does not count on its own must stay in, since the
            // filter may weaken the wanted more than the interferer. At a floor of 60, a level of
            // 70 with 2 dB at the interferer and 15 dB at f_t comes to 70 + 2 - 15 = 57 and
            // counts.
            if (!counts(level, plan->levels) && !(filtered && level.kind == LevelKind::Known))
                continue;
            const Bound byProduct{Bound::Kind::Product, -1, m, n};
            // A product of the tuned signal itself in the channel.
            if (counts(level, plan->levels))
                if (const auto birdie = inChannel(rx, p, rx.birdieLow, rx.birdieHigh)) {
                    Birdie b{p, birdie->from, birdie->to, std::nullopt, level};
                    // With zero slope the product stays at one distance from the IF, so no single
                    // f_t hits it exactly. Otherwise, with the LO at f - IF, IF 10 and bandwidth
                    // 2, m = -1 and n = 2 give f_t - 20 = 10: exact at 30, in the channel from 29
                    // to 31.
                    if (m + n * rx.lambda != 0) {
                        const double exactAt = rootOf(m + n * rx.lambda, rx.loPart(n) - exact(r.ifCentre));
                        if (exactAt >= b.ftMin && exactAt <= b.ftMax)
                            b.ftExact = exactAt;
                    }
                    plan->birdies.push_back(b);
                    blocked.push_back({b.ftMin, b.ftMax, {Bound::Kind::Birdie, -1, m, n}});
                }
            auto addResponse = [&](double from, double to, const ProductLevel& shown) {
                TunedResponse t{p, responseName(p, plan->wanted), from, to, {}, {}, {}, {}, shown};
                if (m != 0)
                    describeBand(r, t);
                plan->responses.push_back(t);
                blocked.push_back({from, to, byProduct});
            };
            if (m == 0) { // a tone made inside the mixer: the preselector has no say
                if (counts(level, plan->levels))
                    if (const auto tone = inChannel(rx, p, rx.low, rx.high))
                        addResponse(tone->from, tone->to, level);
                continue;
            }
            if (!filtered) {
                const std::optional<Stretch> inside = responseStretch(rx, p, true);
                if (inside)
                    addResponse(inside->from, inside->to, level);
                // Outside an ideal preselector with a finite rejection, the response is weaker by it.
                if (r.preselector.rejection && level.kind == LevelKind::Known) {
                    // Only a known level has a figure to which the rejection can be added, so the
                    // sum is tested against the floor again.
                    ProductLevel outside = level;
                    outside.suppression += *r.preselector.rejection;
                    const std::optional<Stretch> exists = responseStretch(rx, p, false);
                    if (exists && counts(outside, plan->levels)) {
                        // The inside stretch was listed at full level, so only what is left on
                        // either side is added. If the product exists over 88 to 108 and passes
                        // over 95 to 100, the weaker entries are 88 to 95 and 100 to 108.
                        if (!inside) {
                            addResponse(exists->from, exists->to, outside);
                        } else {
                            if (exists->from < inside->from)
                                addResponse(exists->from, inside->from, outside);
                            if (inside->to < exists->to)
                                addResponse(inside->to, exists->to, outside);
                        }
                    }
                }
                continue;
            }
            const std::optional<Stretch> exists = responseStretch(rx, p, false);
            if (!exists)
                continue;
            // An unknown level may be as strong as the wanted.
            const double base = level.kind == LevelKind::Known ? level.suppression : 0;
            const Counted c = filteredStretches(rx, p, base, *exists, plan->levels.floor);
            ProductLevel shown = level;
            // worst is taken over the whole search, so when a product has several stretches they
            // all show the same figure.
            if (level.kind == LevelKind::Known)
                shown.suppression = c.worst;
            for (const Stretch& s : c.stretches)
                addResponse(s.from, s.to, shown);
        }
    // Must come after the loop: blocked then holds each birdie and response stretch along with the
    // product that caused it.
    plan->ranges = cleanRanges(r.r0, r.r1, blocked);
    return std::shared_ptr<const TunePlan>(std::move(plan));
}

} // namespace kalvo::plan
