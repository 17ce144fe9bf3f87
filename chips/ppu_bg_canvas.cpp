/*
 * Supplies tilemap entries for tiles the live map does not hold correctly, mainly those in the
 * margins. Writes to VRAM are recorded at their place on a large map around the current origin,
 * and a fetch later looks there for the entry of a tile. The fetch tries its sources in a fixed
 * order: override callback, provider, recorded map, repeating row, fallback entry, live entry.
 * Both paths share g_bg_canvases, one per layer for layers 0 and 1, and place tiles by the origin
 * and reference values held there.
 */
#include "chips/ppu_bg_canvas.h"

#include "runtime/frame.h"

#include <initializer_list>

BgCanvas g_bg_canvases[2];

namespace {

// A tile_shift of 0 stands for 8-pixel tiles.
int shift_of(const BgCanvas& c) { return c.tile_shift ? c.tile_shift : 3; }

bool inside_map(i64 column, i64 row) {
    return column >= 0 && row >= 0 && column < kBgCanvasColumns && row < kBgCanvasRows;
}

bool bit(const u8* bits, u32 i) { return (bits[i >> 3] >> (i & 7)) & 1; }
void set_bit(u8* bits, u32 i, bool on) {
    if (on)
        bits[i >> 3] |= u8(1u << (i & 7));
    else
        bits[i >> 3] &= u8(~(1u << (i & 7)));
}

// The caller must have checked that i lies inside the map. A fresh entry is no longer stale, and
// its age counts from the current frame.
void store(BgCanvas& c, u32 i, u16 entry) {
    c.entries[i] = entry;
    set_bit(c.written, i, true);
    if (c.stale) set_bit(c.stale, i, false);
    if (c.stamps) c.stamps[i] = u8(g_frame_counter);
}

// A stored provider entry may be replaced once it is older than the age limit.
bool may_store(const BgCanvas& c, u32 i) {
    if (!c.max_age || !c.stamps || c.stamps[i] == 0) return true;
    // Subtracts modulo 256, so the counter may wrap: a stamp of 250 seen at 4 has age 10.
    return u8(u8(g_frame_counter) - c.stamps[i]) > c.max_age;
}

int signed10(int v) { return (v & 0x200) ? (v | ~0x3FF) : (v & 0x3FF); }

// Tilemap entry at column 0-63 of a row of the live 64-column map.
u16 live_at(const BgCanvas& c, int row, int column) {
    return c.live_map[(column & 32 ? 1024 : 0) + row * 32 + (column & 31)];
}

// The smallest period of 4, 8 and 16 over the 32 columns from the key, or 0.
u8 row_period(const BgCanvas& c, int row, int key) {
    for (int p : {4, 8, 16}) {
        bool repeats = true;
        // Stops p columns short of the end, so each comparison stays within the 32 columns from
        // the key.
        for (int col = key; col <= key + 31 - p && repeats; ++col)
            repeats = live_at(c, row, col & 63) == live_at(c, row, (col + p) & 63);
        if (repeats) return u8(p);
    }
    return 0;
}

// Step 7 of a fetch: a repeating row continues past the 32 columns the game keeps current.
bool repeat_entry(BgCanvas& c, int scroll_x, u16 map_address, u16 live, int side, u16* out) {
    // An address below the map base wraps to a large offset and is refused by the same test as one
    // beyond it.
    const u16 offset = u16(map_address - c.map_base);
    if (!c.repeat_detection || !c.live_map || offset >= 2048) return false;
    const int shift = shift_of(c);
    const int key = (scroll_x >> shift) & 63;
    const int row = (offset >> 5) & 31;
    const int queried = (offset & 31) | (offset & 1024 ? 32 : 0);
    auto& cache = c.repeat[row];
    // The period is worked out again only when the first visible column changes or the row's cache
    // is marked invalid.
    if (!cache.valid || cache.key != key) cache = {1, u8(key), row_period(c, row, key)};
    // With key 10 and period 4, column 45 is 35 past the key, so it takes the entry of column 10 +
    // 35 % 4 = 13.
    const int past = (queried - key) & 63;
    if (cache.period && past >= 32) {
        ++c.stats.repeat_hits[side];
        *out = live_at(c, row, (key + past % cache.period) & 63);
    } else {
        ++c.stats.live[side];
        *out = live;
    }
    return true;
}

} // namespace

