// S-DD1: the memory controller of its board (four 1 MB ROM windows over banks $C0-$FF and a
// LoROM view below) and the decompressor that turns packed graphics into plain bytes while
// DMA or the CPU reads them.
#pragma once

#include "runtime/types.h"

#include <memory>

struct StateStream;

// One DMA channel's decompressed stream, started when the channel is armed.
struct Sdd1DmaStream {
    u8 armed;
    u32 source;    // 24-bit ROM address the stream starts at
    u32 input;     // where the decompressor stopped reading
    u32 remaining; // bytes the channel still moves
    u8 decompressed;
    std::unique_ptr<u8[]> buffer;
    u32 length;
    u32 position;
};

// What the chip overheard of a channel's registers, and the CPU-read stream built from it.
struct Sdd1CpuStream {
    u32 source; // $43x2-$43x4
    u16 size;   // $43x5-$43x6; 0 means 65536
    u8 active;
    std::unique_ptr<u8[]> buffer;
    u32 length;
    u32 position;
};

struct Sdd1 {
    u8 dma_enable;    // $4800
    u8 decomp_enable; // $4801; a channel's bit clears when its stream ends
    u8 bank[4];       // $4804-$4807, kept as value & $8F
    const u8* rom;
    u32 rom_size;
    Sdd1DmaStream dma[8];
    Sdd1CpuStream cpu[8];
};

// ROM offsets behind the memory controller's banks; -1 when it maps nothing there.
i32 sdd1_map_mmc(Sdd1* sdd1, u32 address24);
i32 sdd1_map_lorom(Sdd1* sdd1, u8 bank, u16 address);
u8 sdd1_read_register(Sdd1* sdd1, u16 address);
void sdd1_write_register(Sdd1* sdd1, u16 address, u8 value);
// True when the decompressor supplies the byte for this read.
bool sdd1_cpu_read_decompressed(Sdd1* sdd1, u32 address24, u8* value);
u8 sdd1_rom_read(Sdd1* sdd1, u32 address24);
void sdd1_watch_dma_register(Sdd1* sdd1, u16 address, u8 value);
void sdd1_reset(Sdd1* sdd1);
// The 118-byte block: the six registers, then each channel's arm record.
void sdd1_serialize(Sdd1* sdd1, StateStream* stream);
// DMA path: a channel whose source is in banks $C0 and up is armed when its transfer
// starts; an armed channel's bytes then come from the decompressor.
void sdd1_dma_arm(Sdd1* sdd1, u8 channel, u32 source24, u16 size);
bool sdd1_channel_armed(Sdd1* sdd1, u8 channel);
u8 sdd1_dma_read(Sdd1* sdd1, u8 channel);
