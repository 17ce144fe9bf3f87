// What the program runs on and what is loaded into it, for reports.  Every call here is safe
// inside a signal handler: plain system calls into caller-owned or fixed storage.
#pragma once

#include <cstddef>
#include <cstdint>

struct SystemFacts {
    const char* platform; // "linux"
    unsigned version_major, version_minor, version_patch;
    unsigned arch; // processor architecture code: 9 x86-64, 12 ARM64, 0 x86, 0xFFFF other
    unsigned long cpus;
    char cpu_brand[64];
    unsigned long long ram_total_mb, ram_avail_mb;
};
void platform_system_facts(SystemFacts* out);

uint64_t platform_monotonic_ns();
// Seconds since 1970.
int64_t platform_wall_seconds();
// The running executable's modification time in seconds since 1970, 0 when unknown.
uint32_t platform_executable_time();

struct LoadedModule {
    uint64_t base;
    uint64_t size;
    char path[512];
};
// Calls visit for each file mapped into the process, in address order, at most max_modules
// times.  False when the process map cannot be read.
bool platform_loaded_modules(void (*visit)(const LoadedModule* module, void* context),
                             void* context, int max_modules);

// Makes the first backtrace cheap and allocation-free (the unwinder loads lazily).
void platform_backtrace_prepare();
// Writes the calling thread's stack, one frame a line, to an open file descriptor.
void platform_backtrace_to_fd(int fd);
