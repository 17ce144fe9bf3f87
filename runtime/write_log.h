// Write logs: per-call logs of recompiled functions' writes, and an address-range log.
#pragma once

#include "runtime/types.h"

// The call write log is open and a call is being logged.
bool wlog_active();
void wlog_write(u8 bank, u16 address, u16 value, int width);
// Sets itself up from the environment on first use; ignores writes outside its range.
void wlog_addr_write(u8 bank, u16 address, u16 value, int width, const char* tag);
