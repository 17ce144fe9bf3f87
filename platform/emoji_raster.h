// Colour emoji drawn from the system's colour emoji font with FreeType, shaped by HarfBuzz
// so that joined sequences, flags, keycaps and skin tones become the font's single glyphs.
// The font is looked for once per run; UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The colour emoji font under the XDG data folders ($XDG_DATA_DIRS, else /usr/local/share
// and /usr/share); "" when there is none.
std::string emoji_raster_font_path();

// One sequence as straight RGBA rows (C allocator), pixel_size high and as wide as the font
// draws it, scaled by area averaging; both sides 1..1024.  Null when the font is missing, a
// character has no glyph, or the size is out of range.
uint8_t* emoji_raster_draw(const char* utf8, size_t length, int pixel_size, int* width,
                           int* height);
