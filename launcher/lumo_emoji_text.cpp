/*
 * Swaps emoji sequences in text for private code points and puts their bitmaps into the font
 * atlas. Converting text looks each sequence up in a cache, which draws new ones and raises the
 * rebuild request; a new glyph shows once the fonts have been registered, built and filled again,
 * in that order. An entry's position in the vector fixes its code point, so entries are only
 * appended, and the way back to UTF-8 rests on that. Until a registration sets the pixel size
 * nothing is drawn and emoji pass through as plain UTF-8.
 */
#include "launcher/lumo_emoji_text.h"

#include <algorithm>
#include <cstring>

#include "services/text.h"

namespace {

// Copies up to `n` bytes of whole characters from `from` into out[*written..]; false when not
// all of them fit (room is kept for the terminator).
bool append_whole(const char* from, size_t n, char* out, size_t size, size_t* written) {
    // Needs size of at least 1 and *written at most size - 1, or the subtraction wraps round.
    const size_t room = size - 1 - *written;
    const size_t take = n <= room ? n : text_utf8_fit(from, room);
    std::memcpy(out + *written, from, take);
    *written += take;
    return take == n;
}

// Draws an entry at the cache's pixel size, within the bitmap budget.
void draw_entry(LumoEmojiCache& cache, LumoEmojiEntry& entry) {
    LumoEmojiBitmap bitmap{};
    if (!cache.render(entry.sequence.data(), entry.sequence.size(), cache.pixel_size, &bitmap)) {
        lumo_emoji_bitmap_free(&bitmap);
        return;
    }
    const size_t bytes = static_cast<size_t>(bitmap.width) * bitmap.height * 4;
    entry.pixels.assign(bitmap.pixels, bitmap.pixels + bytes);
    entry.width = bitmap.width;
    entry.height = bitmap.height;
    entry.ready = true;
    // The budget is tested by the callers before they draw, so this total must follow each stored
    // bitmap.
    cache.bytes += bytes;
    lumo_emoji_bitmap_free(&bitmap);
}

} // namespace

LumoEmojiCache& lumo_ui_emoji_cache() {
    static LumoEmojiCache cache;
    return cache;
}

uint32_t lumo_ui_emoji_codepoint(LumoEmojiCache& cache, const char* sequence, size_t length) {
    if (!cache.pixel_size || !sequence || !length) return 0;
    std::string key(sequence, length);
    // A hit that is not ready gives 0, and the text then keeps the sequence's own bytes.
    if (auto found = cache.index.find(key); found != cache.index.end()) {
        const LumoEmojiEntry& entry = cache.entries[found->second];
        return entry.ready ? entry.code_point : 0;
    }
    // Failed sequences count as entries too. A sequence refused here gets no entry, so it is
    // looked at afresh on the next call.
    if (cache.entries.size() >= kLumoEmojiMaxEntries || cache.bytes >= kLumoEmojiMaxBytes) return 0;
    LumoEmojiEntry entry{key, kLumoEmojiFirstCodepoint + static_cast<uint32_t>(cache.entries.size()), 0, 0, {}, false, -1};
    draw_entry(cache, entry);
    // A failed sequence keeps its entry, so it is not tried again.
    if (entry.ready) cache.rebuild_requested = true;
    // The size before push_back is the new entry's index, the same number its code point was made
    // from; appending first would put the two one apart.
    cache.index.emplace(std::move(key), cache.entries.size());
    cache.entries.push_back(std::move(entry));
    return cache.entries.back().ready ? cache.entries.back().code_point : 0;
}

uint32_t lumo_ui_emoji_codepoint(const char* sequence, size_t length) {
    return lumo_ui_emoji_codepoint(lumo_ui_emoji_cache(), sequence, length);
}

