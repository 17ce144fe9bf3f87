// S-DD1 interface used by the cartridge, the bus and DMA.
// The chip itself comes with its own unit; until then a cartridge never carries one, and the
// entry points below answer as an absent chip would.
#pragma once

#include "runtime/types.h"

struct StateStream;
struct Sdd1;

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
void sdd1_serialize(Sdd1* sdd1, StateStream* stream);
// DMA path: a channel whose source is in banks $C0 and up is armed when its transfer
// starts; an armed channel's bytes then come from the decompressor.
void sdd1_dma_arm(Sdd1* sdd1, u8 channel, u32 source24, u16 size);
bool sdd1_channel_armed(Sdd1* sdd1, u8 channel);
u8 sdd1_dma_read(Sdd1* sdd1, u8 channel);
