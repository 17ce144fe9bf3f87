// Colour emoji in ImGui text: each distinct emoji sequence gets one private code point whose
// glyph is the sequence's colour bitmap in the font atlas.  Free text is converted to this
// private form just before drawing and back to UTF-8 before it is stored or sent.
// Main thread only.
#pragma once

#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "launcher/lumo_emoji.h"

// ImGui's characters are 16 bits wide here, so the private code points lie in the BMP's
// private-use area: three UTF-8 bytes each.
constexpr uint32_t kLumoEmojiFirstCodepoint = 0xE000;
constexpr size_t kLumoEmojiMaxEntries = 1024;
constexpr size_t kLumoEmojiMaxBytes = 8u * 1024 * 1024;

// One cached sequence; its index in the cache is its identity.
struct LumoEmojiEntry {
    std::string sequence; // the UTF-8 bytes of the emoji sequence
    uint32_t code_point;  // kLumoEmojiFirstCodepoint + index
    int32_t width;
    int32_t height;
    std::vector<uint8_t> pixels; // width x height RGBA
    bool ready;                  // the bitmap exists and may be shown
    int32_t atlas_rect;          // custom-rectangle id in the current atlas; -1 for none
};

using LumoEmojiRenderFn = bool (*)(const char* utf8, size_t length, int pixel_size,
                                   LumoEmojiBitmap* out);

struct LumoEmojiCache {
    std::vector<LumoEmojiEntry> entries;
    std::unordered_map<std::string, size_t> index;
    int32_t pixel_size = 0; // 0 until the first font build
    size_t bytes = 0;       // all bitmaps together
    bool rebuild_requested = false;
    LumoEmojiRenderFn render = lumo_emoji_render;
};

// The launcher's one cache, which the functions below without a cache argument use.
LumoEmojiCache& lumo_ui_emoji_cache();

// The private code point for a sequence, drawing it on first use; 0 when it cannot be shown
// (fonts not built yet, a limit reached, or drawing failed; a failed one is not retried).
uint32_t lumo_ui_emoji_codepoint(LumoEmojiCache& cache, const char* sequence, size_t length);
uint32_t lumo_ui_emoji_codepoint(const char* sequence, size_t length);

// The text with each emoji sequence as its private character; always terminated, cut only
// between whole characters.
void lumo_ui_emoji_text(LumoEmojiCache& cache, const char* text, char* out, size_t size);
void lumo_ui_emoji_text(const char* text, char* out, size_t size);
// Private text back to UTF-8; always terminated.
void lumo_ui_emoji_text_to_utf8(const LumoEmojiCache& cache, const char* text, char* out,
                                size_t size);
void lumo_ui_emoji_text_to_utf8(const char* text, char* out, size_t size);

// For text fields over private text (ImGuiInputTextFlags_CallbackEdit): a typed or pasted
// sequence becomes one private character with the cursor after it.
int lumo_ui_emoji_input_callback(ImGuiInputTextCallbackData* data);

// Between adding the fonts and building the atlas: redraws the bitmaps when the font's pixel
// size changed and reserves a glyph rectangle in the font for each one that is ready.
void lumo_ui_register_emoji_glyphs(LumoEmojiCache& cache, ImFontAtlas* atlas, ImFont* font,
                                   float size);
void lumo_ui_register_emoji_glyphs(ImFontAtlas* atlas, ImFont* font, float size);
// After the atlas is built: copies each registered bitmap into its rectangle of the atlas's
// RGBA pixels, keeps the text colour from tinting those glyphs, and clears the rebuild
// request.
void lumo_ui_fill_emoji_glyphs(LumoEmojiCache& cache, ImFontAtlas* atlas, ImFont* font);
void lumo_ui_fill_emoji_glyphs(ImFontAtlas* atlas, ImFont* font);

// A new sequence was drawn: the frame loop rebuilds the fonts so that it shows.
bool lumo_ui_emoji_rebuild_requested();
