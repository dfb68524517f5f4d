// What the module's results are made of: records (numpy structured arrays viewed as kalvo.Records) with
// the same columns and types whatever the row count, built from the plan's result values.
#pragma once

#include "python/arguments.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace kalvo::python {

// The numeric rows of the segments as one packed record, copied into the array in one go.
struct SegmentRow {
    std::int32_t m, n;
    double finMin, finMax, foutMin, foutMax, suppression;
    bool counted, wanted;
};

double orNaN(const std::optional<double>& v);

double suppressionOf(const plan::ProductLevel& level);

// Made once and kept for the life of the process: a module-level object must not be released after the
// interpreter has gone.
const py::object& moduleAttribute(const char* name);

// Named columns, each numbers, whole numbers, flags, texts or objects, made into one structured array (a
// `kalvo.Records`).
class Columns {
public:
    using Column = std::variant<std::vector<double>, std::vector<int>, std::vector<std::int64_t>,
                                std::vector<bool>, std::vector<std::string>, std::vector<py::object>>;
    template <class T> std::vector<T>& add(const char* name)
    {
        m_columns.emplace_back(name, std::vector<T>{});
        return std::get<std::vector<T>>(m_columns.back().second);
    }
    // One structured array, filled in place: the row type is made once per set of columns.
    py::object records(std::size_t rows) const
    {
        const Layout& layout = layoutOf();
        py::array out(layout.dtype, static_cast<py::ssize_t>(rows));
        auto* base = static_cast<char*>(out.mutable_data());
        const auto stride = static_cast<std::size_t>(layout.dtype.itemsize());
        for (std::size_t k = 0; k < m_columns.size(); ++k) {
            const std::size_t offset = layout.offsets[k];
            std::visit(
                [&](const auto& values) {
                    using T = typename std::decay_t<decltype(values)>::value_type;
                    for (std::size_t r = 0; r < rows && r < values.size(); ++r) {
                        char* at = base + r * stride + offset;
                        if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, py::object>) {
                            // An object field holds a reference (None when made): swapped for the value's.
                            py::object value;
                            if constexpr (std::is_same_v<T, std::string>)
                                value = py::str(values[r]);
                            else
                                value = values[r];
                            PyObject* old = nullptr;
                            std::memcpy(&old, at, sizeof old);
                            PyObject* held = value.release().ptr();
                            std::memcpy(at, &held, sizeof held);
                            Py_XDECREF(old);
                        } else if constexpr (std::is_same_v<T, bool>) {
                            const bool v = values[r];
                            std::memcpy(at, &v, sizeof v);
                        } else {
                            std::memcpy(at, &values[r], sizeof(T));
                        }
                    }
                },
                m_columns[k].second);
        }
        return out.attr("view")(moduleAttribute("Records"));
    }

private:
    struct Layout {
        py::dtype dtype;
        std::vector<std::size_t> offsets;
    };
    static const char* formatOf(const Column& column)
    {
        switch (column.index()) {
        case 0:
            return "<f8";
        case 1:
            return "<i4";
        case 2:
            return "<i8";
        case 3:
            return "?";
        default:
            return "O";
        }
    }
    // Kept for the life of the process, as the module's own objects are.
    const Layout& layoutOf() const
    {
        static std::map<std::string, Layout*> made;
        std::string key;
        for (const auto& [name, column] : m_columns)
            key += std::string(name) + ':' + formatOf(column) + ';';
        Layout*& layout = made[key];
        if (!layout) {
            py::list fields;
            for (const auto& [name, column] : m_columns)
                fields.append(py::make_tuple(name, formatOf(column)));
            auto* fresh = new Layout{py::dtype::from_args(fields), {}};
            const py::dict offsets = fresh->dtype.attr("fields");
            for (const auto& [name, column] : m_columns)
                fresh->offsets.push_back(offsets[name].cast<py::tuple>()[1].cast<std::size_t>());
            layout = fresh;
        }
        return *layout;
    }

private:
    std::deque<std::pair<const char*, Column>> m_columns; // a deque: add() hands out references that stay
};

// One column of records, read off each row: its name and how to read it (a lambda without captures; its
// return type gives the column's type).
template <class Row> struct RecordField {
    using Reader =
        std::variant<double (*)(const Row&), int (*)(const Row&), std::int64_t (*)(const Row&),
                     bool (*)(const Row&), std::string (*)(const Row&), py::object (*)(const Row&)>;
    const char* name;
    Reader read;
};

// The rows as records, one column per field, with the same columns and types whatever the row count.
template <class Row>
py::object recordsOf(const std::vector<Row>& rows, std::initializer_list<RecordField<Row>> fields)
{
    Columns c;
    for (const RecordField<Row>& f : fields)
        std::visit(
            [&](auto read) {
                auto& column = c.add<std::invoke_result_t<decltype(read), const Row&>>(f.name);
                column.reserve(rows.size());
                for (const Row& r : rows)
                    column.push_back(read(r));
            },
            f.read);
    return c.records(rows.size());
}

py::object segmentRecords(const plan::SegmentResult& r);

py::object rangeRecords(const std::vector<plan::CleanRange>& ranges, const char* from, const char* to,
                        std::string_view edge);

// Each result's records made from its values: the same columns and types whatever the number of rows.
py::object responseRecords(const plan::ResponsePlan& plan);

py::object tuneResult(const plan::TunePlan& plan);

// A transmitter's emissions (the least margin first, NaN where a level is unknown) and compliant ranges.
py::object emissionsResult(const plan::EmissionPlan& plan);

// A path's stages: each one's product, its frequencies and its filter's least attenuation.
py::object stagesOf(const plan::ChainPath& p);

py::object pathRecords(const plan::ChainPlan& plan);

} // namespace kalvo::python
