// The automation script (--script).
#pragma once

#include "runtime/types.h"

bool host_script_load(const char* path);
// An `until` timed out or a line was malformed: the run ends with 3.
bool host_script_failed();
// Once per run frame: the script's controller bits for this frame.
u32 host_script_step();
bool host_script_ended();
bool host_script_timed_out();
// Bit 0 when a press uses player 1, bit 1 player 2.
u32 host_script_connection_bits();
// The forced WRAM pokes, before and after every frame.
void host_apply_wram_pokes();
