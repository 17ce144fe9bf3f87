// The script's synthesised input as ImGui's SDL2 back end sees it in a real window.
#include "launcher_window.h"

#include <string>

namespace {

TEST_F(LauncherWindowTest, TextReachesTheFocusedField) {
    // Longer than one SDL2 text event, with characters of two and three bytes.
    const std::string text = "Glimmerfen \xC3\xA9t\xC3\xA9 \xE2\x98\x85 ready to play now";
    script(("wait:1;text:" + text).c_str());
    char field[128] = "";
    for (int i = 0; i < 6; ++i) {
        frame([&] {
            if (i == 0) ImGui::SetKeyboardFocusHere();
            ImGui::InputText("##name", field, sizeof field);
        });
    }
    EXPECT_EQ(std::string(field), text);
}

TEST_F(LauncherWindowTest, ClickPressesTheButtonUnderIt) {
    script("wait:1;click:160,120;wait:2;click:400,400");
    int pressed = 0;
    for (int i = 0; i < 8; ++i) {
        frame([&] {
            ImGui::SetCursorPos(ImVec2(100, 100));
            if (ImGui::Button("Press", ImVec2(120, 40))) ++pressed;
        });
    }
    EXPECT_EQ(pressed, 1);
}

TEST_F(LauncherWindowTest, RightClickOpensTheMenuOfTheItemUnderIt) {
    script("wait:1;click:160,120;wait:2;rclick:160,120;wait:2");
    int menu_frames = 0, pressed = 0;
    for (int i = 0; i < 12; ++i) {
        frame([&] {
            ImGui::SetCursorPos(ImVec2(100, 100));
            if (ImGui::Button("Press", ImVec2(120, 40))) ++pressed;
            if (ImGui::BeginPopupContextItem("##menu")) {
                ++menu_frames;
                ImGui::EndPopup();
            }
        });
    }
    EXPECT_EQ(pressed, 1); // the right click is no press
    EXPECT_GT(menu_frames, 0);
}

TEST_F(LauncherWindowTest, ReturnActivatesTheFocusedButton) {
    // The first Down puts the nav cursor on the first button, the second moves it on.
    script("wait:1;key:Down;wait:1;key:Down;wait:1;key:Return;wait:2");
    int first = 0, second = 0;
    for (int i = 0; i < 12; ++i) {
        frame([&] {
            if (ImGui::Button("First")) ++first;
            if (ImGui::Button("Second")) ++second;
        });
    }
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

} // namespace
