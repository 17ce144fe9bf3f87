// The HD mode-7 compositor on Mesa's software GL, judged pixel for pixel by a CPU reference
// of the register and resolve programs' arithmetic, on captures built here.
#include "host/hd_mode7.h"

#include "chips/ppu_mode7_capture.h"
#include "host/config.h"
#include "host/output_gl.h"
#include "host/picture_geometry.h"
#include "host/present.h"
#include "picture_runner.h"
#include "support/gl_window.h"
#include "support/mode7_capture_builder.h"
#include "support/picture_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// --- The reference -------------------------------------------------------------------------

int fd(int n, int d) { return n >= 0 ? int(u32(n) / u32(d)) : -1 - int(u32(-(n + 1)) / u32(d)); }

// Gives the whole texel for sub-sample (sx, sy) of column x, rounding down. q is in 1/256 texels
// and is split into a whole part and a rest of 0 to 255, so only the small rest is multiplied by
// scale and the product stays small. With o 0, step 384, x 1, sx 3, sy 0 and scale 4: q is 384, b
// is 1, the rest 128 gives (512 + 1152) / 1024 = 1, so the texel is 2.
int coord(int o, int step, int row, int x, int sx, int sy, int scale) {
    const int q = o + x * step;
    const int b = fd(q, 256);
    return b + fd((q - 256 * b) * scale + sx * step + sy * row, 256 * scale);
}

// The two-bit window choice: 0 never holds, 1 holds outside the window, 2 inside it and 3
// everywhere.
bool cond(int m, bool inside) { return m == 3 || (m == 1 && !inside) || (m == 2 && inside); }

// The mean rounded to nearest, with halves going up, for samples that are not negative. It divides
// by the number of samples, so the list must hold at least one.
int resolve_channel(const std::vector<int>& samples) {
    int sum = 0;
    for (int v : samples)
        sum += v;
    const int count = int(samples.size());
    return (sum + count / 2) / count;
}

// Snaps a value that lies within rounding error of a whole number onto it. Without this, a
// coordinate that ought to be 3 but came out as 3 - 1e-10 would floor to texel 2.
double canonical(double v) {
    const double n = std::floor(v + 0.5);
    return std::fabs(v - n) <= std::max(1048576.0, std::fabs(v)) * 1.7763568394002505e-15 ? n : v;
}

// The fitted transform of output row `row` (ox, oy, dx, dy), zero without a fit.
Mode7Sample sample_row(const Mode7Capture* capture, u32 h, u32 r, u32 rows, u32 s, u32 row) {
    const u64 q = row / s;
    const u64 raster = row % s + u64(s) * (u64(h) * (2 * q + 1) * (r / s) / (2 * u64(rows / s)));
    Mode7Sample sample{};
    if (!(ppu_mode7_capture_sample(capture, u32(std::min<u64>(raster / r, h - 1)),
                                   double(raster % r) / r, &sample) &
          1))
        sample = Mode7Sample{};
    return sample;
}

// The coordinate program's texel: whole parts, then 16-bit fractions (+ 65536 for a zero step).
void coordinate_texel(const Mode7CaptureView& v, const Mode7Sample& a, int line, int column,
                      int out[4]) {
    // The captured column is relative to column0, and the transform counts from the line's own
    // origin, so the two are added first.
    const double x = double(v.line[line].column0 + column);
    const double vx = (a.x + x * a.step_x) / 256.0, vy = (a.y + x * a.step_y) / 256.0;
    const double tx = canonical(vx), ty = canonical(vy);
    const double fx = std::floor(tx), fy = std::floor(ty);
    out[0] = int(fx);
    out[1] = int(fy);
    // The fraction is 0 to 65535 and always counts upwards from the floor: -1.25 is stored as -2
    // and 49152. Bit 16 is free to flag a coordinate that does not move along the row; readers
    // mask it off with 0xFFFF.
    out[2] = int(std::floor((tx - fx) * 65536.0)) + (a.step_x == 0 ? 65536 : 0);
    out[3] = int(std::floor((ty - fy) * 65536.0)) + (a.step_y == 0 ? 65536 : 0);
}

// Tells whether a line may use the interpolated coordinates. For a kind-3 line both steps must
// stay below 65536 in size at the start and at the end of the line. The test is written as a
// negated "less than", so a step that is not a number is turned down as well.
bool coordinates_fit(const Mode7CaptureLine& l) {
    if (l.kind == MODE7_KIND_PERSPECTIVE) return true;
    for (int i = 2; i < 4; ++i)
        if (!(std::fabs(l.affine_base[i]) < 65536 &&
              std::fabs(l.affine_base[i] + l.affine_change[i]) < 65536))
            return false;
    return true;
}

