// Debugging write logs fed by the CPU-side writes: one follows what a chosen recompiled
// routine writes, the other every write to a 16-bit address range.  Both set themselves up
// from the environment on first use.
#pragma once

#include "runtime/types.h"

// Either log was opened: both set themselves up on the first call.  Writers skip both when
// it is false, as it is without the environment settings.
bool wlog_any();
// The call write log is open and may log more calls.
bool wlog_active();
void wlog_enter(const char* name);
void wlog_write(u8 bank, u16 address, u16 value, int width);
void wlog_exit();
// Ignores writes outside the configured range; tag may be null.
void wlog_addr_write(u8 bank, u16 address, u16 value, int width, const char* tag);
