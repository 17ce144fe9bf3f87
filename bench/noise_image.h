// The same pseudo-random image for every benchmark that checks or patches a ROM of its size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline std::vector<uint8_t> noise_image(size_t size) {
    std::vector<uint8_t> bytes(size);
    uint32_t seed = 7;
    for (uint8_t& b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(seed >> 24);
    }
    return bytes;
}