// One output pixel of the register program (the affine one for fitted lines).
u32 reference_pixel(const Mode7Capture* capture, int scale, int sampling, u32 out_w, u32 out_h,
                    u32 px, u32 py) {
    Mode7CaptureView v{};
    ppu_mode7_capture_view(capture, &v);
    const u32 s = u32(sampling), req_w = u32(scale) * v.width, req_h = u32(scale) * v.lines;
    // Picks the raster pixel under the centre of the output pixel, working on whole output pixels.
    // With a raster 2048 wide, a target 1024 wide and s 1, px 3 gives 7 x 2048 / 2048 = 7.
    u32 p[2] = {((px / s) * 2 + 1) * (req_w / s) / ((out_w / s) * 2),
                ((py / s) * 2 + 1) * (req_h / s) / ((out_h / s) * 2)};
    // The sub-sample offset goes back in afterwards, so the s x s samples of one output pixel stay
    // next to each other in the raster even when the target is smaller.
    p[0] = p[0] * s + px % s;
    p[1] = p[1] * s + py % s;
    const int nx = int(p[0] / u32(scale)), ny = int(p[1] / u32(scale));
    const Mode7CaptureLine& l = v.line[ny];
    // These pixels are returned as captured, without brightness, colour math or overlay being
    // applied a second time.
    if (scale == 1 || l.kind == MODE7_KIND_PICTURE || l.native_only[nx]) return l.pixels[nx];
    const int x = l.column0 + nx;
    if (x < l.first_column || x >= l.end_column) return 0;
    const int sx = int(p[0] % u32(scale)), sy = int(p[1] % u32(scale));
    const int visible = l.coverage[nx];
    const u16* vram = v.snapshot[l.snapshot]->words;
    int index = 0;
    // 99 is 64 + 32 + 2 + 1, the bits that show the plane as BG1 or BG2 on the main or sub screen.
    // When none is set the texel cannot be seen and index stays 0.
    if (visible & 99) {
        int t[2] = {coord(l.x0, l.a, l.b, x, sx, sy, scale),
                    coord(l.y0, l.c, l.d, x, sx, sy, scale)};
        if (l.kind == MODE7_KIND_AFFINE || l.kind == MODE7_KIND_PERSPECTIVE) {
            const Mode7Sample a =
                sample_row(capture, v.lines, u32(scale), out_h, u32(sampling), py);
            // Both axes start as uncertain, so a line that may not use the interpolated
            // coordinates falls through to the double arithmetic below.
            bool uncertain[2] = {true, true};
            // For kind-3 lines these limits keep the numerator in a 32-bit int: a step below 65536
            // is under 256 texels a column, so delta is about 2^24 at most, and 63 times that is
            // just under 2^30.
            if (scale <= 64 && coordinates_fit(l)) {
                int lo[4], hi[4];
                const u32 line = u32(ny);
                // The coordinate program's row is the output row; its line comes from it.
                coordinate_texel(v, a, int(line), nx, lo);
                coordinate_texel(v, a, int(line), nx + 1, hi);
                const int den = scale * 65536;
                for (int k = 0; k < 2; ++k) {
                    // A zero step means the coordinate is the same along the whole row, so the
                    // stored whole part is already the answer and needs no interpolation.
                    if (lo[k + 2] & 65536) {
                        t[k] = lo[k];
                        uncertain[k] = false;
                        continue;
                    }
                    const int frac = lo[k + 2] & 0xFFFF;
                    // delta is the distance to the next column in 1/65536 texels. With lo 10 and
                    // fraction 32768, hi 11 and fraction 0, delta is 32768. At scale 4 and sx 2
                    // the numerator is 131072 + 65536 = 196608 of 262144, so q is 0 and the texel
                    // stays 10, the position being 10.75.
                    const int delta = (hi[k] - lo[k]) * 65536 + (hi[k + 2] & 0xFFFF) - frac;
                    const int numerator = frac * scale + sx * delta;
                    const int q = fd(numerator, den);
                    t[k] = lo[k] + q;
                    const int rem = numerator - q * den;
                    // Cutting off the two fractions moves the numerator by less than scale, so a
                    // remainder this close to a texel border could belong to the neighbour. Such a
                    // coordinate is worked out again in doubles. At scale 4 that means remainders
                    // up to 8, or from 262136 on.
                    uncertain[k] = rem <= 2 * scale || rem >= den - 2 * scale;
                }
            }
            const double pxd = double(x) + double(sx) / double(scale);
            const double vx = (a.x + pxd * a.step_x) / 256.0, vy = (a.y + pxd * a.step_y) / 256.0;
            if (uncertain[0]) t[0] = int(std::floor(canonical(vx)));
            if (uncertain[1]) t[1] = int(std::floor(canonical(vy)));
        }
        const int tx = t[0], ty = t[1];
        const bool outside = tx < 0 || ty < 0 || tx > 1023 || ty > 1023;
        // Without bit 7 of m7sel nothing counts as an edge and the & 1023 below wraps the plane.
        // With bit 7 alone the pixel keeps index 0, which is transparent; with bit 6 as well, tile
        // 0 repeats outside the plane.
        const bool edge = outside && (l.m7sel & 0x80);
        if (!(edge && !(l.m7sel & 0x40))) {
            int tile = 0;
            if (!edge) {
                tile = vram[((ty & 1023) >> 3) * 128 + ((tx & 1023) >> 3)] & 255;
                // The plane number counts from 1, and 0 means none. The wider plane replaces only
                // the tile number; the tile's pixels still come from the snapshot. Wrapping by
                // width - 1 and height - 1 needs both to be powers of two.
                if (l.tilemap > 0) {
                    const Mode7TilemapPlane* m = v.tilemap[l.tilemap - 1];
                    const int cx = ((tx + l.tilemap_x) >> 3) & int(m->width - 1);
                    const int cy = ((ty + l.tilemap_y) >> 3) & int(m->height - 1);
                    tile = m->cells[size_t(cy) * m->width + cx];
                }
            }
            // Each word of the snapshot holds a map entry in its low byte and a tile pixel in its
            // high byte, hence & 255 above and >> 8 here.
            index = vram[tile * 64 + (ty & 7) * 8 + (tx & 7)] >> 8;
        }
    }
    // A code packs priority in the top four bits, the layer in the next four and the colour index
    // in the low byte, so comparing two codes as numbers finds the pixel in front. 0x500 is the
    // backdrop: layer 5, colour 0, lowest priority.
    const int bg = index ? 0x5000 | index : 0x500;
    int main_code = (visible & 1) ? bg : 0x500, sub_code = (visible & 2) ? bg : 0x500;
    if ((l.mode_flags & 2) && (index & 127)) {
        // With EXTBG the top bit of the index is a priority and not part of the colour. 0x91xx
        // beats the BG1 code 0x50xx and 0x11xx loses to it, though both beat the backdrop.
        const int bg2 = ((index & 128) ? 0x9100 : 0x1100) | (index & 127);
        if ((visible & 32) && bg2 > main_code) main_code = bg2;
        if ((visible & 64) && bg2 > sub_code) sub_code = bg2;
    }
    const int obj = l.obj_code[nx];
    if ((visible & 4) && obj > main_code) main_code = obj;
    if ((visible & 8) && obj > sub_code) sub_code = obj;
    const bool inside = visible & 16;
    const bool clip = cond((l.cgwsel >> 6) & 3, inside);
    const int main_layer = (main_code >> 8) & 15;
    // Layers 0 to 5 have a bit each in cgadsub. An object pixel with layer 6 is never part of the
    // math, and the window can also prevent it through bits 4 and 5 of cgwsel.
    const bool math =
        main_layer < 6 && !cond((l.cgwsel >> 4) & 3, inside) && (l.cgadsub & (1 << main_layer));
    // Direct colour spreads the index over the top bits of each 5-bit channel: three for red,
    // three for green and two for blue, so index 255 becomes 0x639C. Object colours were captured
    // per pixel and are taken from there, not looked up in cgram.
    const auto colour = [&](int code) {
        const int layer = (code >> 8) & 15, i = code & 255;
        if (layer == 0 && (l.mode_flags & 1))
            return ((i & 7) << 2) | ((i & 56) << 4) | ((i & 192) << 7);
        if (layer == 4 || layer == 6) return int(l.obj_colour[nx]);
        return int(l.cgram[i]);
    };
    const int value = colour(main_code);
    int other = l.fixed_colour;
    bool half = math && (l.cgadsub & 64) && !clip;
    // An empty sub screen, whose colour index is 0, leaves the fixed colour as the operand and
    // also switches halving off.
    if (math && (l.cgwsel & 2)) {
        if (sub_code & 255)
            other = colour(sub_code);
        else
            half = false;
    }
    const u32 overlay = l.overlay[nx];
    const int alpha = int(overlay >> 24);
    u32 out = 0;
    for (int c = 0; c < 3; ++c) {
        int q = clip ? 0 : (value >> (5 * c)) & 31;
        if (math) {
            const int t = (other >> (5 * c)) & 31;
            // Subtraction is cut at 0 before it is halved, but a sum is halved first and cut at 31
            // later: 31 + 31 is 62, and half of that is 31, not 15.
            q = (l.cgadsub & 128) ? std::max(0, q - t) : q + t;
            if (half) q /= 2;
        }
        q = std::min(q, 31);
        // This is q x brightness / 15 rounded to nearest. For q 31 and brightness 8 it is 511 / 30
        // = 17. Repeating the top bits then widens five bits to eight, so 17 becomes 140 and 31
        // becomes 255.
        const int level = (2 * q * l.brightness + 15) / 30;
        int channel = (level << 3) | (level >> 2);
        const int lay = int((overlay >> (16 - 8 * c)) & 255);
        // The overlay is blended in after brightness, so it does not darken with the picture.
        // Alpha 0 leaves the channel exactly as it was, and alpha 255 replaces it.
        channel = std::min(255, (channel * (255 - alpha) + lay * 255 + 127) / 255);
        out |= u32(channel) << (16 - 8 * c);
    }
    return out;
}

