/*
 * Keeps two independent text logs of CPU writes, each in a function-local static that reads its
 * environment settings on first use and stays idle while its file is null. The call log runs as
 * enter, write, exit: wlog_enter snapshots the registers, the first wlog_write prints them as a
 * header, and wlog_exit closes the record. The address log needs no such bracket; it prints one
 * line per write in range and can end the process when a watched byte reaches a threshold.
 */
#include "runtime/write_log.h"

#include "runtime/cpu_state.h"
#include "runtime/env.h"
#include "runtime/frame.h"
#include "runtime/func_table.h"
#include "runtime/interp_bridge.h"
#include "services/coverage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct CallLog {
    bool set_up = false;
    std::FILE* file = nullptr;
    long long max_calls = 3;
    // Counts finished calls that wrote something; a call without writes leaves no trace and uses
    // up none of max_calls.
    int calls = 0;
    bool call_open = false;
    bool header_written = false;
    char name[80] = {};
    u16 a = 0, x = 0, y = 0;
    u8 m = 0, xf = 0, db = 0, pb = 0;
};

CallLog& call_log() {
    static CallLog log;
    if (!log.set_up) {
        log.set_up = true;
        if (const char* path = std::getenv("KORVATH_WLOG"); path && *path)
            log.file = std::fopen(path, "w");
        log.max_calls = rt_env_int("KORVATH_WLOG_MAXCALLS", 3);
    }
    return log;
}

struct AddressLog {
    bool set_up = false;
    std::FILE* file = nullptr;
    u32 lo = 0, hi = 0;
    long long cap = 2000000;
    long long lines = 0;
    bool halt_armed = false;
    u32 halt_address = 0, halt_min = 0;
};

AddressLog& address_log() {
    static AddressLog log;
    if (log.set_up) return log;
    log.set_up = true;
    const char* spec = std::getenv("KORVATH_WLOG_ADDR");
    char path[512] = {};
    unsigned lo = 0, hi = 0;
    // The format is lo:hi:path with hexadecimal bounds, such as 0100:01FF:out.txt. The scanset
    // runs to the end of the line, so the path may hold spaces and colons, and 511 leaves room for
    // the terminator.
    if (spec && std::sscanf(spec, "%x:%x:%511[^\n]", &lo, &hi, path) == 3 && path[0]) {
        log.file = std::fopen(path, "w");
        if (log.file) std::setvbuf(log.file, nullptr, _IONBF, 0);
        log.lo = lo;
        log.hi = hi;
    }
    log.cap = rt_env_int("KORVATH_WLOG_ADDR_CAP", 2000000);
    unsigned halt = 0, min = 0;
    if (const char* h = std::getenv("KORVATH_WLOG_ADDR_HALT");
        h && std::sscanf(h, "%x:%x", &halt, &min) == 2) {
        log.halt_armed = true;
        log.halt_address = halt;
        log.halt_min = min;
    }
    return log;
}

const char* func_name() { return g_rt_current_func ? g_rt_current_func : "?"; }

// The u16 cast wraps the sum inside bank 0: D=FFF0 plus offset 36 reads address 0026.
u8 dp8(u16 offset) { return cpu_read8(&g_cpu, 0, u16(g_cpu.D + offset)); }
u16 dp16(u16 offset) { return cpu_read16(&g_cpu, 0, u16(g_cpu.D + offset)); }

// p34 is printed as one six-digit value, so the byte at 36 is passed ahead of the word at 34. The
// arguments must keep the order of the format.
void write_register_state(std::FILE* f) {
    const CpuState& c = g_cpu;
    std::fprintf(
        f,
        " A=%04X X=%04X Y=%04X S=%04X D=%04X DB=%02X M=%u Xf=%u IPC=%06X p34=%02X%04X p38=%04X "
        "p3C=%04X p3E=%04X p42=%02X p46=%02X p4A=%02X p4E=%02X p52=%02X p53=%02X p54=%04X "
        "p56=%02X p57=%02X",
        c.A, c.X, c.Y, c.S, c.D, c.DB, unsigned(c.m), unsigned(c.x), interp_current_pc() & 0xFFFFFF,
        dp8(0x36), dp16(0x34), dp16(0x38), dp16(0x3C), dp16(0x3E), dp8(0x42), dp8(0x46), dp8(0x4A),
        dp8(0x4E), dp8(0x52), dp8(0x53), dp16(0x54), dp8(0x56), dp8(0x57));
}

