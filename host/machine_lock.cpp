// The machine lock: one mutex for the frame and audio threads, with a per-thread nesting
// depth so code that already holds it may take it again.
#include "runtime/host_link.h"

#include <mutex>

namespace {
std::mutex g_machine_mutex;
thread_local unsigned t_lock_depth = 0;
} // namespace

void host_lock_machine() {
    if (t_lock_depth++ == 0) g_machine_mutex.lock();
}

void host_unlock_machine() {
    if (t_lock_depth == 0) return; // unbalanced unlock: nothing is held by this thread
    if (--t_lock_depth == 0) g_machine_mutex.unlock();
}
