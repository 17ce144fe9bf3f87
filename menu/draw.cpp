/*
 * Draws the menu's text, rows, panels and background through the one renderer that menu_draw_init
 * stores, so that call comes before the drawing functions. Text ends up in menu_draw_text, which
 * copies glyph cells from the font texture; the shapes are built from menu_fill. While rows and
 * the hint bar are drawn they also record clickable regions: menu_hits_clear starts a new list,
 * menu_hits_commit copies the finished one, and menu_hit_test searches that copy. The renderer,
 * textures, pixel buffer and region lists are plain static data without a lock, so keep these
 * calls on one thread.
 */
#include "menu/draw.h"

#include "menu/ascii_fold.h"
#include "platform/sdl3_compat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {
// Codes 32 to 126, seven rows each from the top; bit 0x40 is the leftmost column.  The
// lower-case letters hold the capitals' shapes.
constexpr const char* kGlyphRows[95] = {
    "00000000000000", "18181818180018", "36360000000000", "367f3636367f36", "00000000000000",
    "63660c18306646", "386c383b6e663b", "18183000000000", "0c18303030180c", "30180c0c0c1830",
    "00361c7f1c3600", "0018187e181800", "00000000181830", "0000003e000000", "00000000001818",
    "03060c18306040", "3e63676b73633e", "1838181818187e", "3e63031e30607f", "3e63031e03633e",
    "0e1e36667f0606", "7f607e0303633e", "3e60607e63633e", "7f63060c181818", "3e63633e63633e",
    "3e63633f03033e", "00181800181800", "00181800181830", "060c1830180c06", "00007e007e0000",
    "30180c060c1830", "3e63060c0c000c", "00000000000000", "1c3663637f6363", "7e63637e63637e",
    "3e63606060633e", "7c66636363667c", "7f60607e60607f", "7f60607e606060", "3e63606f63633f",
    "6363637f636363", "7e18181818187e", "0703030363633e", "63666c786c6663", "6060606060607f",
    "63777f6b636363", "63737b6f676363", "3e63636363633e", "7e63637e606060", "3e6363636f663b",
    "7e63637e6c6663", "3e63603e03633e", "7e181818181818", "6363636363633e", "63636363361c08",
    "6363636b7f7763", "6363361c366363", "6666663c181818", "7f060c1830607f", "3c30303030303c",
    "6030180c060301", "3c0c0c0c0c0c3c", "00000000000000", "0000000000007f", "00000000000000",
    "1c3663637f6363", "7e63637e63637e", "3e63606060633e", "7c66636363667c", "7f60607e60607f",
    "7f60607e606060", "3e63606f63633f", "6363637f636363", "7e18181818187e", "0703030363633e",
    "63666c786c6663", "6060606060607f", "63777f6b636363", "63737b6f676363", "3e63636363633e",
    "7e63637e606060", "3e6363636f663b", "7e63637e6c6663", "3e63603e03633e", "7e181818181818",
    "6363636363633e", "63636363361c08", "6363636b7f7763", "6363361c366363", "6666663c181818",
    "7f060c1830607f", "00000000000000", "00000000000000", "00000000000000", "00000000000000"};

// Takes 0-9 and lower-case a-f only; a capital digit in kGlyphRows would give a wrong value.
int hex_digit(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }
} // namespace

static SdlRenderer* g_menu_renderer;
static SdlTexture* g_menu_font_texture;
static SdlTexture* g_menu_background_texture;
static uint32_t g_menu_background[kMenuBackgroundWidth * kMenuBackgroundHeight];
// Two lists, so that the mouse is tested against a complete frame while the next one is still
// being recorded.
static MenuHitRect g_menu_hits[kMenuMaxHits], g_menu_hits_prev[kMenuMaxHits];
static int g_menu_hit_count, g_menu_hit_prev_count;

// Once kMenuMaxHits regions are recorded, further ones are dropped silently: they are still drawn
// but can't be clicked.
void menu_hit_add(float x, float y, float w, float h, int kind, int index, int delta) {
    if (g_menu_hit_count >= kMenuMaxHits) return;
    g_menu_hits[g_menu_hit_count++] = MenuHitRect{x, y, w, h, kind, index, delta};
}

void menu_hits_clear() { g_menu_hit_count = 0; }

