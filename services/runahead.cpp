/*
 * Each call of runahead_run_frame runs the real frame first, and the later steps decide only how
 * it is presented. With a usable snapshot, run_hidden runs the extra frames, shows the last of
 * them and rolls the machine back; in the fallback paths after the real frame, that frame itself
 * is shown. The state shared by all of this is g_ra, where a depth of 0 means off, which is also
 * how lasting failures switch the feature off. The host callback has to be set before the first
 * active frame.
 */
#include "services/runahead.h"

#include "runtime/apu_sync.h"
#include "runtime/bus.h"
#include "runtime/frame.h"
#include "runtime/state_file.h"
#include "services/coverage.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

namespace {

struct RunaheadState {
    int depth = 0;
    std::unique_ptr<u8[]> buffer;
    u64 capacity = 0;
    RunaheadHostCallback callback = nullptr;
    void* user_data = nullptr;
    int refusals = 0;
    bool warned_no_capture = false;
    bool warned_no_buffer = false;
} g_ra;

void set_depth(long long frames) {
    // Clamping happens in the wide type before the narrowing to int, so a huge setting becomes 4
    // and a negative one 0.
    const int depth = int(std::clamp<long long>(frames, 0, kRunaheadMaxFrames));
    if (depth == g_ra.depth) return;
    g_ra.depth = depth;
    std::fprintf(stderr, "[runahead] %d frame(s)%s\n", depth, depth == 0 ? " (off)" : "");
}

void present(int shown) { g_ra.callback(g_ra.user_data, shown); }

// The title cannot be snapshotted at this moment.
bool title_refuses_snapshot() {
    const GameInfo* info = g_rt_game_info;
    // A title without this hook counts as able to be snapshotted; only a hook that returns 0
    // refuses.
    return info && info->snapshot_extra_size && info->snapshot_extra_size() == 0;
}

bool buffer_fits(u64 size) {
    if (size == 0 || size == ~u64(0)) return false;
    if (size <= g_ra.capacity) return true;
    // The old contents are not copied, because every snapshot is written anew. When the allocation
    // fails, the old buffer and its capacity stay a matching pair.
    u8* grown = new (std::nothrow) u8[size];
    if (!grown) return false;
    g_ra.buffer.reset(grown);
    g_ra.capacity = size;
    std::fprintf(stderr, "[runahead] snapshot buffer is %zu bytes\n", size_t(size));
    return true;
}

// The hidden frames: sound muted, their samples dropped again, and nothing recorded that a
// shown frame would not record (the frame runner skips its dumps and traces; coverage is
// paused here).  Returns false when the rollback failed.
bool run_hidden(u32 input, u64 snapshot_length) {
    const u32 frame_counter = g_frame_counter;
    const u32 ring_pos = rt_dsp_ring_pos();
    const i32 coverage_on = g_coverage_capture_on;
    g_coverage_capture_on = 0;
    rt_set_hidden_frame(true);
    // With a depth of 3, frames 1 and 2 are only rendered, and frame 3 is shown by the call behind
    // the loop.
    for (int i = 1; i <= g_ra.depth; ++i) {
        rt_run_frame(input);
        if (i < g_ra.depth) present(0);
    }
    // This has to come before the restore, which takes the machine back to the real frame.
    present(1);
    rt_dsp_set_ring_pos(ring_pos);
    const bool restored = rt_snapshot_restore(g_ra.buffer.get(), snapshot_length);
    // The counter and both switches are put back even when the restore failed, so later frames are
    // not treated as hidden.
    g_frame_counter = frame_counter;
    rt_set_hidden_frame(false);
    g_coverage_capture_on = coverage_on;
    return restored;
}

} // namespace

void runahead_init_from_env() {
    const char* value = std::getenv("KORVATH_RUNAHEAD");
    if (!value || !*value) return;
    set_depth(std::strtoll(value, nullptr, 10));
}

void runahead_set_frames(int frames) { set_depth(frames); }
int runahead_frames() { return g_ra.depth; }
int runahead_active() { return g_ra.depth >= 1 && g_machine ? 1 : 0; }

void runahead_set_host(RunaheadHostCallback callback, void* user_data) {
    g_ra.callback = callback;
    g_ra.user_data = user_data;
}

int runahead_run_frame(u32 input) {
    if (!runahead_active()) return 0;
    if (!g_ra.callback) {
        if (!g_ra.warned_no_capture)
            std::fprintf(stderr,
                         "[runahead] host provided no frame capture; disabling run-ahead\n");
        g_ra.warned_no_capture = true;
        g_ra.depth = 0;
        return 0;
    }
    rt_run_frame(input);

    if (title_refuses_snapshot()) {
        if (++g_ra.refusals >= kRunaheadRefusalLimit) {
            std::fprintf(stderr, "[runahead] this build cannot rewind the game's execution "
                                 "position; disabling run-ahead\n");
            g_ra.depth = 0;
        }
        // The real frame has already run, so it is shown and 1 is returned; with 0 the caller
        // would run a second frame.
        present(1);
        return 1;
    }
    g_ra.refusals = 0;

    if (!buffer_fits(rt_snapshot_size())) {
        if (!g_ra.warned_no_buffer)
            std::fprintf(stderr, "[runahead] no snapshot buffer; running normally\n");
        g_ra.warned_no_buffer = true;
        present(1);
        return 1;
    }
    present(0);
    const u64 length = rt_snapshot_save(g_ra.buffer.get(), g_ra.capacity);
    if (length == 0) {
        present(1);
        return 1;
    }
    if (!run_hidden(input, length)) {
        std::fprintf(stderr,
                     "[runahead] rollback load FAILED; disabling run-ahead (the guest has "
                     "advanced %d extra frame(s))\n",
                     g_ra.depth);
        g_ra.depth = 0;
    }
    return 1;
}

void runahead_free() {
    g_ra.buffer.reset();
    // The capacity must fall with the buffer, or buffer_fits would accept a null buffer.
    g_ra.capacity = 0;
}
