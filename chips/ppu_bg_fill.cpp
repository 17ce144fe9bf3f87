/*
 * Builds the margins of a layer line by copying entries from a scratch line into a target line.
 * Each fill works out a source column per destination column, and merge drops sources outside the
 * buffer and keeps the larger entry. The scratch line must be drawn first and is left unchanged,
 * so several layers can be merged into one target.
 */
#include "chips/ppu_bg_fill.h"

#include "chips/ppu.h"

#include <algorithm>

namespace {

// Sources outside the line buffer give nothing: policy columns are the title's numbers.
void merge(u16* target, const u16* scratch, int dst, int src) {
    // Columns may be negative, down to -kPpuLineOrigin.
    if (src < -kPpuLineOrigin || src >= kPpuLineSize - kPpuLineOrigin) return;
    u16& t = target[kPpuLineOrigin + dst];
    t = std::max(t, scratch[kPpuLineOrigin + src]);
}

} // namespace

void ppu_bg_fill_wrap_or_mirror(const Ppu*, u16* target, const u16* scratch, bool wrap, int left,
                                int right) {
    for (int c = 0; c < 256; ++c)
        merge(target, scratch, c, c);
    // Column -1 takes 255 when wrapping and 1 when mirroring.
    for (int k = 1; k <= left; ++k)
        merge(target, scratch, -k, wrap ? 256 - k : k);
    for (int k = 0; k < right; ++k)
        merge(target, scratch, 256 + k, wrap ? k : 255 - k);
}

void ppu_bg_fill_stretch(const Ppu* ppu, u16* target, const u16* scratch) {
    const int left = ppu->margin_obj_left, right = ppu->margin_obj_right;
    // With margins of 64 each, column -64 reads 0, column 0 reads 64 * 256 / 384 = 42 and column
    // 319 reads 255.
    for (int i = -left; i < 256 + right; ++i)
        merge(target, scratch, i, std::clamp((left + i) * 256 / (left + right + 256), 0, 255));
}

void ppu_bg_fill_rect(const Ppu* ppu, u16* target, const u16* scratch, int layer, int rect) {
    const PpuWidescreenPolicy& ws = ppu->ws;
    const int s = ppu_ws_rect_scroll(ppu, layer, rect);
    const int a = ws.rect_first_column[rect][layer] - s;
    const int b = ws.rect_end_column[rect][layer] - s;
    const int p = ws.rect_period[rect][layer];
    const bool clip = ws.rect_layers[rect] >> layer & 1;
    for (int i = -ppu->margin_bg_left; i < 256 + ppu->margin_bg_right; ++i) {
        int src = i;
        // Screen columns and margin columns inside [a, b) keep their own source.
        if ((i < 0 || i >= 256) && (i < a || i >= b)) {
            if (clip) continue;
            if (p == 0) {
                src = i < a ? 2 * a - i - 1 : 2 * b - i - 1;
                if (src < a || src >= b) continue;
            } else {
                // With a = 0 and p = 32, column -1 reads 31 and column -33 reads 31 again.
                src = i < a ? a + p - 1 - (a - i - 1) % p : b - p + (i - b) % p;
            }
        }
        merge(target, scratch, i, src);
    }
}

void ppu_bg_fill_scaled(const Ppu* ppu, u16* target, const u16* scratch, int layer, int group) {
    const PpuWidescreenPolicy& ws = ppu->ws;
    const PpuScaleItem* items = &ws.scale_items[(group * 4 + layer) * 8];
    const int count = std::min<int>(ws.scale_count[group][layer], 8);
    for (int k = 0; k < count; ++k) {
        const PpuScaleItem& it = items[k];
        const int s0 = it.source_first, s1 = it.source_end;
        const int d0 = it.dest_first, d1 = it.dest_end;
        if (s1 <= s0 || d1 <= d0) continue;
        const int from = std::max(d0, -int(ppu->margin_bg_left));
        const int to = std::min(d1, 256 + ppu->margin_bg_right);
        for (int j = from; j < to; ++j) {
            // Samples at pixel centres: 4 columns over 8 give 0, 0, 1, 1, 2, 2, 3, 3.
            const int src = s0 + (2 * (j - d0) + 1) * (s1 - s0) / (2 * (d1 - d0));
            if (src >= 0 && src < 256) merge(target, scratch, j, src);
        }
    }
}
