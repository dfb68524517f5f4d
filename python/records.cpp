/*
 * Turns the planner's result values into Python objects. Segments are copied through a packed row
 * struct, while the other tables name their columns and let `Columns` build the array; either way
 * the array is viewed as a class of the `kalvo` Python module. In the columns a missing number or
 * an unknown level becomes NaN, so a numeric column keeps its type. Tuning and emissions results
 * pass several such arrays to a Python result class, and a chain's result carries its totals as
 * attributes. The functions create Python objects, so the caller must hold the interpreter lock.
 */
#include "python/records.h"

#include "plan/plan_text.h"

namespace kalvo::python {

// An absent value becomes NaN rather than 0, which would read as a real level or frequency.
double orNaN(const std::optional<double>& v)
{
    return v ? *v : kNaN;
}

// The stored number is read only when the kind is not `Unknown`; an unknown level must not show
// whatever `suppression` happens to hold.
double suppressionOf(const plan::ProductLevel& level)
{
    return level.kind == plan::LevelKind::Unknown ? kNaN : level.suppression;
}

// The import runs on the first request for a name and the reference stays good afterwards, since
// the object lives on the heap and is not deleted. If the import or the attribute lookup throws,
// the slot stays null and the next call tries again.
const py::object& moduleAttribute(const char* name)
{
    static std::map<std::string, py::object*> cache;
    // A reference to the pointer in the map, so that the assignment below fills the cache itself;
    // a name not seen before starts as null.
    py::object*& slot = cache[name];
    if (!slot)
        slot = new py::object(py::module_::import("kalvo").attr(name));
    return *slot;
}

py::object segmentRecords(const plan::SegmentResult& r)
{
    // One row per segment, so `out` below advances exactly to the end of the array; no segments
    // give an empty array of the same row type.
    py::array_t<SegmentRow> rows(static_cast<py::ssize_t>(r.segments.size()));
    SegmentRow* out = rows.mutable_data();
    // Padding zeroed, so that equal results are equal bytes (and hash and pickle alike).
    std::memset(static_cast<void*>(out), 0, r.segments.size() * sizeof(SegmentRow));
    for (const plan::Segment& s : r.segments) {
        out->m = s.product.m;
        out->n = s.product.n;
        out->finMin = s.finMin;
        out->finMax = s.finMax;
        out->foutMin = s.foutMin;
        out->foutMax = s.foutMax;
        out->suppression = suppressionOf(s.level);
        out->counted = s.counted;
        out->wanted = s.wanted;
        ++out;
    }
    // The view shares the rows' memory and changes only the Python class, so nothing is copied a
    // second time.
    return rows.attr("view")(moduleAttribute("Records"));
}

// The caller names the two frequency columns, and `edge` is the wording handed to `boundText` for
// both ends of a range.
py::object rangeRecords(const std::vector<plan::CleanRange>& ranges, const char* from, const char* to,
                        std::string_view edge)
{
    Columns c;
    // The four references are held while further columns are added, which works because the deque
    // behind `add` does not move its elements when it grows at the end.
    auto& f = c.add<double>(from);
    auto& t = c.add<double>(to);
    auto& below = c.add<std::string>("below");
    auto& above = c.add<std::string>("above");
    for (const plan::CleanRange& r : ranges) {
        f.push_back(r.from);
        t.push_back(r.to);
        below.push_back(plan::boundText(r.below, edge));
        above.push_back(plan::boundText(r.above, edge));
    }
    return c.records(ranges.size());
}

// Each reader's return type picks its column's type: `m` and `n` are ints and give 32-bit columns,
// the flags give boolean ones, and the name is copied into a string because the column needs one
// of its own.
py::object responseRecords(const plan::ResponsePlan& plan)
{
    using R = plan::Response;
    return recordsOf<R>(plan.responses,
                        {{"m", [](const R& r) { return r.product.m; }},
                         {"n", [](const R& r) { return r.product.n; }},
                         {"fin_min", [](const R& r) { return orNaN(r.finMin); }},
                         {"fin_max", [](const R& r) { return orNaN(r.finMax); }},
                         {"fout_min", [](const R& r) { return r.foutMin; }},
                         {"fout_max", [](const R& r) { return r.foutMax; }},
                         {"suppression", [](const R& r) { return suppressionOf(r.level); }},
                         {"worst_fin", [](const R& r) { return orNaN(r.worstFin); }},
                         {"input_referred_dbm", [](const R& r) { return orNaN(r.inputReferred); }},
                         {"margin_db", [](const R& r) { return orNaN(r.margin); }},
                         {"mask_margin_db", [](const R& r) { return orNaN(r.maskMargin); }},
                         {"name", [](const R& r) { return std::string(plan::responseNameText(r.name)); }},
                         {"inverted", [](const R& r) { return r.inverted; }},
                         {"outside_filter_data", [](const R& r) { return r.outsideFilterData; }}});
}

// The Python class takes its three tables by position: responses, birdies, ranges. A change of
// order here has to be matched in its constructor.
py::object tuneResult(const plan::TunePlan& plan)
{
    using T = plan::TunedResponse;
    using B = plan::Birdie;
    return moduleAttribute("TuneResult")(
        recordsOf<T>(plan.responses,
                     {{"m", [](const T& r) { return r.product.m; }},
                      {"n", [](const T& r) { return r.product.n; }},
                      {"ft_min", [](const T& r) { return r.ftMin; }},
                      {"ft_max", [](const T& r) { return r.ftMax; }},
                      {"low_at_ft_min", [](const T& r) { return orNaN(r.lowAtMin); }},
                      {"high_at_ft_min", [](const T& r) { return orNaN(r.highAtMin); }},
                      {"low_at_ft_max", [](const T& r) { return orNaN(r.lowAtMax); }},
                      {"high_at_ft_max", [](const T& r) { return orNaN(r.highAtMax); }},
                      {"suppression", [](const T& r) { return suppressionOf(r.level); }},
                      {"name", [](const T& r) { return std::string(plan::responseNameText(r.name)); }}}),
        recordsOf<B>(plan.birdies, {{"m", [](const B& b) { return b.product.m; }},
                                    {"n", [](const B& b) { return b.product.n; }},
                                    {"ft_min", [](const B& b) { return b.ftMin; }},
                                    {"ft_max", [](const B& b) { return b.ftMax; }},
                                    {"ft_exact", [](const B& b) { return orNaN(b.ftExact); }},
                                    {"suppression", [](const B& b) { return suppressionOf(b.level); }}}),
        rangeRecords(plan.ranges, "ft_min", "ft_max", "band edge"));
}

// Passes the emissions and then the ranges by position. The limit is a plain number on each row,
// while the levels and the margin can be absent and then show as NaN.
py::object emissionsResult(const plan::EmissionPlan& plan)
{
    using E = plan::Emission;
    return moduleAttribute("EmissionsResult")(
        recordsOf<E>(plan.emissions,
                     {{"m", [](const E& e) { return e.product.m; }},
                      {"n", [](const E& e) { return e.product.n; }},
                      {"fout_min", [](const E& e) { return e.foutMin; }},
                      {"fout_max", [](const E& e) { return e.foutMax; }},
                      {"ft_at_worst", [](const E& e) { return e.ftAtWorst; }},
                      {"level_dbc", [](const E& e) { return orNaN(e.levelDbc); }},
                      {"level_dbm", [](const E& e) { return orNaN(e.levelDbm); }},
                      {"limit_dbm", [](const E& e) { return e.limitDbm; }},
                      {"margin_db", [](const E& e) { return orNaN(e.margin); }},
                      {"name", [](const E& e) { return std::string(plan::emissionNameText(e.name)); }}}),
        rangeRecords(plan.ranges, "ft_min", "ft_max", "band edge"));
}

namespace {

// Lists `count` stages from index `first` on, so first 1 and count 2 give stages 1 and 2. The
// caller must keep the end within `kMaxStages`, as the array is indexed unchecked.
py::object stagesOf(const std::array<plan::PathStage, plan::kMaxStages>& stages, int first, int count)
{
    py::list each;
    for (int k = first; k < first + count; ++k) {
        const plan::PathStage& s = stages[static_cast<std::size_t>(k)];
        py::dict stage;
        stage["term"] = plan::stageTermText(s);
        stage["m"] = s.product.m;
        stage["n"] = s.product.n;
        stage["f_min"] = s.fMin;
        stage["f_max"] = s.fMax;
        // A stage without a filter figure gets None, not NaN: a dictionary value has no column
        // type to keep.
        stage["filter_min_db"] = s.filterDb ? py::object(py::float_(*s.filterDb)) : py::object(py::none());
        each.append(stage);
    }
    return each;
}

// A row of a chain's answer, as the command line's CSV has them: a path, or a clock's harmonic (one
// frequency, from no input: its input columns NaN).
struct ChainRow {
    // Set for both kinds of row, since wording a clock's response needs the plan; of `path` and
    // `clock` exactly one is set.
    const plan::ChainPlan* plan = nullptr;
    const plan::ChainPath* path = nullptr;
    const plan::ClockResponse* clock = nullptr;
};

} // namespace

py::object stagesOf(const plan::ChainPath& p)
{
    return stagesOf(p.stages, 0, p.stageCount);
}

// Paths and clock responses share one table, so each reader first asks which kind its row is.
py::object pathRecords(const plan::ChainPlan& plan)
{
    std::vector<ChainRow> rows;
    rows.reserve(plan.paths.size() + plan.clockResponses.size());
    // The rows only point into `plan`, which must outlive them; they are read before this function
    // returns.
    for (const plan::ChainPath& p : plan.paths)
        rows.push_back({&plan, &p, nullptr});
    for (const plan::ClockResponse& r : plan.clockResponses)
        rows.push_back({&plan, nullptr, &r});
    using R = ChainRow;
    py::object records = recordsOf<R>(
        rows,
        {{"path",
          [](const R& r) {
              // The readers are stored as plain function pointers and can capture nothing, which
              // is why the plan travels in the row.
              return r.path ? plan::pathText(*r.path) : plan::clockResponseText(*r.plan, *r.clock);
          }},
         {"wanted", [](const R& r) { return r.path && r.path->wanted; }},
         {"fin_min", [](const R& r) { return r.path ? r.path->finMin : kNaN; }},
         {"fin_max", [](const R& r) { return r.path ? r.path->finMax : kNaN; }},
         {"fout_min", [](const R& r) { return r.path ? r.path->foutMin : r.clock->fout; }},
         {"fout_max", [](const R& r) { return r.path ? r.path->foutMax : r.clock->fout; }},
         {"suppression", [](const R& r) { return suppressionOf(r.path ? r.path->level : r.clock->level); }},
         {"worst_fin", [](const R& r) { return r.path ? orNaN(r.path->worstFin) : kNaN; }},
         {"inverted", [](const R& r) { return r.path && r.path->inverted; }},
         {"preselector_min_db", [](const R& r) { return r.path ? orNaN(r.path->preselectorDb) : kNaN; }},
         {"stages", [](const R& r) {
              // A path's stages start at 0, a clock's at the stage given by `firstStage`.
              return r.path ? stagesOf(*r.path)
                            : stagesOf(r.clock->stages, r.clock->firstStage, r.clock->stageCount);
          }}});
    // The attributes below are set on this last view, as it is the object returned.
    records = records.attr("view")(moduleAttribute("ChainRecords"));
    // What the command line says beside the rows: how many paths were looked at, the limit, and what
    // counts but was left out past it.
    records.attr("candidate_paths") = plan.candidates;
    records.attr("path_limit") = plan.request.limit;
    records.attr("left_out") = plan.leftOut;
    // With nothing left out there is no strongest one, so the level is not read and NaN is given.
    records.attr("left_out_strongest") = plan.leftOut > 0 ? suppressionOf(plan.leftOutLevel) : kNaN;
    records.attr("clock_responses_left_out") = plan.clockLeftOut;
    return records;
}

} // namespace kalvo::python
