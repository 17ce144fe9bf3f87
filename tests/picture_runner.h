// Runs one of our test ROMs frame by frame the way the interpreted frame and its render do:
// the frame-boundary latches and raster capture at the start of vblank, the CPU run to the
// next one with HDMA off the beam, then the render, which replays the captured field line by
// line with HDMA stepped between the lines, into a frame buffer of our own.
//
// A frame's CRC-32 is taken over its rows of 32-bit 0x00RRGGBB pixels (little-endian).  With
// ORRIN_PICTURE_DIR set, save_png writes the frame there to be looked at.
#pragma once

#include "rom_runner.h"
#include "support/png_file.h"

#include "chips/ppu.h"
#include "chips/ppu_compose.h"
#include "chips/ppu_raster.h"
#include "runtime/bus.h"
#include "runtime/dma.h"
#include "services/hashes.h"

#include <cstdlib>
#include <string>
#include <vector>

class PictureRunner {
  public:
    explicit PictureRunner(const std::string& rom_name, u32 flags = PPU_RENDER_LAYER_PATH,
                           int margin = 0)
        : runner_(rom_name), width_(256 + 2 * margin), pixels_(size_t(width_) * 224, 0xDEAD) {
        Ppu* ppu = runner_.machine()->ppu;
        ppu_set_widescreen_margin(ppu, margin);
        ppu_set_output(ppu, pixels_.data(), width_ * 4, flags);
        // The first frame runs from reset to the start of vblank.
        bus_set_hdma_timing(runner_.machine(), false);
        ppu_raster_begin_capture(ppu);
        run_to_vblank();
        render();
    }
    ~PictureRunner() { ppu_raster_reset(); }

    Machine* machine() { return runner_.machine(); }
    Ppu* ppu() { return runner_.machine()->ppu; }
    const u32* pixels() const { return pixels_.data(); }
    int width() const { return width_; }
    u32 at(int x, int line) const { return pixels_[size_t(line - 1) * width_ + x]; }

    void frame() {
        Ppu* p = ppu();
        ppu_latch_overscan(p);
        ppu_vblank_start(p);
        bus_set_hdma_timing(machine(), false);
        ppu_raster_begin_capture(p);
        run_to_vblank();
        render();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            frame();
    }
    // Frames until the ROM marks WRAM $0000 with $A5 (at most 60).
    bool run_until_ready() {
        for (int i = 0; i < 60 && g_ram[0] != 0xA5; ++i)
            frame();
        return g_ram[0] == 0xA5;
    }

    void render() {
        Machine* m = machine();
        Ppu* p = ppu();
        bus_set_hdma_timing(m, false);
        ppu_raster_begin_render(p);
        ppu_raster_replay_to_line(p, 261);
        arm_hdma();
        dma_hdma_init(m->dma);
        dma_hdma_line(m->dma);
        for (int line = 1; line <= 224; ++line) {
            ppu_raster_replay_to_line(p, line - 1);
            arm_hdma();
            ppu_render_line(p, line);
            dma_hdma_line(m->dma);
        }
        ppu_raster_end_render(p);
    }

    u32 crc() const { return crc32_compute(pixels_.data(), pixels_.size() * 4); }

    void save_png(const std::string& name) const {
        const char* dir = std::getenv("ORRIN_PICTURE_DIR");
        if (dir && *dir)
            write_png(std::string(dir) + "/" + name + ".png", pixels_.data(), width_, 224, width_);
    }

  private:
    void run_to_vblank() {
        const u32 cycles = bus_cycles_to_line(machine(), 225);
        runner_.run_cycles(cycles ? cycles : kMasterCyclesPerFrame);
    }
    void arm_hdma() {
        u8 v;
        if (ppu_raster_take_hdmaen(&v)) dma_arm(machine()->dma, v, true);
    }

    RomRunner runner_;
    int width_;
    std::vector<u32> pixels_;
};
