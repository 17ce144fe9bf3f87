#include "launcher/imgui_compat.h"
#include "tests/support/imgui_frame.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>

namespace {

// Two buttons side by side, the second one disabled; records which one asked for its
// tooltip this frame.
struct TwoButtons {
    ImVec2 centre[2];
    bool shown[2] = {false, false};
    bool disabled_without_flag = false;

    void draw() {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 200));
        ImGui::Begin("##page", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::Button("First", ImVec2(100, 30));
        shown[0] = lumo_imgui_tooltip_hovered();
        centre[0] = mid();
        ImGui::SameLine();
        ImGui::BeginDisabled();
        ImGui::Button("Second", ImVec2(100, 30));
        ImGui::EndDisabled();
        shown[1] = lumo_imgui_tooltip_hovered(ImGuiHoveredFlags_AllowWhenDisabled);
        disabled_without_flag = disabled_without_flag || lumo_imgui_tooltip_hovered();
        centre[1] = mid();
        ImGui::End();
    }
    static ImVec2 mid() {
        const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        return ImVec2((a.x + b.x) / 2, (a.y + b.y) / 2);
    }
};

// Frames of 0.1 s until the tooltip shows; -1 when it has not after 2 s.
int frames_until_shown(ImGuiFrame& ui, TwoButtons& page, int which) {
    for (int i = 0; i < 20; ++i) {
        ui.frame([&] { page.draw(); });
        if (page.shown[which]) return i;
    }
    return -1;
}

} // namespace

TEST(ImGuiCompatTooltip, WaitsForTheHoverDelayOnEachItem) {
    ImGuiFrame ui(400, 200);
    ui.io().DeltaTime = 0.1f;
    TwoButtons page;
    ui.frame([&] { page.draw(); });
    ui.io().MousePos = page.centre[0];
    // 0.4 s after the first hovered frame, not before.
    EXPECT_EQ(frames_until_shown(ui, page, 0), 4);
    EXPECT_FALSE(page.shown[1]);

    // The disabled button starts its own wait, and so does the first one on the way back.
    ui.io().MousePos = page.centre[1];
    EXPECT_EQ(frames_until_shown(ui, page, 1), 4);
    EXPECT_FALSE(page.disabled_without_flag);
    ui.io().MousePos = page.centre[0];
    EXPECT_EQ(frames_until_shown(ui, page, 0), 4);

    // Leaving for one frame breaks the wait.
    ui.io().MousePos = ImVec2(350, 150);
    ui.frame([&] { page.draw(); });
    EXPECT_FALSE(page.shown[0]);
    ui.io().MousePos = page.centre[0];
    EXPECT_EQ(frames_until_shown(ui, page, 0), 4);
}

TEST(ImGuiCompatSeparatorText, TextThenALineUnderIt) {
    ImGuiFrame ui(400, 200);
    float text_top = 0, line_top = 0;
    ui.frame([&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::Begin("##page");
        ImGui::LogToClipboard();
        text_top = ImGui::GetCursorScreenPos().y;
        lumo_imgui_separator_text("FAST FORWARD");
        line_top = ImGui::GetItemRectMin().y;
        ImGui::LogFinish();
        ImGui::End();
    });
    EXPECT_NE(std::string(ImGui::GetClipboardText()).find("FAST FORWARD"), std::string::npos);
    EXPECT_GE(line_top, text_top + ImGui::GetTextLineHeight());
}
