/*
 * Keeps a short history of host messages and turns it, with facts about the build, the system, SDL
 * and the loaded modules, into JSON for the run report. Messages pass through breadcrumb_log into
 * a fixed ring under one spin lock and are echoed to stderr; the report code later reads the ring
 * back under the same lock. Once a crash is marked, waiting for that lock is bounded and stdio is
 * left alone, so a failing thread can still log and report. The section writers leave a trailing
 * comma, so the caller must write another member after them.
 */
#include "services/crash_report.h"

#include "platform/safe_format.h"
#include "platform/sdl3_compat.h"
#include "platform/system_facts.h"
#include "runtime/host_link.h"
#include "services/report_writer.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

struct BreadcrumbState {
    Breadcrumb ring[kBreadcrumbRing];
    // Counts messages rather than naming a slot: the slot is this modulo kBreadcrumbRing, so index
    // 165 lands in slot 5 and overwrites the older message there.
    u32 write_index;
    u64 time_base_ns;
    bool has_time_base;
    // Kept outside the ring so that later messages cannot push it out; a second fatal message
    // replaces it.
    char fatal[512];
    bool has_fatal;
};

BreadcrumbState g_crumbs;
// A spin lock: usable from the audio thread and, bounded, from a crash handler.
std::atomic_flag g_crumb_lock = ATOMIC_FLAG_INIT;
// Set by crash_set_in_progress and not cleared here. Atomic because other threads may read it
// while one is crashing.
std::atomic<bool> g_crash_in_progress{false};

char g_game[64] = "unknown";
char g_version[64] = "dev";

// Takes the lock; during a crash it gives up after a while rather than wait for a holder
// that may be the crashed thread itself.
bool lock_crumbs() {
    // Read once on entry, so the bound applies to calls made after the crash was marked.
    const bool crashing = g_crash_in_progress.load();
    for (long spins = 0; g_crumb_lock.test_and_set(std::memory_order_acquire); ++spins)
        if (crashing && spins > 1000000) return false;
    return true;
}
// Takes the result of lock_crumbs: after a wait that gave up, the lock still belongs to another
// holder and must not be released here.
void unlock_crumbs(bool held) {
    if (held) g_crumb_lock.clear(std::memory_order_release);
}

// Keeps at most capacity - 1 characters and always ends them with a null, so capacity must be at
// least 1. A null text gives an empty string.
void copy_text(char* out, size_t capacity, const char* text) {
    size_t n = 0;
    for (; text && text[n] && n + 1 < capacity; ++n)
        out[n] = text[n];
    out[n] = '\0';
}

