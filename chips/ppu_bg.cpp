/*
 * Turns tilemaps and tile graphics in VRAM into one line of priority keys per screen.
 * ppu_draw_bg_layers chooses the key values for the mode and calls a renderer, either directly or
 * through draw_layer, which may go by way of a scratch line. A renderer freezes the registers into
 * a Layer, has layer_spans cut the line into spans with a source shift each, and draws them tile
 * by tile or mosaic block by mosaic block. Columns are screen columns throughout, negative in the
 * left margin and from 256 up in the right one. Canvas and offset-per-tile setup must follow
 * make_layer, whose fields they read.
 */
#include "chips/ppu_bg.h"

#include "chips/ppu.h"
#include "chips/ppu_bg_canvas.h"
#include "chips/ppu_bg_fill.h"
#include "chips/ppu_line.h"
#include "chips/ppu_window.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Index of screen column 0 in a line buffer. Left-margin columns are negative, so each store into
// a line adds this first.
constexpr int kO = kPpuLineOrigin;

// Span rules a renderer applies on top of the layer's window.
enum : unsigned { kRectClip = 1, kHudSplit = 2, kBandSplit = 4, kMarginShift = 8 };

// Canvas use of a renderer: every tile, or only tiles beyond the 256 columns.
enum : int { kCanvasOff = 0, kCanvasAll = 1, kCanvasOffScreen = 2 };

// The two key bases of a layer: high for tiles whose entry has the priority bit 0x2000, low for
// the others.
struct ZPair {
    u16 high, low;
};

