#include "platform/thread_capture.h"

#include "platform/safe_format.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>
#include <unwind.h>

namespace {

// Far from the low real-time signals that libraries take for themselves.
int capture_signal() { return SIGRTMAX - 3; }
constexpr uint64_t kAnswerWaitNs = 300'000'000;
// Any thread blocks every signal for a moment while it starts a thread or a process; one
// that still blocks the capture signal after this long counts as deaf.
constexpr uint64_t kDeafAfterNs = 50'000'000;
constexpr int kMaxThreads = 512;

const char* g_task_folder = "/proc/self/task";

// One request at a time: the state word holds the request number and its phase, so that an
// answer that comes after the writer gave up finds another number and writes nothing.
enum : uint64_t { kIdle = 0, kAsked = 1, kFilling = 2, kDone = 3, kPhaseMask = 3 };
struct AnswerSlot {
    std::atomic<uint64_t> state{0};
    std::atomic<long> tid{0};
    CapturedThread thread;
};
AnswerSlot g_slot;
uint64_t g_request = 0;
std::atomic<bool> g_handler_installed{false};

uint64_t monotonic_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint64_t(t.tv_sec) * 1000000000u + uint64_t(t.tv_nsec);
}

void pause_briefly() {
    const timespec t{0, 50'000};
    nanosleep(&t, nullptr);
}

// Whether a byte at the address can be read, asked of the kernel so that nothing faults.
bool readable(uint64_t address, size_t size) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    const bool ok = write(fds[1], reinterpret_cast<const void*>(address), size) == ssize_t(size);
    close(fds[0]);
    close(fds[1]);
    return ok;
}

ThreadRegisters registers_of(const void* ucontext) {
    ThreadRegisters r{};
#if defined(__x86_64__)
    const mcontext_t& m = static_cast<const ucontext_t*>(ucontext)->uc_mcontext;
    r.pc = uint64_t(m.gregs[REG_RIP]);
    r.sp = uint64_t(m.gregs[REG_RSP]);
    r.fp = uint64_t(m.gregs[REG_RBP]);
#elif defined(__aarch64__)
    const mcontext_t& m = static_cast<const ucontext_t*>(ucontext)->uc_mcontext;
    r.pc = m.pc;
    r.sp = m.sp;
    r.fp = m.regs[29];
#endif
    return r;
}

struct Walk {
    void** frames;
    int count, capacity;
};

// The rt_sigreturn trampoline the kernel returns a signal handler to: "mov $15, %rax;
// syscall".  The frame after it is the interrupted code.
bool is_signal_trampoline(uint64_t ip) {
#if defined(__x86_64__)
    static const unsigned char kCode[9] = {0x48, 0xc7, 0xc0, 0x0f, 0x00, 0x00, 0x00, 0x0f, 0x05};
    return readable(ip, sizeof kCode) &&
           std::memcmp(reinterpret_cast<const void*>(ip), kCode, sizeof kCode) == 0;
#else
    (void)ip;
    return false;
#endif
}

void add_frame(Walk* walk, uint64_t ip) {
    if (walk->count < walk->capacity) walk->frames[walk->count++] = reinterpret_cast<void*>(ip);
}

_Unwind_Reason_Code walk_step(_Unwind_Context* context, void* argument) {
    Walk* walk = static_cast<Walk*>(argument);
    const uint64_t ip = _Unwind_GetIP(context);
    if (!ip || walk->count >= walk->capacity) return _URC_END_OF_STACK;
    add_frame(walk, ip);
    // Interrupted code that cannot be read (a jump to nowhere) would fault the unwinder,
    // which reads it: it counts as a leaf whose caller's return address sits at the stack
    // pointer, and the walk ends there.  At the trampoline the frame address is the
    // interrupted context itself.
    if (is_signal_trampoline(ip)) {
        const ThreadRegisters r =
            registers_of(reinterpret_cast<const void*>(_Unwind_GetCFA(context)));
        if (!readable(r.pc, 1)) {
            add_frame(walk, r.pc);
            uint64_t caller = 0;
            if (readable(r.sp, sizeof caller))
                std::memcpy(&caller, reinterpret_cast<const void*>(r.sp), sizeof caller);
            if (caller) add_frame(walk, caller);
            return _URC_END_OF_STACK;
        }
    }
    return _URC_NO_REASON;
}

