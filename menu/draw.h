// Pellam's drawing toolkit: everything is filled rectangles, one texture of a built-in 7x7
// capital-letter font and one small background texture painted on the processor, on a
// logical 1280 x 720 surface.  The list rows and the hint bar record the clickable regions.
#pragma once

#include <cstddef>
#include <cstdint>

struct SdlRenderer;

struct MenuColor {
    uint8_t r, g, b;
};

constexpr MenuColor kMenuWhite{248, 248, 248};
constexpr MenuColor kMenuDim{152, 168, 216};
constexpr MenuColor kMenuGold{248, 208, 96};
constexpr MenuColor kMenuGreen{104, 216, 120};
constexpr MenuColor kMenuRed{248, 104, 88};
constexpr MenuColor kMenuLavender{200, 184, 248};
constexpr MenuColor kMenuPale{200, 208, 240};
constexpr MenuColor kMenuShadow{16, 8, 24};
constexpr MenuColor kMenuSlate{80, 96, 144};
constexpr MenuColor kMenuFocusBar{56, 72, 160};

constexpr int kMenuWidth = 1280, kMenuHeight = 720;
constexpr int kMenuFontTextureWidth = 760, kMenuFontTextureHeight = 8;
constexpr int kMenuBackgroundWidth = 320, kMenuBackgroundHeight = 180;

// One clickable region of a frame.
enum MenuHitKind {
    kMenuHitTitleItem,
    kMenuHitSetupItem,
    kMenuHitSectionTab,
    kMenuHitSettingsRow,
    kMenuHitSettingsArrow,
    kMenuHitPageRow,
    kMenuHitPageArrow,
    kMenuHitControlsCell,
    kMenuHitHotkeyCell,
    kMenuHitHintButton, // index is a MenuInput
    kMenuHitPickerRow,  // index -1 is the keyboard
};

struct MenuHitRect {
    float x, y, w, h;
    int kind;  // MenuHitKind
    int index;
    int delta; // -1 or +1 for value arrows, else 0
};

constexpr int kMenuMaxHits = 160;

// Regions of the frame being drawn; the previous frame's are what the mouse hits.
void menu_hit_add(float x, float y, float w, float h, int kind, int index, int delta);
void menu_hits_clear();
void menu_hits_commit();
int menu_hit_count();
const MenuHitRect* menu_hit(int index);
// The last-recorded region of the previous frame that holds the point; null for none.
const MenuHitRect* menu_hit_test(float x, float y);

// The 760 x 8 ARGB8888 font picture: glyph n (code 32 + n) in columns 8n..8n+6, rows 0..6.
void menu_font_pixels(uint32_t* pixels);
// The background of one frame into 320 x 180 ARGB8888 pixels.
void menu_paint_background(uint32_t* pixels, uint64_t frame, float angle, float time);

// Creates the two textures on the renderer; every later call draws there.
bool menu_draw_init(SdlRenderer* renderer);
SdlRenderer* menu_renderer();

void menu_fill(float x, float y, float w, float h, MenuColor color, uint8_t alpha = 255);
void menu_draw_text(const char* text, float x, float y, int scale, MenuColor color);
// Cut to n characters, the last three "...", when longer.
void menu_draw_text_clipped(const char* text, float x, float y, int scale, MenuColor color, int n);
// Right-aligned to end at x.
void menu_draw_text_right(const char* text, float right, float y, int scale, MenuColor color);
// Scale 3, in shadow 3 pixels right and down, then in the colour.
void menu_draw_title_text(const char* text, float x, float y, MenuColor color);

// The lines wrapping breaks the folded text into: at most max_lines of at most `columns`
// characters, "..." after a last line that cuts the text short.  Returns the count.
constexpr int kMenuWrapLineSize = 128;
int menu_wrap_text(const char* text, int columns, int max_lines, char (*lines)[kMenuWrapLineSize]);
int menu_draw_text_wrapped(const char* text, float x, float y, int columns, int scale,
                           MenuColor color, int pitch, int max_lines);

void menu_draw_panel(float x, float y, float w, float h);
void menu_draw_cursor_arrow(float x, float y, MenuColor color);
void menu_draw_check_mark(float x, float y);
void menu_draw_logo();
// 2 pixels while frame / period is odd: the arrows' and the capture marks' blink.
int menu_blink(uint64_t frame, int period = 10);

void menu_draw_setting_row(int row, int row_count, const char* label, const char* value,
                           bool arrows, bool focused, MenuColor value_color, uint64_t frame);
int menu_setting_row_pitch(int row_count);
void menu_draw_page_row(int row, float y, const char* label, const char* value, bool arrows,
                        bool focused, MenuColor value_color, uint64_t frame);

struct MenuHint {
    const char* label;
    const char* text;
};
void menu_draw_hint_bar(const MenuHint* hints, int count);
void menu_draw_empty_hint_bar();
void menu_draw_description(const char* text, float y, MenuColor color);

// Paints and uploads the background and stretches it over the whole surface.
void menu_draw_background(uint64_t frame, float angle, float time);
