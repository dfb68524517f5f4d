/*
 * Compares two designs twice over: their inputs, as written JSON walked side by side, and their
 * results, part by part. diffDesigns plans each part both designs can answer, rowsOf flattens each
 * answer into rows with a text key, and compare pairs rows by that key to find what appears, goes
 * or moves. The keys therefore have to be unique within one answer and must not contain the values
 * being compared. diffText then renders the finished diff as text, CSV or JSON.
 */
#include "plan/design_diff.h"

#include "plan/plan_text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace kalvo::plan {
namespace {

using json = nlohmann::ordered_json;

// A null pointer means the value is absent on that side. The walk goes deeper while both sides are
// objects or both are arrays; otherwise the two values are reported whole, so an object present on
// one side gives one change, not one for each of its keys. Paths come out like x.y[2].
void walk(const json* a, const json* b, const std::string& path, std::vector<InputChange>& out)
{
    if (a && b && a->is_object() && b->is_object()) {
        for (auto it = a->begin(); it != a->end(); ++it) {
            const auto other = b->find(it.key());
            walk(&it.value(), other == b->end() ? nullptr : &*other,
                 path.empty() ? it.key() : path + '.' + it.key(), out);
        }
        // Keys found on both sides were handled by the loop above, so just those new in b are
        // left.
        for (auto it = b->begin(); it != b->end(); ++it)
            if (!a->contains(it.key()))
                walk(nullptr, &it.value(), path.empty() ? it.key() : path + '.' + it.key(), out);
        return;
    }
    if (a && b && a->is_array() && b->is_array()) {
        // Elements are paired by position, not content: [1, 2] against [0, 1, 2] gives three
        // changes, 1 to 0, 2 to 1, and a new 2.
        const std::size_t n = std::max(a->size(), b->size());
        for (std::size_t k = 0; k < n; ++k)
            walk(k < a->size() ? &(*a)[k] : nullptr, k < b->size() ? &(*b)[k] : nullptr,
                 path + '[' + std::to_string(k) + ']', out);
        return;
    }
    if (a && b && *a == *b)
        return;
    // An empty string stands for absent. It cannot be mistaken for a value, since dump gives at
    // least two characters for an empty JSON string and the word null for a JSON null.
    out.push_back({path, a ? a->dump() : std::string(), b ? b->dump() : std::string()});
}

// One row of a result, as the diff follows it: what it is, where it reaches, and its level.
struct Row {
    // Pairs this row with its counterpart in the other design, so it names the product or bounds
    // and leaves out frequencies and levels.
    std::string key;
    double from = 0;
    double to = 0;
    double level = std::numeric_limits<double>::quiet_NaN(); // dB below the wanted; NaN: none or unknown
    std::string axis;                                        // "fin", "ft", "IF"
    // The row's other intervals (a tuned response's interferer band at both ends of its stretch, a path's
    // output), named by `detail`'s words: a row moved when any of them moved, not only its own ends.
    std::vector<double> also{};
    std::string detail{};
};

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

double orNone(const std::optional<double>& v)
{
    return v.value_or(kNone);
}

std::string spanText(double a, double b)
{
    auto one = [](double v) { return std::isnan(v) ? std::string("none") : fullPrecision(v); };
    return one(a) + ".." + one(b);
}

double levelOf(const ProductLevel& level)
{
    // Any level that is not known becomes NaN, which compare treats as having no number.
    return level.kind == LevelKind::Known ? level.suppression : std::numeric_limits<double>::quiet_NaN();
}

std::string productKey(const char* what, const Product& p)
{
    return std::string(what) + " (" + std::to_string(p.m) + ',' + std::to_string(p.n) + ')';
}

// A key seen again is numbered, so that two rows of one product stay apart.
void add(std::vector<Row>& rows, std::map<std::string, int>& seen, Row row)
{
    // Numbers follow the order of the answer: the second response (1,1) becomes "response (1,1)
    // #2". Without them the later row would replace the earlier one in compare's map.
    const int n = ++seen[row.key];
    if (n > 1)
        row.key += " #" + std::to_string(n);
    rows.push_back(std::move(row));
}

// A range is identified by what bounds it, not where it lies. One that shifts between the same two
// bounds is a move; one whose bounding product changes goes under its old key and appears under a
// new one.
std::vector<Row> rangeRows(const std::vector<CleanRange>& ranges, const char* what, const char* axis,
                           std::string_view edge)
{
    std::vector<Row> rows;
    std::map<std::string, int> seen;
    for (const CleanRange& r : ranges)
        add(rows, seen,
            {std::string(what) + " from " + boundText(r.below, edge) + " to " + boundText(r.above, edge),
             r.from, r.to, std::numeric_limits<double>::quiet_NaN(), axis});
    return rows;
}

std::vector<Row> rowsOf(const DesignAnswer& answer)
{
    std::vector<Row> rows;
    std::map<std::string, int> seen;
    // Each case reads the alternative at its own index, 0 to 4, so these indices must stay in step
    // with what partOf returns.
    switch (partOf(answer)) {
    case DesignPart::Chain:
        for (const ChainPath& p : std::get<0>(answer)->paths)
            add(rows, seen,
                {"path " + pathText(p),
                 p.finMin,
                 p.finMax,
                 levelOf(p.level),
                 "fin",
                 {p.foutMin, p.foutMax},
                 "fout " + spanText(p.foutMin, p.foutMax)});
        break;
    case DesignPart::Responses:
        // A response without an input interval is placed by its output interval instead, and its
        // axis says so. The output interval is also kept in `also`, so a shift there counts as a
        // move even when the input ends stay put.
        for (const Response& r : std::get<1>(answer)->responses)
            add(rows, seen,
                {productKey("response", r.product),
                 r.finMin.value_or(r.foutMin),
                 r.finMax.value_or(r.foutMax),
                 levelOf(r.level),
                 r.finMin ? "fin" : "fout",
                 {r.foutMin, r.foutMax},
                 r.finMin ? "fout " + spanText(r.foutMin, r.foutMax) : std::string()});
        break;
    case DesignPart::Tuning: {
        const TunePlan& t = *std::get<2>(answer);
        for (const TunedResponse& r : t.responses)
            add(rows, seen,
                {productKey("response", r.product),
                 r.ftMin,
                 r.ftMax,
                 levelOf(r.level),
                 "ft",
                 {orNone(r.lowAtMin), orNone(r.highAtMin), orNone(r.lowAtMax), orNone(r.highAtMax)},
                 r.lowAtMin || r.lowAtMax
                     ? "interferer " + spanText(orNone(r.lowAtMin), orNone(r.highAtMin)) + " to " +
                           spanText(orNone(r.lowAtMax), orNone(r.highAtMax))
                     : std::string()});
        for (const Birdie& b : t.birdies)
            add(rows, seen,
                {productKey("birdie", b.product),
                 b.ftMin,
                 b.ftMax,
                 levelOf(b.level),
                 "ft",
                 {orNone(b.ftExact)},
                 b.ftExact ? "exact at " + fullPrecision(*b.ftExact) : std::string()});
        // rangeRows numbers repeats with a map of its own. That is enough here, because its keys
        // begin with "range from" and cannot clash with the response and birdie keys.
        for (Row& r : rangeRows(t.ranges, "range", "ft", "band edge"))
            rows.push_back(std::move(r));
        break;
    }
    case DesignPart::IfSearch:
        rows = rangeRows(std::get<3>(answer)->zones, "zone", "IF", "IF limit");
        break;
    case DesignPart::Emissions: {
        // An emission's level is its margin to the limit, which is what a change to it moves.
        const EmissionPlan& e = *std::get<4>(answer);
        for (const Emission& x : e.emissions)
            add(rows, seen,
                {productKey("emission", x.product), x.foutMin, x.foutMax,
                 x.margin.value_or(std::numeric_limits<double>::quiet_NaN()), "fout"});
        for (Row& r : rangeRows(e.ranges, "compliant range", "ft", "band edge"))
            rows.push_back(std::move(r));
        break;
    }
    }
    return rows;
}

// The row in words; its other intervals only where they are what moved.
std::string rowText(const Row& r, bool withDetail = false)
{
    std::string text = r.axis + ' ' + fullPrecision(r.from) + ".." + fullPrecision(r.to);
    if (!std::isnan(r.level))
        text += " at " + fullPrecision(r.level) + " dB";
    if (withDetail && !r.detail.empty())
        text += ", " + r.detail;
    return text;
}

bool sameFrequency(double a, double b)
{
    // Neighbouring doubles count as equal, so a difference in the last bit is no move. Two NaNs
    // match as well: an interval missing on both sides has not moved.
    return a == b || std::nextafter(a, b) == b || (std::isnan(a) && std::isnan(b));
}

bool sameIntervals(const Row& a, const Row& b)
{
    if (a.also.size() != b.also.size())
        return false;
    for (std::size_t k = 0; k < a.also.size(); ++k)
        if (!sameFrequency(a.also[k], b.also[k]))
            return false;
    return true;
}

// The tolerance applies to levels in dB; frequencies get no more slack than sameFrequency allows.
// Results follow the order of `after`, then the rows that went in the order of `before`.
void compare(DesignPart part, const std::vector<Row>& before, const std::vector<Row>& after, double tolerance,
             std::vector<ResultChange>& out)
{
    constexpr double kGone = std::numeric_limits<double>::infinity();
    std::map<std::string, const Row*> old;
    // Holds pointers into `before`, which must stay unchanged until the last loop is done.
    for (const Row& r : before)
        old[r.key] = &r;
    for (const Row& r : after) {
        const auto it = old.find(r.key);
        if (it == old.end()) {
            out.push_back({ResultChange::Kind::Appears, part, r.key, {}, rowText(r), kGone});
            continue;
        }
        const Row& o = *it->second;
        // Whatever is still in the map after this loop had no counterpart, and the last loop
        // reports it as gone.
        old.erase(it);
        // A level that gains or loses its number has moved whatever the tolerance. With a
        // tolerance of 1, 60 to 60.5 is no move, while 60 to 57 is.
        const bool levelMoved = std::isnan(o.level) != std::isnan(r.level) ||
                                (!std::isnan(o.level) && std::abs(o.level - r.level) > tolerance);
        const bool intervalsMoved = !sameIntervals(o, r);
        if (levelMoved || !sameFrequency(o.from, r.from) || !sameFrequency(o.to, r.to) || intervalsMoved) {
            // Size is used for ordering: the change in dB, infinite where a level came or went,
            // and 0 where neither side has one and just the intervals moved. A frequency move
            // keeps its dB change even when that is within the tolerance.
            const double size = std::isnan(o.level) || std::isnan(r.level) ? (levelMoved ? kGone : 0)
                                                                           : std::abs(o.level - r.level);
            out.push_back({ResultChange::Kind::Moves, part, r.key, rowText(o, intervalsMoved),
                           rowText(r, intervalsMoved), size});
        }
    }
    for (const Row& r : before)
        if (old.count(r.key))
            out.push_back({ResultChange::Kind::Goes, part, r.key, rowText(r), {}, kGone});
}

const char* kindName(ResultChange::Kind kind)
{
    switch (kind) {
    case ResultChange::Kind::Appears:
        return "appears";
    case ResultChange::Kind::Goes:
        return "goes";
    case ResultChange::Kind::Moves:
        break;
    }
    return "moves";
}

} // namespace

