// The `kalvo` Python module: the Qt-free calculations with keyword arguments, results as numpy arrays that
// share the engine's memory (the sweep) or as structured arrays with named fields, refusals as exceptions
// in the command line's words.
#include "engine/message_text.h"
#include "engine/refusal_text.h"
#include "engine/spur_sweep.h"
#include "engine/version.h"
#include "plan/chain.h"
#include "plan/converters.h"
#include "plan/design_diff.h"
#include "plan/design_edit.h"
#include "plan/design_report.h"
#include "plan/filter.h"
#include "plan/fixed_lo_plan.h"
#include "plan/identify.h"
#include "plan/if_map.h"
#include "plan/if_plan.h"
#include "plan/level_table.h"
#include "plan/lo_search.h"
#include "plan/mask.h"
#include "plan/oscillators.h"
#include "plan/plan_file.h"
#include "plan/plan_report.h"
#include "plan/plan_text.h"
#include "plan/responses.h"
#include "plan/text_file.h"
#include "plan/touchstone.h"
#include "plan/tuning.h"
#include "python/docstrings.h"
#include "python/records.h"

#include <pybind11/eval.h>
#include <pybind11/numpy.h>
#include <pybind11/operators.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <future>
#include <limits>
#include <map>
#include <sstream>
#include <thread>
#include <variant>

namespace py = pybind11;
using namespace pybind11::literals;

namespace kalvo::python {
namespace {

// Carries the arguments of the fixed-LO calls exactly as Python gave them, so that segments,
// clean_inputs, windows and crossings share one path: the wrappers in addFixedLo fill it,
// requestOf checks it and builds the plan request. Nothing in it has been checked yet. Two members
// are still Python objects, so the GIL must be held while the struct is read, copied or destroyed.
struct FixedLoArgs {
    // The wrappers fill the struct with positional braces, so the order of the members is part of
    // its interface. Swapping two doubles here would still compile and would hand the planner the
    // wrong numbers.
    double lo, finMin, finMax, mx, nx;
    bool up;
    py::object levels;
    std::optional<double> drive;
    double floor;
    std::string unknown;
    std::optional<double> outMin, outMax;
    bool withFeedthrough;
    py::object outFilter;
    std::string unit;
    // Stands last and has a default so that the wrapper for calls without a bandwidth can leave it
    // out of its braces; for those calls it stays 0.
    double bandwidth = 0;
};

// Checks the arguments and converts them into a request. It must run with the GIL held, since
// tableOf and filterOf take Python objects, and it comes before planning so that a bad argument is
// reported under its own name.
plan::FixedLoRequest requestOf(const FixedLoArgs& a)
{
    // Planning takes whole harmonic limits and an LO above 0, as plan files and the command line do.
    wholeLimit(a.mx, plan::FieldId::Mx);
    wholeLimit(a.nx, plan::FieldId::Nx);
    // The strings are the Python argument names, not the C++ ones, so that an error names what the
    // caller typed.
    finite(a.finMin, "fin_min");
    finite(a.finMax, "fin_max");
    finite(a.floor, "floor");
    finite(a.drive, "drive");
    finite(a.outMin, "out_min");
    finite(a.outMax, "out_max");
    finite(a.bandwidth, "bandwidth");
    plan::FixedLoRequest q;
    q.inputs = {a.lo, a.finMin, a.finMax, a.mx, a.nx, a.up ? ConversionMode::Up : ConversionMode::Down};
    // The level table arrives as an untyped Python object because the argument may be None, its
    // default; tableOf settles what it stands for before the planner sees it.
    q.levels.table = tableOf(a.levels);
    q.levels.drive = a.drive;
    q.levels.floor = a.floor;
    q.levels.countUnknown = countUnknown(a.unknown);
    q.outMin = a.outMin;
    q.outMax = a.outMax;
    q.withFeedthrough = a.withFeedthrough;
    q.bandwidth = a.bandwidth;
    // The unit applies to the filter's description alone. The frequencies above go into the
    // request as they are, with no scaling.
    q.outFilter = filterOf(a.outFilter, unitOf(a.unit), "out_filter");
    return q;
}

// Makes the whole plan and returns it as a shared pointer to const, from which the callers pick
// the part they export. A refusal leaves here as a Python exception, so a returned pointer can be
// used without a further test.
std::shared_ptr<const plan::FixedLoPlan> fixedLo(const FixedLoArgs& a)
{
    // Built before the GIL is released, because the conversion touches Python objects. From here
    // on the planner works from q and not from the arguments.
    const plan::FixedLoRequest q = requestOf(a);
    // The lambda sets the length of time the GIL is released: the guard's destructor takes it back
    // when the lambda returns, so the outcome is examined, and an exception raised, with the GIL
    // held again. Other Python threads can run meanwhile.
    plan::FixedLoOutcome outcome = [&] {
        const py::gil_scoped_release unlocked;
        return plan::planFixedLo(q);
    }();
    // The refusal text is made from the inputs as well as the error, so q is passed to the planner
    // without being moved from and is still whole here.
    if (!outcome)
        raiseRefusal(outcome.error(), q.inputs, a.outMin, a.outMax);
    return *outcome;
}

// The segments alone, refused as the whole plan would be, without the windows and crossings it also makes.
py::object segmentsOf(const FixedLoArgs& a)
{
    // Uses the same request as fixedLo, so an argument refused there is refused here under the
    // same name. It is not const because it is moved into the planner below.
    plan::FixedLoRequest q = requestOf(a);
    // Copied out before q is moved away: raiseRefusal needs the inputs for its text, and a
    // moved-from request should not be read.
    const SpurInputs inputs = q.inputs;
    const plan::SegmentOutcome outcome = plan::planSegments(std::move(q));
    if (!outcome)
        raiseRefusal(outcome.error(), inputs, a.outMin, a.outMax);
    // The segments are reached through two steps, the outcome and then the pointer it holds. The
    // outcome is a local, so it keeps them alive until the records have been built.
    return segmentRecords((*outcome)->segments);
}

// The sweep's arrays: views of the result's own memory, kept alive by the result they come from.
class SweepResult {
public:
    // Takes a share in the result, so this object and the arrays made from it can be dropped in
    // whatever order Python chooses.
    explicit SweepResult(std::shared_ptr<const ResultSet> result) : m_result(std::move(result)) {}

