/*
 * Saves the game state into a ring of slots every few frames and can load one of them back.
 * rewind_init fixes depth and interval and allocates the slots; the state buffers come later, when
 * rewind_capture_tick first reaches each slot. rewind_capture_thumb sets the latest picture aside
 * for the next snapshot. While scrubbing, both capture calls return at once, so positions counted
 * back from the newest slot keep their meaning until rewind_commit or rewind_cancel_scrub. All of
 * this shares one static ring without a lock, so calls must not overlap between threads.
 */
#include "services/rewind.h"

#include "runtime/state_file.h"
#include "services/overlay.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr int kThumbPixels = kRewindThumbWidth * kRewindThumbHeight;
// Scratch space of 2 MiB for the first save, made before the length of a state is known.
constexpr u64 kMeasureBuffer = 0x200000;
constexpr int kDefaultDepth = 60, kDefaultInterval = 6;
constexpr int kMinDepth = 4, kMaxDepth = 240, kMaxInterval = 60;
// The filmstrip's thumbnails.
constexpr int kColumns = 6, kColumnStep = 78, kCellWidth = 72, kCellHeight = 63;

// length is what the last save wrote, capacity what the buffer holds. The buffer stays with its
// slot when a newer snapshot overwrites the old one.
struct RewindSlot {
    std::unique_ptr<u8[]> state;
    u64 length;
    u64 capacity;
    u32 thumb[kThumbPixels];
    bool has_thumb;
    bool valid;
};

struct RewindRing {
    std::unique_ptr<RewindSlot[]> slots;
    int depth = kDefaultDepth;
    int interval = kDefaultInterval;
    bool enabled = true;
    // Zero means not configured; rewind_init then takes the default.
    int configured_depth = 0, configured_interval = 0;
    bool capture_allowed = true;
    bool initialised = false;
    // write is the slot the next snapshot goes to, count how many snapshots can be stepped
    // through, and frames the ticks since the last attempt.
    int write = 0, count = 0, frames = 0;
    bool scrubbing = false;
    int position = 0;
    // Zero until measure_state_size has succeeded; the slot buffers are sized from it.
    u64 state_size = 0;
    u32 pending[kThumbPixels];
    bool has_pending = false;
    u32 canvas[kRewindStripWidth * kRewindStripHeight];
};

RewindRing& ring() {
    static RewindRing r; // the thumbnail and canvas arrays are too large for the stack
    return r;
}

// A whole number from the environment, when set and not empty.
bool env_number(const char* name, long* out) {
    const char* v = std::getenv(name);
    if (!v || !*v) return false;
    *out = std::strtol(v, nullptr, 10);
    return true;
}

// Slot of the snapshot that lies position steps behind the newest. The second modulo is there
// because % keeps the sign in C++: with depth 60, write 2 and position 3, -2 % 60 is -2, and
// adding 60 gives slot 58.
int ring_index(const RewindRing& r, int position) {
    return ((r.write - position - 1) % r.depth + r.depth) % r.depth;
}

// The ring at the wanted depth, or the largest smaller one that can be had.  A configured
// depth below the smallest fallback is still tried as it is.
bool allocate_slots(RewindRing& r) {
    const int smallest = std::min(r.depth, kMinDepth);
    // Halves the depth after each failure: 60, 30, 15 and 7 are tried, and 3 is below the
    // smallest.
    for (int depth = r.depth; depth >= smallest; depth /= 2) {
        // The trailing parentheses zero the slots, so state starts out null, which is how
        // rewind_capture_tick knows that a buffer is still to be allocated.
        r.slots.reset(new (std::nothrow) RewindSlot[size_t(depth)]());
        if (!r.slots) continue;
        if (depth != r.depth)
            std::fprintf(stderr, "[snes_rewind] could not allocate %d slots; keeping %d\n", r.depth,
                         depth);
        r.depth = depth;
        return true;
    }
    std::fprintf(stderr, "[snes_rewind] could not allocate %d slots; disabled\n", r.depth);
    return false;
}

