/*
 * Answers, for one layer on one screen line, what the widescreen policy in ppu->ws permits: margin
 * width, scale group, override rectangle, margin band and HUD sprites. Nothing here changes the
 * PPU, so the queries can run in any order. The searches take the first match, so a lower index
 * wins where ranges overlap, and ppu_ws_rect_bounds gives way to scale groups and bands.
 */
#include "chips/ppu_widescreen.h"

#include "chips/ppu.h"

#include <algorithm>

namespace {

// An entry left at zero has start equal to end and covers no line, so unused policy slots need no
// separate flag.
bool in_range(u8 start, u8 end, int line) { return start < end && line >= start && line < end; }

bool mosaic_on(const PpuRegs& r, int layer) { return (r.mosaic >> layer & 1) && r.mosaic >> 4; }

} // namespace

bool ppu_ws_in_hidden(const Ppu* ppu, int n, int line, int range) {
    return n < 4 && in_range(ppu->ws.hidden_start[range][n], ppu->ws.hidden_end[range][n], line);
}

int ppu_ws_layer_margin(const Ppu* ppu, int n, int line, int margin) {
    if (n > 3) return margin;
    const PpuWidescreenPolicy& ws = ppu->ws;
    // A zero mask admits every layer; a mask of 1 leaves margins to BG1 alone among the BGs.
    if (ws.extended_layers && !(ws.extended_layers >> n & 1)) return 0;
    if ((ws.no_margin_layers | ws.mirror_fill_layers | ws.wrap_fill_layers) >> n & 1) return 0;
    for (int k = 0; k < 3; ++k)
        if (ppu_ws_in_hidden(ppu, n, line, k)) return 0;
    if (n == 2) return ws.bg3_start_line && line >= ws.bg3_start_line ? margin : 0;
    return margin;
}

int ppu_ws_scale_group(const Ppu* ppu, int n, int line) {
    if (n > 3) return -1;
    for (int g = 0; g < 6; ++g)
        if (in_range(ppu->ws.scale_start[g][n], ppu->ws.scale_end[g][n], line)) return g;
    return -1;
}

int ppu_ws_rect(const Ppu* ppu, int n, int line) {
    if (n > 4) return -1;
    for (int r = 0; r < 2; ++r)
        if (in_range(ppu->ws.rect_start_line[r][n], ppu->ws.rect_end_line[r][n], line)) return r;
    return -1;
}

int ppu_ws_band(const Ppu* ppu, int n, int line) {
    if (n > 3) return -1;
    const PpuWidescreenPolicy& ws = ppu->ws;
    for (int b = 0; b < 2; ++b)
        if (in_range(ws.band_start[b][n], ws.band_end[b][n], line) &&
            ws.band_first_column[b][n] < ws.band_end_column[b][n])
            return b;
    return -1;
}

int ppu_ws_band_layer(const Ppu* ppu, int line) {
    for (int n = 0; n < 4; ++n)
        if (ppu_ws_band(ppu, n, line) >= 0) return n;
    return -1;
}

bool ppu_ws_hud_obj(const Ppu* ppu, int n) {
    const PpuWidescreenPolicy& ws = ppu->ws;
    return (n >= ws.hud_obj_first_a && n < ws.hud_obj_first_a + ws.hud_obj_count_a) ||
           (n >= ws.hud_obj_first_b && n < ws.hud_obj_first_b + ws.hud_obj_count_b);
}

bool ppu_ws_obj_hud_line(const Ppu* ppu, int line) {
    const PpuWidescreenPolicy& ws = ppu->ws;
    return ws.obj_hud_lines && (line < ws.obj_hud_lines || line > 223) &&
           (ws.hud_obj_count_a || ws.hud_obj_count_b);
}

// The layer's own scroll word for OBJ is the fifth of the packed scroll words, BG1VOFS.
int ppu_ws_rect_scroll(const Ppu* ppu, int n, int rect) {
    const u8 source = ppu->ws.rect_scroll_layer[rect][n];
    if (source >= 1 && source <= 4) return ppu->regs.hofs[source - 1];
    return n < 4 ? ppu->regs.hofs[n] : ppu->regs.vofs[0];
}

bool ppu_ws_rect_bounds(const Ppu* ppu, int n, int line, int* first, int* end) {
    if (n > 4) return false;
    const PpuRegs& r = ppu->regs;
    // OBJ skips this test; a BG needs mode 1 and no active mosaic.
    if (n < 4 && ((r.bgmode & 7) != 1 || mosaic_on(r, n))) return false;
    const int rect = ppu_ws_rect(ppu, n, line);
    if (rect < 0 || !(ppu->ws.rect_layers[rect] >> n & 1)) return false;
    if (ppu_ws_scale_group(ppu, n, line) >= 0 || ppu_ws_band(ppu, n, line) >= 0) return false;
    const int s = ppu_ws_rect_scroll(ppu, n, rect);
    // Rectangle columns are in scrolled layer space. Columns 100 to 600 with a scroll of 200
    // become -100 to 400, and those are the limits. A rectangle at 50 to 300 with no scroll gives
    // 0 to 300, because the limits never cut into the 256-column picture.
    const int f = ppu->ws.rect_first_column[rect][n] - s;
    const int e = ppu->ws.rect_end_column[rect][n] - s;
    if (f > 256 || e < 0) return false;
    *first = std::min(f, 0);
    *end = std::max(e, 256);
    return true;
}
