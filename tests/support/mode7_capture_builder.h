// Mode-7 captures built by hand, for the HD compositor's tests and benchmark: kind-1 lines of
// a known picture, with any line turned into mode 7 over a VRAM of our own.
#pragma once

#include "chips/ppu_mode7_capture.h"

#include <cstring>
#include <memory>
#include <vector>

struct CaptureBuilder {
    Mode7Capture capture{};
    std::vector<Mode7CaptureLine> lines;
    std::vector<std::unique_ptr<Mode7VramSnapshot>> snapshots;

    CaptureBuilder(u32 width, u32 count, u32 factor = 1) : lines(count) {
        capture.width = width;
        capture.lines = count;
        capture.factor = factor;
        for (u32 y = 0; y < count; ++y) {
            Mode7CaptureLine& l = lines[y];
            std::memset(&l, 0, sizeof l);
            l.kind = MODE7_KIND_PICTURE;
            l.brightness = 15;
            l.end_column = i16(width);
            l.line = u16(y + 1);
            for (u32 x = 0; x < width; ++x)
                l.pixels[x] = (x * 37 + y * 91) * 0x010203u & 0xFFFFFF;
            for (int i = 0; i < 256; ++i)
                l.cgram[i] = u16((i * 0x85) & 0x7FFF);
        }
    }
    // A VRAM whose map and characters make every plane pixel's index depend on x and y.
    u16 add_snapshot(u32 seed) {
        auto s = std::make_unique<Mode7VramSnapshot>();
        for (u32 i = 0; i < 32768; ++i) {
            const u32 map = (i * 7 + seed) & 255, pixel = (i * 13 + seed * 5) & 255;
            s->words[i] = u16(pixel << 8 | map);
        }
        s->hash = 0x9E3779B97F4A7C15ull * (seed + 1);
        snapshots.push_back(std::move(s));
        return u16(snapshots.size() - 1);
    }
    // Line y as mode 7: a rotated, scaled plane with BG1 on both screens.
    Mode7CaptureLine& mode7(u32 y, u16 snapshot) {
        Mode7CaptureLine& l = lines[y];
        l.kind = MODE7_KIND_REGISTERS;
        l.snapshot = snapshot;
        l.x0 = 300 * 256 + 77;
        l.y0 = 200 * 256 + 31 + i32(y) * 181;
        l.a = 181;
        l.c = -90;
        l.b = 90;
        l.d = 181;
        for (u32 x = 0; x < capture.width; ++x)
            l.coverage[x] = MODE7_COVER_BG1_MAIN | MODE7_COVER_BG1_SUB;
        return l;
    }
    const Mode7Capture* done() {
        capture.line = lines.data();
        capture.snapshot_count = u32(snapshots.size());
        for (size_t i = 0; i < snapshots.size(); ++i)
            capture.snapshot[i] = snapshots[i].get();
        capture.finished = 1;
        return &capture;
    }
};
