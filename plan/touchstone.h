// Touchstone two-port files (versions 1.1 and 2.0) read as a filter: |S21| as attenuation in dB at each
// frequency, converted to the user's unit. A file is taken whole or refused with the line that breaks it.
#pragma once

#include "plan/filter.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kalvo::plan {

struct TouchstoneError {
    std::int64_t line = 0; // from 1; 0 for the file as a whole
    std::string problem;
    std::string excerpt{}; // the file's own text that `problem` quotes, if any
    // "line 12: 'x' is not a number"
    std::string text() const;
    // The same without what the file holds.
    std::string withheldText() const;
};

tl::expected<FilterData, TouchstoneError> readTouchstone(std::string_view text, Unit unit);

} // namespace kalvo::plan
