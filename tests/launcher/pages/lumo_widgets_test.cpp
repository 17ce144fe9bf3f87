/*
 * Draws the launcher's shared widgets in test frames of ImGui and checks what comes back: returned
 * strings, item rectangles, vertex counts, open windows and logged text. Interaction tests keep
 * their drawing in one lambda that is handed both to the frame and to the click and hover helpers,
 * because an immediate-mode widget exists only while it is being drawn. The lambda writes its
 * results into captured locals, which the test reads once the frames have run. A plain frame comes
 * before a click or hover, so that the target already has a place on screen.
 */
#include "launcher/pages/lumo_widgets.h"

#include "launcher/lumo_textures.h"
#include "page_driver.h"
#include "services/text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Every byte of the text belongs to a whole UTF-8 character.
bool whole_characters(const std::string& text) {
    // The limit is the text's own size, so the check passes when nothing had to be dropped from
    // the end; an empty text passes as 0 == 0.
    return text_utf8_fit(text.c_str(), text.size()) == text.size();
}

// Measures with ImGui's current font, so a frame must have been begun before the call. By default
// the characters after "##" are counted too.
float width_of(const char* text) { return ImGui::CalcTextSize(text).x; }

} // namespace

TEST(LumoWidgets, ShorteningKeepsWholeCharactersAndFits) {
    ImGuiFrame ui;
    ui.frame([] {
        struct Case {
            const char* text;
            float width_in_chars; // in widths of "a"
        };
        // The texts mix characters of one, two, three and four bytes, so a cut at an arbitrary
        // byte would split one of them. The empty text fits in any width, and "abc" at width 0 has
        // no room even for the dots.
        const Case cases[] = {
            {"short", 40},
            {"a rather long launcher label", 10},
            {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 5}, // eight é
            {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE5\x90\x8D\xE5\x89\x8D", 4},
            {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80x", 3},
            {"", 2},
            {"abc", 0},
        };
        const float unit = width_of("a");
        for (const Case& c : cases) {
            const float width = c.width_in_chars * unit;
            SCOPED_TRACE(c.text);
            const std::string end_cut = lumo_ui_ellipsize(c.text, width);
            EXPECT_TRUE(whole_characters(end_cut));
            // A text exactly as wide as its space counts as fitting and must come back unchanged.
            if (width_of(c.text) <= width) {
                EXPECT_EQ(end_cut, c.text);
            } else {
                // The sizes are unsigned, so size() - 3 would wrap on a shorter result and substr
                // would throw. The ASSERT returns from the lambda and so skips the remaining cases
                // as well.
                ASSERT_GE(end_cut.size(), 3u);
                EXPECT_EQ(end_cut.substr(end_cut.size() - 3), "...");
                // Searching backwards from position 0 can match at the start alone, so this tests
                // for a prefix. An empty prefix matches too, which covers a result of bare dots.
                EXPECT_EQ(std::string(c.text).rfind(end_cut.substr(0, end_cut.size() - 3), 0), 0u);
                // Bare dots are the smallest cut there is and may be wider than the space, as with
                // "abc" at width 0, so their width is not checked.
                if (end_cut != "...") {
                    EXPECT_LE(width_of(end_cut.c_str()), width);
                }
            }

            // The longest case is 28 bytes, so the width and not this buffer decides where the
            // text is cut.
            char start_cut[64];
            lumo_ui_ellipsize_left(c.text, width, start_cut, sizeof start_cut);
            EXPECT_TRUE(whole_characters(start_cut));
            if (width_of(c.text) <= width) {
                EXPECT_STREQ(start_cut, c.text);
            } else {
                // Here the mark is the single ellipsis character of three bytes, not the three
                // dots of the end cut; what follows those bytes is the kept tail.
                EXPECT_EQ(std::strncmp(start_cut, "\xE2\x80\xA6", 3), 0);
                const std::string tail = start_cut + 3;
                const std::string whole = c.text;
                EXPECT_EQ(whole.compare(whole.size() - tail.size(), tail.size(), tail), 0);
            }
        }
    });
}

TEST(LumoWidgets, LeftShorteningKeepsThePathsEnd) {
    ImGuiFrame ui;
    ui.frame([] {
        const char* path = "/home/player/games/super/long/folder/names/Glimmerfen (USA).sfc";
        char out[128];
        // The room is the file name plus four dots, which leaves space for the mark while the
        // folders have to go.
        lumo_ui_ellipsize_left(path, width_of("Glimmerfen (USA).sfc") + width_of("...."), out,
                               sizeof out);
        const std::string cut = out;
        EXPECT_EQ(cut.rfind("\xE2\x80\xA6", 0), 0u);
        // The file name is 20 bytes long.
        EXPECT_EQ(cut.substr(cut.size() - 20), "Glimmerfen (USA).sfc");
        EXPECT_LT(cut.size(), std::strlen(path));
        // A buffer too small for the cut text still ends within itself on a whole character.
        char tiny[5];
        lumo_ui_ellipsize_left(path, 60, tiny, sizeof tiny);
        EXPECT_TRUE(whole_characters(tiny));
        // One pixel is too narrow for any of the path, and the mark still comes back alone.
        lumo_ui_ellipsize_left(path, 1, out, sizeof out);
        EXPECT_STREQ(out, "\xE2\x80\xA6");
    });
}

TEST(LumoWidgets, LowerCaseIsByteByByte) {
    // The two bytes of the accented capital pass through unchanged; its small form would end in
    // \xA9.
    EXPECT_EQ(lumo_str_lower("Super NINTENDO \xC3\x89"), "super nintendo \xC3\x89");
    EXPECT_EQ(lumo_str_lower(nullptr), "");
}

TEST(LumoWidgets, HelpTooltipsMatchTheLabelExactly) {
    EXPECT_STREQ(lumo_ui_setting_help_text("Volume"),
                 "Adjust output volume without changing game speed.");
    EXPECT_STREQ(lumo_ui_setting_help_text("VSync"),
                 "Synchronize presentation with the display to reduce tearing. This does not "
                 "increase game simulation speed.");
    EXPECT_STREQ(lumo_ui_setting_help_text("Language"),
                 "Select the launcher interface language. The game's own language may be "
                 "selected separately.");
    // A different case or a trailing space is already another label. The cast gives the braced
    // list a single element type, which a bare nullptr would prevent.
    for (const char* none :
         {"volume", "Volume ", "Aspect ratio", "", static_cast<const char*>(nullptr)})
        EXPECT_EQ(lumo_ui_setting_help_text(none), nullptr) << (none ? none : "(null)");

    // Hovering the label shows the help; a label without help shows nothing.
    for (const char* label : {"Volume", "volume"}) {
        // A new frame object for each label keeps the first label's hover from reaching the
        // second.
        ImGuiFrame ui;
        auto draw = [&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(600, 200));
            ImGui::Begin("##row", nullptr, ImGuiWindowFlags_NoTitleBar);
            lumo_ui_setting_help(label, nullptr, 150);
            ImGui::Button("value", ImVec2(150, 0));
            ImGui::End();
        };
        ui.frame(draw);
        page_hover(ui, ImVec2(12, 14), draw);
        EXPECT_EQ(page_tooltip_shown(), std::strcmp(label, "Volume") == 0) << label;
    }
}

TEST(LumoWidgets, ChoiceRowKeepsAnUnmatchedValueUntilAPick) {
    ImGuiFrame ui;
    const LumoChoiceItem items[] = {{32000, "32000 Hz"}, {44100, "44100 Hz"}, {48000, "48000 Hz"}};
    int32_t value = 12345;
    ImVec2 combo_centre;
    auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(600, 300));
        ImGui::Begin("##row", nullptr, ImGuiWindowFlags_NoTitleBar);
        // The result goes back in as the next frame's value, so a row that replaced the unmatched
        // 12345 would show it within the three frames below.
        value = lumo_ui_choice_row("Sample rate", nullptr, "##rate", items, 3, value);
        combo_centre = ImVec2((ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) / 2,
                              (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2);
        ImGui::End();
    };
    for (int i = 0; i < 3; ++i)
        ui.frame(draw);
    EXPECT_EQ(value, 12345);
    page_click(ui, combo_centre, draw);
    // The click opens the list; these frames give its popup time to appear and take its size
    // before its position is used.
    ui.frame(draw);
    ui.frame(draw);
    ImGuiWindow* popup = page_window("##Combo_");
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(value, 12345);
    // The second item of the open list.
    const float line = ImGui::GetTextLineHeight() + ImGui::GetStyle().ItemSpacing.y;
    // Rows are one line apart, so the first covers 0 to 1 and the second 1 to 2 lines below the
    // padding; 1.5 is the middle of the second.
    const ImVec2 second(popup->Pos.x + popup->Size.x / 2,
                        popup->Pos.y + popup->WindowPadding.y + line * 1.5f);
    page_click(ui, second, draw);
    EXPECT_EQ(value, 44100);
}

