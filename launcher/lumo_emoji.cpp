/*
 * Finds emoji sequences in UTF-8 text and draws one sequence as an RGBA bitmap. lumo_emoji_find
 * walks the text and relies on lumo_emoji_cluster_len for single sequences, joining them across
 * joiners; its byte range can then go to lumo_emoji_render. That function prefers the flag sheet
 * for a pair of regional letters and otherwise uses the font rasterizer. The sheet and the probe
 * result are process-wide and unlocked, so calls that use them must not race, and a sheet has to
 * be set before flags can come from it. Bitmaps belong to the caller and are released with
 * lumo_emoji_bitmap_free.
 */
#include "launcher/lumo_emoji.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "launcher/lumo_platform.h"
#include "platform/emoji_raster.h"
#include "platform/rgba_scale.h"

namespace {

// Both ends are included. Tables of these must stay sorted and free of overlaps, because the
// lookup is a binary search.
struct Range {
    uint32_t first, last;
};

// Code points shown as emoji by default.
constexpr Range kPresentation[] = {
    {0x231A, 0x231B},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},
    {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},   {0x26D4, 0x26D4},
    {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},   {0x26FA, 0x26FA},   {0x26FD, 0x26FD},
    {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},
    {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F201, 0x1F201}, {0x1F21A, 0x1F21A}, {0x1F22F, 0x1F22F},
    {0x1F232, 0x1F236}, {0x1F238, 0x1F23A}, {0x1F250, 0x1F251}, {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF},
    {0x1F7E0, 0x1F7EB}, {0x1F900, 0x1F9FF}, {0x1FA70, 0x1FAFF},
};

// Code points shown as emoji only when U+FE0F follows.
constexpr Range kTextPresentation[] = {
    {0x00A9, 0x00A9},   {0x00AE, 0x00AE},   {0x203C, 0x203C},   {0x2049, 0x2049},   {0x2122, 0x2122},
    {0x2139, 0x2139},   {0x2194, 0x2199},   {0x21A9, 0x21AA},   {0x2328, 0x2328},   {0x23CF, 0x23CF},
    {0x23ED, 0x23EF},   {0x23F1, 0x23F2},   {0x23F8, 0x23FA},   {0x24C2, 0x24C2},   {0x25AA, 0x25AB},
    {0x25B6, 0x25B6},   {0x25C0, 0x25C0},   {0x25FB, 0x25FC},   {0x2600, 0x2604},   {0x260E, 0x260E},
    {0x2611, 0x2611},   {0x2618, 0x2618},   {0x261D, 0x261D},   {0x2620, 0x2620},   {0x2622, 0x2623},
    {0x2626, 0x2626},   {0x262A, 0x262A},   {0x262E, 0x262F},   {0x2638, 0x263A},   {0x2640, 0x2640},
    {0x2642, 0x2642},   {0x265F, 0x2660},   {0x2663, 0x2663},   {0x2665, 0x2666},   {0x2668, 0x2668},
    {0x267B, 0x267B},   {0x267E, 0x267E},   {0x2692, 0x2692},   {0x2694, 0x2697},   {0x2699, 0x2699},
    {0x269B, 0x269C},   {0x26A0, 0x26A0},   {0x26A2, 0x26A7},   {0x26B0, 0x26B1},   {0x26C8, 0x26CD},
    {0x26CF, 0x26CF},   {0x26D1, 0x26D1},   {0x26D3, 0x26D3},   {0x26E9, 0x26E9},   {0x26EB, 0x26F1},
    {0x26F4, 0x26F4},   {0x26F7, 0x26F9},   {0x2702, 0x2704},   {0x2708, 0x2709},   {0x270C, 0x270D},
    {0x270F, 0x270F},   {0x2712, 0x2712},   {0x2714, 0x2714},   {0x2716, 0x2716},   {0x271D, 0x271D},
    {0x2721, 0x2721},   {0x2733, 0x2734},   {0x2744, 0x2744},   {0x2747, 0x2747},   {0x2763, 0x2764},
    {0x27A1, 0x27A1},   {0x2934, 0x2935},   {0x2B05, 0x2B07},   {0x3030, 0x3030},   {0x303D, 0x303D},
    {0x3297, 0x3297},   {0x3299, 0x3299},   {0x1F170, 0x1F171}, {0x1F17E, 0x1F17F}, {0x1F202, 0x1F202},
    {0x1F237, 0x1F237},
};

