/*
 * Turns the window registers into a list of masked and unmasked column spans, and edits such
 * lists. ppu_window_spans collects every column where a window can change state, sorts them and
 * decides the mask once per interval. Clip and split unpack the edges into separate spans, change
 * those and pack them again, which relies on neighbouring spans staying adjacent and in order.
 */
#include "chips/ppu_window.h"

#include "chips/ppu.h"

#include <algorithm>

namespace {

struct Span {
    int first, end, shift;
    bool masked;
};

int to_list(const PpuSpans* s, Span* out) {
    for (int i = 0; i < s->count; ++i)
        out[i] = {s->edge[i], s->edge[i + 1], s->shift[i], ((s->mask >> i) & 1) != 0};
    return s->count;
}

// Adjacent spans share their boundary, so a list of them packs back into edges.
void from_list(PpuSpans* s, const Span* in, int n) {
    *s = PpuSpans{};
    // An empty list stays fully zeroed, so count is 0 and no edge has a meaning.
    if (n == 0) return;
    s->edge[0] = i16(in[0].first);
    for (int i = 0; i < n; ++i) {
        s->edge[i + 1] = i16(in[i].end);
        s->shift[i] = i16(in[i].shift);
        if (in[i].masked) s->mask |= u8(1u << i);
    }
    s->count = u8(n);
}

} // namespace

void ppu_spans_plain(PpuSpans* s, int first, int end) {
    *s = PpuSpans{};
    s->edge[0] = i16(first);
    s->edge[1] = i16(std::max(first, end));
    s->count = 1;
}

bool ppu_spans_is_plain(const PpuSpans* s) {
    return s->count == 1 && s->mask == 0 && s->shift[0] == 0;
}

void ppu_spans_clip(PpuSpans* s, int first, int end) {
    Span in[7], out[7];
    const int n = to_list(s, in);
    int m = 0;
    for (int i = 0; i < n; ++i) {
        Span span = in[i];
        span.first = std::max(span.first, first);
        span.end = std::min(span.end, end);
        // Spans trimmed to nothing are dropped. Cutting only removes columns from the outer ends,
        // so the survivors still share their boundaries.
        if (span.first < span.end) out[m++] = span;
    }
    from_list(s, out, m);
}

void ppu_spans_split(PpuSpans* s, int column) {
    // Seven spans already use all eight edges, so a further cut is silently skipped.
    if (s->count >= 7) return;
    Span in[7], out[7];
    const int n = to_list(s, in);
    int m = 0;
    for (int i = 0; i < n; ++i) {
        if (in[i].first < column && column < in[i].end) {
            out[m] = in[i];
            out[m++].end = column;
            out[m] = in[i];
            out[m++].first = column;
        } else {
            out[m++] = in[i];
        }
    }
    from_list(s, out, m);
}

void ppu_window_spans(PpuSpans* out, const Ppu* ppu, int n, int line, int ml, int mr) {
    ml = ppu_ws_layer_margin(ppu, n, line, ml);
    mr = ppu_ws_layer_margin(ppu, n, line, mr);
    const int lo = -ml, hi = 256 + mr;
    ppu_spans_plain(out, lo, hi);
    const PpuRegs& r = ppu->regs;
    // Each layer owns four bits: invert and enable for window 1, then the same for window 2. For
    // BG3, n is 2 and the shift of 8 reaches the low nibble of w34sel.
    const u32 sel = ((r.w12sel | r.w34sel << 8 | r.wobjsel << 16) >> (4 * n)) & 15;
    const bool on[2] = {(sel & 2) != 0, (sel & 8) != 0};
    if (!on[0] && !on[1]) return;
    const bool invert[2] = {(sel & 1) != 0, (sel & 4) != 0};
    const bool widen = (ppu->ws.widen_layers >> n) & 1;

    // Each window as a half-open range of columns.
    int a[2], b[2];
    for (int w = 0; w < 2; ++w) {
        const int left = r.wh[2 * w], right = r.wh[2 * w + 1];
        if (right < left) {
            // A right edge below the left one makes an empty window, which inversion turns into a
            // full line.
            a[w] = b[w] = lo;
            continue;
        }
        // A window touching the picture's edge continues through the margin, so a full-width
        // window leaves no unmasked strip beside the picture.
        a[w] = left == 0 && ml > 0 ? lo : left;
        b[w] = right == 255 && mr > 0 ? hi : right + 1;
        if (widen && (ppu->ws.widen_flags >> w & 1)) {
            // With margins of 30, a widened window 10 to 20 covers -20 to 50, stored as the
            // half-open range [-20, 51).
            a[w] = std::max(lo, a[w] - ml);
            b[w] = std::min(hi, b[w] + mr);
        }
    }
    int edges[6] = {lo, hi};
    int count = 2;
    for (int w = 0; w < 2; ++w) {
        if (!on[w]) continue;
        edges[count++] = std::clamp(a[w], lo, hi);
        edges[count++] = std::clamp(b[w], lo, hi);
    }
    // At most six edges: an insertion sort that drops repeats.
    int sorted[6];
    int unique = 0;
    for (int i = 0; i < count; ++i) {
        int j = 0;
        while (j < unique && sorted[j] < edges[i])
            ++j;
        if (j < unique && sorted[j] == edges[i]) continue;
        for (int k = unique; k > j; --k)
            sorted[k] = sorted[k - 1];
        sorted[j] = edges[i];
        ++unique;
    }

    const u32 logic = ((r.wbglog | r.wobjlog << 8) >> (2 * n)) & 3;
    Span spans[7];
    for (int i = 0; i + 1 < unique; ++i) {
        // Window boundaries are all in the sorted list, so the first column speaks for its whole
        // span. Window 10 to 20 without margins gives edges 0, 10, 21, 256 and masks the middle
        // span.
        const int x = sorted[i];
        bool inside[2];
        for (int w = 0; w < 2; ++w)
            inside[w] = (x >= a[w] && x < b[w]) != invert[w];
        bool masked;
        if (on[0] && on[1]) {
            switch (logic) {
            case 0: masked = inside[0] || inside[1]; break;
            case 1: masked = inside[0] && inside[1]; break;
            case 2: masked = inside[0] != inside[1]; break;
            default: masked = inside[0] == inside[1]; break;
            }
        } else {
            masked = on[0] ? inside[0] : inside[1];
        }
        spans[i] = {sorted[i], sorted[i + 1], 0, masked};
    }
    from_list(out, spans, unique - 1);
}