TEST(LumoWidgets, DisabledCardButtonNeverPressesButKeepsItsFocusRing) {
    for (const bool enabled : {true, false}) {
        ImGuiFrame ui;
        int presses = 0;
        int vertices = 0;
        bool focus = false;
        auto draw = [&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 200));
            ImGui::Begin("##card", nullptr, ImGuiWindowFlags_NoTitleBar);
            ImGui::SetCursorScreenPos(ImVec2(50, 50));
            if (lumo_ui_card_button("##play", "PLAY", ImVec2(210, 46), enabled, true)) ++presses;
            // Must follow the button directly, since GetItemID names the last item drawn.
            if (focus) ImGui::SetFocusID(ImGui::GetItemID(), ImGui::GetCurrentWindow());
            vertices = ImGui::GetWindowDrawList()->VtxBuffer.Size;
            ImGui::End();
        };
        ui.frame(draw);
        const int plain = vertices;
        // The button's centre: 50 + 210 / 2 = 155 and 50 + 46 / 2 = 73.
        page_click(ui, ImVec2(155, 73), draw);
        EXPECT_EQ(presses, enabled ? 1 : 0) << enabled;
        // With the mouse moved away, a hover effect cannot add to the vertex count compared below.
        ui.io().MousePos = ImVec2(-100, -100);
        focus = true;
        // The first frame sets the focus after the button has been drawn, so the second is the one
        // that can show the ring.
        ui.frame(draw);
        ui.frame(draw);
        EXPECT_GT(vertices, plain) << "focus ring, enabled " << enabled;
    }
}

