/*
 * Turns the PPU state for one scanline into finished 32-bit pixels. ppu_draw_line builds the
 * sprite line first, then takes one of two routes: the layer path merges whole layers into line
 * buffers and mixes them span by span, while the per-pixel path walks a priority list for each
 * column. Both apply the colour window, colour math and brightness in the same order. The layer
 * path covers modes 0 to 3 and plain mode 7, and whatever it can't express goes to the per-pixel
 * path. Mode 7 pixels depend on line starts stored in the Ppu, so these must be set before pixels
 * are composed.
 */
#include "chips/ppu_compose.h"

#include "chips/ppu.h"
#include "chips/ppu_bg.h"
#include "chips/ppu_line.h"
#include "chips/ppu_mode7_capture.h"
#include "chips/ppu_obj.h"
#include "chips/ppu_raster.h"
#include "chips/ppu_window.h"
#include "runtime/frame.h"

#include <algorithm>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Line buffers are read at kO + column, which lets columns left of the screen be negative.
constexpr int kO = kPpuLineOrigin;
// Codes 0-3 are the BGs and match the CGADSUB bits, as do 4 and 5. Code 6 has to stay above those
// bits, since it marks sprites that never take math.
constexpr int kObj = 4, kBackdrop = 5, kObjNoMath = 6;

// Per region selector s and span mask w: allowed = kColourWindow[s + 4] ^ (w & kColourWindow[s])
// (0 everywhere, 1 inside only, 2 outside only, 3 nowhere).
constexpr u8 kColourWindow[8] = {0, 255, 255, 0, 255, 0, 255, 0};

// Selector 1 gives 0 ^ (w & 255), so it allows inside; selector 2 gives 255 ^ (w & 255), so it
// allows outside. The same test serves the clip to black (true means the colour is kept) and the
// math region.
bool region_allows(int selector, bool inside) {
    const u8 w = inside ? 255 : 0;
    return (kColourWindow[selector + 4] ^ (w & kColourWindow[selector])) != 0;
}

struct Rgb {
    int r, g, b;
};

Rgb rgb(u16 c) { return {c & 31, (c >> 5) & 31, (c >> 10) & 31}; }

u32 pixel(const u8* table, int r, int g, int b) {
    return u32(table[r]) << 16 | u32(table[g]) << 8 | table[b];
}

bool forced_blank(const Ppu* ppu) { return ppu->regs.inidisp & 0x80; }

// A size field of 0 means blocks of one pixel, so the layer's enable bit then has no effect.
bool mosaic_on(const PpuRegs& r, int n) { return (r.mosaic >> n & 1) && r.mosaic >> 4; }

