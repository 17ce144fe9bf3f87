/*
 * Gives the launcher's pages their shared drawing helpers: theme look-ups, hand-drawn buttons and
 * covers, setting rows, labels for text that comes from data, and text shortening. Hand-drawn
 * widgets let an ImGui item take the space and the input, and paint over its rectangle with a draw
 * list. A setting row works out the value's width first, then places the label, and leaves the
 * cursor where the value is to be drawn. Data texts get their id from their bytes and are drawn
 * apart from the widget, so "##" in them stays visible. The fitted child carries its height from
 * one frame to the next in the parent's storage, so its begin and end must be paired.
 */
#include "launcher/pages/lumo_widgets.h"

#include "launcher/lumo_textures.h"
#include "services/text.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr const char* kEllipsis = "\xE2\x80\xA6"; // U+2026
// Counts bytes, the ellipsis included, and sizes the buffer on the stack.
constexpr size_t kLeftCandidateLimit = 320;

// The theme the frame loop publishes, else the default one.
const LumoTheme* current_theme() { return &lumo_theme_current(); }

// Leaves ImGui's global style alpha out, so a disabled scope does not fade colours packed here.
ImU32 pack(ImVec4 colour) { return ImGui::ColorConvertFloat4ToU32(colour); }

bool fits(const char* text, float width) { return ImGui::CalcTextSize(text).x <= width; }

// True for the second and later bytes of a UTF-8 character: in C3 A9 the first masks to C0 and the
// second to 80.
bool continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

struct HelpRow {
    // The look-up key, compared exactly; a setting whose label is reworded loses its help unless
    // this changes with it.
    const char* label;
    const char* tooltip;
};
constexpr HelpRow kHelp[] = {
    {"Volume", "Adjust output volume without changing game speed."},
    {"Sample rate", "Choose the host audio output sample rate; game speed is unchanged."},
    {"High-quality SPU",
     "Enhanced audio processing where supported; audible differences can be subtle."},
    {"VSync", "Synchronize presentation with the display to reduce tearing. This does not "
              "increase game simulation speed."},
    {"Renderer",
     "Choose the graphics backend. OpenGL is needed for external texture replacements."},
    {"Internal resolution",
     "Choose the resolution used to draw the game; higher settings require more GPU work."},
    {"Dynamic resolution", "Allow internal resolution to decrease when the GPU cannot keep up."},
    {"Lowest resolution", "Lowest resolution permitted by dynamic resolution."},
    {"Antialiasing", "Smooth polygon edges; higher quality can require more GPU work."},
    {"FMV filtering",
     "Choose how original video frames are scaled. This does not add video detail."},
    {"Language", "Select the launcher interface language. The game's own language may be "
                 "selected separately."},
};

void dim_label(const char* label, const LumoTheme* theme) {
    ImGui::AlignTextToFramePadding();
    ImGui::PushStyleColor(ImGuiCol_Text, lumo_ui_colour(theme, 12));
    // Drawn unformatted, so a percent sign in a label is plain text.
    ImGui::TextUnformatted(label);
    ImGui::PopStyleColor();
}

// The id scope of a data text: its bytes, so that a "###" in it starts no new id.
void push_data_id(const char* text) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // Seeded with the enclosing id, so the same text in two scopes gives two ids. The caller owes
    // one PopID.
    ImGui::PushOverrideID(ImHashData(text, std::strlen(text), window->IDStack.back()));
}

// The text whole at a screen position, drawn and logged as the last item's label; the
// window's content grows to hold it.  As ImGui does, a label outside the view is drawn only
// while the frame is logged.
void data_label(ImVec2 at, const char* text) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImVec2 size = ImGui::CalcTextSize(text);
    // RenderText does not move the layout, so without this the scroll range would not reach the
    // end of a long text.
    window->DC.CursorMaxPos = ImMax(window->DC.CursorMaxPos, ImVec2(at.x + size.x, at.y + size.y));
    if (ImGui::IsItemVisible() || GImGui->LogEnabled) ImGui::RenderText(at, text, nullptr, false);
}

} // namespace