// Finds the first range starting after c; the one before it is the sole candidate. For 0x231B that
// is 0x231A..0x231B, a hit, while 0x2320 lands on the same range and fails its upper end. The
// first test covers code points below the whole table.
template <size_t N> bool in(const Range (&table)[N], uint32_t c) {
    const Range* it = std::upper_bound(table, table + N, c, [](uint32_t v, const Range& r) { return v < r.first; });
    return it != table && c <= (it - 1)->last;
}

constexpr uint32_t kVariation16 = 0xFE0F;
constexpr uint32_t kKeycap = 0x20E3;
constexpr uint32_t kJoiner = 0x200D;
constexpr uint32_t kTagEnd = 0xE007F;

bool regional(uint32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }
bool skin_tone(uint32_t c) { return c >= 0x1F3FB && c <= 0x1F3FF; }
// Leaves out the end mark 0xE007F, so a loop over tags stops in front of it and the mark can be
// tested separately.
bool tag(uint32_t c) { return c >= 0xE0020 && c <= 0xE007E; }

// Reads code points from a text one at a time.
struct Cursor {
    const char* text;
    size_t length;
    size_t at = 0;
    // Looks without moving. At the end of the text *used is 0, which tells it apart from a real
    // zero character.
    uint32_t peek(size_t* used) const {
        uint32_t c = 0;
        *used = lumo_utf8_decode(text + at, length - at, &c);
        return *used ? c : 0;
    }
    // Takes the next code point when it passes the test.
    template <typename Test> bool take(Test test) {
        size_t used = 0;
        const uint32_t c = peek(&used);
        if (!used || !test(c)) return false;
        at += used;
        return true;
    }
    // Chosen over the template for uint32_t arguments such as the constants above. An argument of
    // another integer type would select the template and fail to compile, as it cannot be called
    // as a test.
    bool take(uint32_t wanted) {
        return take([wanted](uint32_t c) { return c == wanted; });
    }
};

// --- the flag sheet ---

struct FlagSheet {
    std::vector<uint8_t> pixels;
    int width = 0, height = 0, cell_w = 0, cell_h = 0;
    // Indexed by first letter, then second, which matches the sheet's rows and columns.
    bool present[26][26] = {};
};
FlagSheet g_sheet;

// Folds ASCII lower case, so 'd' and 'D' both give 3. The index is written on success alone.
bool letter_index(char letter, int* index) {
    const char up = (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 'a' + 'A') : letter;
    if (up < 'A' || up > 'Z') return false;
    *index = up - 'A';
    return true;
}

// Keeps "not tried yet" apart from "tried and failed", so a failure is remembered as well.
struct Probe {
    bool probed = false;
    bool available = false;
};
Probe g_probe;

} // namespace

// Reads one code point and returns the bytes it used, 0 only for empty input. A malformed or
// cut-off sequence gives U+FFFD and uses one byte, so a caller always moves forward. The bytes E2
// 8C 9A give 0x02, then 0x8C, then 0x231A.
size_t lumo_utf8_decode(const char* bytes, size_t length, uint32_t* code_point) {
    *code_point = 0;
    if (!length) return 0;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    const unsigned lead = b[0];
    if (lead < 0x80) {
        *code_point = lead;
        return 1;
    }
    size_t n = 0;
    uint32_t value = 0;
    if ((lead & 0xE0) == 0xC0) n = 2, value = lead & 0x1F;
    else if ((lead & 0xF0) == 0xE0) n = 3, value = lead & 0x0F;
    else if ((lead & 0xF8) == 0xF0) n = 4, value = lead & 0x07;
    // The length is tested before the loop, so continuation bytes past the end are never read. An
    // invalid lead leaves n at 0 and fails here too.
    bool whole = n && n <= length;
    for (size_t k = 1; whole && k < n; ++k) {
        whole = (b[k] & 0xC0) == 0x80;
        value = (value << 6) | (b[k] & 0x3F);
    }
    if (!whole) {
        *code_point = 0xFFFD;
        return 1;
    }
    *code_point = value;
    return n;
}

