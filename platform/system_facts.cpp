/*
 * Collects facts about the machine and the running process from uname, sysconf, sysinfo, CPUID,
 * the clocks and /proc. The queries do not depend on each other, and one that fails leaves its
 * result zero, empty or false without stopping the rest. The last two functions walk the stack for
 * a backtrace written straight to a file descriptor.
 */
#include "platform/system_facts.h"

#include "platform/thread_capture.h"

#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

// Moves p past the digits it reads and gives 0 when there are none. The caller steps over the
// dots, so a release of "6.8.0-41" yields 6, 8 and 0 and stops at the dash.
unsigned parse_number(const char*& p) {
    unsigned v = 0;
    while (*p >= '0' && *p <= '9')
        v = v * 10 + unsigned(*p++ - '0');
    return v;
}

void read_cpu_brand(char* out, size_t capacity) {
    out[0] = '\0';
#if defined(__x86_64__) || defined(__i386__)
    unsigned regs[12];
    unsigned a, b, c, d;
    // The brand text spans leaves 0x80000002 to 0x80000004, 16 bytes each, so the CPU must report
    // the last of them; otherwise out stays empty.
    if (!__get_cpuid(0x80000000u, &a, &b, &c, &d) || a < 0x80000004u) return;
    for (unsigned leaf = 0; leaf < 3; ++leaf)
        __get_cpuid(0x80000002u + leaf, &regs[leaf * 4], &regs[leaf * 4 + 1], &regs[leaf * 4 + 2],
                    &regs[leaf * 4 + 3]);
    char brand[49];
    std::memcpy(brand, regs, 48);
    brand[48] = '\0';
    // The text may be padded with spaces, so both ends are trimmed before it is cut to the
    // capacity, which must be at least 1.
    const char* start = brand;
    while (*start == ' ')
        ++start;
    size_t n = std::strlen(start);
    while (n > 0 && start[n - 1] == ' ')
        --n;
    if (n >= capacity) n = capacity - 1;
    std::memcpy(out, start, n);
    out[n] = '\0';
#else
    (void)capacity;
#endif
}

} // namespace

void platform_system_facts(SystemFacts* out) {
    *out = SystemFacts{};
    out->platform = "linux";
    struct utsname u;
    if (uname(&u) == 0) {
        const char* p = u.release;
        out->version_major = parse_number(p);
        if (*p == '.') ++p;
        out->version_minor = parse_number(p);
        if (*p == '.') ++p;
        out->version_patch = parse_number(p);
    }
#if defined(__x86_64__)
    out->arch = 9;
#elif defined(__aarch64__)
    out->arch = 12;
#elif defined(__i386__)
    out->arch = 0;
#else
    out->arch = 0xFFFF;
#endif
    const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    out->cpus = cpus > 0 ? (unsigned long)cpus : 0;
    read_cpu_brand(out->cpu_brand, sizeof out->cpu_brand);
    struct sysinfo info;
    if (sysinfo(&info) == 0) {
        const unsigned long long unit = info.mem_unit ? info.mem_unit : 1;
        // sysinfo counts in blocks of mem_unit bytes. The product is taken before the shift:
        // 4194304 blocks of 4096 bytes give 16384 MB.
        out->ram_total_mb = (unsigned long long)info.totalram * unit >> 20;
        out->ram_avail_mb = ((unsigned long long)info.freeram + info.bufferram) * unit >> 20;
    }
}

uint64_t platform_monotonic_ns() {
    struct timespec ts;
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return 0;
    return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

int64_t platform_wall_seconds() {
    struct timespec ts;
    if (clock_gettime(CLOCK_REALTIME, &ts) != 0) return 0;
    return int64_t(ts.tv_sec);
}

uint32_t platform_executable_time() {
    struct stat st;
    if (stat("/proc/self/exe", &st) != 0) return 0;
    return uint32_t(st.st_mtime);
}

// Joins neighbouring mappings of one file into a single module. A module is reported only when a
// different path appears, so the last one is visited after the loop. The record passed to visit is
// a local that gets overwritten, so the visitor must copy what it keeps.
bool platform_loaded_modules(void (*visit)(const LoadedModule*, void*), void* context,
                             int max_modules) {
    const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    LoadedModule current{};
    bool have = false;
    int listed = 0;
    char chunk[4096], line[1024];
    size_t line_len = 0;
    auto finish_line = [&]() {
        line[line_len] = '\0';
        line_len = 0;
        // "start-end perms offset dev inode   path"
        const char* p = line;
        auto hex = [&p]() {
            uint64_t v = 0;
            for (;; ++p) {
                const char c = *p;
                const int d = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                     : -1;
                if (d < 0) break;
                v = v << 4 | unsigned(d);
            }
            return v;
        };
        const uint64_t start = hex();
        if (*p++ != '-') return;
        const uint64_t end = hex();
        // Skips perms, offset, dev and inode. The rest of the line is the path, which may itself
        // contain spaces.
        for (int field = 0; field < 4 && *p; ++field) {
            while (*p == ' ')
                ++p;
            while (*p && *p != ' ')
                ++p;
        }
        while (*p == ' ')
            ++p;
        if (*p != '/') return; // anonymous memory, stacks and the like
        if (have && std::strcmp(current.path, p) == 0) {
            // The size runs from the first mapping's start to this one's end, gaps included:
            // 0x1000-0x2000 then 0x3000-0x5000 gives 0x4000.
            current.size = end - current.base;
            return;
        }
        if (have && listed < max_modules) {
            visit(&current, context);
            ++listed;
        }
        current = LoadedModule{};
        current.base = start;
        current.size = end - start;
        std::strncpy(current.path, p, sizeof current.path - 1);
        have = true;
    };
    // A read can end in the middle of a line, so line and line_len carry over to the next chunk.
    // Characters beyond 1023 in a line are dropped, leaving room for the terminator.
    for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) {
        for (ssize_t i = 0; i < n; ++i) {
            if (chunk[i] == '\n')
                finish_line();
            else if (line_len + 1 < sizeof line)
                line[line_len++] = chunk[i];
        }
    }
    if (line_len) finish_line();
    close(fd);
    if (have && listed < max_modules) visit(&current, context);
    return true;
}

void platform_backtrace_prepare() {
    void* frames[2];
    platform_stack_walk(frames, 2);
}

void platform_backtrace_to_fd(int fd) {
    void* frames[64];
    const int n = platform_stack_walk(frames, 64);
    // Unlike backtrace_symbols, this writes directly to fd without calling malloc, so it can still
    // work when the heap is damaged.
    backtrace_symbols_fd(frames, n, fd);
}