TEST(HdMode7Reference, FloorDivisionAndResolveRounding) {
    // C++ division rounds towards zero and would give 0 for -1 / 256, shifting every texel left of
    // the origin by one.
    EXPECT_EQ(fd(-1, 256), -1);
    EXPECT_EQ(fd(-256, 256), -1);
    EXPECT_EQ(fd(-257, 256), -2);
    EXPECT_EQ(fd(255, 256), 0);
    EXPECT_EQ(resolve_channel({10, 20, 30, 41}), 25);
}

TEST(HdMode7Reference, CanonicalSnapsWithinItsTolerance) {
    // Below 2^20 the tolerance is 2^20 x 2^-49 = 2^-29; above it, |v| x 2^-49.
    const double small = std::ldexp(1.0, -29), large = std::ldexp(1.0, 30);
    EXPECT_EQ(canonical(3 + small * 0.9), 3.0);
    EXPECT_EQ(canonical(3 - small * 0.9), 3.0);
    EXPECT_EQ(canonical(3 + small * 1.5), 3 + small * 1.5);
    EXPECT_EQ(canonical(large + 1e-6), large) << "2^30 x 2^-49 is about 1.9e-6";
    EXPECT_EQ(canonical(large + 4e-6), large + 4e-6);
    EXPECT_EQ(canonical(-7.5), -7.5);
}

class HdMode7 : public GlWindowTest {
  protected:
    // config_reset comes first, so settings made by an earlier test cannot reach the compositor,
    // which needs the window's GL context to be created.
    void SetUp() override {
        config_reset();
        open(64, 64);
        compositor_ = hdgpu_create();
        ASSERT_NE(compositor_, nullptr);
    }
    // The compositor has to go while its context is still current, so the window is closed last.
    // The pointer is null after tests that destroyed the compositor themselves and opened another
    // window.
    void TearDown() override {
        hdgpu_destroy(compositor_);
        EXPECT_EQ(g_gl.GetError(), GLenum(GL_NO_ERROR));
        GlWindowTest::TearDown();
    }

    // The composed picture as 0x00RRGGBB, raster row 0 first.
    std::vector<u32> read_result(const HdComposeResult& r) {
        // The texture is attached to a framebuffer of its own for reading, and the binding is put
        // back to 0 before that framebuffer is deleted.
        GLuint fb = 0;
        g_gl.GenFramebuffers(1, &fb);
        g_gl.BindFramebuffer(GL_READ_FRAMEBUFFER, fb);
        g_gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                  r.texture, 0);
        std::vector<u32> rgba(size_t(r.width) * r.height);
        g_gl.ReadPixels(0, 0, GLsizei(r.width), GLsizei(r.height), GL_RGBA, GL_UNSIGNED_BYTE,
                        rgba.data());
        g_gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        g_gl.DeleteFramebuffers(1, &fb);
        // The bytes R, G, B, A read as a little-endian word are 0xAABBGGRR. Red and blue change
        // places and alpha is dropped, so 0xFF332211 becomes 0x112233.
        for (u32& p : rgba)
            p = (p & 0xFF) << 16 | (p & 0xFF00) | (p >> 16 & 0xFF);
        return rgba;
    }

    // Composes full-target at the scale and counts the pixels unlike the reference; with
    // `redrawn`, also those unlike the native pixel under them.
    int mismatches(const Mode7Capture* capture, u32 scale, std::string* first = nullptr,
                   int* redrawn = nullptr) {
        HdComposeResult r{};
        // A refused frame answers -1, which no caller can take for "no mismatches".
        if (!hdgpu_compose(compositor_, capture, scale, 0, 0, false, u64(1) << 27, nullptr, 0,
                           nullptr, 0, &r))
            return -1;
        Mode7CaptureView v{};
        ppu_mode7_capture_view(capture, &v);
        const std::vector<u32> got = read_result(r);
        const u32 s = std::max<u32>(v.factor, 1);
        int wrong = 0;
        for (u32 y = 0; y < r.height; ++y)
            for (u32 x = 0; x < r.width; ++x) {
                u32 want = 0;
                if (s == 1) {
                    want = reference_pixel(capture, int(scale), 1, r.width, r.height, x, y);
                } else {
                    std::vector<int> ch[3];
                    // With supersampling the reference draws s x s samples of a raster s times
                    // finer and averages them channel by channel. At scale 2 and factor 2, a 16 x
                    // 4 capture is worked out as 64 x 16 samples at scale 4 for a 32 x 8 picture.
                    for (u32 j = 0; j < s; ++j)
                        for (u32 i = 0; i < s; ++i) {
                            const u32 p =
                                reference_pixel(capture, int(scale * s), int(s), r.width * s,
                                                r.height * s, x * s + i, y * s + j);
                            for (int c = 0; c < 3; ++c)
                                ch[c].push_back(int(p >> (16 - 8 * c) & 255));
                        }
                    for (int c = 0; c < 3; ++c)
                        want |= u32(resolve_channel(ch[c])) << (16 - 8 * c);
                }
                // The native pixel under (x, y) is found by scaling the position down, so this
                // counts how much the compositor changed, independently of the reference.
                if (redrawn)
                    *redrawn += got[size_t(y) * r.width + x] !=
                                v.line[y * v.lines / r.height].pixels[x * v.width / r.width];
                if (got[size_t(y) * r.width + x] != want) {
                    if (!wrong && first) {
                        char text[96];
                        std::snprintf(text, sizeof text, "(%u, %u): %06x, want %06x", x, y,
                                      got[size_t(y) * r.width + x], want);
                        *first = text;
                    }
                    ++wrong;
                }
            }
        return wrong;
    }

    HdCompositor* compositor_ = nullptr;
};

