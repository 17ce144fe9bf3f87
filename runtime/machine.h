// Construction of the console from a loaded ROM image.
#pragma once

#include "runtime/types.h"

struct Machine;

// Builds the machine the image's internal header names and makes it the running one
// (g_machine, g_ppu, g_dma, g_sram).  A 512-byte copier header is skipped.  Null, with a
// "[machine] ..." line on standard error, when the image names no board this build has.
Machine* machine_build(const u8* rom, u64 size);
