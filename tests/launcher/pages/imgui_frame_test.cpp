#include "tests/support/imgui_frame.h"

#include <gtest/gtest.h>

// The headless context the page tests draw in: a new window settles its size in its first
// frame, and a button then reports a press and release of the mouse over it.
TEST(ImGuiFrame, ButtonTakesAClick) {
    ImGuiFrame ui;
    int clicks = 0;
    ImVec2 centre;
    auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::Begin("##page");
        if (ImGui::Button("Press")) ++clicks;
        centre = ImVec2((ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) / 2,
                        (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2);
        ImGui::End();
    };
    ui.frame(draw);
    ui.frame(draw);
    ui.io().MousePos = centre;
    ui.io().MouseDown[0] = true;
    ui.frame(draw);
    ui.io().MouseDown[0] = false;
    ui.frame(draw);
    EXPECT_EQ(clicks, 1);
}
