// The machine lock: one mutex for the frame and audio threads, with a per-thread nesting
// depth so code that already holds it may take it again.
#include "host/machine_lock.h"

#include "runtime/apu_sync.h"
#include "runtime/host_link.h"

#include <mutex>

namespace {
std::mutex g_machine_mutex;
thread_local unsigned t_lock_depth = 0;
thread_local bool t_paced_frame = false;
} // namespace

void host_lock_machine() {
    if (t_lock_depth++ == 0) g_machine_mutex.lock();
}

void host_unlock_machine() {
    if (t_lock_depth == 0) return; // unbalanced unlock: nothing is held by this thread
    if (--t_lock_depth != 0) return;
    g_machine_mutex.unlock();
    // Only the outermost release of a paced frame may wait for the sound side.
    if (t_paced_frame) rt_run_unlock_callback();
}

void host_set_paced_frame(bool paced) { t_paced_frame = paced; }
bool host_paced_frame() { return t_paced_frame; }
