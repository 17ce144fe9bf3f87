/*
 * Draws a short piece of UTF-8 text with a colour emoji font and returns it as straight RGBA of
 * the requested height. HarfBuzz turns the text into glyphs, FreeType renders each one, and the
 * bitmaps are blended on a canvas at the font's own size, which is then scaled down or up to the
 * result. The font is looked up on the first valid draw and shared by later ones. The drawing
 * loads glyphs into that one shared face, so draws must not run at the same time.
 */
#include "platform/emoji_raster.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <vector>

#include "platform/rgba_scale.h"

namespace {

// Limits both the requested height and the final width; the canvas before scaling may be up to 16
// times as large on each side.
constexpr int kMaxSide = 1024;
// Scalable colour fonts are drawn at this size before scaling down.
constexpr int kOutlinePixels = 128;
// Tried in this order under one data directory before the next directory is looked at.
constexpr const char* kFontFiles[] = {"fonts/truetype/noto/NotoColorEmoji.ttf",
                                      "fonts/noto/NotoColorEmoji.ttf", "fonts/NotoColorEmoji.ttf"};

// A null shaper means that there is no usable font; drawing tests just that field.
struct Font {
    bool attempted = false;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    hb_font_t* shaper = nullptr;
};

// Made once and kept for the rest of the run.
Font& font() {
    static Font f;
    if (f.attempted) return f;
    // Set before anything can fail, so a missing or unsuitable font isn't searched for again on
    // later draws.
    f.attempted = true;
    const std::string path = emoji_raster_font_path();
    if (path.empty() || FT_Init_FreeType(&f.library)) return f;
    if (FT_New_Face(f.library, path.c_str(), 0, &f.face) || !FT_HAS_COLOR(f.face)) {
        if (f.face) FT_Done_Face(f.face);
        f.face = nullptr;
        return f;
    }
    if (FT_HAS_FIXED_SIZES(f.face)) {
        int best = 0; // the tallest strike scales down best
        for (int i = 1; i < f.face->num_fixed_sizes; ++i)
            if (f.face->available_sizes[i].height > f.face->available_sizes[best].height) best = i;
        FT_Select_Size(f.face, best);
    } else {
        FT_Set_Pixel_Sizes(f.face, 0, kOutlinePixels);
    }
    // This must come after the size is chosen, because HarfBuzz takes its scale from the face's
    // size at the time of creation.
    f.shaper = hb_ft_font_create_referenced(f.face);
    return f;
}

struct Placed {
    int x, y, width, height; // top-left relative to the pen origin on the baseline
    std::vector<uint8_t> bgra; // premultiplied
};

// The loaded glyph as premultiplied BGRA; grey outlines count as white.
bool take_bitmap(const FT_Bitmap& bitmap, std::vector<uint8_t>* bgra) {
    const int w = static_cast<int>(bitmap.width), h = static_cast<int>(bitmap.rows);
    bgra->assign(static_cast<size_t>(w) * h * 4, 0);
    for (int y = 0; y < h; ++y) {
        // Rows are stepped by pitch, not by width, since FreeType may pad them.
        const uint8_t* row = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
        uint8_t* out = bgra->data() + static_cast<size_t>(y) * w * 4;
        if (bitmap.pixel_mode == FT_PIXEL_MODE_BGRA) {
            std::memcpy(out, row, static_cast<size_t>(w) * 4);
        } else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
            // Coverage 128 becomes 128 in all four bytes, which is white at half alpha in
            // premultiplied form.
            for (int x = 0; x < w; ++x) std::memset(out + x * 4, row[x], 4);
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

// Returns the first regular file found, going through the directories in their listed order, or an
// empty string when there is none.
std::string emoji_raster_font_path() {
    const char* env = std::getenv("XDG_DATA_DIRS");
    const std::string dirs = env && *env ? env : "/usr/local/share/:/usr/share/";
    size_t at = 0;
    while (at <= dirs.size()) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(at, end - at);
        at = end + 1;
        if (dir.empty() || dir[0] != '/') continue; // relative entries are ignored, as XDG says
        if (dir.back() != '/') dir += '/';
        for (const char* file : kFontFiles) {
            struct stat st;
            const std::string path = dir + file;
            if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return path;
        }
    }
    return "";
}

uint8_t* emoji_raster_draw(const char* utf8, size_t length, int pixel_size, int* width,
                           int* height) {
    *width = *height = 0;
    // The length limit also keeps the casts to int below in range.
    if (!utf8 || !length || length > 1024 || pixel_size < 1 || pixel_size > kMaxSide) return nullptr;
    Font& f = font();
    if (!f.shaper) return nullptr;

    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, utf8, static_cast<int>(length), 0, static_cast<int>(length));
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(f.shaper, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);

    // Each glyph's bitmap, and the box holding them and the line.
    const int ascender = static_cast<int>(f.face->size->metrics.ascender >> 6);
    // FreeType's metrics are in 1/64 pixel, hence the shift by 6, and the descender is normally
    // negative. Here y grows downwards, so an ascender of 100 and a descender of -20 start the box
    // at top -100 and bottom 20, 120 pixels high even if the glyphs are smaller.
    const int descender = static_cast<int>(f.face->size->metrics.descender >> 6);
    std::vector<Placed> glyphs;
    int pen = 0, left = 0, top = -ascender, right = 0, bottom = -descender;
    bool ok = count > 0;
    for (unsigned i = 0; ok && i < count; ++i) {
        // After shaping, codepoint holds a glyph index, and 0 means that the font lacks the
        // character. One such glyph fails the whole draw, so the caller never gets a partial
        // picture.
        if (infos[i].codepoint == 0 || FT_Load_Glyph(f.face, infos[i].codepoint, FT_LOAD_COLOR | FT_LOAD_RENDER)) {
            ok = false;
            break;
        }
        const FT_GlyphSlot slot = f.face->glyph;
        Placed p;
        p.x = pen + static_cast<int>(positions[i].x_offset >> 6) + slot->bitmap_left;
        // bitmap_top and y_offset count upwards from the baseline, so both are negated.
        p.y = -slot->bitmap_top - static_cast<int>(positions[i].y_offset >> 6);
        p.width = static_cast<int>(slot->bitmap.width);
        p.height = static_cast<int>(slot->bitmap.rows);
        ok = take_bitmap(slot->bitmap, &p.bgra);
        pen += static_cast<int>(slot->advance.x >> 6);
        left = std::min(left, p.x);
        top = std::min(top, p.y);
        right = std::max({right, pen, p.x + p.width});
        bottom = std::max(bottom, p.y + p.height);
        glyphs.push_back(std::move(p));
    }
    // infos and positions point into the buffer, so it can be released only after the loop; the
    // failure path leaves by break and comes through here as well.
    hb_buffer_destroy(buffer);
    const int canvas_w = right - left, canvas_h = bottom - top;
    if (!ok || canvas_w < 1 || canvas_h < 1 || canvas_w > 16 * kMaxSide || canvas_h > 16 * kMaxSide)
        return nullptr;

    // Premultiplied BGRA "over", then straight RGBA.
    std::vector<uint8_t> canvas(static_cast<size_t>(canvas_w) * canvas_h * 4, 0);
    for (const Placed& g : glyphs)
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x) {
                const uint8_t* s = &g.bgra[(static_cast<size_t>(y) * g.width + x) * 4];
                uint8_t* d = &canvas[(static_cast<size_t>(g.y - top + y) * canvas_w + (g.x - left + x)) * 4];
                // A source alpha of 128 keeps 127/255 of what lies below: over an opaque 255 that
                // is (255 * 127 + 127) / 255 = 127, and 128 + 127 gives 255 again. Adding 127
                // rounds the division to nearest.
                const int keep = 255 - s[3];
                for (int c = 0; c < 4; ++c) d[c] = static_cast<uint8_t>(std::min(255, s[c] + (d[c] * keep + 127) / 255));
            }
    for (size_t i = 0; i < canvas.size(); i += 4) {
        uint8_t* p = &canvas[i];
        const int a = p[3];
        // Undoes the premultiplication: colour 64 at alpha 128 becomes 64 * 255 / 128 = 127. Alpha
        // 0 is left out to avoid dividing by zero, and 255 would change nothing.
        if (a > 0 && a < 255)
            for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(std::min(255, p[c] * 255 / a));
        std::swap(p[0], p[2]);
    }

    // Keeps the canvas's proportions: 240 by 120 at pixel_size 32 gives a width of 64.
    const int out_w = static_cast<int>(std::lround(static_cast<double>(canvas_w) * pixel_size / canvas_h));
    if (out_w < 1 || out_w > kMaxSide) return nullptr;
    // Allocated with malloc and handed over, so the caller must release it with free.
    auto* out = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(out_w) * pixel_size * 4));
    if (!out) return nullptr;
    rgba_box_scale(canvas.data(), canvas_w * 4, canvas_w, canvas_h, out, out_w, pixel_size);
    *width = out_w;
    *height = pixel_size;
    return out;
}