TEST(LumoWidgets, FitChildTakesItsContentsHeightFromTheLastFrame) {
    ImGuiFrame ui;
    float height = 0;
    auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 600));
        ImGui::Begin("##page", nullptr, ImGuiWindowFlags_NoTitleBar);
        lumo_ui_begin_fit_child("fit", 0, true);
        ImGui::Button("tall", ImVec2(100, 120));
        lumo_ui_end_fit_child();
        height = ImGui::GetItemRectSize().y;
        ImGui::End();
    };
    ui.frame(draw);
    // The first frame measures the contents and the second uses that height: 120 for the button
    // plus the padding above and below, so 136 with a padding of 8.
    ui.frame(draw);
    const ImGuiStyle& style = ImGui::GetStyle();
    EXPECT_FLOAT_EQ(height, 120 + 2 * style.WindowPadding.y);
}

TEST(LumoWidgets, ImagesFitTheirBoxAndNoImageGivesNothingToPress) {
    ImGuiFrame ui;
    struct Case {
        LumoTexture texture;
        ImVec2 fitted; // lumo_ui_texture_fit in a 200 x 100 box
        bool pressable;
    };
    // A 400 x 100 image is scaled by the smaller of 200 / 400 and 100 / 100, giving 200 x 50. The
    // 50 x 100 image already has the box's height and keeps its size. Without a texture or a width
    // the whole box is still taken up, so the layout stays put.
    const Case cases[] = {
        {{7, 400, 100}, ImVec2(200, 50), true},
        {{7, 50, 100}, ImVec2(50, 100), true},
        {{0, 400, 100}, ImVec2(200, 100), false}, // no GL texture: an empty box
        {{7, 0, 100}, ImVec2(200, 100), false},
    };
    for (const Case& c : cases) {
        ImVec2 size;
        int presses = 0;
        ImVec2 centre(-1, -1);
        auto draw = [&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(600, 400));
            ImGui::Begin("##images", nullptr, ImGuiWindowFlags_NoTitleBar);
            lumo_ui_texture_fit(c.texture, 200, 100);
            size = ImGui::GetItemRectSize();
            ImGui::SetCursorScreenPos(ImVec2(50, 200));
            if (lumo_ui_fit_image_button(c.texture, 200, 100, "##image")) ++presses;
            // Halfway across the button's box, which starts at (50, 200), and 25 below its top.
            // For the 50 x 100 image this is more than 50 from the left edge, so a press area
            // hugging that edge would miss it.
            centre = ImVec2(150, 225);
            ImGui::End();
        };
        ui.frame(draw);
        page_click(ui, centre, draw);
        EXPECT_FLOAT_EQ(size.x, c.fitted.x);
        EXPECT_FLOAT_EQ(size.y, c.fitted.y);
        EXPECT_EQ(presses, c.pressable ? 1 : 0) << c.texture.width;
    }
}

