// Instructions per second of the uPD7725 interpreter on a loop of multiplier, ALU and
// data-RAM work, one frame of master time per iteration; and the command engine answering
// a frame's worth of raster lines.
#include "coprocessors/dsp1.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr u32 op(u32 alu, u32 p_select, u32 source, u32 destination, u32 dp_low = 0) {
    return p_select << 20 | alu << 16 | dp_low << 13 | source << 4 | destination;
}

void Dsp1InterpreterFrame(benchmark::State& state) {
    auto chip = std::make_unique<Dsp1>();
    Dsp1* d = chip.get();
    const u32 program[] = {
        3u << 22 | 0x1234u << 6 | 10,      // LD K
        op(5, 2, 15, 13, 1),               // ADD M; L = RAM[DP]; DP+1
        op(4, 3, 1, 15),                   // SUB N; RAM[DP] = A
        op(11, 1, 1, 3),                   // SHR1; TR = A
        op(3, 0, 3, 14, 2),                // XOR RAM; TRB = TR; DP-1
        2u << 22 | 0x100u << 13 | 1u << 2, // JMP 1
    };
    for (size_t k = 0; k < std::size(program); ++k)
        d->program_rom[k] = program[k];
    d->firmware_present = 1;
    dsp1_reset(d, 0);
    u64 now = 0;
    for (auto _ : state) {
        now += 357368;
        dsp1_sync(d, now);
    }
    benchmark::DoNotOptimize(d->a);
    state.SetItemsProcessed(i64(d->instructions));
}
BENCHMARK(Dsp1InterpreterFrame);

void Dsp1RasterLines(benchmark::State& state) {
    Dsp1Projection p{};
    const i16 view[7] = {0x0100, 0x0200, 0x0300, 0x0400, 0x0800, 0x1000, 0x0800};
    i16 out[4];
    int count = 0;
    dsp1_compute(&p, 0x02, view, 7, out, 4, &count);
    i16 line = 0;
    for (auto _ : state) {
        dsp1_compute(&p, 0x0A, &line, 1, out, 4, &count);
        benchmark::DoNotOptimize(out);
        line = i16((line + 1) & 0xFF);
    }
    state.SetItemsProcessed(i64(state.iterations()));
}
BENCHMARK(Dsp1RasterLines);

} // namespace