// Rounds towards minus infinity for a positive b, where plain division rounds towards zero:
// floor_div(-1, 8) is -1, not 0. Without it columns -7 to 7 would all fall into block 0 at the
// margin's edge.
int floor_div(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int mosaic_size(const PpuRegs& r) { return (r.mosaic >> 4) + 1; }
// A size nibble of 0 means blocks of one pixel, so it counts as off and the layer takes the faster
// unmosaiced path.
bool mosaic_on(const PpuRegs& r, int n) { return (r.mosaic >> n & 1) && r.mosaic >> 4; }
// Mosaic blocks run from the frame's first line down.
int mosaic_line(int line, int size) { return line - (line - 1) % size; }

u16 map_address(u8 sc, bool big, int x, int y) {
    const int shift = big ? 4 : 3;
    return ppu_bg_map_address(sc, x >> shift, y >> shift);
}

// One BG layer as a line sees it.
struct Layer {
    const Ppu* ppu;
    const u16* vram;
    int index;
    int bpp;
    bool big; // 16x16 tiles
    u8 sc;
    // In VRAM words, in steps of 0x1000; tile addresses built on it wrap at 0x7FFF.
    int char_base;
    int hofs;
    int line; // after vertical mosaic
    int y;    // line + VOFS
    // Block size in pixels; 1 means no mosaic, which is what the drawing code tests.
    int mosaic;
    u16 z_high, z_low;
    int canvas;
    // Offset-per-tile: BG3's tilemap gives the scroll per tile column.
    bool opt;
    // The bit a BG3 entry must carry for its offset to apply to this layer.
    u16 opt_enable;
    u8 opt_sc;
    bool opt_big;
    int opt_hofs, opt_vofs;
};

// Copies what the line needs out of the registers. Value initialisation leaves the canvas and
// offset-per-tile off, so a renderer that wants either must ask for it afterwards.
Layer make_layer(const Ppu* ppu, int n, int line, int bpp, bool big, bool mosaic, u16 z_high,
                 u16 z_low) {
    const PpuRegs& r = ppu->regs;
    Layer L{};
    L.ppu = ppu;
    L.vram = ppu->vram_override ? ppu->vram_override : ppu->vram;
    L.index = n;
    L.bpp = bpp;
    L.big = big;
    L.sc = r.bgsc[n];
    L.char_base = ((r.bgnba >> (4 * n)) & 15) << 12;
    L.hofs = r.hofs[n];
    L.mosaic = mosaic ? mosaic_size(r) : 1;
    L.line = L.mosaic > 1 ? mosaic_line(line, L.mosaic) : line;
    // Uses the line after mosaic, so all lines of a block read the same tile row. The sum wraps in
    // the 1024-pixel scroll space.
    L.y = (L.line + r.vofs[n]) & 0x3FF;
    L.z_high = z_high;
    L.z_low = z_low;
    return L;
}

// Falls back to the live tilemap when the layer has no active canvas or while g_thread_draw_skip
// is non-zero.
void use_canvas(Layer& L, int how) {
    L.canvas = ppu_bg_canvas_active(L.index) && g_thread_draw_skip == 0 ? how : kCanvasOff;
}

void use_opt(Layer& L) {
    const PpuRegs& r = L.ppu->regs;
    L.opt = true;
    L.opt_enable = L.index == 0 ? 0x2000 : 0x4000;
    L.opt_sc = r.bgsc[2];
    L.opt_big = (r.bgmode >> 6) & 1;
    L.opt_hofs = r.hofs[2];
    L.opt_vofs = r.vofs[2];
}

// The layer's setup for a mode as the renderers of that mode draw it; bpp 0 when the mode
// has no such layer.
Layer mode_layer(const Ppu* ppu, int n, int line, int mode) {
    static constexpr int kBpp[4][4] = {{2, 2, 2, 2}, {4, 4, 2, 0}, {4, 4, 0, 0}, {8, 4, 0, 0}};
    const PpuRegs& r = ppu->regs;
    // The key bases are 0 because capture_line, the caller, reads entries and colours but builds
    // no keys.
    Layer L = make_layer(ppu, n, line, mode < 4 ? kBpp[mode][n] : 0, (r.bgmode >> (4 + n)) & 1,
                         mosaic_on(r, n), 0, 0);
    if (mode == 2) use_opt(L);
    return L;
}

struct Pos {
    int x, y; // in the layer's 1024 x 1024 scroll space
};

// The tilemap position of source column u (screen column plus span shift).
Pos position(const Layer& L, int u) {
    // Without offset-per-tile the scroll is constant along the line. The y returned already
    // contains the vertical scroll.
    int hofs = L.hofs, y = L.y;
    if (L.opt) {
        // From the first full tile on, the tile column's pair of BG3 entries may replace the
        // coarse horizontal scroll and the vertical scroll.
        const int t = floor_div(u + (hofs & 7), 8);
        if (t >= 1) {
            const int x3 = ((L.opt_hofs & ~7) + 8 * (t - 1)) & 0x3FF;
            const u16 h = L.vram[map_address(L.opt_sc, L.opt_big, x3, L.opt_vofs & 0x3FF)];
            // The vertical entry lies 8 pixels below the horizontal one, which is the next map row
            // when BG3 has 8x8 tiles.
            const u16 v = L.vram[map_address(L.opt_sc, L.opt_big, x3, (L.opt_vofs + 8) & 0x3FF)];
            // The fine scroll stays the register's, so tile edges keep one grid along the line and
            // a run of pixels cut at a tile edge never straddles two offset columns.
            if (h & L.opt_enable) hofs = (h & 0x3F8) | (hofs & 7);
            // Replaces the vertical scroll outright, so it starts again from the line and not from
            // L.y.
            if (v & L.opt_enable) y = (L.line + v) & 0x3FF;
        }
    }
    return {(u + hofs) & 0x3FF, y};
}

// The tilemap entry at p, and where inside its tile the pixel lies (the BG canvas may place
// a 16x16 tile by its own origin).
u16 entry_at(const Layer& L, Pos& p, int column) {
    // Taken from the scroll position before p can be rewritten, since the canvas needs the address
    // the live tilemap would use.
    const u16 address = map_address(L.sc, L.big, p.x, p.y);
    const u16 live = L.vram[address];
    if (L.canvas == kCanvasOff) return live;
    const int tile_width = L.big ? 16 : 8;
    if (L.canvas == kCanvasOffScreen) {
        if (column >= 0 && column < 256) return live;
        // The canvas is asked by the tile's left edge: a pixel 5 into its tile at column 260 asks
        // for 255. The fetch must come before p changes, as it uses the scroll position.
        const u16 e = ppu_bg_canvas_fetch(L.index, column - (p.x & 15), p.y, L.hofs, address, live);
        // From here p is a position on the canvas, so the choice of the 8x8 quarter and the fine x
        // follow the canvas origin. Callers must therefore read p after this call.
        p.x = int(ppu_bg_canvas_origin_x(L.index) + u32(column)) & 0x3FF;
        p.y = int(ppu_bg_canvas_origin_y(L.index) +
                  u32((p.y - ppu_bg_canvas_reference_y(L.index)) & 0x3FF)) &
              0x3FF;
        return e;
    }
    return ppu_bg_canvas_fetch(L.index, column - (p.x & (tile_width - 1)), p.y, L.hofs, address,
                               live);
}

// The character row under p: plane k in byte k.  The renderers' inner steps are made per
// depth, so their plane loops unroll.
template <int kBpp> u64 char_row_of(const Layer& L, u16 e, Pos p) {
    int tile = e & 0x3FF;
    const int hf = (e >> 14) & 1, vf = e >> 15;
    int row = p.y & 7;
    if (vf) row ^= 7;
    // A 16x16 tile is four characters: +1 for the right half, +16 for the lower. A flip swaps the
    // halves as well as the pixels, so tile 0x10 with horizontal flip shows 0x11 on its left. The
    // mask wraps the number at 1024.
    if (L.big) tile = (tile + (((p.x >> 3) & 1) ^ hf) + 16 * (((p.y >> 3) & 1) ^ vf)) & 0x3FF;
    // A character takes 4 * kBpp words: 8, 16 or 32 for depths 2, 4 and 8.
    const int base = L.char_base + tile * 4 * kBpp + row;
    u64 planes = 0;
    // Each word holds two planes and the next pair lies 8 words on. The wrap is applied per word,
    // so a character may run over the end of VRAM.
    for (int k = 0; k < kBpp / 2; ++k)
        planes |= u64(L.vram[(base + 8 * k) & 0x7FFF]) << (16 * k);
    return planes;
}

u64 char_row(const Layer& L, u16 e, Pos p) {
    switch (L.bpp) {
    case 2: return char_row_of<2>(L, e, p);
    case 4: return char_row_of<4>(L, e, p);
    default: return char_row_of<8>(L, e, p);
    }
}

// The eight colour indexes of a character row, leftmost pixel in byte 0.
template <int kBpp> u64 row_colours_of(u64 planes, bool hflip) {
    // The table spreads a plane's byte over eight byte lanes, and the shift puts plane p at bit p
    // of each colour: planes 0 and 2 set give colour 5. Reversing the bytes is then the whole
    // horizontal flip.
    u64 lanes = 0;
    for (int p = 0; p < kBpp; ++p)
        lanes |= kPpuPlaneLanes.lanes[(planes >> (8 * p)) & 0xFF] << p;
    return hflip ? __builtin_bswap64(lanes) : lanes;
}

u64 row_colours(u64 planes, int bpp, bool hflip) {
    switch (bpp) {
    case 2: return row_colours_of<2>(planes, hflip);
    case 4: return row_colours_of<4>(planes, hflip);
    default: return row_colours_of<8>(planes, hflip);
    }
}

int pixel_at(u64 planes, int bpp, u16 e, int x) {
    // The flip is already undone in row_colours, so x counts from the left as seen on screen.
    return int(row_colours(planes, bpp, e & 0x4000) >> (8 * (x & 7))) & 0xFF;
}

template <int kBpp> u16 tile_key_of(const Layer& L, u16 e) {
    u16 key = (e & 0x2000) ? L.z_high : L.z_low;
    // Palettes are 4 colours apart at 2bpp and 16 at 4bpp; 8bpp has none, as its colour fills the
    // low byte. At 4bpp, base 0x7100 with palette 3 gives 0x7130, and colour 5 then lands as
    // 0x7135.
    if (kBpp < 8) key = u16(key + (((e >> 10) & 7) << (kBpp == 2 ? 2 : 4)));
    return key;
}

u16 tile_key(const Layer& L, u16 e) {
    switch (L.bpp) {
    case 2: return tile_key_of<2>(L, e);
    case 4: return tile_key_of<4>(L, e);
    default: return tile_key_of<8>(L, e);
    }
}

// Written as a select: in busy scenes whether a pixel lands is close to random.
void put(u16& entry, u16 key, int colour) {
    const u16 old = entry;
    // Compares with the key before the colour is added, so the colour index cannot decide which
    // layer wins. Colour 0 is transparent and leaves the entry alone.
    entry = (colour != 0) & (old < key) ? u16(key + colour) : old;
}

// Eight pixels at once: the same select on each lane.
void put8(u16* t, u16 key, u64 colours) {
#if defined(__SSE2__)
    // Loads and stores all eight entries, even those that keep their value, so the whole group
    // must lie inside the buffer. No alignment is needed.
    const __m128i zero = _mm_setzero_si128();
    const __m128i c = _mm_unpacklo_epi8(_mm_cvtsi64_si128(i64(colours)), zero);
    const __m128i k = _mm_set1_epi16(i16(key));
    const __m128i keys = _mm_add_epi16(k, c);
    const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
    // Unsigned old < key, as a signed compare of both moved down by 0x8000.
    const __m128i bias = _mm_set1_epi16(i16(0x8000));
    // Without the bias, 0xB100 would count as negative and rank below 0x7100.
    const __m128i below = _mm_cmplt_epi16(_mm_xor_si128(old, bias), _mm_xor_si128(k, bias));
    const __m128i take = _mm_andnot_si128(_mm_cmpeq_epi16(c, zero), below);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(t),
                     _mm_or_si128(_mm_and_si128(take, keys), _mm_andnot_si128(take, old)));
#else
    for (int k = 0; k < 8; ++k)
        put(t[k], key, int(colours >> (8 * k)) & 0xFF);
#endif
}

