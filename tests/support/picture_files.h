// Pictures the tests compare: a 32-bit bottom-up BMP as the OpenGL screenshot writes it, and
// the headless runner's PNG of a frame.
#pragma once

#include "platform/image_file.h"
#include "support/process_run.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels; // 0x00RRGGBB, top row first
};

inline uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

// The picture of a screenshot BMP; every header field is checked on the way: "BM", the sizes,
// a 54-byte header, one plane, 32 bits, no compression, rows bottom-up, B G R A per pixel.
inline Picture read_screenshot_bmp(const std::string& path) {
    const std::vector<uint8_t> f = read_bytes(path);
    Picture p;
    EXPECT_GE(f.size(), 54u) << path;
    if (f.size() < 54) return p;
    p.width = int(le32(f, 18));
    p.height = int(le32(f, 22));
    const size_t bytes = size_t(p.width) * size_t(p.height) * 4;
    EXPECT_EQ(f[0], 'B');
    EXPECT_EQ(f[1], 'M');
    EXPECT_EQ(le32(f, 2), 54 + bytes);
    EXPECT_EQ(le32(f, 6), 0u);
    EXPECT_EQ(le32(f, 10), 54u);
    EXPECT_EQ(le32(f, 14), 40u);
    EXPECT_GT(p.height, 0) << "rows bottom-up";
    EXPECT_EQ(le32(f, 26), 1u | 32u << 16) << "one plane, 32 bits";
    EXPECT_EQ(le32(f, 30), 0u);
    EXPECT_EQ(le32(f, 34), bytes);
    for (size_t at = 38; at < 54; at += 4)
        EXPECT_EQ(le32(f, at), 0u);
    EXPECT_EQ(f.size(), 54 + bytes);
    if (p.width <= 0 || p.height <= 0 || f.size() != 54 + bytes) return Picture{};
    p.pixels.resize(size_t(p.width) * p.height);
    for (int row = 0; row < p.height; ++row)
        for (int x = 0; x < p.width; ++x)
            p.pixels[size_t(p.height - 1 - row) * p.width + x] =
                le32(f, 54 + (size_t(row) * p.width + x) * 4) & 0xFFFFFF;
    return p;
}

// The headless runner's picture of the demo ROM at that frame.
inline Picture headless_demo_frame(const TempDir& dir, int frame) {
    ProcessRequest headless;
    headless.program = ORRIN_SNES_RUN;
    const std::string n = std::to_string(frame);
    headless.args = {std::string(ORRIN_TEST_ROM_DIR) + "/demo.sfc",
                     "--frames",
                     n,
                     "--png-at",
                     n,
                     "--out",
                     dir.file("headless")};
    EXPECT_EQ(run_process(headless).status, 0);
    char name[32];
    std::snprintf(name, sizeof name, "headless/frame_%06d.png", frame);
    int w = 0, h = 0;
    uint8_t* png = image_file_load(dir.file(name).c_str(), 3, &w, &h, nullptr);
    Picture p;
    if (!png) return p;
    p = Picture{w, h, std::vector<uint32_t>(size_t(w) * h)};
    for (size_t i = 0; i < p.pixels.size(); ++i)
        p.pixels[i] = uint32_t(png[3 * i]) << 16 | uint32_t(png[3 * i + 1]) << 8 | png[3 * i + 2];
    image_file_free(png);
    return p;
}

// Mismatching pixels between a picture and the frame scaled up by an integer factor.
inline int scaled_mismatches(const Picture& shown, const Picture& frame, int factor) {
    if (shown.width != frame.width * factor || shown.height != frame.height * factor) return -1;
    int wrong = 0;
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x)
            wrong += shown.pixels[size_t(y) * shown.width + x] !=
                     frame.pixels[size_t(y / factor) * frame.width + x / factor];
    return wrong;
}
