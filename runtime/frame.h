// The runtime around one guest frame.
#pragma once

#include "runtime/types.h"

// The CPU's clock: the master cycles of g_cpu.
u64 rt_cpu_cycles();