// Copies the list but does not empty it. Without menu_hits_clear before the next frame, the new
// regions would pile up behind the old ones.
void menu_hits_commit() {
    std::copy(g_menu_hits, g_menu_hits + g_menu_hit_count, g_menu_hits_prev);
    g_menu_hit_prev_count = g_menu_hit_count;
}

int menu_hit_count() { return g_menu_hit_count; }

const MenuHitRect* menu_hit(int index) {
    return index >= 0 && index < g_menu_hit_count ? &g_menu_hits[index] : nullptr;
}

// Searches backwards so that the region recorded last wins where two overlap. A setting row is
// recorded before its arrows: x = 930 lies in both the row (468 to 1204) and the left arrow (924
// to 968), and the arrow is returned. The pointer leads into the committed list, which the next
// menu_hits_commit overwrites.
const MenuHitRect* menu_hit_test(float x, float y) {
    for (int i = g_menu_hit_prev_count - 1; i >= 0; --i) {
        const MenuHitRect& r = g_menu_hits_prev[i];
        // The right and bottom edges are excluded, so a point on the border of two touching rows
        // belongs to one of them.
        if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) return &r;
    }
    return nullptr;
}

void menu_font_pixels(uint32_t* pixels) {
    // Pixels no glyph sets stay fully transparent, including the eighth column and row of each
    // cell, which serve as the gap between letters and lines.
    std::fill(pixels, pixels + kMenuFontTextureWidth * kMenuFontTextureHeight, 0u);
    for (int glyph = 0; glyph < 95; ++glyph) {
        for (int row = 0; row < 7; ++row) {
            const char* hex = kGlyphRows[glyph] + row * 2;
            // Two hex digits make one row. 'A' is glyph 33 and its top row "1c" is binary 0011100,
            // which lights columns 2 to 4 of its cell, or 266 to 268 of the texture.
            const int bits = hex_digit(hex[0]) * 16 + hex_digit(hex[1]);
            for (int column = 0; column < 7; ++column) {
                if (bits & (0x40 >> column))
                    pixels[row * kMenuFontTextureWidth + glyph * 8 + column] = 0xFFFFFFFFu;
            }
        }
    }
}