// An index out of range gives the text colour and a null theme the current one, so a caller always
// gets something to draw with.
ImVec4 lumo_ui_colour(const LumoTheme* theme, int index) {
    if (index < 0 || index >= kLumoThemeColourCount) index = kLumoColText;
    if (!theme) theme = current_theme();
    const LumoColour& c = theme->colours[index];
    return ImVec4(c.r, c.g, c.b, c.a);
}

// An index out of range gives 0, which leaves out the gap or rounding it was meant for.
float lumo_ui_metric(const LumoTheme* theme, int index) {
    if (index < 0 || index >= kLumoThemeMetricCount) return 0.0f;
    return (theme ? theme : current_theme())->metrics[index];
}

bool lumo_ui_scanlines(const LumoTheme* theme) {
    return (theme ? theme : current_theme())->scanlines != 0;
}

// Scales the alpha the colour already has: 0.5 with a factor of 0.5 gives 0.25. Results above 1
// are clamped when packed.
ImU32 lumo_ui_color_alpha(ImVec4 colour, float factor) {
    colour.w *= factor;
    return pack(colour);
}

void lumo_page_gradient_band(ImVec2 pos, ImVec2 size) {
    const LumoTheme* theme = current_theme();
    // The background list lies behind every window, so the band never covers a page.
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    const ImU32 c0 = pack(lumo_ui_colour(theme, 0));
    const ImU32 c1 = pack(lumo_ui_colour(theme, 1));
    // The gradient runs from c0 to c1 over the upper 42 percent and back to c0 below: a band 1000
    // high turns at 420.
    const float split = pos.y + 0.42f * size.y;
    const float right = pos.x + size.x;
    list->AddRectFilledMultiColor(pos, ImVec2(right, split), c0, c0, c1, c1);
    list->AddRectFilledMultiColor(ImVec2(pos.x, split), ImVec2(right, pos.y + size.y), c1, c1, c0,
                                  c0);
    const ImVec4 glow = lumo_ui_colour(theme, 7);
    const ImU32 top = lumo_ui_color_alpha(glow, 0.10f);
    const ImU32 clear = lumo_ui_color_alpha(glow, 0.0f);
    // The corner colours go clockwise from the top left, so the glow is strongest at the top edge
    // and gone after 90 pixels, or at the end of a lower band.
    list->AddRectFilledMultiColor(pos, ImVec2(right, pos.y + std::min(90.0f, size.y)), top, top,
                                  clear, clear);
    if (!lumo_ui_scanlines(theme)) return;
    // On the foreground list the lines lie over every window, the modals included.
    ImDrawList* front = ImGui::GetForegroundDrawList();
    const ImU32 line = pack(lumo_ui_colour(theme, 16));
    // One line every 3 pixels, each 1 pixel thick.
    for (float y = pos.y; y < pos.y + size.y; y += 3.0f)
        front->AddLine(ImVec2(pos.x, y), ImVec2(right, y), line, 1.0f);
}

// Draws the title one character at a time, because the wider letter spacing has to be added by
// hand.
void lumo_ui_section_header(const char* title) {
    const LumoTheme* theme = current_theme();
    const char* text = title ? title : "";
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float h = ImGui::GetFontSize();
    const ImU32 accent = pack(lumo_ui_colour(theme, 10));
    list->AddRectFilled(ImVec2(at.x, at.y + 0.12f * h), ImVec2(at.x + 3.0f, at.y + 0.9f * h),
                        accent, 1.5f);
    float x = at.x + 10.0f;
    float end = x;
    const size_t length = std::strlen(text);
    for (size_t i = 0; i < length;) {
        size_t next = i + 1;
        // Keeps the later bytes of a character with its first; a piece of one could not be drawn.
        while (next < length && continuation(static_cast<unsigned char>(text[next])))
            ++next;
        list->AddText(ImVec2(x, at.y), accent, text + i, text + next);
        end = x + ImGui::CalcTextSize(text + i, text + next).x;
        x = end + 2.2f;
        i = next;
    }
    // Reserves the space up to the last character, without the spacing after it. An empty title
    // still takes the accent bar and its 10 pixel margin.
    ImGui::Dummy(ImVec2(end - at.x, h));
    ImGui::Spacing();
}