// Draws n pixels of one character row from its pixel `fine` on, with n at most 8 - fine. Callers
// cut their runs to that.
template <int kBpp>
[[gnu::always_inline]] inline void draw_tile_row(const Layer& L, u16* target, int c, int n,
                                                 int fine, u16 e, Pos p) {
    const u64 planes = char_row_of<kBpp>(L, e, p);
    // All planes zero means eight transparent pixels, so the key and colours need not be worked
    // out.
    if (!planes) return;
    const u16 key = tile_key_of<kBpp>(L, e);
    // Drops the pixels left of the starting one: with fine 3, pixel 3 moves into byte 0.
    const u64 colours = row_colours_of<kBpp>(planes, e & 0x4000) >> (8 * fine);
    // A full row has fine 0. Shorter runs go pixel by pixel, since put8 would write past the end
    // of the span.
    if (n == 8) {
        put8(target + kO + c, key, colours);
        return;
    }
    for (int k = 0; k < n; ++k)
        put(target[kO + c + k], key, int(colours >> (8 * k)) & 0xFF);
}

template <int kBpp>
void draw_span_of(const Layer& layer, u16* target, int first, int end, int shift) {
    // A copy the compiler can keep in registers: stores into the line cannot reach it.
    const Layer L = layer;
    // Here the scroll or the entry can change from tile to tile, so position and entry are looked
    // up anew for each run.
    if (L.opt || L.canvas != kCanvasOff) {
        for (int c = first; c < end;) {
            Pos p = position(L, c + shift);
            const u16 e = entry_at(L, p, c);
            // Read only after entry_at, which may have moved p.x to the canvas grid.
            const int fine = p.x & 7;
            const int n = std::min(end - c, 8 - fine);
            draw_tile_row<kBpp>(L, target, c, n, fine, e, p);
            c += n;
        }
        return;
    }
    // One tilemap row serves the whole span: the row of each of its two 32-tile screens.
    const int shift_bits = L.big ? 4 : 3;
    const int ty = L.y >> shift_bits;
    // Both addresses are the same when the map is one screen wide, so the lookup below needs no
    // test of the map's size.
    const u16 rows[2] = {ppu_bg_map_address(L.sc, 0, ty), ppu_bg_map_address(L.sc, 32, ty)};
    auto at = [&](int c, Pos& p) {
        p = {(c + shift + L.hofs) & 0x3FF, L.y};
        const int tx = p.x >> shift_bits;
        return L.vram[rows[(tx >> 5) & 1] + (tx & 31)];
    };
    int c = first;
    Pos p;
    // A part tile up to the fine scroll, then whole tiles, then what is left.
    if (c < end && ((c + shift + L.hofs) & 7)) {
        // With a scroll of 3 over columns 0-255 this draws 5 pixels, the loop then 31 whole tiles
        // up to column 252, and the last step 3 pixels.
        const u16 e = at(c, p);
        const int n = std::min(end - c, 8 - (p.x & 7));
        draw_tile_row<kBpp>(L, target, c, n, p.x & 7, e, p);
        c += n;
    }
    // From here c sits on a tile edge, so no fine offset is needed and whole rows can be stored at
    // once.
    for (; c + 8 <= end; c += 8) {
        const u16 e = at(c, p);
        const u64 planes = char_row_of<kBpp>(L, e, p);
        if (planes)
            put8(target + kO + c, tile_key_of<kBpp>(L, e),
                 row_colours_of<kBpp>(planes, e & 0x4000));
    }
    if (c < end) {
        const u16 e = at(c, p);
        draw_tile_row<kBpp>(L, target, c, end - c, 0, e, p);
    }
}

