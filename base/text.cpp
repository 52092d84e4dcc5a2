// text.cpp - is_valid_utf8 and lower_copy (see text.h).
#include "base/text.h"

#include <cctype>
#include <cstdint>

// Checks UTF-8 by decoding each sequence to its code point and testing the value, and lowercases
// text one byte at a time.
bool is_valid_utf8(const std::string& text)
{
    const unsigned char* p   = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* end = p + text.size();
    while (p < end) {
        const unsigned c = *p++;
        if (c < 0x80) continue;
        int extra    = 0;
        uint32_t min = 0, value = 0;
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            // Smallest value that needs this length; a smaller result is an overlong form, as C0
            // 80, which decodes to 0.
            min   = 0x80;
            value = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            min   = 0x800;
            value = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            min   = 0x10000;
            value = c & 0x07;
        } else return false;
        // Must precede the loop, which reads extra bytes without checking end: a final E2 82
        // leaves 1 byte where 2 are needed.
        if (end - p < extra) return false;
        for (int i = 0; i < extra; ++i, ++p) {
            if ((*p & 0xC0) != 0x80) return false;
            value = (value << 6) | (*p & 0x3F);
        }
        if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    }
    return true;
}

std::string lower_copy(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));  // never a negative argument
    return out;
}