// Data texts keep their "##" and "###" on screen and ids of their own: two headers whose
// names share what follows "###" open and close apart, and a check box's text switches it.
TEST(LumoWidgets, DataLabelsShowTheirTextWholeAndKeepIdsOfTheirOwn) {
    ImGuiFrame ui;
    bool open[2] = {}, on = false;
    ImRect header, check;
    auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 300));
        ImGui::Begin("##data", nullptr, ImGuiWindowFlags_NoTitleBar);
        open[0] = lumo_ui_data_header("Light###part", ImGuiTreeNodeFlags_DefaultOpen);
        header = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        open[1] = lumo_ui_data_header("Sound###part", ImGuiTreeNodeFlags_DefaultOpen);
        lumo_ui_data_checkbox("Vivid ## skies", &on);
        check = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        ImGui::End();
    };
    ui.frame(draw);
    ui.frame([&] {
        // The log collects the text as it is drawn, so it has to start and finish around the
        // drawing within one frame.
        ImGui::LogToClipboard();
        draw();
        ImGui::LogFinish();
    });
    const std::string text = ImGui::GetClipboardText();
    for (const char* whole : {"Light###part", "Sound###part", "Vivid ## skies"})
        EXPECT_NE(text.find(whole), std::string::npos) << whole << "\n" << text;

    // In a plain ImGui label "###" restarts the id, so both headers would share one and this click
    // would not leave the second alone.
    page_click(ui, header.GetCenter(), draw);
    EXPECT_FALSE(open[0]);
    EXPECT_TRUE(open[1]);
    EXPECT_GT(check.GetWidth(), width_of("Vivid ## skies"));
    // Four pixels inside the right edge is the text and four inside the left edge is the box; both
    // must switch the same value.
    page_click(ui, ImVec2(check.Max.x - 4, check.GetCenter().y), draw); // on the text
    EXPECT_TRUE(on);
    page_click(ui, ImVec2(check.Min.x + 4, check.GetCenter().y), draw); // on the box
    EXPECT_FALSE(on);
}