void draw_span(const Layer& L, u16* target, int first, int end, int shift) {
    switch (L.bpp) {
    case 2: draw_span_of<2>(L, target, first, end, shift); break;
    case 4: draw_span_of<4>(L, target, first, end, shift); break;
    default: draw_span_of<8>(L, target, first, end, shift); break;
    }
}

// The pixel of source column u, drawn at screen column `column`: entry and colour index.
struct Sample {
    u16 entry;
    int colour;
};

Sample sample(const Layer& L, int u, int column) {
    // The order matters: entry_at may change p, and both the character row and the pixel within it
    // are read from the changed position.
    Pos p = position(L, u);
    const u16 e = entry_at(L, p, column);
    return {e, pixel_at(char_row(L, e, p), L.bpp, e, p.x)};
}

// The first pixel of each mosaic block is drawn across the block.
void draw_span_mosaic(const Layer& L, u16* target, int first, int end, int shift) {
    for (int c = first; c < end;) {
        // May lie left of the span: with size 4, column 6 samples column 4 and column -3 samples
        // -4. A span that begins inside a block thus shows the same colour as the rest of that
        // block.
        const int start = ppu_mosaic_column(c, L.mosaic);
        const int stop = std::min(end, start + L.mosaic);
        const Sample s = sample(L, start + shift, start);
        // A transparent sample leaves the whole block open to what lies beneath.
        if (s.colour) {
            const u16 key = tile_key(L, s.entry);
            for (int k = c; k < stop; ++k)
                put(target[kO + k], key, s.colour);
        }
        c = stop;
    }
}

// The five spans of a HUD or band split: the picture's columns [0, F) move into the left
// margin, [E, 256) into the right one, and the middle moves by middle_shift.
void five_spans(PpuSpans* s, int left, int right, int output, int f, int e, int middle_shift) {
    // With both margins and the output at 48, F = 80 and E = 176, the edges are -48, 32, 80, 176,
    // 224 and 304. Columns -48 to 31 with shift 48 show source columns 0-79, and columns 224 to
    // 303 with shift -48 show 176-255.
    const int edges[6] = {-left,     f - left,   f + output - left, e + output - left,
                          e + right, 256 + right};
    const int shifts[5] = {left, 0, middle_shift, 0, -right};
    *s = PpuSpans{};
    int previous = edges[0];
    // The running maximum keeps the edges in order; where the pieces would overlap, the later span
    // shrinks or becomes empty.
    for (int i = 0; i < 6; ++i) {
        previous = std::max(previous, edges[i]);
        s->edge[i] = i16(previous);
    }
    for (int i = 0; i < 5; ++i)
        s->shift[i] = i16(shifts[i]);
    s->count = 5;
    // Marks spans 1 and 3, the gaps between the moved pieces, as not drawn.
    s->mask = 0b01010;
}