void halt_test(const AddressLog& log, u8 bank, u16 address, u16 value, int width) {
    const i32 offset = cpu_wram_offset(bank, address);
    if (offset < 0) return;
    u32 tested;
    // A 16-bit write touches two bytes and either may be the watched one. With 0100 watched,
    // writing 1234 at 0100 tests 34, and at 00FF it tests 12.
    if (u32(offset) == log.halt_address)
        tested = width == 2 ? value & 0xFF : value;
    else if (width == 2 && u32(offset) + 1 == log.halt_address)
        tested = value >> 8;
    else
        return;
    if (tested < log.halt_min) return;
    std::fprintf(
        stderr,
        "[wlog_addr] HALT: write of %02X to g_ram[%04lX] at frame=%d func=%s IPC=%06X -- exiting "
        "for post-mortem\n",
        tested, (unsigned long)log.halt_address, int(g_frame_counter), func_name(),
        interp_current_pc() & 0xFFFFFF);
    if (CoverageRecentHook dump = coverage_recent_hook()) dump(512, stderr);
    std::fflush(nullptr);
    std::exit(42);
}

} // namespace

bool wlog_any() {
    // Decided once, so it stays true after the call log has closed its file. When the call log
    // opened, the test stops there and the address log is set up by its first wlog_addr_write.
    static const bool any = call_log().file || address_log().file;
    return any;
}

bool wlog_active() {
    const CallLog& log = call_log();
    return log.file && log.calls < log.max_calls;
}

void wlog_enter(const char* name) {
    CallLog& log = call_log();
    if (!log.file) return;
    // The first call after the limit closes the file; from then on the null file makes the
    // functions of this log return early.
    if (log.calls >= log.max_calls) {
        std::fclose(log.file);
        log.file = nullptr;
        return;
    }
    log.a = g_cpu.A;
    log.x = g_cpu.X;
    log.y = g_cpu.Y;
    log.m = g_cpu.m & 1;
    log.xf = g_cpu.x & 1;
    log.db = g_cpu.DB;
    log.pb = g_cpu.PB;
    std::snprintf(log.name, sizeof log.name, "%s", name ? name : "");
    log.call_open = true;
    log.header_written = false;
}

void wlog_write(u8 bank, u16 address, u16 value, int width) {
    CallLog& log = call_log();
    if (!log.file || !log.call_open) return;
    if (!log.header_written) {
        std::fprintf(log.file, "# CALL %d %s A=%04X X=%04X Y=%04X M=%d Xf=%d DB=%02X PB=%02X\n",
                     log.calls, log.name, log.a, log.x, log.y, log.m, log.xf, log.db, log.pb);
        log.header_written = true;
    }
    std::fprintf(log.file, "%02X:%04X=%0*X w%d\n", bank, address, width * 2, value, width);
}

void wlog_exit() {
    CallLog& log = call_log();
    if (!log.call_open) return;
    log.call_open = false;
    if (!log.file || !log.header_written) return;
    std::fprintf(log.file, "# EXIT %d A=%04X X=%04X Y=%04X M=%d Xf=%d DB=%02X\n", log.calls,
                 g_cpu.A, g_cpu.X, g_cpu.Y, g_cpu.m & 1, g_cpu.x & 1, g_cpu.DB);
    ++log.calls;
    std::fflush(log.file);
}

void wlog_addr_write(u8 bank, u16 address, u16 value, int width, const char* tag) {
    AddressLog& log = address_log();
    if (!log.file || address < log.lo || address > log.hi) return;
    if (log.lines >= log.cap) return;
    ++log.lines;
    std::fprintf(log.file, "f%-6d %02X:%04X=%0*X w%d %s%s%s", int(g_frame_counter), bank, address,
                 width * 2, value, width, func_name(), tag ? " via=" : "", tag ? tag : "");
    if (std::getenv("KORVATH_WLOG_STATE")) write_register_state(log.file);
    std::fputc('\n', log.file);
    // Tested after the line is written, so the log ends with the write that triggered the halt. A
    // write outside the range or past the cap has returned earlier and cannot halt.
    if (log.halt_armed) halt_test(log, bank, address, value, width);
}
