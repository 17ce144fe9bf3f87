// SuperFX (GSU) interface used by the cartridge.
// The chip itself comes with its own unit; until then a cartridge never carries one, and the
// entry points below answer as an absent chip would.
#pragma once

#include "runtime/types.h"

struct StateStream;
struct Gsu;

u8 gsu_cpu_read_register(Gsu* gsu, u16 address);
void gsu_cpu_write_register(Gsu* gsu, u16 address, u8 value);
u8 gsu_cpu_read_ram(Gsu* gsu, u32 offset);
void gsu_cpu_write_ram(Gsu* gsu, u32 offset, u8 value);
u8 gsu_cpu_read_rom(Gsu* gsu, u32 offset);
void gsu_run_to(Gsu* gsu, u64 master_time);
void gsu_reset(Gsu* gsu);
void gsu_serialize(Gsu* gsu, StateStream* stream);
// The GSU's IRQ line to the main CPU (raised at STOP, cleared by reading $3031).
u8 gsu_irq_line(Gsu* gsu);