void ppu_bg_canvas_vram_write(u16 word_address, u16 value) {
    for (BgCanvas& c : g_bg_canvases) {
        if (!c.enabled || !c.entries) continue;
        const u16 offset = u16(word_address - c.map_base);
        if (offset >= (c.wide ? 2048 : 1024)) continue;
        const int shift = shift_of(c);
        i64 screen = c.origin_x >> (shift + 5);
        // A write to the half the origin is not in belongs to the neighbouring screen on the side
        // the layer scrolls to.
        if (c.wide && ((offset >> 10) & 1) != (screen & 1))
            screen += c.scroll_direction < 0 ? -1 : 1;
        const i64 column = screen * 32 + (offset & 31);
        const i64 r0 = c.origin_y >> shift;
        // The first row from the origin down that has the written row's low five bits: origin row
        // 40 and map row 3 give 40 + 27 = 67.
        const i64 row = r0 + (((offset >> 5) - r0) & 31);
        if (inside_map(column, row)) store(c, u32(row * kBgCanvasColumns + column), value);
    }
}

bool ppu_bg_canvas_active(int canvas) {
    if (canvas < 0 || canvas > 1) return false;
    const BgCanvas& c = g_bg_canvases[canvas];
    return c.enabled && (c.override_entry || c.repeat_detection || c.entries);
}

u16 ppu_bg_canvas_fetch(int canvas, int x, int y, int scroll_x, u16 map_address, u16 live) {
    if (canvas < 0 || canvas > 1) return live;
    BgCanvas& c = g_bg_canvases[canvas];
    const int shift = shift_of(c), t = 1 << shift;
    // x is the tile's left edge, so a tile at -3 counts as on screen although part of it lies in
    // the margin.
    const bool on_screen = x <= 255 && x + t >= 1;
    if (c.override_entry)
        return on_screen ? live : c.override_entry(c.override_context, map_address, live, scroll_x);
    if (!c.enabled || !(x < 0 || x + t > 256 || c.canvas_on_screen)) return live;
    const int side = x < 0 ? 0 : 1;

    i64 column, row;
    bool candidate = false;
    u16 provided = 0;
    if (!c.provider || c.follow_scroll) {
        column = i64(c.origin_x) + x;
        row = i64(c.follow_scroll ? u32(c.reference_y) & u32(t - 1) : c.origin_y) +
              ((y - c.reference_y) & 0x3FF);
    } else {
        if (on_screen && !c.canvas_on_screen) return live;
        const int width = (c.wide ? 64 : 32) * t;
        int o = (scroll_x - c.reference_x) & (width - 1);
        // Takes the shorter way round the map: in a 256-pixel map a difference of 250 means -6.
        if (o >= width / 2) o -= width;
        column = i64(c.origin_x) + x + o;
        row = i64(c.origin_y) + signed10(y - c.reference_y);
        if (column < 0 || row < 0) {
            if (on_screen) return live;
        } else {
            u16 entry = 0;
            const int result =
                c.provider(c.provider_context, int(column >> shift), int(row >> shift), &entry);
            if (result == BG_CANVAS_USE) return entry;
            // A tile partly in the picture keeps its live entry, so both of its parts agree.
            if (result == BG_CANVAS_REFUSE) return on_screen ? live : entry;
            if (on_screen) return live;
            if (result == BG_CANVAS_STORE) {
                candidate = true;
                provided = entry;
                const i64 tc = column >> shift, tr = row >> shift;
                if ((c.enabled || c.keep_provider_results) && c.entries && inside_map(tc, tr)) {
                    const u32 i = u32(tr * kBgCanvasColumns + tc);
                    if (may_store(c, i)) store(c, i, entry);
                }
            }
        }
    }
    // Comes before the provider's candidate: an entry still too young to be replaced is what gets
    // shown.
    if (c.entries && c.written && inside_map(column >> shift, row >> shift)) {
        const u32 i = u32((row >> shift) * kBgCanvasColumns + (column >> shift));
        if (bit(c.written, i)) {
            ++c.stats.hits[side];
            return c.entries[i];
        }
    }
    if (candidate) {
        ++c.stats.hits[side];
        return provided;
    }
    ++c.stats.misses[side];
    u16 repeated;
    if (repeat_entry(c, scroll_x, map_address, live, side, &repeated)) return repeated;
    // Stored plus one so that 0 can mean no fallback while entry 0 remains usable.
    if (c.fallback_plus_one) {
        ++c.stats.fallbacks[side];
        return u16(c.fallback_plus_one - 1);
    }
    ++c.stats.live[side];
    return live;
}

u32 ppu_bg_canvas_origin_x(int canvas) {
    return canvas >= 0 && canvas <= 1 ? g_bg_canvases[canvas].origin_x : 0;
}

u32 ppu_bg_canvas_origin_y(int canvas) {
    if (canvas < 0 || canvas > 1) return 0;
    const BgCanvas& c = g_bg_canvases[canvas];
    // When following the scroll, origin and reference are equal, so a caller that subtracts one
    // and adds the other gets its own y back.
    return c.follow_scroll ? u32(c.reference_y) : c.origin_y;
}

i32 ppu_bg_canvas_reference_y(int canvas) {
    return canvas >= 0 && canvas <= 1 ? g_bg_canvases[canvas].reference_y : 0;
}
