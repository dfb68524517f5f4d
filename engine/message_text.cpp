/*
 * Turns arbitrary bytes into a short printable string by walking the text one UTF-8 sequence at a
 * time. Each step either copies the sequence or writes an escape for an invisible character or for
 * a byte that does not decode. The decoder's returned length tells the loop how far to advance; 0
 * means one raw byte.
 */
#include "engine/message_text.h"

#include <cstdint>
#include <cstdio>

namespace kalvo {
namespace {

// The length of the well-formed UTF-8 sequence at the start of `s` and its code point; 0 when it is not one.
std::size_t decodeUtf8(std::string_view s, char32_t& cp)
{
    // `s` must not be empty; the caller's loop guarantees it. On a 0 return `cp` may hold a
    // partial value, so it must not be used.
    const auto b0 = static_cast<unsigned char>(s[0]);
    std::size_t length = 0;
    char32_t lowest = 0;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    if ((b0 & 0xE0) == 0xC0) {
        length = 2;
        cp = b0 & 0x1F;
        lowest = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3;
        cp = b0 & 0x0F;
        lowest = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4;
        cp = b0 & 0x07;
        lowest = 0x10000;
    } else {
        return 0;
    }
    if (s.size() < length)
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(s[k]);
        if ((b & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // Rejects overlong forms, values past Unicode's end and surrogates: C0 80 decodes to 0, below
    // the two-byte minimum 0x80, so it is shown as two escaped bytes.
    if (cp < lowest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return length;
}

// Characters that show nothing or move the cursor: C0 and C1 controls, DEL, zero-width and direction marks,
// line and paragraph separators, the byte-order mark.
bool isInvisible(char32_t cp)
{
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0xAD || (cp >= 0x200B && cp <= 0x200F) ||
           (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x206F) || cp == 0xFEFF ||
           (cp >= 0xFFF9 && cp <= 0xFFFB);
}

} // namespace

std::string visibleExcerpt(std::string_view text, std::size_t maxChars)
{
    std::string out;
    std::size_t shown = 0;
    while (!text.empty()) {
        // Tested only while text remains, so exactly `maxChars` characters get no ellipsis; an
        // escape counts as one character whatever its width.
        if (shown == maxChars) {
            out += "…";
            break;
        }
        char32_t cp = 0;
        const std::size_t length = decodeUtf8(text, cp);
        char escape[16];
        if (length == 0) {
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(text[0]));
            out += escape;
            text.remove_prefix(1);
        } else {
            if (cp < 0x80 && isInvisible(cp))
                std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(cp));
            else if (isInvisible(cp))
                std::snprintf(escape, sizeof escape, "\\u{%04X}", static_cast<unsigned>(cp));
            else
                escape[0] = '\0';
            if (escape[0] != '\0')
                out += escape;
            else
                out.append(text.substr(0, length));
            text.remove_prefix(length);
        }
        ++shown;
    }
    return out;
}

std::string quotedExcerpt(std::string_view text, std::size_t maxChars)
{
    return '\'' + visibleExcerpt(text, maxChars) + '\'';
}

} // namespace kalvo
