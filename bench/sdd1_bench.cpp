// S-DD1 decompression: one armed DMA channel streams a whole 64 KB transfer, the largest a
// single DMA asks for in one go.
#include "coprocessors/sdd1.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void Sdd1DmaStream64K(benchmark::State& state) {
    // Any bytes decode; a noisy stream keeps every context and code length busy.
    std::vector<u8> rom(0x100000);
    u32 x = 12345;
    for (u8& b : rom) {
        x = x * 1103515245u + 12345u;
        b = u8(x >> 24);
    }
    rom[0] = u8(state.range(0)); // header: bitplane type and context kind
    Sdd1 sdd1{};
    sdd1.rom = rom.data();
    sdd1.rom_size = u32(rom.size());
    sdd1_reset(&sdd1);
    for (auto _ : state) {
        sdd1_write_register(&sdd1, 0x4800, 1);
        sdd1_write_register(&sdd1, 0x4801, 1);
        sdd1_dma_arm(&sdd1, 0, 0xC00000, 0);
        u32 sum = 0;
        while (sdd1_channel_armed(&sdd1, 0))
            sum += sdd1_dma_read(&sdd1, 0);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 0x10000);
}
BENCHMARK(Sdd1DmaStream64K)->Arg(0x80)->Arg(0xC0);

} // namespace
