#include "coprocessors/sdd1.h"

i32 sdd1_map_mmc(Sdd1*, u32) { return -1; }
i32 sdd1_map_lorom(Sdd1*, u8, u16) { return -1; }
u8 sdd1_read_register(Sdd1*, u16) { return 0; }
void sdd1_write_register(Sdd1*, u16, u8) {}
bool sdd1_cpu_read_decompressed(Sdd1*, u32, u8*) { return false; }
u8 sdd1_rom_read(Sdd1*, u32) { return 0; }
void sdd1_watch_dma_register(Sdd1*, u16, u8) {}
void sdd1_reset(Sdd1*) {}
void sdd1_serialize(Sdd1*, StateStream*) {}
void sdd1_dma_arm(Sdd1*, u8, u32, u16) {}
bool sdd1_channel_armed(Sdd1*, u8) { return false; }
u8 sdd1_dma_read(Sdd1*, u8) { return 0; }
