// The automation script (--script): presses, waits, state slots, WRAM pokes and checks,
// dumps and the end of the run, one entry after another, stepped once per run frame.
#pragma once

#include "runtime/types.h"

// Entry kinds (flags of the first field); a press entry carries only controller bits.
constexpr u32 kScriptHostCommand = 0x01000000; // with a command id, or turbo (bit 0 = on)
constexpr u32 kScriptQuit = 0x02000000;
constexpr u32 kScriptDump = 0x04000000;
constexpr u32 kScriptUntil = 0x08000000;
constexpr u32 kScriptReset = 0x10000000;
constexpr u32 kScriptForcedPoke = 0x20000000;
constexpr u32 kScriptPoke = 0x40000000;
constexpr u32 kScriptState = 0x80000000; // slot in the low bits
constexpr int kScriptLineMax = 255;
constexpr int kScriptStateSlots = 20;
constexpr i32 kScriptDefaultTimeout = 36000;

// Reads the script; a file that cannot be opened or a malformed line ends the run at its
// first frame with exit code 3 (false).
bool host_script_load(const char* path);
// Forgets the script, its forced pokes and every flag.
void host_script_clear();
// An `until` timed out or the script could not be used: the run ends with 3.
bool host_script_failed();
// Once per run frame: the script's controller bits for this frame.
u32 host_script_step();
bool host_script_ended();
bool host_script_timed_out();
// Bit 0 when a press uses player 1, bit 1 player 2.
u32 host_script_connection_bits();
// Controller bits of names such as "a", "p2:start" or "a+b,start|x"; unknown names give
// none and say so.
u32 host_script_buttons(const char* text);
// The forced WRAM pokes, before and after every frame.
void host_apply_wram_pokes();
