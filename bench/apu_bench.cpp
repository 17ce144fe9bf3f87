// Frames per second of the APU's batched run: one frame is 17088 SMP clocks of a sound
// driver's typical idle work, polling a timer and the CPU ports and writing S-DSP
// registers, with a CPU port write queued every few hundred clocks.
#include "chips/apu.h"
#include "chips/sdsp.h"
#include "chips/spc700.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// clang-format off
const u8 k_driver[] = {    // $0200
    0x8F, 0x10, 0xFA,      // MOV $FA,#$10
    0x8F, 0x01, 0xF1,      // MOV $F1,#1
    0xE4, 0xF4,            // poll: MOV A,$F4
    0xC4, 0xF4,            // MOV $F4,A
    0xE4, 0xFD,            // MOV A,$FD
    0xF0, 0xF8,            // BEQ poll
    0x8F, 0x4C, 0xF2,      // MOV $F2,#$4C
    0xE4, 0xF3,            // MOV A,$F3
    0xBC,                  // INC A
    0xC4, 0xF3,            // MOV $F3,A
    0x2F, 0xEF,            // BRA poll
};
// clang-format on

constexpr u32 kClocksPerFrame = 17088;

void BM_ApuFrame(benchmark::State& state) {
    struct Parts {
        Apu apu{};
        Spc700 spc{};
        SDsp dsp{};
    };
    auto p = std::make_unique<Parts>();
    apu_connect(&p->apu, &p->spc, &p->dsp);
    apu_reset(&p->apu);
    for (u32 i = 0; i < sizeof k_driver; ++i)
        p->apu.aram[0x0200 + i] = k_driver[i];
    p->spc.pc = 0x0200;
    u8 value = 0;
    for (auto _ : state) {
        const u64 start = p->apu.clock;
        for (u64 t = start; t < start + kClocksPerFrame; t += 300)
            apu_port_queue_insert(&p->apu, 0, value++, t);
        apu_run_clocks(&p->apu, kClocksPerFrame);
        p->dsp.ring_read = p->dsp.ring_write; // the output keeps up
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ApuFrame);

} // namespace
