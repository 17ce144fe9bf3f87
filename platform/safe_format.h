// Text formatting that is safe inside a signal handler: no allocation, no locks, no locale.
// It understands the printf subset the program's reports and logs use: flags '-' and '0',
// a width, a precision, the lengths l, ll and z, and the conversions d i u x X s c f p %.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

// Writes at most capacity - 1 characters and a NUL; returns the characters written.
size_t safe_vformat(char* out, size_t capacity, const char* format, va_list args);
size_t safe_format(char* out, size_t capacity, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// A UTC calendar time from seconds since 1970, without the C library's time-zone state.
struct UtcTime {
    int year, month, day, hour, minute, second;
};
UtcTime utc_from_seconds(int64_t seconds);
