/*
 * Holds the one table of input fields and answers from it what a field is called, which values it
 * takes and how its help reads. The other functions look up their row through field(), and
 * fieldHelp builds on fieldRule, so a changed row reaches the names, the rule and the help
 * together.
 */
#include "plan/fields.h"

#include "plan/if_search.h"
#include "plan/level_table.h"

#include <array>
#include <cmath>

namespace kalvo::plan {
namespace {

using enum FieldUnit;

// Rows must stand in FieldId's order, because field() uses the id as an index. A row that stops
// early is a frequency taking any finite number, with no default. Floor's two zeros only fill the
// places before its default and set no range, as it is not a whole number.
constexpr std::array<Field, 14> kFields{{
    {FieldId::Lo, "--lo", "lo", "LO", "the LO frequency"},
    {FieldId::InMin, "--in-min", "fin_min", "Input from", "the input band's lower edge"},
    {FieldId::InMax, "--in-max", "fin_max", "Input to", "the input band's upper edge"},
    {FieldId::Mx, "--mx", "mx", "Mx", "highest input harmonic", Count, true, 0, 9},
    {FieldId::Nx, "--nx", "nx", "Nx", "highest LO harmonic", Count, true, 0, 9},
    {FieldId::Order, "--order", "order", "Order", "both harmonic limits at once", Count, true, 0, 9,
     kDefaultIfOrder},
    {FieldId::OutMin, "--out-min", "out_min", "Output from", "the output band's lower edge"},
    {FieldId::OutMax, "--out-max", "out_max", "Output to", "the output band's upper edge"},
    {FieldId::Drive, "--drive", "drive", "Drive", "the drive at the mixer's input, dBm", DecibelMilliwatt},
    {FieldId::Floor, "--floor", "floor", "Floor", "how far below the wanted a spur stops counting, dB",
     Decibel, false, 0, 0, kNegligible},
    {FieldId::Bandwidth, "--bandwidth", "bandwidth", "Channel bandwidth", "the channel's width"},
    {FieldId::Span, "--span", "span", "Interferer span", "the interferers looked at"},
    {FieldId::IfMin, "--if-min", "if_min", "IF from", "the lowest IF looked at"},
    {FieldId::IfMax, "--if-max", "if_max", "IF to", "the highest IF looked at"},
}};

} // namespace

const Field& field(FieldId id)
{
    return kFields[static_cast<std::size_t>(id)];
}

std::string_view fieldName(FieldId id, FrontEnd front)
{
    const Field& f = field(id);
    switch (front) {
    case FrontEnd::CommandLine:
        return f.option;
    case FrontEnd::Python:
        return f.argument;
    case FrontEnd::Planner:
        break;
    }
    return f.label;
}

std::string fieldRule(FieldId id)
{
    const Field& f = field(id);
    if (!f.whole)
        return "a finite number";
    return "a whole number from " + std::to_string(f.lowest) + " to " + std::to_string(f.highest);
}

bool fieldAccepts(FieldId id, double v)
{
    const Field& f = field(id);
    if (!std::isfinite(v))
        return false;
    // For Mx, 3 passes while 3.5 and 10 do not; the bounds are read only for whole-number fields.
    return !f.whole || (v == std::floor(v) && v >= f.lowest && v <= f.highest);
}

std::string fieldHelp(FieldId id)
{
    return std::string(field(id).meaning) + ", " + fieldRule(id);
}

} // namespace kalvo::plan