// Paints the sky in rows 0 to 71, the stars over it, then a checkered floor in perspective from
// row 72 down. The result depends on the arguments alone. Each pixel gets full alpha, so nothing
// of the previous frame shows through.
void menu_paint_background(uint32_t* pixels, uint64_t frame, float angle, float time) {
    static const uint32_t kSky[9] = {0x06061A, 0x0C0C2C, 0x141440, 0x1C1C54, 0x282468,
                                     0x38307C, 0x4C3A8E, 0x6444A0, 0x7C50AC};
    constexpr int W = kMenuBackgroundWidth;
    // Nine flat bands of eight rows each; the 72 rows and the nine colours must change together,
    // or y / 8 runs past the table.
    for (int y = 0; y < 72; ++y)
        std::fill(pixels + y * W, pixels + (y + 1) * W, 0xFF000000u | kSky[y / 8]);
    for (int k = 0; k < 48; ++k) {
        // Twinkling: each star goes dark for 8 frames out of every 184 (8 * 23), and 7 * k
        // staggers them. Star 0 is dark in frames 0 to 7 and next in 184 to 191.
        if ((frame / 8 + 7 * static_cast<uint64_t>(k)) % 23 == 0) continue;
        // Fixed scattered positions, star 1 for instance at (84, 42). The modulo 62 keeps stars
        // above the horizon at row 72.
        const int x = (11 + 73 * k) % 320, y = (5 + 37 * k) % 62;
        pixels[y * W + x] = 0xFF000000u | (k % 3 == 0 ? 0xF8F0C0u : 0x8890C8u);
    }
    const float sin_a = std::sin(angle), cos_a = std::cos(angle);
    for (int y = 72; y < kMenuBackgroundHeight; ++y) {
        const float d = static_cast<float>(y - 72);
        // Distance to the floor at this row: about 867 at the horizon, where the divisor is 3, and
        // about 24 on the bottom row, where it is 110. Subtracting 69 rather than 72 keeps the
        // first row from dividing by zero.
        const float u = 2600.0f / static_cast<float>(y - 69);
        // Brightness rises from 48/104, about 0.46, at the horizon to 1 at 70 rows below it, and
        // stays there.
        const float l = (std::min(d / 70.0f, 1.0f) * 56.0f + 48.0f) / 104.0f;
        const float haze = std::max(0.0f, 1.0f - d / 28.0f);
        // Squared so that the haze fades quickly: 1 on the first floor row, 0.25 fourteen rows
        // down, and 0 from 28 rows down.
        const float t = haze * haze;
        const int light[3] = {static_cast<int>(64 * l), static_cast<int>(104 * l),
                              static_cast<int>(80 * l)};
        const int dark[3] = {static_cast<int>(light[0] * 0.42f), static_cast<int>(light[1] * 0.42f),
                             static_cast<int>(light[2] * 0.42f)};
        static const int kHorizon[3] = {124, 80, 172};
        for (int x = 0; x < W; ++x) {
            // Sideways offset from the view's centre line; it is 0 at column 160 and grows with
            // distance, which gives the perspective.
            const float e = static_cast<float>(x - 160) * u / 320.0f;
            // Rotates the floor point by the angle and finds its 14-unit square. Time is added on
            // one axis only, so the floor slides that way, and the pattern repeats every 28 units.
            // The floor call matters: a plain cast rounds towards zero and would make the squares
            // around zero twice as wide.
            const long a = static_cast<long>(std::floor((e * sin_a + cos_a * u + time) / 14.0f));
            const long b = static_cast<long>(std::floor((e * cos_a - sin_a * u) / 14.0f));
            // The parity of the two square numbers picks the colour, and the & 1 test also holds
            // for negative sums, where % 2 could give -1.
            const int* c = ((a + b) & 1) ? light : dark;
            int channel[3];
            for (int i = 0; i < 3; ++i) {
                channel[i] = c[i];
                if (t > 0)
                    channel[i] = static_cast<int>(static_cast<float>(c[i]) +
                                                  static_cast<float>(kHorizon[i] - c[i]) * t);
            }
            pixels[y * W + x] = 0xFF000000u | static_cast<uint32_t>(channel[0]) << 16 |
                                static_cast<uint32_t>(channel[1]) << 8 |
                                static_cast<uint32_t>(channel[2]);
        }
    }
}

bool menu_draw_init(SdlRenderer* renderer) {
    g_menu_renderer = renderer;
    sdl3_set_render_blend(renderer);
    // Static because the 6080 pixels, about 24 KB, are better kept off the stack.
    static uint32_t font[kMenuFontTextureWidth * kMenuFontTextureHeight];
    menu_font_pixels(font);
    g_menu_font_texture = sdl3_create_static_texture(renderer, font, kMenuFontTextureWidth,
                                                     kMenuFontTextureHeight);
    // Streaming, since menu_draw_background uploads new pixels on each call, while the font is
    // uploaded once.
    g_menu_background_texture =
        sdl3_create_streaming_texture(renderer, kMenuBackgroundWidth, kMenuBackgroundHeight, false);
    return g_menu_font_texture && g_menu_background_texture;
}

SdlRenderer* menu_renderer() { return g_menu_renderer; }

void menu_fill(float x, float y, float w, float h, MenuColor color, uint8_t alpha) {
    sdl3_set_draw_color(g_menu_renderer, color.r, color.g, color.b, alpha);
    sdl3_fill_rect(g_menu_renderer, x, y, w, h);
}

void menu_draw_text(const char* text, float x, float y, int scale, MenuColor color) {
    // The tint stays on the shared font texture, so it has to be set again for each string.
    sdl3_set_texture_color_mod(g_menu_font_texture, color.r, color.g, color.b);
    const float size = 8.0f * static_cast<float>(scale);
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c) {
        // Works byte by byte: anything outside codes 32 to 126 shows as '?', so a two-byte UTF-8
        // letter would show as two. Fold such text with menu_fold_utf8_to_ascii first, as
        // menu_wrap_text does.
        const int code = *c >= 32 && *c <= 126 ? *c : '?';
        sdl3_render_texture_part(g_menu_renderer, g_menu_font_texture,
                                 static_cast<float>((code - 32) * 8), 0, 8, 8, x, y, size, size);
        x += size;
    }
}

