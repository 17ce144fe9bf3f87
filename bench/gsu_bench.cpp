// Frames per second of a busy GSU at 21 MHz: one frame is 357368 master cycles of a drawing
// loop run from the code cache, a MULT-heavy colour per pixel and a PLOT each, the screen
// started again when it is full.
#include "coprocessors/gsu.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// clang-format off
const u8 k_program[] = {       // $00:8000
    0x02,                      // CACHE
    0xF5, 0x40, 0x00,          // IWT R5,#64
    0xF6, 0x80, 0x00,          // IWT R6,#128
    0xA2, 0x00,                // IBT R2,#0
    0xA1, 0x00,                // row: IBT R1,#0
    0xB2, 0x13, 0x65,          // FROM R2; TO R3; SUB R5
    0xB3, 0x14, 0x83,          // FROM R3; TO R4; MULT R3
    0xFC, 0x00, 0x01,          // IWT R12,#256
    0x2F, 0x1D,                // MOVE R13,R15
    0xB1, 0x13, 0x66,          // pixel: FROM R1; TO R3; SUB R6
    0xB3, 0x17, 0x83,          // FROM R3; TO R7; MULT R3
    0xB7, 0x54,                // FROM R7; ADD R4
    0xC0, 0x4E, 0x4C,          // HIB; COLOR; PLOT
    0x3C, 0x01,                // LOOP; NOP
    0xD2,                      // INC R2
    0xB2, 0x3F, 0x66,          // FROM R2; CMP R6
    0x08, 0xE0, 0x01,          // BNE row; NOP
    0xA2, 0x00,                // IBT R2,#0
    0x05, 0xDB, 0x01,          // BRA row; NOP
};
// clang-format on

constexpr u64 kMasterCyclesPerFrame = 357368;

void BM_GsuDrawingFrame(benchmark::State& state) {
    std::vector<u8> rom(0x20000, 0), ram(0x20000, 0);
    for (u32 i = 0; i < sizeof k_program; ++i)
        rom[i] = k_program[i];
    Gsu gsu{};
    gsu_attach(&gsu, rom.data(), u32(rom.size()), ram.data(), u32(ram.size()), 0);
    gsu_cpu_write_register(&gsu, 0x3039, 1);    // 21 MHz
    gsu_cpu_write_register(&gsu, 0x303A, 0x19); // 4 bpp, 128 lines, ROM and RAM to the GSU
    gsu_cpu_write_register(&gsu, 0x301E, 0x00);
    gsu_cpu_write_register(&gsu, 0x301F, 0x80);
    u64 now = 0;
    for (auto _ : state) {
        now += kMasterCyclesPerFrame;
        gsu_run_to(&gsu, now);
        benchmark::DoNotOptimize(ram.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GsuDrawingFrame);

} // namespace
