// Chip cycles per second of the Cx4 running a loop of arithmetic, shifts, multiplies and
// data-RAM traffic out of its cache, one frame of master time per iteration.
#include "coprocessors/cx4.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

void Cx4Frame(benchmark::State& state) {
    std::vector<u8> rom(0x10000, 0);
    const u16 program[] = {
        0x6401, 0xE060, // LD A, #1; ST A -> GPR0
        0x8060, 0xDC03, // loop: ADD A, GPR0; SHL 3
        0x9C07, 0xCC02, // MUL #7; ASR 2
        0xE00C, 0xEC10, // ST A -> RAM; WRRAM byte 0 to DPR + $10
        0x6C10, 0xAC55, // RDRAM byte 0; XOR #$55
        0x0802,         // JMP loop
    };
    for (size_t k = 0; k < std::size(program); ++k) {
        rom[2 * k] = u8(program[k]);
        rom[2 * k + 1] = u8(program[k] >> 8);
    }
    auto chip = std::make_unique<Cx4>();
    Cx4* c = chip.get();
    c->rom_bytes = rom.data();
    c->rom_size = u32(rom.size());
    cx4_reset(c, 0);
    cx4_cpu_write(c, 0x7F50, 0);
    cx4_cpu_write(c, 0x7F4A, 0x80);
    cx4_cpu_write(c, 0x7F4F, 0);
    u64 now = 0;
    for (auto _ : state) {
        now += 357368;
        cx4_sync(c, now);
    }
    benchmark::DoNotOptimize(c->a);
    state.SetItemsProcessed(i64(state.iterations()) * 357368 * kCx4ChipRatio / kCx4MasterRatio);
}
BENCHMARK(Cx4Frame);

} // namespace
