// Colour emoji: UTF-8 decoding, recognising emoji sequences in text, and drawing one
// sequence into straight RGBA pixels, from the country-flag sheet or the system's colour
// emoji font.  UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>

// Pixels red, green, blue, alpha (straight), rows top-down, from the C allocator.
struct LumoEmojiBitmap {
    int32_t width;
    int32_t height;
    uint8_t* pixels;
};

// Bitmaps are never larger than this on either side.
constexpr int kLumoEmojiMaxSide = 1024;

// One code point: its byte count (0 only for an empty text).  A stray continuation byte, a
// cut sequence or a byte 0xF8 and up decodes as U+FFFD over one byte; over-long forms and
// surrogates are not checked.
size_t lumo_utf8_decode(const char* bytes, size_t length, uint32_t* code_point);
// Writes 1 to 4 bytes (no terminator) and returns their count.
int lumo_utf8_encode(uint32_t code_point, char* out);

// The byte length of the emoji sequence that starts the text; 0 when none does.
size_t lumo_emoji_cluster_len(const char* bytes, size_t length);
// The next emoji sequence at or after byte `from`, sequences joined by U+200D taken as one.
bool lumo_emoji_find(const char* text, size_t length, size_t from, size_t* start,
                     size_t* found_length);

// The colour font provider, tested once per run.
bool lumo_emoji_probe();
bool lumo_emoji_available();
// "freetype" when the provider works, else "none".
const char* lumo_emoji_backend_name();

// Draws one sequence at a pixel height: a regional-indicator pair the sheet has from the
// sheet, anything else through the provider.  False, with `out` zeroed, when neither can.
bool lumo_emoji_render(const char* utf8, size_t length, int pixel_size, LumoEmojiBitmap* out);
// The provider alone.
bool lumo_emoji_render_freetype(const char* utf8, size_t length, int pixel_size,
                                LumoEmojiBitmap* out);
// Frees the pixels and zeroes the record; null is allowed.
void lumo_emoji_bitmap_free(LumoEmojiBitmap* bitmap);

// The 26 x 26 flag sheet (rows the first letter, columns the second).  A PNG whose sides are
// multiples of 26 (and above 25) replaces the sheet; anything else keeps the old one.
bool lumo_flags_sheet_load(const char* path);
// The same from RGBA pixels already decoded (copied).
bool lumo_flags_sheet_set(const uint8_t* rgba, int width, int height);
bool lumo_flags_sheet_loaded();
// True when the text is exactly one regional-indicator pair; its letters 'A'..'Z'.
bool lumo_flag_letters(const char* utf8, size_t length, char* first, char* second);
// True when the sheet has a flag in that cell (letters of either case).
bool lumo_flag_present(char first, char second);
// The cell scaled to the pixel height by alpha-weighted area averaging.
bool lumo_flag_render(char first, char second, int pixel_size, LumoEmojiBitmap* out);
