/*
 * Handles the per-line buffers of u16 keys between the layer renderers and the picture. A key
 * ranks above its low-byte CGRAM index, so the larger of two keys is the front pixel, and screen
 * column 0 sits at kPpuLineOrigin so margin columns can be negative. ppu_tables_update must run
 * before an export, which takes its brightness from ppu->tables. A layer drawn into its export
 * scratch line reaches the screen buffer only through ppu_bg_finish_layer.
 */
#include "chips/ppu_line.h"

#include "chips/ppu.h"
#include "chips/ppu_window.h"

#include <algorithm>

thread_local u32 g_thread_draw_skip = 0;

namespace {

// Offsets into ppu->tables: brightness at 0-62, halved sums at 63-125, mosaic columns at 127-382.
constexpr int kHalfTable = 63;
constexpr int kMosaicTable = 127;

u8 expand5(int v) { return u8(v << 3 | v >> 2); }

void merge_max(u16* to, const u16* from, int first, int end) {
    for (int c = first; c < end; ++c) {
        u16& t = to[kPpuLineOrigin + c];
        t = std::max(t, from[kPpuLineOrigin + c]);
    }
}

} // namespace

void ppu_tables_update(Ppu* ppu) {
    const u8 b = ppu->regs.inidisp & 15;
    if (b != ppu->table_brightness) {
        ppu->table_brightness = b;
        // Indexes reach 62 so that the sum of two 5-bit components can be looked up directly; sums
        // above 31 clamp. Entry 31 becomes 945 / 30 = 31, then 255, at brightness 15, and 449 / 30
        // = 14, then 115, at brightness 7.
        for (int c = 0; c < 63; ++c)
            ppu->tables[c] = expand5((std::min(c, 31) * 2 * b + 15) / 30);
        for (int s = 0; s < 63; ++s)
            ppu->tables[kHalfTable + s] = ppu->tables[s >> 1];
    }
    const u8 size = u8((ppu->regs.mosaic >> 4) + 1);
    if (size != ppu->table_mosaic) {
        ppu->table_mosaic = size;
        for (int x = 0; x < 256; ++x)
            ppu->tables[kMosaicTable + x] = u8(x - x % size);
    }
}

void ppu_line_clear(const Ppu* ppu, u16* line) {
    std::fill(line + kPpuLineOrigin - ppu->margin_obj_left,
              line + kPpuLineOrigin + 256 + ppu->margin_obj_right, kPpuBackdrop);
}

void ppu_obj_merge_line(Ppu* ppu, int line, int screen, bool copy) {
    const PpuRegs& r = ppu->regs;
    if (!(((screen ? r.ts : r.tm) & g_ppu_layer_mask) >> 4 & 1)) return;
    PpuSpans spans;
    if (((screen ? r.tsw : r.tmw) >> 4) & 1)
        ppu_window_spans(&spans, ppu, 4, line, ppu->margin_bg_left, ppu->margin_bg_right);
    else
        ppu_spans_plain(&spans, -ppu->margin_bg_left, 256 + ppu->margin_bg_right);
    // A HUD line widens to the OBJ margins only while no window cuts the spans.
    if ((ppu->ws.bg3_hud & 0x80) && ppu_ws_obj_hud_line(ppu, line) && ppu->margin_output &&
        ppu_spans_is_plain(&spans))
        ppu_spans_plain(&spans, -ppu->margin_obj_left, 256 + ppu->margin_obj_right);
    u16* to = ppu->line[screen];
    for (int i = 0; i < spans.count; ++i) {
        if (spans.mask >> i & 1) continue;
        // Copying overwrites what the buffer held, so it has to precede the backgrounds; masked
        // spans keep the cleared backdrop.
        if (copy)
            std::copy(ppu->obj_line + kPpuLineOrigin + spans.edge[i],
                      ppu->obj_line + kPpuLineOrigin + spans.edge[i + 1],
                      to + kPpuLineOrigin + spans.edge[i]);
        else
            merge_max(to, ppu->obj_line, spans.edge[i], spans.edge[i + 1]);
    }
}

bool ppu_export_active(const Ppu* ppu, int layer, int line) {
    const PpuExport& x = ppu->exports[layer];
    return x.buffer && x.pitch && x.first_column < x.end_column && line - 1 >= x.first_line &&
           line - 1 < x.end_line;
}

void ppu_bg_finish_layer(Ppu* ppu, int line, int screen, int layer, const u16* drawn) {
    // A layer that drew straight into the screen buffer needs no merge.
    if (drawn != ppu->export_line[layer]) return;
    if (screen == 0) ppu_export_layer_line(ppu, layer, line);
    const int lo = -ppu->margin_obj_left, hi = 256 + ppu->margin_obj_right;
    const PpuExport& x = ppu->exports[layer];
    u16* to = ppu->line[screen];
    // With this flag the exported columns are left out of the screen, and only the parts on either
    // side are merged.
    if (x.flags & 1) {
        merge_max(to, drawn, lo, std::clamp<int>(x.first_column, lo, hi));
        merge_max(to, drawn, std::clamp<int>(x.end_column, lo, hi), hi);
    } else {
        merge_max(to, drawn, lo, hi);
    }
}

void ppu_export_layer_line(Ppu* ppu, int layer, int line) {
    const PpuExport& x = ppu->exports[layer];
    if (!x.buffer || !x.pitch || line < 1) return;
    const int width = int(x.pitch / 4);
    // Centres the 256 columns in the export row: a pitch of 1280 gives width 320 and k 32, so
    // column -32 lands on pixel 0.
    const int k = std::max((width - 256) / 2, 0);
    const int first = std::max({-k, int(x.first_column), -kPpuLineOrigin});
    const int end = std::min({int(x.end_column), width - k, kPpuLineSize - kPpuLineOrigin});
    u32* row = reinterpret_cast<u32*>(reinterpret_cast<u8*>(x.buffer) + u64(line - 1) * x.pitch);
    const u16* from = ppu->export_line[layer];
    for (int c = first; c < end; ++c) {
        const u8 index = u8(from[kPpuLineOrigin + c]);
        if (!index) {
            row[c + k] = 0;
            continue;
        }
        const u16 colour = ppu->cgram[index];
        row[c + k] = 0xFF000000u | u32(ppu->tables[colour & 31]) << 16 |
                     u32(ppu->tables[(colour >> 5) & 31]) << 8 | ppu->tables[(colour >> 10) & 31];
    }
}

u32* ppu_output_row(Ppu* ppu, int line) {
    if (!ppu->frame_buffer || line < 1 || line > 224) return nullptr;
    // Without margins a row needs 1024 bytes.
    const i64 needed = (256 + i64(ppu->margin_obj_left) + ppu->margin_obj_right) * 4;
    if (ppu->pitch < needed) return nullptr;
    return reinterpret_cast<u32*>(reinterpret_cast<u8*>(ppu->frame_buffer) +
                                  i64(line - 1) * ppu->pitch);
}