void menu_draw_text_clipped(const char* text, float x, float y, int scale, MenuColor color, int n) {
    char clipped[256];
    // With n = 10, "PLAYER SETTINGS" keeps 7 characters and becomes "PLAYER ...". The cut applies
    // for n from 3 to 249; for other values the text is limited only by the buffer, at 255
    // characters.
    if (static_cast<int>(std::strlen(text)) > n && n >= 3 && n < 250)
        std::snprintf(clipped, sizeof clipped, "%.*s...", n - 3, text);
    else
        std::snprintf(clipped, sizeof clipped, "%s", text);
    menu_draw_text(clipped, x, y, scale, color);
}

void menu_draw_text_right(const char* text, float right, float y, int scale, MenuColor color) {
    // Each byte takes a full 8 * scale cell: four characters at scale 2 that end at 1184 start at
    // 1120.
    menu_draw_text(text, right - static_cast<float>(std::strlen(text) * 8 * scale), y, scale,
                   color);
}

void menu_draw_title_text(const char* text, float x, float y, MenuColor color) {
    // The shadow goes first so that the coloured text covers it; 3 pixels is one font pixel at
    // this scale.
    menu_draw_text(text, x + 3, y + 3, 3, kMenuShadow);
    menu_draw_text(text, x, y, 3, color);
}

int menu_wrap_text(const char* text, int columns, int max_lines,
                   char (*lines)[kMenuWrapLineSize]) {
    char folded[1200];
    menu_fold_utf8_to_ascii(text, folded, sizeof folded);
    // The upper limit of 124 leaves room in a line for "..." and the closing zero.
    columns = std::clamp(columns, 1, kMenuWrapLineSize - 4);
    const char* rest = folded;
    int count = 0;
    while (*rest && count < max_lines) {
        while (*rest == ' ')
            ++rest;
        if (!*rest) break;
        int length = static_cast<int>(std::strlen(rest));
        int next = length;
        if (length > columns) {
            // Looks back from the character just after the limit, so a word that ends exactly
            // there still fits: "SAVE THE GAME" at 8 columns gives "SAVE THE". A word longer than
            // the line has no space to find and is split at the limit.
            int cut = columns;
            while (cut > 0 && rest[cut] != ' ')
                --cut;
            length = cut > 0 ? cut : columns;
            next = length;
        }
        std::snprintf(lines[count], kMenuWrapLineSize, "%.*s", length, rest);
        rest += next;
        // Trailing spaces don't count as remaining text, so they bring no dots.
        const bool more = [&] {
            const char* p = rest;
            while (*p == ' ')
                ++p;
            return *p != '\0';
        }();
        // The dots are added only where the line has three columns to spare, which keeps it within
        // the limit.
        if (count == max_lines - 1 && more && length <= columns - 3)
            std::strcat(lines[count], "...");
        ++count;
    }
    return count;
}

int menu_draw_text_wrapped(const char* text, float x, float y, int columns, int scale,
                           MenuColor color, int pitch, int max_lines) {
    // The array holds 16 lines, hence the cap on max_lines in the call below.
    char lines[16][kMenuWrapLineSize];
    const int count = menu_wrap_text(text, columns, std::min(max_lines, 16), lines);
    for (int i = 0; i < count; ++i)
        menu_draw_text(lines[i], x, y + static_cast<float>(i * pitch), scale, color);
    return count;
}

// Painted from the outside in, each fill covering the middle of the one before: a 4-pixel light
// edge, a 4-pixel blue edge, then the inside. The corners come last to lie over both edges.
void menu_draw_panel(float x, float y, float w, float h) {
    menu_fill(x, y, w, h, {232, 232, 240});
    menu_fill(x + 4, y + 4, w - 8, h - 8, {40, 48, 112});
    menu_fill(x + 8, y + 8, w - 16, h - 16, {12, 24, 80}, 235);
    menu_fill(x + 12, y + 12, w - 24, 4, {22, 36, 106});
    const MenuColor corner{120, 136, 200};
    menu_fill(x, y, 8, 8, corner);
    menu_fill(x + w - 8, y, 8, 8, corner);
    menu_fill(x, y + h - 8, 8, 8, corner);
    menu_fill(x + w - 8, y + h - 8, 8, 8, corner);
}

