#include "plan/fields.h"

#include <array>

namespace kalvo::plan {
namespace {

constexpr std::array<Field, 13> kFields{{
    {FieldId::Lo, "--lo", "lo", "LO"},
    {FieldId::InMin, "--in-min", "fin_min", "Input from"},
    {FieldId::InMax, "--in-max", "fin_max", "Input to"},
    {FieldId::Mx, "--mx", "mx", "Mx"},
    {FieldId::Nx, "--nx", "nx", "Nx"},
    {FieldId::OutMin, "--out-min", "out_min", "Output from"},
    {FieldId::OutMax, "--out-max", "out_max", "Output to"},
    {FieldId::Drive, "--drive", "drive", "Drive"},
    {FieldId::Floor, "--floor", "floor", "Floor"},
    {FieldId::Bandwidth, "--bandwidth", "bandwidth", "Channel bandwidth"},
    {FieldId::Span, "--span", "span", "Interferer span"},
    {FieldId::IfMin, "--if-min", "if_min", "IF from"},
    {FieldId::IfMax, "--if-max", "if_max", "IF to"},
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

} // namespace kalvo::plan