TEST_F(HdMode7, ComposesWhatTheReferenceComputes) {
    // shape describes the capture's lines and gets the snapshot they draw from. Lines it leaves
    // alone stay as the builder made them, so most cases mix drawn and plain lines.
    struct Case {
        const char* name;
        u32 scale, factor;
        void (*shape)(CaptureBuilder&, u16 snapshot);
    } cases[] = {
        {"scale 1 is the native picture", 1, 1, [](CaptureBuilder& b, u16 s) { b.mode7(1, s); }},
        {"kind-1 lines and native-only pixels stay native", 3, 1,
         [](CaptureBuilder& b, u16 s) {
             b.mode7(1, s).native_only[5] = 1;
             b.mode7(2, s).native_only[0] = 1;
         }},
        {"the rotated plane", 3, 1,
         [](CaptureBuilder& b, u16 s) {
             for (u32 y = 0; y < 4; ++y)
                 b.mode7(y, s);
         }},
        {"outside with bit 7 is the backdrop, with bit 6 tile 0", 4, 1,
         [](CaptureBuilder& b, u16 s) {
             b.mode7(0, s).m7sel = 0x80;
             b.lines[0].x0 = -40 * 256;
             b.mode7(1, s).m7sel = 0xC0;
             b.lines[1].x0 = 1020 * 256;
             b.mode7(2, s).m7sel = 0x00;
             b.lines[2].y0 = -3 * 256;
         }},
        {"brightness 0, 8 and 15", 2, 1,
         [](CaptureBuilder& b, u16 s) {
             b.mode7(0, s).brightness = 0;
             b.mode7(1, s).brightness = 8;
             b.mode7(2, s).brightness = 15;
         }},
        {"add, subtract and half with the fixed colour and the sub screen", 2, 1,
         [](CaptureBuilder& b, u16 s) {
             Mode7CaptureLine& add = b.mode7(0, s);
             add.cgadsub = 0x01 | 0x40;
             add.fixed_colour = 0x7FFF;
             Mode7CaptureLine& sub = b.mode7(1, s);
             sub.cgadsub = 0x81;
             sub.fixed_colour = 0x3DEF;
             Mode7CaptureLine& screen = b.mode7(2, s);
             screen.cgadsub = 0x41;
             screen.cgwsel = 0x02;
             // Even columns lose their sub-screen bit, so there the fixed colour is added without
             // halving while odd columns average the plane with itself.
             for (u32 x = 0; x < 16; x += 2)
                 screen.coverage[x] = MODE7_COVER_BG1_MAIN;
         }},
        {"the colour window clips and prevents", 2, 1,
         [](CaptureBuilder& b, u16 s) {
             Mode7CaptureLine& l = b.mode7(0, s);
             // 0x40 blacks out the main colour outside the window and 0x20 prevents math inside
             // it. Columns 4 to 9 therefore show the plain plane, and the others show the fixed
             // red added to black.
             l.cgwsel = 0x40 | 0x20;
             l.cgadsub = 0x01;
             l.fixed_colour = 0x001F;
             for (u32 x = 4; x < 10; ++x)
                 l.coverage[x] |= MODE7_COVER_COLOUR_WINDOW;
             Mode7CaptureLine& all = b.mode7(1, s);
             all.cgwsel = 0xC0;
         }},
        {"direct colour and EXTBG", 2, 1,
         [](CaptureBuilder& b, u16 s) {
             b.mode7(0, s).mode_flags = MODE7_DIRECT_COLOUR;
             Mode7CaptureLine& ext = b.mode7(1, s);
             ext.mode_flags = MODE7_EXTBG;
             // Only the BG2 bits are set, so the plane can show through the EXTBG codes alone and
             // a missing BG2 path would leave nothing but the backdrop.
             for (u32 x = 0; x < 16; ++x)
                 ext.coverage[x] = MODE7_COVER_BG2_MAIN | MODE7_COVER_BG2_SUB;
         }},
        {"OBJ above and below the plane, and the overlay", 3, 1,
         [](CaptureBuilder& b, u16 s) {
             Mode7CaptureLine& l = b.mode7(0, s);
             for (u32 x = 0; x < 16; ++x) {
                 l.coverage[x] |= MODE7_COVER_OBJ_MAIN;
                 // 0x74xx lies above the plane's 0x50xx. 0x06xx lies below it but above the 0x500
                 // backdrop, so it shows only where the plane is transparent.
                 l.obj_code[x] = u16(x < 8 ? 0x7400 | x : 0x0600 | x);
                 l.obj_colour[x] = u16(0x1234 + x);
             }
             Mode7CaptureLine& o = b.mode7(1, s);
             for (u32 x = 0; x < 16; ++x)
                 o.overlay[x] = x < 8 ? 0x80404040u : 0xFF00FF00u;
         }},
        {"columns outside the mode-7 span are black", 2, 1,
         [](CaptureBuilder& b, u16 s) {
             b.mode7(0, s).first_column = 3;
             b.lines[0].end_column = 12;
         }},
        {"kind-3 lines through the coordinate plane", 3, 1,
         [](CaptureBuilder& b, u16 s) {
             for (u32 y = 0; y < 4; ++y) {
                 Mode7CaptureLine& l = b.mode7(y, s);
                 l.kind = MODE7_KIND_AFFINE;
                 // The first two entries are the position at the start of the line and move on by
                 // 90.5 and 181.25 per line, the same amounts as in change, so each line ends
                 // where the next begins. The last two are the steps along the row.
                 const double base[4] = {300 * 256 + 50.3 + y * 90.5, 200 * 256 + 17.7 + y * 181.25,
                                         181.4, -90.2};
                 const double change[4] = {90.5, 181.25, 3.5, -1.25};
                 std::copy(base, base + 4, l.affine_base);
                 std::copy(change, change + 4, l.affine_change);
             }
         }},
        {"a kind-3 line whose steps reach 65536 goes without the plane", 2, 1,
         [](CaptureBuilder& b, u16 s) {
             Mode7CaptureLine& l = b.mode7(1, s);
             l.kind = MODE7_KIND_AFFINE;
             // The step starts at 65535.5, just under the limit, and ends at 65537.5, so it is the
             // check of the line's end that turns the plane down.
             const double base[4] = {512 * 256 + 0.25, 100 * 256, 65535.5, 0};
             const double change[4] = {0, 256, 2, 0};
             std::copy(base, base + 4, l.affine_base);
             std::copy(change, change + 4, l.affine_change);
         }},
        {"kind-4 lines", 4, 1,
         [](CaptureBuilder& b, u16 s) {
             for (u32 y = 0; y < 4; ++y) {
                 Mode7CaptureLine& l = b.mode7(y, s);
                 l.kind = MODE7_KIND_PERSPECTIVE;
                 l.m7a = 256.0 * 32 / (y + 20);
                 l.m7d = l.m7a;
                 l.m7x = 128;
                 l.m7y = 128;
                 l.m7hofs = 40;
                 l.m7vofs = 300;
             }
         }},
        {"supersample 2", 2, 2,
         [](CaptureBuilder& b, u16 s) {
             for (u32 y = 0; y < 4; ++y)
                 b.mode7(y, s);
         }},
        {"supersample 3", 2, 3, [](CaptureBuilder& b, u16 s) { b.mode7(1, s); }},
        {"supersample 4", 1, 4, [](CaptureBuilder& b, u16 s) { b.mode7(2, s); }},
    };
    for (const Case& c : cases) {
        CaptureBuilder b(16, 4, c.factor);
        c.shape(b, b.add_snapshot(3));
        std::string first;
        int redrawn = 0;
        EXPECT_EQ(mismatches(b.done(), c.scale, &first, &redrawn), 0) << c.name << " " << first;
        // Guards against a comparison that passes because nothing was drawn: unless scale x factor
        // is 1, some pixel must differ from the native one.
        EXPECT_EQ(redrawn > 0, c.scale * c.factor > 1)
            << c.name << ": " << redrawn << " pixels redrawn";
    }
}

