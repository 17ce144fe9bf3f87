// Environment switches of the machine.  Each caller reads its switch once and keeps it.
#pragma once

// Set, not empty and not starting with '0'.
bool rt_env_on(const char* name);
// Set at all (even empty).
bool rt_env_set(const char* name);
// The value parsed as an integer (decimal, 0x hexadecimal, leading 0 octal), else fallback.
long long rt_env_int(const char* name, long long fallback);