    // Wraps memory of the result in a NumPy array without copying. The span must point into
    // m_result, because that is the object the array keeps alive; a span over other memory could
    // dangle once the call returns.
    py::array view(std::span<const double> values) const
    {
        // A heap copy of the shared pointer gives the array its own reference. In Python, fin =
        // sweep(...).fin stays valid after the SweepResult is gone, because the capsule's deleter
        // drops this reference when the last array using it dies.
        auto* keep = new std::shared_ptr<const ResultSet>(m_result);
        py::capsule owner(keep, [](void* p) { delete static_cast<std::shared_ptr<const ResultSet>*>(p); });
        // Passing owner as the base is what avoids the copy: given a pointer and no base, pybind11
        // would copy the values into a new array. The shape is one dimension of values.size()
        // elements, with a stride of one double, 8 bytes on usual platforms.
        py::array_t<double> a({static_cast<py::ssize_t>(values.size())}, {sizeof(double)}, values.data(),
                              owner);
        // pybind11 marks an array over foreign memory as writeable, yet this memory belongs to a
        // const result that other arrays may share. Clearing the flag makes NumPy refuse an
        // assignment such as r.fin[0] = 1.
        py::detail::array_proxy(a.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
        return a;
    }
    py::array fin() const { return view(m_result->fin()); }
    py::array fout() const { return view(m_result->fout()); }

    // Per point, from the lines: made once, on first use.
    py::array perPoint(int which) const
    {
        // Unlike fin and fout, this array owns its memory and is filled anew by the call. The
        // memory starts uninitialised, so the row ranges of the lines must together cover
        // pointCount() rows for the content to be defined.
        py::array_t<std::int32_t> a(static_cast<py::ssize_t>(m_result->pointCount()));
        std::int32_t* out = a.mutable_data();
        // Counts the lines from 1, in the order the result holds them, so line number k belongs to
        // entry k - 1 of the lines records.
        int k = 0;
        for (const SpurLine& l : m_result->lines()) {
            ++k;
            // The argument which selects the value: 0 gives m, 1 gives n, anything else the line
            // number. The property definitions in addSweep rely on this numbering, with 2 for the
            // line.
            const std::int32_t v = which == 0 ? l.m : which == 1 ? l.n : k;
            // Spreads one value over the rows of its line. With a first line of 3 points from row
            // 0 and a second of 2 points from row 3, the line numbers come out as 1, 1, 1, 2, 2.
            std::fill(out + l.firstRow, out + l.firstRow + l.pointCount, v);
        }
        return a;
    }
    py::object lines() const
    {
        // The columns are filled in step, one push per line and column, so they end with equal
        // lengths, which must match the row count given to records(). Each name added here becomes
        // a field name in Python.
        Columns c;
        auto& m = c.add<int>("m");
        auto& n = c.add<int>("n");
        auto& first = c.add<std::int64_t>("first_row");
        auto& count = c.add<std::int64_t>("point_count");
        for (const SpurLine& l : m_result->lines()) {
            m.push_back(l.m);
            n.push_back(l.n);
            first.push_back(l.firstRow);
            count.push_back(l.pointCount);
        }
        return c.records(m_result->lines().size());
    }
    std::size_t size() const { return static_cast<std::size_t>(m_result->pointCount()); }
    // The address where the data of fin (0) or fout (any other value) begins. Since view() does
    // not copy, it equals the data pointer of the matching array, which lets Python check that
    // memory is shared.
    std::uintptr_t address(int which) const
    {
        return reinterpret_cast<std::uintptr_t>(which == 0 ? m_result->fin().data()
                                                           : m_result->fout().data());
    }

private:
    // Pointer to const, as the arrays handed out look straight into this memory: a change to it
    // after the first view would show through in Python.
    std::shared_ptr<const ResultSet> m_result;
};

// Runs a sweep from raw numbers. The range rules are left to runSweep, and its refusals split into
// two exception types: a harmonic limit that is too high becomes a ValueError, the rest become
// Refused.
SweepResult sweep(double lo, double finMin, double finMax, double mx, double nx, bool up)
{
    const SpurInputs inputs{lo, finMin, finMax, mx, nx, up ? ConversionMode::Up : ConversionMode::Down};
    // The inputs are plain C++ values, so the sweep needs nothing from Python while the GIL is
    // released. The result comes back by value, after which the GIL is held again for the error
    // handling.
    SweepOutcome outcome = [&] {
        const py::gil_scoped_release unlocked;
        return runSweep(inputs);
    }();
    if (!outcome.ok()) {
        // Both limits can be exceeded at once, so the two flags are tested separately and both
        // messages reported, which spares the caller a second failed attempt.
        if (outcome.error() == SweepError::HarmonicLimit) {
            std::string text;
            if (outcome.refusal.harmonics.mxExceeded)
                text = std::string(kMxLimitMessage);
            // The line break is added only when the first message is already there: nx alone gives
            // one line without a leading break, both together give two lines.
            if (outcome.refusal.harmonics.nxExceeded)
                text += (text.empty() ? "" : "\n") + std::string(kNxLimitMessage);
            throw py::value_error(text);
        }
        // Refused is registered as a subclass of RuntimeError, so a caller can tell a sweep that
        // was declined from an argument error, which is a ValueError.
        throw Refused(sweepRefusalText(outcome.refusal));
    }
    return SweepResult(outcome.result);
}

// Reads the bands from a Python iterable of dicts, checks their keys strictly and plans the IF
// zones they share. The dicts are checked one after another, so the first band with a problem ends
// the call before any planning.
py::object ifSearch(const py::iterable& bands, double ifMin, double ifMax, int order, double floor,
                    const std::string& unknown, std::optional<double> drive)
{
    plan::IfSearchInputs in;
    in.ifMin = ifMin;
    in.ifMax = ifMax;
    in.order = order;
    in.floor = floor;
    in.countUnknown = countUnknown(unknown);
    in.drive = drive;
    // The iterable is walked once, so a generator serves as well as a list. The order is kept in
    // in.bands, which matters because a refusal may name a band by its place.
    for (const py::handle item : bands) {
        // An item that is no dict gets an empty dict for the moment, since borrowing it as a dict
        // would be invalid; the test right below then raises the error, so the empty dict is never
        // read.
        const py::dict band =
            py::isinstance<py::dict>(item) ? py::reinterpret_borrow<py::dict>(item) : py::dict();
        if (!py::isinstance<py::dict>(item))
            throw py::value_error(
                "each band is a dict with min, max, bandwidth, side and, optionally, levels");
        // Required keys are tested before unknown ones. A band with 'minimum' in place of 'min' is
        // therefore told that it needs 'min', not that it has no key 'minimum'.
        for (const char* key : {"min", "max", "bandwidth", "side"})
            if (!band.contains(key))
                throw py::value_error(std::string("a band needs '") + key + "'");
        // Unknown keys are refused instead of ignored, so that a misspelt optional key such as
        // 'level' cannot quietly plan the band without its table. A key that is not a string fails
        // in the cast, which the module's translator turns into a TypeError.
        for (const auto& [key, value] : band) {
            const std::string name = key.cast<std::string>();
            if (name != "min" && name != "max" && name != "bandwidth" && name != "side" && name != "levels")
                throw py::value_error("a band has no key '" + name + "'");
        }
        plan::IfBand b;
        b.r0 = band["min"].cast<double>();
        b.r1 = band["max"].cast<double>();
        b.bandwidth = band["bandwidth"].cast<double>();
        const std::string side = band["side"].cast<std::string>();
        const std::optional<plan::Side> parsed = plan::parseSide(side);
        if (!parsed)
            throw py::value_error("a band's side is 'low', 'high' or 'sum', not '" + side + "'");
        b.side = *parsed;
        // The one optional key. Without it the band keeps the table that IfBand starts with.
        if (band.contains("levels"))
            b.table = tableOf(band["levels"]);
        in.bands.push_back(std::move(b));
    }
    // The request is moved in, so it must not be read below; the error texts use field names and
    // the refusal itself instead.
    const plan::IfOutcome zones = plan::planIf(std::move(in));
    if (!zones) {
        // Named by this module's arguments (a band by its place, as no text gave it).
        if (zones.error().kind == plan::Refusal::Kind::InvertedIfRange)
            throw py::value_error(std::string(plan::fieldName(plan::FieldId::IfMin, plan::FrontEnd::Python)) +
                                  " is above " +
                                  std::string(plan::fieldName(plan::FieldId::IfMax, plan::FrontEnd::Python)));
        // This call has to throw: the code after it dereferences the outcome, which holds an error
        // and no value on this path. The other refusal branches of the module rely on the same
        // thing.
        raisePlain(zones.error());
    }
    return rangeRecords((*zones)->zones, "if_min", "if_max", "IF limit");
}

// Checks the arguments, loads the filters and the mask, then plans the mixer's responses.
// Everything that needs Python objects happens before the GIL is released.
py::object responses(double lo, double finMin, double finMax, double mx, double nx, bool up,
                     const py::object& levels, std::optional<double> drive, double floor,
                     const std::string& unknown, std::optional<double> outMin, std::optional<double> outMax,
                     const py::object& preFilter, const py::object& outFilter,
                     std::optional<std::pair<double, double>> span, std::optional<double> sensitivity,
                     const py::object& mask, const std::string& unitText)
{
    const plan::Unit unit = unitOf(unitText);
    wholeLimit(mx, plan::FieldId::Mx);
    wholeLimit(nx, plan::FieldId::Nx);
    finite(finMin, "fin_min");
    finite(finMax, "fin_max");
    finite(floor, "floor");
    finite(drive, "drive");
    finite(outMin, "out_min");
    finite(outMax, "out_max");
    finite(sensitivity, "sensitivity");
    if (span) {
        finite(span->first, "span");
        finite(span->second, "span");
    }
    plan::ResponseRequest q;
    q.inputs = {lo, finMin, finMax, mx, nx, up ? ConversionMode::Up : ConversionMode::Down};
    q.levels = {tableOf(levels), drive, floor, countUnknown(unknown)};
    q.outMin = outMin;
    q.outMax = outMax;
    // The two span ends are set together or not at all, as Python passes them as one pair. Without
    // a span the request keeps its own defaults for both.
    if (span) {
        q.spanMin = span->first;
        q.spanMax = span->second;
    }
    q.preFilter = filterOf(preFilter, unit, "pre_filter");
    q.outFilter = filterOf(outFilter, unit, "out_filter");
    q.sensitivity = sensitivity;
    if (!mask.is_none()) {
        // A mask that does not load ends the call here with the loader's own text as a ValueError,
        // before the costly planning starts.
        auto loaded = plan::loadMask(pathOf(mask, "mask"));
        if (!loaded)
            throw py::value_error(loaded.error().text);
        q.mask = *loaded;
    }
    // q is captured by reference and passed without a move, because its inputs are needed again
    // for the refusal text.
    const plan::ResponseOutcome outcome = [&] {
        const py::gil_scoped_release unlocked;
        return plan::planResponses(q);
    }();
    if (!outcome)
        raiseRefusal(outcome.error(), q.inputs, outMin, outMax);
    return responseRecords(**outcome);
}

// Builds the receiver request shared by tune and if_map, so both accept the same arguments and
// refuse them in the same words. It can raise, and it reads Python objects, so it belongs before
// the point where the GIL is released.
plan::TuneRequest receiverOf(std::pair<double, double> band, double ifCentre, double bandwidth,
                             const std::string& side, std::optional<double> mx, std::optional<double> nx,
                             std::optional<double> order, double guard, const py::object& levels,
                             std::optional<double> drive, double floor, const std::string& unknown,
                             const std::optional<std::string>& preselector, const std::string& unitText)
{
    finite(band.first, "band");
    finite(band.second, "band");
    finite(ifCentre, "if_centre");
    finite(bandwidth, "bandwidth");
    finite(guard, "guard");
    finite(floor, "floor");
    finite(drive, "drive");
    plan::TuneRequest q;
    q.r0 = band.first;
    q.r1 = band.second;
    q.ifCentre = ifCentre;
    q.bandwidth = bandwidth;
    q.guard = guard;
    const std::optional<plan::Side> parsed = plan::parseSide(side);
    if (!parsed)
        throw py::value_error("side must be 'low', 'high' or 'sum', not '" + side + "'");
    q.side = *parsed;
    // The limits come either as one order or as a pair. Order 7 sets both to 7; order together
    // with mx, nx or both is refused, and so is mx without nx, by the next test.
    if (order && (mx || nx))
        throw py::value_error("order sets both harmonic limits; give order, or mx and nx");
    if (!order && !(mx && nx))
        throw py::value_error("give order, or mx and nx");
    // The conditional reads mx only when order is absent, where the tests above have made sure it
    // holds a value. The field id follows the same choice, so an error names the argument that was
    // really given.
    q.mx = harmonic(order ? *order : *mx, order ? plan::FieldId::Order : plan::FieldId::Mx);
    q.nx = harmonic(order ? *order : *nx, order ? plan::FieldId::Order : plan::FieldId::Nx);
    q.levels = {tableOf(levels), drive, floor, countUnknown(unknown)};
    // The unit text is looked at only when there is a preselector, since nothing else in this
    // request is scaled by it. Without one, q.preselector stays as TuneRequest sets it.
    if (preselector) {
        auto parsed = plan::parsePreselector(*preselector, unitOf(unitText));
        if (!parsed)
            throw py::value_error("preselector: " + parsed.error().text);
        q.preselector = *parsed;
    }
    return q;
}

// The request comes from receiverOf, fully checked, so what can still fail is the planning itself,
// and that is reported through raisePlain.
py::object tune(std::pair<double, double> band, double ifCentre, double bandwidth, const std::string& side,
                std::optional<double> mx, std::optional<double> nx, std::optional<double> order, double guard,
                const py::object& levels, std::optional<double> drive, double floor,
                const std::string& unknown, const std::optional<std::string>& preselector,
                const std::string& unitText)
{
    plan::TuneRequest q = receiverOf(band, ifCentre, bandwidth, side, mx, nx, order, guard, levels, drive,
                                     floor, unknown, preselector, unitText);
    // The request is moved into the planner from inside the lambda, so q is spent afterwards. That
    // suffices because raisePlain needs the refusal alone, not the inputs.
    const plan::TuneOutcome outcome = [&] {
        const py::gil_scoped_release unlocked;
        return plan::planTune(std::move(q));
    }();
    if (!outcome)
        raisePlain(outcome.error());
    return tuneResult(**outcome);
}

// Maps the margin over a range of IF centres for the receiver that tune would plan at a single
// one, and returns a row for each piece of the map.
py::object ifMap(std::pair<double, double> band, double bandwidth, const std::string& side, double ifMin,
                 double ifMax, std::optional<double> mx, std::optional<double> nx,
                 std::optional<double> order, double guard, const py::object& levels,
                 std::optional<double> drive, double floor, const std::string& unknown,
                 const std::optional<std::string>& preselector, const std::string& unitText)
{
    // receiverOf wants an IF centre and a map has none, so the low end of the range stands in.
    // Checking it as "if_min" first matters: otherwise a non-finite value would be reported as
    // "if_centre", an argument this function lacks. Braces evaluate from left to right, so if_max
    // is checked last.
    plan::IfMapRequest q{receiverOf(band, finite(ifMin, "if_min"), bandwidth, side, mx, nx, order, guard,
                                    levels, drive, floor, unknown, preselector, unitText),
                         ifMin, finite(ifMax, "if_max")};
    const plan::IfMapOutcome outcome = [&] {
        const py::gil_scoped_release unlocked;
        return plan::planIfMap(std::move(q));
    }();
    if (!outcome) {
        // This refusal is worded here with the function's own argument names; the rest keep the
        // planner's wording.
        if (outcome.error().kind == plan::Refusal::Kind::InvertedIfRange)
            throw py::value_error("if_min is above if_max");
        raisePlain(outcome.error());
    }
    using P = plan::MapPiece;
    // The field names and their order here are what Python sees. A piece marked clean has no worst
    // tuning, so its worst_ft is NaN, which keeps the column numeric where None would not.
    return recordsOf<P>((*outcome)->pieces,
                        {{"if_min", [](const P& p) { return p.from; }},
                         {"if_max", [](const P& p) { return p.to; }},
                         {"margin_db", [](const P& p) { return p.margin; }},
                         {"worst_ft", [](const P& p) { return p.clean ? kNaN : p.worstFt; }},
                         {"limited_by", [](const P& p) { return plan::limiterText(p); }}});
}

// Plans a transmitter's emissions against one limit. Several arguments are alternatives (order or
// mx with nx, power or power_dbm, one of three limits), and each group is tested before its values
// are read, so the dereferences below depend on those tests.
py::object emissions(std::pair<double, double> band, double ifCentre, const std::string& side,
                     std::optional<double> power, std::optional<double> powerDbm, std::optional<double> mx,
                     std::optional<double> nx, std::optional<double> order, const py::object& levels,
                     std::optional<double> drive, double floor, const std::string& unknown,
                     const py::object& outFilter, const py::object& inFilter, const py::object& limit,
                     std::optional<double> limitDbm, const py::object& limitMask, std::optional<double> rbw,
                     std::optional<double> bandwidth, const std::string& unitText)
{
    plan::EmissionRequest q;
    q.t0 = finite(band.first, "band");
    q.t1 = finite(band.second, "band");
    q.ifCentre = finite(ifCentre, "if_centre");
    // 'sum' is refused here although parseSide knows it for the receivers. As only the two
    // accepted names get past this test, the result of parseSide can be dereferenced without
    // another check.
    if (side != "low" && side != "high")
        throw py::value_error("side must be 'low' or 'high', not '" + side + "'");
    q.side = *plan::parseSide(side);
    if (order && (mx || nx))
        throw py::value_error("order sets both harmonic limits; give order, or mx and nx");
    if (!order && !(mx && nx))
        throw py::value_error("give order, or mx and nx");
    q.mx = harmonic(order ? *order : *mx, order ? plan::FieldId::Order : plan::FieldId::Mx);
    q.nx = harmonic(order ? *order : *nx, order ? plan::FieldId::Order : plan::FieldId::Nx);
    q.levels = {tableOf(levels), finite(drive, "drive"), finite(floor, "floor"), countUnknown(unknown)};
    // Equal answers mean that both were given or neither, and either case is refused. Exactly one
    // gets through, which is what lets the conversion below choose by testing power alone.
    if (power.has_value() == powerDbm.has_value())
        throw py::value_error("give power (W) or power_dbm, one of them");
    // Zero or a negative number of watts has no logarithm, so it is stopped before log10 could
    // turn it into minus infinity or NaN and carry that into the plan.
    if (power && !(finite(*power, "power") > 0))
        throw py::value_error("power must be above 0 W, not " + plan::typedText(*power));
    // The plan works in dBm, and 1 W is 30 dBm, hence the added 30. For example 1 W gives 0 + 30 =
    // 30 dBm, and 100 W gives 20 + 30 = 50 dBm.
    q.powerDbm = power ? 10 * std::log10(*power) + 30 : finite(*powerDbm, "power_dbm");
    const plan::Unit unit = unitOf(unitText);
    q.outFilter = filterOf(outFilter, unit, "out_filter");
    q.inFilter = filterOf(inFilter, unit, "in_filter");
    // Counts the limits that were given and wants exactly one. limit=60 with limit_dbm=-13 counts
    // 2 and is refused, as is a call without a limit, which counts 0. The last branch below can
    // then assume that limit_mask is there.
    if (int{!limit.is_none()} + int{limitDbm.has_value()} + int{!limitMask.is_none()} != 1)
        throw py::value_error("give limit, limit_dbm or limit_mask, one of them");
    if (!limit.is_none()) {
        // str() lets a number and a text share one parser: limit=60 and limit='60' both arrive as
        // "60", and the 'N+10log(P)' form needs no path of its own.
        const std::string text = py::str(limit);
        const std::optional<plan::EmissionLimit> relative = plan::parseRelativeLimit(text);
        if (!relative)
            throw py::value_error("limit needs dB below the carrier, a number or 'N+10log(P)', not '" + text +
                                  "'");
        q.limit = *relative;
    } else if (limitDbm) {
        q.limit = {plan::EmissionLimit::Kind::Dbm, finite(*limitDbm, "limit_dbm"), false, nullptr};
    } else {
        // The mask is read from its file here, while the GIL is held, so the request holds the
        // loaded mask and a file problem surfaces as a ValueError.
        auto loaded = plan::loadEmissionMask(pathOf(limitMask, "limit_mask"));
        if (!loaded)
            throw py::value_error(loaded.error().text);
        q.limit = {plan::EmissionLimit::Kind::Mask, 0, false, *loaded};
    }
    q.rbw = finite(rbw, "rbw");
    q.bandwidth = finite(bandwidth, "bandwidth");
    // Last step without the GIL. The checks and conversions are done by now, and q is given away
    // to the planner.
    const plan::EmissionOutcome outcome = [&] {
        const py::gil_scoped_release unlocked;
        return plan::planEmissions(std::move(q));
    }();
    if (!outcome)
        raisePlain(outcome.error());
    return emissionsResult(**outcome);
}

// Finds mixer products that could explain observed spurs, either for one receiver (if_centre with
// side) or for a chain given by its LOs. The columns of the result depend on which was used and on
// the number of LOs.
py::object identify(const std::vector<std::pair<double, double>>& spurs, std::optional<double> ifCentre,
                    const std::string& side, const std::vector<double>& los, double order,
                    const py::object& levels, std::optional<double> drive, double tolerance)
{
    plan::IdentifyRequest q;
    // The two sides are equal when both were given (true and true) or neither (false and false),
    // so this one comparison refuses both mistakes.
    if (ifCentre.has_value() == !los.empty())
        throw py::value_error("give if_centre and side, or los (a chain's LOs)");
    // side is read in this branch alone. It has a default in Python, so it is present even for a
    // chain's LOs, where its value is ignored and not checked.
    if (ifCentre) {
        q.ifCentre = finite(*ifCentre, "if_centre");
        const std::optional<plan::Side> parsed = plan::parseSide(side);
        if (!parsed)
            throw py::value_error("side must be 'low', 'high' or 'sum', not '" + side + "'");
        q.side = *parsed;
    }
    q.los = los;
    q.order = harmonic(order, plan::FieldId::Order);
    q.levels = tableOf(levels);
    q.drive = finite(drive, "drive");
    q.tolerance = finite(tolerance, "tolerance");
    // Both numbers of a pair are checked under the same name, as Python passes them in one list
    // called spurs.
    for (const auto& [f, at] : spurs)
        q.spurs.push_back({finite(f, "spurs"), finite(at, "spurs")});
    const plan::IdentifyOutcome outcome = plan::identifySpurs(std::move(q));
    if (!outcome)
        raisePlain(outcome.error());
    using C = plan::SpurCandidate;
    const auto& found = (*outcome)->candidates;
    // Records read through plain functions: one for each LO's coefficient.
    auto n0 = [](const C& c) { return c.n[0]; };
    auto n1 = [](const C& c) { return c.n[1]; };
    auto n2 = [](const C& c) { return c.n[2]; };
    // An unknown level becomes NaN so that predicted_db can remain a float column; a number such
    // as 0 would read as a real level.
    auto level = [](const C& c) {
        return c.level.kind == plan::LevelKind::Unknown ? kNaN : c.level.suppression;
    };
    auto m = [](const C& c) { return c.m; };
    auto orderOf = [](const C& c) { return c.order; };
    auto name = [](const C& c) { return c.name; };
    // One receiver counts as one LO, so it shares the case with a single 'n' column. Two LOs give
    // n1 and n2, and the default gives n1, n2 and n3. Code that reads the records must expect the
    // names to change with the call.
    switch ((*outcome)->request.ifCentre ? 1 : los.size()) {
    case 1:
        return recordsOf<C>(
            found, {{"m", m}, {"n", n0}, {"order", orderOf}, {"predicted_db", level}, {"name", name}});
    case 2:
        return recordsOf<C>(
            found,
            {{"m", m}, {"n1", n0}, {"n2", n1}, {"order", orderOf}, {"predicted_db", level}, {"name", name}});
    default:
        return recordsOf<C>(found, {{"m", m},
                                    {"n1", n0},
                                    {"n2", n1},
                                    {"n3", n2},
                                    {"order", orderOf},
                                    {"predicted_db", level},
                                    {"name", name}});
    }
}

// Plans what leaked harmonics of a synthesiser and multiplier bring into the output band. The
// whole numbers arrive as doubles so that a value like 2.5 can be refused with a clear text
// instead of failing in pybind11's conversion.
py::object leaks(double synth, double factor, const std::vector<std::pair<double, double>>& leaked,
                 std::pair<double, double> in, std::pair<double, double> out, double mx, double nx,
                 const py::object& levels, std::optional<double> drive, double floor,
                 const std::string& unknown)
{
    plan::MultiplierRequest q;
    q.fSyn = finite(synth, "synth");
    // NaN differs from itself and so fails the first comparison; infinity passes that one but
    // fails the upper limit. What remains is a whole number from 1 to 9, so the cast to int below
    // is exact.
    if (factor != std::floor(factor) || factor < 1 || factor > 9)
        throw py::value_error("factor must be a whole number from 1 to 9, not " + plan::typedText(factor));
    q.factor = static_cast<int>(factor);
    for (const auto& [k, dbc] : leaked) {
        // Zero and negative harmonics pass, since the limit is on the size alone: -3 is taken, 2.5
        // is not. The bound of 1000 also stops infinity and keeps the cast within int.
        if (k != std::floor(k) || std::fabs(k) > 1000)
            throw py::value_error("a leaked harmonic must be a whole number, not " + plan::typedText(k));
        q.leaks.push_back({static_cast<int>(k), finite(dbc, "leaks")});
    }
    q.inMin = finite(in.first, "band_in");
    q.inMax = finite(in.second, "band_in");
    q.outMin = finite(out.first, "band_out");
    q.outMax = finite(out.second, "band_out");
    q.mx = harmonic(mx, plan::FieldId::Mx);
    q.nx = harmonic(nx, plan::FieldId::Nx);
    q.levels = {tableOf(levels), finite(drive, "drive"), finite(floor, "floor"), countUnknown(unknown)};
    // The local variable has the name of the namespace, yet plan:: still works after it, because
    // the lookup of a name before :: ignores variables. adc does the same.
    const auto plan = plan::planMultiplierLeaks(std::move(q));
    if (!plan)
        raisePlain(plan.error());
    using R = plan::LeakResponse;
    // Values are read from the plan held by the local outcome, which outlives the building of the
    // records. As elsewhere, an unknown level is given as NaN.
    return recordsOf<R>(
        (*plan)->responses,
        {{"k", [](const R& r) { return r.k; }},
         {"m", [](const R& r) { return r.product.m; }},
         {"n", [](const R& r) { return r.product.n; }},
         {"fin_min", [](const R& r) { return r.finMin; }},
         {"fin_max", [](const R& r) { return r.finMax; }},
         {"fout_min", [](const R& r) { return r.foutMin; }},
         {"fout_max", [](const R& r) { return r.foutMax; }},
         {"level_db",
          [](const R& r) { return r.level.kind == plan::LevelKind::Unknown ? kNaN : r.level.suppression; }},
         {"inverted", [](const R& r) { return r.inverted; }}});
}

// Lists the channels of a tuned band that the planner reports as boundary channels, a row with the
// channel range and its multiple for each. The side is parsed first, so a wrong name is reported
// before the numbers are checked.
py::object boundaryChannels(std::pair<double, double> band, double ifCentre, const std::string& side,
                            double pd, double loopBw)
{
    const std::optional<plan::Side> parsed = plan::parseSide(side);
    if (!parsed)
        throw py::value_error("side must be 'low', 'high' or 'sum', not '" + side + "'");
    const auto channels = plan::boundaryChannels({finite(band.first, "band"), finite(band.second, "band"),
                                                  finite(ifCentre, "if_centre"), *parsed, finite(pd, "pd"),
                                                  finite(loopBw, "loop_bw")});
    if (!channels)
        raisePlain(channels.error());
    using C = plan::BoundaryChannel;
    return recordsOf<C>(*channels, {{"ft_min", [](const C& c) { return c.ftMin; }},
                                    {"ft_max", [](const C& c) { return c.ftMax; }},
                                    {"multiple", [](const C& c) { return c.multiple; }}});
}

// Finds clock frequencies within a range whose harmonics stay out of the keep-out bands. For each
// range found, below and above describe in words what bounds it on either side.
py::object clockZones(std::pair<double, double> range, double harmonics,
                      const std::vector<std::pair<double, double>>& keepOut)
{
    // The limits come before the cast in the call below, as converting NaN or a huge double to int
    // is undefined in C++. 12 passes, 12.5, 0 and 1001 do not.
    if (harmonics != std::floor(harmonics) || harmonics < 1 || harmonics > 1000)
        throw py::value_error("harmonics must be a whole number from 1 to 1000, not " +
                              plan::typedText(harmonics));
    const auto zones = plan::clockZones(
        {finite(range.first, "range"), finite(range.second, "range"), static_cast<int>(harmonics), keepOut});
    if (!zones)
        raisePlain(zones.error());
    using Z = plan::CleanRange;
    return recordsOf<Z>(*zones, {{"clock_min", [](const Z& z) { return z.from; }},
                                 {"clock_max", [](const Z& z) { return z.to; }},
                                 {"below", [](const Z& z) { return plan::clockBoundText(z.below); }},
                                 {"above", [](const Z& z) { return plan::clockBoundText(z.above); }}});
}

// Collects the harmonic levels of a converter, for adc and sampleRateMap alike, so that both check
// the list and its drive values in the same way.
plan::ConverterHarmonics converterHarmonics(const std::vector<std::optional<double>>& harmonics,
                                            std::optional<double> pinRef, std::optional<double> drive)
{
    plan::ConverterHarmonics h;
    // A None in the list is kept as an entry without a value instead of being dropped, because the
    // position says which harmonic an entry is for. In [-60, None, -70] the last level must stay
    // in third place.
    for (const std::optional<double>& v : harmonics)
        h.dbc.push_back(finite(v, "harmonics"));
    h.pinRef = finite(pinRef, "pin_ref");
    h.drive = finite(drive, "drive");
    return h;
}

// Returns a plain (low, high) tuple instead of records, since a folded band is a single pair of
// numbers.
py::tuple fold(std::pair<double, double> band, double fs)
{
    const auto folded =
        plan::foldBand(finite(band.first, "band"), finite(band.second, "band"), finite(fs, "fs"));
    if (!folded)
        raisePlain(folded.error());
    return py::make_tuple(folded->low, folded->high);
}

// Plans where an ADC's harmonics fold, then flattens the answer: the plan holds a list of input
// intervals per harmonic, while a structured array needs one row for each of them.
py::object adc(std::pair<double, double> band, double fs, const std::vector<std::optional<double>>& harmonics,
               double order, std::optional<double> pinRef, std::optional<double> drive)
{
    const auto plan =
        plan::planAdc({finite(band.first, "band"), finite(band.second, "band"), finite(fs, "fs"),
                       harmonic(order, plan::FieldId::Order), converterHarmonics(harmonics, pinRef, drive)});
    if (!plan)
        raisePlain(plan.error());
    // A row for each interval of inputs, as the command line's CSV has them (NaN where there are none).
    struct Row {
        // Points into the plan's own list of folds, so rows must not outlive the plan. Both are
        // locals of this function, and recordsOf has read the rows before either is destroyed.
        const plan::HarmonicFold* fold;
        double finMin, finMax;
    };
    std::vector<Row> rows;
    // A harmonic with two intervals gives two rows that repeat its fold and level. One with none
    // still gives a row, with NaN for fin_min and fin_max, so it does not vanish from the result.
    // Two harmonics, with 2 and 0 intervals, thus make 3 rows.
    for (const plan::HarmonicFold& h : (*plan)->folds) {
        if (h.inputs.empty())
            rows.push_back({&h, kNaN, kNaN});
        for (const auto& [from, to] : h.inputs)
            rows.push_back({&h, from, to});
    }
    using H = Row;
    return recordsOf<H>(rows, {{"k", [](const H& h) { return h.fold->k; }},
                               {"fold_min", [](const H& h) { return h.fold->folded.low; }},
                               {"fold_max", [](const H& h) { return h.fold->folded.high; }},
                               {"fin_min", [](const H& h) { return h.finMin; }},
                               {"fin_max", [](const H& h) { return h.finMax; }},
                               {"level_db", [](const H& h) {
                                    return h.fold->level.kind == plan::LevelKind::Unknown
                                               ? kNaN
                                               : h.fold->level.suppression;
                                }}});
}

// Lists a DAC's images of an output frequency, with the level that follows from the hold type.
// Both choices are checked before the planner checks the frequencies.
py::object dacImages(double out, double fs, double images, const std::string& hold)
{
    // The call below maps 'rz' to one hold and anything else to the other, so this test is what
    // keeps a misspelt name from being planned as 'nrz'.
    if (hold != "nrz" && hold != "rz")
        throw py::value_error("hold must be 'nrz' or 'rz', not '" + hold + "'");
    if (images != std::floor(images) || images < 1 || images > 1000)
        throw py::value_error("images must be a whole number from 1 to 1000, not " + plan::typedText(images));
    const auto list = plan::dacImages(finite(out, "out"), finite(fs, "fs"), static_cast<int>(images),
                                      hold == "rz" ? plan::Hold::Rz : plan::Hold::Nrz);
    if (!list)
        raisePlain(list.error());
    using I = plan::DacImage;
    return recordsOf<I>(*list, {{"j", [](const I& i) { return i.j; }},
                                {"sign", [](const I& i) { return i.sign; }},
                                {"f", [](const I& i) { return i.f; }},
                                {"db", [](const I& i) { return i.db; }}});
}

// Maps the margin of an ADC over a range of sample rates for a fixed band. It joins the
// converter's arguments (harmonics, order, pin_ref) with those of the margin maps (guard, floor,
// unknown).
py::object sampleRateMap(std::pair<double, double> band, double fsMin, double fsMax, double guard,
                         const std::vector<std::optional<double>>& harmonics, double order,
                         std::optional<double> pinRef, std::optional<double> drive, double floor,
                         const std::string& unknown)
{
    plan::SampleRateRequest q;
    q.a = finite(band.first, "band");
    q.b = finite(band.second, "band");
    q.fsMin = finite(fsMin, "fs_min");
    q.fsMax = finite(fsMax, "fs_max");
    q.guard = finite(guard, "guard");
    q.harmonics = harmonic(order, plan::FieldId::Order);
    q.levels = converterHarmonics(harmonics, pinRef, drive);
    q.floor = finite(floor, "floor");
    q.countUnknown = countUnknown(unknown);
    // q is captured by reference and outlives the call, and it holds converted values by now, so
    // the planner can run while other Python threads do.
    const auto map = [&] {
        const py::gil_scoped_release unlocked;
        return plan::sampleRateMap(q);
    }();
    if (!map)
        raisePlain(map.error());
    using P = plan::MapPiece;
    return recordsOf<P>(*map, {{"fs_min", [](const P& p) { return p.from; }},
                               {"fs_max", [](const P& p) { return p.to; }},
                               {"margin_db", [](const P& p) { return p.margin; }},
                               {"limited_by", [](const P& p) { return plan::limiterText(p); }}});
}

// A value of a plan file as JSON text, read as Python's json reads it; None for none.
py::object jsonValue(const std::string& text)
{
    // Empty text stands for a value that is absent, as on one side of a diff, and json.loads would
    // raise on it. The explicit py::object gives both branches of the conditional the same type.
    return text.empty() ? py::object(py::none()) : py::module_::import("json").attr("loads")(text);
}

// A plan file's value and the folder its files are named from.
struct Plan {
    plan::DesignDocument design;
    // Goes along with the design into each planning request, since the design may name files
    // relative to this folder. A plan made from JSON text has the folder the caller gave, which is
    // empty by default.
    std::string directory;

