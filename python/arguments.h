// The module's side of every call: arguments checked and named as Python names them, files read the way
// the command line reads them, and a refusal raised as the exception Python expects.
#pragma once

#include "engine/spur_sweep.h"
#include "plan/chain.h"
#include "plan/filter.h"
#include "plan/fixed_lo_plan.h"
#include "plan/level_table.h"
#include "plan/plan_report.h"
#include "plan/responses.h"
#include "plan/tuning.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <atomic>
#include <chrono>
#include <future>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace kalvo::python {

namespace py = pybind11;

// A calculation refused for its values (the command line's exit status 3); bad values raise ValueError.
struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void raiseOsError(int error, const std::string& text, const std::string& path);

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Written beside the old file first and put in its place whole, so a failed write leaves it as it was.
void writeWhole(const std::string& path, const std::string& text);

// The command line's words for the refusal, a line each.
[[noreturn]] void raiseRefusal(const plan::Refusal& r, const SpurInputs& inputs, std::optional<double> outMin,
                               std::optional<double> outMax);

[[noreturn]] void raisePlain(const plan::Refusal& r);

plan::Unit unitOf(const std::string& text);

bool countUnknown(const std::string& policy);

// A value that must be a finite number, refused naming its argument.
double finite(double v, const char* name);

std::optional<double> finite(const std::optional<double>& v, const char* name);

// A file's name as str or os.PathLike; a NUL would cut it short where the system reads it.
std::string pathOf(const py::handle& path, const char* name = "path");

// Runs `work` on a thread of its own while this one, the GIL released, looks every 50 ms for a signal
// (Ctrl+C): a long plan neither blocks other Python threads nor ignores the user.
template <class Work> auto interruptible(const std::shared_ptr<std::atomic<bool>>& cancel, Work work)
{
    using Result = decltype(work());
    std::packaged_task<Result()> task(std::move(work));
    std::future<Result> done = task.get_future();
    std::thread worker(std::move(task));
    while (true) {
        std::future_status status;
        {
            const py::gil_scoped_release unlocked;
            status = done.wait_for(std::chrono::milliseconds(50));
        }
        if (status == std::future_status::ready)
            break;
        if (PyErr_CheckSignals() != 0) {
            cancel->store(true);
            {
                const py::gil_scoped_release unlocked;
                worker.join();
            }
            throw py::error_already_set();
        }
    }
    worker.join();
    return done.get();
}

// "mx must be a whole number from 0 to 9": the field's rule, named as this module names it.
[[noreturn]] void refuseField(plan::FieldId id);

// A harmonic limit that is no whole number or below 0; one above 9 is refused by the plan in its own words.
void wholeLimit(double v, plan::FieldId id);

int harmonic(double v, plan::FieldId id);

// A file read the way the command line reads it (bounded, regular files only); one that cannot be read
// raises OSError naming it.
std::string textOf(const std::string& path);

// A table file; one that does not read as a table raises ValueError naming file, line and column.
plan::LevelTable readTable(const std::string& path, bool transposed);

std::shared_ptr<const plan::LevelTable> tableOf(const py::object& levels);

std::shared_ptr<const plan::Filter> loadedFilter(const std::string& description, plan::Unit unit);

std::shared_ptr<const plan::Filter> filterOf(const py::object& filter, plan::Unit unit,
                                             const char* name = "filter");

} // namespace kalvo::python