// Four strips, 32, 24, 16 and 8 pixels high, each starting 4 lower, form a triangle that points
// right and is centred on y + 16.
void menu_draw_cursor_arrow(float x, float y, MenuColor color) {
    for (int i = 0; i < 4; ++i)
        menu_fill(x + 4 * i, y + 4 * i, 4, static_cast<float>(32 - 8 * i), color);
}

void menu_draw_check_mark(float x, float y) {
    // Offsets of 4-pixel dots inside the 24-pixel box; steps of 3 make them overlap into one
    // stroke.
    static const int kDots[7][2] = {{3, 9}, {6, 12}, {9, 15}, {12, 12}, {15, 9}, {18, 6}, {18, 3}};
    menu_fill(x, y, 24, 24, kMenuGreen);
    for (const auto& dot : kDots)
        menu_fill(x + dot[0], y + dot[1], 4, 4, {12, 24, 80});
}

void menu_draw_logo() {
    menu_draw_text("GLIMMERFEN", 142, 118, 6, kMenuShadow);
    menu_draw_text("GLIMMERFEN", 136, 112, 6, kMenuGold);
    menu_fill(160, 176, 960, 8, {64, 136, 200});
    menu_fill(160, 184, 960, 4, {24, 64, 112});
    menu_draw_text("T E S S E L", 468, 212, 4, kMenuShadow);
    menu_draw_text("T E S S E L", 464, 208, 4, kMenuLavender);
}

// With the default period, frames 0 to 9 give 0 and frames 10 to 19 give 2. The period must not be
// 0.
int menu_blink(uint64_t frame, int period) { return (frame / period) % 2 ? 2 : 0; }

// Fewer rows get more space: 50 pixels up to five rows, 36 for six to eight, 30 from nine on. The
// bar height in menu_draw_setting_row matches the two tighter pitches, so neighbouring bars touch
// without overlapping.
int menu_setting_row_pitch(int row_count) {
    return row_count >= 9 ? 30 : row_count < 6 ? 50 : 36;
}

void menu_draw_setting_row(int row, int row_count, const char* label, const char* value,
                           bool arrows, bool focused, MenuColor value_color, uint64_t frame) {
    const int pitch = menu_setting_row_pitch(row_count);
    const float y = static_cast<float>(216 + row * pitch);
    const float height = row_count >= 9 ? 30.0f : 36.0f;
    const float top = y - (height - 16) / 2 - 2;
    // The row is recorded before its arrows so that menu_hit_test finds the arrows first.
    menu_hit_add(468, top, 736, height, kMenuHitSettingsRow, row, 0);
    if (arrows) {
        menu_hit_add(924, y - 8, 44, 32, kMenuHitSettingsArrow, row, -1);
        menu_hit_add(1160, y - 8, 44, 32, kMenuHitSettingsArrow, row, +1);
    }
    if (focused) {
        menu_fill(468, top, 736, height, kMenuFocusBar);
        menu_draw_cursor_arrow(static_cast<float>(476 + menu_blink(frame)), y - 8, kMenuGold);
    }
    // Without arrows, 22 label characters end at 512 + 22 * 16 = 864, just where a 20-character
    // value ending at 1184 begins.
    menu_draw_text_clipped(label, 512, y, 2, focused ? kMenuWhite : kMenuDim, arrows ? 26 : 22);
    // A value in the plain value colour turns white with the focus; one coloured for what it
    // says (gold, green, red, slate) keeps its colour.
    const bool plain = value_color.r == kMenuPale.r && value_color.g == kMenuPale.g &&
                       value_color.b == kMenuPale.b;
    const MenuColor shown = focused && plain ? kMenuWhite : value_color;
    if (arrows) {
        menu_draw_text("<", 940, y, 2, focused ? kMenuGold : kMenuSlate);
        menu_draw_text(">", 1176, y, 2, focused ? kMenuGold : kMenuSlate);
        char text[32];
        if (std::strlen(value) > 14)
            std::snprintf(text, sizeof text, "%.12s..", value);
        else
            std::snprintf(text, sizeof text, "%s", value);
        // Centres the value at 16 pixels a character: five characters are 80 wide and start at 948
        // + 82 = 1030.
        menu_draw_text(text, static_cast<float>(948 + (244 - static_cast<int>(std::strlen(text)) * 16) / 2),
                       y, 2, shown);
    } else {
        char text[24];
        std::snprintf(text, sizeof text, "%.20s", value);
        menu_draw_text_right(text, 1184, y, 2, shown);
    }
}

