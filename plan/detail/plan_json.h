// The pieces of a plan file that its kinds share: the version, the unit, a chain's keys and a stage's
// levels, read strictly and written in one order.
#pragma once

#include "plan/detail/json_reading.h"
#include "plan/file_cache.h"
#include "plan/plan_file.h"

namespace kalvo::plan {

// The document's version, 1 (a chain) or 2 (a design); refused when missing or newer than this program.
int planVersionOf(const json_reading::json& root);
// A version 1 document: a chain.
PlanDocument chainDocumentOf(const json_reading::json& root);
// A version 1 or 2 document: a design (plan/design_file.h).
struct DesignDocument;
DesignDocument designOf(const json_reading::json& root);
// "unit" of the object, MHz when it gives none.
Unit unitOfPlan(json_reading::Object& o);
// A chain's keys (input, stages, output, floor_db, path_limit, unknown) from `o` into `plan`.
void readChain(json_reading::Object& o, PlanDocument& plan);
void writeChain(nlohmann::ordered_json& root, const PlanDocument& plan);
// "count" or "ignore".
bool countsUnknown(const json_reading::json& v, const std::string& where);
// A level table's file name, or its rows inline.
PlanLevels levelsOf(const json_reading::json& v, const std::string& where);
nlohmann::ordered_json levelsJson(const PlanLevels& levels);

// A file named in the plan, taken from the plan's folder unless absolute.
std::string resolved(const std::string& path, const std::string& directory);
// A filter file's path from its description, "file:rf.s2p" or "rf.s2p" alike, taken from the plan's folder.
std::string filePathOf(const std::string& description, const std::string& directory);
// Whether messages may quote a file the plan names: not one outside the plan's folder.
Quoting quotingFor(const std::string& path, const std::string& directory);
// A filter the plan names: a description, or a Touchstone file relative to the plan.
tl::expected<std::shared_ptr<const Filter>, Refusal> filterOf(const std::string& description, Unit unit,
                                                              const std::string& directory, FileCache* files);
// A refusal met inside the plan, its words prefixed with where in the plan it was met.
Refusal within(const std::string& where, Refusal refusal);

// `text` parsed as JSON and read by `read` (which throws json_reading::Problem at the first problem),
// every problem a refusal naming its JSON path or the syntax error's place.
template <class T, class Read> tl::expected<T, Refusal> parseStrictly(std::string_view text, Read read)
{
    using json_reading::json;
    json_reading::KeyTracker tracker;
    try {
        return read(json::parse(text, [&tracker](int, json::parse_event_t event, json& parsed) {
            return tracker.see(event, parsed);
        }));
    } catch (const json::parse_error& e) {
        return tl::unexpected(fileRefusal({}, json_reading::syntaxProblem(e)));
    } catch (const json_reading::Problem& p) {
        return tl::unexpected(fileRefusal({}, p.text));
    } catch (const json::exception& e) {
        // A number past what a double holds, say: the parser's own words quote all of it.
        return tl::unexpected(fileRefusal({}, tracker.path() + ": " + visibleExcerpt(e.what(), 160)));
    }
}

} // namespace kalvo::plan