    // Reading and parsing are separate steps: textOf deals with the file, parseDesign with its
    // content. A parse error is prefixed with the path here, whereas fromJson has no path to name.
    static Plan open(const py::object& file)
    {
        const std::string path = pathOf(file);
        auto design = plan::parseDesign(textOf(path));
        if (!design)
            throw py::value_error(path + ": " + design.error().text);
        return {*design, plan::folderOf(path)};
    }
    // Also the way back from a pickle, which stores the JSON text and the folder. A design that
    // toJson writes must therefore be readable by parseDesign, in the chain form as well.
    static Plan fromJson(const std::string& text, const std::string& directory)
    {
        auto design = plan::parseDesign(text);
        if (!design)
            throw py::value_error(design.error().text);
        return {*design, directory};
    }
    // A chain alone is written as the chain file it was (version 1); anything more as a design.
    std::string toJson() const
    {
        // The short form holds nothing but the chain. If levels, filters or responses are present,
        // or a second part can be answered, writing it would lose them on save and in a pickle, so
        // any one of these selects the full design.
        const bool chainAlone = design.chain && plan::answerableParts(design).size() == 1 && !design.levels &&
                                !design.filters && !design.responses;
        return chainAlone ? plan::writePlan(*design.chain) : plan::writeDesign(design);
    }
    // The text is complete before writeWhole is called, so an error while writing the JSON cannot
    // touch an existing file.
    void save(const py::object& file) const { writeWhole(pathOf(file), toJson()); }
    // plan["tuning.if"]: a value by its path in the plan file, as Python's json reads it.
    py::object get(const std::string& path) const
    {
        // A path that leads to no value becomes a KeyError, as a dict would give it, and not a
        // None that could be mistaken for a stored null.
        const std::optional<std::string> value = plan::designValue(design, path);
        if (!value)
            throw py::key_error(path);
        // json.loads builds new objects, so changing a returned list or dict does not change the
        // plan. The changed value has to be assigned back through its path, where set() checks it.
        return py::module_::import("json").attr("loads")(*value);
    }
    // plan["tuning.if"] = 10.8: taken only if the plan still reads and every part still plans.
    void set(const std::string& path, const py::object& value)
    {
        // allow_nan=False makes Python raise a ValueError for NaN and infinity, which JSON cannot
        // express. A value json cannot write at all raises a TypeError. Both happen before the
        // plan is involved.
        const std::string text =
            py::module_::import("json").attr("dumps")(value, "allow_nan"_a = false).cast<std::string>();
        // One flag shared by the request and by interruptible: both have to hold the same one, or
        // a stop set on one side would not be seen on the other. The other long calls of this
        // struct follow the same pattern.
        auto cancel = std::make_shared<std::atomic<bool>>(false);
        auto edited = interruptible(cancel, [edit = plan::DesignEdit{design, directory, path, text, cancel}] {
            return plan::editDesign(edit);
        });
        if (!edited)
            throw py::value_error(edited.error().text);
        // The edit works on the design it was given and returns a new one, which replaces the old
        // here, after the error test. A refused value therefore leaves the plan as it was.
        design = *std::move(edited);
    }
    // The names come from the same answerableParts that toJson counts, so a chain file saved in
    // the short form lists exactly one part.
    std::vector<std::string> parts() const
    {
        std::vector<std::string> names;
        for (const plan::DesignPart part : plan::answerableParts(design))
            names.emplace_back(plan::designPartName(part));
        return names;
    }
    // Plans one part and returns it in that part's own Python form: records for a chain, responses
    // and IF zones, result objects for tuning and emissions. The plan itself is not changed.
    py::object run(const std::optional<std::string>& part) const
    {
        auto cancel = std::make_shared<std::atomic<bool>>(false);
        plan::DesignRequest request{design, directory};
        // Without a name the choice is left to the planner through an empty request.part. A name
        // that does not parse is refused here, so it cannot be taken for "no name".
        if (part) {
            request.part = plan::parseDesignPart(*part);
            if (!request.part)
                throw py::value_error(
                    "part must be 'chain', 'responses', 'tuning', 'if-search' or 'emissions', not '" + *part +
                    "'");
        }
        request.cancel = cancel;
        const auto answer = interruptible(cancel, [q = std::move(request)] { return plan::planDesign(q); });
        if (!answer)
            raisePlain(answer.error());
        // The answer is a variant, and each case reads it by position: 0 chain, 1 responses, 2
        // tuning, 3 IF search, 4 emissions. The numbers must follow the order of the variant's
        // types; a wrong one fails to compile or throws std::bad_variant_access.
        switch (plan::partOf(*answer)) {
        case plan::DesignPart::Chain:
            return pathRecords(*std::get<0>(*answer));
        case plan::DesignPart::Responses:
            return responseRecords(*std::get<1>(*answer));
        case plan::DesignPart::Tuning:
            return tuneResult(*std::get<2>(*answer));
        case plan::DesignPart::Emissions:
            return emissionsResult(*std::get<4>(*answer));
        // Handled after the switch, so that the function ends in a return on every path and the
        // compiler does not warn about a missing one.
        case plan::DesignPart::IfSearch:
            break;
        }
        return rangeRecords(std::get<3>(*answer)->zones, "if_min", "if_max", "IF limit");
    }
    // The chain's LO of `stage` (from 1) over lo_min..lo_max, the next LO following: the map's pieces, or
    // the ranked picks.
    py::object search(double loMin, double loMax, int stage, bool ranked, std::size_t top,
                      std::optional<double> step, std::optional<double> minMargin) const
    {
        if (!design.chain)
            throw py::value_error("the plan holds no chain to search");
        // Stages are counted from 1 in Python and from 0 in the request, so stage 2 becomes index
        // 1 below. Testing the lower bound first matters because 0 - 1 cast to size_t would be a
        // huge index.
        if (stage < 1 || stage > plan::kMaxStages)
            throw py::value_error("stage must be 1, 2 or 3");
        // Written as "not above 0", so zero is refused along with negative steps. The step is
        // checked even when ranked is false and it goes unused.
        if (step && !(finite(*step, "lo_step") > 0))
            throw py::value_error("lo_step must be above 0");
        // Turns the stored chain into a request, with the folder for the files it names. This can
        // fail on its own, before any search, and then gives a ValueError.
        auto chain = plan::chainRequestOf(*design.chain, directory);
        if (!chain)
            throw py::value_error(chain.error().text);
        auto cancel = std::make_shared<std::atomic<bool>>(false);
        // Must be set before the chain is moved into the search request two lines down; afterwards
        // the local chain is empty of meaning.
        chain->cancel = cancel;
        plan::LoSearchRequest q{std::move(*chain), static_cast<std::size_t>(stage - 1),
                                finite(loMin, "lo_min"), finite(loMax, "lo_max")};
        // The lambda is mutable because it moves the request out of its own capture. It can
        // therefore be run once only: a second run would plan from a moved-from request.
        const plan::LoMapOutcome outcome =
            interruptible(cancel, [q = std::move(q)]() mutable { return plan::planLoSearch(std::move(q)); });
        if (!outcome) {
            // The planner reports a reversed LO range with the kind it uses for IF ranges, so the
            // text is replaced here by one that names lo_min and lo_max.
            if (outcome.error().kind == plan::Refusal::Kind::InvertedIfRange)
                throw py::value_error("lo_min is above lo_max");
            raisePlain(outcome.error());
        }
        const plan::LoMap& map = **outcome;
        using P = plan::MapPiece;
        if (!ranked)
            return recordsOf<P>(map.pieces,
                                {{"lo_min", [](const P& p) { return p.from; }},
                                 {"lo_max", [](const P& p) { return p.to; }},
                                 {"margin_db", [](const P& p) { return p.margin; }},
                                 {"limited_by", [](const P& p) { return plan::limiterText(p); }}});
        using C = plan::Candidate;
        // The picks point at pieces of the map instead of copying them, as the reads through
        // c.piece show. The map must stay alive until recordsOf is done, which the outcome above
        // sees to. top, step and minMargin act in this mode alone.
        const std::vector<C> picks = plan::rankedCandidates(map.pieces, {top, step, minMargin});
        return recordsOf<C>(picks, {{"lo_min", [](const C& c) { return c.piece->from; }},
                                    {"lo_max", [](const C& c) { return c.piece->to; }},
                                    {"margin_db", [](const C& c) { return c.piece->margin; }},
                                    {"limited_by", [](const C& c) { return plan::limiterText(*c.piece); }},
                                    {"lo_pick", [](const C& c) { return c.pick; }}});
    }
    py::object searchFs(double fsMin, double fsMax, int stage, double guard, bool ranked, std::size_t top,
                        std::optional<double> step, std::optional<double> minMargin) const
    {
        if (stage < 1 || stage > plan::kMaxStages)
            throw py::value_error("stage must be 1, 2 or 3");
        // From here the stage is an index from 0, and the name "fs" selects the sample rate map,
        // its column names and the words of its errors.
        return searchValue("fs", static_cast<std::size_t>(stage - 1), fsMin, fsMax, guard, ranked, top, step,
                           minMargin);
    }
    py::object searchClock(double fMin, double fMax, int clock, bool ranked, std::size_t top,
                           std::optional<double> step, std::optional<double> minMargin) const
    {
        if (clock < 1)
            throw py::value_error("clock must be 1 or more");
        // Clock 1 becomes index 0. The 0 among the arguments is the guard, which belongs to sample
        // rates and has no counterpart for a clock.
        return searchValue("clock", static_cast<std::size_t>(clock - 1), fMin, fMax, 0, ranked, top, step,
                           minMargin);
    }
    // A map of one value of the chain, an ADC's sample rate ("fs") or a clock's frequency ("clock"), as
    // kalvo-plan search --vary gives it.
    py::object searchValue(const std::string& name, std::size_t index, double low, double high, double guard,
                           bool ranked, std::size_t top, std::optional<double> step,
                           std::optional<double> minMargin) const
    {
        if (!design.chain)
            throw py::value_error("the plan holds no chain to search");
        // The argument name is put together from the value's name, "fs" giving "fs_step". The
        // temporary string lives until the end of the full expression, which is long enough for
        // finite to use it.
        if (step && !(finite(*step, (name + "_step").c_str()) > 0))
            throw py::value_error(name + "_step must be above 0");
        auto chain = plan::chainRequestOf(*design.chain, directory);
        if (!chain)
            throw py::value_error(chain.error().text);
        const double from = finite(low, (name + "_min").c_str()), to = finite(high, (name + "_max").c_str());
        const double g = finite(guard, "guard");
        auto cancel = std::make_shared<std::atomic<bool>>(false);
        chain->cancel = cancel;
        // The captures are copies or moves, none of them a reference, so the work depends on no
        // local of this function. This lambda is not mutable, so the chain is copied into
        // whichever map is asked for.
        const auto outcome =
            interruptible(cancel, [fs = name == "fs", c = std::move(*chain), index, from, to, g]() {
                return fs ? plan::chainSampleRateMap({c, index, from, to, g})
                          : plan::chainClockMap({c, index, from, to});
            });
        if (!outcome) {
            // The refusal's wording is chosen here because the planner's speaks of an IF range; it
            // also covers a range that does not begin above 0.
            if (outcome.error().kind == plan::Refusal::Kind::InvertedIfRange)
                throw py::value_error(name + "_min is above " + name + "_max, or not above 0");
            raisePlain(outcome.error());
        }
        // Column names are the record's own strings, which outlive the call.
        const bool fs = name == "fs";
        const char* lowName = fs ? "fs_min" : "clock_min";
        const char* highName = fs ? "fs_max" : "clock_max";
        const char* pickName = fs ? "fs_pick" : "clock_pick";
        using P = plan::MapPiece;
        // The pieces themselves, in the order of the map. The ranked form below adds the pick
        // column and may leave pieces out, as top and minMargin allow.
        if (!ranked)
            return recordsOf<P>(*outcome, {{lowName, [](const P& p) { return p.from; }},
                                           {highName, [](const P& p) { return p.to; }},
                                           {"margin_db", [](const P& p) { return p.margin; }},
                                           {"limited_by", [](const P& p) { return plan::limiterText(p); }}});
        using C = plan::Candidate;
        const std::vector<C> picks = plan::rankedCandidates(*outcome, {top, step, minMargin});
        return recordsOf<C>(picks, {{lowName, [](const C& c) { return c.piece->from; }},
                                    {highName, [](const C& c) { return c.piece->to; }},
                                    {"margin_db", [](const C& c) { return c.piece->margin; }},
                                    {"limited_by", [](const C& c) { return plan::limiterText(*c.piece); }},
                                    {pickName, [](const C& c) { return c.pick; }}});
    }
    // Plans the design, renders it as a page and writes it. The file is written last, so a refused
    // or interrupted report leaves an earlier file in place.
    void report(const py::object& file, const std::string& title) const
    {
        // The time is taken in UTC and handed over as text, so the renderer needs no clock of its
        // own and the page does not depend on the machine's time zone. The calls go through Python
        // and so need the GIL, which is why they come before the work starts.
        const std::string date =
            py::module_::import("datetime")
                .attr("datetime")
                .attr("now")(py::module_::import("datetime").attr("timezone").attr("utc"))
                .attr("strftime")("%Y-%m-%d %H:%M UTC")
                .cast<std::string>();
        auto cancel = std::make_shared<std::atomic<bool>>(false);
        plan::DesignRequest request{design, directory};
        request.cancel = cancel;
        const auto html = interruptible(cancel, [r = plan::ReportRequest{std::move(request), title, date}] {
            return plan::designReport(r);
        });
        if (!html)
            raisePlain(html.error());
        writeWhole(pathOf(file), *html);
    }
    // Plans both designs and compares them, this plan being "before" and the other "after".
    // Swapping them turns a result that appears into one that goes. Neither plan is modified.
    py::dict diff(const Plan& other, double tolerance) const
    {
        auto cancel = std::make_shared<std::atomic<bool>>(false);
        // Each side takes its own folder with it, so two plans from different places can name
        // files relative to themselves and still be compared.
        plan::DiffRequest request{plan::DesignRequest{design, directory},
                                  plan::DesignRequest{other.design, other.directory},
                                  finite(tolerance, "tolerance")};
        // One flag for both sides, as an interrupt has to stop whichever of the two is being
        // planned at that moment.
        request.before.cancel = request.after.cancel = cancel;
        const auto diff = interruptible(cancel, [r = std::move(request)] { return plan::diffDesigns(r); });
        if (!diff)
            raisePlain(diff.error());
        using I = plan::InputChange;
        using R = plan::ResultChange;
        py::dict out;
        out["same"] = diff->same();
        // An input's values as Python's json reads them (numbers as numbers, None where absent), as the
        // command line's JSON gives them.
        out["inputs"] =
            recordsOf<I>(diff->inputs, {{"path", [](const I& c) { return c.path; }},
                                        {"before", [](const I& c) { return jsonValue(c.before); }},
                                        {"after", [](const I& c) { return jsonValue(c.after); }}});
        out["results"] = recordsOf<R>(
            diff->results, {{"kind",
                             [](const R& c) {
                                 // Anything other than Appears or Goes is given as "moves". The
                                 // conversion to std::string gives the column text that does not
                                 // depend on a pointer.
                                 return std::string(c.kind == R::Kind::Appears ? "appears"
                                                    : c.kind == R::Kind::Goes  ? "goes"
                                                                               : "moves");
                             }},
                            {"part", [](const R& c) { return std::string(plan::designPartName(c.part)); }},
                            {"row", [](const R& c) { return c.row; }},
                            {"before", [](const R& c) { return c.before; }},
                            {"after", [](const R& c) { return c.after; }}});
        return out;
    }
};

// A design's tuned receiver, edited in place: each value checked as the planner checks it before it is
// taken. It holds its plan's Python object, so the plan lives as long as the handle.
struct TuningEdit {
    // A reference to the Python object that contains *plan. The raw pointer below is valid only as
    // long as this one is held, so the two must be set together, as the tuning property does.
    py::object owner;
    Plan* plan;
    // Looks the part up again on each access instead of keeping a pointer to it, because Plan::set
    // replaces the whole design. A handle taken before plan["tuning.if"] = 10.8 thus sees the new
    // value, and raises AttributeError if the tuning part has gone.
    plan::TuningPart& part() const
    {
        if (!plan->design.tuning)
            throw py::attribute_error("the plan has no tuning part");
        return *plan->design.tuning;
    }
    static double atLeastZero(double v, const char* name)
    {
        // Written as "not at least 0" instead of "below 0", a form that NaN would also fail. Zero
        // itself is accepted, so a bandwidth or guard can be switched off.
        if (!(finite(v, name) >= 0))
            throw py::value_error(std::string(name) + " must be at least 0");
        return v;
    }
};

// fn at each value of x: a number for a number, an array of x's shape for an array.
template <class T, class Fn> py::object each(const py::object& x, Fn fn)
{
    // A bool is an int to Python, so it is kept out of the quick path; as an array its kind is
    // 'b', which the test below refuses. Plain numbers are answered with a plain Python value, not
    // an array.
    if (py::isinstance<py::float_>(x) || (py::isinstance<py::int_>(x) && !py::isinstance<py::bool_>(x)))
        return py::cast(fn(x.cast<double>()));
    // Numbers only: a string or None would otherwise become a number or a NaN on the way.
    const py::array raw = py::isinstance<py::array>(x)
                              ? py::reinterpret_borrow<py::array>(x)
                              : py::array(py::module_::import("numpy").attr("asarray")(x));
    // The kind is tested before the conversion to double. A list of strings has kind 'U' and None
    // has kind 'O', so both are refused, while a list like [1, 2] has kind 'i' and goes on.
    // Complex numbers, kind 'c', would lose a part in the conversion and are refused too.
    const char kind = raw.dtype().kind();
    if (kind != 'f' && kind != 'i' && kind != 'u')
        throw py::type_error("f must be a number or an array of numbers, not " +
                             py::str(py::type::handle_of(x).attr("__name__")).cast<std::string>());
    // Gives contiguous doubles in C order whatever the input's type and strides, converting if
    // needed. This is what allows the flat loop below; on a transposed or sliced array a plain
    // pointer walk would otherwise read the wrong elements.
    const auto in = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(raw);
    if (!in)
        throw py::type_error("f must be a number or an array of numbers");
    // Has the input's shape and C order as well, so flat index i means the same element in both.
    // An empty input gives an empty array of the same shape, as the loop then does nothing.
    py::array_t<T> out(std::vector<py::ssize_t>(in.shape(), in.shape() + in.ndim()));
    const double* src = in.data();
    T* dst = out.mutable_data();
    for (py::ssize_t i = 0; i < in.size(); ++i)
        dst[i] = fn(src[i]);
    return out;
}

// The counterpart of tableFromRows: a NaN cell becomes an empty optional, which Python sees as
// None. The lists are copies, so changing them in Python does not change the table.
std::vector<std::vector<std::optional<double>>> rowsOf(const plan::LevelTable& t)
{
    std::vector<std::vector<std::optional<double>>> rows;
    for (const std::vector<double>& row : t.rows) {
        auto& out = rows.emplace_back();
        for (double cell : row)
            out.push_back(std::isnan(cell) ? std::nullopt : std::optional<double>(cell));
    }
    return rows;
}

// The constructor behind LevelTable(rows, pin_ref). Rows may have different lengths, as each is
// copied by itself; [[None, 20], [0]] becomes the rows NaN, 20 and 0.
plan::LevelTable tableFromRows(const std::vector<std::vector<std::optional<double>>>& rows,
                               std::optional<double> pinRef)
{
    plan::LevelTable t;
    for (const auto& row : rows) {
        auto& out = t.rows.emplace_back();
        for (const std::optional<double>& cell : row) {
            // NaN is the table's own mark for an unknown level, so a NaN from the caller is
            // refused instead of being taken silently as "unknown". Infinity is refused too, which
            // leaves None as the one way to say it.
            if (cell && !std::isfinite(*cell))
                throw py::value_error("a level must be a finite number or None");
            out.push_back(cell.value_or(kNaN));
        }
    }
    t.pinRef = finite(pinRef, "pin_ref");
    return t;
}

} // namespace
} // namespace kalvo::python

namespace kalvo::python {

// The main window's sweep and its result's arrays.
void addSweep(py::module_& m)
{
    // No constructor is registered, so Python code gets these objects from sweep() and cannot make
    // an empty one without a result behind it.
    py::class_<SweepResult>(m, "SweepResult", doc::sweepResult)
        .def_property_readonly("fin", &SweepResult::fin, "input frequency of every point (read-only view)")
        .def_property_readonly("fout", &SweepResult::fout, "output frequency of every point (read-only view)")
        .def_property_readonly(
            "m", [](const SweepResult& r) { return r.perPoint(0); }, "input harmonic of every point")
        .def_property_readonly(
            "n", [](const SweepResult& r) { return r.perPoint(1); }, "LO harmonic of every point")
        .def_property_readonly(
            "line", [](const SweepResult& r) { return r.perPoint(2); }, "line number (from 1) of every point")
        .def_property_readonly("lines", &SweepResult::lines, "the lines: m, n, first_row, point_count")
        .def("__len__", &SweepResult::size)
        .def("_address", &SweepResult::address)
        .def(
            "to_pandas",
            [](py::object self) {
                // The helper lives in the Python package and is looked up when the method is
                // called, so importing the module does not import pandas and the dependency stays
                // optional.
                py::object pandas = py::module_::import("kalvo").attr("_pandas")();
                py::dict columns;
                for (const char* name : {"fin", "fout", "m", "n", "line"})
                    columns[name] = self.attr(name);
                // The columns are passed as a dict, so their order in the frame is that of the
                // names in the loop above.
                return pandas.attr("DataFrame")(columns);
            },
            "the points as a pandas DataFrame (needs pandas)");
    // The declared inputs, for the check that every one is an argument here and refused by its rule.
    m.def("_fields", [] {
        py::list rows;
        // Walks the ids by number, so it counts on the enum running without gaps from 0 and on
        // IfMax being the last. A field added after IfMax would be left out of this list until the
        // bound is moved.
        for (int k = 0; k <= static_cast<int>(plan::FieldId::IfMax); ++k) {
            const plan::Field& f = plan::field(static_cast<plan::FieldId>(k));
            py::dict row;
            row["argument"] = std::string(f.argument);
            row["option"] = std::string(f.option);
            row["whole"] = f.whole;
            row["rule"] = plan::fieldRule(f.id);
            rows.append(row);
        }
        return rows;
    });
    // Registered after the class it returns, so that pybind11 can write the Python name
    // SweepResult in the function's signature instead of a C++ type name.
    m.def("sweep", &sweep, doc::sweep, "lo"_a, "fin_min"_a, "fin_max"_a, "mx"_a, "nx"_a, "up"_a = false);
}

// Level tables: made, read, written and read at a cell.
void addLevelTable(py::module_& m)
{
    py::class_<plan::LevelTable>(m, "LevelTable", doc::levelTable)
        .def(py::init(&tableFromRows), "rows"_a, "pin_ref"_a = py::none())
        .def_static(
            "read",
            [](const py::object& path, bool transposed) { return readTable(pathOf(path), transposed); },
            "path"_a, "transposed"_a = false,
            "Reads a table file; OSError when it cannot be read, ValueError (file, line and column) "
            "when it does not read as a table.")
        .def(
            "text",
            [](const plan::LevelTable& t, const std::string& separator) {
                // Only what the reader splits cells on: anything else would read back as other numbers.
                if (separator != "\t" && separator != " " && separator != "," && separator != ";")
                    throw py::value_error("separator must be a tab, a space, ',' or ';'");
                // The separator is a Python string because Python has no single character type.
                // The test above lets four one-character strings through, so the first character
                // is the whole of it; an empty string has been refused as well.
                return plan::writeLevelTable(t, separator[0]);
            },
            "separator"_a = "\t", "the table as a file holds it")
        .def(
            "write",
            [](const plan::LevelTable& t, const py::object& path) {
                writeWhole(pathOf(path), plan::writeLevelTable(t));
            },
            "path"_a, "writes the table file (the old one stays if the write fails)")
        .def_property_readonly("rows", &rowsOf, "the levels, row |M| from 0, column |N| from 0; None unknown")
        .def_readwrite("pin_ref", &plan::LevelTable::pinRef, "the input drive the levels were taken at (dBm)")
        .def(
            "level",
            [](const plan::LevelTable& t, int mm, int n,
               std::optional<double> drive) -> std::optional<double> {
                // Checked first, so a bad drive is reported as such and not as the scaling problem
                // below, which has a different remedy.
                finite(drive, "drive");
                const plan::ProductLevel level = plan::levelOf(&t, mm, n, drive);
                // Both drive and Pin_ref can be finite and the scaled level still overflow, so the
                // result is tested too. Unknown levels are left out of the test because their
                // number has no meaning; they become None just below.
                if (level.kind != plan::LevelKind::Unknown && !std::isfinite(level.suppression))
                    throw py::value_error(
                        "the drive is too far from the table's Pin_ref: the level scales to "
                        "no finite number");
                if (level.kind == plan::LevelKind::Unknown)
                    return std::nullopt;
                return level.suppression;
            },
            "m"_a, "n"_a, "drive"_a = py::none(),
            "dB below the wanted output of product (m, n), scaled to `drive`; None where unknown")
        .def(py::self == py::self)
        .def(py::pickle([](const plan::LevelTable& t) { return py::make_tuple(plan::writeLevelTable(t)); },
                        [](const py::tuple& state) {
                            // A pickle holds the table as its file text, so it keeps what
                            // writeLevelTable writes and readLevelTable reads, and nothing beyond
                            // that. A new member of LevelTable has to be added to that text or it
                            // is lost in a copy or a worker process.
                            auto table = plan::readLevelTable(state[0].cast<std::string>());
                            // The reader returns a variant of table or error. The error must be
                            // ruled out first, as std::get below throws for the wrong alternative.
                            if (const auto* error = std::get_if<plan::TableError>(&table))
                                throw py::value_error(error->text());
                            return std::get<plan::LevelTable>(std::move(table));
                        }))
        .def("__repr__", [](const plan::LevelTable& t) {
            return "LevelTable(" + std::to_string(t.rows.size()) + " rows" +
                   (t.pinRef ? ", pin_ref=" + plan::fullPrecision(*t.pinRef) : std::string()) + ")";
        });
}

// The fixed-LO questions: segments, clean inputs, clean windows and crossings.
void addFixedLo(py::module_& m)
{
    // Turns a function of FixedLoArgs into one with the full list of parameters, which pybind11
    // needs to see to convert arguments. The parameters must keep the order of KALVO_FIXED_LO_ARGS
    // below, and the braces that of the struct.
    auto fixed = [](auto make) {
        return [make](double lo, double finMin, double finMax, double mx, double nx, bool up,
                      py::object levels, std::optional<double> drive, double floor, std::string unknown,
                      std::optional<double> outMin, std::optional<double> outMax, bool feedthrough,
                      py::object outFilter, std::string unit) {
            return make(FixedLoArgs{lo, finMin, finMax, mx, nx, up, std::move(levels), drive, floor,
                                    std::move(unknown), outMin, outMax, feedthrough, std::move(outFilter),
                                    std::move(unit)});
        };
    };
// pybind11 pairs these names with the parameters by position. A wrong count is noticed, but
// exchanging two names of the same type, such as fin_min and fin_max, would compile and swap their
// values. It is a macro because the list has to expand into separate arguments.
#define KALVO_FIXED_LO_ARGS                                                                                  \
    "lo"_a, "fin_min"_a, "fin_max"_a, "mx"_a, "nx"_a,                                                        \
        "up"_a = false, "levels"_a = py::none(), "drive"_a = py::none(), "floor"_a = plan::kNegligible,      \
        "unknown"_a = "count", "out_min"_a = py::none(), "out_max"_a = py::none(),                           \
        "with_feedthrough"_a = false, "out_filter"_a = py::none(), "unit"_a = "MHz"
    m.def("segments", fixed([](const FixedLoArgs& a) { return segmentsOf(a); }), doc::segments,
          KALVO_FIXED_LO_ARGS);
    m.def("clean_inputs", fixed([](const FixedLoArgs& a) {
              // fixedLo returns a temporary shared pointer, which lives until the end of this full
              // expression. Passing the list straight on is therefore fine, while keeping a
              // reference to cleanInputs for a later statement would dangle.
              return rangeRecords(fixedLo(a)->cleanInputs, "fin_min", "fin_max", "input edge");
          }),
          doc::cleanInputs, KALVO_FIXED_LO_ARGS);
    // As fixed, with bandwidth as a further required argument. It stands before up because it has
    // no default, so that the required arguments come first and may be given by position.
    auto withBandwidth = [](auto make) {
        return [make](double lo, double finMin, double finMax, double mx, double nx, double bandwidth,
                      bool up, py::object levels, std::optional<double> drive, double floor,
                      std::string unknown, std::optional<double> outMin, std::optional<double> outMax,
                      bool feedthrough, py::object outFilter, std::string unit) {
            // Bandwidth moves from sixth place in the call to last in the struct, so the two
            // orders differ here on purpose. The strings and Python objects are moved, since the
            // parameters are not used again.
            FixedLoArgs a{lo,
                          finMin,
                          finMax,
                          mx,
                          nx,
                          up,
                          std::move(levels),
                          drive,
                          floor,
                          std::move(unknown),
                          outMin,
                          outMax,
                          feedthrough,
                          std::move(outFilter),
                          std::move(unit),
                          bandwidth};
            return make(a);
        };
    };
// The names above with bandwidth in sixth place. The defaults are written out in both macros, so a
// changed default has to be changed in both, or segments and windows would answer for different
// settings.
#define KALVO_BANDWIDTH_ARGS                                                                                 \
    "lo"_a, "fin_min"_a, "fin_max"_a, "mx"_a, "nx"_a, "bandwidth"_a,                                         \
        "up"_a = false, "levels"_a = py::none(), "drive"_a = py::none(), "floor"_a = plan::kNegligible,      \
        "unknown"_a = "count", "out_min"_a = py::none(), "out_max"_a = py::none(),                           \
        "with_feedthrough"_a = false, "out_filter"_a = py::none(), "unit"_a = "MHz"
    m.def("windows", withBandwidth([](const FixedLoArgs& a) {
              return rangeRecords(fixedLo(a)->windows, "centre_min", "centre_max", "band edge");
          }),
          doc::windows, KALVO_BANDWIDTH_ARGS);
    m.def("crossings", withBandwidth([](const FixedLoArgs& a) {
              using X = plan::Crossing;
              // Some crossings have no exact input frequency; orNaN puts NaN in their fin_exact so
              // that the column stays numeric. The plan is again held by the temporary until the
              // records are built.
              return recordsOf<X>(fixedLo(a)->crossings,
                                  {{"m", [](const X& x) { return x.product.m; }},
                                   {"n", [](const X& x) { return x.product.n; }},
                                   {"fin_min", [](const X& x) { return x.finMin; }},
                                   {"fin_max", [](const X& x) { return x.finMax; }},
                                   {"fin_exact", [](const X& x) { return orNaN(x.finExact); }},
                                   {"suppression", [](const X& x) { return suppressionOf(x.level); }}});
          }),
          doc::crossings, KALVO_BANDWIDTH_ARGS);
}

// The IF search, filters, responses, tuning and plan files.
void addSearchFiltersAndPlans(py::module_& m)
{
    m.def("if_search", &ifSearch, doc::ifSearch, "bands"_a, "if_min"_a, "if_max"_a,
          "order"_a = plan::kDefaultIfOrder, "floor"_a = plan::kNegligible, "unknown"_a = "count",
          "drive"_a = py::none());

    // The holder is a shared_ptr, so a Filter passed from Python can be shared with a request and
    // live on after Python has dropped its own reference.
    py::class_<plan::Filter, std::shared_ptr<plan::Filter>>(m, "Filter", doc::filter)
        .def(py::init([](const std::string& description, const std::string& unit) {
                 // loadedFilter gives a pointer to const, but the class is registered with a
                 // holder to non-const, hence the cast. The functions bound below only read the
                 // filter; one that changed it would break the promise the const pointer made to
                 // its other holders.
                 return std::const_pointer_cast<plan::Filter>(loadedFilter(description, unitOf(unit)));
             }),
             "description"_a, "unit"_a = "MHz")
        .def(
            "attenuation",
            [](const plan::Filter& f, const py::object& x) {
                // Goes through each(), so one number gives a float and an array gives an array of
                // the same shape. The filter is evaluated point by point while the GIL is held.
                return each<double>(x, [&](double v) { return f.at(v); });
            },
            "f"_a, "attenuation in dB (positive = rejection) at each frequency of f (a number or an array)")
        .def(
            "inside",
            [](const plan::Filter& f, const py::object& x) {
                // The element type is bool, so an array comes back as a mask that can index the
                // frequencies directly, and a single number gives True or False.
                return each<bool>(x, [&](double v) { return f.inside(v); });
            },
            "f"_a, "False where a measured filter's end value is held beyond its data")
        .def_property_readonly("measured", &plan::Filter::measured)
        .def_property_readonly("data_range", &plan::Filter::dataRange)
        .def("__repr__", [](const plan::Filter& f) {
            // A measured filter is shown by its file, any other by its description, which is the
            // form the constructor takes.
            return f.measured() ? "Filter('" + f.path() + "')"
                                : "Filter('" + plan::analyticFilterText(f.analytic()) + "')";
        });

    m.def("responses", &responses, doc::responses, "lo"_a, "fin_min"_a, "fin_max"_a, "mx"_a, "nx"_a,
          "up"_a = false, "levels"_a = py::none(), "drive"_a = py::none(), "floor"_a = plan::kNegligible,
          "unknown"_a = "count", "out_min"_a = py::none(), "out_max"_a = py::none(),
          "pre_filter"_a = py::none(), "out_filter"_a = py::none(), "span"_a = py::none(),
          "sensitivity"_a = py::none(), "mask"_a = py::none(), "unit"_a = "MHz");
    m.def("tune", &tune, doc::tune, "band"_a, "if_centre"_a, "bandwidth"_a, "side"_a, "mx"_a = py::none(),
          "nx"_a = py::none(), "order"_a = py::none(), "guard"_a = 0.0, "levels"_a = py::none(),
          "drive"_a = py::none(), "floor"_a = plan::kNegligible, "unknown"_a = "count",
          "preselector"_a = py::none(), "unit"_a = "MHz");
    m.def("if_map", &ifMap, doc::ifMap, "band"_a, "bandwidth"_a, "side"_a, "if_min"_a, "if_max"_a,
          "mx"_a = py::none(), "nx"_a = py::none(), "order"_a = py::none(), "guard"_a = 0.0,
          "levels"_a = py::none(), "drive"_a = py::none(), "floor"_a = plan::kNegligible,
          "unknown"_a = "count", "preselector"_a = py::none(), "unit"_a = "MHz");

    m.def("leaks", &leaks, doc::leaks, "synth"_a, "factor"_a, "leaks"_a, "band_in"_a, "band_out"_a,
          "mx"_a = 1, "nx"_a = 1, "levels"_a = py::none(), "drive"_a = py::none(),
          "floor"_a = plan::kNegligible, "unknown"_a = "count");
    m.def("boundary_channels", &boundaryChannels, doc::boundaryChannels, "band"_a, "if_centre"_a, "side"_a,
          "pd"_a, "loop_bw"_a);
    m.def("clock_zones", &clockZones, doc::clockZones, "range"_a, "harmonics"_a, "keep_out"_a);
    m.def("fold", &fold, doc::fold, "band"_a, "fs"_a);
    m.def("adc", &adc, doc::adc, "band"_a, "fs"_a, "harmonics"_a = std::vector<std::optional<double>>{},
          "order"_a = 9, "pin_ref"_a = py::none(), "drive"_a = py::none());
    m.def("dac_images", &dacImages, doc::dacImages, "out"_a, "fs"_a, "images"_a = 3, "hold"_a = "nrz");
    m.def("sample_rate_map", &sampleRateMap, doc::sampleRateMap, "band"_a, "fs_min"_a, "fs_max"_a,
          "guard"_a = 0.0, "harmonics"_a = std::vector<std::optional<double>>{}, "order"_a = 9,
          "pin_ref"_a = py::none(), "drive"_a = py::none(), "floor"_a = plan::kNegligible,
          "unknown"_a = "count");
    m.def("identify", &identify, doc::identify, "spurs"_a, "if_centre"_a = py::none(), "side"_a = "low",
          "los"_a = std::vector<double>{}, "order"_a = 9, "levels"_a = py::none(), "drive"_a = py::none(),
          "tolerance"_a = 0.0);
    m.def("emissions", &emissions, doc::emissions, "band"_a, "if_centre"_a, "side"_a, "power"_a = py::none(),
          "power_dbm"_a = py::none(), "mx"_a = py::none(), "nx"_a = py::none(), "order"_a = py::none(),
          "levels"_a = py::none(), "drive"_a = py::none(), "floor"_a = plan::kNegligible,
          "unknown"_a = "count", "out_filter"_a = py::none(), "in_filter"_a = py::none(),
          "limit"_a = py::none(), "limit_dbm"_a = py::none(), "limit_mask"_a = py::none(),
          "rbw"_a = py::none(), "bandwidth"_a = py::none(), "unit"_a = "MHz");

    using T = TuningEdit;
    // The setters write straight into the plan's design through part(), without the replanning
    // that plan[...] = value does, so a bad combination shows up at the next run. order reads as
    // the larger of the two limits but sets both: with 3 and 5 it reads 5, and writing 5 back
    // raises the other. The name if_ has its underscore because if is a Python keyword.
    py::class_<T>(m, "Tuning",
                  "A plan's tuned receiver; every value set is checked as the planner checks it.")
        .def_property(
            "band", [](const T& t) { return std::pair(t.part().r0, t.part().r1); },
            [](const T& t, std::pair<double, double> band) {
                t.part().r0 = finite(band.first, "band");
                t.part().r1 = finite(band.second, "band");
            })
        .def_property(
            "if_", [](const T& t) { return t.part().ifCentre; },
            [](const T& t, double v) { t.part().ifCentre = finite(v, "if_"); }, "the IF channel's centre")
        .def_property(
            "bandwidth", [](const T& t) { return t.part().bandwidth; },
            [](const T& t, double v) { t.part().bandwidth = T::atLeastZero(v, "bandwidth"); })
        .def_property(
            "guard", [](const T& t) { return t.part().guard; },
            [](const T& t, double v) { t.part().guard = T::atLeastZero(v, "guard"); })
        .def_property(
            "side", [](const T& t) { return plan::sideName(t.part().side); },
            [](const T& t, const std::string& side) {
                const std::optional<plan::Side> parsed = plan::parseSide(side);
                if (!parsed)
                    throw py::value_error("side must be 'low', 'high' or 'sum', not '" + side + "'");
                t.part().side = *parsed;
            })
        .def_property(
            "order", [](const T& t) { return std::max(t.part().mx, t.part().nx); },
            [](const T& t, double v) { t.part().mx = t.part().nx = harmonic(v, plan::FieldId::Order); },
            "both harmonic limits")
        .def_property(
            "preselector", [](const T& t) { return t.part().preselector; },
            [](const T& t, const std::string& description) {
                // Picks out the descriptions that can be checked by themselves, the analytic
                // filter texts. An empty text and the forms beginning with "fixed:" or "tracking:"
                // skip this check, as does anything not recognised as analytic text, and are
                // stored as given.
                if (!description.empty() && !description.starts_with("fixed:") &&
                    !description.starts_with("tracking:") && plan::isAnalyticFilterText(description)) {
                    // The parsed filter is thrown away; parsing serves to find errors early. The
                    // design keeps the text, which is what the plan file holds.
                    if (auto parsed = plan::parseAnalyticFilter(description); !parsed)
                        throw py::value_error("preselector: " + parsed.error());
                }
                t.part().preselector = description;
            });
    // Equality compares the designs and leaves out the folder, so the same plan opened from two
    // places is equal. As __eq__ is defined without __hash__, pybind11 makes the class unhashable,
    // and plans cannot serve as dict keys. Pickling does keep the folder, because relative file
    // names depend on it.
    py::class_<Plan>(m, "Plan", doc::plan)
        .def_static("open", &Plan::open, "path"_a, "reads a plan file; its files are found beside it")
        .def_static("from_json", &Plan::fromJson, "text"_a, "directory"_a = "",
                    "a plan from its JSON text; relative file names are taken from `directory`")
        .def("to_json", &Plan::toJson, "the plan file's text")
        .def("save", &Plan::save, "path"_a, "writes the plan file (the old one stays if the write fails)")
        .def("run", &Plan::run, "part"_a = py::none(),
             "plans a part: 'chain' (its paths), 'responses' (the mixer's responses), 'tuning' (a\n"
             "TuneResult) or 'if-search' (the clean IF zones); none: the one part the plan holds")
        .def_property_readonly("parts", &Plan::parts, "the parts the plan can answer for")
        .def("search", &Plan::search, "lo_min"_a, "lo_max"_a, "stage"_a = 1, "ranked"_a = false, "top"_a = 10,
             "lo_step"_a = py::none(), "min_margin"_a = py::none(),
             "the chain's margin over the LO of `stage` (from 1), the next LO following so the wanted\n"
             "band stays: the map's pieces (lo_min, lo_max, margin_db, limited_by), or with ranked=True\n"
             "the best pieces first with their pick (on the lo_step grid where given), as kalvo-plan search")
        .def(
            "search_fs", &Plan::searchFs, "fs_min"_a, "fs_max"_a, "stage"_a = 1, "guard"_a = 0.0,
            "ranked"_a = false, "top"_a = 10, "fs_step"_a = py::none(), "min_margin"_a = py::none(),
            "the sample rates of the ADC at `stage` (from 1) where the wanted band reaching it stays in one\n"
            "Nyquist zone (`guard` from its edges) and no listed harmonic folds onto it: the map's pieces\n"
            "(fs_min, fs_max, margin_db, limited_by), or ranked with fs_pick, as kalvo-plan search --vary fs")
        .def("search_clock", &Plan::searchClock, "f_min"_a, "f_max"_a, "clock"_a = 1, "ranked"_a = false,
             "top"_a = 10, "f_step"_a = py::none(), "min_margin"_a = py::none(),
             "the frequencies of the plan's clock `clock` (from 1) whose harmonics with a level reach none "
             "of\n"
             "the chain's bands: the map's pieces (clock_min, clock_max, margin_db, limited_by), or ranked\n"
             "with clock_pick, as kalvo-plan search --vary clock")
        .def("__getitem__", &Plan::get, "path"_a,
             "a value by its path in the plan file ('tuning.if', 'levels.table.rows[2][1]')")
        .def("__setitem__", &Plan::set, "path"_a, "value"_a,
             "sets a value by its path; refused (ValueError) where the plan would no longer read or plan")
        .def_property_readonly(
            "tuning",
            [](const py::object& self) {
                // The property takes the Python object instead of a Plan&, since the handle needs
                // a reference to that object to keep it alive. In plan = open(...).tuning the Plan
                // would otherwise be destroyed at once, leaving the pointer dangling.
                Plan& p = self.cast<Plan&>();
                return p.design.tuning ? py::cast(TuningEdit{self, &p}) : py::object(py::none());
            },
            "the tuned receiver, to read and edit (None where the plan has none)")
        .def("report", &Plan::report, "path"_a, "title"_a = "Kalvo design",
             "writes the design report: one self-contained HTML page with every part's table")
        .def("diff", &Plan::diff, "other"_a, "tolerance"_a = 0.01,
             "what differs from `other`: 'same', 'inputs' (path, before, after) and 'results'\n"
             "(kind, part, row, before, after), the worst change first")
        .def_property_readonly(
            "stage_count", [](const Plan& p) { return p.design.chain ? p.design.chain->stages.size() : 0; })
        .def("__eq__", [](const Plan& a, const Plan& b) { return a.design == b.design; })
        .def(py::pickle([](const Plan& p) { return py::make_tuple(p.toJson(), p.directory); },
                        [](const py::tuple& state) {
                            // Goes through fromJson, so the text is checked again when a pickle is
                            // loaded, and one that no longer parses raises a ValueError.
                            return Plan::fromJson(state[0].cast<std::string>(), state[1].cast<std::string>());
                        }));
}

} // namespace kalvo::python

// Runs once, when Python imports the module. It sets up what the functions rely on first, the row
// type, the exception and its translator, and then lets the four add functions register the
// classes and calls.
PYBIND11_MODULE(_kalvo, m)
{
    using namespace kalvo;
    using namespace kalvo::python;
    namespace doc = kalvo::python::doc;
    m.doc() = doc::module;
    m.attr("__version__") = kalvo::kVersion;
    // Ties the C++ row to NumPy field names, which has to happen before the first array of
    // SegmentRow is made. The m and n in the list are members of the row, not the module variable
    // of the same name; the macro uses them as member names.
    PYBIND11_NUMPY_DTYPE_EX(kalvo::python::SegmentRow, m, "m", n, "n", finMin, "fin_min", finMax, "fin_max",
                            foutMin, "fout_min", foutMax, "fout_max", suppression, "suppression", counted,
                            "counted", wanted, "wanted");
    // The base class matters to callers: except RuntimeError catches Refused as well, while an
    // except ValueError does not, which keeps declined plans apart from bad arguments.
    py::register_exception<Refused>(m, "Refused", PyExc_RuntimeError).doc() = doc::refused;
    // An argument of a type no conversion takes is the caller's TypeError, not an error of the module's.
    py::register_local_exception_translator([](std::exception_ptr p) {
        // The way to look at an exception_ptr is to throw it again. Exceptions of other types are
        // not caught here, so they leave the translator and pybind11 passes them to the next one,
        // which gives them their usual Python types.
        try {
            if (p)
                std::rethrow_exception(p);
        } catch (const py::cast_error& e) {
            // Without this, pybind11 would report a cast_error as a RuntimeError. It arises where
            // the code calls cast<>() itself, for instance on a band's 'min' given as a text.
            PyErr_SetString(PyExc_TypeError, e.what());
        }
    });

    addSweep(m);
    addLevelTable(m);
    addFixedLo(m);
    addSearchFiltersAndPlans(m);
}
