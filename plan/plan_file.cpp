/*
 * Reads a plan's JSON into a PlanDocument, writes it back, and turns it into the ChainRequest that
 * planChain works on. Parsing goes from readPlanFile through parsePlan and chainDocumentOf to
 * readChain and the readers for stages, sources and clocks; they report a bad value through fail,
 * with its place in the document. The files a plan names are not opened while parsing:
 * chainRequestOf loads them later, relative to a given directory and through a FileCache if there
 * is one. Files outside that directory are loaded with their contents withheld from messages.
 */
#include "plan/plan_file.h"

#include "engine/message_text.h"
#include "plan/design_file.h"
#include "plan/detail/json_reading.h"
#include "plan/detail/plan_json.h"
#include "plan/file_cache.h"
#include "plan/plan_text.h"
#include "plan/text_file.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <set>

namespace kalvo::plan {
namespace {

using namespace json_reading;
using nlohmann::json;

// A converter's keys: fs, its harmonics, and an ADC's interleaving or a DAC's hold and images.
void readSampling(Object& o, PlanStage& s)
{
    // The sample rate goes into s.lo, the field that holds a mixer's LO, and writeChain writes it
    // back as "fs". Keys of the other converter kind are not asked for here, so the caller's
    // noOthers finds them as strangers.
    const bool adc = s.kind == StageKind::Adc;
    SamplingStage& c = s.sampling;
    s.lo = number(o.required("fs"), o.path("fs"));
    if (!(s.lo > 0))
        fail(o.path("fs"), "expected a sample rate above 0");
    if (const json* harmonics = o.optional("harmonics")) {
        const std::string where = o.path("harmonics");
        if (!harmonics->is_array())
            fail(where, "expected a list of HD2, HD3, ... in dBc (numbers, or null where unknown)");
        if (harmonics->size() > kMostConverterHarmonics)
            fail(where, "expected at most 8 levels (HD2 to HD9), found " + std::to_string(harmonics->size()));
        // The position gives the order, with HD2 first. A null keeps its place as an empty entry:
        // [60, null, 75] means HD2 at 60, HD3 unknown and HD4 at 75.
        for (std::size_t i = 0; i < harmonics->size(); ++i) {
            const json& h = (*harmonics)[i];
            c.harmonics.push_back(
                h.is_null() ? std::nullopt : std::optional(number(h, where + '[' + std::to_string(i) + ']')));
        }
    }
    // A missing key leaves the field as it was.
    auto optionalNumber = [&](const char* key, std::optional<double>& into) {
        if (const json* v = o.optional(key))
            into = number(*v, o.path(key));
    };
    optionalNumber("pin_ref", c.pinRef);
    if (adc) {
        if (const json* interleave = o.optional("interleave")) {
            c.interleave = wholeNumber(*interleave, o.path("interleave"), 1, 8);
            // The range check above still lets 3, 5, 6 and 7 through, so the allowed core counts
            // are compared one by one.
            if (c.interleave != 1 && c.interleave != 2 && c.interleave != 4 && c.interleave != 8)
                fail(o.path("interleave"), "expected 1, 2, 4 or 8 cores");
        }
        optionalNumber("interleave_dbc", c.interleaveDb);
        optionalNumber("offset_dbc", c.offsetDb);
    } else {
        if (const json* hold = o.optional("hold")) {
            const std::string name = text(*hold, o.path("hold"));
            if (name != "nrz" && name != "rz")
                fail(o.path("hold"), "expected \"nrz\" or \"rz\"");
            c.hold = name == "rz" ? Hold::Rz : Hold::Nrz;
        }
        if (const json* images = o.optional("images"))
            c.images = wholeNumber(*images, o.path("images"), 1, kMostDacImages);
    }
}

// A mixer's LO source: "tone" (the default), a multiplier's synthesizer, factor and leaks, or a PLL's
// phase detector, loop bandwidth and spur level.
LoSource sourceOf(const json& v, const std::string& where)
{
    // The keys asked for depend on the kind. A "tone" takes nothing but its kind, so a leftover
    // "factor" or "pd" is caught by noOthers.
    Object o(v, where);
    LoSource s;
    const std::string kind = text(o.required("kind"), o.path("kind"));
    if (kind == "multiplier") {
        s.kind = LoSource::Kind::Multiplier;
        s.synth = number(o.required("synth"), o.path("synth"));
        s.factor = wholeNumber(o.required("factor"), o.path("factor"), 1, kHighestHarmonic);
        if (const json* leaks = o.optional("leaks")) {
            const std::string at = o.path("leaks");
            if (!leaks->is_array())
                fail(at, "expected a list of [k, dBc] pairs");
            for (std::size_t i = 0; i < leaks->size(); ++i) {
                const json& leak = (*leaks)[i];
                const std::string one = at + '[' + std::to_string(i) + ']';
                if (!leak.is_array() || leak.size() != 2)
                    fail(one, "expected [k, dBc]: a leaked harmonic of the synthesizer and its level");
                const int k = wholeNumber(leak[0], one + "[0]", 1, kHighestHarmonic);
                // Needs s.factor, so the factor has to be read before the leaks.
                if (k == s.factor)
                    fail(one + "[0]", "expected a harmonic other than the factor, which is the LO itself");
                s.leaks.emplace_back(k, number(leak[1], one + "[1]"));
            }
        }
    } else if (kind == "pll") {
        s.kind = LoSource::Kind::Pll;
        s.pd = number(o.required("pd"), o.path("pd"));
        s.loopBw = number(o.required("loop_bw"), o.path("loop_bw"));
        s.spurDbc = number(o.required("spur_dbc"), o.path("spur_dbc"));
        if (!(s.pd > 0))
            fail(o.path("pd"), "expected a phase detector frequency above 0");
        if (!(s.loopBw > 0))
            fail(o.path("loop_bw"), "expected a loop bandwidth above 0");
    } else if (kind != "tone") {
        fail(o.path("kind"), "expected \"tone\", \"multiplier\" or \"pll\"");
    }
    o.noOthers();
    return s;
}

nlohmann::ordered_json sourceJson(const LoSource& s)
{
    // Whatever is not a multiplier is written as a PLL. The caller must leave out a tone, as
    // writeChain does.
    nlohmann::ordered_json out;
    if (s.kind == LoSource::Kind::Multiplier) {
        out["kind"] = "multiplier";
        out["synth"] = s.synth;
        out["factor"] = s.factor;
        nlohmann::ordered_json leaks = nlohmann::ordered_json::array();
        // As k is a number, the braces make a two-element array, the [k, dBc] form that sourceOf
        // reads.
        for (const auto& [k, dbc] : s.leaks)
            leaks.push_back({k, dbc});
        out["leaks"] = leaks;
    } else {
        out["kind"] = "pll";
        out["pd"] = s.pd;
        out["loop_bw"] = s.loopBw;
        out["spur_dbc"] = s.spurDbc;
    }
    return out;
}

// A free-running source: its name, frequency, harmonics' levels (k from 1) and the stage it couples after.
ChainClock clockOf(const json& v, const std::string& where)
{
    Object o(v, where);
    ChainClock c;
    if (const json* name = o.optional("name"))
        c.name = text(*name, o.path("name"));
    c.f = number(o.required("f"), o.path("f"));
    if (!(c.f > 0))
        fail(o.path("f"), "expected a frequency above 0");
    const json& levels = o.required("harmonics_dbc");
    const std::string at = o.path("harmonics_dbc");
    // At least the fundamental is required, and the length is checked before a single level is
    // read.
    if (!levels.is_array() || levels.empty() || levels.size() > kMostClockHarmonics)
        fail(at, "expected a list of 1 to 1000 levels in dBc, the fundamental's first");
    for (std::size_t i = 0; i < levels.size(); ++i)
        c.dbc.push_back(number(levels[i], at + '[' + std::to_string(i) + ']'));
    // 0 is allowed here, besides the stage numbers up to kMaxStages.
    if (const json* after = o.optional("after"))
        c.after = wholeNumber(*after, o.path("after"), 0, kMaxStages);
    o.noOthers();
    return c;
}

PlanStage stageOf(const json& v, const std::string& where)
{
    // A stage without a kind is a mixer, so plans need not name it. The kind must be settled first
    // because it decides which keys are read next; gain and filter are common to the three kinds.
    Object o(v, where);
    PlanStage s;
    if (const json* kind = o.optional("kind")) {
        const std::string name = text(*kind, o.path("kind"));
        if (name != "mixer" && name != "adc" && name != "dac")
            fail(o.path("kind"), "expected \"mixer\", \"adc\" or \"dac\"");
        s.kind = name == "adc" ? StageKind::Adc : name == "dac" ? StageKind::Dac : StageKind::Mixer;
    }
    if (s.kind != StageKind::Mixer) {
        readSampling(o, s);
    } else {
        s.lo = number(o.required("lo"), o.path("lo"));
        const json& wanted = o.required("wanted");
        const std::string wantedPath = o.path("wanted");
        // isUnit has vetted both entries before get<int> reads them.
        if (!wanted.is_array() || wanted.size() != 2 || !isUnit(wanted[0]) || !isUnit(wanted[1]))
            fail(wantedPath, "expected [M, N] with M and N each 1 or -1");
        s.wanted = {wanted[0].get<int>(), wanted[1].get<int>()};
        s.mx = wholeNumber(o.required("mx"), o.path("mx"), 0, kHighestHarmonic);
        s.nx = wholeNumber(o.required("nx"), o.path("nx"), 0, kHighestHarmonic);
        if (const json* levels = o.optional("levels"))
            s.levels = levelsOf(*levels, o.path("levels"));
        if (const json* source = o.optional("source"))
            s.source = sourceOf(*source, o.path("source"));
    }
    if (const json* gain = o.optional("gain_db"))
        s.gainDb = number(*gain, o.path("gain_db"));
    if (const json* filter = o.optional("filter"))
        s.filter = text(*filter, o.path("filter"));
    // Has to come after the last key is asked for, as a key not yet asked for would count as
    // unknown.
    o.noOthers();
    return s;
}

} // namespace

int planVersionOf(const json& root)
{
    // A root that is no object has no key to find, so the lookup is skipped and the next check
    // reports the type.
    const auto it = root.is_object() ? root.find("kalvo_plan") : root.end();
    if (!root.is_object())
        fail("the plan", "expected an object, found " + typeOf(root));
    if (it == root.end())
        fail("kalvo_plan", "missing, required key \"kalvo_plan\"");
    const json& version = *it;
    if (!version.is_number_integer() || (!version.is_number_unsigned() && version.get<std::int64_t>() < 1))
        fail("kalvo_plan", "expected the version of the plan file, 1 or 2");
    // Large numbers are compared as 64-bit values before the version is narrowed to int. Narrowed
    // first, a huge version could wrap around to a small one and pass.
    if (version.is_number_unsigned() ? version.get<std::uint64_t>() > std::uint64_t(kDesignVersion)
                                     : version.get<std::int64_t>() > kDesignVersion)
        fail("kalvo_plan", "version " + visibleExcerpt(version.dump(), 40) +
                               " is newer than this program reads (" + std::to_string(kDesignVersion) + ")");
    return version.get<int>();
}

Unit unitOfPlan(Object& o)
{
    if (const json* unit = o.optional("unit")) {
        const std::optional<Unit> parsed = parseUnit(text(*unit, o.path("unit")));
        if (!parsed)
            fail(o.path("unit"), "expected Hz, kHz, MHz or GHz");
        return *parsed;
    }
    // MHz is the unit of a plan that names none.
    return Unit::MHz;
}

// Shared by the kinds of document that hold a chain. It does not call noOthers on o, since the
// caller has keys of its own there, such as the version and the unit. Stages and clocks are
// appended, so plan must come in without them.
void readChain(Object& o, PlanDocument& plan)
{
    {
        Object input(o.required("input"), o.path("input"));
        plan.inMin = number(input.required("min"), input.path("min"));
        plan.inMax = number(input.required("max"), input.path("max"));
        if (const json* drive = input.optional("drive_dbm"))
            plan.drive = number(*drive, input.path("drive_dbm"));
        if (const json* preselector = input.optional("preselector"))
            plan.preselector = text(*preselector, input.path("preselector"));
        input.noOthers();
    }
    const json& stages = o.required("stages");
    if (!stages.is_array())
        fail(o.path("stages"), "expected a list of stages, found " + typeOf(stages));
    // Checked before the loop, so later code can count on at least one stage and at most
    // kMaxStages in a plan that was read.
    if (stages.empty() || stages.size() > kMaxStages)
        fail(o.path("stages"), "expected 1 to 3 stages, found " + std::to_string(stages.size()));
    for (std::size_t k = 0; k < stages.size(); ++k)
        plan.stages.push_back(stageOf(stages[k], o.path("stages") + '[' + std::to_string(k) + ']'));
    // Both edges are required once "output" is present, so a plan that was read has both or
    // neither.
    if (const json* output = o.optional("output")) {
        Object out(*output, o.path("output"));
        plan.outMin = number(out.required("min"), out.path("min"));
        plan.outMax = number(out.required("max"), out.path("max"));
        out.noOthers();
    }
    if (const json* floor = o.optional("floor_db"))
        plan.floor = number(*floor, o.path("floor_db"));
    // The lower bound of 1 keeps the cast to an unsigned size from meeting a negative number.
    if (const json* limit = o.optional("path_limit"))
        plan.pathLimit = static_cast<std::size_t>(
            wholeNumber(*limit, o.path("path_limit"), 1, static_cast<int>(kHighestPathLimit)));
    if (const json* unknown = o.optional("unknown"))
        plan.countUnknown = countsUnknown(*unknown, o.path("unknown"));
    if (const json* clocks = o.optional("clocks")) {
        if (!clocks->is_array())
            fail(o.path("clocks"), "expected a list of clocks");
        for (std::size_t i = 0; i < clocks->size(); ++i)
            plan.clocks.push_back(clockOf((*clocks)[i], o.path("clocks") + '[' + std::to_string(i) + ']'));
    }
}

// Only the two exact words are accepted, so a misspelt policy is refused instead of falling back
// to a default.
bool countsUnknown(const json& v, const std::string& where)
{
    const std::string policy = text(v, where);
    if (policy != "count" && policy != "ignore")
        fail(where, "expected \"count\" or \"ignore\"");
    return policy == "count";
}

// Must use the same keys as readChain and its helpers, or a written plan is refused when read
// again. Fields that are empty or unset are mostly left out rather than written as null, and the
// ordered JSON type keeps the keys in the order they are added here.
void writeChain(nlohmann::ordered_json& root, const PlanDocument& plan)
{
    using ordered = nlohmann::ordered_json;
    ordered input;
    input["min"] = plan.inMin;
    input["max"] = plan.inMax;
    if (plan.drive)
        input["drive_dbm"] = *plan.drive;
    if (!plan.preselector.empty())
        input["preselector"] = plan.preselector;
    root["input"] = input;
    ordered stages = ordered::array();
    for (const PlanStage& s : plan.stages) {
        ordered stage;
        if (s.kind != StageKind::Mixer) {
            const SamplingStage& c = s.sampling;
            const bool adc = s.kind == StageKind::Adc;
            stage["kind"] = adc ? "adc" : "dac";
            stage["fs"] = s.lo;
            ordered harmonics = ordered::array();
            // Unknown levels are written as null, not dropped, because the position in the list
            // says which harmonic is meant.
            for (const std::optional<double>& h : c.harmonics)
                harmonics.push_back(h ? ordered(*h) : ordered(nullptr));
            stage["harmonics"] = harmonics;
            if (c.pinRef)
                stage["pin_ref"] = *c.pinRef;
            if (adc) {
                stage["interleave"] = c.interleave;
                if (c.interleaveDb)
                    stage["interleave_dbc"] = *c.interleaveDb;
                if (c.offsetDb)
                    stage["offset_dbc"] = *c.offsetDb;
            } else {
                stage["hold"] = c.hold == Hold::Rz ? "rz" : "nrz";
                stage["images"] = c.images;
            }
        } else {
            stage["lo"] = s.lo;
            stage["wanted"] = {s.wanted.m, s.wanted.n};
            stage["mx"] = s.mx;
            stage["nx"] = s.nx;
            // No levels means no key; levelsJson would return null here, which levelsOf does not
            // accept.
            if (!std::holds_alternative<std::monostate>(s.levels))
                stage["levels"] = levelsJson(s.levels);
            // A tone is what a missing source means, and sourceJson has no form for it.
            if (s.source.kind != LoSource::Kind::Tone)
                stage["source"] = sourceJson(s.source);
        }
        stage["gain_db"] = s.gainDb;
        if (!s.filter.empty())
            stage["filter"] = s.filter;
        stages.push_back(stage);
    }
    root["stages"] = stages;
    // Both edges are needed, since readChain refuses an output with just one.
    if (plan.outMin && plan.outMax)
        root["output"] = {{"min", *plan.outMin}, {"max", *plan.outMax}};
    root["floor_db"] = plan.floor;
    root["unknown"] = plan.countUnknown ? "count" : "ignore";
    if (plan.pathLimit)
        root["path_limit"] = *plan.pathLimit;
    if (!plan.clocks.empty()) {
        ordered clocks = ordered::array();
        for (const ChainClock& c : plan.clocks) {
            ordered clock;
            if (!c.name.empty())
                clock["name"] = c.name;
            clock["f"] = c.f;
            clock["harmonics_dbc"] = c.dbc;
            clock["after"] = c.after;
            clocks.push_back(clock);
        }
        root["clocks"] = clocks;
    }
}

nlohmann::ordered_json levelsJson(const PlanLevels& levels)
{
    using ordered = nlohmann::ordered_json;
    // A table given by file name goes back as that name; the file's contents are not copied into
    // the plan.
    if (const auto* path = std::get_if<std::string>(&levels))
        return *path;
    ordered out;
    if (const auto* table = std::get_if<LevelTable>(&levels)) {
        if (table->pinRef)
            out["pin_ref"] = *table->pinRef;
        ordered rows = ordered::array();
        for (const std::vector<double>& row : table->rows) {
            ordered cells = ordered::array();
            // NaN marks an empty cell in the table. JSON has no NaN, so it is written as null.
            for (const double cell : row)
                cells.push_back(std::isnan(cell) ? ordered(nullptr) : ordered(cell));
            rows.push_back(cells);
        }
        out["rows"] = rows;
    }
    return out;
}

PlanLevels levelsOf(const json& v, const std::string& where)
{
    // The name is stored as it stands; chainRequestOf resolves and loads it, so a plan can be
    // parsed while its table file is absent.
    if (v.is_string())
        return v.get<std::string>();
    if (v.is_object())
        return inlineTable(v, where);
    // fail must not return, as nothing after it gives a value back.
    fail(where, "expected a table file's name or {\"rows\": ...}, found " + typeOf(v));
}

PlanDocument chainDocumentOf(const json& root)
{
    // A design holds its chain as one part among others.
    if (planVersionOf(root) != 1) {
        // Versions other than 1 are read as designs, whose chain is optional. It is moved out of
        // the local design, which ends here.
        DesignDocument design = designOf(root);
        if (!design.chain)
            fail("chain", "the design has no chain to plan");
        return std::move(*design.chain);
    }
    Object o(root, "");
    // The version was already read by planVersionOf. Asking for the key again marks it as known,
    // so that noOthers below does not refuse it.
    o.optional("kalvo_plan");
    PlanDocument plan;
    plan.unit = unitOfPlan(o);
    readChain(o, plan);
    o.noOthers();
    return plan;
}

// Joins by text alone, without looking at the disk: "tables/a.txt" in "/plans" becomes
// "/plans/tables/a.txt". An empty path stays empty, so it cannot turn into the directory itself.
std::string resolved(const std::string& path, const std::string& directory)
{
    if (directory.empty() || path.empty() || std::filesystem::path(path).is_absolute())
        return path;
    return (std::filesystem::path(directory) / path).string();
}

// Whether a file lies outside `directory` once links and ".." are followed.
bool outside(const std::string& path, const std::string& directory)
{
    // A folder or file whose place cannot be told counts as outside: nothing of it is quoted then.
    std::error_code folderError, fileError;
    // weakly_canonical also accepts a path whose last parts do not exist, so a missing file can
    // still be placed. An empty directory stands for the current one.
    const std::filesystem::path base = std::filesystem::weakly_canonical(
        directory.empty() ? std::filesystem::path(".") : std::filesystem::path(directory), folderError);
    const std::filesystem::path file = std::filesystem::weakly_canonical(path, fileError);
    if (folderError || fileError)
        return true;
    // For a base of /plans, /plans/a gives "a" and is inside, while /plans2/a gives "../plans2/a"
    // and is outside; a comparison of text prefixes would confuse the two. The result is empty
    // where no relative path exists, as between two drives on Windows.
    const std::filesystem::path relative = file.lexically_relative(base);
    return relative.empty() || *relative.begin() == "..";
}

Quoting quotingFor(const std::string& path, const std::string& directory)
{
    // The loaders take this to decide whether a refusal may repeat text from the file.
    return outside(path, directory) ? Quoting::Withheld : Quoting::Contents;
}

std::string filePathOf(const std::string& description, const std::string& directory)
{
    // The prefix is optional, so "file:a.txt" and "a.txt" name the same file; 5 is the length of
    // "file:".
    const bool prefixed = description.starts_with("file:");
    return resolved(prefixed ? description.substr(5) : description, directory);
}

// A refusal met inside the plan, its words prefixed with where in the plan it was met.
Refusal within(const std::string& where, Refusal refusal)
{
    // Places are put in front, for example "stages[1].filter: " before the loader's own words, so
    // the reader learns which of several files failed.
    refusal.text = where + refusal.text;
    return refusal;
}

tl::expected<std::shared_ptr<const Filter>, Refusal> filterOf(const std::string& description, Unit unit,
                                                              const std::string& directory, FileCache* files)
{
    // A filter described by its formula has no file behind it, so it needs neither the directory
    // nor the cache nor a quoting rule.
    if (isAnalyticFilterText(description))
        return loadFilter(description, unit);
    // The resolved path gets "file:" back in front, so that it is taken as a file whatever its
    // name looks like. The cached and the direct way receive the same arguments.
    const std::string path = filePathOf(description, directory);
    return files ? files->filter("file:" + path, unit, quotingFor(path, directory))
                 : loadFilter("file:" + path, unit, quotingFor(path, directory));
}

tl::expected<LoSource, Refusal> parseLoSource(std::string_view text)
{
    // Reads a source on its own with the rules used inside a stage; places in its messages start
    // at "source".
    return parseStrictly<LoSource>(text, [](const json& v) { return sourceOf(v, "source"); });
}

tl::expected<PlanDocument, Refusal> parsePlan(std::string_view text)
{
    return parseStrictly<PlanDocument>(text, chainDocumentOf);
}

// Writes the chain directly at the root, the layout chainDocumentOf reads for a plan that is not a
// design.
std::string writePlan(const PlanDocument& plan)
{
    nlohmann::ordered_json root;
    root["kalvo_plan"] = kPlanFileVersion;
    root["unit"] = std::string(unitName(plan.unit));
    writeChain(root, plan);
    return root.dump(2) + '\n';
}

tl::expected<PlanDocument, Refusal> readPlanFile(const std::string& path)
{
    auto text = readTextFile(path);
    if (!text)
        return tl::unexpected(fileRefusal(path, text.error().text()));
    auto plan = parsePlan(*text);
    // The path is shortened for display to an excerpt, while fileRefusal receives it in full.
    if (!plan)
        return tl::unexpected(fileRefusal(path, visibleExcerpt(path, 200) + ": " + plan.error().text));
    return plan;
}

PlanFileOutcome planFile(PlanFileRequest request)
{
    auto chain = chainRequestOf(request.document, request.directory, request.files.get());
    if (!chain)
        return tl::unexpected(std::move(chain.error()));
    // The caller's limit replaces the one chainRequestOf set from the document, including its cap
    // at kFilePathLimit, so this must follow that call.
    if (request.limit)
        chain->limit = *request.limit;
    chain->cancel = std::move(request.cancel);
    return planChain(std::move(*chain));
}

std::string folderOf(const std::string& path)
{
    // A bare file name gives an empty string. resolved then leaves relative paths as they are, and
    // outside measures them against the current directory.
    return std::filesystem::path(path).parent_path().string();
}

// Copies the document's values and loads the files it names, stopping at the first one that fails.
// files may be null, in which case tables and filters are loaded directly.
tl::expected<ChainRequest, Refusal> chainRequestOf(const PlanDocument& plan, const std::string& directory,
                                                   FileCache* files)
{
    ChainRequest q;
    q.inMin = plan.inMin;
    q.inMax = plan.inMax;
    q.drive = plan.drive;
    if (!plan.preselector.empty()) {
        auto filter = filterOf(plan.preselector, plan.unit, directory, files);
        if (!filter)
            return tl::unexpected(within("input.preselector: ", filter.error()));
        q.preselector = *filter;
    }
    for (std::size_t k = 0; k < plan.stages.size(); ++k) {
        const PlanStage& s = plan.stages[k];
        const std::string where = "stages[" + std::to_string(k) + "].";
        ChainStage stage;
        stage.kind = s.kind;
        stage.sampling = s.sampling;
        stage.source = s.source;
        stage.lo = s.lo;
        stage.wanted = s.wanted;
        stage.mx = s.mx;
        stage.nx = s.nx;
        stage.gainDb = s.gainDb;
        // Levels come in three forms: a file name is loaded, an inline table is copied, and with
        // neither stage.levels keeps its default.
        if (const auto* path = std::get_if<std::string>(&s.levels)) {
            // Goes through resolved and not filePathOf, because a "file:" prefix has a meaning for
            // filters but not for tables.
            const std::string file = resolved(*path, directory);
            if (files) {
                auto table = files->levelTable(file, false, quotingFor(file, directory));
                if (!table)
                    return tl::unexpected(within(where + "levels: ", table.error()));
                stage.levels = *table;
            } else {
                auto table = loadLevelTableFile(file, false, quotingFor(file, directory));
                if (!table)
                    return tl::unexpected(within(where + "levels: ", table.error()));
                stage.levels = std::make_shared<const LevelTable>(std::move(*table));
            }
        } else if (const auto* table = std::get_if<LevelTable>(&s.levels)) {
            // Copied because plan is const and belongs to the caller, while the request shares
            // ownership of its tables and may outlive the document.
            stage.levels = std::make_shared<const LevelTable>(*table);
        }
        if (!s.filter.empty()) {
            auto filter = filterOf(s.filter, plan.unit, directory, files);
            if (!filter)
                return tl::unexpected(within(where + "filter: ", filter.error()));
            stage.filter = *filter;
        }
        q.stages.push_back(std::move(stage));
    }
    q.outMin = plan.outMin;
    q.outMax = plan.outMax;
    q.floor = plan.floor;
    q.countUnknown = plan.countUnknown;
    // A file is read from anyone: it may ask for paths only up to what memory holds comfortably; the user
    // asks for more on the command line (--limit).
    if (plan.pathLimit)
        q.limit = std::min(*plan.pathLimit, kFilePathLimit);
    q.clocks = plan.clocks;
    return q;
}

// Lists the resolved paths outside the directory, once each and in the order the plan first names
// them, without loading them. Paths must be formed as in chainRequestOf, or the list would differ
// from the files that are later opened.
std::vector<std::string> filesOutsideFolder(const PlanDocument& plan, const std::string& directory)
{
    std::vector<std::string> out;
    auto look = [&](const std::string& file) {
        // The empty check comes first, so an empty name is not looked up on disk. Duplicates are
        // found by their text, so two spellings of one file are listed separately.
        if (!file.empty() && outside(file, directory) && std::find(out.begin(), out.end(), file) == out.end())
            out.push_back(file);
    };
    if (!plan.preselector.empty() && !isAnalyticFilterText(plan.preselector))
        look(filePathOf(plan.preselector, directory));
    for (const PlanStage& s : plan.stages) {
        if (const auto* path = std::get_if<std::string>(&s.levels))
            look(resolved(*path, directory));
        // Skips filters given as formulas with the same test as filterOf.
        if (!s.filter.empty() && !isAnalyticFilterText(s.filter))
            look(filePathOf(s.filter, directory));
    }
    return out;
}

} // namespace kalvo::plan