// Goes straight to the descriptor, since stdio's own lock may be held when a crash strikes.
// Partial writes are continued and interrupted ones retried; any other failure drops the rest
// silently.
void write_stderr(const char* text, size_t n) {
    while (n > 0) {
        const ssize_t w = write(2, text, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        text += w;
        n -= size_t(w);
    }
}

void log_message(const char* message) {
    const u64 now = platform_monotonic_ns();
    const bool held = lock_crumbs();
    if (!g_crumbs.has_time_base) {
        g_crumbs.time_base_ns = now;
        g_crumbs.has_time_base = true;
    }
    // Whole milliseconds since the first message, which sets the base itself and so gets 0. A
    // value of 12345 is printed below as +12.345s.
    const u32 t_ms = u32((now - g_crumbs.time_base_ns) / 1000000u);
    Breadcrumb& slot = g_crumbs.ring[g_crumbs.write_index % kBreadcrumbRing];
    slot.t_ms = t_ms;
    copy_text(slot.message, sizeof slot.message, message);
    ++g_crumbs.write_index;
    // Released before the output, so a slow stderr does not hold up other threads that log.
    unlock_crumbs(held);

    // Large enough for the longest line: a prefix of up to 21 characters, 191 of message and the
    // newline make 213.
    char line[256];
    const size_t n =
        safe_format(line, sizeof line, "[host +%u.%03us] %s\n", t_ms / 1000, t_ms % 1000, message);
    // Flushing first keeps this line in order with text still buffered in stdio. During a crash it
    // is skipped, because the flush could wait for a lock the failed thread holds.
    if (!g_crash_in_progress.load()) {
        std::fflush(stdout);
        std::fflush(stderr);
    }
    write_stderr(line, n);
}

// "%Y%m%d_%H%M%S" of now, in UTC.
void utc_stamp(char* out, size_t capacity) {
    const UtcTime t = utc_from_seconds(platform_wall_seconds());
    safe_format(out, capacity, "%04d%02d%02d_%02d%02d%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
}

// Creates "./<prefix>_<stamp><ext>", or a numbered sibling when a crash in the same second
// already took that name.  The descriptor, or -1.
int create_dated_file(const char* prefix, const char* ext, char* path, size_t capacity) {
    char stamp[32];
    utc_stamp(stamp, sizeof stamp);
    // The first name has no number, the second ends in _2 and the last in _99; after that the
    // function gives up.
    for (int n = 1; n < 100; ++n) {
        if (n == 1)
            safe_format(path, capacity, "./%s_%s%s", prefix, stamp, ext);
        else
            safe_format(path, capacity, "./%s_%s_%d%s", prefix, stamp, n, ext);
        const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a name already taken leads to another try, and O_EXCL is what makes open report
        // that instead of reusing the file. Other errors return -1 at once.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Travels through the untyped context of platform_loaded_modules; count tells write_module whether
// a comma is due before the entry.
struct ModuleListing {
    ReportWriter* w;
    int count;
};

void write_module(const LoadedModule* m, void* context) {
    ModuleListing* listing = static_cast<ModuleListing*>(context);
    report_printf(listing->w, "%s\n    {\"base\": %llu, \"size\": %lu, \"path\": \"",
                  listing->count ? "," : "", (unsigned long long)m->base, (unsigned long)m->size);
    report_json_text(listing->w, m->path, 1024);
    report_puts(listing->w, "\"}");
    ++listing->count;
}

} // namespace

void breadcrumb_log(const char* format, ...) {
    char message[192];
    va_list args;
    va_start(args, format);
    safe_vformat(message, sizeof message, format, args);
    va_end(args);
    log_message(message);
}

void breadcrumb_set_fatal(const char* message) {
    const bool held = lock_crumbs();
    copy_text(g_crumbs.fatal, sizeof g_crumbs.fatal, message ? message : "(null)");
    g_crumbs.has_fatal = true;
    // Must come before breadcrumb_log, which takes the same lock: it is not recursive, and outside
    // a crash the thread would wait for itself forever.
    unlock_crumbs(held);
    breadcrumb_log("FATAL: %s", message ? message : "(null)");
}

bool breadcrumb_has_fatal() { return g_crumbs.has_fatal; }

void host_report_set_build(const char* game, const char* version) {
    // A null argument keeps the earlier value, at first "unknown" or "dev".
    if (game) copy_text(g_game, sizeof g_game, game);
    if (version) copy_text(g_version, sizeof g_version, version);
    breadcrumb_log("host_report: %s %s", g_game, g_version);
}

void crash_set_in_progress() { g_crash_in_progress.store(true); }
bool crash_in_progress() { return g_crash_in_progress.load(); }

void report_write_build(ReportWriter* w) {
    report_puts(w, "  \"build\": {\"game\": \"");
    report_json_text(w, g_game, 128);
    report_puts(w, "\", \"version\": \"");
    report_json_text(w, g_version, 128);
    report_printf(w, "\", \"pe_timestamp\": %u},\n", platform_executable_time());
}

void report_write_os(ReportWriter* w) {
    SystemFacts f;
    platform_system_facts(&f);
    report_printf(w,
                  "  \"os\": {\"platform\": \"%s\", \"version\": \"%u.%u.%u\", \"arch\": %u, "
                  "\"cpus\": %lu, \"cpu_brand\": \"",
                  f.platform, f.version_major, f.version_minor, f.version_patch, f.arch, f.cpus);
    report_json_text(w, f.cpu_brand, 128);
    report_printf(w, "\", \"ram_total_mb\": %llu, \"ram_avail_mb\": %llu},\n", f.ram_total_mb,
                  f.ram_avail_mb);
}

void report_write_sdl(ReportWriter* w) {
    SdlFacts s;
    sdl3_facts(&s);
    report_printf(
        w, "  \"sdl\": {\"compiled\": \"%u.%u.%u\", \"linked\": \"%u.%u.%u\", \"video_driver\": \"",
        s.compiled_major, s.compiled_minor, s.compiled_patch, s.linked_major, s.linked_minor,
        s.linked_patch);
    report_json_text(w, s.video_driver, 64);
    report_puts(w, "\", \"audio_driver\": \"");
    report_json_text(w, s.audio_driver, 64);
    report_puts(w, "\"},\n");
}

void report_write_modules(ReportWriter* w) {
    report_puts(w, "  \"modules\": [");
    ModuleListing listing{w, 0};
    platform_loaded_modules(write_module, &listing, 256);
    report_puts(w, "\n  ],\n");
}

void report_write_breadcrumbs(ReportWriter* w) {
    // Held until the whole section is written, so the ring cannot change underneath. Nothing
    // called in between may log a breadcrumb, or it would wait on this lock.
    const bool held = lock_crumbs();
    const u32 written = g_crumbs.write_index;
    const u32 count = written < u32(kBreadcrumbRing) ? written : u32(kBreadcrumbRing);
    report_printf(w, "  \"breadcrumbs\": {\"write_idx\": %u, \"events\": [", written);
    for (u32 i = 0; i < count; ++i) {
        // Walks from the oldest surviving message to the newest. With 200 written, count is 160
        // and the walk runs from index 40 (slot 40) to index 199 (slot 39).
        const Breadcrumb& b = g_crumbs.ring[(written - count + i) % kBreadcrumbRing];
        report_printf(w, "%s\n    {\"t_ms\": %u, \"msg\": \"", i ? "," : "", b.t_ms);
        report_json_text(w, b.message, 384);
        report_puts(w, "\"}");
    }
    report_puts(w, "\n  ]},\n");
    if (g_crumbs.has_fatal) {
        report_puts(w, "  \"fatal\": \"");
        report_json_text(w, g_crumbs.fatal, 1024);
        report_puts(w, "\",\n");
    }
    unlock_crumbs(held);
}

void report_write_host_sections(ReportWriter* w) {
    report_write_build(w);
    report_write_os(w);
    report_write_sdl(w);
    report_write_modules(w);
    report_write_breadcrumbs(w);
}

void report_write_disabled_probes(ReportWriter* w) {
    static const char text[] = "  \"ppu_frames\": {\"disabled\":true,\"snaps\":[]},\n"
                               "  \"wram_probes\": {\"disabled\":true},\n"
                               "  \"dma_events\": {\"disabled\":true,\"events\":[]},\n";
    // sizeof includes the closing null, which must stay out of the report.
    report_write(w, text, sizeof text - 1);
}

const char* crash_preserve_report(const char* report_path) {
    static char copy_path[768];
    const int in = open(report_path, O_RDONLY | O_CLOEXEC);
    if (in < 0) return nullptr;
    // Created only after the source has opened, so a missing report leaves no empty copy behind.
    const int out = create_dated_file("crash_report", ".json", copy_path, sizeof copy_path);
    if (out < 0) {
        close(in);
        return nullptr;
    }
    char block[4096];
    bool ok = true;
    for (ssize_t n; ok && (n = read(in, block, sizeof block)) != 0;) {
        if (n < 0) {
            // An interrupted read goes round again; any other error ends the loop with ok false.
            ok = errno == EINTR;
            continue;
        }
        // A short write counts as a failure, and the caller then gets null.
        ok = write(out, block, size_t(n)) == n;
    }
    close(in);
    close(out);
    return ok ? copy_path : nullptr;
}

const char* crash_write_minidump(const void* signal_info) {
    static char path[768];
    const int fd = create_dated_file("crash_backtrace", ".txt", path, sizeof path);
    if (fd < 0) return nullptr;
    char line[256];
    if (const siginfo_t* info = static_cast<const siginfo_t*>(signal_info)) {
        const size_t n = safe_format(line, sizeof line, "signal %d (code %d) at address %p\n",
                                     info->si_signo, info->si_code, info->si_addr);
        // If the signal line cannot be written in full, the file is removed rather than left
        // without it.
        if (write(fd, line, n) != ssize_t(n)) {
            close(fd);
            unlink(path);
            return nullptr;
        }
    }
    platform_backtrace_to_fd(fd);
    close(fd);
    breadcrumb_log("backtrace written: %s", path);
    return path;
}

void crash_test_tick() {
    static const char* mode = [] {
        const char* v = std::getenv("KORVATH_CRASH_TEST");
        return v ? v : "";
    }();
    static int frames = 0;
    // The counter moves only in die mode, because the mode is tested first. The 120th call fires
    // and the calls before it return here.
    if (std::strcmp(mode, "die") != 0 || ++frames != 120) return;
    breadcrumb_log("KORVATH_CRASH_TEST firing (mode=%s)", mode);
    host_fatal_error("KORVATH_CRASH_TEST=die drill");
}