void layer_spans(const Ppu* ppu, PpuSpans* s, int n, int line, int screen, unsigned rules) {
    const PpuRegs& r = ppu->regs;
    // The window applies if the layer's bit is set in the mask register of this screen; otherwise
    // the layer gets its full width with its own margins.
    if (((screen ? r.tsw : r.tmw) >> n) & 1)
        ppu_window_spans(s, ppu, n, line, ppu->margin_bg_left, ppu->margin_bg_right);
    else
        ppu_spans_plain(s, -ppu_ws_layer_margin(ppu, n, line, ppu->margin_bg_left),
                        256 + ppu_ws_layer_margin(ppu, n, line, ppu->margin_bg_right));
    int first, end;
    if ((rules & kRectClip) && ppu_ws_rect_bounds(ppu, n, line, &first, &end))
        ppu_spans_clip(s, first, end);
    const PpuWidescreenPolicy& ws = ppu->ws;
    // The low seven bits of bg3_hud are a line limit and bit 0x80 lets the split replace a
    // windowed span list: 0xA8 covers lines below 40 whatever the window. Returning afterwards
    // keeps the margin shift from altering the split's own shifts.
    if ((rules & kHudSplit) && screen == 0 && n == 2 && ppu->margin_output &&
        line < (ws.bg3_hud & 0x7F) && ((ws.bg3_hud & 0x80) || ppu_spans_is_plain(s))) {
        five_spans(s, ppu->margin_obj_left, ppu->margin_obj_right, ppu->margin_output,
                   ws.hud_first_column, ws.hud_end_column,
                   ppu->margin_obj_left - ppu->margin_output);
        return;
    }
    if ((rules & kBandSplit) && ppu_bg_band_split_spans(ppu, s, n, line)) return;
    if ((rules & kMarginShift) && (ws.shift_left[n] || ws.shift_right[n])) {
        // Cutting at 0 and 256 puts each span wholly in the picture or in one margin, so that it
        // can carry a single shift.
        ppu_spans_split(s, 0);
        ppu_spans_split(s, 256);
        for (int i = 0; i < s->count; ++i) {
            if (s->edge[i + 1] <= 0) s->shift[i] = i16(-ws.shift_left[n]);
            if (s->edge[i] >= 256) s->shift[i] = i16(ws.shift_right[n]);
        }
    }
}

void render(Ppu* ppu, u16* target, int line, int screen, const Layer& L, unsigned rules) {
    PpuSpans s;
    layer_spans(ppu, &s, L.index, line, screen, rules);
    for (int i = 0; i < s.count; ++i) {
        // Masked spans are skipped and keep what the line already holds.
        if (s.mask >> i & 1) continue;
        if (L.mosaic > 1)
            draw_span_mosaic(L, target, s.edge[i], s.edge[i + 1], s.shift[i]);
        else
            draw_span(L, target, s.edge[i], s.edge[i + 1], s.shift[i]);
    }
}

void draw_layer(Ppu* ppu, u16* target, int line, int screen, int n, u16 zh, u16 zl, bool mosaic,
                int bpp) {
    // The same choice of renderer serves the direct and the scratch route, so both draw the layer
    // alike.
    auto render_into = [&](u16* to) {
        if ((ppu->regs.bgmode >> (4 + n)) & 1)
            ppu_bg_render_16x16(ppu, to, line, screen, n, zh, zl, bpp, mosaic);
        else if (bpp == 2)
            (mosaic ? ppu_bg_render_2bpp_mosaic : ppu_bg_render_2bpp)(ppu, to, line, screen, n, zh,
                                                                      zl);
        else
            (mosaic ? ppu_bg_render_4bpp_mosaic : ppu_bg_render_4bpp)(ppu, to, line, screen, n, zh,
                                                                      zl);
    };
    const PpuWidescreenPolicy& ws = ppu->ws;
    const bool wrap_range = ppu_ws_in_hidden(ppu, n, line, 1);
    const bool stretch = ppu_ws_in_hidden(ppu, n, line, 2);
    const bool filled = ((ws.mirror_fill_layers | ws.wrap_fill_layers) >> n) & 1;
    const int rect = ppu_ws_rect(ppu, n, line);
    const int group = ppu_ws_scale_group(ppu, n, line);
    int first, end;
    // Drawing straight into the target needs no margin fill and either no rectangle and scale
    // group, or bounds from ppu_ws_rect_bounds, which the renderers then apply as a clip.
    if (!wrap_range && !stretch && !filled &&
        ((rect < 0 && group < 0) || ppu_ws_rect_bounds(ppu, n, line, &first, &end))) {
        render_into(target);
        return;
    }
    u16 scratch[kPpuLineSize];
    // The scratch starts as bare backdrop, so the layer is not held back by keys already in the
    // target.
    std::fill(scratch, scratch + kPpuLineSize, kPpuBackdrop);
    render_into(scratch);
    // The first match wins: scale group, rectangle, stretch, then wrap or mirror.
    if (group >= 0) {
        ppu_bg_fill_scaled(ppu, target, scratch, n, group);
    } else if (rect >= 0) {
        ppu_bg_fill_rect(ppu, target, scratch, n, rect);
    } else if (stretch) {
        ppu_bg_fill_stretch(ppu, target, scratch);
    } else {
        // Wrapping wins when a layer is set for both. A wrap range fills the OBJ margins, the
        // per-layer settings the BG margins.
        const bool wrap = wrap_range || ((ws.wrap_fill_layers >> n) & 1);
        ppu_bg_fill_wrap_or_mirror(ppu, target, scratch, wrap,
                                   wrap_range ? ppu->margin_obj_left : ppu->margin_bg_left,
                                   wrap_range ? ppu->margin_obj_right : ppu->margin_bg_right);
    }
}

