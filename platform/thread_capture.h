// The threads of this process for a post-mortem report: each one's registers and return
// addresses, taken by the thread itself when a real-time signal asks for them, and what a
// fault signal tells about the fault.  Everything here is safe inside a signal handler.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kCapturedFrames = 24;

struct ThreadRegisters {
    uint64_t pc, sp, fp;
};

struct CapturedThread {
    long tid;
    char name[128]; // the thread's name (its comm), cut to 127 bytes; empty when unknown
    ThreadRegisters regs;
    int frame_count;
    uint64_t frames[kCapturedFrames]; // innermost first; frames[0] is where regs.pc points
};

struct FaultDetails {
    int signal;
    uint64_t address; // the faulting instruction
    bool has_access;  // a page fault: access and fault_addr below are known
    int access;       // 0 read, 1 write, 8 execute
    uint64_t fault_addr;
};
// siginfo and ucontext as a SA_SIGINFO handler receives them.
void platform_fault_details(int signal, const void* siginfo, const void* ucontext,
                            FaultDetails* out);

// Visits every thread of the process in the order the system lists them.  The calling thread
// reports the given context (a fault handler's ucontext), else its own registers and stack;
// each other thread is asked by signal to copy its own, and is skipped when it does not
// answer within a bounded time or is gone.  False, before any visit, when the thread list
// cannot be read.
bool platform_capture_threads(const void* ucontext,
                              void (*visit)(const CapturedThread* thread, void* context),
                              void* context);

// The calling thread's return addresses, innermost first; a walk that comes to a signal
// handler's frame goes on into the interrupted code.
int platform_stack_walk(void** frames, int capacity);

// The name of the symbol that holds a code address; false when none is known.
bool platform_symbol_name(uint64_t pc, char* out, size_t capacity);

// For tests: list the threads from another folder than /proc/self/task (null restores it).
void platform_thread_capture_set_task_folder(const char* folder);
