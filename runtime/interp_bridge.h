// The bridge between interpreted and recompiled guest code, as the CPU side sees it.
#pragma once

#include "runtime/types.h"

// True while interpreted code runs (not during its calls into recompiled functions).
bool interp_bridge_running();
// The cycle offset of the running instruction's latest I/O access at this address (address
// + 1: of the following byte); otherwise the fallback.
u32 interp_access_offset(u16 address, u32 fallback);
// The interpreter's current program counter, for diagnostics.
u32 interp_current_pc();
