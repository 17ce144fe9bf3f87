#include "runtime/frame.h"

#include "runtime/cpu_state.h"

u64 rt_cpu_cycles() {
    return g_cpu.master_cycles;
}