// Draws the widest and faintest layer first, and the overlap makes the glow grow towards the edge.
// With 6 layers and strength 1 the outermost grows by 12 pixels at a factor of 0.1 / 6, the
// innermost by 2 at 0.1.
void lumo_ui_glow_rect(ImDrawList* list, ImVec2 min, ImVec2 max, float rounding, ImVec4 colour,
                       float strength, int layers) {
    if (!list || layers < 1) return;
    for (int i = layers; i >= 1; --i) {
        const float grow = 2.0f * static_cast<float>(i);
        const float factor =
            static_cast<float>(layers - i + 1) * (strength * 0.1f) / static_cast<float>(layers);
        list->AddRectFilled(ImVec2(min.x - grow, min.y - grow), ImVec2(max.x + grow, max.y + grow),
                            lumo_ui_color_alpha(colour, factor), rounding + grow);
    }
}

bool lumo_ui_card_button(const char* id, const char* label, ImVec2 size, bool enabled,
                         bool play_icon) {
    const LumoTheme* theme = current_theme();
    if (!enabled) ImGui::BeginDisabled();
    // This item supplies the input, the focus and the rectangle; all that is seen is painted
    // afterwards. The item queries below refer to the last item, so no other may come between.
    const bool pressed = ImGui::InvisibleButton(id, size);
    const bool hovered = enabled && ImGui::IsItemHovered();
    const bool focused = ImGui::IsItemFocused();
    if (!enabled) ImGui::EndDisabled();

    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    const float r = lumo_ui_metric(theme, kLumoMetricCardRounding);
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec4 glow = lumo_ui_colour(theme, 7);
    const ImVec4 card = lumo_ui_colour(theme, 8);
    lumo_ui_glow_rect(list, min, max, r, glow, hovered ? 1.6f : 1.0f, 6);
    list->AddRectFilled(min, max, pack(card), r);
    list->PushClipRect(min, max, true);
    list->AddRectFilledMultiColor(min, max, pack(glow), pack(glow), pack(card), pack(card));
    list->PopClipRect();
    list->AddRect(min, max, lumo_ui_color_alpha(glow, hovered ? 0.9f : 0.5f), r, 0, 1.0f);
    // The ring lies 2 pixels outside the card, and its rounding grows by the same amount to stay
    // parallel to the corner.
    if (focused)
        list->AddRect(ImVec2(min.x - 2, min.y - 2), ImVec2(max.x + 2, max.y + 2),
                      pack(lumo_ui_colour(theme, 15)), r + 2.0f, 0,
                      lumo_ui_metric(theme, kLumoMetricFocusRing));

    const char* text = label ? label : "";
    const ImVec2 text_size = ImGui::CalcTextSize(text);
    // The triangle is 11 wide with a gap of 10, and it is centred together with the text: in a
    // card 200 wide, a 79 wide text gives 21 + 79 = 100 and a left margin of 50.
    const float icon = play_icon ? 11.0f + 10.0f : 0.0f;
    const float left = min.x + (size.x - (icon + text_size.x)) * 0.5f;
    const float middle = min.y + size.y * 0.5f;
    const ImU32 ink = pack(lumo_ui_colour(theme, 9));
    if (play_icon) {
        const float half = 1.1f * 11.0f * 0.5f;
        list->AddTriangleFilled(ImVec2(left, middle - half), ImVec2(left + 11.0f, middle),
                                ImVec2(left, middle + half), ink);
    }
    // The label goes straight to the draw list, so "##" in it would be shown; the id is a
    // parameter of its own.
    list->AddText(ImVec2(left + icon, middle - text_size.y * 0.5f), ink, text);
    return pressed && enabled;
}

namespace {

// Also keeps a zero width or height away from the divisions in the scaling code.
bool has_image(const LumoTexture& t) { return t.id != 0 && t.width > 0 && t.height > 0; }

ImTextureID texture_id(const LumoTexture& t) {
    return reinterpret_cast<ImTextureID>(static_cast<intptr_t>(t.id));
}

ImVec2 fitted(const LumoTexture& t, float box_width, float box_height) {
    const float scale = std::min(box_width / static_cast<float>(t.width),
                                 box_height / static_cast<float>(t.height));
    return ImVec2(static_cast<float>(t.width) * scale, static_cast<float>(t.height) * scale);
}

} // namespace

