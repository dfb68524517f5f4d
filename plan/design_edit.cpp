/*
 * Both entry points split the path into steps and walk them over the JSON that writeDesign gives,
 * so a path uses the keys of the plan file and not the names of the C++ fields. designValue only
 * looks. editDesign changes the JSON tree, writes it out and reads it back with parseDesign, so an
 * edit meets the same checks as a file. It then plans each part the new design can answer, and the
 * first refusal takes the place of the design.
 */
#include "plan/design_edit.h"

#include "plan/detail/json_reading.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <variant>
#include <vector>

namespace kalvo::plan {
namespace {

using json = nlohmann::ordered_json;
using Step = std::variant<std::string, std::size_t>; // a key or an index

// "a.b[2][1]" as its steps; none for a path that does not read.
std::optional<std::vector<Step>> stepsOf(std::string_view path)
{
    // `at` stands at the start of the next step on each turn. "levels.table.rows[2][1]" gives the
    // keys levels, table and rows, then the indexes 2 and 1.
    std::vector<Step> steps;
    std::size_t at = 0;
    while (at < path.size()) {
        if (path[at] == '[') {
            const std::size_t close = path.find(']', at);
            std::size_t index = 0;
            if (close == std::string_view::npos)
                return std::nullopt;
            // from_chars takes no sign or space for an unsigned number, and it must end exactly at
            // the bracket. So "[-1]", "[1x]", "[]" and an index too large for size_t are all
            // refused.
            const auto [end, error] = std::from_chars(path.data() + at + 1, path.data() + close, index);
            if (error != std::errc() || end != path.data() + close || close == at + 1)
                return std::nullopt;
            steps.emplace_back(index);
            at = close + 1;
            if (at < path.size() && path[at] == '.')
                ++at;
            continue;
        }
        const std::size_t end = path.find_first_of(".[", at);
        const std::string_view key = path.substr(at, end - at);
        if (key.empty())
            return std::nullopt;
        steps.emplace_back(std::string(key));
        // A dot is stepped over, but a bracket is left in place for the next turn to read as an
        // index.
        at = end == std::string_view::npos ? path.size() : (path[end] == '.' ? end + 1 : end);
    }
    if (steps.empty())
        return std::nullopt;
    return steps;
}

Refusal badPath(std::string_view path, const std::string& why)
{
    Refusal r;
    r.kind = Refusal::Kind::BadValue;
    r.text = visibleExcerpt(path, 160) + ": " + why;
    return r;
}

} // namespace

std::optional<std::string> designValue(const DesignDocument& design, std::string_view path)
{
    const auto steps = stepsOf(path);
    if (!steps)
        return std::nullopt;
    const json whole = json::parse(writeDesign(design));
    const json* at = &whole;
    for (const Step& step : *steps) {
        if (const auto* key = std::get_if<std::string>(&step)) {
            // The key is looked for first because operator[] on a const object must not be given a
            // key that is absent.
            if (!at->is_object() || !at->contains(*key))
                return std::nullopt;
            at = &(*at)[*key];
        } else {
            const std::size_t index = std::get<std::size_t>(step);
            if (!at->is_array() || index >= at->size())
                return std::nullopt;
            at = &(*at)[index];
        }
    }
    return at->dump();
}

tl::expected<DesignDocument, Refusal> editDesign(const DesignEdit& edit)
{
    const auto steps = stepsOf(edit.path);
    if (!steps)
        return tl::unexpected(badPath(edit.path, "not a path of the plan file, such as tuning.if or "
                                                 "levels.table.rows[2][1]"));
    // The value's own nesting is bounded as a plan file's is, while it is parsed.
    bool tooDeep = false;
    // The flag tells a value nested too deeply from one that is not JSON, since both can come back
    // discarded. The last argument turns exceptions off.
    json value = json::parse(
        edit.value,
        [&tooDeep](int depth, json::parse_event_t, json&) {
            if (depth > static_cast<int>(json_reading::kDeepestNesting))
                tooDeep = true;
            return !tooDeep;
        },
        false);
    if (tooDeep)
        return tl::unexpected(badPath(edit.path, json_reading::kTooDeep));
    if (value.is_discarded())
        return tl::unexpected(badPath(edit.path, "the value is not JSON"));
    json whole = json::parse(writeDesign(edit.design));
    json* at = &whole;
    // The walk stops one step short: the last step needs its container, to assign, add or erase
    // there.
    for (std::size_t k = 0; k + 1 < steps->size(); ++k) {
        if (const auto* key = std::get_if<std::string>(&(*steps)[k])) {
            // operator[] makes an absent key as null, and the next key step turns that null into
            // an object. This is how "responses.sensitivity_dbm" works in a design without
            // responses. An index step makes nothing and needs a list that is already there.
            if (at->is_null())
                *at = json::object();
            if (!at->is_object())
                return tl::unexpected(badPath(edit.path, "'" + *key + "' is not a key of a list"));
            at = &(*at)[*key];
        } else {
            const std::size_t index = std::get<std::size_t>((*steps)[k]);
            if (!at->is_array() || index >= at->size())
                return tl::unexpected(badPath(edit.path, "no item " + std::to_string(index) + " there"));
            at = &(*at)[index];
        }
    }
    if (const auto* key = std::get_if<std::string>(&steps->back())) {
        if (at->is_null())
            *at = json::object();
        if (!at->is_object())
            return tl::unexpected(badPath(edit.path, "'" + *key + "' is not a key of a list"));
        if (value.is_null())
            at->erase(*key);
        else
            (*at)[*key] = std::move(value);
    } else {
        const std::size_t index = std::get<std::size_t>(steps->back());
        if (!at->is_array() || index > at->size())
            return tl::unexpected(badPath(edit.path, "no item " + std::to_string(index) + " there"));
        if (index == at->size())
            at->push_back(std::move(value)); // one past the end adds an item
        else
            (*at)[index] = std::move(value);
    }
    // A key that is not UTF-8 (from a path given as bytes) is written replaced, and then refused as unknown.
    auto design = parseDesign(whole.dump(-1, ' ', false, json::error_handler_t::replace));
    if (!design)
        return design;
    // Parsing checks the form of each value, planning whether the values work together. The
    // answers are dropped; only a refusal counts.
    for (DesignPart part : answerableParts(*design)) {
        DesignRequest request{*design, edit.directory, part};
        request.cancel = edit.cancel;
        if (auto answer = planDesign(std::move(request)); !answer)
            return tl::unexpected(answer.error());
    }
    return design;
}

} // namespace kalvo::plan
