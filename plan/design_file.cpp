/*
 * Turns the text of a plan file into a DesignDocument and back, and builds from that document the
 * requests the planner works on. parseDesign runs designOf, which hands each top-level key to a
 * reader that checks its shape and leaves file names and filter descriptions as text. The files
 * they name are opened later, when a request is built and the names are resolved against the
 * document's directory. writeDesign must use the keys the readers know, since recovery copies and
 * edits parse its text again. visitFileNames is the one walk over those names, shared by the
 * functions that list or rewrite them.
 */
#include "plan/design_file.h"

#include "engine/message_text.h"
#include "plan/detail/plan_json.h"
#include "plan/mask.h"
#include "plan/plan_text.h"
#include "plan/text_file.h"

#include <array>
#include <filesystem>

namespace kalvo::plan {

using namespace json_reading;

namespace {

using ordered = nlohmann::ordered_json;

// JSON true and false are the only values taken; 0, 1 and "true" are refused.
bool boolean(const json& v, const std::string& where)
{
    if (!v.is_boolean())
        fail(where, "expected true or false, found " + typeOf(v));
    return v.get<bool>();
}

// Checks the shape and the two types, not that low is below high. The index is part of the
// reported path, so a bad second number of the tuning band is named tuning.band[1].
std::pair<double, double> numberPair(const json& v, const std::string& where)
{
    if (!v.is_array() || v.size() != 2)
        fail(where, "expected [low, high], two numbers");
    return {number(v[0], where + "[0]"), number(v[1], where + "[1]")};
}

// A tuned receiver takes the sum side too; an IF search band only low or high.
Side sideOf(const json& v, const std::string& where, bool sum = true)
{
    // The code after `fail` counts on it not returning: `side` may be empty until that check has
    // passed.
    const std::optional<Side> side = parseSide(text(v, where));
    if (!side || (*side == Side::Sum && !sum))
        fail(where, sum ? "expected \"low\", \"high\" or \"sum\"" : "expected \"low\" or \"high\"");
    return *side;
}

// "order" sets both harmonic limits; else "mx" and "nx", each required.
void harmonicsOf(Object& o, int& mx, int& nx)
{
    // An "order" of 5 gives mx 5 and nx 5. writeDesign writes the two limits and never "order", so
    // a design read with the short form is written with the long one.
    if (const json* order = o.optional("order")) {
        if (o.optional("mx") || o.optional("nx"))
            fail(o.path("order"), "give the order or mx and nx, not both");
        mx = nx = wholeNumber(*order, o.path("order"), 0, kHighestHarmonic);
        return;
    }
    mx = wholeNumber(o.required("mx"), o.path("mx"), 0, kHighestHarmonic);
    nx = wholeNumber(o.required("nx"), o.path("nx"), 0, kHighestHarmonic);
}

MixerPart mixerOf(const json& v)
{
    Object o(v, "mixer");
    MixerPart m;
    m.lo = number(o.required("lo"), o.path("lo"));
    m.inMin = number(o.required("in_min"), o.path("in_min"));
    m.inMax = number(o.required("in_max"), o.path("in_max"));
    harmonicsOf(o, m.mx, m.nx);
    if (const json* mode = o.optional("mode")) {
        // The trailing underscore keeps the local from hiding the function `text`, which its own
        // initialiser calls.
        const std::string text_ = text(*mode, o.path("mode"));
        if (text_ != "down" && text_ != "up")
            fail(o.path("mode"), "expected \"down\" or \"up\"");
        m.up = text_ == "up";
    }
    // Both output limits are set here or neither is. writeDesign relies on the pair and writes
    // "output" only when both are there.
    if (const json* out = o.optional("output")) {
        const auto [low, high] = numberPair(*out, o.path("output"));
        m.outMin = low;
        m.outMax = high;
    }
    o.noOthers();
    return m;
}

// The table may be a file name or the levels themselves, and levelsOf tells them apart. A named
// file is not opened here, so a design can be parsed where its tables are not at hand. A key that
// is left out keeps the default of LevelsPart.
LevelsPart levelsPartOf(const json& v)
{
    Object o(v, "levels");
    LevelsPart l;
    if (const json* table = o.optional("table"))
        l.table = levelsOf(*table, o.path("table"));
    if (const json* transposed = o.optional("transposed"))
        l.transposed = boolean(*transposed, o.path("transposed"));
    if (const json* drive = o.optional("drive_dbm"))
        l.drive = number(*drive, o.path("drive_dbm"));
    if (const json* floor = o.optional("floor_db"))
        l.floor = number(*floor, o.path("floor_db"));
    if (const json* unknown = o.optional("unknown"))
        l.countUnknown = countsUnknown(*unknown, o.path("unknown"));
    o.noOthers();
    return l;
}

// The descriptions are kept as written, since reading them needs the unit and the directory, which
// are known when a request is built. An empty string counts as no filter, both there and in
// writeDesign.
FiltersPart filtersOf(const json& v)
{
    Object o(v, "filters");
    FiltersPart f;
    if (const json* pre = o.optional("preselector"))
        f.preselector = text(*pre, o.path("preselector"));
    if (const json* ifFilter = o.optional("if"))
        f.ifFilter = text(*ifFilter, o.path("if"));
    o.noOthers();
    return f;
}

// "span" fills both ends or neither. The mask is only a name at this point; responseRequestOf
// loads it.
ResponsesPart responsesOf(const json& v)
{
    Object o(v, "responses");
    ResponsesPart r;
    if (const json* s = o.optional("sensitivity_dbm"))
        r.sensitivity = number(*s, o.path("sensitivity_dbm"));
    if (const json* span = o.optional("span")) {
        const auto [low, high] = numberPair(*span, o.path("span"));
        r.spanMin = low;
        r.spanMax = high;
    }
    if (const json* mask = o.optional("mask"))
        r.mask = text(*mask, o.path("mask"));
    o.noOthers();
    return r;
}

TuningPart tuningOf(const json& v)
{
    Object o(v, "tuning");
    TuningPart t;
    std::tie(t.r0, t.r1) = numberPair(o.required("band"), o.path("band"));
    t.ifCentre = number(o.required("if"), o.path("if"));
    t.bandwidth = number(o.required("bandwidth"), o.path("bandwidth"));
    if (const json* guard = o.optional("guard"))
        t.guard = number(*guard, o.path("guard"));
    t.side = sideOf(o.required("side"), o.path("side"));
    harmonicsOf(o, t.mx, t.nx);
    if (const json* pre = o.optional("preselector"))
        t.preselector = text(*pre, o.path("preselector"));
    o.noOthers();
    return t;
}

// "band", "if", "side", "power_dbm", "limit" and the harmonic limits are required. The filters,
// "rbw" and "bandwidth" may be left out.
EmissionsPart emissionsOf(const json& v)
{
    Object o(v, "emissions");
    EmissionsPart e;
    std::tie(e.t0, e.t1) = numberPair(o.required("band"), o.path("band"));
    e.ifCentre = number(o.required("if"), o.path("if"));
    e.side = sideOf(o.required("side"), o.path("side"), false);
    harmonicsOf(o, e.mx, e.nx);
    e.powerDbm = number(o.required("power_dbm"), o.path("power_dbm"));
    if (const json* f = o.optional("out_filter"))
        e.outFilter = text(*f, o.path("out_filter"));
    if (const json* f = o.optional("in_filter"))
        e.inFilter = text(*f, o.path("in_filter"));
    // The limit gets its own Object so that its keys are checked and named under emissions.limit.
    Object limit(o.required("limit"), o.path("limit"));
    const json* dbc = limit.optional("dbc");
    const json* dbm = limit.optional("dbm");
    const json* mask = limit.optional("mask");
    // Each comparison counts as 0 or 1, so exactly one kind of limit must be given. {} sums to 0
    // and {"dbc": 60, "dbm": -36} to 2, and both are refused.
    if ((dbc != nullptr) + (dbm != nullptr) + (mask != nullptr) != 1)
        fail(o.path("limit"), "give one of dbc, dbm or mask");
    if (dbc) {
        // A plain number is turned into text so that one field holds both forms of the limit, 60
        // as well as "N+10log(P)". writeDesign therefore writes a dbc limit as a string even where
        // the file had a number, and this reader takes either.
        e.limitDbc =
            dbc->is_number() ? typedText(number(*dbc, limit.path("dbc"))) : text(*dbc, limit.path("dbc"));
        // The parsed limit is thrown away: the check is made here so that a bad text is refused
        // with its path while the file is read. emissionRequestOf parses the text again for its
        // value.
        if (!parseRelativeLimit(e.limitDbc))
            fail(limit.path("dbc"), "expected dB below the carrier, a number or \"N+10log(P)\"");
    }
    if (dbm)
        e.limitDbm = number(*dbm, limit.path("dbm"));
    if (mask)
        e.limitMask = text(*mask, limit.path("mask"));
    limit.noOthers();
    if (const json* rbw = o.optional("rbw"))
        e.rbw = number(*rbw, o.path("rbw"));
    if (const json* bandwidth = o.optional("bandwidth"))
        e.bandwidth = number(*bandwidth, o.path("bandwidth"));
    o.noOthers();
    return e;
}

SearchPart searchOf(const json& v)
{
    Object o(v, "search");
    SearchPart s;
    // The JSON value is compared with the names directly. A number or a list equals none of them,
    // so it ends in the same refusal as an unknown name.
    const json& varies = o.required("varies");
    if (varies == "tuning-if")
        s.varies = SearchPart::Varies::TuningIf;
    else if (varies == "chain-lo")
        s.varies = SearchPart::Varies::ChainLo;
    else if (varies == "chain-fs")
        s.varies = SearchPart::Varies::ChainFs;
    else if (varies == "chain-clock")
        s.varies = SearchPart::Varies::ChainClock;
    else
        fail(o.path("varies"), "expected \"tuning-if\", \"chain-lo\", \"chain-fs\" or \"chain-clock\"");
    std::tie(s.from, s.to) = numberPair(o.required("range"), o.path("range"));
    if (const json* step = o.optional("step"))
        s.step = number(*step, o.path("step"));
    if (const json* margin = o.optional("min_margin_db"))
        s.minMargin = number(*margin, o.path("min_margin_db"));
    o.noOthers();
    return s;
}

IfSearchPart ifSearchOf(const json& v)
{
    Object o(v, "if_search");
    IfSearchPart s;
    const json& bands = o.required("bands");
    // The type is checked before the loop because size() also works on values that are not lists:
    // an object would give the count of its keys. An empty list is accepted.
    if (!bands.is_array())
        fail(o.path("bands"), "expected a list of bands, found " + typeOf(bands));
    for (std::size_t k = 0; k < bands.size(); ++k) {
        // Each band is read as its own object with its index in the path, so a missing key in the
        // second band is reported under if_search.bands[1].
        Object b(bands[k], o.path("bands") + '[' + std::to_string(k) + ']');
        IfBandPart band;
        band.min = number(b.required("min"), b.path("min"));
        band.max = number(b.required("max"), b.path("max"));
        band.bandwidth = number(b.required("bandwidth"), b.path("bandwidth"));
        band.side = sideOf(b.required("side"), b.path("side"));
        if (const json* levels = b.optional("levels"))
            band.levels = text(*levels, b.path("levels"));
        b.noOthers();
        s.bands.push_back(std::move(band));
    }
    std::tie(s.ifMin, s.ifMax) = numberPair(o.required("if_range"), o.path("if_range"));
    // The search has one harmonic limit, not an mx and nx pair, so harmonicsOf is not used. Left
    // out, it keeps the default of IfSearchPart.
    if (const json* order = o.optional("order"))
        s.order = wholeNumber(*order, o.path("order"), 0, kHighestHarmonic);
    if (const json* floor = o.optional("floor_db"))
        s.floor = number(*floor, o.path("floor_db"));
    if (const json* unknown = o.optional("unknown"))
        s.countUnknown = countsUnknown(*unknown, o.path("unknown"));
    o.noOthers();
    return s;
}

ordered sideJson(Side side)
{
    return sideName(side);
}

Refusal missing(const char* part, const char* question)
{
    return Refusal{Refusal::Kind::MissingPart, -1,
                   std::string("the design has no \"") + part + "\" part, which " + question + " needs"};
}

// A table file the design names, read through `files` where given; a refusal says where it is named.
tl::expected<std::shared_ptr<const LevelTable>, Refusal> tableFile(const std::string& name, bool transposed,
                                                                   const std::string& directory,
                                                                   FileCache* files, const std::string& where)
{
    // The path is resolved once and serves both for reading and for deciding how much of the file
    // a refusal may quote. With a cache the table is the cache's shared one; without it the file
    // is read on each call and the caller gets a table of its own.
    const std::string path = resolved(name, directory);
    const Quoting quoting = quotingFor(path, directory);
    if (files) {
        auto table = files->levelTable(path, transposed, quoting);
        if (!table)
            return tl::unexpected(within(where, std::move(table.error())));
        return *table;
    }
    auto table = loadLevelTableFile(path, transposed, quoting);
    if (!table)
        return tl::unexpected(within(where, std::move(table.error())));
    return std::make_shared<const LevelTable>(std::move(*table));
}

// The design's level table: read from its file (relative to the document) or given inline; none without.
tl::expected<std::shared_ptr<const LevelTable>, Refusal>
tableOf(const DesignDocument& d, const std::string& directory, FileCache* files)
{
    // A null pointer here is a success and means the design has no table; only a file that cannot
    // be read or parsed is a refusal. Callers must test the expected first and the pointer after
    // it.
    if (!d.levels)
        return nullptr;
    // The inline table is copied, so the request does not depend on how long the document lives.
    if (const auto* table = std::get_if<LevelTable>(&d.levels->table))
        return std::make_shared<const LevelTable>(*table);
    const auto* name = std::get_if<std::string>(&d.levels->table);
    if (!name)
        return nullptr;
    return tableFile(*name, d.levels->transposed, directory, files, "levels.table: ");
}

tl::expected<LevelRequest, Refusal> levelRequestOf(const DesignDocument& d, const std::string& directory,
                                                   FileCache* files)
{
    auto table = tableOf(d, directory, files);
    if (!table)
        return tl::unexpected(std::move(table.error()));
    // The table is the only thing here that can fail. Without a "levels" part the request keeps
    // the defaults of LevelRequest and a null table.
    LevelRequest levels;
    levels.table = *table;
    if (d.levels) {
        levels.drive = d.levels->drive;
        levels.floor = d.levels->floor;
        levels.countUnknown = d.levels->countUnknown;
    }
    return levels;
}

tl::expected<std::shared_ptr<const Filter>, Refusal> optionalFilter(const std::string& description, Unit unit,
                                                                    const std::string& directory,
                                                                    FileCache* files, const char* where)
{
    // As with tableOf, null is a success: no description means no filter. `where` is put before
    // the text of a refusal, so the reader learns which key of the plan named the filter.
    if (description.empty())
        return nullptr;
    auto filter = filterOf(description, unit, directory, files);
    if (!filter)
        return tl::unexpected(within(where, std::move(filter.error())));
    return *filter;
}

} // namespace

DesignDocument designOf(const json& root)
{
    DesignDocument d;
    // A version 1 file is a chain and nothing else, with its keys at the top level. It becomes a
    // design whose only part is that chain, and writeDesign then writes it in the newer form,
    // under "chain".
    if (planVersionOf(root) == 1) {
        PlanDocument chain = chainDocumentOf(root);
        d.unit = chain.unit;
        d.chain = std::move(chain);
        return d;
    }
    Object o(root, "");
    // The version has been read already. Asking for the key again marks it as known, or noOthers
    // would refuse it at the end.
    o.optional("kalvo_plan");
    d.unit = unitOfPlan(o);
    if (const json* v = o.optional("mixer"))
        d.mixer = mixerOf(*v);
    if (const json* v = o.optional("levels"))
        d.levels = levelsPartOf(*v);
    if (const json* v = o.optional("filters"))
        d.filters = filtersOf(*v);
    if (const json* v = o.optional("responses"))
        d.responses = responsesOf(*v);
    if (const json* v = o.optional("tuning"))
        d.tuning = tuningOf(*v);
    if (const json* v = o.optional("if_search"))
        d.ifSearch = ifSearchOf(*v);
    if (const json* v = o.optional("emissions"))
        d.emissions = emissionsOf(*v);
    if (const json* v = o.optional("search"))
        d.search = searchOf(*v);
    if (const json* v = o.optional("chain")) {
        // PlanDocument carries a unit of its own. In this version the unit stands at the top of
        // the file, so it is copied in before the chain is read.
        Object chain(*v, "chain");
        PlanDocument plan;
        plan.unit = d.unit;
        readChain(chain, plan);
        chain.noOthers();
        d.chain = std::move(plan);
    }
    // This comes after every part has been asked for: a key not asked for by now is unknown and is
    // refused. A new part must be read above this line.
    o.noOthers();
    return d;
}

std::string_view designPartName(DesignPart part)
{
    // The names stand in the order of the enum, whose value is the index. A part added to the enum
    // needs its name at the same place and a larger array, or the index runs past the end. These
    // are the names of questions, so it is "if-search" here but "if_search" in the plan file.
    constexpr std::array<std::string_view, 5> names{"chain", "responses", "tuning", "if-search", "emissions"};
    return names[static_cast<std::size_t>(part)];
}

std::optional<DesignPart> parseDesignPart(std::string_view name)
{
    // Goes through designPartName so that each name is spelled in one place. The match is exact,
    // including case, and a part missing from this list could be printed but not parsed.
    for (DesignPart p : {DesignPart::Chain, DesignPart::Responses, DesignPart::Tuning, DesignPart::IfSearch,
                         DesignPart::Emissions})
        if (designPartName(p) == name)
            return p;
    return std::nullopt;
}

std::vector<DesignPart> answerableParts(const DesignDocument& d)
{
    // The mixer, not the "responses" part, decides whether the responses can be answered, since
    // responseRequestOf refuses only without a mixer. "levels", "filters", "responses" and
    // "search" add no question by themselves. editDesign plans in this order, so a design that
    // fails in several parts is refused for the first of them.
    std::vector<DesignPart> parts;
    if (d.chain)
        parts.push_back(DesignPart::Chain);
    if (d.mixer)
        parts.push_back(DesignPart::Responses);
    if (d.tuning)
        parts.push_back(DesignPart::Tuning);
    if (d.ifSearch)
        parts.push_back(DesignPart::IfSearch);
    if (d.emissions)
        parts.push_back(DesignPart::Emissions);
    return parts;
}

tl::expected<DesignDocument, Refusal> parseDesign(std::string_view text)
{
    return parseStrictly<DesignDocument>(text, designOf);
}

std::string writeRecoveryCopy(const RecoveryCopy& copy)
{
    ordered root;
    root["kalvo_recovery"] = 1;
    root["document"] = copy.document;
    // The written design is parsed again so that it sits in the copy as a nested object and not as
    // one long quoted string. parseRecoveryCopy can then hand it straight to designOf.
    root["design"] = ordered::parse(writeDesign(copy.design));
    return root.dump(2) + '\n';
}

tl::expected<RecoveryCopy, Refusal> parseRecoveryCopy(std::string_view text)
{
    return parseStrictly<RecoveryCopy>(text, [](const json& root) {
        // Text without the recovery key is read as a plain design with an empty document name, so
        // an ordinary plan file is accepted here too. A root that is not an object also goes this
        // way, and designOf deals with it.
        if (!root.is_object() || !root.contains("kalvo_recovery"))
            return RecoveryCopy{designOf(root), {}};
        Object o(root, "");
        // The range 1 to 1 accepts this one version of the recovery format and refuses any other
        // number.
        wholeNumber(o.required("kalvo_recovery"), "kalvo_recovery", 1, 1);
        RecoveryCopy copy;
        // The qualified name is needed because the parameter `text` hides the function of that
        // name.
        copy.document = json_reading::text(o.required("document"), "document");
        copy.design = designOf(o.required("design"));
        o.noOthers();
        return copy;
    });
}

std::string writeDesign(const DesignDocument& d)
{
    // The ordered JSON type keeps keys in the order they are set, so the statements below fix the
    // layout of the file. Values with a default, such as the guard and the floors, are written
    // even where the file left them out. designValue can therefore find "tuning.guard" in any
    // design that has a tuning part.
    ordered root;
    root["kalvo_plan"] = kDesignVersion;
    root["unit"] = std::string(unitName(d.unit));
    if (const auto& m = d.mixer) {
        ordered mixer;
        mixer["lo"] = m->lo;
        mixer["in_min"] = m->inMin;
        mixer["in_max"] = m->inMax;
        mixer["mx"] = m->mx;
        mixer["nx"] = m->nx;
        mixer["mode"] = m->up ? "up" : "down";
        if (m->outMin && m->outMax)
            mixer["output"] = {*m->outMin, *m->outMax};
        root["mixer"] = mixer;
    }
    if (const auto& l = d.levels) {
        // Starting from an object matters for a part whose keys are all optional: a fresh JSON
        // value is null, so an empty part would be written as null instead of {}. The same holds
        // for "filters" and "responses" below. The mixer always has keys, so it becomes an object
        // by itself.
        ordered levels = ordered::object();
        if (!std::holds_alternative<std::monostate>(l->table))
            levels["table"] = levelsJson(l->table);
        if (l->transposed)
            levels["transposed"] = true;
        if (l->drive)
            levels["drive_dbm"] = *l->drive;
        levels["floor_db"] = l->floor;
        levels["unknown"] = l->countUnknown ? "count" : "ignore";
        root["levels"] = levels;
    }
    if (const auto& f = d.filters) {
        ordered filters = ordered::object();
        if (!f->preselector.empty())
            filters["preselector"] = f->preselector;
        if (!f->ifFilter.empty())
            filters["if"] = f->ifFilter;
        root["filters"] = filters;
    }
    if (const auto& r = d.responses) {
        ordered responses = ordered::object();
        if (r->sensitivity)
            responses["sensitivity_dbm"] = *r->sensitivity;
        if (r->spanMin && r->spanMax)
            responses["span"] = {*r->spanMin, *r->spanMax};
        if (!r->mask.empty())
            responses["mask"] = r->mask;
        root["responses"] = responses;
    }
    if (const auto& t = d.tuning) {
        ordered tuning;
        // Two numbers in braces make a JSON list, the form numberPair reads.
        tuning["band"] = {t->r0, t->r1};
        tuning["if"] = t->ifCentre;
        tuning["bandwidth"] = t->bandwidth;
        tuning["guard"] = t->guard;
        tuning["side"] = sideJson(t->side);
        tuning["mx"] = t->mx;
        tuning["nx"] = t->nx;
        if (!t->preselector.empty())
            tuning["preselector"] = t->preselector;
        root["tuning"] = tuning;
    }
    if (const auto& s = d.ifSearch) {
        ordered search;
        // Made a list at once, so that a search without bands is written as [] and not as null,
        // which ifSearchOf refuses.
        ordered bands = ordered::array();
        for (const IfBandPart& b : s->bands) {
            ordered band;
            band["min"] = b.min;
            band["max"] = b.max;
            band["bandwidth"] = b.bandwidth;
            band["side"] = sideJson(b.side);
            if (!b.levels.empty())
                band["levels"] = b.levels;
            bands.push_back(band);
        }
        search["bands"] = bands;
        search["if_range"] = {s->ifMin, s->ifMax};
        search["order"] = s->order;
        search["floor_db"] = s->floor;
        search["unknown"] = s->countUnknown ? "count" : "ignore";
        root["if_search"] = search;
    }
    if (const auto& e = d.emissions) {
        ordered emissions;
        emissions["band"] = {e->t0, e->t1};
        emissions["if"] = e->ifCentre;
        emissions["side"] = sideJson(e->side);
        emissions["mx"] = e->mx;
        emissions["nx"] = e->nx;
        emissions["power_dbm"] = e->powerDbm;
        if (!e->outFilter.empty())
            emissions["out_filter"] = e->outFilter;
        if (!e->inFilter.empty())
            emissions["in_filter"] = e->inFilter;
        ordered limit;
        // The reader accepts exactly one kind of limit, so one is written. The order, dbm before
        // mask before dbc, is the one emissionRequestOf uses, so a part built in code with several
        // of them set is saved with the limit that was planned.
        if (e->limitDbm)
            limit["dbm"] = *e->limitDbm;
        else if (!e->limitMask.empty())
            limit["mask"] = e->limitMask;
        else
            limit["dbc"] = e->limitDbc;
        emissions["limit"] = limit;
        if (e->rbw)
            emissions["rbw"] = *e->rbw;
        if (e->bandwidth)
            emissions["bandwidth"] = *e->bandwidth;
        root["emissions"] = emissions;
    }
    if (const auto& s = d.search) {
        ordered search;
        // The last name stands for whatever is left over, so a value added to Varies would be
        // written as "chain-clock" until it gets its own arm here and in searchOf.
        search["varies"] = s->varies == SearchPart::Varies::TuningIf  ? "tuning-if"
                           : s->varies == SearchPart::Varies::ChainLo ? "chain-lo"
                           : s->varies == SearchPart::Varies::ChainFs ? "chain-fs"
                                                                      : "chain-clock";
        search["range"] = {s->from, s->to};
        if (s->step)
            search["step"] = *s->step;
        if (s->minMargin)
            search["min_margin_db"] = *s->minMargin;
        root["search"] = search;
    }
    if (d.chain) {
        ordered chain;
        writeChain(chain, *d.chain);
        root["chain"] = chain;
    }
    return root.dump(2) + '\n';
}

tl::expected<DesignDocument, Refusal> readDesignFile(const std::string& path)
{
    auto text = readTextFile(path);
    // Both failures are given as refusals of this file. Of a parse refusal only the text is passed
    // on, behind the path cut to at most 200; fileRefusal sets the rest.
    if (!text)
        return tl::unexpected(fileRefusal(path, text.error().text()));
    auto design = parseDesign(*text);
    if (!design)
        return tl::unexpected(fileRefusal(path, visibleExcerpt(path, 200) + ": " + design.error().text));
    return design;
}

tl::expected<ResponseRequest, Refusal> responseRequestOf(const DesignDocument& d,
                                                         const std::string& directory, FileCache* files)
{
    if (!d.mixer)
        return tl::unexpected(missing("mixer", "the responses"));
    ResponseRequest q;
    const MixerPart& m = *d.mixer;
    // The harmonic limits are whole numbers in the plan but travel among the mixer inputs as
    // doubles, hence the casts.
    q.inputs = {m.lo,
                m.inMin,
                m.inMax,
                static_cast<double>(m.mx),
                static_cast<double>(m.nx),
                m.up ? ConversionMode::Up : ConversionMode::Down};
    q.outMin = m.outMin;
    q.outMax = m.outMax;
    auto levels = levelRequestOf(d, directory, files);
    if (!levels)
        return tl::unexpected(std::move(levels.error()));
    q.levels = std::move(*levels);
    if (d.filters) {
        // Both filters are read before either is checked. If both are bad, the refusal names the
        // preselector.
        auto pre = optionalFilter(d.filters->preselector, d.unit, directory, files, "filters.preselector: ");
        auto post = optionalFilter(d.filters->ifFilter, d.unit, directory, files, "filters.if: ");
        if (!pre)
            return tl::unexpected(std::move(pre.error()));
        if (!post)
            return tl::unexpected(std::move(post.error()));
        q.preFilter = *pre;
        q.outFilter = *post;
    }
    // The responses part only refines the question. Without it the request keeps its defaults for
    // the sensitivity, the span and the mask.
    if (d.responses) {
        q.sensitivity = d.responses->sensitivity;
        q.spanMin = d.responses->spanMin;
        q.spanMax = d.responses->spanMax;
        if (!d.responses->mask.empty()) {
            const std::string path = resolved(d.responses->mask, directory);
            // A mask is always a file name, so it needs no test for an analytic description as a
            // filter does. The cache and the direct load give the same type, and the rest does not
            // care which was used.
            auto mask = files ? files->mask(path, quotingFor(path, directory))
                              : loadMask(path, quotingFor(path, directory));
            if (!mask)
                return tl::unexpected(within("responses.mask: ", std::move(mask.error())));
            q.mask = *mask;
        }
    }
    return q;
}

tl::expected<TuneRequest, Refusal> tuneRequestOf(const DesignDocument& d, const std::string& directory,
                                                 FileCache* files)
{
    if (!d.tuning)
        return tl::unexpected(missing("tuning", "the tuned receiver"));
    const TuningPart& t = *d.tuning;
    TuneRequest q;
    q.r0 = t.r0;
    q.r1 = t.r1;
    q.ifCentre = t.ifCentre;
    q.bandwidth = t.bandwidth;
    q.guard = t.guard;
    q.side = t.side;
    q.mx = t.mx;
    q.nx = t.nx;
    auto levels = levelRequestOf(d, directory, files);
    if (!levels)
        return tl::unexpected(std::move(levels.error()));
    q.levels = std::move(*levels);
    if (!t.preselector.empty()) {
        // A preselector file is named relative to the document, as every file is.
        const bool ideal = t.preselector.starts_with("fixed:") || t.preselector.starts_with("tracking:");
        // There are three kinds of text: an ideal preselector ("fixed:" or "tracking:"), an
        // analytic filter, and otherwise a file. Only the file is resolved and gets the "file:"
        // prefix in front of its full path. The other two go to parsePreselector as they stand and
        // may be quoted in a refusal, since their text comes from the plan itself.
        const bool named = !ideal && !isAnalyticFilterText(t.preselector);
        // "file:rf.s2p" and "rf.s2p" name the same file.
        const std::string path = named ? filePathOf(t.preselector, directory) : std::string();
        const std::string description = named ? "file:" + path : t.preselector;
        auto preselector =
            parsePreselector(description, d.unit, named ? quotingFor(path, directory) : Quoting::Contents);
        if (!preselector)
            return tl::unexpected(within("tuning.preselector: ", std::move(preselector.error())));
        q.preselector = *preselector;
    }
    return q;
}

tl::expected<EmissionRequest, Refusal> emissionRequestOf(const DesignDocument& d,
                                                         const std::string& directory, FileCache* files)
{
    if (!d.emissions)
        return tl::unexpected(missing("emissions", "the transmitter's emissions"));
    auto levels = levelRequestOf(d, directory, files);
    if (!levels)
        return tl::unexpected(std::move(levels.error()));
    // The work is in the overload below, which takes the part and its levels directly, so a caller
    // can ask about emissions without a whole design. This one only adds the levels of the design.
    return emissionRequestOf(*d.emissions, std::move(*levels), d.unit, directory, files);
}

tl::expected<EmissionRequest, Refusal> emissionRequestOf(const EmissionsPart& e, LevelRequest levels,
                                                         Unit unit, const std::string& directory,
                                                         FileCache* files)
{
    EmissionRequest q;
    q.t0 = e.t0;
    q.t1 = e.t1;
    q.ifCentre = e.ifCentre;
    q.side = e.side;
    q.mx = e.mx;
    q.nx = e.nx;
    q.powerDbm = e.powerDbm;
    q.rbw = e.rbw;
    q.bandwidth = e.bandwidth;
    q.levels = std::move(levels);
    // As in responseRequestOf, both filters are read first, and the output filter is reported
    // first if both fail.
    auto out = optionalFilter(e.outFilter, unit, directory, files, "emissions.out_filter: ");
    auto in = optionalFilter(e.inFilter, unit, directory, files, "emissions.in_filter: ");
    if (!out)
        return tl::unexpected(std::move(out.error()));
    if (!in)
        return tl::unexpected(std::move(in.error()));
    q.outFilter = *out;
    q.inFilter = *in;
    if (e.limitDbm) {
        q.limit = {EmissionLimit::Kind::Dbm, *e.limitDbm, false, nullptr};
    } else if (!e.limitMask.empty()) {
        const std::string path = resolved(e.limitMask, directory);
        auto mask = loadEmissionMask(path, quotingFor(path, directory));
        if (!mask)
            return tl::unexpected(within("emissions.limit.mask: ", std::move(mask.error())));
        q.limit = {EmissionLimit::Kind::Mask, 0, false, *mask};
    } else if (const std::optional<EmissionLimit> relative = parseRelativeLimit(e.limitDbc)) {
        // emissionsOf has checked this text for a design read from a file. A part filled in by
        // code has not passed through it, so a text that does not parse is refused here, including
        // an empty one if parseRelativeLimit refuses that.
        q.limit = *relative;
    } else {
        return tl::unexpected(
            Refusal{Refusal::Kind::BadValue, -1,
                    "emissions.limit.dbc: expected dB below the carrier, not '" + e.limitDbc + "'"});
    }
    return q;
}

tl::expected<IfSearchInputs, Refusal> ifSearchRequestOf(const DesignDocument& d, const std::string& directory,
                                                        FileCache* files)
{
    if (!d.ifSearch)
        return tl::unexpected(missing("if_search", "the IF search"));
    const IfSearchPart& s = *d.ifSearch;
    IfSearchInputs q;
    q.ifMin = s.ifMin;
    q.ifMax = s.ifMax;
    q.order = s.order;
    q.floor = s.floor;
    q.countUnknown = s.countUnknown;
    // From the "levels" part the search takes the drive alone. The floor and the treatment of
    // unknown levels are its own, and each band names its own table.
    if (d.levels)
        q.drive = d.levels->drive;
    for (std::size_t k = 0; k < s.bands.size(); ++k) {
        const IfBandPart& b = s.bands[k];
        // The table starts as null and stays so for a band that names no file. The `false` below
        // means that band tables are read as they stand: levels.transposed speaks only for the
        // design's own table.
        IfBand band{b.min, b.max, b.bandwidth, b.side, nullptr};
        if (!b.levels.empty()) {
            auto table = tableFile(b.levels, false, directory, files,
                                   "if_search.bands[" + std::to_string(k) + "].levels: ");
            if (!table)
                return tl::unexpected(std::move(table.error()));
            band.table = *table;
        }
        q.bands.push_back(std::move(band));
    }
    return q;
}

namespace {

// A filter field holds either a description or a file name, and this tells which. "file:rf.s2p"
// counts as a name if isAnalyticFilterText does not claim it. tuneRequestOf sorts the preselector
// by the same tests, so the two must change together.
bool isFileName(const std::string& description)
{
    return !description.empty() && !isAnalyticFilterText(description) && !description.starts_with("fixed:") &&
           !description.starts_with("tracking:");
}

} // namespace

void visitFileNames(DesignDocument& d, const std::function<void(const std::string&, std::string&)>& visit)
{
    // Filter fields go through `file`, which passes over descriptions. Level tables and masks hold
    // nothing but names, so they go straight to `visit`. The visitor gets the string itself and
    // may rewrite it in place. A new field that can name a file must be added to this walk, or
    // moving a design would leave its name behind.
    auto file = [&](const std::string& where, std::string& name) {
        if (isFileName(name))
            visit(where, name);
    };
    if (d.levels)
        if (auto* name = std::get_if<std::string>(&d.levels->table))
            visit("levels.table", *name);
    if (d.filters) {
        file("filters.preselector", d.filters->preselector);
        file("filters.if", d.filters->ifFilter);
    }
    if (d.responses && !d.responses->mask.empty())
        visit("responses.mask", d.responses->mask);
    if (d.tuning)
        file("tuning.preselector", d.tuning->preselector);
    if (d.emissions) {
        file("emissions.out_filter", d.emissions->outFilter);
        file("emissions.in_filter", d.emissions->inFilter);
        if (!d.emissions->limitMask.empty())
            visit("emissions.limit.mask", d.emissions->limitMask);
    }
    if (d.ifSearch)
        for (std::size_t k = 0; k < d.ifSearch->bands.size(); ++k)
            if (!d.ifSearch->bands[k].levels.empty())
                visit("if_search.bands[" + std::to_string(k) + "].levels", d.ifSearch->bands[k].levels);
    if (d.chain) {
        file("chain.input.preselector", d.chain->preselector);
        for (std::size_t k = 0; k < d.chain->stages.size(); ++k) {
            PlanStage& s = d.chain->stages[k];
            // The place is built from the stage's index, so a visitor sees names such as
            // chain.stages[0].filter, in the form the path functions use. A stage with its levels
            // given inline has no name to visit.
            const std::string where = "chain.stages[" + std::to_string(k) + "].";
            if (auto* name = std::get_if<std::string>(&s.levels))
                visit(where + "levels", *name);
            file(where + "filter", s.filter);
        }
    }
}

std::vector<std::string> filesOutsideFolder(DesignDocument design, const std::string& directory)
{
    std::vector<std::string> out;
    // The design is taken by value because the walk needs strings it can change, though this
    // visitor changes none. Names are compared after they are resolved, so two fields that resolve
    // to the same path give one entry, and the list keeps the order of the walk.
    visitFileNames(design, [&](const std::string&, std::string& name) {
        const std::string path = filePathOf(name, directory);
        if (quotingFor(path, directory) == Quoting::Withheld &&
            std::find(out.begin(), out.end(), path) == out.end())
            out.push_back(path);
    });
    return out;
}

DesignDocument movedDesign(DesignDocument design, const std::string& from, const std::string& to)
{
    namespace fs = std::filesystem;
    // An empty folder means the current one. Both sides are made absolute and stripped of "." and
    // ".." because relative paths are worked out from the text alone; links on disk are not
    // followed.
    const fs::path source = fs::absolute(from.empty() ? fs::path(".") : fs::path(from)).lexically_normal();
    const fs::path target = fs::absolute(to.empty() ? fs::path(".") : fs::path(to)).lexically_normal();
    // With nothing to move, the names keep their exact spelling: "./rf.s2p" is not shortened to
    // "rf.s2p".
    if (source == target)
        return design;
    visitFileNames(design, [&](const std::string&, std::string& name) {
        // The prefix is taken off for the path work and put back after it; 5 is its length.
        // Absolute names point to the same file from anywhere and are left alone. Moving from
        // /a/plans to /a/out turns "rf.s2p" into /a/plans/rf.s2p and then into "../plans/rf.s2p".
        const bool prefixed = name.starts_with("file:");
        const fs::path file(prefixed ? name.substr(5) : name);
        if (file.empty() || file.is_absolute())
            return;
        const fs::path moved = (source / file).lexically_normal().lexically_relative(target);
        if (!moved.empty())
            name = (prefixed ? "file:" : "") + moved.generic_string();
    });
    return design;
}

DesignDocument withRelativeNames(DesignDocument design, const std::string& folder)
{
    namespace fs = std::filesystem;
    const fs::path base = fs::absolute(folder.empty() ? fs::path(".") : fs::path(folder)).lexically_normal();
    // Unlike movedDesign, this touches absolute names only. With the folder /a/plans,
    // "/a/plans/f/rf.s2p" becomes "f/rf.s2p", while "/a/rf.s2p" would give "../rf.s2p" and so
    // stays absolute.
    visitFileNames(design, [&](const std::string&, std::string& name) {
        const bool prefixed = name.starts_with("file:");
        const fs::path file(prefixed ? name.substr(5) : name);
        if (!file.is_absolute())
            return;
        const fs::path inside = file.lexically_normal().lexically_relative(base);
        // The first component is compared as a whole, so a folder whose name merely begins with
        // two dots still counts as inside. An empty result means that no relative path exists, as
        // between two drives on Windows.
        if (inside.empty() || *inside.begin() == "..")
            return; // outside the folder: the absolute name says it best
        // generic_string writes forward slashes on every platform, so a plan saved on Windows can
        // be read elsewhere.
        name = (prefixed ? "file:" : "") + inside.generic_string();
    });
    return design;
}

tl::expected<std::shared_ptr<const LevelTable>, Refusal>
designTable(const DesignDocument& design, const std::string& directory, FileCache* files)
{
    // Opens tableOf to callers outside this file under the same rule: a null table is a success,
    // for a design that has none.
    return tableOf(design, directory, files);
}

} // namespace kalvo::plan
