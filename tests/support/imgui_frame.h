// A Dear ImGui context without a window or renderer, for drawing pages in tests: each
// frame() runs one NewFrame/Render around the drawing, and the draw lists stay readable.
#pragma once

#include <cstdint>
#include <imgui.h>

class ImGuiFrame {
  public:
    explicit ImGuiFrame(float width = 1100, float height = 880) {
        context_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(width, height);
        io.DeltaTime = 1.0f / 60.0f;
        io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
        // Without a back end each named key is its own KeysDown slot: press(ImGuiKey_Enter).
        for (int key = 0; key < ImGuiKey_COUNT; ++key)
            io.KeyMap[key] = key;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(1)));
    }
    ~ImGuiFrame() { ImGui::DestroyContext(context_); }
    ImGuiFrame(const ImGuiFrame&) = delete;
    ImGuiFrame& operator=(const ImGuiFrame&) = delete;

    template <typename Draw> void frame(Draw&& draw) {
        ImGui::NewFrame();
        draw();
        ImGui::Render();
    }
    ImGuiIO& io() { return ImGui::GetIO(); }
    void set_key(ImGuiKey_ key, bool down) { ImGui::GetIO().KeysDown[key] = down; }

  private:
    ImGuiContext* context_ = nullptr;
};
