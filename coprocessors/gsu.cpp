#include "coprocessors/gsu.h"

u8 gsu_cpu_read_register(Gsu*, u16) { return 0; }
void gsu_cpu_write_register(Gsu*, u16, u8) {}
u8 gsu_cpu_read_ram(Gsu*, u32) { return 0; }
void gsu_cpu_write_ram(Gsu*, u32, u8) {}
u8 gsu_cpu_read_rom(Gsu*, u32) { return 0; }
void gsu_run_to(Gsu*, u64) {}
void gsu_reset(Gsu*) {}
void gsu_serialize(Gsu*, StateStream*) {}
u8 gsu_irq_line(Gsu*) { return 0; }
