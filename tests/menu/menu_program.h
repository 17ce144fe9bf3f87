// Pellam as a program, in an install folder of its own under a virtual X display: the
// install, the scripts it runs and the screenshots it leaves.
#pragma once

#include "menu_screen.h"
#include "support/process_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The install: <root>/pellam/Pellam, its settings files in the root, the shots in <root>/shots.
struct Install {
    TempDir dir;
    Install() {
        std::filesystem::create_directories(dir.file("pellam"));
        std::filesystem::create_directories(dir.file("shots"));
        std::filesystem::copy_file(PELLAM_PROGRAM, dir.file("pellam/Pellam"));
    }
    std::string root() const { return dir.path() + "/"; }

    ProcessResult run(const std::string& script,
                      std::vector<std::pair<std::string, std::string>> env = {},
                      bool display = true) const {
        ProcessRequest r;
        if (display) {
            r = xvfb_run_request(300, "1280x800x24", dir.file("pellam/Pellam"), {}, dir.path());
        } else {
            r.program = dir.file("pellam/Pellam");
            r.cwd = dir.path();
            r.env = display_run_env();
        }
        r.env.insert(r.env.end(), {{"PELLAM_SCRIPT", script},
                                   {"PELLAM_SHOTDIR", dir.file("shots")},
                                   {"PELLAM_PADS", "Pad One,Pad Two"},
                                   {"PELLAM_PICK", dir.file("game.sfc")},
                                   {"SDL_AUDIODRIVER", "dummy"},
                                   {"PELLAM_SAVE", "\x7f"}});
        r.env.insert(r.env.end(), env.begin(), env.end());
        return run_process(r);
    }
};

// A 24-bit bottom-up BMP as SDL writes it, as 0x00RRGGBB rows.
inline std::vector<uint32_t> read_bmp(const std::string& path) {
    const std::vector<uint8_t> b = read_bytes(path);
    if (b.size() < 54) return {};
    auto u32 = [&](size_t at) {
        return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
               uint32_t(b[at + 3]) << 24;
    };
    const uint32_t offset = u32(10), width = u32(18), height = u32(22);
    if (width != kMenuWidth || height != kMenuHeight || b[28] != 24) return {};
    const size_t stride = (width * 3 + 3) & ~3u;
    std::vector<uint32_t> pixels(width * height);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = b.data() + offset + (height - 1 - y) * stride;
        for (uint32_t x = 0; x < width; ++x)
            pixels[y * width + x] =
                uint32_t(row[3 * x + 2]) << 16 | uint32_t(row[3 * x + 1]) << 8 | row[3 * x];
    }
    return pixels;
}

// Steps one frame apart; a shot waits for a frame where the 15-frame blink shows.
struct Script {
    std::string text;
    int frame = 1;
    std::vector<std::string> shots;
    Script& then(const std::string& command) {
        text += std::to_string(frame++) + ":" + command + ",";
        return *this;
    }
    Script& shot(const std::string& name) {
        while ((frame / 15) % 2 == 0)
            ++frame;
        shots.push_back(name);
        return then("shot");
    }
    std::string done() { return text + std::to_string(frame) + ":quit"; }
};

// Each of the script's shots against its pinned CRC-32, kept as <prefix><name>.png for a look.
inline void expect_pinned_shots(const Install& install, const Script& s, const std::string& prefix,
                                const std::map<std::string, uint32_t>& pinned) {
    for (size_t i = 0; i < s.shots.size(); ++i) {
        char file[48];
        std::snprintf(file, sizeof file, "shots/shot_%02zu.bmp", i + 1);
        const std::vector<uint32_t> pixels = read_bmp(install.dir.file(file));
        ASSERT_FALSE(pixels.empty()) << s.shots[i];
        const uint32_t crc = menu_keep_picture(pixels, prefix + s.shots[i]);
        const auto it = pinned.find(s.shots[i]);
        EXPECT_EQ(crc, it == pinned.end() ? 0u : it->second)
            << s.shots[i] << std::hex << " " << crc;
    }
}
