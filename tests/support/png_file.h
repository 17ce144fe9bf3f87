// Writes 0x00RRGGBB pixel rows as an RGB PNG (stored, uncompressed deflate blocks), so a
// picture a test pins can be looked at.
#pragma once

#include "services/hashes.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

// Builds the whole file in memory: the rows become filtered scanlines, these are wrapped in a zlib
// stream, and that goes out between the header and end chunks. The pitch counts pixels, not bytes,
// and may exceed the width. The result is the stream's state after the write.
inline bool write_png(const std::string& path, const uint32_t* pixels, int width, int height,
                      int pitch_pixels) {
    std::vector<uint8_t> raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0); // no filter
        for (int x = 0; x < width; ++x) {
            const uint32_t p = pixels[size_t(y) * pitch_pixels + x];
            raw.push_back(uint8_t(p >> 16));
            raw.push_back(uint8_t(p >> 8));
            raw.push_back(uint8_t(p));
        }
    }
    std::vector<uint8_t> z = {0x78, 0x01};
    // A stored block holds at most 65535 bytes, so 70000 become 65535 and 4465. The `at == 0` case
    // still emits one final block when there are no rows.
    for (size_t at = 0; at < raw.size() || at == 0;) {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        const bool last = at + n == raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(uint8_t(n));
        z.push_back(uint8_t(n >> 8));
        // The length is followed by its complement, both low byte first: 4465 (0x1171) gives 71 11
        // 8E EE.
        z.push_back(uint8_t(~n));
        z.push_back(uint8_t(~n >> 8));
        z.insert(z.end(), raw.begin() + long(at), raw.begin() + long(at + n));
        at += n;
        if (last) break;
    }
    // Adler-32 covers the uncompressed bytes, filter bytes included, and is stored high byte
    // first, unlike the block lengths.
    uint32_t a = 1, b = 0;
    for (uint8_t v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    const uint32_t adler = b << 16 | a;
    for (int s = 24; s >= 0; s -= 8)
        z.push_back(uint8_t(adler >> s));

    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
        const uint32_t n = uint32_t(data.size());
        for (int s = 24; s >= 0; s -= 8)
            out.push_back(uint8_t(n >> s));
        // The CRC covers the type and data but not the length, hence the separate body.
        std::vector<uint8_t> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        out.insert(out.end(), body.begin(), body.end());
        const uint32_t crc = crc32_compute(body.data(), body.size());
        for (int s = 24; s >= 0; s -= 8)
            out.push_back(uint8_t(crc >> s));
    };
    std::vector<uint8_t> header;
    for (uint32_t v : {uint32_t(width), uint32_t(height)})
        for (int s = 24; s >= 0; s -= 8)
            header.push_back(uint8_t(v >> s));
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8-bit RGB
    chunk("IHDR", header);
    chunk("IDAT", z);
    chunk("IEND", {});
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(out.data()), long(out.size()));
    return bool(file);
}
