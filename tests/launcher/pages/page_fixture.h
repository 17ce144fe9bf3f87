// A launcher model over a host description the test shapes, a headless frame that draws a
// page inside a host window, and a dialog table whose open and save dialogs answer with the
// path the test names (or cancel, or cannot run).
#pragma once

#include "launcher/lumo_model.h"
#include "launcher/lumo_theme.h"
#include "platform/dialogs.h"
#include "tests/launcher/pages/page_keys.h"
#include "tests/support/temp_dir.h"

#include <functional>
#include <memory>
#include <string>

// What the fake dialogs answer: a path, a cancel (empty), or no dialog at all.
struct FakeDialogs {
    static inline std::string answer;
    static inline bool runs = true;
    static inline std::string last_title;

    static void install(bool can_run) {
        runs = can_run;
        answer.clear();
        static PlatformDialogs table{};
        table.file_dialog = [](const FileDialogRequest* request, std::string* out) {
            last_title = request && request->title ? request->title : "";
            if (!runs) return kDialogFailed;
            *out = answer;
            return answer.empty() ? kDialogCancelled : kDialogChosen;
        };
        table.available = [] { return runs; };
        platform_dialogs_install(&table);
    }
    ~FakeDialogs() { platform_dialogs_install(nullptr); }
};

struct PageFixture {
    TempDir dir;
    LumoHostDesc desc{};
    std::unique_ptr<LumoModel> model = std::make_unique<LumoModel>();
    LumoTheme theme{};
    ImGuiFrame ui;
    PageDriver page{ui};
    FakeDialogs dialogs;

    explicit PageFixture(float width = 1100, float height = 880) : ui(width, height) {
        desc.title = "Glimmerfen";
        desc.system_name = "SUPER NINTENDO";
        desc.console_id = "snes";
        desc.media_noun = "ROM";
        desc.host_keeps_choices = 1; // nothing written beside the test program
        lumo_theme_default(&theme);
        FakeDialogs::install(true);
    }
    void build(const char* game = nullptr) { lumo_model_init(model.get(), nullptr, &desc, game); }

    // Draws the page inside a window filling the display; returns the text it drew.
    std::string draw(const std::function<void()>& page_draw) {
        return page.frame([&] { host(page_draw); });
    }
    bool press(const char* window, const char* label, const std::function<void()>& page_draw,
               int scope = -1) {
        return page.press(window, label, [&] { host(page_draw); }, scope);
    }
    static void host(const std::function<void()>& page_draw) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("##host", nullptr, ImGuiWindowFlags_NoDecoration);
        page_draw();
        ImGui::End();
    }
};

// Whether the last rendered frame drew anything with that texture.
inline bool drew_texture(uint32_t id) {
    const ImDrawData* data = ImGui::GetDrawData();
    for (int i = 0; data && i < data->CmdListsCount; ++i)
        for (const ImDrawCmd& cmd : data->CmdLists[i]->CmdBuffer)
            if (cmd.TextureId == reinterpret_cast<ImTextureID>(static_cast<intptr_t>(id)))
                return true;
    return false;
}
