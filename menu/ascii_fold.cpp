/*
 * Turns UTF-8 into the plain ASCII the menu can draw, in one pass that replaces some punctuation
 * and drops other characters, and upper-cases text in place.
 */
#include "menu/ascii_fold.h"

#include <cctype>
#include <cstring>

namespace {
bool is_continuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

// The ASCII stand-in of the punctuation E2 80 xx; null for one that is dropped.
const char* punctuation(unsigned char third) {
    switch (third) {
    case 0x93:
    case 0x94: return "-";
    case 0xA6: return "...";
    case 0x98:
    case 0x99: return "'";
    case 0x9C:
    case 0x9D: return "\"";
    default: return nullptr;
    }
}
} // namespace

void menu_fold_utf8_to_ascii(const char* source, char* destination, size_t capacity) {
    if (!destination || capacity == 0) return;
    size_t out = 0;
    const auto* in = reinterpret_cast<const unsigned char*>(source ? source : "");
    while (*in && out + 4 < capacity) {
        if (*in < 0x80) {
            destination[out++] = static_cast<char>(*in++);
            continue;
        }
        if (in[0] == 0xE2 && in[1] == 0x80 && is_continuation(in[2])) {
            const char* stand_in = punctuation(in[2]);
            in += 3;
            if (stand_in) {
                std::memcpy(destination + out, stand_in, std::strlen(stand_in));
                out += std::strlen(stand_in);
            }
            continue;
        }
        // Drops the whole character: its first byte and the continuation bytes behind it. The
        // terminator is no continuation byte, so a cut-off character ends the loop properly.
        ++in;
        while (is_continuation(*in))
            ++in;
    }
    destination[out] = '\0';
}

void menu_upper_ascii(char* text) {
    for (; *text; ++text)
        *text = static_cast<char>(std::toupper(static_cast<unsigned char>(*text)));
}
