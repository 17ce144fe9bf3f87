#include "coprocessors/cx4.h"

u8 cx4_cpu_read(Cx4*, u16) { return 0; }
void cx4_cpu_write(Cx4*, u16, u8) {}
bool cx4_busy(Cx4*) { return false; }
u8 cx4_cpu_read_vector(Cx4*, u16) { return 0; }
const u8* cx4_ram_pointer(Cx4*, u16) { return nullptr; }
void cx4_sync(Cx4*, u64) {}
void cx4_reset(Cx4*) {}
void cx4_serialize(Cx4*, StateStream*) {}
u8 cx4_irq_line(Cx4*) { return 0; }
void cx4_stream_clock(Cx4*, StateStream*) {}