// Rounds towards minus infinity where C++ division truncates: -1 / 8 gives -1 here, and -9 / 8
// gives -2. Margin columns are negative and need this to land in the right tile. b must be
// positive.
int floor_div(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Modes 4 to 6 and mode 7 with EXTBG fall through to false and are composed per pixel.
bool layer_path(const Ppu* ppu) {
    const PpuRegs& r = ppu->regs;
    if (!(ppu->render_flags & PPU_RENDER_LAYER_PATH)) return false;
    const int mode = r.bgmode & 7;
    const bool direct = r.cgwsel & 1;
    // Direct colour needs the tile palette, which the layer path's keys do not keep.
    if (mode <= 2) return true;
    if (mode == 3) return !direct;
    return mode == 7 && !(r.setini & 0x40) && !direct;
}

// The colour of a line entry's CGRAM index, or of the injected sprite drawn there.
u16 entry_colour(const Ppu* ppu, int column, u16 entry, int code) {
    // Bit 15 of an override marks the column as injected, and the low 15 bits are its colour,
    // which bypasses CGRAM.
    if (ppu->injected_count && code >= kObj && (ppu->obj_override[kO + column] & 0x8000))
        return ppu->obj_override[kO + column] & 0x7FFF;
    return ppu->cgram[entry & 0xFF];
}

// Black over the row's columns outside [first, end).
void blacken_outside(const Ppu* ppu, u32* row, int first, int end) {
    // The row starts at screen column -margin_obj_left. The clamps keep first <= end within the
    // row, so passing 0, 0 blackens all of it.
    const int lo = -ppu->margin_obj_left, hi = 256 + ppu->margin_obj_right;
    first = std::clamp(first, lo, hi);
    end = std::clamp(end, first, hi);
    std::fill(row, row + (first - lo), 0u);
    std::fill(row + (end - lo), row + (hi - lo), 0u);
}

void clear_export_rows(Ppu* ppu, int line) {
    for (const PpuExport& x : ppu->exports) {
        if (!x.buffer || !x.pitch) continue;
        std::memset(reinterpret_cast<u8*>(x.buffer) + u64(line - 1) * x.pitch, 0, x.pitch);
    }
}

// --- Layer path ---------------------------------------------------------------------------

// Which layer codes still show beyond the BG margins on this line.
struct Extension {
    bool code[7];
    bool any;
};

Extension extension(const Ppu* ppu, int line) {
    Extension e{};
    const PpuWidescreenPolicy& ws = ppu->ws;
    // Bit 7 of bg3_hud switches the extension on and the low 7 bits are a line limit: 0xA0 extends
    // BG3 on lines below 32.
    if (!(ws.bg3_hud & 0x80) || !ppu->margin_output) return e;
    if (line < (ws.bg3_hud & 0x7F)) e.code[2] = true;
    // Both sprite codes are set, or sprites of the palettes without math would vanish in the outer
    // margins.
    if (ppu_ws_obj_hud_line(ppu, line)) e.code[kObj] = e.code[kObjNoMath] = true;
    const int band = ppu_ws_band_layer(ppu, line);
    if (band >= 0) e.code[band] = true;
    for (bool b : e.code)
        e.any |= b;
    return e;
}

// Gives the spans that the composer walks, split where the colour window changes. Their outer
// edges also decide how much of the row is drawn, as the caller blackens the rest.
void colour_window(const Ppu* ppu, int line, const Extension& ext, PpuSpans* spans) {
    if (ext.any) {
        ppu_window_spans(spans, ppu, 5, line, ppu->margin_obj_left, ppu->margin_obj_right);
        return;
    }
    ppu_window_spans(spans, ppu, 5, line, ppu->margin_bg_left, ppu->margin_bg_right);
    // A line with real window edges keeps them; a plain one can be widened to the OBJ margins
    // without losing an edge.
    if (!ppu_spans_is_plain(spans)) return;
    bool wide = line < (ppu->ws.bg3_hud & 0x7F);
    for (int n = 0; n < 4 && !wide; ++n)
        wide = ppu_ws_in_hidden(ppu, n, line, 1) || ppu_ws_in_hidden(ppu, n, line, 2);
    if (wide) ppu_spans_plain(spans, -ppu->margin_obj_left, 256 + ppu->margin_obj_right);
}

// Colours packed as red, green and blue at bits 0, 10 and 20: sums and differences of two
// colours then take one operation, with room for sums up to 62 and a guard bit for borrows.
constexpr u32 kGuard = 32u | 32u << 10 | 32u << 20;
// Clears the bit that a halving shift moves down from the neighbouring component, for example bit
// 10 into bit 9.
constexpr u32 kSixBits = 63u | 63u << 10 | 63u << 20;

u32 pack(u16 c) { return (c & 31u) | ((c >> 5) & 31u) << 10 | ((c >> 10) & 31u) << 20; }

// Sums from compose_run arrive here unclamped, so the table is read at indices up to 62, not just
// 31.
u32 shown(const u8* table, u32 x) {
    return u32(table[x & 63]) << 16 | u32(table[(x >> 10) & 63]) << 8 | table[(x >> 20) & 63];
}

// CGRAM packed and as shown, rebuilt only when CGRAM differs from the copy they were made
// from or the brightness changed.
void update_palettes(Ppu* ppu) {
    // A brightness change alone leaves packed_cgram valid, since packing doesn't involve
    // brightness, and just the shown colours are rebuilt.
    bool stale = ppu->shown_brightness != ppu->table_brightness;
    if (std::memcmp(ppu->packed_from, ppu->cgram, sizeof ppu->cgram) != 0) {
        std::memcpy(ppu->packed_from, ppu->cgram, sizeof ppu->cgram);
        for (int i = 0; i < 256; ++i)
            ppu->packed_cgram[i] = pack(ppu->cgram[i]);
        stale = true;
    }
    if (!stale) return;
    ppu->shown_brightness = ppu->table_brightness;
    for (int i = 0; i < 256; ++i)
        ppu->shown_cgram[i] = shown(ppu->tables, ppu->packed_cgram[i]);
}

// Everything about colour math that holds for a whole line, worked out once so that the span loops
// need no register decoding. It points into the Ppu, so it must not outlive the line.
struct MathSetup {
    const u32* palette; // packed CGRAM
    const u32* shown;   // CGRAM as shown
    bool any;           // CGADSUB enables math on some layer
    const u8* bright;
    // Null means the fixed colour is the addend for the whole line.
    const u16* sub; // the sub screen's buffer when it is the addend
    u32 fixed;      // packed
    // Per entry bits 6-11 (the layer code, and CGRAM index bit 6, which tells mode 0's BG4
    // from BG2): all ones where CGADSUB enables math on it.
    u32 enable[64];
    bool subtract, halve;
};

// The class of a line entry for MathSetup::enable.
int entry_class(u16 e) { return (e >> 6) & 63; }

// Unsigned wraparound turns 0 - 1 into 0xFFFFFFFF, so the result can be used as a select mask.
u32 all_ones_if(bool b) { return 0u - u32(b); }

// One span of the layer path, from column first to end.  Whether a pixel takes math, and
// what from, depends on the data, so every case is worked out and then selected by masks.
// The general form also handles columns beyond the BG margins and injected sprites.
template <bool kSubtract, bool kSub, bool kGeneral>
void compose_run(const Ppu* ppu, u32* out, int first, int end, bool kept, bool math,
                 const MathSetup& m, const Extension& ext) {
    const u16* main = ppu->line[0];
    const int bg_lo = -ppu->margin_bg_left, bg_hi = 256 + ppu->margin_bg_right;
    // Clipping blackens the main colour before the math, so a clipped pixel can still receive the
    // addend.
    const u32 keep = all_ones_if(kept);
    // Halving is dropped where the main colour is clipped, matching compose().
    const u32 halve = all_ones_if(m.halve && kept);
    u32 enable[64];
    // Outside the math region all the classes are disabled, which spares the loop a second test.
    for (int k = 0; k < 64; ++k)
        enable[k] = math ? m.enable[k] : 0;
    const u8* t = m.bright;
    for (int c = first; c < end; ++c) {
        const u16 e = main[kO + c];
        // Beyond the BG margins a column stays black unless its layer is one that the extension
        // lets through.
        if (kGeneral && (c < bg_lo || c >= bg_hi) && !ext.code[ppu_line_entry_layer(ppu, e)]) {
            out[c] = 0;
            continue;
        }
        u32 p = kGeneral ? pack(entry_colour(ppu, c, e, ppu_line_entry_layer(ppu, e)))
                         : m.palette[e & 0xFF];
        p &= keep;
        u32 a = m.fixed, h = halve;
        if (kSub) {
            const u16 s = m.sub[kO + c];
            // A low byte of 0 is a transparent sub pixel: the fixed colour takes its place and
            // halving is cancelled for that pixel.
            const u32 opaque = all_ones_if(s & 0xFF);
            const u32 sc = kGeneral ? pack(entry_colour(ppu, c, s, ppu_line_entry_layer(ppu, s)))
                                    : m.palette[s & 0xFF];
            a = (sc & opaque) | (a & ~opaque);
            h &= opaque;
        }
        u32 x;
        if (kSubtract) {
            // The guard adds 32 to each component so that a borrow can't reach the next one. 9 - 5
            // gives 36, whose guard bit makes the mask 31 and the result 4; 5 - 9 gives 28, whose
            // clear guard makes the mask 0 and the result 0.
            const u32 d = (p | kGuard) - a;
            const u32 ok = (d & kGuard) >> 5; // 1 per component that did not go below 0
            x = d & ((ok << 5) - ok);
        } else {
            x = p + a;
        }
        // Halving works on the full sum: 30 + 20 = 50 becomes 25. Clamping to 31 first would give
        // 15.
        x = (((x >> 1) & kSixBits) & h) | (x & ~h);
        const u32 mm = enable[entry_class(e)];
        x = (x & mm) | (p & ~mm);
        out[c] = shown(t, x);
    }
}

#if defined(__SSE2__)
// Eight lanes of f(v) over eight entries.
template <typename F, int... K>
__m128i lanes_of(const u16* v, F f, std::integer_sequence<int, K...>) {
    // SSE2 has no gather instruction, so the lookups are scalar. setr puts v[0] in the lowest
    // lane, which keeps the columns in order.
    return _mm_setr_epi16(i16(f(v[K]))...);
}
template <typename F> __m128i lanes(const u16* v, F f) {
    return lanes_of(v, f, std::make_integer_sequence<int, 8>{});
}

// The same eight pixels at a time, each component in a 16-bit lane: saturating adds and
// subtractions, and brightness worked out as floor((c x 2b + 15) / 30) by a multiply.
// Returns the first column it left undone.
template <bool kSubtract, bool kSub>
int compose_run8(const Ppu* ppu, u32* out, int first, int end, bool kept, bool math,
                 const MathSetup& m) {
    // This form reads CGRAM directly and knows neither injected sprites nor the extension, so
    // compose_span must send such spans to the general compose_run.
    const u16* main = ppu->line[0] + kO;
    const u16* sub = kSub ? m.sub + kO : nullptr;
    const u16* cgram = ppu->cgram;
    const __m128i max5 = _mm_set1_epi16(31);
    const __m128i keep = _mm_set1_epi16(kept ? -1 : 0);
    const __m128i halve = _mm_set1_epi16(m.halve && kept ? -1 : 0);
    const __m128i fixed_r = _mm_set1_epi16(i16(m.fixed & 31));
    const __m128i fixed_g = _mm_set1_epi16(i16((m.fixed >> 10) & 31));
    const __m128i fixed_b = _mm_set1_epi16(i16((m.fixed >> 20) & 31));
    const __m128i twice_b = _mm_set1_epi16(i16(2 * (ppu->regs.inidisp & 15)));
    const __m128i round = _mm_set1_epi16(15);
    // The largest n is 31 * 30 + 15 = 945, just inside the range where the multiply is exact.
    const __m128i thirtieth = _mm_set1_epi16(i16(2185)); // n * 2185 >> 16 = n / 30 for n < 946
    auto components = [&](__m128i c, __m128i& r, __m128i& g, __m128i& b) {
        r = _mm_and_si128(c, max5);
        g = _mm_and_si128(_mm_srli_epi16(c, 5), max5);
        b = _mm_and_si128(_mm_srli_epi16(c, 10), max5);
    };
    auto select = [](__m128i mask, __m128i a, __m128i b) {
        return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
    };
    auto bright = [&](__m128i v) {
        // At brightness 8, component 31 gives (31 * 16 + 15) / 30 = 17, which the next line widens
        // to 8 bits as 136 | 4 = 140. At 15 it stays 31 and becomes 255.
        v = _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(v, twice_b), round), thirtieth);
        return _mm_or_si128(_mm_slli_epi16(v, 3), _mm_srli_epi16(v, 2));
    };
    u16 enable[64];
    // Truncating the 32-bit mask to 16 bits keeps it all ones or all zeros, as a lane mask must
    // be.
    for (int k = 0; k < 64; ++k)
        enable[k] = math ? u16(m.enable[k]) : 0;
    int c = first;
    for (; c + 8 <= end; c += 8) {
        const u16* e = main + c;
        __m128i r, g, b;
        components(_mm_and_si128(lanes(e, [&](u16 v) { return cgram[v & 0xFF]; }), keep), r, g, b);
        __m128i ar = fixed_r, ag = fixed_g, ab = fixed_b, h = halve;
        if (kSub) {
            const __m128i index = _mm_and_si128(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(sub + c)), _mm_set1_epi16(0xFF));
            // The comparison marks transparent lanes, so it is inverted to get all ones where the
            // sub pixel is opaque.
            const __m128i o =
                _mm_xor_si128(_mm_cmpeq_epi16(index, _mm_setzero_si128()), _mm_set1_epi16(-1));
            __m128i sr, sg, sb;
            components(lanes(sub + c, [&](u16 v) { return cgram[v & 0xFF]; }), sr, sg, sb);
            ar = select(o, sr, ar);
            ag = select(o, sg, ag);
            ab = select(o, sb, ab);
            h = _mm_and_si128(h, o);
        }
        auto mix = [&](__m128i p, __m128i a) {
            // The subtraction saturates at 0 by itself. A sum of up to 62 fits the lane and is cut
            // to 31 after the optional halving, which keeps the order compose() uses.
            __m128i x = kSubtract ? _mm_subs_epu16(p, a) : _mm_add_epi16(p, a);
            x = select(h, _mm_srli_epi16(x, 1), x);
            return _mm_min_epi16(x, max5);
        };
        const __m128i en = lanes(e, [&](u16 v) { return enable[entry_class(v)]; });
        const __m128i er = bright(select(en, mix(r, ar), r));
        const __m128i eg = bright(select(en, mix(g, ag), g));
        const __m128i eb = bright(select(en, mix(b, ab), b));
        // A pixel is 0x00RRGGBB, so green and blue form its low 16 bits and red its high 16.
        // Interleaving the two vectors yields four pixels from each half.
        const __m128i gb = _mm_or_si128(eb, _mm_slli_epi16(eg, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c), _mm_unpacklo_epi16(gb, er));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c + 4), _mm_unpackhi_epi16(gb, er));
    }
    return c;
}
#endif

