// Plan files: one JSON document that describes a chain (input, stages, output band, floor), written and read
// alike by the planner, the command line and scripts. A file that does not read is refused whole, naming
// the JSON path of its first problem.
#pragma once

#include "plan/chain.h"
#include "plan/filter.h"
#include "plan/level_table.h"
#include "plan/refusal.h"

#include <tl/expected.hpp>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kalvo::plan {

inline constexpr int kPlanFileVersion = 1; // a chain
inline constexpr int kDesignVersion = 2;   // a design: the whole planner (plan/design_file.h)

// A stage's levels as the file gives them: none (every level unknown), a table file's path (relative to the
// plan file), or the rows themselves (NaN for a cell given as null).
using PlanLevels = std::variant<std::monostate, std::string, LevelTable>;

struct PlanStage {
    double lo = 0; // a converter's fs
    Product wanted{1, -1};
    int mx = 5;
    int nx = 5;
    PlanLevels levels;
    double gainDb = 0;
    std::string filter; // a filter description or a Touchstone file; empty: none
    StageKind kind = StageKind::Mixer;
    SamplingStage sampling; // a converter's; its wanted, Mx and Nx are not a converter's keys
    LoSource source;        // a mixer's LO as its source makes it
    friend bool operator==(const PlanStage&, const PlanStage&) = default;
};

struct PlanDocument {
    Unit unit = Unit::MHz;
    double inMin = 0;
    double inMax = 0;
    std::optional<double> drive;
    std::string preselector; // empty: none
    std::vector<PlanStage> stages;
    std::optional<double> outMin; // both or neither; neither: the last stage's wanted band
    std::optional<double> outMax;
    double floor = kNegligible;
    bool countUnknown = true;
    std::optional<std::size_t> pathLimit; // none: the program's default
    std::vector<ChainClock> clocks;       // free-running sources coupled into the chain
    friend bool operator==(const PlanDocument&, const PlanDocument&) = default;
};

// "stages[1].lo: expected a number"
tl::expected<PlanDocument, Refusal> parsePlan(std::string_view text);
// A stage's "source" object alone, read by the plan file's own rules: `{"kind": "pll", "pd": 50, ...}`; a
// refusal names the key ("source.factor: expected a whole number from 1 to 9").
tl::expected<LoSource, Refusal> parseLoSource(std::string_view text);
// A document that parses back to the same value, ending in a newline.
std::string writePlan(const PlanDocument& plan);
// The file read (bounded) and parsed; a problem names the file.
tl::expected<PlanDocument, Refusal> readPlanFile(const std::string& path);

class FileCache;

// What a plan file asks: the document, where its relative paths start, and how the work is done.
struct PlanFileRequest {
    PlanDocument document;
    std::string directory;              // the plan file's folder (empty: the working folder)
    std::optional<std::size_t> limit{}; // the most paths listed, in place of the document's
    std::shared_ptr<FileCache> files{}; // where given, an unchanged table or filter file is not read again
    std::shared_ptr<const std::atomic<bool>> cancel{};
};

using PlanFileOutcome = tl::expected<std::shared_ptr<const ChainPlan>, Refusal>;

// What the file describes, planned: its chain of one mixer or more, every path through it. A file it names
// that cannot be read is refused as `Unreadable` (or `BadValue` for a filter description), its words
// beginning with where in the document it is named ("stages[1].levels: ...").
PlanFileOutcome planFile(PlanFileRequest request);

// The chain the document describes, its level tables and filters read (through `files` where given, so an
// unchanged file is not read again), relative paths taken from `directory`: planFile's first step.
tl::expected<ChainRequest, Refusal> chainRequestOf(const PlanDocument& plan, const std::string& directory,
                                                   FileCache* files = nullptr);

// The files the plan names that lie outside `directory` (links and ".." followed), each once: a plan
// received from someone else should not read the machine unseen. Messages about them quote nothing of
// what they hold.
std::vector<std::string> filesOutsideFolder(const PlanDocument& plan, const std::string& directory);

// The folder a file lies in, as chainRequestOf takes it.
std::string folderOf(const std::string& path);

} // namespace kalvo::plan
