/*
 * Turns pad and key input into selecting, saving and loading state slots, and draws the menu into
 * a fixed canvas. While the menu is closed, fed frames are scaled into a pending thumbnail; a save
 * writes the state file first, then that picture beside it, and reloads the thumbnail cache the
 * rows are drawn from. All of this shares g_menu: changes to what is shown set its dirty flag, and
 * slot_menu_image redraws only when asked for the picture. Pad edges are found against the last
 * pad value, which both slot_menu_try_open and slot_menu_on_pad overwrite.
 */
#include "services/slot_menu.h"

#include "platform/atomic_file.h"
#include "runtime/save_ram.h"
#include "runtime/state_file.h"
#include "services/osd.h"
#include "services/overlay.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/stat.h>

namespace {

constexpr int kCanvasWidth = 512, kCanvasHeight = 448;
// Counted in pixels: 262144, so a 512 by 448 capture with its 229376 pixels fits.
constexpr u32 kCaptureCapacity = 0x40000;
constexpr u16 kChord = 0x804; // Select + R
constexpr u16 kB = 1u << 0, kUp = 1u << 4, kDown = 1u << 5, kA = 1u << 8, kX = 1u << 9;

struct Thumbnail {
    u32 pixels[kThumbWidth * kThumbHeight];
    bool valid;
};

// There is one instance in static storage, since the canvas alone takes 917504 bytes and the
// capture buffer 1 MiB. Members without an initializer therefore start as zero.
struct SlotMenuState {
    bool open;
    bool host_controls; // set only by a netplay service, which this program has none of
    int selected;
    // The generation of the button labels the canvas was drawn with; a different current value
    // forces a redraw.
    u32 label_generation;
    bool dirty = true;
    u32 canvas[kCanvasWidth * kCanvasHeight];
    Thumbnail cache[kSlotMenuEntries];
    bool cache_loaded;
    // The latest game picture, already at thumbnail size, waiting for the next save.
    u32 pending[kThumbWidth * kThumbHeight];
    bool has_pending;
    u16 last_pad;
    char message[48];
    int repeat_direction;
    u64 repeat_deadline;
    // Buttons that were down when the menu closed, hidden from the game until each is released.
    u16 held_at_close;
    u32 capture[kCaptureCapacity];
    SlotMenuCapture capture_callback;
};

SlotMenuState g_menu;

void set_message(const char* text) {
    std::snprintf(g_menu.message, sizeof g_menu.message, "%s", text);
    g_menu.dirty = true;
}

// The number n is the one shown to the player, slot + 1. The quick texts hold no conversion, so it
// is ignored there.
void set_failed(bool save, bool quick, int n) {
    char text[48];
    if (save)
        std::snprintf(text, sizeof text, quick ? "QUICK SAVE FAILED" : "SAVE FAILED: SLOT %02d", n);
    else
        std::snprintf(text, sizeof text, quick ? "QUICK LOAD FAILED" : "LOAD FAILED: SLOT %02d", n);
    set_message(text);
}

// Exactly the header and the pixels: a longer file is no thumbnail either.
bool read_thumbnail(const char* path, Thumbnail* out) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    u32 header[3];
    // The header is three 32-bit words: a tag, the width and the height. They are read in the
    // machine's own byte order, just as write_thumbnail stores them.
    const bool ok = std::fread(header, 4, 3, f) == 3 && header[0] == 0x42485453u &&
                    header[1] == kThumbWidth && header[2] == kThumbHeight &&
                    std::fread(out->pixels, 4, kThumbWidth * kThumbHeight, f) ==
                        size_t(kThumbWidth * kThumbHeight) &&
                    std::fgetc(f) == EOF;
    std::fclose(f);
    // After a failure the pixels may be partly overwritten, so they may be used only when the
    // result is true.
    return ok;
}

void write_thumbnail(const char* slot_file) {
    // Header and pixels, 57356 bytes, are gathered here so that a single atomic write carries the
    // whole file; being static, the buffer stays off the stack but is shared by all calls.
    static u8 file[kThumbFileSize];
    const u32 header[3] = {0x42485453u, kThumbWidth, kThumbHeight};
    std::memcpy(file, header, sizeof header);
    std::memcpy(file + 12, g_menu.pending, sizeof g_menu.pending);
    char path[kSlotPathSize + 8];
    std::snprintf(path, sizeof path, "%s.thumb", slot_file);
    atomic_file_write(path, file, sizeof file);
}

void file_time_text(const char* path, char* out, size_t size) {
    struct stat st;
    std::tm local{};
    if (stat(path, &st) != 0 || !localtime_r(&st.st_mtime, &local)) {
        std::snprintf(out, size, "?");
        return;
    }
    std::strftime(out, size, "%Y-%m-%d %H:%M", &local);
}