// Picks the cheapest form that is still correct for the span: general, plain lookup, or math with
// as much as possible done eight columns at a time.
template <bool kSubtract, bool kSub>
void compose_span(const Ppu* ppu, u32* out, int first, int end, bool kept, bool math,
                  const MathSetup& m, const Extension& ext) {
    const bool general =
        ppu->injected_count || first < -ppu->margin_bg_left || end > 256 + ppu->margin_bg_right;
    if (general) {
        compose_run<kSubtract, kSub, true>(ppu, out, first, end, kept, math, m, ext);
        return;
    }
    // Skipping the math here also avoids reading the sub screen buffer, which may not have been
    // drawn for this line.
    if (!math || !m.any) {
        // Without math each pixel is its colour as shown, or black outside the clip.
        const u16* main = ppu->line[0] + kO;
        if (!kept) {
            std::fill(out + first, out + end, shown(m.bright, 0));
            return;
        }
        int c = first;
#if defined(__SSE2__)
        // Eight columns of one entry, as runs of backdrop and solid tiles make, take one
        // colour.
        for (; c + 8 <= end; c += 8) {
            const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(main + c));
            // All 16 byte flags set means that the eight entries equal the first one.
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(e, _mm_set1_epi16(i16(main[c])))) == 0xFFFF) {
                const __m128i colour = _mm_set1_epi32(i32(m.shown[main[c] & 0xFF]));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c), colour);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c + 4), colour);
                continue;
            }
            for (int k = c; k < c + 8; ++k)
                out[k] = m.shown[main[k] & 0xFF];
        }