// Plane A: the selected layer's non-zero pixels; plane B: BG1's palette in every column.
void capture_line(Ppu* ppu, int line) {
    u8* a = ppu->bg_capture_a[line - 1];
    u8* b = ppu->bg_capture_b[line - 1];
    std::fill(a, a + 256, 0);
    std::fill(b, b + 256, 0);
    const int mode = ppu->regs.bgmode & 7;
    const Layer bg1 = mode_layer(ppu, 0, line, mode);
    // Values 1-4 select a layer. A larger one leaves plane A zero while plane B is still filled;
    // the & 3 below then just keeps the index in range.
    const bool chosen_exists = ppu->bg_capture <= 4;
    const Layer chosen = mode_layer(ppu, (ppu->bg_capture - 1) & 3, line, mode);
    for (int c = 0; c < 256; ++c) {
        // Decodes from VRAM without windows, canvas or priorities, so the result does not depend
        // on what was drawn into the line.
        auto at = [c](const Layer& L) {
            return sample(L, L.mosaic > 1 ? ppu_mosaic_column(c, L.mosaic) : c, c);
        };
        b[c] = u8(((at(bg1).entry >> 10) & 7) << 4);
        if (!chosen_exists || !chosen.bpp) continue;
        const Sample s = at(chosen);
        // Palette in the high nibble, colour in the low one: palette 3 with colour 5 gives 0x35.
        if (s.colour) a[c] = u8(((s.entry >> 10) & 7) << 4 | s.colour);
    }
}

} // namespace

int ppu_mosaic_column(int column, int size) { return floor_div(column, size) * size; }

u16 ppu_bg_map_address(u8 sc, int tile_x, int tile_y) {
    // With sc 0x53 and tile (33, 34): base 0x5000, plus 2 * 32 + 1 gives 0x5041, plus 1024 for the
    // right screen and 2048 for the lower gives 0x5C41. When the map is one screen wide, the lower
    // screen comes directly after the first, hence 1024. Positions repeat every 64 tiles.
    int a = (sc & 0xFC) << 8;
    a += (tile_y & 31) << 5 | (tile_x & 31);
    if ((tile_x & 32) && (sc & 1)) a += 1024;
    if ((tile_y & 32) && (sc & 2)) a += (sc & 1) ? 2048 : 1024;
    return u16(a & 0x7FFF);
}

int ppu_bg_mode7_colour(const u16* vram, u8 m7sel, int x, int y) {
    int tile = 0;
    // The plane is 1024 pixels a side, 0x40000 in these units, and a negative coordinate becomes a
    // huge unsigned value, so one comparison checks both axes. Beyond the plane, bit 0x80 clear
    // wraps, 0x80 alone is transparent, and 0x80 with 0x40 repeats tile 0.
    if (!(m7sel & 0x80) || u32(x | y) <= 0x3FFFF)
        tile = vram[((u32(y >> 11) << 7) & 0x3F80) | (u32(x >> 11) & 0x7F)] & 0xFF;
    else if (!(m7sel & 0x40))
        return 0;
    // A word's low byte is a map entry and its high byte a pixel. An x of 2560 is pixel 10, so map
    // column 1 and pixel 2 of that tile.
    return vram[(tile << 6) | ((y >> 8) & 7) << 3 | ((x >> 8) & 7)] >> 8;
}

// Each product loses its low six bits before the sum, so the terms cannot be merged: two products
// of 100 give 64 + 64 = 128, while their sum would give 192.
void ppu_bg_mode7_start(const PpuRegs& r, int y, int* x0, int* y0) {
    const int a = i16(r.m7a), b = i16(r.m7b), c = i16(r.m7c), d = i16(r.m7d);
    const int cx = ppu_bg_signed13(r.m7x), cy = ppu_bg_signed13(r.m7y);
    const int h = ppu_bg_mode7_clip(ppu_bg_signed13(r.m7hofs) - cx);
    const int v = ppu_bg_mode7_clip(ppu_bg_signed13(r.m7vofs) - cy);
    *x0 = ((b * y) & ~63) + ((a * h) & ~63) + ((b * v) & ~63) + cx * 256;
    *y0 = ((c * h) & ~63) + ((d * y) & ~63) + ((d * v) & ~63) + cy * 256;
}

