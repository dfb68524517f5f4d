/*
 * Checks that arbitrary bytes become a short, readable excerpt for messages: invisible or invalid
 * ones are escaped, and an ellipsis appears only when something was cut.
 */
#include "engine/message_text.h"

#include <gtest/gtest.h>

namespace kalvo {
namespace {

TEST(MessageText, QuotesABoundedVisiblePiece)
{
    struct Case {
        std::string text;
        std::size_t max;
        std::string shown;
    };
    // Explicit lengths keep embedded zero bytes in the string, and split literals stop a hex
    // escape from swallowing the digits after it.
    const Case cases[] = {
        {"x1", 40, "x1"},
        {"abcdef", 3, "abc…"},
        {"abc", 3, "abc"},
        {std::string("a\0b", 3), 40, "a\\x00b"},
        {"tab\there\r\n", 40, "tab\\x09here\\x0D\\x0A"},
        {"\xEF\xBB\xBF"
         "26",
         40, "\\u{FEFF}26"},
        {"zero\xE2\x80\x8Bwidth", 40, "zero\\u{200B}width"},
        {std::string("\xFF\xFE"
                     "1\0",
                     4),
         40, "\\xFF\\xFE1\\x00"},                                                 // UTF-16 with its mark
        {"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC", 40, "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC"}, // printable UTF-8 stays
        {"\xC0\xAF", 40, "\\xC0\\xAF"},                       // an overlong form is no UTF-8
        {"\xC3\xA9\xC3\xA9\xC3\xA9", 2, "\xC3\xA9\xC3\xA9…"}, // cut by characters, never inside one
    };
    for (const Case& c : cases)
        EXPECT_EQ(visibleExcerpt(c.text, c.max), c.shown) << c.text;
    // Without a given limit the excerpt stops at 40 characters, even for ten million.
    EXPECT_EQ(quotedExcerpt(std::string(10'000'000, 'z')), "'" + std::string(40, 'z') + "…'");
}

} // namespace
} // namespace kalvo