#endif
        for (; c < end; ++c)
            out[c] = m.shown[main[c] & 0xFF];
        return;
    }
#if defined(__SSE2__)
    // Advances first past the finished groups, leaving at most seven columns for the scalar loop
    // below.
    first = compose_run8<kSubtract, kSub>(ppu, out, first, end, kept, math, m);
#endif
    compose_run<kSubtract, kSub, false>(ppu, out, first, end, kept, math, m, ext);
}

// --- Per-pixel path -------------------------------------------------------------------------

struct ListEntry {
    i8 layer;    // 0-3 BG, 4 OBJ
    i8 priority; // -1: the layer has none (mode 7)
};

// Front to back, per mode case (BGMODE & 7; 8 mode 1 with BG3 in front; 9 mode 7 with EXTBG).
constexpr ListEntry kList[10][12] = {
    {{4, 3},
     {0, 1},
     {1, 1},
     {4, 2},
     {0, 0},
     {1, 0},
     {4, 1},
     {2, 1},
     {3, 1},
     {4, 0},
     {2, 0},
     {3, 0}},
    {{4, 3}, {0, 1}, {1, 1}, {4, 2}, {0, 0}, {1, 0}, {4, 1}, {2, 1}, {4, 0}, {2, 0}},
    {{4, 3}, {0, 1}, {4, 2}, {1, 1}, {4, 1}, {0, 0}, {4, 0}, {1, 0}},
    {{4, 3}, {0, 1}, {4, 2}, {1, 1}, {4, 1}, {0, 0}, {4, 0}, {1, 0}},
    {{4, 3}, {0, 1}, {4, 2}, {1, 1}, {4, 1}, {0, 0}, {4, 0}, {1, 0}},
    {{4, 3}, {0, 1}, {4, 2}, {1, 1}, {4, 1}, {0, 0}, {4, 0}, {1, 0}},
    {{4, 3}, {0, 1}, {4, 2}, {4, 1}, {0, 0}, {4, 0}},
    {{4, 3}, {4, 2}, {4, 1}, {0, -1}, {4, 0}},
    {{2, 1}, {4, 3}, {0, 1}, {1, 1}, {4, 2}, {0, 0}, {1, 0}, {4, 1}, {4, 0}, {2, 0}},
    {{4, 3}, {4, 2}, {1, 1}, {4, 1}, {0, -1}, {4, 0}, {1, 0}},
};
// The rows of kList are padded with zero entries that would read as BG1 at priority 0, so a walk
// must stop at this length. Change both tables together.
constexpr u8 kListLength[10] = {12, 10, 8, 8, 8, 8, 6, 5, 10, 7};
// Bits per pixel of BG1-BG4 per mode case; 0 = no such layer.
constexpr u8 kBpp[10][4] = {{2, 2, 2, 2}, {4, 4, 2, 0}, {4, 4, 0, 0}, {8, 4, 0, 0}, {8, 2, 0, 0},
                            {4, 2, 0, 0}, {4, 0, 0, 0}, {8, 0, 0, 0}, {4, 4, 2, 0}, {8, 7, 0, 0}};

