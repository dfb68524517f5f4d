/*
 * Turns parsed JSON values into checked numbers, strings and level tables. The readers that take a
 * path test the value's type first and hand any mismatch to fail, which throws a Problem carrying
 * that path, so a value that comes back has passed its checks. inlineTable builds on number and
 * Object and extends the path row by row and cell by cell; parseStrictly catches the Problem and
 * makes it a refusal.
 */
#include "plan/detail/json_reading.h"

#include "engine/message_text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace kalvo::plan::json_reading {

[[noreturn]] void fail(const std::string& where, const std::string& what)
{
    throw Problem{where + ": " + what};
}

std::string typeOf(const json& v)
{
    switch (v.type()) {
    case json::value_t::null:
        return "null";
    case json::value_t::boolean:
        return "true or false";
    case json::value_t::string:
        return "a string";
    case json::value_t::array:
        return "a list";
    case json::value_t::object:
        return "an object";
    default:
        return "a number";
    }
}

double number(const json& v, const std::string& where)
{
    if (!v.is_number())
        fail(where, "expected a number, found " + typeOf(v));
    const double d = v.get<double>();
    if (!std::isfinite(d))
        fail(where, "expected a finite number");
    return d;
}

int wholeNumber(const json& v, const std::string& where, int low, int high)
{
    const std::string range =
        "expected a whole number from " + std::to_string(low) + " to " + std::to_string(high);
    if (!v.is_number())
        fail(where, range + ", found " + typeOf(v));
    const double d = v.get<double>();
    // Written as a negation so that a NaN is refused too. The range is tested before the cast
    // below, which is undefined for a double no int can hold. 3.0 passes as whole, 3.5 does not.
    if (!(d >= low && d <= high) || d != std::floor(d))
        fail(where, range);
    return static_cast<int>(d);
}

bool isUnit(const json& v)
{
    // Has to come first: the library's is_number_integer is also true for unsigned values.
    if (v.is_number_unsigned())
        return v.get<std::uint64_t>() == 1;
    if (v.is_number_integer()) {
        const std::int64_t i = v.get<std::int64_t>();
        return i == 1 || i == -1;
    }
    // Floats end here, so 1.0 is no unit although wholeNumber takes it as 1.
    return false;
}

std::string text(const json& v, const std::string& where)
{
    if (!v.is_string())
        fail(where, "expected a string, found " + typeOf(v));
    return v.get<std::string>();
}

LevelTable inlineTable(const json& v, const std::string& where)
{
    Object o(v, where);
    LevelTable table;
    if (const json* pin = o.optional("pin_ref"))
        table.pinRef = number(*pin, o.path("pin_ref"));
    const json& rows = o.required("rows");
    const std::string rowsPath = o.path("rows");
    if (!rows.is_array())
        fail(rowsPath, "expected a list of rows, found " + typeOf(rows));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string rowPath = rowsPath + '[' + std::to_string(i) + ']';
        if (!rows[i].is_array())
            fail(rowPath, "expected a list of levels, found " + typeOf(rows[i]));
        std::vector<double>& row = table.rows.emplace_back();
        for (std::size_t j = 0; j < rows[i].size(); ++j) {
            const json& cell = rows[i][j];
            // number refuses anything not finite, so a NaN in the table can only mean a null cell.
            row.push_back(cell.is_null() ? std::numeric_limits<double>::quiet_NaN()
                                         : number(cell, rowPath + '[' + std::to_string(j) + ']'));
        }
    }
    // Only after the last key was asked for: Object learns the known keys from those calls.
    o.noOthers();
    return table;
}

std::string syntaxProblem(const json::parse_error& e)
{
    std::string what = e.what();
    const std::size_t at = what.find(" at line ");
    if (at != std::string::npos)
        what = what.substr(at + 4);
    else if (const std::size_t bracket = what.find("] "); bracket != std::string::npos)
        what = what.substr(bracket + 2);
    // The parser quotes what it read last, which may be a whole long line.
    return "not a JSON document: " + visibleExcerpt(what, 160);
}

} // namespace kalvo::plan::json_reading
