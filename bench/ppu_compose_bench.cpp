// Rendered frames per second: a busy frame of four BG layers (mode 0) with 128 sprites and
// half-add colour math with the sub screen, drawn line by line through the line entry into a
// frame buffer, by the layer path and by the per-pixel path.
#include "bench/noisy_ppu.h"
#include "chips/ppu.h"
#include "chips/ppu_compose.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {

std::unique_ptr<Ppu> busy_ppu(u8 bgmode) {
    std::mt19937 random(11);
    auto ppu = noisy_ppu(random);
    for (u16& w : ppu->cgram)
        w = u16(random() & 0x7FFF);
    for (int n = 0; n < 128; ++n) {
        ppu->oam[2 * n] = u16((random() & 0xFF) | (random() % 224) << 8);
        ppu->oam[2 * n + 1] = u16(random());
    }
    for (u8& b : ppu->oam_high)
        b = u8(random() & 0xAA); // X below 256, sizes mixed
    PpuRegs& r = ppu->regs;
    r.inidisp = 0x0F;
    r.obsel = 0x62; // 16x16 / 32x32
    r.bgmode = bgmode;
    spread_bg_layers(r);
    r.tm = 0x1D; // BG1, BG3, BG4 and OBJ on the main screen
    r.ts = 0x02; // BG2 on the sub screen
    r.cgwsel = 0x02;
    r.cgadsub = 0x5F; // half add on every layer
    return ppu;
}

void render_frames(benchmark::State& state, u8 bgmode, u32 flags) {
    auto ppu = busy_ppu(bgmode);
    std::vector<u32> pixels(256 * 224);
    ppu_set_output(ppu.get(), pixels.data(), 256 * 4, flags);
    for (auto _ : state) {
        for (int line = 0; line <= 224; ++line)
            ppu_render_line(ppu.get(), line);
        benchmark::DoNotOptimize(pixels[100 * 256]);
    }
    state.counters["frames/s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_BusyFrameLayerPath(benchmark::State& s) { render_frames(s, 0x00, PPU_RENDER_LAYER_PATH); }
void BM_BusyFrameMode1LayerPath(benchmark::State& s) {
    render_frames(s, 0x01, PPU_RENDER_LAYER_PATH);
}
void BM_BusyFramePerPixelPath(benchmark::State& s) { render_frames(s, 0x00, 0); }

BENCHMARK(BM_BusyFrameLayerPath);
BENCHMARK(BM_BusyFrameMode1LayerPath);
BENCHMARK(BM_BusyFramePerPixelPath);

} // namespace
