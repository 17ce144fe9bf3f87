#include "platform/rgba_scale.h"

#include <algorithm>
#include <cmath>

namespace {

// The source span [first, end) of output index i.
void span(int i, double step, int limit, int* first, int* end) {
    const int a = static_cast<int>(std::floor(i * step));
    const int b = std::max(static_cast<int>(std::floor((i + 1) * step)), a + 1);
    *first = std::min(a, limit - 1);
    *end = std::min(b, limit);
}

} // namespace

void rgba_box_scale(const uint8_t* src, int src_stride, int src_width, int src_height,
                    uint8_t* out, int out_width, int out_height) {
    const double sx = static_cast<double>(src_width) / out_width;
    const double sy = static_cast<double>(src_height) / out_height;
    for (int y = 0; y < out_height; ++y) {
        int y0, y1;
        span(y, sy, src_height, &y0, &y1);
        for (int x = 0; x < out_width; ++x) {
            int x0, x1;
            span(x, sx, src_width, &x0, &x1);
            double sum[3] = {0, 0, 0};
            double weight = 0;
            for (int v = y0; v < y1; ++v) {
                const uint8_t* p = src + static_cast<int64_t>(v) * src_stride + static_cast<int64_t>(x0) * 4;
                for (int u = x0; u < x1; ++u, p += 4) {
                    const double w = p[3] / 255.0;
                    sum[0] += p[0] * w;
                    sum[1] += p[1] * w;
                    sum[2] += p[2] * w;
                    weight += w;
                }
            }
            uint8_t* o = out + (static_cast<int64_t>(y) * out_width + x) * 4;
            if (weight <= 0) {
                o[0] = o[1] = o[2] = o[3] = 0;
                continue;
            }
            const double count = static_cast<double>(x1 - x0) * (y1 - y0);
            for (int c = 0; c < 3; ++c)
                o[c] = static_cast<uint8_t>(std::lround(std::min(255.0, sum[c] / weight)));
            o[3] = static_cast<uint8_t>(std::lround(std::min(255.0, weight / count * 255.0)));
        }
    }
}