// Writes 1 to 4 bytes without an end mark, so out needs room for four. For example 0x1F600 becomes
// F0 9F 98 80.
int lumo_utf8_encode(uint32_t c, char* out) {
    auto* o = reinterpret_cast<unsigned char*>(out);
    if (c < 0x80) {
        o[0] = static_cast<unsigned char>(c);
        return 1;
    }
    if (c < 0x800) {
        o[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
        o[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        o[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
        o[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        o[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 3;
    }
    o[0] = static_cast<unsigned char>(0xF0 | ((c >> 18) & 0x07));
    o[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
    o[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    o[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 4;
}

// Returns the byte length of the emoji sequence at the very start of the text, or 0 when there is
// none. Joiners are not handled here but in lumo_emoji_find.
size_t lumo_emoji_cluster_len(const char* bytes, size_t length) {
    Cursor cur{bytes, length};
    size_t used = 0;
    const uint32_t c = cur.peek(&used);
    if (!used) return 0;
    cur.at = used;
    if (regional(c)) {
        // Two regional letters form one flag of 8 bytes. A lone one still counts, with 4 bytes,
        // and a third begins a new sequence.
        cur.take(regional);
        return cur.at;
    }
    if (c == '#' || c == '*' || (c >= '0' && c <= '9')) {
        cur.take(kVariation16);
        // A digit, '#' or '*' is plain text unless the keycap mark follows; the variation mark
        // between them is optional. "1" with both marks takes 1 + 3 + 3 = 7 bytes.
        return cur.take(kKeycap) ? cur.at : 0;
    }
    if (in(kPresentation, c)) {
        cur.take(kVariation16);
        // A skin tone standing alone is itself in the table, and it must not swallow a second one
        // as its modifier.
        if (!skin_tone(c)) cur.take(skin_tone);
        // A tag run counts only when its end mark closes it.
        const size_t before_tags = cur.at;
        if (cur.take(tag)) {
            while (cur.take(tag)) {
            }
            // An unclosed run is given back, so the sequence ends before its first tag.
            if (!cur.take(kTagEnd)) cur.at = before_tags;
        }
        return cur.at;
    }
    if (in(kTextPresentation, c)) {
        if (!cur.take(kVariation16)) return 0;
        cur.take(skin_tone);
        return cur.at;
    }
    return 0;
}

// Reports the first emoji sequence at or after from. When there is none, it returns false and
// leaves both outputs untouched.
bool lumo_emoji_find(const char* text, size_t length, size_t from, size_t* start,
                     size_t* found_length) {
    for (size_t at = from; at < length;) {
        size_t n = lumo_emoji_cluster_len(text + at, length - at);
        if (!n) {
            uint32_t c;
            // Steps over a whole character, so the next test does not start in the middle of one.
            // At least one byte is taken to keep the loop moving.
            at += std::max<size_t>(1, lumo_utf8_decode(text + at, length - at, &c));
            continue;
        }
        // Joined sequences: the joiner counts only with a sequence right after it.
        for (;;) {
            Cursor cur{text, length, at + n};
            if (!cur.take(kJoiner)) break;
            const size_t next = lumo_emoji_cluster_len(text + cur.at, length - cur.at);
            if (!next) break;
            // Grows the length to cover the joiner and the part after it: 4 bytes, a 3-byte joiner
            // and 4 more give 11. A joiner with no emoji behind it stays outside the result.
            n = cur.at + next - at;
        }
        *start = at;
        *found_length = n;
        return true;
    }
    return false;
}

bool lumo_emoji_probe() {
    if (!g_probe.probed) {
        // Set before the attempt, so drawing is tried once per process whatever the outcome.
        g_probe.probed = true;
        LumoEmojiBitmap bitmap;
        g_probe.available = lumo_emoji_render_freetype("\xF0\x9F\x98\x80", 4, 16, &bitmap);
        lumo_emoji_bitmap_free(&bitmap);
    }
    return g_probe.available;
}

bool lumo_emoji_available() { return lumo_emoji_probe(); }

const char* lumo_emoji_backend_name() { return lumo_emoji_probe() ? "freetype" : "none"; }

// Overwrites *out without freeing what it held, so release an earlier bitmap first. A flag in the
// sheet needs no working font; a pair missing from the sheet goes on to the rasterizer.
bool lumo_emoji_render(const char* utf8, size_t length, int pixel_size, LumoEmojiBitmap* out) {
    if (!out) return false;
    *out = {};
    if (!utf8 || !length || pixel_size <= 0) return false;
    char first, second;
    if (lumo_flag_letters(utf8, length, &first, &second) && lumo_flag_present(first, second))
        return lumo_flag_render(first, second, pixel_size, out);
    return lumo_emoji_probe() && lumo_emoji_render_freetype(utf8, length, pixel_size, out);
}

bool lumo_emoji_render_freetype(const char* utf8, size_t length, int pixel_size,
                                LumoEmojiBitmap* out) {
    if (!out) return false;
    *out = {};
    if (!utf8 || !length || pixel_size <= 0) return false;
    int w = 0, h = 0;
    uint8_t* pixels = emoji_raster_draw(utf8, length, pixel_size, &w, &h);
    if (!pixels) return false;
    *out = {w, h, pixels};
    return true;
}

void lumo_emoji_bitmap_free(LumoEmojiBitmap* bitmap) {
    if (!bitmap) return;
    std::free(bitmap->pixels);
    *bitmap = {};
}

// Takes a copy of a 26 by 26 grid of equal cells; a sheet of 832 by 624 pixels has cells of 32 by
// 24. A size that does not divide evenly is refused and the earlier sheet stays.
bool lumo_flags_sheet_set(const uint8_t* rgba, int width, int height) {
    if (!rgba || width <= 25 || height <= 25 || width % 26 || height % 26) return false;
    FlagSheet sheet;
    sheet.pixels.assign(rgba, rgba + static_cast<size_t>(width) * height * 4);
    sheet.width = width;
    sheet.height = height;
    sheet.cell_w = width / 26;
    sheet.cell_h = height / 26;
    // A cell counts as a flag once one of its pixels is not fully transparent. In the sheet above,
    // pixel x 40, y 30 marks row 1, column 1, the pair BB.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (sheet.pixels[(static_cast<size_t>(y) * width + x) * 4 + 3])
                sheet.present[y / sheet.cell_h][x / sheet.cell_w] = true;
    g_sheet = std::move(sheet);
    return true;
}

bool lumo_flags_sheet_load(const char* path) {
    if (!path || !*path) return false;
    int width = 0, height = 0;
    uint8_t* pixels = lumo_image_load_rgba(path, &width, &height);
    const bool taken = pixels && lumo_flags_sheet_set(pixels, width, height);
    // The sheet holds its own copy, so the loaded image is released whether it was taken or not.
    lumo_image_free(pixels);
    return taken;
}

bool lumo_flags_sheet_loaded() { return !g_sheet.pixels.empty(); }

// Accepts exactly two regional letters, 4 bytes each, which share the prefix F0 9F 87 and differ
// in the last byte, A6 for A up to BF for Z. Last bytes A9 and AA give D and E.
bool lumo_flag_letters(const char* utf8, size_t length, char* first, char* second) {
    if (!utf8 || length != 8) return false;
    const auto* b = reinterpret_cast<const unsigned char*>(utf8);
    for (int half = 0; half < 2; ++half) {
        const unsigned char* p = b + half * 4;
        if (p[0] != 0xF0 || p[1] != 0x9F || p[2] != 0x87 || p[3] < 0xA6 || p[3] > 0xBF) return false;
    }
    *first = static_cast<char>('A' + (b[3] - 0xA6));
    *second = static_cast<char>('A' + (b[7] - 0xA6));
    return true;
}

// The order of the tests matters: row and column are set by letter_index before the table is read.
bool lumo_flag_present(char first, char second) {
    int row, column;
    return lumo_flags_sheet_loaded() && letter_index(first, &row) && letter_index(second, &column) &&
           g_sheet.present[row][column];
}

bool lumo_flag_render(char first, char second, int pixel_size, LumoEmojiBitmap* out) {
    if (!out) return false;
    *out = {};
    int row = 0, column = 0;
    if (pixel_size <= 0 || !lumo_flag_present(first, second) || !letter_index(first, &row) ||
        !letter_index(second, &column))
        return false;
    // pixel_size is the height, and the width follows the cell's proportions: a 32 by 24 cell at
    // size 18 becomes 24 wide. Rounding can reach 0 for a very narrow cell, which the next line
    // refuses.
    const int w = static_cast<int>(std::lround(static_cast<double>(pixel_size) * g_sheet.cell_w / g_sheet.cell_h));
    if (w <= 0 || w > kLumoEmojiMaxSide || pixel_size > kLumoEmojiMaxSide) return false;
    auto* pixels = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w) * pixel_size * 4));
    if (!pixels) return false;
    // Points at the cell's first pixel. In an 832-wide sheet with 32 by 24 cells, DE is row 3,
    // column 4, so the offset is (3 * 24 * 832 + 4 * 32) * 4 = 240128 bytes.
    const uint8_t* cell = g_sheet.pixels.data() +
                          (static_cast<size_t>(row) * g_sheet.cell_h * g_sheet.width + static_cast<size_t>(column) * g_sheet.cell_w) * 4;
    // The stride is that of the whole sheet, not of the cell, so each step down lands in the same
    // cell's next line.
    rgba_box_scale(cell, g_sheet.width * 4, g_sheet.cell_w, g_sheet.cell_h, pixels, w, pixel_size);
    *out = {w, pixel_size, pixels};
    return true;
}
