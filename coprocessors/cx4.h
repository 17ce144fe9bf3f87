// Cx4 interface used by the cartridge and the CPU side.
// The chip itself comes with its own unit; until then a cartridge never carries one, and the
// entry points below answer as an absent chip would.
#pragma once

#include "runtime/types.h"

struct StateStream;
struct Cx4;

u8 cx4_cpu_read(Cx4* cx4, u16 address);
void cx4_cpu_write(Cx4* cx4, u16 address, u8 value);
bool cx4_busy(Cx4* cx4);
u8 cx4_cpu_read_vector(Cx4* cx4, u16 address);
// The chip's data RAM behind $6000-$7FFF, or null when the address is not in it.
const u8* cx4_ram_pointer(Cx4* cx4, u16 address);
void cx4_sync(Cx4* cx4, u64 master_time);
void cx4_reset(Cx4* cx4);
// The chip's last synchronised master time, carried after the save state's host block.
void cx4_stream_clock(Cx4* cx4, StateStream* stream);
void cx4_serialize(Cx4* cx4, StateStream* stream);
// The chip's IRQ line to the main CPU.
u8 cx4_irq_line(Cx4* cx4);