// A slot buffer that cannot be had: the ring keeps the slots it has.  Slots get their buffers
// in ring order on the first pass, so the ones before the write index are all there.
void shrink_to_allocated(RewindRing& r) {
    const int kept = r.write;
    if (kept < 2) {
        std::fprintf(stderr, "[snes_rewind] could not allocate a snapshot; disabled\n");
        r.capture_allowed = false;
        return;
    }
    std::fprintf(stderr, "[snes_rewind] could not allocate snapshot %d; keeping %d\n", kept + 1,
                 kept);
    // If slot 20 gets no buffer, slots 0 to 19 become the whole ring: write returns to 0, the
    // oldest snapshot, and ring_index still finds the newest in slot 19.
    r.depth = kept;
    r.count = std::min(r.count, kept);
    r.write = 0;
}

bool measure_state_size(RewindRing& r) {
    std::unique_ptr<u8[]> scratch(new (std::nothrow) u8[kMeasureBuffer]);
    if (!scratch) return false;
    r.state_size = rt_save_state(scratch.get(), kMeasureBuffer);
    // state_size stays 0 here, so the measurement is tried again one interval later.
    if (r.state_size == 0) return false;
    std::fprintf(stderr, "[snes_rewind] snapshot is %zu bytes; ring is %.1f MB\n",
                 size_t(r.state_size), double(r.depth) * double(r.state_size) / 1048576.0);
    return true;
}

void draw_time_back(RewindRing& r) {
    // Assumes 60 frames a second: position 13 at an interval of 6 is 78 frames, shown as -1.3S.
    const float t = float(r.interval * r.position) / 60.0f;
    int whole = int(t);
    int tenths = int((t - float(whole)) * 10.0f + 0.5f);
    // Rounding can yield ten tenths: 119 frames are 1.983 seconds, which must become 2.0 and not
    // 1.10.
    if (tenths == 10) {
        ++whole;
        tenths = 0;
    }
    char text[32];
    const int length = std::snprintf(text, sizeof text, "-%d.%dS", whole, tenths);
    // A character is 16 pixels wide at scale 2, so this start makes the text end at x = 500
    // whatever its length.
    overlay_draw_text(r.canvas, kRewindStripWidth, kRewindStripHeight, 500 - 16 * length, 10, text,
                      0xFFE2E5EBu, 2);
}

void draw_column(RewindRing& r, int column, int position) {
    u32* const c = r.canvas;
    const int x0 = 12 + kColumnStep * column;
    const RewindSlot& slot = r.slots[size_t(ring_index(r, position))];
    if (slot.has_thumb)
        overlay_scale_copy(c + 42 * kRewindStripWidth + x0, kRewindStripWidth * 4, kCellWidth,
                           kCellHeight, slot.thumb, kRewindThumbWidth * 4, kRewindThumbWidth,
                           kRewindThumbHeight);
    else
        overlay_fill_rect(c, kRewindStripWidth, kRewindStripHeight, x0, 42, kCellWidth, kCellHeight,
                          0xFF202028u);
    const bool selected = position == r.position;
    // Drawn after the thumbnail because the two-pixel outline of the selected cell also covers the
    // outermost pixels of the picture.
    rewind_draw_frame_rect(x0 - 1, 41, kCellWidth + 2, kCellHeight + 2,
                           selected ? 0xFFFFFFFFu : 0xFF404048u, selected ? 2 : 1);
}

