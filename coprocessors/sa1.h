// SA-1 interface used by the cartridge and the CPU side.
// The chip itself comes with its own unit; until then a cartridge never carries one, and the
// entry points below answer as an absent chip would.
#pragma once

#include "runtime/types.h"

struct StateStream;
struct Sa1;

u8* sa1_cpu_map(Sa1* sa1, u8 bank, u16 address);
u8 sa1_cpu_read(Sa1* sa1, u8 bank, u16 address, u8 open_bus);
void sa1_cpu_write(Sa1* sa1, u8 bank, u16 address, u8 value);
void sa1_set_last_bus_address(Sa1* sa1, u32 address24);
void sa1_run_to(Sa1* sa1, u64 master_time);
void sa1_reset(Sa1* sa1);
void sa1_serialize(Sa1* sa1, StateStream* stream);
// True when the SA-1 drives the main CPU's IRQ line.
bool sa1_cpu_irq_pending(Sa1* sa1);
