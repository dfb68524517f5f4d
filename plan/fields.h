// The inputs every front end offers, each declared once: its name on the command line, in Python and in
// the planner, and the rule a value must meet. A refusal names the input it concerns by its id; each front
// end words it with its own name, the rule in the same words everywhere.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kalvo::plan {

enum class FieldId {
    Lo,
    InMin,
    InMax,
    Mx,
    Nx,
    Order,
    OutMin,
    OutMax,
    Drive,
    Floor,
    Bandwidth,
    Span,
    IfMin,
    IfMax
};

enum class FrontEnd { CommandLine, Python, Planner };

// What a field's number is: a frequency in the user's unit, decibels, dBm, or a count.
enum class FieldUnit { Frequency, Decibel, DecibelMilliwatt, Count };

struct Field {
    FieldId id;
    std::string_view option;   // "--in-min"
    std::string_view argument; // "fin_min"
    std::string_view label;    // "Input from"
    std::string_view meaning;  // "highest input harmonic", the help's start
    FieldUnit unit = FieldUnit::Frequency;
    bool whole = false; // a whole number from `lowest` to `highest`; else any finite number
    int lowest = 0;
    int highest = 0;
    std::optional<double> byDefault{}; // what an empty field or an argument left out means, if anything
};

// Every field, in the order of FieldId.
const Field& field(FieldId id);

// What `front` calls the field.
std::string_view fieldName(FieldId id, FrontEnd front);

// The rule a value must meet, to follow "must be": "a whole number from 0 to 9", "a finite number".
std::string fieldRule(FieldId id);
// Whether `v` meets it.
bool fieldAccepts(FieldId id, double v);
// The help sentence: "highest input harmonic, a whole number from 0 to 9".
std::string fieldHelp(FieldId id);

} // namespace kalvo::plan