// The frames of the interrupted code, taken on its own thread inside the signal handler: the
// walk passes through the signal frame, whose entry is the interrupted instruction itself,
// so everything from that entry on is the interrupted stack.
void capture_from_context(const void* ucontext, CapturedThread* out) {
    out->regs = registers_of(ucontext);
    out->frames[0] = out->regs.pc;
    out->frame_count = 1;
    void* trace[96];
    const int n = platform_stack_walk(trace, 96);
    for (int i = 0; i < n; ++i) {
        if (uint64_t(trace[i]) != out->regs.pc) continue;
        int count = 0;
        for (int j = i; j < n && count < kCapturedFrames; ++j)
            out->frames[count++] = uint64_t(trace[j]);
        out->frame_count = count;
        return;
    }
}

[[gnu::noinline]] void capture_self(CapturedThread* out) {
    void* trace[kCapturedFrames];
    const int n = platform_stack_walk(trace, kCapturedFrames);
    out->frame_count = 0;
    for (int i = 0; i < n; ++i)
        if (trace[i]) out->frames[out->frame_count++] = uint64_t(trace[i]);
    out->regs.pc = out->frame_count ? out->frames[0] : 0;
    out->regs.sp = uint64_t(reinterpret_cast<uintptr_t>(&trace));
    out->regs.fp = uint64_t(reinterpret_cast<uintptr_t>(__builtin_frame_address(0)));
}

void answer_capture(int, siginfo_t*, void* ucontext) {
    const int saved_errno = errno;
    const uint64_t asked = g_slot.state.load(std::memory_order_acquire);
    if ((asked & kPhaseMask) == kAsked && g_slot.tid.load() == long(gettid())) {
        CapturedThread mine{};
        capture_from_context(ucontext, &mine);
        uint64_t expected = asked;
        if (g_slot.state.compare_exchange_strong(expected, (asked & ~kPhaseMask) | kFilling)) {
            g_slot.thread = mine;
            g_slot.state.store((asked & ~kPhaseMask) | kDone, std::memory_order_release);
        }
    }
    errno = saved_errno;
}

void install_answer_handler() {
    if (g_handler_installed.exchange(true)) return;
    struct sigaction action {};
    action.sa_sigaction = answer_capture;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(capture_signal(), &action, nullptr);
}

bool ask_thread(long tid, CapturedThread* out) {
    const uint64_t number = ++g_request << 2;
    g_slot.tid.store(tid);
    g_slot.state.store(number | kAsked, std::memory_order_release);
    if (tgkill(int(getpid()), int(tid), capture_signal()) != 0) {
        g_slot.state.store(number | kIdle);
        return false;
    }
    const uint64_t deadline = monotonic_ns() + kAnswerWaitNs;
    for (;;) {
        const uint64_t state = g_slot.state.load(std::memory_order_acquire);
        if (state == (number | kDone)) break;
        if (monotonic_ns() > deadline) {
            uint64_t expected = number | kAsked;
            if (g_slot.state.compare_exchange_strong(expected, number | kIdle)) return false;
            // Only a thread that began to copy just now is waited for (that takes no time).
            if (expected != (number | kFilling)) return false;
        }
        pause_briefly();
    }
    *out = g_slot.thread;
    return true;
}

// Whether the thread blocks the capture signal ("SigBlk" of its status), so that asking it
// would only wait out the time limit; threads of some libraries block every signal.
bool blocks_capture_signal(long tid) {
    char path[512];
    safe_format(path, sizeof path, "%s/%ld/status", g_task_folder, tid);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char text[4096];
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return false;
    text[n] = '\0';
    const char* line = std::strstr(text, "\nSigBlk:");
    if (!line) return false;
    uint64_t mask = 0;
    for (const char* p = line + 8; *p && *p != '\n'; ++p) {
        const int digit = *p >= '0' && *p <= '9'   ? *p - '0'
                          : *p >= 'a' && *p <= 'f' ? *p - 'a' + 10
                                                   : -1;
        if (digit >= 0) mask = mask << 4 | uint64_t(digit);
    }
    return mask >> (capture_signal() - 1) & 1;
}