void lumo_ui_texture_fit(const LumoTexture& texture, float box_width, float box_height) {
    if (!has_image(texture)) {
        // A missing image takes the whole box, while a present one takes only its fitted size.
        ImGui::Dummy(ImVec2(box_width, box_height));
        return;
    }
    ImGui::Image(texture_id(texture), fitted(texture, box_width, box_height));
}

// Without an image or a box nothing is submitted at all: no space is taken, and the last item
// stays the one before.
bool lumo_ui_fit_image_button(const LumoTexture& texture, float box_width, float box_height,
                              const char* id) {
    if (!has_image(texture) || box_width <= 0 || box_height <= 0) return false;
    const ImVec2 size = fitted(texture, box_width, box_height);
    // Centred across the box only; the image keeps the top of the line.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (box_width - size.x) * 0.5f);
    const bool pressed = ImGui::InvisibleButton(id, size);
    ImGui::GetWindowDrawList()->AddImage(texture_id(texture), ImGui::GetItemRectMin(),
                                         ImGui::GetItemRectMax());
    return pressed;
}

void lumo_ui_cover_image(const LumoTexture& texture, float box_height, float box_width) {
    const LumoTheme* theme = current_theme();
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    if (has_image(texture)) {
        // Fitted to the height first, then to the width if it is still too wide: 300 x 300 in a
        // box 150 high and 100 wide goes from 0.5 to a third, giving 100 x 100.
        float scale = box_height / static_cast<float>(texture.height);
        if (static_cast<float>(texture.width) * scale > box_width)
            scale = box_width / static_cast<float>(texture.width);
        const ImVec2 size(static_cast<float>(texture.width) * scale,
                          static_cast<float>(texture.height) * scale);
        const ImVec2 min(at.x + (box_width - size.x) * 0.5f, at.y);
        const ImVec2 max(min.x + size.x, min.y + size.y);
        list->AddImageRounded(texture_id(texture), min, max, ImVec2(0, 0), ImVec2(1, 1),
                              IM_COL32_WHITE, 4.0f);
        list->AddRect(min, max, pack(lumo_ui_colour(theme, 6)), 4.0f, 0, 1.0f);
        // Moved to the image's corner so that the item left behind has the image's own rectangle,
        // not the box's.
        ImGui::SetCursorScreenPos(ImVec2(min.x, at.y));
        ImGui::Dummy(size);
        return;
    }
    // A cartridge: the shell, its label with three contact bars, and the label's window.
    const float w = std::min(box_width, 0.72f * box_height);
    const float h = box_height;
    const ImVec2 min(at.x + (box_width - w) * 0.5f, at.y);
    list->AddRectFilled(min, ImVec2(min.x + w, min.y + h), pack(lumo_ui_colour(theme, 3)), 6.0f);
    list->AddRect(min, ImVec2(min.x + w, min.y + h), pack(lumo_ui_colour(theme, 6)), 6.0f, 0, 1.0f);
    // The label and everything on it are fractions of the shell's width, so the drawing scales as
    // one.
    const float lw = 0.52f * w;
    const float lh = 1.04f * lw;
    const ImVec2 label(min.x + (w - lw) * 0.5f, min.y + (h - lh) * 0.5f);
    list->AddRectFilled(label, ImVec2(label.x + lw, label.y + lh), pack(lumo_ui_colour(theme, 8)),
                        0.1f * lw);
    // Each bar is 0.12 of the label wide and begins slightly above the label's top edge.
    for (const float from : {0.2f, 0.44f, 0.68f})
        list->AddRectFilled(ImVec2(label.x + from * lw, label.y - 0.05f * lh),
                            ImVec2(label.x + (from + 0.12f) * lw, label.y + 0.1f * lh),
                            pack(lumo_ui_colour(theme, 7)), 0.03f * lw);
    list->AddRectFilled(ImVec2(label.x + 0.16f * lw, label.y + 0.3f * lh),
                        ImVec2(label.x + lw - 0.16f * lw, label.y + lh - 0.16f * lh),
                        pack(lumo_ui_colour(theme, 2)), 0.04f * lw);
    ImGui::SetCursorScreenPos(min);
    // Covers the shell alone; in a wider box the margins beside it are not part of the item.
    ImGui::Dummy(ImVec2(w, h));
}