void draw_strip(RewindRing& r) {
    u32* const c = r.canvas;
    const int W = kRewindStripWidth, H = kRewindStripHeight;
    overlay_fill_rect(c, W, H, 0, 0, W, H, 0xE0101014u);
    overlay_draw_text(c, W, H, 12, 10, "REWIND", 0xFFFFD24Du, 2);
    draw_time_back(r);

    overlay_fill_rect(c, W, H, 12, 30, 488, 4, 0xFF303030u);
    // The bar is full at the newest snapshot and shrinks towards the oldest, but never below 2
    // pixels. With 5 snapshots, position 1 gives 488 - 122 = 366. A single snapshot would divide
    // by zero.
    if (r.count > 1)
        overlay_fill_rect(c, W, H, 12, 30, std::max(488 - r.position * 488 / (r.count - 1), 2), 4,
                          0xFFE0E0E0u);

    overlay_fill_rect(c, W, H, 0, 132, W, 44, 0xFF171B25u);
    overlay_draw_button_icon(c, W, H, 12, 145, 'A');
    overlay_draw_text(c, W, H, 36, 150, "SELECT", 0xFFE2E5EBu, 1);
    overlay_draw_button_icon(c, W, H, 120, 145, 'B');
    overlay_draw_text(c, W, H, 144, 150, "BACK", 0xFFE2E5EBu, 1);

    // Older snapshots on the left, the chosen one kept in view.
    int first = std::max(r.position - 3, 0);
    // With 10 snapshots and position 9, first drops from 6 to 4, so positions 9 to 4 fill the
    // strip. With only 3, first ends at 0 and the three left columns stay empty.
    if (first + kColumns > r.count) first = r.count - kColumns;
    first = std::max(first, 0);
    for (int j = 0; j < kColumns; ++j) {
        const int position = first + kColumns - 1 - j;
        if (position < r.count) draw_column(r, j, position);
    }
}

} // namespace

void rewind_configure(int enabled, int depth, int interval) {
    RewindRing& r = ring();
    r.enabled = enabled != 0;
    if (depth > 0) r.configured_depth = depth;
    if (interval > 0) r.configured_interval = interval;
}

void rewind_init() {
    RewindRing& r = ring();
    if (r.initialised) return;
    // Set before the checks below, so a disabled or failed start is not tried again until
    // rewind_shutdown.
    r.initialised = true;
    const char* off = std::getenv("KORVATH_REWIND");
    if (!r.enabled || (off && off[0] == '0')) {
        r.capture_allowed = false;
        return;
    }
    long value = 0;
    // The environment wins over the configured value, and that over the default. Text that is no
    // number reads as 0 and is clamped, here to 4 and for the interval to 1.
    r.depth = env_number("KORVATH_REWIND_DEPTH", &value)
                  ? int(std::clamp<long>(value, kMinDepth, kMaxDepth))
                  : (r.configured_depth ? r.configured_depth : kDefaultDepth);
    r.interval = env_number("KORVATH_REWIND_INTERVAL", &value)
                     ? int(std::clamp<long>(value, 1, kMaxInterval))
                     : (r.configured_interval ? r.configured_interval : kDefaultInterval);
    if (!allocate_slots(r)) {
        r.capture_allowed = false;
        return;
    }
    std::fprintf(stderr, "[snes_rewind] %d snapshots every %d frames (%.1fs of history)\n", r.depth,
                 r.interval, double(r.interval) * r.depth / 60.0);
}

void rewind_shutdown() {
    RewindRing& r = ring();
    r.slots.reset();
    r.position = r.write = r.count = r.frames = 0;
    r.state_size = 0;
    r.has_pending = false;
    // A failed allocation or a disabled start may have cleared this. The configured values are
    // left alone and serve the next rewind_init.
    r.capture_allowed = true;
    r.scrubbing = false;
    r.initialised = false;
}

void rewind_capture_thumb(const u32* pixels, int width, int height) {
    RewindRing& r = ring();
    if (!r.capture_allowed || !r.slots || !pixels || width <= 0 || height <= 0 || r.scrubbing)
        return;
    // Each picture replaces the one before, so a snapshot gets the last one offered before its
    // tick.
    overlay_scale_opaque(r.pending, kRewindThumbWidth, kRewindThumbHeight, pixels, width, height);
    r.has_pending = true;
}

