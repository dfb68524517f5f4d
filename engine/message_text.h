// Quoting what a user typed or a file held inside a message: a bounded, visible piece, so that a huge or
// binary token can neither flood a terminal nor break a window's layout.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kalvo {

// The text as it can be shown: control and invisible characters (NUL, CR, a byte-order mark, a zero-width
// space, bytes that are not UTF-8) as escapes such as \x00 or \u{FEFF}; past `maxChars` characters cut
// with "…".
std::string visibleExcerpt(std::string_view text, std::size_t maxChars = 40);

// visibleExcerpt between single quotes: 'x1'.
std::string quotedExcerpt(std::string_view text, std::size_t maxChars = 40);

} // namespace kalvo