void draw_entry_row(int entry, int row) {
    u32* c = g_menu.canvas;
    const int W = kCanvasWidth, H = kCanvasHeight;
    // The three rows start at 52, 164 and 276. Each is 106 high, so the last ends at 382, just
    // above the footer at 388.
    const int t = 52 + 112 * row;
    const bool s = entry == g_menu.selected;
    overlay_fill_rect(c, W, H, 20, t, 472, 106, s ? 0xFF2B2830u : 0xFF191D27u);
    overlay_draw_frame_rect(c, W, H, 20, t, 472, 106, s ? 0xFFFFD24Du : 0xFF303746u);
    char label[24];
    if (entry == 12)
        std::snprintf(label, sizeof label, "QUICK");
    else
        std::snprintf(label, sizeof label, "SLOT %02d", entry + 1);
    overlay_draw_text(c, W, H, 32, t + 14, label, s ? 0xFFFFD24Du : 0xFFE2E5EBu, 1);

    // The state file and its thumbnail are judged separately: a slot whose picture is missing or
    // malformed still shows "SAVED" and its time.
    const bool exists = slot_file_exists(entry) != 0;
    const Thumbnail& thumb = g_menu.cache[entry];
    if (thumb.valid) {
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 116; ++x) {
                const u32 p =
                    thumb.pixels[(112 * y / 100) * kThumbWidth + 128 * x / 116] | 0xFF000000u;
                if (108 + x < W && t + 3 + y < H) c[(t + 3 + y) * W + 108 + x] = p;
            }
    } else {
        overlay_fill_rect(c, W, H, 108, t + 3, 116, 100, 0xFF242A35u);
        overlay_draw_text(c, W, H, 142, t + 46, exists ? "SAVED" : "NEW",
                          exists ? 0xFF9AA3B2u : 0xFF707887u, 1);
    }
    overlay_draw_frame_rect(c, W, H, 108, t + 3, 116, 100, 0xFF3A4352u);

    char when[32] = "NEW SLOT";
    if (exists) {
        char path[kSlotPathSize];
        rt_slot_path(entry, path, sizeof path);
        file_time_text(path, when, sizeof when);
    }
    overlay_draw_text(c, W, H, 242, t + 42, when, s ? 0xFFFFFFFFu : 0xFFB2B8C2u, 1);
    if (s) overlay_draw_text(c, W, H, 420, t + 84, "SELECT", 0xFFFFD24Du, 1);
}

void redraw() {
    u32* c = g_menu.canvas;
    const int W = kCanvasWidth, H = kCanvasHeight;
    overlay_fill_rect(c, W, H, 0, 0, W, H, 0xFF0F1118u);
    overlay_fill_rect(c, W, H, 0, 0, 512, 40, 0xFF171B25u);
    overlay_draw_text(c, W, H, 20, 12, "SAVE STATES", 0xFFFFD24Du, 2);
    overlay_draw_text(c, W, H, 384, 16, "SELECT+R MENU", 0xFFB8BDC8u, 1);
    // Opening the menu clears this flag, so the thumbnails are read from disk at the first redraw
    // rather than at each one.
    if (!g_menu.cache_loaded) slot_thumbs_load();
    // The selected entry sits in the middle row, except at both ends: entry 0 gives first = 0, and
    // entry 12 gives 11, clamped to 10, so that rows 10 to 12 are shown as "11-13 / 13".
    int first = g_menu.selected - 1;
    if (first < 0) first = 0;
    if (first > 10) first = 10;
    char page[32];
    std::snprintf(page, sizeof page, "%02d-%02d / %02d", first + 1, first + 3, kSlotMenuEntries);
    overlay_draw_text(c, W, H, 20, 42, page, 0xFF7F8796u, 1);
    for (int row = 0; row < 3; ++row)
        draw_entry_row(first + row, row);
    overlay_fill_rect(c, W, H, 0, 388, 512, 60, 0xFF171B25u);
    overlay_draw_button_icon(c, W, H, 20, 398, 'A');
    overlay_draw_text(c, W, H, 44, 402, "LOAD", 0xFFE2E5EBu, 1);
    overlay_draw_button_icon(c, W, H, 116, 398, 'X');
    overlay_draw_text(c, W, H, 140, 402, "SAVE", 0xFFE2E5EBu, 1);
    overlay_draw_button_icon(c, W, H, 212, 398, 'B');
    overlay_draw_text(c, W, H, 236, 402, "BACK", 0xFFE2E5EBu, 1);
    overlay_draw_text(c, W, H, 316, 402, "UP DOWN SLOT", 0xFF7F8796u, 1);
    overlay_draw_text(c, W, H, 20, 422,
                      g_menu.host_controls ? "NETPLAY: THE HOST CONTROLS THIS MENU"
                                           : "KEYS: ARROWS SLOT  X LOAD  S SAVE  ESC BACK  Q QUICK",
                      0xFFB8BDC8u, 1);
    if (g_menu.message[0]) overlay_draw_text(c, W, H, 20, 436, g_menu.message, 0xFFFFD24Du, 1);
    g_menu.label_generation = overlay_button_labels_generation();
    g_menu.dirty = false;
}

