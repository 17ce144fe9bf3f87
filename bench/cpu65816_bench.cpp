// Instructions per second of the 65816 core on flat-memory callbacks, running a mix that
// looks like game code: a 16-bit indexed copy loop, an 8-bit loop over indirect and long
// pointers, a subroutine with a direct-page countdown, a long call that switches the data
// bank, and some stack and shift work.
#include "runtime/cpu65816.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

// clang-format off
const uint8_t k_main[] = {                     // $00:8000
    0xC2, 0x30,                                // REP #$30
    0xA2, 0x00, 0x00,                          // LDX #$0000
    0xBD, 0x00, 0x20,                          // loop1: LDA $2000,X
    0x18,                                      // CLC
    0x69, 0x01, 0x01,                          // ADC #$0101
    0x9D, 0x00, 0x40,                          // STA $4000,X
    0xE8,                                      // INX
    0xE8,                                      // INX
    0xE0, 0x80, 0x00,                          // CPX #$0080
    0xD0, 0xEF,                                // BNE loop1
    0xE2, 0x20,                                // SEP #$20
    0xA0, 0x10, 0x00,                          // LDY #$0010
    0xB1, 0x10,                                // loop2: LDA ($10),Y
    0x29, 0x0F,                                // AND #$0F
    0x05, 0x20,                                // ORA $20
    0x97, 0x14,                                // STA [$14],Y
    0x88,                                      // DEY
    0x10, 0xF5,                                // BPL loop2
    0x20, 0x40, 0x80,                          // JSR sub
    0x22, 0x00, 0x90, 0x01,                    // JSL $01:9000
    0xC2, 0x20,                                // REP #$20
    0xE6, 0x30,                                // INC $30
    0xA5, 0x30,                                // LDA $30
    0x4A,                                      // LSR A
    0x90, 0x02,                                // BCC skip
    0x48,                                      // PHA
    0x68,                                      // PLA
    0x80, 0xC6,                                // skip: BRA $8000
};
const uint8_t k_sub[] = {                      // $00:8040
    0x08,                                      // PHP
    0xE2, 0x30,                                // SEP #$30
    0xA9, 0x05,                                // LDA #$05
    0x85, 0x40,                                // STA $40
    0xC6, 0x40,                                // inner: DEC $40
    0xD0, 0xFC,                                // BNE inner
    0x28,                                      // PLP
    0x60,                                      // RTS
};
const uint8_t k_far[] = {                      // $01:9000
    0x8B,                                      // PHB
    0x4B,                                      // PHK
    0xAB,                                      // PLB
    0xAD, 0x00, 0xA0,                          // LDA $A000
    0xAB,                                      // PLB
    0x6B,                                      // RTL
};
// clang-format on

uint8_t flat_read(void* context, uint32_t a) {
    return static_cast<const uint8_t*>(context)[a & 0xFFFFFF];
}

void flat_write(void* context, uint32_t a, uint8_t v) {
    static_cast<uint8_t*>(context)[a & 0xFFFFFF] = v;
}

// The interpreter bridge's hooks take only I/O words; everything else comes back declined.
bool decline_read16(void*, uint32_t, uint32_t, uint16_t*) { return false; }
bool decline_write16(void*, uint32_t, uint32_t, uint16_t, bool) { return false; }

void run(benchmark::State& state, bool hooks) {
    std::vector<uint8_t> memory(1u << 24);
    auto place = [&memory](uint32_t a, const uint8_t* bytes, size_t n) {
        for (size_t i = 0; i < n; i++)
            memory[a + i] = bytes[i];
    };
    place(0x008000, k_main, sizeof k_main);
    place(0x008040, k_sub, sizeof k_sub);
    place(0x019000, k_far, sizeof k_far);
    const uint8_t pointers[] = {0x00, 0x30, 0, 0, 0x00, 0x10, 0x7F}; // $10: $3000, $14: $7F:1000
    place(0x000010, pointers, sizeof pointers);

    Cpu65816 cpu{};
    cpu.context = memory.data();
    cpu.read8 = flat_read;
    cpu.write8 = flat_write;
    if (hooks) {
        cpu.read16 = decline_read16;
        cpu.write16 = decline_write16;
    }
    cpu.flag_m = cpu.flag_x = 1;
    cpu.S = 0x1FFF;
    cpu.DB = 0x7E;
    cpu.PC = 0x8000;

    constexpr int k_batch = 10000;
    for (auto _ : state) {
        for (int i = 0; i < k_batch; i++)
            cpu65816_step(&cpu);
        benchmark::DoNotOptimize(cpu.A);
    }
    state.counters["insn/s"] =
        benchmark::Counter(double(state.iterations()) * k_batch, benchmark::Counter::kIsRate);
}

void BM_Cpu65816FlatMemory(benchmark::State& state) { run(state, false); }
void BM_Cpu65816FlatMemoryDecliningHooks(benchmark::State& state) { run(state, true); }

BENCHMARK(BM_Cpu65816FlatMemory);
BENCHMARK(BM_Cpu65816FlatMemoryDecliningHooks);

} // namespace
