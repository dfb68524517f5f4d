// Reading the number at the start of an input field's text, the one parse every reader of a field uses.
#pragma once

#include <optional>
#include <string_view>

namespace kalvo {

// Blanks and tabs are skipped wherever they stand; '.' is always the decimal point; an optional exponent
// follows; reading stops at the first character that cannot continue the number. No number reads as 0.
// The result is the double nearest to the decimal number read (so '1e400' gives infinity).
double parseLeadingNumber(std::string_view text);

// The whole text as one finite number ('44', '-2.5', '+1e3', '.5'), '.' as the decimal point, nothing
// before or after it: the strict reading of option values and table cells. '1e400' and 'nan' are none.
std::optional<double> parseWholeNumber(std::string_view text);

} // namespace kalvo