void rewind_capture_tick() {
    RewindRing& r = ring();
    if (!r.capture_allowed || !r.slots || r.scrubbing) return;
    if (++r.frames < r.interval) return;
    // Reset before anything can fail, so a failure waits a full interval instead of repeating on
    // the next frame.
    r.frames = 0;
    if (r.state_size == 0 && !measure_state_size(r)) return;

    RewindSlot& slot = r.slots[size_t(r.write)];
    if (!slot.state) {
        // Leaves an eighth and 4096 bytes of headroom in case later states are longer than the
        // measured one: 800000 bytes get a buffer of 904096.
        const u64 capacity = r.state_size + r.state_size / 8 + 4096;
        slot.state.reset(new (std::nothrow) u8[capacity]);
        slot.capacity = slot.state ? capacity : 0;
        if (!slot.state) {
            shrink_to_allocated(r);
            return;
        }
    }
    slot.length = rt_save_state(slot.state.get(), slot.capacity);
    slot.valid = slot.length != 0;
    // write and count stay as they are, so the next attempt uses the same slot.
    if (!slot.valid) return;
    slot.has_thumb = r.has_pending;
    // has_pending is not cleared, so a snapshot without a new picture reuses the previous one.
    if (r.has_pending) std::memcpy(slot.thumb, r.pending, sizeof slot.thumb);
    r.write = (r.write + 1) % r.depth;
    r.count = std::min(r.count + 1, r.depth);
}

int rewind_begin_scrub() {
    RewindRing& r = ring();
    if (!r.capture_allowed || !r.slots || r.count < 2) return 0;
    r.scrubbing = true;
    r.position = 0;
    return 1;
}

void rewind_scrub_step(int direction) {
    RewindRing& r = ring();
    if (!r.scrubbing) return;
    // rewind_begin_scrub requires two snapshots and nothing is captured while scrubbing, so the
    // upper bound is at least 1 here.
    r.position = std::clamp(r.position + (direction < 0 ? 1 : -1), 0, r.count - 1);
}

void rewind_commit() {
    RewindRing& r = ring();
    if (!r.scrubbing) return;
    r.scrubbing = false;
    const int position = r.position;
    r.position = 0;
    const RewindSlot& slot = r.slots[size_t(ring_index(r, position))];
    // In a full ring the slot at write is also the oldest snapshot, so a failed save there can
    // leave an invalid entry within count.
    if (!slot.valid) return;
    if (!rt_load_state(slot.state.get(), slot.length)) {
        std::fprintf(stderr, "[snes_rewind] snapshot %d refused; staying put\n", position);
        return;
    }
    // Makes the loaded snapshot the newest. With write 10, count 10 and position 3, slot 6 was
    // loaded; count and write become 7, and the next capture overwrites the first dropped slot. A
    // refused load returns before this and leaves the ring unchanged.
    r.count -= position;
    r.write = ((r.write - position) % r.depth + r.depth) % r.depth;
    r.frames = 0;
}

void rewind_cancel_scrub() {
    RewindRing& r = ring();
    r.scrubbing = false;
    r.position = 0;
}

int rewind_is_scrubbing() { return ring().scrubbing ? 1 : 0; }

int rewind_render(u32** pixels, int* width, int* height) {
    RewindRing& r = ring();
    if (!r.scrubbing) return 0;
    // Redrawn on each call into the ring's own canvas, so the pointer handed out shows the new
    // strip after the next call.
    draw_strip(r);
    if (pixels) *pixels = r.canvas;
    if (width) *width = kRewindStripWidth;
    if (height) *height = kRewindStripHeight;
    return 1;
}

// The four bars grow inwards from the given rectangle, so its outer size does not depend on the
// thickness.
void rewind_draw_frame_rect(int x, int y, int w, int h, u32 colour, int thickness) {
    u32* const c = ring().canvas;
    const int W = kRewindStripWidth, H = kRewindStripHeight;
    overlay_fill_rect(c, W, H, x, y, w, thickness, colour);
    overlay_fill_rect(c, W, H, x, y + h - thickness, w, thickness, colour);
    overlay_fill_rect(c, W, H, x, y, thickness, h, colour);
    overlay_fill_rect(c, W, H, x + w - thickness, y, thickness, h, colour);
}

int rewind_count() { return ring().count; }
int rewind_scrub_position() { return ring().position; }
