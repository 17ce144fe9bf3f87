/*
 * Draws one line of OBJs into the PPU's OBJ line buffer. objs_on_line marks the OBJs whose height
 * covers the line, then ppu_obj_draw_line lists them front to back under the OBJ limit and draws
 * that list back to front under the sliver limit. ppu_obj_x and ppu_obj_hud_x turn the stored X
 * into an output column, and listing and drawing both rely on them so that culling matches what is
 * drawn. Injected sprites come last, merged by the order keys the OBJs left at each pixel.
 * ppu_obj_track_motion keeps the counters that the left-edge rule reads.
 */
#include "chips/ppu_obj.h"

#include "chips/ppu.h"
#include "chips/ppu_line.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int kO = kPpuLineOrigin;
constexpr int kMaxPerLine = 32;
constexpr int kMaxSlivers = 34;
// Larger than the largest key a pixel can have, 127 << 32 | 0xFFFFFFFF, so an injected pixel wins
// wherever no OBJ pixel was drawn.
constexpr u64 kNoKey = ~u64(0);

struct Size {
    u8 w, h;
};

// (small, large) per OBSEL size setting; settings 6 and 7 are the console's tall ones.
constexpr Size kSizes[8][2] = {
    {{8, 8}, {16, 16}},   {{8, 8}, {32, 32}},   {{8, 8}, {64, 64}},   {{16, 16}, {32, 32}},
    {{16, 16}, {64, 64}}, {{32, 32}, {64, 64}}, {{16, 32}, {32, 64}}, {{16, 32}, {32, 32}},
};

// Eight OBJ pixels at once where their colour is not 0.
void put8(u16* t, u16 base, u64 colours) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    // Widens the eight colour bytes to 16-bit entries; the lowest byte is the leftmost pixel and
    // lands at t[0].
    const __m128i c = _mm_unpacklo_epi8(_mm_cvtsi64_si128(i64(colours)), zero);
    const __m128i entries = _mm_or_si128(_mm_set1_epi16(i16(base)), c);
    const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
    // Colour 0 is transparent, so the mask keeps the old entry there. All eight entries are loaded
    // and stored whatever the colours, so t needs room for eight.
    const __m128i clear = _mm_cmpeq_epi16(c, zero);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(t),
                     _mm_or_si128(_mm_and_si128(clear, old), _mm_andnot_si128(clear, entries)));
#else
    for (int k = 0; k < 8; ++k) {
        const int colour = int(colours >> (8 * k)) & 15;
        t[k] = colour ? u16(base | colour) : t[k];
    }
#endif
}

bool bit(const u8* set, int n) { return (set[n >> 3] >> (n & 7)) & 1; }

// Two bits per OBJ, four OBJs to a byte: the low bit is bit 8 of X, the high bit selects the large
// size. OBJ 6 sits in byte 1, shifted down by 4.
int pair_bits(const Ppu* ppu, int n) { return (ppu->oam_high[n >> 2] >> (2 * (n & 3))) & 3; }

bool edge_clip_on() {
    // The environment is read on the first call and the answer kept, so a later change has no
    // effect. Clipping is on unless the value starts with 0.
    static const bool on = [] {
        const char* v = std::getenv("KORVATH_WS_OBJ_EDGE_CLIP");
        return !v || v[0] != '0';
    }();
    return on;
}

// One OBJ as the evaluation found it on this line.
struct Listed {
    u8 n;
    bool hud;
    // This x is from before the HUD split: drawing shifts it again through ppu_obj_hud_x, while
    // the sliver limit still counts by the unshifted value.
    int x, y;
    Size size;
};

// The counters matter only when the tracker is told to use them; a non-zero one means a recent
// small step in X.
bool moving(const Ppu* ppu, int n) {
    return ppu->obj_tracker.use_motion_counters && ppu->obj_tracker.motion[n];
}

bool left_allowed(const Ppu* ppu, int n) {
    return bit(ppu->ws.obj_left_allowed, n) || moving(ppu, n);
}

#if defined(__SSE2__)
// Per byte of the OAM high table: 0xFF in the byte of each of its four OBJs that is large.
constexpr struct LargeLanes {
    u32 lanes[256];
    constexpr LargeLanes() : lanes() {
        for (int b = 0; b < 256; ++b)
            for (int q = 0; q < 4; ++q)
                if ((b >> (2 * q + 1)) & 1) lanes[b] |= 0xFFu << (8 * q);
    }
} kLargeLanes;
#endif