void lumo_ui_emoji_text(LumoEmojiCache& cache, const char* text, char* out, size_t size) {
    if (!out || !size) return;
    size_t written = 0;
    const size_t length = text ? std::strlen(text) : 0;
    for (size_t at = 0; at < length;) {
        // With nothing found the rest of the text is copied as it is, which relies on the search
        // leaving start alone when it returns false.
        size_t start = length, n = 0;
        const bool found = lumo_emoji_find(text, length, at, &start, &n);
        if (!append_whole(text + at, start - at, out, size, &written) || !found) break;
        const uint32_t cp = lumo_ui_emoji_codepoint(cache, text + start, n);
        if (cp) {
            char bytes[4];
            const int count = lumo_utf8_encode(cp, bytes);
            // The private character goes in whole or not at all: with size 8 and 5 bytes written,
            // 5 + 3 is over 7, so the text ends there.
            if (written + count > size - 1) break;
            std::memcpy(out + written, bytes, count);
            written += count;
        } else if (!append_whole(text + start, n, out, size, &written)) {
            break;
        }
        at = start + n;
    }
    out[written] = 0;
}

void lumo_ui_emoji_text(const char* text, char* out, size_t size) {
    lumo_ui_emoji_text(lumo_ui_emoji_cache(), text, out, size);
}

void lumo_ui_emoji_text_to_utf8(const LumoEmojiCache& cache, const char* text, char* out,
                                size_t size) {
    if (!out || !size) return;
    size_t written = 0;
    const size_t length = text ? std::strlen(text) : 0;
    for (size_t at = 0; at < length;) {
        uint32_t cp = 0;
        const size_t n = lumo_utf8_decode(text + at, length - at, &cp);
        // Pointing at the source bytes rather than re-encoding cp keeps a stray byte as it was,
        // although it decodes as U+FFFD.
        const char* piece = text + at;
        size_t piece_length = n;
        // With 5 entries, U+E004 becomes entry 4's sequence and U+E005 is copied unchanged.
        // Readiness is not asked, so text converts back even when its bitmap could not be redrawn.
        if (cp >= kLumoEmojiFirstCodepoint && cp - kLumoEmojiFirstCodepoint < cache.entries.size()) {
            const std::string& sequence = cache.entries[cp - kLumoEmojiFirstCodepoint].sequence;
            piece = sequence.data();
            piece_length = sequence.size();
        }
        if (written + piece_length > size - 1) break;
        std::memcpy(out + written, piece, piece_length);
        written += piece_length;
        // Moves on by the bytes read, not by the length of the sequence written.
        at += n;
    }
    out[written] = 0;
}

void lumo_ui_emoji_text_to_utf8(const char* text, char* out, size_t size) {
    lumo_ui_emoji_text_to_utf8(lumo_ui_emoji_cache(), text, out, size);
}

int lumo_ui_emoji_input_callback(ImGuiInputTextCallbackData* data) {
    if (data->EventFlag != ImGuiInputTextFlags_CallbackEdit) return 0;
    char plain[1024], converted[1024];
    // Going back to UTF-8 first lets characters already converted be searched together with the
    // newly typed ones, so that they can join into a longer sequence.
    lumo_ui_emoji_text_to_utf8(data->Buf, plain, sizeof plain);
    lumo_ui_emoji_text(plain, converted, sizeof converted);
    const int converted_length = static_cast<int>(std::strlen(converted));
    // Text that conversion leaves alone needs no edit, and a result that would not fit the field
    // with its terminator is not put in.
    if (std::strcmp(converted, data->Buf) == 0 || converted_length >= data->BufSize) return 0;

    // The cursor goes where the text before it ends once converted.
    char before[1024], before_plain[1024], before_converted[1024];
    // The upper bound leaves room for the terminator in the 1024-byte copy. For "a" and a 4-byte
    // emoji with the cursor at 5, the converted prefix is 1 + 3 bytes, so the cursor lands at 4.
    const int cursor = std::clamp(data->CursorPos, 0, std::min(data->BufTextLen, 1023));
    std::memcpy(before, data->Buf, cursor);
    before[cursor] = 0;
    lumo_ui_emoji_text_to_utf8(before, before_plain, sizeof before_plain);
    lumo_ui_emoji_text(before_plain, before_converted, sizeof before_converted);
    const int new_cursor = static_cast<int>(std::strlen(before_converted));

    data->DeleteChars(0, data->BufTextLen);
    data->InsertChars(0, converted);
    // Set last, because deleting and inserting move the cursor themselves; equal ends leave
    // nothing selected.
    data->CursorPos = data->SelectionStart = data->SelectionEnd = new_cursor;
    return 0;
}

