// The inputs every front end offers, each declared once: its name on the command line, in Python and in
// the planner. A refusal names the input it concerns by its id; each front end words it with its own name.
#pragma once

#include <string_view>

namespace kalvo::plan {

enum class FieldId { Lo, InMin, InMax, Mx, Nx, OutMin, OutMax, Drive, Floor, Bandwidth, Span, IfMin, IfMax };

enum class FrontEnd { CommandLine, Python, Planner };

struct Field {
    FieldId id;
    std::string_view option;   // "--in-min"
    std::string_view argument; // "fin_min"
    std::string_view label;    // "Input from"
};

// Every field, in the order of FieldId.
const Field& field(FieldId id);

// What `front` calls the field.
std::string_view fieldName(FieldId id, FrontEnd front);

} // namespace kalvo::plan
