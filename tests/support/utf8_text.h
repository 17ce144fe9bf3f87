// Text built from code points, for tests that spell out emoji sequences.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "launcher/lumo_emoji.h"

inline std::string utf8(std::initializer_list<uint32_t> code_points) {
    std::string out;
    for (uint32_t c : code_points) {
        char bytes[4];
        out.append(bytes, lumo_utf8_encode(c, bytes));
    }
    return out;
}