TEST_F(HdMode7, TitleTilemapWithACellOffset) {
    CaptureBuilder b(16, 4);
    const u16 s = b.add_snapshot(9);
    auto plane = std::make_unique<Mode7TilemapPlane>();
    plane->key = 42;
    plane->width = 32;
    plane->height = 16;
    // The cells hold varying tile numbers, so reading a neighbouring cell by mistake changes the
    // picture.
    for (u32 i = 0; i < 32 * 16; ++i)
        plane->cells[i] = u8(i * 11);
    // The capture only points at this array and at the plane, so both must live until the compose
    // is done.
    Mode7TilemapPlane* planes[1] = {plane.get()};
    b.capture.tilemap_count = 1;
    b.capture.tilemap = planes;
    for (u32 y = 0; y < 4; ++y) {
        Mode7CaptureLine& l = b.mode7(y, s);
        l.tilemap = 1;
        // The offsets are in texels: 24 is three cells to the right and -16 two cells up. For ty 0
        // the row is -2 & 15 = 14, so the wrap is covered too.
        l.tilemap_x = 24;
        l.tilemap_y = -16;
    }
    std::string first;
    EXPECT_EQ(mismatches(b.done(), 3, &first), 0) << first;
}

TEST_F(HdMode7, CachesUploadOnlyNewContent) {
    CaptureBuilder b(16, 4);
    const u16 s = b.add_snapshot(1);
    b.mode7(0, s);
    b.mode7(1, b.add_snapshot(2));
    const Mode7Capture* capture = b.done();
    ASSERT_EQ(mismatches(capture, 2), 0);
    // The two snapshots cost one upload each. The count is read before the second pass, which must
    // leave it unchanged.
    const u64 first = compositor_->uploads;
    EXPECT_EQ(first, 2u);
    ASSERT_EQ(mismatches(capture, 2), 0);
    EXPECT_EQ(compositor_->uploads, first) << "the same capture uploads nothing again";
}