void lumo_ui_register_emoji_glyphs(LumoEmojiCache& cache, ImFontAtlas* atlas, ImFont* font,
                                   float size) {
    // Rounds to the nearest whole pixel: 22.5 gives 23.
    const int32_t pixel_size = static_cast<int32_t>(size + 0.5f);
    // Entries keep their places and code points through a size change, so text already converted
    // stays valid. Sequences that failed before get another try here.
    if (pixel_size != cache.pixel_size) {
        cache.pixel_size = pixel_size;
        cache.bytes = 0;
        for (LumoEmojiEntry& entry : cache.entries) {
            entry.pixels.clear();
            entry.width = entry.height = 0;
            entry.ready = false;
            if (cache.bytes < kLumoEmojiMaxBytes) draw_entry(cache, entry);
        }
    }
    for (LumoEmojiEntry& entry : cache.entries) {
        // Rectangle ids belong to one filling of the atlas, so the old id is dropped even for
        // entries that are then skipped.
        entry.atlas_rect = -1;
        if (!font || !atlas || !entry.ready) continue;
        // The advance leaves one pixel after the bitmap, and the offset centres it in the line:
        // size 24 and height 20 give 2 pixels down.
        entry.atlas_rect = atlas->AddCustomRectFontGlyph(font, static_cast<ImWchar>(entry.code_point), entry.width,
                                                         entry.height, static_cast<float>(entry.width + 1),
                                                         ImVec2(0, (size - entry.height) / 2));
    }
}

void lumo_ui_register_emoji_glyphs(ImFontAtlas* atlas, ImFont* font, float size) {
    lumo_ui_register_emoji_glyphs(lumo_ui_emoji_cache(), atlas, font, size);
}

void lumo_ui_fill_emoji_glyphs(LumoEmojiCache& cache, ImFontAtlas* atlas, ImFont* font) {
    cache.rebuild_requested = false;
    unsigned char* pixels = nullptr;
    int atlas_w = 0, atlas_h = 0;
    // The atlas keeps this 32-bit copy and hands it out again, so bitmaps written into it are
    // there when the renderer uploads the texture.
    atlas->GetTexDataAsRGBA32(&pixels, &atlas_w, &atlas_h);
    if (!pixels) return;
    for (const LumoEmojiEntry& entry : cache.entries) {
        if (!entry.ready || entry.atlas_rect < 0) continue;
        const ImFontAtlasCustomRect* rect = atlas->GetCustomRectByIndex(entry.atlas_rect);
        const int w = std::min<int>(entry.width, rect->Width), h = std::min<int>(entry.height, rect->Height);
        // Rows are copied singly because the atlas is wider than the bitmap: a rectangle at X 10,
        // Y 4 in a 512-wide atlas starts at byte (4 * 512 + 10) * 4 = 8232.
        for (int y = 0; y < h && rect->Y + y < atlas_h; ++y)
            std::memcpy(pixels + (static_cast<size_t>(rect->Y + y) * atlas_w + rect->X) * 4,
                        entry.pixels.data() + static_cast<size_t>(y) * entry.width * 4, static_cast<size_t>(w) * 4);
        // The glyph keeps its own colours whatever colour the text is drawn in.
        if (font)
            if (const ImFontGlyph* glyph = font->FindGlyphNoFallback(static_cast<ImWchar>(entry.code_point)))
                const_cast<ImFontGlyph*>(glyph)->Colored = 1;
    }
}

void lumo_ui_fill_emoji_glyphs(ImFontAtlas* atlas, ImFont* font) {
    lumo_ui_fill_emoji_glyphs(lumo_ui_emoji_cache(), atlas, font);
}

bool lumo_ui_emoji_rebuild_requested() { return lumo_ui_emoji_cache().rebuild_requested; }