// Cases 8 and 9 are made up for the tables here; code that needs the real mode reads BGMODE again.
int mode_case(const PpuRegs& r) {
    const int mode = r.bgmode & 7;
    if (mode == 1 && (r.bgmode & 8)) return 8;
    if (mode == 7 && (r.setini & 0x40)) return 9;
    return mode;
}

// Each layer has four select bits: invert and enable for window 1, then the same for window 2.
// Layers 0-3 are the BGs, 4 is OBJ and 5 is the colour window. With both windows off, every column
// counts as outside.
bool window_inside(const PpuRegs& r, int layer, int x) {
    const u32 sel = ((r.w12sel | r.w34sel << 8 | r.wobjsel << 16) >> (4 * layer)) & 15;
    const bool on1 = sel & 2, on2 = sel & 8;
    if (!on1 && !on2) return false;
    // A left edge greater than the right gives an empty range, which the invert bit turns into the
    // whole line.
    const bool in1 = (x >= r.wh[0] && x <= r.wh[1]) != bool(sel & 1);
    const bool in2 = (x >= r.wh[2] && x <= r.wh[3]) != bool(sel & 4);
    if (!on1 || !on2) return on1 ? in1 : in2;
    // Two logic bits per layer choose OR, AND, XOR or XNOR; they matter just when both windows are
    // on.
    switch (((r.wbglog | r.wobjlog << 8) >> (2 * layer)) & 3) {
    case 0: return in1 || in2;
    case 1: return in1 && in2;
    case 2: return in1 != in2;
    default: return in1 == in2;
    }
}

struct BgPixel {
    int index; // CGRAM index, 0 = transparent
    int priority;
    int palette;
};

// What stays fixed over a line of the per-pixel path.
struct PixelLine {
    const Ppu* ppu;
    const u16* vram;
    int line;
    int mode_case;
    bool hires;
    int mosaic;           // block size
    int m7_x[2], m7_y[2]; // mode-7 line starts of BG1 and (EXTBG) BG2
};

int mosaic_line(const PixelLine& L, int n) {
    if (!mosaic_on(L.ppu->regs, n)) return L.line;
    return L.line - (L.line - L.ppu->mosaic_origin) % L.mosaic;
}

void mode7_start(const PixelLine& L, int n, int* x0, int* y0) {
    int y = mosaic_line(L, n);
    // The flip comes after the mosaic, so blocks are counted from the top of the screen either
    // way.
    if (L.ppu->regs.m7sel & 2) y = 255 - y;
    ppu_bg_mode7_start(L.ppu->regs, y, x0, y0);
}

PixelLine pixel_line(const Ppu* ppu, int line) {
    PixelLine L{};
    L.ppu = ppu;
    // An override replaces the PPU's VRAM for the whole line, tilemaps and tile data alike.
    L.vram = ppu->vram_override ? ppu->vram_override : ppu->vram;
    L.line = line;
    L.mode_case = mode_case(ppu->regs);
    const int mode = ppu->regs.bgmode & 7;
    L.hires = mode == 5 || mode == 6;
    L.mosaic = (ppu->regs.mosaic >> 4) + 1;
    // BG1's start is taken from what mode7_line_start stored, so for mode 7 that must have run for
    // this line. BG2's start is worked out here because its own mosaic bit may give it a different
    // line.
    L.m7_x[0] = ppu->m7_line_x;
    L.m7_y[0] = ppu->m7_line_y;
    if (L.mode_case == 9) mode7_start(L, 1, &L.m7_x[1], &L.m7_y[1]);
    return L;
}

u16 opt_entry(const Ppu* ppu, const u16* vram, int column, int row) {
    const PpuRegs& r = ppu->regs;
    const int shift = (r.bgmode & 0x40) ? 4 : 3;
    // The fine part of BG3's horizontal scroll is dropped, so that entries are fetched in whole
    // 8-pixel steps; the vertical scroll is used in full.
    const int x = ((r.hofs[2] & ~7) + 8 * column) & 0x3FF;
    const int y = (r.vofs[2] + 8 * row) & 0x3FF;
    return vram[ppu_bg_map_address(r.bgsc[2], x >> shift, y >> shift)];
}

