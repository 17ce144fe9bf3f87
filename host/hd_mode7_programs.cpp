/*
 * Supplies the GLSL text that draws mode-7 lines on a finer raster and averages samples down. The
 * coordinate source writes plane positions at whole screen columns into an integer target. The
 * register source, when built with HD_AFFINE, interpolates between neighbouring columns of such a
 * plane, then settles priority, colour maths and brightness. Just the vertex source carries its
 * own #version line, so a fragment source needs one put before it, followed by the helpers where
 * it calls affine_row or canonical.
 */
#include "host/hd_mode7_programs.h"

const char kHdAffineHelpers[] = R"GLSL(
uniform usampler2D affine_plane;

// Doubles travel as pairs of 32-bit halves.
dvec4 affine_row(int row) {
    uvec4 a = texelFetch(affine_plane, ivec2(0, row), 0);
    uvec4 b = texelFetch(affine_plane, ivec2(1, row), 0);
    return dvec4(packDouble2x32(a.xy), packDouble2x32(a.zw), packDouble2x32(b.xy),
                 packDouble2x32(b.zw));
}

// A value within rounding of an integer is that integer.
double canonical(double v) {
    double n = floor(v + 0.5LF);
    return abs(v - n) <= max(1048576.0LF, abs(v)) * 1.7763568394002505e-15LF ? n : v;
}
)GLSL";

// Makes one triangle from gl_VertexID alone: vertices 0, 1 and 2 land on (-1,-1), (3,-1) and
// (-1,3), which covers the whole viewport with no inner diagonal edge. It needs a draw of three
// vertices and no vertex buffer, though a core profile still wants a vertex array bound.
const char kHdVertexSource[] = "#version 330 core\n"
                               "void main() {\n"
                               "    vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);\n"
                               "    gl_Position = vec4(2.0 * p - 1.0, 0.0, 1.0);\n"
                               "}\n";

// Splits each raster position into a native pixel n and a sub-sample (sx, sy). Affine lines
// interpolate columns n.x and n.x + 1, so the coordinate plane must be one column wider than the
// picture. Its truncated fractions put the numerator off by less than scale, so a remainder within
// 2 * scale of a texel edge is worked out again in doubles. Layer codes hold priority above a
// palette index, and the larger code wins. Halving is dropped when the sub screen shows only the
// backdrop. At brightness 15, level 31 gives (2 * 31 * 15 + 15) / 30 = 31, then channel 255.
const char kHdRegisterSource[] = R"GLSL(
uniform usampler2D native_plane;
uniform usampler2D object_plane;
uniform usampler2D palette_plane;
uniform usampler2D overlay_plane;
uniform isampler2D metadata;
uniform isampler2D coordinate_plane;
uniform usampler2DArray picture;
uniform usampler2DArray tilemaps;
uniform ivec2 requested;
uniform ivec2 output_size;
uniform int scale;
uniform int sampling;
out vec4 color;

// Floor division for d > 0.
int fd(int n, int d) {
    return n >= 0 ? int(uint(n) / uint(d)) : -1 - int(uint(-(n + 1)) / uint(d));
}

// The plane coordinate at screen column x and sub-sample (sx, sy) of a scale x scale cell.
int coord(int o, int step, int row, int x, int sx, int sy) {
    int q = o + x * step;
    int b = fd(q, 256);
    return b + fd((q - 256 * b) * scale + sx * step + sy * row, 256 * scale);
}

bool cond(int m, bool inside) {
    return m == 3 || (m == 1 && !inside) || (m == 2 && inside);
}

uint vram(int address, int layer) {
    return texelFetch(picture, ivec3(address & 255, (address >> 8) & 127, layer), 0).r;
}


vec4 rgb(uint v) {
    return vec4(float((v >> 16) & 255u), float((v >> 8) & 255u), float(v & 255u), 255.0) / 255.0;
}

