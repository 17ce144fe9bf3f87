// Text formatting that is safe inside a signal handler: no allocation, no locks, no locale.
// It formats everything printf does as the C library does in the "C" locale (narrow text is
// UTF-8): the flags - + space # 0 (' and I change nothing), widths and precisions written or
// taken with *, positions ("%2$s", "*3$"), the lengths hh h l ll q j z Z t L, and the
// conversions d i o u x X c C s S p n m % and f F e E g G a A, floating point exactly rounded
// (ties to even).  A conversion it does not know is copied as written and takes no argument.
// Formats with positions may name up to 64 arguments.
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
