// The design document: the whole planner in one plan file (version 2), each part optional: the fixed-LO
// conditions, the level table, the filters, the responses' limits, the tuned receiver, the IF search and
// the chain. A version 1 file reads as a design with its chain alone. Each part makes the request of its
// question, its files read relative to the document.
#pragma once

#include "plan/emissions.h"
#include "plan/file_cache.h"
#include "plan/if_plan.h"
#include "plan/plan_file.h"
#include "plan/responses.h"
#include "plan/tuning.h"

#include <tl/expected.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvo::plan {

// The fixed-LO conditions: the main window's mixer.
struct MixerPart {
    double lo = 0;
    double inMin = 0;
    double inMax = 0;
    int mx = 5;
    int nx = 5;
    bool up = false;
    std::optional<double> outMin{}; // both or neither
    std::optional<double> outMax{};
    friend bool operator==(const MixerPart&, const MixerPart&) = default;
};

// The mixer's level table and how levels count, for every single-mixer question.
struct LevelsPart {
    PlanLevels table{}; // none, a file (relative to the document) or the rows
    bool transposed = false;
    std::optional<double> drive{};
    double floor = kNegligible;
    bool countUnknown = true;
    friend bool operator==(const LevelsPart&, const LevelsPart&) = default;
};

// A filter description or a Touchstone file each; empty: none.
struct FiltersPart {
    std::string preselector{};
    std::string ifFilter{};
    friend bool operator==(const FiltersPart&, const FiltersPart&) = default;
};

struct ResponsesPart {
    std::optional<double> sensitivity{}; // dBm
    std::optional<double> spanMin{};     // both or neither
    std::optional<double> spanMax{};
    std::string mask{}; // a mask file; empty: none
    friend bool operator==(const ResponsesPart&, const ResponsesPart&) = default;
};

struct TuningPart {
    double r0 = 0;
    double r1 = 0;
    double ifCentre = 0;
    double bandwidth = 0;
    double guard = 0;
    Side side = Side::Low;
    int mx = 5;
    int nx = 5;
    std::string preselector{}; // "fixed:F1:F2", "tracking:W", a filter; empty: the tuning range
    friend bool operator==(const TuningPart&, const TuningPart&) = default;
};

// A transmitter tuned across its outputs, its emissions held against one limit.
struct EmissionsPart {
    double t0 = 0;
    double t1 = 0;
    double ifCentre = 0;
    Side side = Side::High;
    int mx = 5;
    int nx = 5;
    double powerDbm = 0;
    std::string outFilter{}; // a filter description or a Touchstone file each; empty: none
    std::string inFilter{};
    // The limit: one of a relative limit as written ("43+10log(P)"), dBm, or a mask file.
    std::string limitDbc{};
    std::optional<double> limitDbm{};
    std::string limitMask{};
    std::optional<double> rbw{};
    std::optional<double> bandwidth{};
    friend bool operator==(const EmissionsPart&, const EmissionsPart&) = default;
};

// What the Search panel varies, over what range, on what grid and with what least margin.
struct SearchPart {
    // ChainFs: the chain's first ADC's sample rate; ChainClock: its first clock's frequency.
    enum class Varies { TuningIf, ChainLo, ChainFs, ChainClock };
    Varies varies = Varies::TuningIf;
    double from = 0;
    double to = 0;
    std::optional<double> step{};
    std::optional<double> minMargin{};
    friend bool operator==(const SearchPart&, const SearchPart&) = default;
};

struct IfBandPart {
    double min = 0;
    double max = 0;
    double bandwidth = 0;
    Side side = Side::Low;
    std::string levels{}; // a level table file; empty: none
    friend bool operator==(const IfBandPart&, const IfBandPart&) = default;
};

struct IfSearchPart {
    std::vector<IfBandPart> bands;
    double ifMin = 0;
    double ifMax = 0;
    int order = kDefaultIfOrder;
    double floor = kNegligible;
    bool countUnknown = true;
    friend bool operator==(const IfSearchPart&, const IfSearchPart&) = default;
};