// BG layer n of a tiled mode at its own column u and line y.
BgPixel tile_pixel(const PixelLine& L, int n, int u, int y) {
    const Ppu* ppu = L.ppu;
    const PpuRegs& r = ppu->regs;
    const int bpp = kBpp[L.mode_case][n];
    int hofs = r.hofs[n];
    int row = y + r.vofs[n];
    const int mode = r.bgmode & 7;
    if ((mode == 2 || mode == 4 || mode == 6) && n < 2) {
        // From the first full tile on, BG3's tilemap may give this tile column's scroll.
        const int t = floor_div(u + (hofs & 7), 8);
        if (t >= 1) {
            const u16 enable = n == 0 ? 0x2000 : 0x4000;
            u16 h = 0, v = 0;
            if (mode == 4) {
                // Mode 4 has a single entry per tile column, and its bit 15 says whether it
                // replaces the vertical or the horizontal scroll.
                const u16 w = opt_entry(ppu, L.vram, t - 1, 0);
                (w & 0x8000 ? v : h) = w;
            } else {
                h = opt_entry(ppu, L.vram, t - 1, 0);
                v = opt_entry(ppu, L.vram, t - 1, 1);
            }
            // A horizontal entry replaces the scroll in whole tiles and keeps the layer's fine
            // scroll. A vertical one replaces it entirely; its flag bits go away when row is
            // masked to 10 bits.
            if (h & enable) hofs = (h & 0x3F8) | (hofs & 7);
            if (v & enable) row = y + v;
        }
    }
    const int col = (u + hofs) & 0x3FF;
    row &= 0x3FF;
    const bool tall = (r.bgmode >> (4 + n)) & 1;
    // In modes 5 and 6 tiles are 16 pixels wide whatever the size bit says, while the height still
    // follows that bit.
    const bool wide = tall || L.hires;
    const u16 e =
        L.vram[ppu_bg_map_address(r.bgsc[n], col >> (wide ? 4 : 3), row >> (tall ? 4 : 3))];
    const bool hf = e & 0x4000, vf = e & 0x8000;
    int tile = e & 0x3FF;
    // A large tile is built from neighbours: +1 for the right half and +16 for the lower one.
    // Flipping has to swap the halves as well as the pixels inside them.
    if (wide) tile += ((col >> 3) & 1) ^ hf;
    if (tall) tile += 16 * (((row >> 3) & 1) ^ vf);
    tile &= 0x3FF;
    const int fine_row = vf ? 7 - (row & 7) : row & 7;
    // A tile takes 4 * bpp words, so tile 3 at 4 bits per pixel starts 48 words after the layer's
    // base.
    const int base = (((r.bgnba >> (4 * n)) & 15) << 12) + tile * 4 * bpp + fine_row;
    const int bit = hf ? (col & 7) : 7 - (col & 7);
    int colour = 0;
    // Each word holds two bit planes, one per byte, and the next pair lies 8 words further on. Bit
    // 7 is the leftmost pixel.
    for (int k = 0; k < bpp / 2; ++k) {
        const u16 w = L.vram[(base + 8 * k) & 0x7FFF];
        colour |= ((w >> bit) & 1) << (2 * k) | ((w >> (8 + bit)) & 1) << (2 * k + 1);
    }
    if (!colour) return {0, 0, 0};
    const int palette = (e >> 10) & 7;
    // With 8 bits per pixel the palette bits don't enter the index, but they are still returned
    // for direct colour. In mode 0, BG3 with palette 3 and colour 2 gives 14 + 64 = 78.
    int index = bpp == 8 ? colour : palette * (1 << bpp) + colour;
    if (mode == 0) index += n * 32;
    return {index & 0xFF, (e >> 13) & 1, palette};
}

// Mode 7's BG1 (n = 0) or its EXTBG BG2 (n = 1) at screen column x.
BgPixel mode7_pixel(const PixelLine& L, int n, int x) {
    const PpuRegs& r = L.ppu->regs;
    if (mosaic_on(r, n)) x = ppu_mosaic_column(x, L.mosaic);
    // The flip is applied to the mosaic column, so blocks stay aligned to the screen.
    const int xs = (r.m7sel & 1) ? 255 - x : x;
    const int colour = ppu_bg_mode7_colour(L.vram, r.m7sel, L.m7_x[n] + i16(r.m7a) * xs,
                                           L.m7_y[n] + i16(r.m7c) * xs);
    // EXTBG reads the same pixel data but treats bit 7 as the priority, leaving 7 bits of colour.
    if (n == 1) return {colour & 0x7F, colour >> 7, 0};
    return {colour, 0, 0};
}

bool mode7_case(int c) { return c == 7 || c == 9; }

// Layer n at screen column x of the line, on a screen.
BgPixel bg_pixel(const PixelLine& L, int n, int x, int screen) {
    if (mode7_case(L.mode_case)) return mode7_pixel(L, n, x);
    const Ppu* ppu = L.ppu;
    const bool mosaic = mosaic_on(ppu->regs, n);
    int u = mosaic ? ppu_mosaic_column(x, L.mosaic) : x;
    int y = mosaic_line(L, n);
    if (L.hires) {
        // Each screen column covers two hires columns: the sub screen shows the even one and the
        // main screen the odd one. Under mosaic both show the even one.
        u = mosaic || screen ? 2 * u : 2 * u + 1;
        if (ppu->regs.setini & 1) y = !mosaic && ppu->interlace_field == 0 ? 2 * y + 1 : 2 * y;
    }
    return tile_pixel(L, n, u, y);
}

// The colour byte is BBGGGRRR, and each palette bit supplies one more bit below a component.
// Colour 0xFF with palette 7 gives 30, 30, 28.
Rgb direct_colour(int c, int palette) {
    return {(c & 7) << 2 | (palette & 1) << 1, ((c >> 3) & 7) << 2 | (palette & 2),
            ((c >> 6) & 3) << 3 | (palette & 4)};
}