// Which OBJs cover line i, as bits in OAM order: a pass without branches, since most OBJs are
// elsewhere.
void objs_on_line(const Ppu* ppu, int i, const int (&heights)[2], u64 (&on_line)[2]) {
#if defined(__SSE2__)
    // Sixteen OBJs at a time: their Y bytes, and the height each one's size gives.
    const __m128i line = _mm_set1_epi8(i8(i));
    const __m128i small = _mm_set1_epi8(i8(heights[0])), large = _mm_set1_epi8(i8(heights[1]));
    const __m128i y_byte = _mm_set1_epi32(0xFF);
    const auto* words = reinterpret_cast<const __m128i*>(ppu->oam);
    for (int w = 0; w < 2; ++w) {
        u64 bits = 0;
        for (int j = 0; j < 64; j += 16) {
            const int n = 64 * w + j;
            __m128i y[4];
            for (int k = 0; k < 4; ++k)
                y[k] = _mm_and_si128(_mm_srli_epi32(_mm_loadu_si128(words + n / 4 + k), 8), y_byte);
            // Narrows the sixteen Y values to bytes in OAM order. Each is at most 255, so neither
            // pack saturates.
            const __m128i ys =
                _mm_packus_epi16(_mm_packs_epi32(y[0], y[1]), _mm_packs_epi32(y[2], y[3]));
            const u8* high = ppu->oam_high + (n >> 2);
            const __m128i big =
                _mm_setr_epi32(i32(kLargeLanes.lanes[high[0]]), i32(kLargeLanes.lanes[high[1]]),
                               i32(kLargeLanes.lanes[high[2]]), i32(kLargeLanes.lanes[high[3]]));
            const __m128i h = _mm_or_si128(_mm_and_si128(big, large), _mm_andnot_si128(big, small));
            // (i - y) & 0xFF below the height: not max(d, h) == d.
            const __m128i d = _mm_sub_epi8(line, ys);
            // The byte subtraction wraps, so an OBJ hanging off the bottom continues at the top: Y
            // 250 with height 16 gives distance 8 on line index 2 and covers it.
            const u32 off = u32(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(d, h), d)));
            bits |= u64(~off & 0xFFFF) << j;
        }
        on_line[w] = bits;
    }
#else
    for (int w = 0; w < 2; ++w) {
        u64 bits = 0;
        for (int j = 0; j < 64; j += 4) {
            const int n = 64 * w + j;
            const int high = ppu->oam_high[n >> 2];
            for (int q = 0; q < 4; ++q) {
                const int y = ppu->oam[2 * (n + q)] >> 8;
                const bool on = ((i - y) & 0xFF) < heights[(high >> (2 * q + 1)) & 1];
                bits |= u64(on) << (j + q);
            }
        }
        on_line[w] = bits;
    }
#endif
}

} // namespace

// The 9-bit X is ambiguous once there is a right margin: 256 and up may mean a column right of the
// picture or a negative one. With margin_bg_right at 64, X 300 stays 300, while X 400 becomes
// -112.
int ppu_obj_x(const Ppu* ppu, int n) {
    const int x = (ppu->oam[2 * n] & 0xFF) | (pair_bits(ppu, n) & 1) << 8;
    const PpuWidescreenPolicy& ws = ppu->ws;
    // An override counts only while its low nine bits still equal the X in OAM, so one left over
    // from an earlier position is ignored.
    if (ws.obj_x_override_on && bit(ws.obj_x_override_valid, n) &&
        (ws.obj_x_override[n] & 0x1FF) == x)
        return ws.obj_x_override[n];
    if (x < 256 + ppu->margin_bg_right &&
        (!(x & 0x100) || !ws.obj_right_restricted || bit(ws.obj_right_allowed, n)))
        return x;
    return x - 512;
}

// Splits the HUD at two columns: OBJs before the first move left by the left margin, those from
// the second up to 255 move right by the right margin, and the middle ones are offset by the
// difference of the output and OBJ margins. An X that is negative or above 255 is returned
// unchanged.
int ppu_obj_hud_x(const Ppu* ppu, int n, int y, int x) {
    if (!ppu_ws_obj_hud_line(ppu, y) || !ppu_ws_hud_obj(ppu, n)) return x;
    const PpuWidescreenPolicy& ws = ppu->ws;
    const bool obj_margins = ws.bg3_hud & 0x80;
    const int left = obj_margins ? ppu->margin_obj_left : ppu->margin_bg_left;
    const int right = obj_margins ? ppu->margin_obj_right : ppu->margin_bg_right;
    if (x >= 0 && x < ws.hud_first_column) return x - left;
    if (x < ws.hud_end_column)
        return x >= 0 && x <= 255 ? x + ppu->margin_output - ppu->margin_obj_left : x;
    if (x < 256) return x + right;
    return x;
}