TEST_F(HdMode7, LimitsHalveTheTargetOrRefuseTheFrame) {
    CaptureBuilder big(256, 224);
    big.mode7(10, big.add_snapshot(4));
    // The limit is lowered by hand: the 8x raster is 2048 x 1792, so the target is halved to 1024
    // x 896, and 1024 x 896 x 4 is the 3670016 bytes in the log.
    compositor_->max_texture = 1024;
    HdComposeResult r{};
    testing::internal::CaptureStderr();
    ASSERT_TRUE(hdgpu_compose(compositor_, big.done(), 8, 0, 0, false, u64(1) << 27, nullptr, 0,
                              nullptr, 0, &r));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "[snes-hd] mode=full-target requested=8x raster=2048x1792 target=1024x896 "
                   "bytes=3670016\n");
    EXPECT_EQ(r.width, 1024u);
    EXPECT_EQ(r.height, 896u);
    // A budget below 896 x (1024 + 4 x 257) x 4 bytes halves once more.
    ASSERT_TRUE(hdgpu_compose(compositor_, big.done(), 8, 0, 0, false, 4000000, nullptr, 0, nullptr,
                              0, &r));
    EXPECT_EQ(r.width, 512u);

    // More snapshots than layers refuse that frame only.
    compositor_->layers = 2;
    CaptureBuilder many(16, 4);
    for (u32 y = 0; y < 3; ++y)
        many.mode7(y, many.add_snapshot(10 + y));
    EXPECT_FALSE(hdgpu_compose(compositor_, many.done(), 2, 0, 0, false, u64(1) << 27, nullptr, 0,
                               nullptr, 0, &r));
    // Running out of layers is a refusal, not a GL error, so the compositor must stay usable. The
    // capture after it has two snapshots and fills the two layers exactly.
    EXPECT_FALSE(compositor_->failed);
    CaptureBuilder two(16, 4);
    two.mode7(0, two.add_snapshot(20));
    two.mode7(1, two.add_snapshot(21));
    EXPECT_EQ(mismatches(two.done(), 2), 0) << "the next frame composes";

    // An unfinished capture shows native.
    CaptureBuilder unfinished(16, 4);
    unfinished.done();
    // The mark is cleared after done(), and the capture is passed directly so that done() does not
    // run again.
    unfinished.capture.finished = 0;
    EXPECT_FALSE(hdgpu_compose(compositor_, &unfinished.capture, 2, 0, 0, false, u64(1) << 27,
                               nullptr, 0, nullptr, 0, &r));
    EXPECT_FALSE(compositor_->failed);
}

TEST_F(HdMode7, VisibleSamplesFillTheViewport) {
    CaptureBuilder b(16, 4);
    b.mode7(1, b.add_snapshot(6));
    HdComposeResult r{};
    testing::internal::CaptureStderr();
    // The viewport is smaller than the 64 x 16 raster, so only the 40 x 10 samples that will be
    // seen are drawn, at four bytes each: 1600.
    ASSERT_TRUE(hdgpu_compose(compositor_, b.done(), 4, 40, 10, true, u64(1) << 27, nullptr, 0,
                              nullptr, 0, &r));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[snes-hd] mode=visible-samples requested=4x raster=64x16 target=40x10 bytes=1600\n");
    EXPECT_TRUE(r.visible_samples);
    Mode7CaptureView v{};
    ppu_mode7_capture_view(b.done(), &v);
    const std::vector<u32> got = read_result(r);
    int wrong = 0;
    for (u32 y = 0; y < 10; ++y)
        for (u32 x = 0; x < 40; ++x)
            wrong += got[y * 40 + x] != reference_pixel(b.done(), 4, 1, 40, 10, x, y);
    EXPECT_EQ(wrong, 0);
    EXPECT_FALSE(hdgpu_compose(compositor_, b.done(), 4, 0, 10, true, u64(1) << 27, nullptr, 0,
                               nullptr, 0, &r))
        << "an empty viewport";
}

TEST_F(HdMode7, LeavesTheGlStateAsItFoundItAndIgnoresOthersErrors) {
    CaptureBuilder b(16, 4, 2);
    b.mode7(1, b.add_snapshot(7));
    // The values are unlike each other and unlike the usual defaults, so a state that was reset
    // instead of restored shows up in the comparison.
    g_gl.Enable(GL_BLEND);
    g_gl.Enable(GL_SCISSOR_TEST);
    g_gl.Scissor(1, 2, 3, 4);
    g_gl.Viewport(5, 6, 7, 8);
    g_gl.ColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
    g_gl.PixelStorei(GL_UNPACK_ALIGNMENT, 2);
    g_gl.ActiveTexture(GL_TEXTURE3);
    HdGlState before{};
    hdgpu_save_gl_state(&before);
    // The compositor must not take this error for its own and switch itself off. TearDown expects
    // no pending error, so the compose also has to use it up.
    g_gl.Enable(0xDEAD); // an error of someone else's, left pending
    HdComposeResult r{};
    EXPECT_TRUE(hdgpu_compose(compositor_, b.done(), 2, 0, 0, false, u64(1) << 27, nullptr, 0,
                              nullptr, 0, &r));
    EXPECT_FALSE(compositor_->failed);
    // A refused frame must leave the state alone as well, so the comparison is made after both a
    // composed and a refused one.
    b.capture.finished = 0;
    EXPECT_FALSE(hdgpu_compose(compositor_, &b.capture, 2, 0, 0, false, u64(1) << 27, nullptr, 0,
                               nullptr, 0, &r));
    HdGlState after{};
    hdgpu_save_gl_state(&after);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    g_gl.Disable(GL_BLEND);
    g_gl.Disable(GL_SCISSOR_TEST);
    g_gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    g_gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    g_gl.ActiveTexture(GL_TEXTURE0);
}