// Draws an arrow pointing down into an open tray. Only an enabled button has an id; a disabled one
// is a plain spacer that cannot be pressed but still reports hovering for its tooltip.
bool lumo_ui_icon_button(const char* id, float size, bool enabled, const LumoTheme* theme,
                         const char* tooltip) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    bool pressed = false;
    bool hovered = false;
    ImVec4 ink;
    if (enabled) {
        pressed = ImGui::InvisibleButton(id, ImVec2(size, size));
        hovered = ImGui::IsItemHovered();
        ink = lumo_ui_colour(theme, hovered ? 7 : 11);
    } else {
        ImGui::Dummy(ImVec2(size, size));
        hovered = ImGui::IsItemHovered();
        ink = lumo_ui_colour(theme, 12);
        ink.w *= 0.45f;
    }
    ImDrawList* list = ImGui::GetWindowDrawList();
    if (enabled && hovered)
        list->AddRectFilled(at, ImVec2(at.x + size, at.y + size), lumo_ui_color_alpha(ink, 0.14f),
                            0.2f * size);
    // The shape is laid out around the centre in fractions of the size. At 40 pixels g is 12 and f
    // is 9.6: the shaft runs from 12 above the centre to 4.2 below, the head ends 7.44 below and
    // the tray 9.6 below.
    const float cx = at.x + size * 0.5f;
    const float cy = at.y + size * 0.5f;
    const float g = 0.3f * size;
    const float f = 0.24f * size;
    // Never thinner than a pixel, so small icons stay visible.
    const float thick = std::max(1.0f, 0.09f * size);
    const ImU32 colour = pack(ink);
    list->AddLine(ImVec2(cx, cy - g), ImVec2(cx, cy + 0.35f * g), colour, thick);
    list->AddTriangleFilled(ImVec2(cx - f, cy + 0.05f * g), ImVec2(cx + f, cy + 0.05f * g),
                            ImVec2(cx, cy + 0.62f * g), colour);
    const float half = 1.35f * f;
    const float bottom = cy + 0.8f * g;
    const float top = cy + 0.42f * g;
    list->AddLine(ImVec2(cx - half, bottom), ImVec2(cx + half, bottom), colour, thick);
    list->AddLine(ImVec2(cx - half, bottom), ImVec2(cx - half, top), colour, thick);
    list->AddLine(ImVec2(cx + half, bottom), ImVec2(cx + half, top), colour, thick);
    if (hovered && tooltip && tooltip[0]) ImGui::SetTooltip("%s", tooltip);
    return pressed;
}

// Lays buttons out in rows that break where the next one does not fit. The caller sets the flag to
// true before the first button and passes it on; with a null flag the button goes where the cursor
// is.
bool lumo_ui_wrap_button(const char* label, bool enabled, bool* first_in_row, float max_width) {
    const ImGuiStyle& style = ImGui::GetStyle();
    // Measured without anything after "##", as the button shows it, and capped at the given
    // maximum.
    const float width = std::min(
        ImGui::CalcTextSize(label, nullptr, true).x + 2.0f * style.FramePadding.x, max_width);
    if (first_in_row && !*first_in_row) {
        // The room left can only be read after moving behind the previous button. With 80 left and
        // a button of 100, the line is then broken.
        ImGui::SameLine();
        if (ImGui::GetContentRegionAvail().x < width) ImGui::NewLine();
    }
    if (first_in_row) *first_in_row = false;
    ImGui::BeginDisabled(!enabled);
    const bool pressed = ImGui::Button(label, ImVec2(width, 0));
    ImGui::EndDisabled();
    return pressed && enabled;
}

