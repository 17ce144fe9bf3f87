// MSU-1 registers at $2000-$2007.
#pragma once

#include "runtime/types.h"

bool msu1_active();
u8 msu1_read(u16 address);
void msu1_write(u16 address, u8 value);