// The back end shows the compositor's picture of the frame it was handed, exactly: the
// visible samples of the rectangle through the exact-nearest blit.
TEST_F(HdMode7, TheBackEndShowsTheComposedPicture) {
    hdgpu_destroy(compositor_); // the back end makes its own, on a window of the picture's size
    compositor_ = nullptr;
    GlWindowTest::TearDown();
    // 16 x 4 at scale 4 fills the 64 x 16 window exactly, so the screenshot can be compared with
    // the reference without any scaling in between.
    open(64, 16);
    g_config.Mode7Enabled = 1;
    g_config.Mode7Scale = 4;
    g_config.DisplayAspect = 1;
    CaptureBuilder b(16, 4);
    for (u32 y = 0; y < 4; ++y)
        b.mode7(y, b.add_snapshot(8));
    const Mode7Capture* capture = b.done();
    TempDir dir;
    const std::filesystem::path previous = std::filesystem::current_path();
    // The screenshot goes to a folder relative to the working directory, so that directory is
    // moved into the temporary one first.
    std::filesystem::current_path(dir.path());
    u32* pixels = nullptr;
    int pitch = 0;
    output_gl_begin_frame(16, 4, &pixels, &pitch);
    ASSERT_NE(pixels, nullptr);
    for (u32 y = 0; y < 4; ++y)
        std::memcpy(pixels + y * 16, b.lines[y].pixels, 64);
    // The capture and the screenshot request both have to be in place before output_gl_end_frame,
    // which composes and shows the frame.
    output_gl_set_hd_frame(capture, nullptr, 0);
    output_gl_request_screenshot();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    output_gl_end_frame();
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[snes-hd] mode=visible-samples requested=4x raster=64x16 target=64x16"),
              std::string::npos)
        << err;
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.file("screenshots")))
        names.push_back(e.path().string());
    // Put back before the assertions below, so a failure there cannot leave later tests running in
    // a folder that no longer exists.
    std::filesystem::current_path(previous);
    ASSERT_EQ(names.size(), 1u);
    const Picture shown = read_screenshot_bmp(names[0]);
    ASSERT_EQ(shown.width, 64);
    ASSERT_EQ(shown.height, 16);
    Mode7CaptureView v{};
    ppu_mode7_capture_view(capture, &v);
    int wrong = 0, redrawn = 0;
    for (u32 y = 0; y < 16; ++y)
        for (u32 x = 0; x < 64; ++x) {
            wrong += shown.pixels[y * 64 + x] != reference_pixel(capture, 4, 1, 64, 16, x, y);
            redrawn += shown.pixels[y * 64 + x] != b.lines[y / 4].pixels[x / 4];
        }
    EXPECT_EQ(wrong, 0);
    // Shows that the picture is not just the native frame enlarged, which would also have been a
    // complete screenshot.
    EXPECT_GT(redrawn, 0);

    // With linear filtering the whole raster is composed and the blit filters it.
    g_config.LinearFiltering = 1;
    output_gl_begin_frame(16, 4, &pixels, &pitch);
    output_gl_set_hd_frame(capture, nullptr, 0);
    testing::internal::CaptureStderr();
    output_gl_end_frame();
    const std::string linear = testing::internal::GetCapturedStderr();
    EXPECT_NE(linear.find("[snes-hd] mode=full-target requested=4x raster=64x16 target=64x16"),
              std::string::npos)
        << linear;
}

TEST_F(HdMode7, AnErrorOfItsOwnTurnsItOffForGood) {
    // The VRAM layers lose their storage behind the compositor's back.
    GLuint picture = compositor_->texture[4];
    g_gl.DeleteTextures(1, &picture);
    CaptureBuilder b(16, 4);
    b.mode7(1, b.add_snapshot(12));
    HdComposeResult r{};
    testing::internal::CaptureStderr();
    EXPECT_FALSE(hdgpu_compose(compositor_, b.done(), 2, 0, 0, false, u64(1) << 27, nullptr, 0,
                               nullptr, 0, &r));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("SNES HD GPU error0x"), std::string::npos) << err;
    EXPECT_NE(err.find("; native fallback\n"), std::string::npos) << err;
    // The failure is remembered in the compositor: the next capture has no mode-7 line at all and
    // is still refused.
    EXPECT_TRUE(compositor_->failed);
    CaptureBuilder plain(16, 4);
    EXPECT_FALSE(hdgpu_compose(compositor_, plain.done(), 2, 0, 0, false, u64(1) << 27, nullptr, 0,
                               nullptr, 0, &r))
        << "every later frame is native";
}

// The capture of the PPU's own frames at scale 4: native lines stay the PPU's, and where the
// register program draws (kind 2) sub-sample 0 of every cell is the native position, so the
// HD pixel (4x, 4y) is the pixel the PPU drew.  These ROMs' mode-7 lines are all fitted
// (kind 4), drawn through the affine program from the sub-line transforms instead.
TEST_F(HdMode7, RealCapturesAtScaleFourKeepTheNativePixelsAtTheirCells) {
    // The pictures were looked at (ORRIN_PICTURE_DIR writes them): the rotated plane with its
    // window and OBJ, and the perspective floor below its empty mode-1 sky.
    const struct {
        const char* rom;
        u32 crc;
    } roms[] = {{"mode7_rotation.sfc", 0x9a50904c}, {"mode7_perspective.sfc", 0xc7f43773}};
    for (const auto& [rom, crc] : roms) {
        PictureRunner run(rom);
        // Declared after the runner, so it is destroyed before it and the session is freed while
        // the PPU it was attached to still exists.
        std::unique_ptr<Mode7CaptureSession, void (*)(Mode7CaptureSession*)> session(
            ppu_mode7_capture_new(), ppu_mode7_capture_free);
        ASSERT_TRUE(run.run_until_ready()) << rom;
        // The capture is attached once the ROM is ready and before the frame that is to be
        // recorded, since lines drawn earlier are not in it.
        ASSERT_TRUE(ppu_mode7_capture_attach(session.get(), run.ppu(), 224));
        run.frame();
        const Mode7Capture* capture = ppu_mode7_capture_result(session.get());
        ASSERT_NE(capture, nullptr) << rom;
        HdComposeResult r{};
        ASSERT_TRUE(hdgpu_compose(compositor_, capture, 4, 0, 0, false, u64(1) << 27, nullptr, 0,
                                  nullptr, 0, &r))
            << rom;
        ASSERT_EQ(r.width, 1024u);
        ASSERT_EQ(r.height, 896u);
        const std::vector<u32> got = read_result(r);
        int kinds[5] = {}, wrong = 0, fitted_cells = 0, fitted_same = 0;
        for (u32 y = 0; y < 224; ++y) {
            const Mode7CaptureLine& l = capture->line[y];
            ++kinds[l.kind];
            for (u32 x = 0; x < 256; ++x) {
                const bool same = got[size_t(4 * y) * 1024 + 4 * x] == l.pixels[x];
                // Lines up to the register kind must match the PPU exactly. Fitted lines come from
                // a transform between lines and may differ, so they are only counted.
                if (l.kind <= MODE7_KIND_REGISTERS) {
                    wrong += !same;
                } else {
                    ++fitted_cells;
                    fitted_same += same;
                }
            }
        }
        EXPECT_EQ(wrong, 0) << rom;
        EXPECT_EQ(kinds[2] + kinds[3], 0) << rom << ": every mode-7 line of these is fitted";
        // A loose bound: a fifth of the fitted cells must agree, which a misplaced or mirrored
        // plane would hardly reach. The checksum below then pins the exact picture.
        EXPECT_GT(fitted_same, fitted_cells / 5) << rom;
        EXPECT_EQ(crc32_compute(got.data(), got.size() * 4), crc) << rom;
        if (const char* dir = std::getenv("ORRIN_PICTURE_DIR"))
            write_png(std::string(dir) + "/hd_" + rom + ".png", got.data(), 1024, 896, 1024);
    }
}