// The tests all come before the write, so on false the caller's spans are unchanged and its later
// rules can still apply.
bool ppu_bg_band_split_spans(const Ppu* ppu, PpuSpans* s, int n, int line) {
    if (!ppu_spans_is_plain(s) || ppu_ws_scale_group(ppu, n, line) >= 0) return false;
    const int band = ppu_ws_band(ppu, n, line);
    if (band < 0) return false;
    const int f = ppu->ws.band_first_column[band][n], e = ppu->ws.band_end_column[band][n];
    if (f <= 0 || f >= e) return false;
    const bool wide = (ppu->ws.bg3_hud & 0x80) && ppu->margin_output;
    const int left = wide ? ppu->margin_obj_left : ppu->margin_bg_left;
    const int right = wide ? ppu->margin_obj_right : ppu->margin_bg_right;
    if (left == 0 && right == 0) return false;
    five_spans(s, left, right, ppu->margin_output, f, e, 0);
    return true;
}

void ppu_bg_render_2bpp(Ppu* ppu, u16* target, int line, int screen, int layer, u16 zh, u16 zl) {
    render(ppu, target, line, screen, make_layer(ppu, layer, line, 2, false, false, zh, zl),
           kRectClip | kHudSplit | kMarginShift);
}

void ppu_bg_render_2bpp_mosaic(Ppu* ppu, u16* target, int line, int screen, int layer, u16 zh,
                               u16 zl) {
    render(ppu, target, line, screen, make_layer(ppu, layer, line, 2, false, true, zh, zl),
           kRectClip | kHudSplit | kMarginShift);
}

void ppu_bg_render_4bpp(Ppu* ppu, u16* target, int line, int screen, int layer, u16 zh, u16 zl) {
    Layer L = make_layer(ppu, layer, line, 4, false, false, zh, zl);
    use_canvas(L, kCanvasAll);
    render(ppu, target, line, screen, L, kRectClip | kBandSplit | kMarginShift);
}

void ppu_bg_render_4bpp_mosaic(Ppu* ppu, u16* target, int line, int screen, int layer, u16 zh,
                               u16 zl) {
    Layer L = make_layer(ppu, layer, line, 4, false, true, zh, zl);
    use_canvas(L, kCanvasAll);
    render(ppu, target, line, screen, L, kRectClip | kBandSplit | kMarginShift);
}

void ppu_bg_render_16x16(Ppu* ppu, u16* target, int line, int screen, int layer, u16 zh, u16 zl,
                         int bpp, bool mosaic) {
    // The canvas serves only columns outside the picture here; columns 0-255 stay with the live
    // tilemap.
    Layer L = make_layer(ppu, layer, line, bpp, true, mosaic, zh, zl);
    use_canvas(L, kCanvasOffScreen);
    render(ppu, target, line, screen, L, kRectClip);
}

void ppu_bg_render_8bpp(Ppu* ppu, u16* target, int line, int screen, int layer, u16 zh, u16 zl) {
    const PpuRegs& r = ppu->regs;
    render(
        ppu, target, line, screen,
        make_layer(ppu, layer, line, 8, (r.bgmode >> (4 + layer)) & 1, mosaic_on(r, layer), zh, zl),
        0);
}

void ppu_bg_render_opt(Ppu* ppu, u16* target, int line, int screen, int layer, u16 zh, u16 zl) {
    const PpuRegs& r = ppu->regs;
    Layer L =
        make_layer(ppu, layer, line, 4, (r.bgmode >> (4 + layer)) & 1, mosaic_on(r, layer), zh, zl);
    use_opt(L);
    use_canvas(L, kCanvasAll);
    render(ppu, target, line, screen, L, kBandSplit);
}

void ppu_bg_render_mode7(Ppu* ppu, u16* target, int line, int screen, u16 z) {
    const PpuRegs& r = ppu->regs;
    const u16* vram = ppu->vram_override ? ppu->vram_override : ppu->vram;
    PpuSpans s;
    layer_spans(ppu, &s, 0, line, screen, 0);
    const int a = i16(r.m7a), c = i16(r.m7c);
    const int size = mosaic_on(r, 0) ? mosaic_size(r) : 1;
    int y = size > 1 ? mosaic_line(line, size) : line;
    // Flipped after the mosaic, so blocks stay aligned to the screen and not to the flipped plane.
    if (r.m7sel & 2) y = 255 - y;
    int x0, y0;
    ppu_bg_mode7_start(r, y, &x0, &y0);
    const bool hflip = r.m7sel & 1;
    for (int i = 0; i < s.count; ++i) {
        if (s.mask >> i & 1) continue;
        for (int col = s.edge[i]; col < s.edge[i + 1]; ++col) {
            const int sample = size > 1 ? ppu_mosaic_column(col, size) : col;
            const int xs = hflip ? 255 - sample : sample;
            // Computed from column 0 each time and not stepped, so negative margin columns, mosaic
            // and flip need no special start.
            const int colour = ppu_bg_mode7_colour(vram, r.m7sel, x0 + a * xs, y0 + c * xs);
            if (colour) target[kO + col] = u16(z + colour);
        }
    }
}