bool ppu_obj_draw_line(Ppu* ppu, int i) {
    const PpuRegs& r = ppu->regs;
    const PpuWidescreenPolicy& ws = ppu->ws;
    const int line = i + 1;
    const bool injected = ppu->injected && ppu->injected_count;
    // Both side buffers are cleared only when there are sprites to inject; without them the keys
    // are neither written nor read here.
    if (injected) {
        std::fill(ppu->obj_override, ppu->obj_override + kPpuLineSize, u16(0));
        std::fill(ppu->obj_order, ppu->obj_order + kPpuLineSize, kNoKey);
    }
    // With the rotation bit set, evaluation starts at the OBJ that the OAM address names, which
    // makes that OBJ the frontmost.
    const int first = (r.oamaddh & 0x80) ? r.oamaddl >> 1 : 0;
    int clip_first = -kO, clip_end = kPpuLineSize - kO;
    int rect_first, rect_end;
    if (ppu_ws_rect_bounds(ppu, 4, line, &rect_first, &rect_end)) {
        clip_first = std::max(clip_first, rect_first);
        clip_end = std::min(clip_end, rect_end);
    }
    const bool no_limit = ppu->render_flags & PPU_RENDER_NO_SPRITE_LIMIT;
    const bool interlace = r.setini & 2;
    const bool hud_margins = ws.bg3_hud & 0x80;
    const Size* sizes = kSizes[r.obsel >> 5];

    u64 on_line[2];
    // In interlace each line shows every other row, so an OBJ covers half as many lines as it has
    // rows.
    const int heights[2] = {interlace ? sizes[0].h / 2 : sizes[0].h,
                            interlace ? sizes[1].h / 2 : sizes[1].h};
    objs_on_line(ppu, i, heights, on_line);

    // Range evaluation, in OAM order from the first OBJ.
    Listed list[128];
    int listed = 0, counted = 0;
    for (int k = 0; k < 128; ++k) {
        const int n = (first + k) & 127;
        // Bit 0 of rest is OBJ n. When it is clear, k jumps to just before the next set bit and
        // the loop's increment completes the step: at n 10 with the next bit five places up, k
        // grows by 4 and then 1, giving n 15. An empty rest moves to the start of the next word.
        const u64 rest = on_line[n >> 6] >> (n & 63);
        if (!(rest & 1)) {
            // On to the next OBJ on the line, or the next word of bits.
            k += rest ? std::countr_zero(rest) - 1 : 63 - (n & 63);
            continue;
        }
        const int y = ppu->oam[2 * n] >> 8;
        const Size size = sizes[pair_bits(ppu, n) >> 1];
        const int x = ppu_obj_x(ppu, n);
        const bool hud = ppu_ws_hud_obj(ppu, n) && ppu_ws_obj_hud_line(ppu, y);
        const int u = hud && hud_margins ? ppu->margin_obj_left : ppu->margin_bg_left;
        const int right_end = x + size.w;
        // Drops an OBJ that would show only in the left margin, unless it is allowed there or
        // moving. This comes before the count, so it uses up none of the 32 places.
        if (ws.obj_left_edge && right_end < 1 && -u < right_end && !left_allowed(ppu, n)) continue;
        if (-u >= size.w + ppu_obj_hud_x(ppu, n, y, x)) continue;
        // Only OBJs touching columns 0 to 255 are counted. With the no-limit flag the count still
        // rises, but nothing is dropped and range_over is left alone.
        if (right_end >= 1 && x <= 255 && ++counted > kMaxPerLine && !no_limit) {
            ppu->range_over = 1;
            // Beyond the limit only OBJs wholly in the margins are still wanted.
            if (!ppu->margin_output) break;
            continue;
        }
        list[listed++] = {u8(n), hud, x, y, size};
    }

    // Drawing, back to front: the first listed OBJ ends in front.
    const PpuExport& ex = ppu->exports[4];
    const bool exporting = ppu_export_active(ppu, 4, line);
    const int name_base = (r.obsel & 7) << 13;
    // The second name table lies 1 to 4 steps of 0x1000 words above the first; the sum may pass
    // the end of VRAM and is masked when the address is formed.
    const int name_second = name_base + ((((r.obsel >> 3) & 3) + 1) << 12);
    bool drawn = false, stop = false;
    int slivers = 0;
    for (int j = listed - 1; j >= 0 && !stop; --j) {
        const Listed& o = list[j];
        const u16 tile_word = ppu->oam[2 * o.n + 1];
        const int tile = tile_word & 0xFF, attr = tile_word >> 8;
        const bool hflip = attr & 0x40;
        int row = (i - o.y) & 0xFF;
        // Doubles the line distance and adds the field's row, so distance 3 reads row 6 or 7. It
        // has to come before the vertical flip, which works on full rows.
        if (interlace) row = 2 * row + (ppu->interlace_field ? 0 : 1);
        if (attr & 0x80) row = o.size.h - 1 - row;
        const int xd = ppu_obj_hud_x(ppu, o.n, o.y, o.x);
        const bool wide = o.hud && hud_margins;
        const int left = wide ? ppu->margin_obj_left : ppu->margin_bg_left;
        const int right = wide ? ppu->margin_obj_right : ppu->margin_bg_right;
        // HUD OBJs ignore the layer's clip rectangle and are bounded by the line buffer alone.
        const int lo = o.hud ? -kO : clip_first, hi = o.hud ? kPpuLineSize - kO : clip_end;
        // An OBJ crossing column 0 that is not allowed in the left margin is cut at column 0
        // instead of being dropped.
        const int edge = ws.obj_left_edge && edge_clip_on() && !left_allowed(ppu, o.n) ? 0 : lo;
        const bool in_export =
            exporting && o.n >= ex.first_obj && o.n < ex.first_obj + ex.obj_count;
        const bool plain = !in_export && !injected;
        // Attribute 0x2A gives 0xA4D0: priority 2 goes to the top two bits, palette 5 to bits 4-6,
        // and the no-math bit stays clear because palettes 4-7 take colour math.
        const u16 base =
            u16(0x2480 | (attr & 0x30) << 10 | (attr & 0x08 ? 0 : 0x200) | (attr & 0x0E) << 3);
        // Rows wrap within the 16 by 16 tile table, as columns do below: a 16-wide OBJ at tile
        // 0x1F takes its second column from tile 0x10.
        const int tile_row = ((tile & 0xF0) + 16 * (row >> 3)) & 0xF0;
        const int chars = (attr & 1) ? name_second : name_base;
        // Distance from the first OBJ in evaluation order, kept in the high half so the low half
        // is free for injected sprites.
        const u64 key = u64((o.n - first) & 0x7F) << 32;
        for (int k = 0; k < o.size.w; k += 8) {
            const int column = xd + k;
            if (column <= -left - 8 || column >= 256 + right) continue;
            // Slivers starting beyond column 255 are not counted. As drawing runs back to front,
            // the ones lost past the limit belong to the frontmost OBJs.
            if (o.x + k + 7 <= 262 && ++slivers > kMaxSlivers && !no_limit) {
                ppu->time_over = 1;
                // With margins the loop goes on, since slivers in the right margin are still drawn
                // after the limit is reached.
                if (!ppu->margin_output) {
                    stop = true;
                    break;
                }
                continue;
            }
            drawn = true;
            const int tile_column = ((hflip ? (o.size.w - 1 - k) >> 3 : k >> 3) + tile) & 15;
            const int address = (chars + (tile_row | tile_column) * 16 + (row & 7)) & 0x7FFF;
            const u16 p01 = ppu->vram[address], p23 = ppu->vram[(address + 8) & 0x7FFF];
            // Each plane byte is spread over eight byte lanes and shifted to its bit of the
            // colour, so one 64-bit value holds the sliver's eight pixels.
            const u64 lanes =
                kPpuPlaneLanes.lanes[p01 & 0xFF] | kPpuPlaneLanes.lanes[p01 >> 8] << 1 |
                kPpuPlaneLanes.lanes[p23 & 0xFF] << 2 | kPpuPlaneLanes.lanes[p23 >> 8] << 3;
            if (!lanes) continue;
            const u64 pixels = hflip ? __builtin_bswap64(lanes) : lanes;
            const int from = std::max(column, std::max(lo, edge));
            const int to = std::min(column + 8, hi);
            // The fast path needs an unclipped sliver and no per-pixel work: exported pixels go to
            // another buffer and injection needs a key for each pixel.
            if (plain && from == column && to == column + 8) {
                put8(ppu->obj_line + kO + column, base, pixels);
                continue;
            }
            for (int c = from; c < to; ++c) {
                const int colour = int(pixels >> (8 * (c - column))) & 15;
                const u16 entry = u16(base | colour);
                if (!colour) continue;
                if (in_export && c >= ex.first_column && c < ex.end_column) {
                    ppu->export_line[4][kO + c] = entry;
                    // With this flag the exported pixel is withheld from the normal line;
                    // otherwise it is written to both.
                    if (ex.flags & 1) continue;
                }
                ppu->obj_line[kO + c] = entry;
                if (injected) ppu->obj_order[kO + c] = key;
            }
        }
    }
    if (injected && ppu_obj_draw_injected(ppu->injected, ppu->injected_count, i, -kO, kPpuLineSize,
                                          first, ppu->obj_line, ppu->obj_override, ppu->obj_order))
        drawn = true;
    return drawn;
}

