// Reading the number at the start of an input field's text, the one parse every reader of a field uses.
#pragma once

#include <string_view>

namespace kalvo {

// Blanks and tabs are skipped wherever they stand; '.' is always the decimal point; an optional exponent
// follows; reading stops at the first character that cannot continue the number. No number reads as 0.
// The result is the double nearest to the decimal number read (so '1e400' gives infinity).
double parseLeadingNumber(std::string_view text);

} // namespace kalvo