bool stays_deaf(long tid) {
    const uint64_t deadline = monotonic_ns() + kDeafAfterNs;
    while (blocks_capture_signal(tid)) {
        if (monotonic_ns() > deadline) return true;
        pause_briefly();
    }
    return false;
}

void read_name(long tid, char* out, size_t capacity) {
    out[0] = '\0';
    char path[512];
    safe_format(path, sizeof path, "%s/%ld/comm", g_task_folder, tid);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ssize_t n = read(fd, out, capacity - 1);
    close(fd);
    if (n < 0) n = 0;
    if (n > 0 && out[n - 1] == '\n') --n;
    out[n] = '\0';
}

// The thread ids under the task folder, in the order the system lists them; -1 when the
// folder cannot be read.
int list_threads(long* tids, int capacity) {
    const int fd = open(g_task_folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    int count = 0;
    alignas(8) char buffer[4096];
    for (;;) {
        const long n = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (n < 0) {
            close(fd);
            return -1;
        }
        if (n == 0) break;
        for (long at = 0; at < n;) {
            // struct linux_dirent64: inode, offset, record length, type, name.
            unsigned short length;
            std::memcpy(&length, buffer + at + 16, sizeof length);
            const char* name = buffer + at + 19;
            long tid = 0;
            bool digits = *name != '\0';
            for (const char* p = name; *p; ++p) {
                if (*p < '0' || *p > '9') digits = false;
                tid = tid * 10 + (*p - '0');
            }
            if (digits && count < capacity) tids[count++] = tid;
            at += length;
        }
    }
    close(fd);
    return count;
}

} // namespace

void platform_fault_details(int signal, const void* siginfo, const void* ucontext,
                            FaultDetails* out) {
    *out = FaultDetails{};
    out->signal = signal;
    if (ucontext) out->address = registers_of(ucontext).pc;
    const siginfo_t* info = static_cast<const siginfo_t*>(siginfo);
#if defined(__x86_64__)
    // Only a page fault (trap 14) leaves its error bits: bit 1 a write, bit 4 a fetch.
    if (info && ucontext && info->si_code > 0 && (signal == SIGSEGV || signal == SIGBUS)) {
        const mcontext_t& m = static_cast<const ucontext_t*>(ucontext)->uc_mcontext;
        if (m.gregs[REG_TRAPNO] == 14) {
            const uint64_t bits = uint64_t(m.gregs[REG_ERR]);
            out->has_access = true;
            out->access = bits & 0x10 ? 8 : bits & 0x2 ? 1 : 0;
            out->fault_addr = uint64_t(reinterpret_cast<uintptr_t>(info->si_addr));
        }
    }
#else
    (void)info;
#endif
}

bool platform_capture_threads(const void* ucontext,
                              void (*visit)(const CapturedThread* thread, void* context),
                              void* context) {
    long tids[kMaxThreads];
    const int count = list_threads(tids, kMaxThreads);
    if (count < 0) return false;
    install_answer_handler();
    const long self = long(gettid());
    for (int i = 0; i < count; ++i) {
        CapturedThread thread{};
        if (tids[i] == self) {
            if (ucontext)
                capture_from_context(ucontext, &thread);
            else
                capture_self(&thread);
        } else if (stays_deaf(tids[i]) || !ask_thread(tids[i], &thread)) {
            continue;
        }
        thread.tid = tids[i];
        read_name(tids[i], thread.name, sizeof thread.name);
        visit(&thread, context);
    }
    return true;
}

int platform_stack_walk(void** frames, int capacity) {
    Walk walk{frames, 0, capacity};
    _Unwind_Backtrace(walk_step, &walk);
    return walk.count;
}

bool platform_symbol_name(uint64_t pc, char* out, size_t capacity) {
    Dl_info info{};
    if (capacity == 0 || !dladdr(reinterpret_cast<void*>(uintptr_t(pc)), &info) || !info.dli_sname)
        return false;
    safe_format(out, capacity, "%s", info.dli_sname);
    return true;
}

void platform_thread_capture_set_task_folder(const char* folder) {
    g_task_folder = folder ? folder : "/proc/self/task";
}