bool ppu_obj_draw_injected(const PpuInjectedSprite* list, u64 count, int i, int origin, int width,
                           int first_obj, u16* obj_line, u16* override_line, u64* order_keys) {
    bool drawn = false;
    for (u64 k = 0; k < count; ++k) {
        const PpuInjectedSprite& s = list[k];
        // The stride and row tests keep the row pointer inside the sprite's pixel array; the sum
        // is done in 64 bits so a large Y cannot overflow.
        if (!s.pixels || !s.order_key || s.priority > 3 || s.slot > 127 || s.stride < s.width ||
            i < s.y || i >= i64(s.y) + s.height)
            continue;
        const u16* row = s.pixels + u64(i - s.y) * s.stride;
        // A non-zero order_key puts the sprite behind its slot's OBJ, whose low half is 0, and
        // ahead of the next: slot 5 with order_key 3 falls between OBJs 5 and 6.
        const u64 key = u64((s.slot - first_obj) & 0x7F) << 32 | s.order_key;
        // The entry only carries priority and the math choice, using palette 4 with math or
        // palette 0 without; the colour itself goes to the override line.
        const u16 entry = u16(s.priority << 14 | (s.math ? 0x24C0 : 0x2680));
        const int from = std::max(0, origin - s.x);
        const int to = int(std::min<i64>(s.width, i64(origin) + width - s.x));
        for (int c = from; c < to; ++c) {
            const u16 pixel = row[c];
            const int at = s.x + c - origin;
            // On equal keys the sprite earlier in the list keeps the pixel.
            if (!(pixel & 0x8000) || key >= order_keys[at]) continue;
            obj_line[at] = entry;
            override_line[at] = pixel;
            order_keys[at] = key;
            drawn = true;
        }
    }
    return drawn;
}