// Finds the frontmost opaque pixel of a screen, writes its colour before any clip or math, and
// returns its layer code. Nothing found means backdrop.
int pick(const PixelLine& L, int x, int screen, Rgb* out) {
    const Ppu* ppu = L.ppu;
    const PpuRegs& r = ppu->regs;
    const u8 enabled = (screen ? r.ts : r.tm) & g_ppu_layer_mask;
    const u8 windowed = screen ? r.tsw : r.tmw;
    // Filled on demand and guarded by fetched: a BG can appear twice in the list, once per
    // priority, and should be decoded once.
    BgPixel bg[4];
    u8 fetched = 0;
    const int c = L.mode_case;
    for (int k = 0; k < kListLength[c]; ++k) {
        const ListEntry& entry = kList[c][k];
        const int n = entry.layer;
        if (!((enabled >> n) & 1)) continue;
        if (((windowed >> n) & 1) && window_inside(r, n, x)) continue;
        if (n == kObj) {
            const u16 e = ppu->obj_line[kO + x];
            // The top four bits encode priority as 4 * p + 2, so 14 is priority 3 and 2 is
            // priority 0. One sprite entry matches at most one OBJ step of the list.
            if ((e >> 12) != entry.priority * 4 + 2) continue;
            const int code = (e & 0xFF) < 192 ? kObjNoMath : kObj;
            *out = rgb(entry_colour(ppu, x, e, code));
            return code;
        }
        if (!((fetched >> n) & 1)) {
            bg[n] = bg_pixel(L, n, x, screen);
            fetched |= u8(1u << n);
        }
        const BgPixel& p = bg[n];
        // A list priority of -1 accepts the pixel whatever its own priority is.
        if (!p.index || (entry.priority >= 0 && p.priority != entry.priority)) continue;
        *out = (r.cgwsel & 1) && kBpp[c][n] == 8 ? direct_colour(p.index, p.palette)
                                                 : rgb(ppu->cgram[p.index]);
        return n;
    }
    *out = rgb(ppu->cgram[0]);
    return kBackdrop;
}

u32 compose(const PixelLine& L, int x) {
    const Ppu* ppu = L.ppu;
    const PpuRegs& r = ppu->regs;
    if (forced_blank(ppu)) return 0;
    Rgb p;
    const int code = pick(L, x, 0, &p);
    const bool inside = window_inside(r, 5, x);
    const bool clipped = !region_allows(r.cgwsel >> 6, inside);
    // The clip comes before the math and does not end it: black plus the addend is a valid result.
    if (clipped) p = {0, 0, 0};
    const bool math = code != kObjNoMath && ((r.cgadsub >> code) & 1) &&
                      region_allows((r.cgwsel >> 4) & 3, inside);
    const u8* table = ppu->tables;
    if (math) {
        Rgb a = rgb(r.coldata);
        bool halve = (r.cgadsub & 0x40) && !clipped;
        if (r.cgwsel & 2) {
            Rgb s;
            // A sub screen with nothing on it falls back to the fixed colour at full strength,
            // without halving.
            if (pick(L, x, 1, &s) == kBackdrop)
                halve = false;
            else
                a = s;
        }
        if (r.cgadsub & 0x80)
            p = {std::max(p.r - a.r, 0), std::max(p.g - a.g, 0), std::max(p.b - a.b, 0)};
        else
            p = {p.r + a.r, p.g + a.g, p.b + a.b};
        if (halve) p = {p.r >> 1, p.g >> 1, p.b >> 1};
        // The upper limit is applied after halving, for the reason given in compose_run.
        p = {std::min(p.r, 31), std::min(p.g, 31), std::min(p.b, 31)};
    }
    return pixel(table, p.r, p.g, p.b);
}

void mode7_line_start(Ppu* ppu, int line) {
    // A partly filled PixelLine is enough, because mode7_start reads just the Ppu, the line and
    // the mosaic size.
    PixelLine L{};
    L.ppu = ppu;
    L.line = line;
    L.mosaic = (ppu->regs.mosaic >> 4) + 1;
    int x0, y0;
    mode7_start(L, 0, &x0, &y0);
    ppu->m7_line_x = x0;
    ppu->m7_line_y = y0;
}

} // namespace

// --- Line entry -----------------------------------------------------------------------------

void ppu_render_line(Ppu* ppu, int line) {
    g_ppu_write_log_line = u16(line + 1);
    g_ppu_write_log_frame = g_frame_counter;
    ppu_obj_track_motion(ppu, line);
    ppu_tables_update(ppu);
    ppu->mosaic_origin = 1;
    if (line == 0) {
        ppu_frame_start(ppu);
        return;
    }
    if (line <= 224) ppu_draw_line(ppu, line, true, true);
}

void ppu_draw_line(Ppu* ppu, int line, bool draw, bool capture) {
    ppu_tables_update(ppu);
    ppu_line_clear(ppu, ppu->obj_line);
    if (ppu->exports[4].buffer) ppu_line_clear(ppu, ppu->export_line[4]);
    ppu->obj_present = !forced_blank(ppu) && ppu_obj_draw_line(ppu, line - 1);
    // Without draw, sprites are still evaluated but no picture or capture is produced.
    if (!draw) return;
    if (layer_path(ppu))
        ppu_compose_layer_line(ppu, line);
    else
        ppu_compose_pixel_line(ppu, line);
    if (g_thread_draw_skip) return;
    if (ppu->mode7_capture)
        ppu_mode7_capture_line(ppu->mode7_capture, u32(line - 1), ppu, line, 0);
    if (ppu->mode7_session && capture && !g_ppu_capture_suppressed)
        ppu_mode7_capture_frame_line(ppu->mode7_session, ppu, line);
}