void main() {
    uvec2 pixel = uvec2(gl_FragCoord.xy);
    uvec2 s = uvec2(sampling);
    uvec2 p = ((pixel / s) * 2u + 1u) * (uvec2(requested) / s) / ((uvec2(output_size) / s) * 2u);
    p = p * s + pixel % s;
    ivec2 n = ivec2(p / uint(scale));
    uvec4 o = texelFetch(object_plane, n, 0);
    ivec4 m0 = texelFetch(metadata, ivec2(0, n.y), 0);
    if (scale == 1 || m0.x == 1 || o.w != 0u) {
        color = rgb(texelFetch(native_plane, n, 0).r);
        return;
    }
    ivec4 m1 = texelFetch(metadata, ivec2(1, n.y), 0);
    ivec4 m2 = texelFetch(metadata, ivec2(2, n.y), 0);
    ivec4 m3 = texelFetch(metadata, ivec2(3, n.y), 0);
    ivec4 m4 = texelFetch(metadata, ivec2(4, n.y), 0);
    ivec4 m5 = texelFetch(metadata, ivec2(5, n.y), 0);
    int x = m2.z + n.x;
    if (x < m2.w || x >= m3.x) {
        color = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }
    int sx = int(p.x % uint(scale)), sy = int(p.y % uint(scale));
    int visible = int(o.z);
    int control = m0.z;
    int index = 0;
    if ((visible & 99) != 0) {
        ivec2 t = ivec2(coord(m1.x, m1.z, m2.x, x, sx, sy), coord(m1.y, m1.w, m2.y, x, sx, sy));
#ifdef HD_AFFINE
        if (m0.x == 3 || m0.x == 4) {
            bvec2 uncertain = bvec2(true);
            int row = int(pixel.y);
            if ((m4.w & 1) != 0) {
                ivec4 lo = texelFetch(coordinate_plane, ivec2(n.x, row), 0);
                ivec4 hi = texelFetch(coordinate_plane, ivec2(n.x + 1, row), 0);
                ivec2 frac = lo.zw & 0xFFFF;
                ivec2 delta = (hi.xy - lo.xy) * 65536 + (hi.zw & 0xFFFF) - frac;
                ivec2 numerator = frac * scale + sx * delta;
                int den = scale * 65536;
                for (int k = 0; k < 2; ++k) {
                    if ((lo[k + 2] & 65536) != 0) {
                        t[k] = lo[k];
                        uncertain[k] = false;
                        continue;
                    }
                    int q = fd(numerator[k], den);
                    t[k] = lo[k] + q;
                    int remainder = numerator[k] - q * den;
                    uncertain[k] = remainder <= 2 * scale || remainder >= den - 2 * scale;
                }
            }
            if (any(uncertain)) {
                dvec4 a = affine_row(row);
                double px = double(x) + double(sx) / double(scale);
                // Unfused, as the CPU computes it.
                precise double vx = (a.x + px * a.z) / 256.0LF;
                precise double vy = (a.y + px * a.w) / 256.0LF;
                if (uncertain.x) t.x = int(floor(canonical(vx)));
                if (uncertain.y) t.y = int(floor(canonical(vy)));
            }
        }
#endif
        bool outside = any(lessThan(t, ivec2(0))) || any(greaterThan(t, ivec2(1023)));
        bool edge = outside && (control & 0x80) != 0;
        if (!(edge && (control & 0x40) == 0)) {
            int tile = 0;
            if (!edge) {
                tile = int(vram(((t.y & 1023) >> 3) * 128 + ((t.x & 1023) >> 3), m0.y) & 255u);
                if (m4.x > 0) {
                    ivec2 cell = ((t + m5.xy) >> 3) & (m4.yz - 1);
                    tile = int(texelFetch(tilemaps, ivec3(cell, m4.x - 1), 0).r);
                }
            }
            index = int(vram(tile * 64 + (t.y & 7) * 8 + (t.x & 7), m0.y) >> 8);
        }
    }
    int bg = index != 0 ? (0x5000 | index) : 0x500;
    int main_code = (visible & 1) != 0 ? bg : 0x500;
    int sub_code = (visible & 2) != 0 ? bg : 0x500;
    if ((m5.z & 2) != 0 && (index & 127) != 0) {
        int bg2 = ((index & 128) != 0 ? 0x9100 : 0x1100) | (index & 127);
        if ((visible & 32) != 0 && bg2 > main_code) main_code = bg2;
        if ((visible & 64) != 0 && bg2 > sub_code) sub_code = bg2;
    }
    int obj = int(o.x);
    if ((visible & 4) != 0 && obj > main_code) main_code = obj;
    if ((visible & 8) != 0 && obj > sub_code) sub_code = obj;

    bool inside = (visible & 16) != 0;
    int window = m3.z, maths = m3.w;
    bool clip = cond((window >> 6) & 3, inside);
    int main_layer = (main_code >> 8) & 15;
    bool math = main_layer < 6 && !cond((window >> 4) & 3, inside) &&
                (maths & (1 << main_layer)) != 0;

    int codes[2] = int[2](main_code, sub_code);
    int colours[2];
    for (int k = 0; k < 2; ++k) {
        int layer = (codes[k] >> 8) & 15, i = codes[k] & 255;
        if (layer == 0 && (m5.z & 1) != 0)
            colours[k] = ((i & 7) << 2) | ((i & 56) << 4) | ((i & 192) << 7);
        else if (layer == 4 || layer == 6)
            colours[k] = int(o.y);
        else
            colours[k] = int(texelFetch(palette_plane, ivec2(i, n.y), 0).r);
    }
    int v = colours[0], other = m3.y;
    bool halving = math && (maths & 64) != 0 && !clip;
    if (math && (window & 2) != 0) {
        if ((sub_code & 255) != 0)
            other = colours[1];
        else
            halving = false;
    }
    uint overlay = texelFetch(overlay_plane, n, 0).r;
    int alpha = int(overlay >> 24);
    vec3 result;
    for (int c = 0; c < 3; ++c) {
        int q = clip ? 0 : (v >> (5 * c)) & 31;
        if (math) {
            int t = (other >> (5 * c)) & 31;
            q = (maths & 128) != 0 ? max(0, q - t) : max(0, q + t);
            if (halving) q /= 2;
        }
        q = min(q, 31);
        int l = (2 * q * m0.w + 15) / 30;
        int channel = (l << 3) | (l >> 2);
        int lay = int((overlay >> uint(16 - 8 * c)) & 255u);
        channel = min(255, (channel * (255 - alpha) + lay * 255 + 127) / 255);
        result[c] = float(channel) / 255.0;
    }
    color = vec4(result, 1.0);
}
)GLSL";