void ppu_obj_track_motion(Ppu* ppu, int line) {
    PpuObjTracker& t = ppu->obj_tracker;
    // A line number lower than the last one marks a new frame; other calls only note the line.
    const bool run = t.line < 0 || line < t.line || (line == 0 && t.line != 0);
    t.line = i16(line);
    if (!run) return;
    for (int n = 0; n < 128; ++n) {
        const u16 position = ppu->oam[2 * n], tile = ppu->oam[2 * n + 1];
        // Size, attributes, tile and Y form the identity. If any of them changes, the slot may
        // hold another object, so its counter restarts at 0.
        const u32 key = u32(pair_bits(ppu, n) >> 1) << 24 | u32(tile >> 8) << 16 |
                        u32(tile & 0xFF) << 8 | u32(position >> 8);
        const int x = ppu_obj_x(ppu, n);
        u8& seen = t.seen[n >> 3];
        const u8 mask = u8(1u << (n & 7));
        if ((seen & mask) && t.key[n] == key) {
            const int moved = std::abs(x - t.x[n]);
            // A step of 1 to 31 columns sets the counter to 4, and each frame without such a step
            // takes one off, so an OBJ that stops counts as moving for three more frames.
            if (moved >= 1 && moved <= 31)
                t.motion[n] = 4;
            else if (t.motion[n])
                --t.motion[n];
        } else {
            t.motion[n] = 0;
            seen |= mask;
        }
        t.x[n] = i16(x);
        t.key[n] = key;
    }
}
