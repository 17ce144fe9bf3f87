// Scaling straight-alpha RGBA pictures by alpha-weighted area averaging, so that transparent
// pixels lend no colour to the edges they share with opaque ones.
#pragma once

#include <cstdint>

// Each output pixel averages the source box from floor(x * sx) to
// max(floor((x + 1) * sx), floor(x * sx) + 1) (likewise for y, cut at the source's edge),
// where sx = source width / output width: colour weighted by alpha, alpha by pixel count.
// A box without weight gives transparent black.  `src_stride` is in bytes.
void rgba_box_scale(const uint8_t* src, int src_stride, int src_width, int src_height,
                    uint8_t* out, int out_width, int out_height);