// Like a setting row, but the caller chooses y and the value keeps its colour under the focus. The
// label is not cut: beside arrows, 24 characters fit between 512 and the "<" at 900.
void menu_draw_page_row(int row, float y, const char* label, const char* value, bool arrows,
                        bool focused, MenuColor value_color, uint64_t frame) {
    menu_hit_add(468, y - 8, 736, 32, kMenuHitPageRow, row, 0);
    if (arrows) {
        menu_hit_add(884, y - 8, 44, 32, kMenuHitPageArrow, row, -1);
        menu_hit_add(1160, y - 8, 44, 32, kMenuHitPageArrow, row, +1);
    }
    if (focused) {
        menu_fill(468, y - 8, 736, 32, kMenuFocusBar);
        menu_draw_cursor_arrow(static_cast<float>(476 + menu_blink(frame)), y - 6, kMenuGold);
    }
    menu_draw_text(label, 512, y, 2, focused ? kMenuWhite : kMenuDim);
    char text[24];
    std::snprintf(text, sizeof text, "%.15s", value);
    if (arrows) {
        menu_draw_text("<", 900, y, 2, focused ? kMenuGold : kMenuSlate);
        menu_draw_text(">", 1176, y, 2, focused ? kMenuGold : kMenuSlate);
        menu_draw_text(text, static_cast<float>(908 + (284 - static_cast<int>(std::strlen(text)) * 16) / 2),
                       y, 2, value_color);
    } else {
        menu_draw_text_right(text, 1184, y, 2, value_color);
    }
}

void menu_draw_empty_hint_bar() { menu_fill(0, 640, 1280, 80, {6, 6, 26}); }

void menu_draw_hint_bar(const MenuHint* hints, int count) {
    // Only these buttons can be clicked; their index is the MenuInput they send.
    struct Clickable {
        const char* label;
        int input;
    };
    static const Clickable kClickable[] = {{"A", 4}, {"B", 5}, {"START", 8}, {"L R", 7}};
    menu_draw_empty_hint_bar();
    float x = 48;
    for (int i = 0; i < count; ++i) {
        const float label_width = static_cast<float>(std::strlen(hints[i].label) * 16);
        const float box = label_width + 16;
        const float text_width = static_cast<float>(std::strlen(hints[i].text) * 16);
        menu_fill(x, 664, box, 28, {58, 68, 112});
        menu_fill(x, 688, box, 4, {28, 34, 64});
        menu_draw_text(hints[i].label, x + 8, 670, 2, kMenuWhite);
        menu_draw_text(hints[i].text, x + box + 12, 670, 2, kMenuDim);
        for (const Clickable& c : kClickable) {
            // Labels must match exactly; a hint with any other label is drawn but gets no region.
            if (std::strcmp(c.label, hints[i].label) == 0)
                menu_hit_add(x - 4, 656, box + 12 + text_width + 16, 44, kMenuHitHintButton,
                             c.input, 0);
        }
        // Label "A" with text "OK" moves x from 48 to 48 + 32 + 12 + 32 + 40 = 164. Its region
        // ends at 136 and the next starts at 160, so they don't overlap.
        x += box + 12 + text_width + 40;
    }
}

void menu_draw_description(const char* text, float y, MenuColor color) {
    menu_fill(480, y, 712, 4, kMenuFocusBar);
    // As many 24-pixel lines as fit above 604, at least one and at most five: y = 500 leaves 88
    // pixels, so three lines.
    const int lines = std::clamp((604 - (static_cast<int>(y) + 16)) / 24, 1, 5);
    menu_draw_text_wrapped(text, 480, y + 16, 44, 2, color, 24, lines);
}

// Opaque and as large as the surface, so it must be drawn before anything else in the frame.
void menu_draw_background(uint64_t frame, float angle, float time) {
    menu_paint_background(g_menu_background, frame, angle, time);
    sdl3_update_texture(g_menu_background_texture, g_menu_background, kMenuBackgroundWidth * 4);
    sdl3_render_texture(g_menu_renderer, g_menu_background_texture, kMenuBackgroundWidth,
                        kMenuBackgroundHeight, 0, 0, kMenuWidth, kMenuHeight);
}