void ppu_compose_layer_line(Ppu* ppu, int line) {
    // Done before the forced blank exit, so that a blanked line leaves no pixels of an earlier
    // frame in the exports.
    clear_export_rows(ppu, line);
    u32* row = ppu_output_row(ppu, line);
    const PpuRegs& r = ppu->regs;
    if (forced_blank(ppu)) {
        if (row) {
            // The pitch is in bytes and a pixel takes four, so the fill can't run past the row.
            const int width = std::min(256 + 2 * ppu->margin_output, ppu->pitch / 4);
            std::fill(row, row + width, 0u);
        }
        return;
    }
    ppu_line_clear(ppu, ppu->line[0]);
    ppu_draw_bg_layers(ppu, line, 0);
    // The sub screen is drawn when it can affect a pixel: math is allowed in some region, the
    // addend is the sub screen and at least one layer has math enabled.
    const bool sub_used = (r.cgwsel & 0x30) != 0x30 && (r.cgwsel & 2) && (r.cgadsub & 0x3F);
    if (sub_used) {
        ppu_line_clear(ppu, ppu->line[1]);
        if (r.ts) ppu_draw_bg_layers(ppu, line, 1);
    }
    if (row) {
        const Extension ext = extension(ppu, line);
        PpuSpans spans;
        colour_window(ppu, line, ext, &spans);
        MathSetup m;
        update_palettes(ppu);
        m.palette = ppu->packed_cgram;
        m.shown = ppu->shown_cgram;
        m.any = r.cgadsub & 0x3F;
        m.bright = ppu->tables;
        // This may point at a buffer not drawn for this line. In those cases every math mask is 0,
        // so what is read from it is discarded.
        m.sub = r.cgwsel & 2 ? ppu->line[1] : nullptr;
        m.fixed = pack(r.coldata);
        m.subtract = r.cgadsub & 0x80;
        m.halve = r.cgadsub & 0x40;
        const bool mode0 = (r.bgmode & 7) == 0;
        std::fill(m.enable, m.enable + 64, 0u);
        // BG2 and BG4 share code 1 in mode 0. BG2's colours are 32-63 and BG4's 96-127, so index
        // bit 6 tells them apart.
        for (int k = 0; m.any && k < 64; ++k) {
            int code = k >> 2;
            if (code == 1 && mode0 && (k & 1)) code = 3;
            m.enable[k] = all_ones_if(code < kObjNoMath && ((r.cgadsub >> code) & 1));
        }
        // The variant is chosen once per line, which keeps these tests out of the pixel loops.
        auto span = m.subtract ? (m.sub ? compose_span<true, true> : compose_span<true, false>)
                               : (m.sub ? compose_span<false, true> : compose_span<false, false>);
        u32* out = row + ppu->margin_obj_left; // indexed by screen column
        // Span i runs from edge[i] up to but not including edge[i + 1], and bit i of the mask says
        // whether it lies inside the colour window.
        for (int i = 0; i < spans.count; ++i) {
            const bool inside = (spans.mask >> i) & 1;
            span(ppu, out, spans.edge[i], spans.edge[i + 1], region_allows(r.cgwsel >> 6, inside),
                 region_allows((r.cgwsel >> 4) & 3, inside), m, ext);
        }
        if (spans.count)
            blacken_outside(ppu, row, spans.edge[0], spans.edge[spans.count]);
        else
            blacken_outside(ppu, row, 0, 0);
    }
    if (ppu_export_active(ppu, 4, line)) ppu_export_layer_line(ppu, 4, line);
}

void ppu_compose_pixel_line(Ppu* ppu, int line) {
    // Runs even when there is no output row, so the stored line start stays current for later
    // single-pixel queries.
    if (mode7_case(mode_case(ppu->regs))) mode7_line_start(ppu, line);
    u32* row = ppu_output_row(ppu, line);
    if (!row) return;
    const PixelLine L = pixel_line(ppu, line);
    const int first = -ppu->margin_bg_left, end = 256 + ppu->margin_bg_right;
    u32* out = row + ppu->margin_obj_left;
    for (int x = first; x < end; ++x)
        out[x] = compose(L, x);
    blacken_outside(ppu, row, first, end);
}

// Recomposes one pixel with the registers as they are now. In mode 7, BG1 uses the stored line
// start, so line should be the one that was last started.
void ppu_compose_pixel(Ppu* ppu, int x, int line) {
    u32* row = ppu_output_row(ppu, line);
    if (!row || x < -ppu->margin_obj_left || x >= 256 + ppu->margin_obj_right) return;
    row[x + ppu->margin_obj_left] = compose(pixel_line(ppu, line), x);
}

// The colour returned has not been through clip, math or brightness; components are 0-31.
int ppu_pixel_pick(const Ppu* ppu, int x, int line, int screen, int* r, int* g, int* b) {
    Rgb p;
    const int code = pick(pixel_line(ppu, line), x, screen, &p);
    *r = p.r;
    *g = p.g;
    *b = p.b;
    return code;
}

// Returns the CGRAM index, or 0 if the pixel is transparent, has another priority or the mode
// lacks the layer. In tiled modes x and y go straight to the layer, without mosaic or hires
// doubling.
int ppu_pixel_bg(const Ppu* ppu, int x, int y, int layer, int priority) {
    PixelLine L = pixel_line(ppu, y);
    if (!kBpp[L.mode_case][layer & 3]) return 0;
    BgPixel p;
    if (mode7_case(L.mode_case)) {
        // The start is recomputed for y, because the stored one may belong to a different line.
        mode7_start(L, layer & 1, &L.m7_x[layer & 1], &L.m7_y[layer & 1]);
        p = mode7_pixel(L, layer & 1, x);
        // Mode 7's BG1 has no priority bit, so the requested priority is ignored.
        if (layer == 0) return p.index;
    } else {
        p = tile_pixel(L, layer & 3, x, y);
    }
    return p.priority == priority ? p.index : 0;
}

u16 ppu_pixel_opt_entry(const Ppu* ppu, int column, int row) {
    return opt_entry(ppu, ppu->vram_override ? ppu->vram_override : ppu->vram, column, row);
}

bool ppu_pixel_window(const Ppu* ppu, int layer, int column) {
    return window_inside(ppu->regs, layer, column);
}
