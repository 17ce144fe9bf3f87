// Span lists: a line cut at column boundaries into spans, each masked or not.  The windows
// of a layer build one; the renderers draw over the spans that are not masked.
#pragma once

#include "runtime/types.h"

struct Ppu;

struct PpuSpans {
    i16 edge[8];  // span i runs from edge[i] to edge[i + 1]
    i16 shift[7]; // per span: the layer shows its pixels from this many columns further right
    u8 count;     // spans, 0-7
    u8 mask;      // bit i: span i is inside the window (a BG layer does not draw it)
};

// One unmasked span [first, end).
void ppu_spans_plain(PpuSpans* spans, int first, int end);
bool ppu_spans_is_plain(const PpuSpans* spans);
// Cuts the list to the columns [first, end).
void ppu_spans_clip(PpuSpans* spans, int first, int end);
// Inserts a boundary at the column when it falls inside a span and room is left.
void ppu_spans_split(PpuSpans* spans, int column);
// The window of a layer (0-3 BG, 4 OBJ, 5 colour window) on this line, over the span from
// -left margin to 256 + right margin after the layer's widescreen rules.
void ppu_window_spans(PpuSpans* out, const Ppu* ppu, int layer, int line, int left_margin,
                      int right_margin);