void ppu_bg_draw_layer_2bpp(Ppu* ppu, u16* target, int line, int screen, int layer, u16 zh, u16 zl,
                            bool mosaic) {
    draw_layer(ppu, target, line, screen, layer, zh, zl, mosaic, 2);
}

void ppu_bg_draw_layer_4bpp(Ppu* ppu, u16* target, int line, int screen, int layer, u16 zh, u16 zl,
                            bool mosaic) {
    draw_layer(ppu, target, line, screen, layer, zh, zl, mosaic, 4);
}

u16* ppu_bg_line_target(Ppu* ppu, int line, int screen, int layer) {
    if (!ppu_export_active(ppu, layer, line)) return ppu->line[screen];
    // One scratch line per layer, shared by both screens: a second call wipes it, so a layer must
    // be drawn and finished before its next request.
    u16* scratch = ppu->export_line[layer];
    ppu_line_clear(ppu, scratch);
    return scratch;
}

void ppu_draw_bg_layers(Ppu* ppu, int line, int screen) {
    // Also keeps line - 1 a valid row for capture_line.
    if (line < 1 || line > 224) return;
    const PpuRegs& r = ppu->regs;
    const int mode = r.bgmode & 7;
    const u8 enabled = (screen ? r.ts : r.tm) & g_ppu_layer_mask;
    auto on = [&](int n) { return ((enabled >> n) & 1) != 0; };
    u16* buffer = ppu->line[screen];
    // Must precede the layers in these modes, because a copy made later would overwrite them.
    if (mode <= 3 && ppu->obj_present) ppu_obj_merge_line(ppu, line, screen, true);
    switch (mode) {
    case 0:
    case 1: {
        // The low byte of the mode-0 values is the layer's CGRAM block.
        static constexpr ZPair kMode0[4] = {
            {0xC000, 0x8000}, {0xB120, 0x7120}, {0x3240, 0x1240}, {0x3160, 0x1160}};
        // In falling order: BG1 high, BG2 high, BG1 low, BG2 low, BG3 high, BG3 low.
        static constexpr ZPair kMode1[3] = {{0xC000, 0x8000}, {0xB100, 0x7100}, {0x3200, 0x1200}};
        for (int n = 0; n < (mode == 0 ? 4 : 3); ++n) {
            if (!on(n)) continue;
            // In mode 0 palette and colour add at most 7 * 4 + 3 = 31, so BG2 ends at 0xB13F, just
            // short of the next layer's 0x40 block.
            ZPair z = mode == 0 ? kMode0[n] : kMode1[n];
            // With bit 3 of bgmode set, BG3's high-priority tiles rise above both other layers.
            if (mode == 1 && n == 2 && (r.bgmode & 8)) z.high = 0xF200;
            u16* target = ppu_bg_line_target(ppu, line, screen, n);
            if (mode == 0 || n == 2)
                ppu_bg_draw_layer_2bpp(ppu, target, line, screen, n, z.high, z.low,
                                       mosaic_on(r, n));
            else
                ppu_bg_draw_layer_4bpp(ppu, target, line, screen, n, z.high, z.low,
                                       mosaic_on(r, n));
            ppu_bg_finish_layer(ppu, line, screen, n, target);
        }
        break;
    }
    case 2:
        // The two layers interleave: 0xC000 and 0x4000 for BG1 lie around 0x8100 for BG2, whose
        // 0x1100 is lowest.
        if (on(0)) ppu_bg_render_opt(ppu, buffer, line, screen, 0, 0xC000, 0x4000);
        if (on(1)) ppu_bg_render_opt(ppu, buffer, line, screen, 1, 0x8100, 0x1100);
        break;
    case 3:
        if (on(0)) ppu_bg_render_8bpp(ppu, buffer, line, screen, 0, 0xC000, 0x4000);
        if (on(1))
            ppu_bg_draw_layer_4bpp(ppu, buffer, line, screen, 1, 0x8100, 0x1100, mosaic_on(r, 1));
        break;
    case 7:
        if (on(0)) {
            u16* target = ppu_bg_line_target(ppu, line, screen, 0);
            ppu_bg_render_mode7(ppu, target, line, screen, 0x5000);
            ppu_bg_finish_layer(ppu, line, screen, 0, target);
        }
        if (ppu->obj_present) ppu_obj_merge_line(ppu, line, screen, false);
        break;
    default: break;
    }
    if (screen == 0 && ppu->bg_capture && (mode == 1 || mode == 2)) capture_line(ppu, line);
}
