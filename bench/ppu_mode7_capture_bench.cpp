// Frames per second of a rotating mode-7 frame drawn with and without the HD mode-7 capture
// attached: the capture's cost is what the HD path adds to every frame.
#include "bench/noisy_ppu.h"
#include "chips/ppu.h"
#include "chips/ppu_compose.h"
#include "chips/ppu_mode7_capture.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {

void mode7_frames(benchmark::State& state) {
    const bool capture = state.range(0) != 0;
    std::mt19937 random(7);
    auto ppu = noisy_ppu(random);
    for (u16& w : ppu->cgram)
        w = u16(random() & 0x7FFF);
    PpuRegs& r = ppu->regs;
    r.inidisp = 0x0F;
    r.bgmode = 7;
    r.m7a = 0x00E5, r.m7b = 0x0047, r.m7c = 0xFFC3, r.m7d = 0x00E1;
    r.m7x = 0x80, r.m7y = 0x70;
    r.tm = 0x11;
    std::vector<u32> pixels(256 * 224);
    ppu_set_output(ppu.get(), pixels.data(), 256 * 4, PPU_RENDER_LAYER_PATH);
    Mode7CaptureSession* session = capture ? ppu_mode7_capture_new() : nullptr;
    if (session) ppu_mode7_capture_attach(session, ppu.get(), 224);
    for (auto _ : state) {
        // A matrix that changes every frame, as a turning camera's does.
        r.m7b = u16(r.m7b + 1);
        for (int line = 0; line <= 224; ++line)
            ppu_render_line(ppu.get(), line);
        benchmark::DoNotOptimize(ppu_mode7_capture_result(session));
    }
    ppu_mode7_capture_free(session);
    state.counters["frames/s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(mode7_frames)->ArgName("capture")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
