#include "coprocessors/sa1.h"

u8* sa1_cpu_map(Sa1*, u8, u16) { return nullptr; }
u8 sa1_cpu_read(Sa1*, u8, u16, u8 open_bus) { return open_bus; }
void sa1_cpu_write(Sa1*, u8, u16, u8) {}
void sa1_set_last_bus_address(Sa1*, u32) {}
void sa1_run_to(Sa1*, u64) {}
void sa1_reset(Sa1*) {}
void sa1_serialize(Sa1*, StateStream*) {}
bool sa1_cpu_irq_pending(Sa1*) { return false; }