// The tick or cross is made of lines, so it needs no glyph in the font, and it takes a square as
// high as the text.
void lumo_ui_status_mark(bool good, const LumoTheme* theme) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float h = ImGui::GetFontSize();
    const float c = at.y + 0.5f * h;
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImU32 colour = pack(lumo_ui_colour(theme, good ? 13 : 14));
    if (good) {
        const ImVec2 points[3] = {ImVec2(at.x + 0.16f * h, c),
                                  ImVec2(at.x + 0.4f * h, c + 0.26f * h),
                                  ImVec2(at.x + 0.84f * h, c - 0.26f * h)};
        list->AddPolyline(points, 3, colour, 0, 2.0f);
    } else {
        list->AddLine(ImVec2(at.x + 0.22f * h, c - 0.24f * h),
                      ImVec2(at.x + 0.78f * h, c + 0.24f * h), colour, 2.0f);
        list->AddLine(ImVec2(at.x + 0.22f * h, c + 0.24f * h),
                      ImVec2(at.x + 0.78f * h, c - 0.24f * h), colour, 2.0f);
    }
    ImGui::Dummy(ImVec2(h, h));
}

// A row of 40 and an item of 20 move the cursor down by 10; an item higher than the row moves it
// up.
void lumo_np_center_cursor(float row_height, float item_height) {
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (row_height - item_height) * 0.5f);
}

void lumo_ui_setting_label(const char* label, const LumoTheme* theme, float label_width) {
    // Taken before the label is drawn, so values in one column line up whatever the length of
    // their labels.
    const float left = ImGui::GetCursorScreenPos().x;
    dim_label(label ? label : "", theme);
    if (label_width > 0) {
        ImGui::SameLine();
        ImGui::SetCursorScreenPos(ImVec2(left + label_width, ImGui::GetCursorScreenPos().y));
    } else {
        ImGui::SameLine(0, lumo_ui_metric(theme, kLumoMetricColumnGap));
    }
}

