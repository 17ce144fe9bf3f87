// Frames per second of the SA-1 running a busy program: a 16-bit loop that multiplies in the
// arithmetic unit and stores into I-RAM and BW-RAM, brought up to time in steps of 16 master
// cycles as the main CPU's cartridge accesses would.
#include "coprocessors/sa1.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// clang-format off
const u8 k_program[] = {       // $00:8000
    0x18, 0xFB,                // CLC : XCE
    0xC2, 0x30,                // REP #$30
    0xA9, 0xFF, 0x00,          // LDA #$00FF
    0x8D, 0x2A, 0x22,          // STA $222A      I-RAM writable
    0xA9, 0x80, 0x00,          // LDA #$0080
    0x8D, 0x27, 0x22,          // STA $2227      BW-RAM writable
    0xA2, 0x00, 0x00,          // loop: LDX #$0000
    0x8A,                      // inner: TXA
    0x8D, 0x51, 0x22,          // STA $2251
    0x8D, 0x53, 0x22,          // STA $2253      multiply
    0xAD, 0x06, 0x23,          // LDA $2306
    0x9D, 0x00, 0x01,          // STA $0100,X
    0x9F, 0x00, 0x00, 0x40,    // STA $400000,X
    0xE8, 0xE8,                // INX : INX
    0xE0, 0x00, 0x02,          // CPX #$0200
    0xD0, 0xE8,                // BNE inner
    0x80, 0xE3,                // BRA loop
};
// clang-format on

constexpr u64 kMasterCyclesPerFrame = 357368;
constexpr u64 kStep = 16;

void BM_Sa1BusyFrame(benchmark::State& state) {
    std::vector<u8> rom(0x10000, 0), bwram(0x2000, 0);
    std::copy(std::begin(k_program), std::end(k_program), rom.begin());
    u64 clock = 0;
    auto sa1 = std::make_unique<Sa1>();
    sa1_init(sa1.get(), rom.data(), u32(rom.size()), bwram.data(), u32(bwram.size()), &clock);
    sa1_cpu_write(sa1.get(), 0, 0x2203, 0x00);
    sa1_cpu_write(sa1.get(), 0, 0x2204, 0x80);
    sa1_cpu_write(sa1.get(), 0, 0x2200, 0x00);
    u64 t = 0;
    const u64 before = sa1->instructions;
    for (auto _ : state) {
        for (u64 k = 0; k < kMasterCyclesPerFrame / kStep; ++k) {
            t += kStep;
            sa1_run_to(sa1.get(), t);
        }
    }
    state.counters["sa1_instructions_per_s"] =
        benchmark::Counter(double(sa1->instructions - before), benchmark::Counter::kIsRate);
    state.counters["frames_per_s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Sa1BusyFrame)->Unit(benchmark::kMillisecond);

} // namespace