std::vector<InputChange> inputChanges(const DesignDocument& a, const DesignDocument& b)
{
    std::vector<InputChange> changes;
    // Both designs go through writeDesign, so the comparison covers what a written design holds,
    // and the paths use its keys.
    const json before = json::parse(writeDesign(a));
    const json after = json::parse(writeDesign(b));
    walk(&before, &after, "", changes);
    return changes;
}

tl::expected<DesignDiff, Refusal> diffDesigns(const DiffRequest& request)
{
    DesignDiff diff;
    diff.inputs = inputChanges(request.before.design, request.after.design);
    const std::vector<DesignPart> a = answerableParts(request.before.design);
    const std::vector<DesignPart> b = answerableParts(request.after.design);
    for (const DesignPart part : a) {
        // A part that one design alone can answer has no counterpart, so it adds no result rows;
        // what caused that shows in the input changes.
        if (std::find(b.begin(), b.end(), part) == b.end())
            continue;
        // Copies, because the part is set on them and planDesign takes them by move, while the
        // caller's request is const.
        DesignRequest before = request.before, after = request.after;
        before.part = after.part = part;
        const auto x = planDesign(std::move(before));
        // One refused part refuses the whole diff, including the input changes already found. The
        // earlier design is planned first, so its refusal is the one returned if both would fail.
        if (!x)
            return tl::unexpected(x.error());
        const auto y = planDesign(std::move(after));
        if (!y)
            return tl::unexpected(y.error());
        compare(part, rowsOf(*x), rowsOf(*y), request.toleranceDb, diff.results);
    }
    // Largest first, with appearing and vanished rows at the top as their size is infinite. Being
    // stable, the sort keeps equal sizes in part order, then in compare's order.
    std::stable_sort(diff.results.begin(), diff.results.end(),
                     [](const ResultChange& p, const ResultChange& q) { return p.size > q.size; });
    return diff;
}