void select_entry(int entry) {
    g_menu.selected = entry;
    g_menu.message[0] = '\0';
    g_menu.dirty = true;
}

} // namespace

int slot_menu_try_open(u16 pad) {
    // The pad is recorded even when nothing opens, because the chord counts only at the moment it
    // becomes complete. Passing the current pad here while the menu is open would also hide its
    // new presses from a following slot_menu_on_pad.
    const u16 previous = g_menu.last_pad;
    g_menu.last_pad = pad;
    if (g_menu.open || (pad & kChord) != kChord || (previous & kChord) == kChord) return 0;
    g_menu.open = true;
    g_menu.host_controls = false;
    g_menu.message[0] = '\0';
    g_menu.cache_loaded = false;
    g_menu.repeat_direction = 0;
    g_menu.dirty = true;
    return 1;
}

void slot_menu_on_pad(u16 pad, u64 now_ms) {
    if (!g_menu.open) return;
    const u16 pressed = u16(pad & ~g_menu.last_pad);
    // The chord that opened the menu is already in last_pad, so holding it does not close the menu
    // again; it has to be released and pressed anew.
    const bool chord_new = (pad & kChord) == kChord && (g_menu.last_pad & kChord) != kChord;
    g_menu.last_pad = pad;
    if (chord_new || (pressed & kB)) {
        slot_menu_close();
        return;
    }
    if (pressed & kA) slot_menu_activate(0);
    if (pressed & kX) slot_menu_activate(1);
    // A successful load closes the menu, and a closed menu must not move its selection.
    if (!g_menu.open) return;
    const int direction = (pad & kDown) ? 1 : (pad & kUp) ? -1 : 0;
    if (direction == 0) {
        g_menu.repeat_direction = 0;
    } else if (direction != g_menu.repeat_direction) {
        g_menu.repeat_direction = direction;
        slot_menu_move(direction);
        // The first repeat waits 350 ms, later ones 90 ms: a button pressed at 1000 moves at 1000,
        // then from 1350, then 90 ms after that move. Deadlines count from the current time, so a
        // late call causes one step and no burst.
        g_menu.repeat_deadline = now_ms + 350;
    } else if (now_ms >= g_menu.repeat_deadline) {
        slot_menu_move(direction);
        g_menu.repeat_deadline = now_ms + 90;
    }
}

void slot_menu_on_key(int key, int repeat) {
    if (!g_menu.open || repeat) return;
    if (key == 8 || key == 27) {
        slot_menu_close();
    } else if (key >= '1' && key <= '9') {
        select_entry(key - '1');
    } else if (key == '0') {
        select_entry(9);
    } else if (key == '-') {
        select_entry(10);
    } else if (key == '=') {
        select_entry(11);
    } else if (key == 'q') {
        select_entry(12);
    }
}

void slot_menu_move(int delta) {
    // A remainder keeps the sign of its left side in C++, hence the second addition: from entry 0
    // a step of -1 gives -1, then 12, the quick slot.
    g_menu.selected =
        ((g_menu.selected + delta) % kSlotMenuEntries + kSlotMenuEntries) % kSlotMenuEntries;
    g_menu.message[0] = '\0';
    g_menu.dirty = true;
}

void slot_menu_activate(int save) {
    // Entries 0-11 are slots 0-11 of the save-state files, 12 the quick slot; the menu shows
    // them one higher, so SLOT 12 can never land on the quick save.
    const int slot = g_menu.selected;
    const int n = slot + 1;
    const bool quick = slot == kQuickSlot;
    char text[48];
    rt_make_save_dirs();
    char path[kSlotPathSize];
    if (!rt_slot_path_for(slot, save, path, sizeof path)) {
        set_failed(save, quick, n);
        return;
    }
    if (save) {
        // A save leaves the menu open and reports through its message line as well as a toast.
        if (slot_save_with_thumb(slot)) {
            std::snprintf(text, sizeof text, quick ? "QUICK STATE SAVED" : "SAVED SLOT %02d", n);
            if (quick)
                osd_toast("Quick state saved", 0);
            else
                osd_toast_slot_saved(n);
            set_message(text);
        } else {
            set_failed(true, quick, n);
        }
        return;
    }
    // Tested before loading so that an empty slot is reported as empty and not as a failed load.
    if (!slot_file_exists(slot)) {
        std::snprintf(text, sizeof text, quick ? "QUICK SLOT IS EMPTY" : "SLOT %02d IS EMPTY", n);
        set_message(text);
        if (quick)
            osd_toast("Quick slot is empty", 0);
        else
            osd_toast_slot_empty(n);
        return;
    }
    if (rt_slot_save_load(0, slot)) {
        if (quick)
            osd_toast("Quick state loaded", 0);
        else
            osd_toast_slot_loaded(n);
        // Closing clears the message line, so a successful load is reported by the toast alone.
        slot_menu_close();
    } else {
        set_failed(false, quick, n);
    }
}