// Stores the floored plane position in xy and a 16-bit fraction in zw: 2.5 becomes 2 and 32768.
// The fraction stays below 65536, so that bit is free to mark an axis with a zero step, whose
// value holds for the whole row and needs no interpolation. The mapping from output row to line
// has to match the register source, which reads this plane by its own output row. Snapping comes
// before the floor, or a value just under an integer would land one texel low.
const char kHdCoordinateSource[] = R"GLSL(
uniform isampler2D metadata;
uniform int requested_height;
uniform int output_height;
uniform int scale;
uniform int sampling;
out ivec4 coordinates;


void main() {
    ivec2 texel = ivec2(gl_FragCoord.xy);
    uint s = uint(sampling), r = uint(texel.y);
    uint py = ((r / s) * 2u + 1u) * (uint(requested_height) / s) / ((uint(output_height) / s) * 2u) *
                  s + r % s;
    int line = int(py / uint(scale));
    double x = double(texelFetch(metadata, ivec2(2, line), 0).z + texel.x);
    dvec4 a = affine_row(texel.y);
    precise double vx = (a.x + x * a.z) / 256.0LF;
    precise double vy = (a.y + x * a.w) / 256.0LF;
    double tx = canonical(vx), ty = canonical(vy);
    precise double fx = floor(tx), fy = floor(ty);
    coordinates = ivec4(int(fx), int(fy),
                        int(floor((tx - fx) * 65536.0LF)) + (a.z == 0.0LF ? 65536 : 0),
                        int(floor((ty - fy) * 65536.0LF)) + (a.w == 0.0LF ? 65536 : 0));
}
)GLSL";

// Averages a samples x samples block per output pixel in whole 0..255 levels, with halves rounded
// up: 10, 10, 11 and 11 give (42 + 2) / 4 = 11. The plane must be at least samples times the
// output size on each axis, since texelFetch does not clamp, and samples must be at least 1 to
// avoid dividing by zero. With 1, the colour passes through unchanged.
const char kHdResolveSource[] = R"GLSL(
uniform sampler2D plane;
uniform int samples;
out vec4 color;

void main() {
    ivec2 base = ivec2(gl_FragCoord.xy) * samples;
    ivec3 sum = ivec3(0);
    for (int y = 0; y < samples; ++y)
        for (int x = 0; x < samples; ++x)
            sum += ivec3(round(texelFetch(plane, base + ivec2(x, y), 0).rgb * 255.0));
    int count = samples * samples;
    color = vec4(vec3((sum + count / 2) / count) / 255.0, 1.0);
}
)GLSL";