std::optional<std::string> diffText(const DesignDiff& diff, std::string_view format)
{
    // An empty format means text. A diff without changes gives an empty string here, which differs
    // from the nullopt returned for an unknown format.
    if (format == "text" || format.empty()) {
        std::string out;
        for (const InputChange& c : diff.inputs)
            out += "input " + c.path + ": " + (c.before.empty() ? "(none)" : c.before) + " -> " +
                   (c.after.empty() ? "(none)" : c.after) + '\n';
        for (const ResultChange& c : diff.results) {
            out += std::string(designPartName(c.part)) + ' ' + c.row + ' ' + kindName(c.kind) + ": ";
            out += c.kind == ResultChange::Kind::Appears ? c.after
                   : c.kind == ResultChange::Kind::Goes  ? c.before
                                                         : c.before + " -> " + c.after;
            out += '\n';
        }
        return out;
    }
    if (format == "csv") {
        std::string out = "kind,part,where,before,after\n";
        // Inputs belong to no part, so that column stays empty.
        for (const InputChange& c : diff.inputs)
            out += "input,," + csvField(c.path) + ',' + csvField(c.before) + ',' + csvField(c.after) + '\n';
        for (const ResultChange& c : diff.results)
            out += std::string(kindName(c.kind)) + ',' + std::string(designPartName(c.part)) + ',' +
                   csvField(c.row) + ',' + csvField(c.before) + ',' + csvField(c.after) + '\n';
        return out;
    }
    if (format == "json") {
        json root;
        root["same"] = diff.same();
        // Input values were stored as dumped JSON and are parsed back, so a number stays a number
        // and an absent side becomes null. Result rows stay strings, empty on the side where the
        // row does not exist.
        json inputs = json::array();
        for (const InputChange& c : diff.inputs)
            inputs.push_back({{"path", c.path},
                              {"before", c.before.empty() ? json(nullptr) : json::parse(c.before)},
                              {"after", c.after.empty() ? json(nullptr) : json::parse(c.after)}});
        root["inputs"] = inputs;
        json results = json::array();
        for (const ResultChange& c : diff.results)
            results.push_back({{"kind", kindName(c.kind)},
                               {"part", std::string(designPartName(c.part))},
                               {"row", c.row},
                               {"before", c.before},
                               {"after", c.after}});
        root["results"] = results;
        return root.dump(2) + '\n';
    }
    return std::nullopt;
}

} // namespace kalvo::plan