void lumo_ui_wrapped_tooltip(const char* text, float wrap_x) {
    ImGui::BeginTooltip();
    // The wrap position belongs to the current window, so it is pushed and popped inside the
    // tooltip.
    ImGui::PushTextWrapPos(wrap_x);
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

// Null for a null or unknown label, which callers take as no tooltip.
const char* lumo_ui_setting_help_text(const char* label) {
    if (!label) return nullptr;
    for (const HelpRow& row : kHelp)
        if (std::strcmp(row.label, label) == 0) return row.tooltip;
    return nullptr;
}

void lumo_ui_setting_help(const char* label, const LumoTheme* theme, float value_width) {
    dim_label(label ? label : "", theme);
    const char* help = lumo_ui_setting_help_text(label);
    if (help && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", help);
    const float label_end = ImGui::GetItemRectMax().x;
    ImGui::SameLine();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float right = at.x + ImGui::GetContentRegionAvail().x;
    // Right-aligns the value but keeps it off the label: with the edge at 600 and a width of 150
    // it starts at 450, yet after a label ending at 460 with a gap of 12 it starts at 472.
    const float x =
        std::max(right - value_width, label_end + lumo_ui_metric(theme, kLumoMetricColumnGap));
    ImGui::SetCursorScreenPos(ImVec2(x, at.y));
}

// To be called while the cursor is still at the start of the row, since the room is what remains
// there less the label and the gap.
float lumo_ui_value_width(const char* label, const LumoTheme* theme, float content_width,
                          bool with_arrow) {
    const ImGuiStyle& style = ImGui::GetStyle();
    float width = std::max(150.0f, content_width + 2.0f * style.FramePadding.x +
                                       (with_arrow ? ImGui::GetFrameHeight() : 0.0f));
    const float room = ImGui::GetContentRegionAvail().x -
                       ImGui::CalcTextSize(label ? label : "").x -
                       lumo_ui_metric(theme, kLumoMetricColumnGap);
    // Shrinks to the room but not below 150: a width of 300 becomes 220 in a room of 220, and 150
    // in a room of 100.
    if (width > room) width = std::max(150.0f, room);
    return width;
}

// Changes nothing itself: it returns the picked value, or the current one when nothing was picked,
// and the caller applies it.
int32_t lumo_ui_choice_row(const char* label, const LumoTheme* theme, const char* combo_id,
                           const LumoChoiceItem* items, int count, int32_t current) {
    const char* shown = "";
    float widest = 0;
    for (int i = 0; items && i < count; ++i) {
        // A current value that is not among the items leaves the preview empty and is returned
        // unchanged.
        if (items[i].value == current) shown = items[i].label ? items[i].label : "";
        lumo_ui_widest_text(items[i].label, &widest);
    }
    const float width = lumo_ui_value_width(label, theme, widest, true);
    lumo_ui_setting_help(label, theme, width);
    ImGui::SetNextItemWidth(width);
    int32_t result = current;
    if (ImGui::BeginCombo(combo_id, shown)) {
        for (int i = 0; items && i < count; ++i) {
            // The index as id keeps items with equal labels apart.
            ImGui::PushID(i);
            const bool marked = items[i].value == current;
            if (ImGui::Selectable(items[i].label ? items[i].label : "", marked))
                result = items[i].value;
            if (marked) ImGui::SetItemDefaultFocus();
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    return result;
}

bool lumo_ui_data_selectable(const char* text, bool selected, ImVec2 size) {
    // A skipped window submits no item, and the rectangle read below would belong to an earlier
    // one.
    if (ImGui::GetCurrentWindow()->SkipItems) return false;
    push_data_id(text);
    const bool pressed = ImGui::Selectable("##data", selected, 0, size);
    ImGui::PopID();
    // Where the row's own label would start: inside the half item spacing it pads itself with.
    const ImVec2 spacing = ImGui::GetStyle().ItemSpacing;
    const ImVec2 min = ImGui::GetItemRectMin();
    data_label(ImVec2(min.x + std::floor(spacing.x * 0.5f), min.y + std::floor(spacing.y * 0.5f)),
               text);
    return pressed;
}

bool lumo_ui_data_checkbox(const char* text, bool* on) {
    push_data_id(text);
    // The group makes the box and its text one item for whatever the caller asks about it next.
    ImGui::BeginGroup();
    bool changed = ImGui::Checkbox("##data", on);
    ImGui::SameLine(0.0f, ImGui::GetStyle().ItemInnerSpacing.x);
    // Zero wraps at the edge of the content region, which the checkbox's own label would not do.
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
    // The text is an item of its own, so a click on it has to flip the value here. The box handles
    // its own clicks, and one click cannot hit both.
    if (ImGui::IsItemClicked()) {
        *on = !*on;
        changed = true;
    }
    ImGui::EndGroup();
    ImGui::PopID();
    return changed;
}

bool lumo_ui_data_header(const char* text, ImGuiTreeNodeFlags flags) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    // Where the header's own label would start: after the arrow, on the frame's text line.
    const ImGuiStyle& style = ImGui::GetStyle();
    // Worked out before the header moves the cursor. With a font of 13 and a padding of 4 the text
    // starts 13 + 12 = 25 pixels in.
    const ImVec2 at(window->DC.CursorPos.x + ImGui::GetFontSize() + style.FramePadding.x * 3,
                    window->DC.CursorPos.y +
                        std::max(style.FramePadding.y, window->DC.CurrLineTextBaseOffset));
    push_data_id(text);
    const bool open = ImGui::CollapsingHeader("##data", flags);
    ImGui::PopID();
    data_label(at, text);
    return open;
}

// Belongs right after the combo it fills, while that is still the last item. The end call is due
// only when the begin call succeeded.
void lumo_ui_data_combo_preview(const char* text) {
    if (!ImGui::BeginComboPreview()) return;
    ImGui::RenderText(ImGui::GetCursorScreenPos(), text, nullptr, false);
    ImGui::EndComboPreview();
}

// Uses the height measured in the frame before, so the child follows a change of content one frame
// late. The first frame gets 1 pixel, because ImGui takes a height of 0 to mean all the remaining
// space.
void lumo_ui_begin_fit_child(const char* id, float width, bool border, ImGuiWindowFlags flags) {
    const ImGuiID key = ImGui::GetID(id);
    const float height = ImGui::GetStateStorage()->GetFloat(key, 0.0f);
    ImGui::BeginChild(id, ImVec2(width, height > 0 ? height : 1.0f), border,
                      flags | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
}

void lumo_ui_end_fit_child() {
    ImGuiWindow* child = ImGui::GetCurrentWindow();
    // From the child's top to its lowest content plus the bottom padding: a top at 100, content
    // down to 140 and a padding of 8 give 48. Read before EndChild, which makes the parent current
    // again.
    const float height = child->DC.CursorMaxPos.y - child->Pos.y + child->WindowPadding.y;
    const ImGuiID key = child->ChildId;
    ImGui::EndChild();
    // Stored in the parent under the child's id, the same place and key the begin call reads.
    ImGui::GetStateStorage()->SetFloat(key, std::max(1.0f, height));
}

// A fraction below 0 means the progress is unknown; its size then serves as a running time, so the
// caller has to keep changing it for the bar to move.
void lumo_ui_progress_bar(float fraction, ImVec2 size) {
    if (fraction >= 0) {
        ImGui::ProgressBar(fraction, size, "");
        return;
    }
    // ImGui 1.86 has no moving bar: a third of the width sweeps across, clipped to the frame.
    ImGui::ProgressBar(0.0f, size, "");
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    const float width = max.x - min.x;
    // Runs from -0.3 up to 1, so the bar enters from the left and leaves on the right. A fraction
    // of -1 gives 0.8 - 0.3 = 0.5, a bar from half to 0.8 of the width.
    const float phase = std::fmod(-fraction * 0.8f, 1.3f) - 0.3f;
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->PushClipRect(min, max, true);
    list->AddRectFilled(
        ImVec2(min.x + phase * width, min.y), ImVec2(min.x + (phase + 0.3f) * width, max.y),
        ImGui::GetColorU32(ImGuiCol_PlotHistogram), ImGui::GetStyle().FrameRounding);
    list->PopClipRect();
}

// Only ever raises the value, so the caller starts it at 0 and passes every text through.
void lumo_ui_widest_text(const char* text, float* widest) {
    if (!widest) return;
    *widest = std::max(*widest, ImGui::CalcTextSize(text ? text : "").x);
}

void lumo_ui_ellipsize_left(const char* text, float width, char* out, size_t size) {
    if (!out || size == 0) return;
    const char* whole = text ? text : "";
    if (fits(whole, width)) {
        text_copy_utf8(out, size, whole);
        return;
    }
    const size_t length = std::strlen(whole);
    const size_t mark = std::strlen(kEllipsis);
    char candidate[kLeftCandidateLimit + 1];
    std::memcpy(candidate, kEllipsis, mark);
    // Cuts one more character from the start each time, so the first candidate that fits is the
    // longest.
    for (size_t skip = 1; skip < length; ++skip) {
        // Only cuts at a character's first byte: a cut inside one would leave a broken tail.
        if (continuation(static_cast<unsigned char>(whole[skip]))) continue;
        // Leaves room for the 3 bytes of the ellipsis: at most 317 bytes follow it, and the
        // terminator still fits in the 321.
        const size_t keep = text_utf8_fit(whole + skip, kLeftCandidateLimit - mark);
        std::memcpy(candidate + mark, whole + skip, keep);
        candidate[mark + keep] = '\0';
        if (fits(candidate, width)) {
            text_copy_utf8(out, size, candidate);
            return;
        }
    }
    // Not even the last character fits beside the ellipsis, so it stands alone, whatever its
    // width.
    text_copy_utf8(out, size, kEllipsis);
}

std::string lumo_ui_ellipsize(const char* text, float width) {
    std::string result = text ? text : "";
    if (fits(result.c_str(), width)) return result;
    while (!result.empty()) {
        // Steps back to the first byte of the last character: in "a" followed by C3 A9 it goes
        // from 2 to 1, and both bytes are erased.
        size_t end = result.size() - 1;
        while (end > 0 && continuation(static_cast<unsigned char>(result[end])))
            --end;
        result.erase(end);
        // Measured with the dots, as they are part of what is shown. If nothing fits, the dots are
        // returned alone.
        if (fits((result + "...").c_str(), width)) break;
    }
    return result + "...";
}

// Changes A to Z only, whatever the locale, so the bytes of UTF-8 characters pass through
// untouched. Null gives an empty text.
std::string lumo_str_lower(const char* text) {
    std::string result = text ? text : "";
    for (char& c : result)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return result;
}