// The whole path of a presented frame: the PPU draws with the host's capture attached, the
// presenter hands the plane to the OpenGL back end, which composes it into its rectangle;
// with frame blending on no plane is handed over and the native frame is shown.
TEST_F(HdMode7, ThePresenterHandsThePlaneOverUnlessFramesAreBlended) {
    hdgpu_destroy(compositor_);
    compositor_ = nullptr;
    GlWindowTest::TearDown();
    open(1024, 896);
    OutputBackend gl{};
    output_gl_install(&gl);
    // The presenter draws through this global, so it is cleared again at the end of the test,
    // before the window is closed.
    g_output = gl;
    PictureRunner run("mode7_perspective.sfc");
    ASSERT_TRUE(run.run_until_ready());
    g_config.OutputMethod = 2;
    g_config.Mode7Enabled = 1;
    g_config.Mode7Scale = 4;
    g_config.DisplayAspect = 1;
    TempDir dir;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    std::vector<Picture> shots;
    std::string logs;
    for (int blend = 0; blend < 2; ++blend) {
        g_config.FrameBlend = u8(blend);
        // Both updates follow the change of FrameBlend and come before the present, so each round
        // is shown with its own setting.
        host_frame_blend_update();
        host_update_geometry();
        run.frame();
        output_gl_request_screenshot();
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        host_present_frame(1.0);
        testing::internal::GetCapturedStdout();
        logs += testing::internal::GetCapturedStderr();
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.file("screenshots")))
            names.push_back(e.path().string());
        // A directory is listed in no set order, and the second round finds two files. Sorting
        // makes the last name the newest picture, which relies on the names rising with time.
        std::sort(names.begin(), names.end());
        shots.push_back(read_screenshot_bmp(names.back()));
    }
    std::filesystem::current_path(previous);
    host_geometry_shutdown();
    host_frame_blend_destroy();
    g_output = OutputBackend{};
    EXPECT_NE(logs.find("SNES HD GPU available: "), std::string::npos) << logs;
    EXPECT_NE(logs.find("[snes-hd] mode=visible-samples requested=4x raster=1024x896 "
                        "target=1024x896"),
              std::string::npos)
        << logs;
    ASSERT_EQ(shots.size(), 2u);
    // Frame blending shows the frame itself (a still picture blends to itself): every 4 x 4
    // cell is one native pixel, which the HD picture of the floor is not.
    const Picture& native = shots[1];
    ASSERT_EQ(native.width, 1024);
    // Compares the two opposite corners of every 4 x 4 cell. An enlarged native pixel has the same
    // colour in both, while finer detail makes them differ.
    int uneven_native = 0, uneven_hd = 0;
    for (int y = 0; y < 896; y += 4)
        for (int x = 0; x < 1024; x += 4) {
            uneven_native +=
                native.pixels[size_t(y + 3) * 1024 + x + 3] != native.pixels[size_t(y) * 1024 + x];
            uneven_hd += shots[0].pixels[size_t(y + 3) * 1024 + x + 3] !=
                         shots[0].pixels[size_t(y) * 1024 + x];
        }
    EXPECT_EQ(uneven_native, 0);
    EXPECT_GT(uneven_hd, 1000);
    if (const char* dir = std::getenv("ORRIN_PICTURE_DIR"))
        write_png(std::string(dir) + "/presented_hd.png", shots[0].pixels.data(), 1024, 896, 1024);
    // The visible samples of a 1024 x 896 rectangle are the 4x raster itself: the picture the
    // full-target compose of this ROM's frame gives (looked at there).
    EXPECT_EQ(crc32_compute(shots[0].pixels.data(), shots[0].pixels.size() * 4), 0xc7f43773u);
}

// Mesa's override makes the context 3.3, without doubles: frames with fitted lines show the
// native picture, the others compose.
class HdMode7OnGl33 : public GlWindowTest {
  protected:
    void SetUp() override {
        // The override has to be set before the window is opened, because Mesa reads it when the
        // context is created.
        setenv("MESA_GL_VERSION_OVERRIDE", "3.3", 1);
        config_reset();
        open(64, 64);
    }
    void TearDown() override {
        // The window is closed first and the variable removed afterwards, so the tests that follow
        // get the full GL version again.
        GlWindowTest::TearDown();
        unsetenv("MESA_GL_VERSION_OVERRIDE");
    }
};

TEST_F(HdMode7OnGl33, RefusesFittedLinesAndComposesTheRest) {
    // Makes sure the override took effect; with a newer context the refusal below would not be
    // tested at all.
    ASSERT_EQ(gl_api_parse_version(reinterpret_cast<const char*>(g_gl.GetString(GL_VERSION))), 33);
    HdCompositor* c = hdgpu_create();
    ASSERT_NE(c, nullptr);
    // Program 0 means the affine program was not built, which is why a capture with a single
    // fitted line is refused as a whole.
    EXPECT_EQ(c->affine_program, 0u);
    CaptureBuilder fitted(16, 4);
    fitted.mode7(0, fitted.add_snapshot(5)).kind = MODE7_KIND_AFFINE;
    HdComposeResult r{};
    EXPECT_FALSE(
        hdgpu_compose(c, fitted.done(), 2, 0, 0, false, u64(1) << 27, nullptr, 0, nullptr, 0, &r));
    CaptureBuilder plain(16, 4);
    plain.mode7(0, plain.add_snapshot(5));
    EXPECT_TRUE(
        hdgpu_compose(c, plain.done(), 2, 0, 0, false, u64(1) << 27, nullptr, 0, nullptr, 0, &r));
    // Refusing fitted lines is no failure, so the frame without them composes with the same
    // compositor.
    EXPECT_FALSE(c->failed);
    hdgpu_destroy(c);
}

} // namespace
