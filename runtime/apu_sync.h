// The CPU side's view of the APU ports: synchronisation, hooks and the port journal.
#pragma once

#include "runtime/types.h"

bool rt_apu_master_clock_mode();
// Brings the APU up to the CPU's time before a port access.
void rt_apu_sync_port(u16 address);
void rt_apu_port_write(u16 address, u8 value);
// Offers a port byte the CPU reads to the read hooks; returns the byte to use.
u8 rt_apu_port_read_hooks(u16 address, u8 value);
void rt_port_log(u8 reg, char direction, u8 value);