void slot_menu_close() {
    // The button that closed the menu is usually still down, and without this the game would see
    // it as a press.
    g_menu.held_at_close = g_menu.last_pad;
    g_menu.open = false;
    g_menu.host_controls = false;
    g_menu.repeat_direction = 0;
    g_menu.message[0] = '\0';
    g_menu.dirty = true;
}

// Has to see every pad value, or a release goes unnoticed. If A (0x100) was held at closing, a pad
// of 0x110 comes out as 0x010; once A has been up, its next press passes.
u16 slot_menu_filter_pad(u16 pad) {
    g_menu.held_at_close &= pad; // a released button leaves the held set for good
    return u16(pad & ~g_menu.held_at_close);
}

int slot_menu_is_open() { return g_menu.open ? 1 : 0; }
int slot_menu_selected() { return g_menu.selected; }
const char* slot_menu_message() { return g_menu.message; }

// Each output pointer may be null. The pixels returned are the menu's own canvas: the caller must
// not free them, and a later redraw overwrites them.
int slot_menu_image(u32** pixels, int* width, int* height) {
    if (!g_menu.open) {
        if (pixels) *pixels = nullptr;
        if (width) *width = 0;
        if (height) *height = 0;
        return 0;
    }
    if (g_menu.dirty || g_menu.label_generation != overlay_button_labels_generation()) redraw();
    if (pixels) *pixels = g_menu.canvas;
    if (width) *width = kCanvasWidth;
    if (height) *height = kCanvasHeight;
    return 1;
}

void slot_menu_feed_frame(const u32* pixels, int width, int height) {
    // Frames are ignored while the menu is open, which keeps the pending picture at the game's
    // last frame before it.
    if (!pixels || width < 1 || height < 1 || g_menu.open) return;
    slot_thumb_capture(pixels, width, height);
}

void slot_menu_set_capture(SlotMenuCapture callback) { g_menu.capture_callback = callback; }

int slot_save_with_thumb(int slot) {
    rt_make_save_dirs();
    char path[kSlotPathSize];
    // The state file comes first, so a failed save leaves the slot's earlier thumbnail untouched.
    if (!rt_slot_path_for(slot, true, path, sizeof path) || !rt_save_state_file(path)) return 0;
    int w = 0, h = 0;
    // A host callback, when set, supplies a fresher picture; if it fails or reports impossible
    // sizes, the pending one is used. The product is taken in 64 bits so that it cannot wrap below
    // the capacity.
    if (g_menu.capture_callback &&
        g_menu.capture_callback(g_menu.capture, kCaptureCapacity, &w, &h) && w > 0 && h > 0 &&
        u64(w) * u64(h) <= kCaptureCapacity)
        slot_thumb_capture(g_menu.capture, w, h);
    // Slots above the quick slot have no menu entry, and so get no thumbnail.
    if (slot > kQuickSlot) return 1;
    if (g_menu.has_pending) write_thumbnail(path);
    slot_thumbs_load();
    g_menu.dirty = true;
    return 1;
}

int slot_file_exists(int slot) {
    char path[kSlotPathSize];
    struct stat st;
    return rt_slot_path(slot, path, sizeof path) && stat(path, &st) == 0 && st.st_size > 0 ? 1
                                                                                          : 0;
}

void slot_thumbs_load() {
    for (int slot = 0; slot < kSlotMenuEntries; ++slot) {
        char path[kSlotPathSize], thumb[kSlotPathSize + 8];
        // The order in this chain matters: the thumbnail name is built from the path, so the path
        // must succeed first. The comma expression yields true whatever snprintf returns, leaving
        // the verdict to read_thumbnail.
        g_menu.cache[slot].valid = rt_slot_path(slot, path, sizeof path) &&
                                   (std::snprintf(thumb, sizeof thumb, "%s.thumb", path), true) &&
                                   read_thumbnail(thumb, &g_menu.cache[slot]);
    }
    g_menu.cache_loaded = true;
}

void slot_thumb_capture(const u32* pixels, int width, int height) {
    // Scaling at once means the caller's buffer is not needed after this call.
    overlay_scale_opaque(g_menu.pending, kThumbWidth, kThumbHeight, pixels, width, height);
    g_menu.has_pending = true;
}
