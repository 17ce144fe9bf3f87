// Background lines per second of the layer path: a full frame of 224 lines in the busiest
// layer-path modes, with VRAM full of noise so that almost no tile row is empty.
#include "bench/noisy_ppu.h"
#include "chips/ppu.h"
#include "chips/ppu_bg.h"
#include "chips/ppu_line.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace {

// Draws the 224 background lines of a frame in each iteration, into one line buffer that is
// cleared and used again, and counts the lines as items. The PPU is built once per run from a
// fixed seed, so every mode meets the same VRAM noise and only the registers and margin differ.
// The matrix registers are set for all modes, though only mode 7 draws with them.
std::unique_ptr<Ppu> layer_ppu(u8 bgmode, u8 mosaic, int margin) {
    std::mt19937 random(7);
    auto ppu = noisy_ppu(random);
    PpuRegs& r = ppu->regs;
    r.bgmode = bgmode;
    r.mosaic = mosaic;
    spread_bg_layers(r);
    r.m7a = r.m7d = 0x00E0;
    r.m7b = 0x0040;
    r.m7c = 0xFFC0;
    r.tm = 0x1F;
    ppu_set_widescreen_margin(ppu.get(), margin);
    return ppu;
}

void draw_frame(benchmark::State& state, u8 bgmode, u8 mosaic = 0, int margin = 0) {
    auto ppu = layer_ppu(bgmode, mosaic, margin);
    for (auto _ : state) {
        for (int line = 1; line <= 224; ++line) {
            // Every line shares this buffer, so without the clear the pixels of the line before
            // would still be in it.
            ppu_line_clear(ppu.get(), ppu->line[0]);
            ppu_draw_bg_layers(ppu.get(), line, 0);
        }
        benchmark::DoNotOptimize(ppu->line[0][kPpuLineOrigin]);
    }
    state.SetItemsProcessed(state.iterations() * 224);
}

void BM_Mode0FourLayers(benchmark::State& s) { draw_frame(s, 0x00); }
void BM_Mode1ThreeLayers(benchmark::State& s) { draw_frame(s, 0x01); }
void BM_Mode1Margin64(benchmark::State& s) { draw_frame(s, 0x01, 0, 64); }
// The low three bits select mode 1, and bits 4 and 5 give BG1 and BG2 16x16 tiles.
void BM_Mode1Sixteen(benchmark::State& s) { draw_frame(s, 0x31); }
// In 0x37 the high nibble 3 means blocks of 4x4 pixels, and the low nibble 7 turns mosaic on for
// BG1 to BG3, the three layers of mode 1.
void BM_Mode1Mosaic(benchmark::State& s) { draw_frame(s, 0x01, 0x37); }
void BM_Mode2OffsetPerTile(benchmark::State& s) { draw_frame(s, 0x02); }
void BM_Mode3EightBpp(benchmark::State& s) { draw_frame(s, 0x03); }
void BM_Mode7(benchmark::State& s) { draw_frame(s, 0x07); }

BENCHMARK(BM_Mode0FourLayers);
BENCHMARK(BM_Mode1ThreeLayers);
BENCHMARK(BM_Mode1Margin64);
BENCHMARK(BM_Mode1Sixteen);
BENCHMARK(BM_Mode1Mosaic);
BENCHMARK(BM_Mode2OffsetPerTile);
BENCHMARK(BM_Mode3EightBpp);
BENCHMARK(BM_Mode7);

} // namespace