struct DesignDocument {
    Unit unit = Unit::MHz;
    std::optional<MixerPart> mixer;
    std::optional<LevelsPart> levels;
    std::optional<FiltersPart> filters;
    std::optional<ResponsesPart> responses;
    std::optional<TuningPart> tuning;
    std::optional<IfSearchPart> ifSearch;
    std::optional<EmissionsPart> emissions;
    std::optional<SearchPart> search;
    std::optional<PlanDocument> chain; // its unit is the document's
    friend bool operator==(const DesignDocument&, const DesignDocument&) = default;
};

// The questions a design can answer, by the parts it holds.
enum class DesignPart { Chain, Responses, Tuning, IfSearch, Emissions };
// "chain", "responses", "tuning", "if-search", "emissions"
std::string_view designPartName(DesignPart part);
std::optional<DesignPart> parseDesignPart(std::string_view name);
std::vector<DesignPart> answerableParts(const DesignDocument& design);

// Refused whole at its first problem, named by its JSON path ("tuning.if: expected a number, found a
// string"); a version 1 file is a design with a chain alone.
tl::expected<DesignDocument, Refusal> parseDesign(std::string_view text);
// Version 2, every part the design holds, ending in a newline; reads back equal.
std::string writeDesign(const DesignDocument& design);
tl::expected<DesignDocument, Refusal> readDesignFile(const std::string& path);

// A copy of unsaved work kept for recovery after a crash: the design and the document it was edited as
// (empty for one never saved), so that it is recovered as the document it belongs to.
struct RecoveryCopy {
    DesignDocument design;
    std::string document;
    friend bool operator==(const RecoveryCopy&, const RecoveryCopy&) = default;
};
std::string writeRecoveryCopy(const RecoveryCopy& copy);
// A copy as written above, or a plain design (as copies were written before they named their document).
tl::expected<RecoveryCopy, Refusal> parseRecoveryCopy(std::string_view text);

// Every file name the design holds (level tables, Touchstone filters, masks), with where in the design it
// is ("chain.stages[1].levels"); `visit` may change it. Filter descriptions and ideal preselectors are no
// files and are left out; a name keeps its "file:" prefix.
void visitFileNames(DesignDocument& design,
                    const std::function<void(const std::string& where, std::string& name)>& visit);

// The files of every part that lie outside `directory` (through "..", an absolute name or a link), each
// once: messages about them quote nothing, and a front end says which they are when the design opens.
std::vector<std::string> filesOutsideFolder(DesignDocument design, const std::string& directory);

// The design saved from folder `from` into folder `to`: relative file names rewritten to name the same
// files from there (absolute ones stay).
DesignDocument movedDesign(DesignDocument design, const std::string& from, const std::string& to);

// The design with every absolute file name that lies inside `folder` written relative to it, as a name
// chosen in a dialog arrives absolute: the design names its own files as the folder moves.
DesignDocument withRelativeNames(DesignDocument design, const std::string& folder);

// The design's level table, read from its file (relative to `directory`) or given inline; none without.
tl::expected<std::shared_ptr<const LevelTable>, Refusal>
designTable(const DesignDocument& design, const std::string& directory, FileCache* files = nullptr);

// The requests the parts make, their files read (through `files` where given) relative to `directory`.
// Refused when a part the question needs is missing, naming it.
tl::expected<ResponseRequest, Refusal>
responseRequestOf(const DesignDocument& design, const std::string& directory, FileCache* files = nullptr);
tl::expected<TuneRequest, Refusal> tuneRequestOf(const DesignDocument& design, const std::string& directory,
                                                 FileCache* files = nullptr);
tl::expected<EmissionRequest, Refusal>
emissionRequestOf(const DesignDocument& design, const std::string& directory, FileCache* files = nullptr);
// A transmitter part's request with the levels given (a design's, or the planner's in use).
tl::expected<EmissionRequest, Refusal> emissionRequestOf(const EmissionsPart& part, LevelRequest levels,
                                                         Unit unit, const std::string& directory,
                                                         FileCache* files = nullptr);
tl::expected<IfSearchInputs, Refusal>
ifSearchRequestOf(const DesignDocument& design, const std::string& directory, FileCache* files = nullptr);

} // namespace kalvo::plan
