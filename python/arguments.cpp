/*
 * Converts Python arguments into the planner's own types and the planner's errors into Python
 * exceptions. File arguments pass through pathOf and textOf before a table or Touchstone reader
 * sees their text, so a system error surfaces as OSError and unreadable content as ValueError; an
 * object of the wrong type gives TypeError. The functions touch Python objects or raise, so they
 * need the GIL held on entry; writeWhole alone gives it up, while it writes to disk.
 */
#include "python/arguments.h"

#include "engine/message_text.h"
#include "plan/mask.h"
#include "plan/plan_text.h"
#include "plan/text_file.h"
#include "plan/touchstone.h"

#include <pybind11/stl.h>

#include <cmath>
#include <cstring>

namespace kalvo::python {

// Python builds the exception from the tuple as OSError(errno, text, filename), which also selects
// the subclass, such as FileNotFoundError for ENOENT. The error has to be set before
// error_already_set is constructed, because that takes over the pending one.
[[noreturn]] void raiseOsError(int error, const std::string& text, const std::string& path)
{
    PyErr_SetObject(PyExc_OSError, py::make_tuple(error, text, path).ptr());
    throw py::error_already_set();
}

void writeWhole(const std::string& path, const std::string& text)
{
    if (path == "-") {
        // Python's own standard output, which a notebook captures and the descriptor would bypass.
        py::module_::import("sys").attr("stdout").attr("write")(text);
        return;
    }
    // Declared outside the block so that the error outlives it: raising needs the GIL, which comes
    // back when the block ends.
    plan::FileError error;
    {
        py::gil_scoped_release release;
        const auto written = plan::writeFileWhole(path, text);
        if (written)
            return;
        error = written.error();
    }
    raiseOsError(error.systemError, error.text(), path);
}

// The report's exit code picks the exception: 3 becomes Refused, anything else ValueError. Lines
// are joined with newlines and none is left trailing.
[[noreturn]] void raiseRefusal(const plan::Refusal& r, const SpurInputs& inputs, std::optional<double> outMin,
                               std::optional<double> outMax)
{
    const plan::RefusalReport report = plan::refusalReport(r, inputs, outMin, outMax, plan::FrontEnd::Python);
    std::string text;
    for (const std::string& line : report.lines)
        text += (text.empty() ? "" : "\n") + line;
    if (report.exitCode == 3)
        throw Refused(text);
    throw py::value_error(text);
}

// For refusals raised without sweep inputs at hand: there is no report to take an exit code from,
// so the kind decides between the two exceptions.
[[noreturn]] void raisePlain(const plan::Refusal& r)
{
    if (r.kind == plan::Refusal::Kind::NonFinite)
        throw Refused(r.text);
    throw py::value_error(r.text);
}

plan::Unit unitOf(const std::string& text)
{
    const std::optional<plan::Unit> unit = plan::parseUnit(text);
    if (!unit)
        throw py::value_error("unit must be Hz, kHz, MHz or GHz, not '" + text + "'");
    return *unit;
}

bool countUnknown(const std::string& policy)
{
    // Any other word is refused, so a misspelt policy cannot pass for "ignore".
    if (policy != "count" && policy != "ignore")
        throw py::value_error("unknown must be 'count' or 'ignore', not '" + policy + "'");
    return policy == "count";
}

double finite(double v, const char* name)
{
    if (!std::isfinite(v))
        throw py::value_error(std::string(name) + " must be a finite number, not " + plan::fullPrecision(v));
    return v;
}

std::optional<double> finite(const std::optional<double>& v, const char* name)
{
    // An unset value passes through untouched; a set one goes to the overload for a plain double,
    // which raises on NaN and infinity.
    if (v)
        finite(*v, name);
    return v;
}

// A str is taken as it is; another path object goes through os.fsdecode, which calls __fspath__
// and also decodes a path given as bytes.
std::string pathOf(const py::handle& path, const char* name)
{
    std::string text;
    if (py::isinstance<py::str>(path)) {
        text = path.cast<std::string>();
    } else if (py::hasattr(path, "__fspath__")) {
        text = py::module_::import("os").attr("fsdecode")(path).cast<std::string>();
    } else {
        throw py::type_error(std::string(name) + " must be a str or os.PathLike, not " +
                             py::str(py::type::handle_of(path).attr("__name__")).cast<std::string>());
    }
    if (text.find('\0') != std::string::npos)
        throw py::value_error(std::string(name) + " must not contain a NUL character");
    return text;
}

[[noreturn]] void refuseField(plan::FieldId id)
{
    throw py::value_error(std::string(plan::fieldName(id, plan::FrontEnd::Python)) + " must be " +
                          plan::fieldRule(id));
}

void wholeLimit(double v, plan::FieldId id)
{
    // The negated comparison refuses NaN too. 2.5 fails the second test, while 12 passes here and
    // is left to the plan.
    if (!(v >= 0) || v != std::floor(v))
        refuseField(id);
}

// The check comes before the cast, since converting a double that does not fit an int is
// undefined.
int harmonic(double v, plan::FieldId id)
{
    if (!plan::fieldAccepts(id, v))
        refuseField(id);
    return static_cast<int>(v);
}

std::string textOf(const std::string& path)
{
    auto text = plan::readTextFile(path);
    if (!text) {
        const plan::FileError& e = text.error();
        // Only a system error carries an errno to build an OSError from; the other kinds concern
        // the file itself and become ValueError.
        if (e.kind == plan::FileError::Kind::System)
            raiseOsError(e.systemError, std::strerror(e.systemError), path);
        throw py::value_error(e.text());
    }
    return std::move(*text);
}

plan::LevelTable readTable(const std::string& path, bool transposed)
{
    auto table = plan::readLevelTable(textOf(path), transposed);
    if (const auto* error = std::get_if<plan::TableError>(&table))
        throw py::value_error(path + ": " + error->text());
    return std::get<plan::LevelTable>(std::move(table));
}

// None gives a null pointer, meaning no table. Paths are tested before the cast, so a string is
// always taken as a file name and never tried as rows.
std::shared_ptr<const plan::LevelTable> tableOf(const py::object& levels)
{
    if (levels.is_none())
        return nullptr;
    if (py::isinstance<py::str>(levels) || py::hasattr(levels, "__fspath__"))
        return std::make_shared<const plan::LevelTable>(readTable(pathOf(levels, "levels"), false));
    try {
        // The cast yields a table by value, so the plan holds its own copy and later changes to
        // the Python object do not reach it.
        return std::make_shared<const plan::LevelTable>(levels.cast<plan::LevelTable>());
    } catch (const py::cast_error&) {
        throw py::type_error("levels must be a LevelTable, a table file's path or rows of levels, not " +
                             py::str(py::type::handle_of(levels).attr("__name__")).cast<std::string>());
    }
}

// The analytic form is tried first and whatever it does not claim is taken as a file name. A
// leading "file:" is dropped, so "file:bp.s2p" opens bp.s2p.
std::shared_ptr<const plan::Filter> loadedFilter(const std::string& description, plan::Unit unit)
{
    if (plan::isAnalyticFilterText(description)) {
        auto filter = plan::loadFilter(description, unit);
        if (!filter)
            throw py::value_error(filter.error().text);
        return *filter;
    }
    // A Touchstone file: one that cannot be read raises OSError, one that does not read ValueError.
    std::string path = description.starts_with("file:") ? description.substr(5) : description;
    auto data = plan::readTouchstone(textOf(path), unit);
    if (!data)
        throw py::value_error(visibleExcerpt(path, 200) + ": " + data.error().text());
    // The path is moved last because the error message above still needs it.
    return std::make_shared<const plan::Filter>(std::move(*data), std::move(path));
}

std::shared_ptr<const plan::Filter> filterOf(const py::object& filter, plan::Unit unit, const char* name)
{
    if (filter.is_none())
        return nullptr;
    if (py::isinstance<py::str>(filter))
        return loadedFilter(filter.cast<std::string>(), unit);
    try {
        // Shares ownership with the Python Filter, so the attenuation data stays alive even if the
        // caller drops its object.
        return filter.cast<std::shared_ptr<const plan::Filter>>();
    } catch (const py::cast_error&) {
        throw py::type_error(std::string(name) + " must be a Filter or a filter's description, not " +
                             py::str(py::type::handle_of(filter).attr("__name__")).cast<std::string>());
    }
}

} // namespace kalvo::python
