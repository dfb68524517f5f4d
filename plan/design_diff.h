// What differs between two designs: the inputs (by JSON path, old and new), then what that changed in the
// results of every part both designs hold: rows that appear or go, and rows whose interval or level moved.
#pragma once

#include "plan/design_plan.h"

#include <string>
#include <vector>

namespace kalvo::plan {

struct InputChange {
    std::string path;   // "chain.stages[0].lo"
    std::string before; // the value as JSON; empty where the key is not there
    std::string after;
    friend bool operator==(const InputChange&, const InputChange&) = default;
};

struct ResultChange {
    enum class Kind { Appears, Goes, Moves };
    Kind kind = Kind::Moves;
    DesignPart part = DesignPart::Chain;
    std::string row;    // "path (2,0)>(1,1)", "response (1,-2) #2", "range from band edge to (1,-2)"
    std::string before; // the row's values: "2000..2050 at 15.7 dB"; empty where it appears
    std::string after;  // empty where it goes
    double size = 0;    // how far its level moved, dB (infinite where it appears or goes)
};

struct DesignDiff {
    std::vector<InputChange> inputs;
    std::vector<ResultChange> results; // the worst change first
    bool same() const { return inputs.empty() && results.empty(); }
};

// Levels are the same within `toleranceDb`; frequencies within one unit in the last place.
struct DiffRequest {
    DesignRequest before;
    DesignRequest after;
    double toleranceDb = 0.01;
};

// The inputs alone, without planning anything: what an edit changed.
std::vector<InputChange> inputChanges(const DesignDocument& before, const DesignDocument& after);

// Refused where either design's part does not plan.
tl::expected<DesignDiff, Refusal> diffDesigns(const DiffRequest& request);

// "text" (a line a change), "csv" (kind,part,where,before,after) or "json"; none for another format.
std::optional<std::string> diffText(const DesignDiff& diff, std::string_view format);

} // namespace kalvo::plan
