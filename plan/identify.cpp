/*
 * Finds the combinations of a plan's frequencies that explain every measured spur, and writes them
 * as CSV or JSON. The search validates the request, steps through every set of LO coefficients,
 * lets the first measurement narrow m, and checks what remains exactly against all measurements.
 * Candidates are then sorted by order so that repeats of lower-order ones can be dropped. A chain
 * document can supply the frequencies and names for such a request. The writers read only the
 * finished identification, whose request tells them how many coefficients to print.
 */
#include "plan/identify.h"

#include "plan/detail/exact_sum.h"
#include "plan/plan_file.h"
#include "plan/plan_text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <span>
#include <string_view>

namespace kalvo::plan {
namespace {

tl::unexpected<Refusal> refuse(Refusal::Kind kind, std::string text)
{
    return tl::unexpected(Refusal{kind, -1, std::move(text)});
}

// "2IF-LO", "f-LO1+2LO2": each term its coefficient (left out when 1) and its name.
std::string nameOf(int m, std::span<const int> n, std::string_view input, bool numbered,
                   const std::vector<std::string>& names)
{
    std::string text;
    auto term = [&](int k, std::string_view what, std::size_t index) {
        if (k == 0)
            return;
        // A minus is written even on the first term, a plus only between terms.
        if (k < 0)
            text.push_back('-');
        else if (!text.empty())
            text.push_back('+');
        if (std::abs(k) != 1)
            text.append(std::to_string(std::abs(k)));
        text.append(what);
        if (numbered && index > 0)
            text.append(std::to_string(index));
    };
    term(m, input, 0);
    // A given name is passed with index 0, so no number is added to it. Without one, the second
    // place becomes "LO2" when numbered, or plain "LO" when there is a single LO.
    for (std::size_t i = 0; i < n.size(); ++i)
        if (i < names.size())
            term(n[i], names[i], 0);
        else
            term(n[i], "LO", i + 1);
    return text;
}

} // namespace

IdentifyOutcome identifySpurs(IdentifyRequest request)
{
    const IdentifyRequest& q = request;
    if (q.order < 0 || q.order > kHighestUsedHarmonic)
        return refuse(Refusal::Kind::BadOrder,
                      "the order must be a whole number from 0 to 9, not " + std::to_string(q.order));
    // Written as a negation so that NaN is refused too. A tolerance of 0 is allowed and asks for
    // an exact hit.
    if (!(q.tolerance >= 0) || !calculable(q.tolerance))
        return refuse(Refusal::Kind::BadValue,
                      "the tolerance must be 0 or more, not " + typedText(q.tolerance));
    if (q.spurs.empty())
        return refuse(Refusal::Kind::BadValue, "give a measured spur");
    if (!q.ifCentre && (q.los.empty() || q.los.size() > kMostLos))
        return refuse(Refusal::Kind::BadChain, "give an IF and its side, or 1 to 6 frequencies of a chain");
    if (!q.names.empty() && q.names.size() != q.los.size())
        return refuse(Refusal::Kind::BadChain, "name every frequency of the chain, or none");
    // Counts the sets of n only, since m is narrowed by division rather than searched in full. Six
    // frequencies at order 7 make 15^6, about 11.4 million, and pass; at order 8 they make 17^6,
    // about 24.1 million, and are refused.
    if (!q.ifCentre && std::pow(2.0 * q.order + 1, static_cast<double>(q.los.size())) > kMostCombinations)
        return refuse(Refusal::Kind::BadOrder, "the chain's " + std::to_string(q.los.size()) +
                                                   " frequencies at order " + std::to_string(q.order) +
                                                   " make too many combinations: lower the order");
    for (const double v : q.los)
        if (!calculable(v) || !(v > 0))
            return refuse(Refusal::Kind::BadChain, "an LO must lie above 0, not " + typedText(v));
    if (q.ifCentre && (!calculable(*q.ifCentre) || !(*q.ifCentre > 0)))
        return refuse(Refusal::Kind::NarrowIf, "the IF must lie above 0, not " + typedText(*q.ifCentre));
    for (const SpurMeasurement& s : q.spurs)
        if (!calculable(s.f) || !calculable(s.at) || !(s.f > 0))
            return refuse(Refusal::Kind::BadValue, "a measured spur lies above 0 at a finite tuning, not " +
                                                       typedText(s.f) + " at " + typedText(s.at));
    if (std::optional<Refusal> drive = driveRefusal(q.levels.get(), q.drive))
        return tl::unexpected(std::move(*drive));

    auto out = std::make_shared<Identification>();
    // After this move q refers to an emptied request, so everything below reads r.
    out->request = std::move(request);
    const IdentifyRequest& r = out->request;
    const bool tuned = r.ifCentre.has_value();
    const std::size_t los = tuned ? 1 : r.los.size();
    const LoLaw law = loLaw(r.side);
    // The output of a combination at one measurement, summed exactly, less the measured frequency.
    auto offsetAt = [&](int m, const std::array<int, kMostLos>& n, const SpurMeasurement& s) {
        ExactSum sum = exact(-s.f);
        // The IF appears both directly and inside the LO, so its coefficients are joined first.
        // With LO = f_t - IF, m = 2 and n = -1 give 3IF - f_t.
        if (tuned) { // m·IF + n·(λ·f_t + σ·IF)
            sum = sum + times(m + n[0] * law.ifSign, *r.ifCentre) + times(n[0] * law.ftSlope, s.at);
        } else {
            sum = sum + times(m, s.at);
            for (std::size_t i = 0; i < los; ++i)
                sum = sum + times(n[i], r.los[i]);
        }
        return sum;
    };
    auto fits = [&](const ExactSum& offset) {
        // Both ends of the tolerance are included, and the comparison stays exact: only the sign
        // of each sum is used.
        return (offset - exact(r.tolerance)).sign() <= 0 && (offset + exact(r.tolerance)).sign() >= 0;
    };
    std::array<int, kMostLos> n{};
    std::array<int, kMostLos> limit{};
    for (std::size_t i = 0; i < los; ++i)
        limit[i] = r.order;
    // Every n in turn, from -order to order in each place.
    for (std::size_t i = 0; i < los; ++i)
        n[i] = -limit[i];
    // The output is m·base + rest: for each n the first measurement leaves only the m near one quotient
    // (checked exactly after).
    const SpurMeasurement& first = r.spurs.front();
    // The frequency m multiplies once n is fixed. An input tone may be at 0 or below, where the
    // division is skipped and every m up to the order is tried.
    const double base = tuned ? *r.ifCentre : first.at;
    for (;;) {
        int mFrom = -r.order, mTo = r.order;
        if (base > 0) {
            // The offset has the measured frequency subtracted, so it is added back here.
            const double rest = offsetAt(0, n, first).value() + first.f; // the LOs' part
            // With base 100, a spur at 250, tolerance 5 and a rest of 50, the quotients are 1.95
            // and 2.05. Widened below by one step each way, they leave m from 0 to 4, so rounding
            // in these doubles cannot lose a fit.
            const double low = (first.f - r.tolerance - rest) / base;
            const double high = (first.f + r.tolerance - rest) / base;
            // No m within the order can fit, so an empty range skips this n. At order 9 that means
            // low above 10 or high below -10.
            if (high < -r.order - 1 || low > r.order + 1) {
                mTo = mFrom - 1;
            } else {
                // Compared as doubles first: a wide tolerance puts the quotients past any int.
                mFrom = static_cast<int>(std::max<double>(mFrom, std::floor(low) - 1));
                mTo = static_cast<int>(std::min<double>(mTo, std::ceil(high) + 1));
            }
        }
        for (int m = mFrom; m <= mTo; ++m) {
            // All coefficients at zero make no product, yet their output of 0 could match a low
            // spur under a wide tolerance.
            if (m == 0 && std::all_of(n.begin(), n.end(), [](int k) { return k == 0; }))
                continue;
            // Only the sign of a combination that lands at a positive frequency: its negative is the same.
            const bool all = std::all_of(r.spurs.begin(), r.spurs.end(),
                                         [&](const SpurMeasurement& s) { return fits(offsetAt(m, n, s)); });
            // One missed measurement is enough to drop it: spurs taken at different tunings
            // separate products that coincide at one.
            if (!all)
                continue;
            SpurCandidate c;
            c.m = m;
            c.n = n;
            c.order = std::abs(m);
            for (std::size_t i = 0; i < los; ++i)
                c.order += std::abs(n[i]);
            if (tuned)
                c.level = levelOf(r.levels.get(), m, n[0], r.drive);
            c.name = nameOf(m, std::span(n.data(), los), tuned ? "IF" : "f", los > 1, r.names);
            out->candidates.push_back(std::move(c));
            // Exactly the limit passes, one more refuses. Repeats still count here, as they are
            // only dropped after the search.
            if (out->candidates.size() > kMostCandidates)
                return refuse(Refusal::Kind::BadValue,
                              "more than " + std::to_string(kMostCandidates) +
                                  " combinations fit the spurs: give a tighter tolerance or a lower order");
        }
        // The coefficients turn like an odometer, first place fastest: at order 1 with two LOs,
        // (-1,-1), (0,-1), (1,-1), then (-1,0). A carry out of the last place means every set has
        // been tried.
        std::size_t k = 0;
        while (k < los && ++n[k] > limit[k]) {
            n[k] = -limit[k];
            ++k;
        }
        if (k == los)
            break;
    }
    // The pass below relies on this order: a lower-order twin must already be kept when its repeat
    // comes up.
    std::stable_sort(out->candidates.begin(), out->candidates.end(),
                     [](const SpurCandidate& a, const SpurCandidate& b) {
                         if (a.order != b.order)
                             return a.order < b.order;
                         return std::abs(a.m) < std::abs(b.m);
                     });
    // A combination equal to a lower-order one at every measurement is that one again (with LO1 = LO2,
    // f + LO1 - LO2 is f): it is left out, compared exactly. Two of one order stay: either may be the cause.
    std::vector<SpurCandidate> distinct;
    // Comparing with the kept ones is enough, because a dropped candidate itself equals a kept one
    // of still lower order.
    for (SpurCandidate& c : out->candidates) {
        const bool again = std::any_of(distinct.begin(), distinct.end(), [&](const SpurCandidate& kept) {
            return kept.order < c.order &&
                   std::all_of(r.spurs.begin(), r.spurs.end(), [&](const SpurMeasurement& s) {
                       // Both offsets subtract the same measured frequency, so it cancels and the
                       // outputs themselves are compared.
                       return (offsetAt(c.m, c.n, s) - offsetAt(kept.m, kept.n, s)).sign() == 0;
                   });
        });
        if (!again)
            distinct.push_back(std::move(c));
    }
    out->candidates = std::move(distinct);
    return std::shared_ptr<const Identification>(std::move(out));
}

std::string identificationCsv(const Identification& id)
{
    const bool tuned = id.request.ifCentre.has_value();
    const std::size_t los = tuned ? 1 : id.request.los.size();
    std::string out = "m,";
    // The header must have as many coefficient columns as the rows: "m,n,order" for one LO,
    // "m,n1,n2,order" for two.
    for (std::size_t i = 0; i < los; ++i)
        if (los > 1) {
            out.push_back('n');
            out.append(std::to_string(i + 1)).push_back(',');
        } else {
            out.append("n,");
        }
    out += "order,predicted_db,name\n";
    for (const SpurCandidate& c : id.candidates) {
        out += std::to_string(c.m) + ',';
        for (std::size_t i = 0; i < los; ++i)
            out += std::to_string(c.n[i]) + ',';
        // An unknown level leaves its field empty, so it cannot be read as 0 dB.
        out += std::to_string(c.order) + ',' +
               (c.level.kind == LevelKind::Unknown ? std::string() : fullPrecision(c.level.suppression)) +
               ',' + c.name + '\n';
    }
    return out;
}

std::string identificationJson(const Identification& id)
{
    using json = nlohmann::ordered_json;
    const bool tuned = id.request.ifCentre.has_value();
    const std::size_t los = tuned ? 1 : id.request.los.size();
    json spurs = json::array();
    for (const SpurMeasurement& s : id.request.spurs)
        spurs.push_back({{"f", s.f}, {"at", s.at}});
    json candidates = json::array();
    for (const SpurCandidate& c : id.candidates) {
        json n = json::array();
        for (std::size_t i = 0; i < los; ++i)
            n.push_back(c.n[i]);
        // A tuned mixer writes n as a plain number, a chain as an array even when it has one LO.
        // An unknown level becomes null.
        candidates.push_back(
            {{"m", c.m},
             {"n", tuned ? json(c.n[0]) : n},
             {"order", c.order},
             {"predicted_db", c.level.kind == LevelKind::Unknown ? json(nullptr) : json(c.level.suppression)},
             {"name", c.name}});
    }
    json doc = {{"spurs", spurs}, {"tolerance", id.request.tolerance}, {"candidates", candidates}};
    return doc.dump(2) + '\n';
}

NamedFrequencies chainFrequencies(const PlanDocument& chain)
{
    // Frequencies and names are filled in step, stages before clocks, so one index serves both
    // unless the names are cleared at the end.
    NamedFrequencies out;
    bool plain = chain.clocks.empty();
    for (std::size_t k = 0; k < chain.stages.size(); ++k) {
        const PlanStage& s = chain.stages[k];
        plain = plain && s.kind == StageKind::Mixer;
        out.f.push_back(s.lo);
        // The number is the stage's place in the whole chain: mixer, converter, mixer give "LO1",
        // "fs2", "LO3".
        out.names.push_back((s.kind == StageKind::Mixer ? "LO" : "fs") + std::to_string(k + 1));
    }
    for (std::size_t i = 0; i < chain.clocks.size(); ++i) {
        out.f.push_back(chain.clocks[i].f);
        // An unnamed clock is numbered among the clocks, not after the stages.
        out.names.push_back(chain.clocks[i].name.empty() ? "clk" + std::to_string(i + 1)
                                                         : chain.clocks[i].name);
    }
    // With no names, the candidate's name falls back to numbering by place, which matches the
    // stages here and leaves a single LO without a number.
    if (plain)
        out.names.clear(); // "LO" or "LO1, LO2, ..." as always
    return out;
}

} // namespace kalvo::plan
