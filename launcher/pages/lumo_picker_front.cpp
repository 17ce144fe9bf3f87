/*
 * Turns a request for a file or folder into one completion call, through the system dialog if that
 * runs and the built-in picker otherwise. The pick functions build a request and pass it to
 * lumo_ui_pick. A native answer reaches the completion before that call returns, whereas the
 * built-in picker stores the completion in its shared state and is drawn over later frames.
 * Callers must therefore not count on a result being there when the call returns.
 */
#include "launcher/pages/lumo_picker_front.h"

#include "launcher/lumo_discs.h"
#include "launcher/lumo_model.h"
#include "services/text.h"

#include <imgui.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

// The native dialogs write the chosen path here and completions receive a pointer to it, so a
// completion must copy what it wants to keep: the next native pick overwrites it.
char g_lumo_pick_result[512];
// Set once a native dialog could not run, and not when native dialogs are unavailable from the
// start. It does not stop later picks from trying the native dialog again.
bool g_lumo_native_picker_failed = false;

namespace {
// The pointer is borrowed from the string, which must outlive its use.
const char* or_null(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

// The native dialog's answer: 1 chosen, 0 cancelled, anything else could not run.
int run_native(const LumoPickRequest& request) {
    // These pointers refer to the request's own strings, so the request must stay unchanged until
    // the dialog returns.
    std::vector<const char*> patterns;
    for (const std::string& pattern : request.patterns)
        patterns.push_back(pattern.c_str());
    const char* const* list = patterns.empty() ? nullptr : patterns.data();
    const int count = static_cast<int>(patterns.size());
    const char* title = or_null(request.title);
    switch (request.mode) {
    case kLumoPickOpenFile:
        return lumo_native_open_file(title, list, count, or_null(request.description),
                                     g_lumo_pick_result, sizeof g_lumo_pick_result);
    case kLumoPickSaveFile:
        return lumo_native_save_file(title, list, count, or_null(request.description),
                                     g_lumo_pick_result, sizeof g_lumo_pick_result);
    case kLumoPickFolder:
        // Only the folder dialog starts where the request asks.
        return lumo_native_select_folder(title, or_null(request.start_path), g_lumo_pick_result,
                                         sizeof g_lumo_pick_result);
    // An unknown mode counts as a dialog that could not run, which sends the request to the
    // built-in picker.
    default: return -1;
    }
}

// Null texts become empty strings, since a std::string must not be assigned from null. The start
// path keeps its default.
LumoPickRequest make_request(int32_t mode, const char* title, std::vector<std::string> patterns,
                             const char* description, LumoPickDone completion) {
    LumoPickRequest request;
    request.mode = mode;
    request.title = title ? title : "";
    request.patterns = std::move(patterns);
    request.description = description ? description : "";
    request.on_done = std::move(completion);
    return request;
}
} // namespace

void lumo_ui_pick(LumoModel* model, LumoPickRequest&& request) {
    LumoPickRequest taken = std::move(request);
    if (lumo_native_dialogs_available()) {
        const int result = run_native(taken);
        // Cancelling is a full answer: the completion gets null and no second picker opens. Any
        // other value falls through to the built-in picker.
        if (result == 0 || result == 1) {
            if (taken.on_done) taken.on_done(result == 1 ? g_lumo_pick_result : nullptr);
            return;
        }
        g_lumo_native_picker_failed = true;
    }
    // The request is moved only now; run_native took it by const reference, so its texts, patterns
    // and completion are still whole.
    lumo_picker_builtin_open(model, std::move(taken));
}

void lumo_ui_pick_file(LumoModel* model, const char* title, std::vector<std::string> patterns,
                       const char* description, LumoPickDone completion) {
    lumo_ui_pick(model, make_request(kLumoPickOpenFile, title, std::move(patterns), description,
                                     std::move(completion)));
}

void lumo_ui_pick_save_file(LumoModel* model, const char* title, std::vector<std::string> patterns,
                            const char* description, LumoPickDone completion) {
    lumo_ui_pick(model, make_request(kLumoPickSaveFile, title, std::move(patterns), description,
                                     std::move(completion)));
}

void lumo_ui_pick_folder(LumoModel* model, const char* title, LumoPickDone completion) {
    lumo_ui_pick(model, make_request(kLumoPickFolder, title, {}, nullptr, std::move(completion)));
}

void lumo_picker_builtin_open(LumoModel* model, LumoPickRequest&& request) {
    LumoBuiltinPicker& picker = lumo_picker_builtin();
    picker = LumoBuiltinPicker{}; // a completion still pending is dropped uncalled
    picker.open = true;
    picker.mode = request.mode;
    picker.embedded = request.embedded;
    picker.patterns = std::move(request.patterns);
    picker.description = std::move(request.description);
    picker.completion = std::move(request.on_done);
    text_copy_utf8(picker.title, sizeof picker.title,
                   request.title.empty() ? lumo_pick_default_title(request.mode)
                                         : request.title.c_str());

    // The start may be a file. For "/games/a.bin" the file field gets the whole path, except in
    // folder mode, and the folder becomes "/games". The error_code overloads make a failed lookup
    // read as false instead of throwing.
    std::string start = lumo_picker_builtin_start_dir(model, request.start_path.c_str());
    std::error_code ec;
    if (fs::is_regular_file(start, ec)) {
        // A path that would not fit is left out, never cut into another one.
        if (request.mode != kLumoPickFolder && start.size() < sizeof picker.file)
            std::snprintf(picker.file, sizeof picker.file, "%s", start.c_str());
        start = fs::path(start).parent_path().string();
    }
    // A bare "a.bin" has an empty parent and ends up here, as does a folder that is missing or too
    // long for the field with its terminator. All of them fall back to the current directory.
    if (start.empty() || !fs::is_directory(start, ec) || start.size() >= sizeof picker.folder)
        start = fs::current_path(ec).string();
    // If even the current directory does not fit, the folder field keeps its value from the reset
    // above.
    if (start.size() < sizeof picker.folder)
        std::snprintf(picker.folder, sizeof picker.folder, "%s", start.c_str());
    picker.focus_file = true;
}

void lumo_pick_bios(LumoModel* model, const char* title) {
    LumoPickRequest request;
    request.title = title && *title ? title : "Select BIOS file";
    // The host's patterns replace the built-in pair completely, and null entries among them are
    // skipped because a std::string cannot be built from null.
    if (model && model->host.bios_patterns && model->host.bios_pattern_count > 0) {
        for (int i = 0; i < model->host.bios_pattern_count; ++i) {
            if (model->host.bios_patterns[i])
                request.patterns.push_back(model->host.bios_patterns[i]);
        }
        request.description = model->host.bios_description && *model->host.bios_description
                                  ? model->host.bios_description
                                  : "BIOS image";
    } else {
        request.patterns = {"*.bin", "*.rom"};
        request.description = "BIOS image (.bin .rom)";
    }
    // The saved path matters to the built-in picker only, as the native open dialog is not given a
    // start path.
    if (model && model->settings.bios_path[0]) request.start_path = model->settings.bios_path;
    // The lambda holds the bare model pointer, and the built-in picker may call it many frames
    // later, so the model must outlive a pending pick. A cancelled pick leaves the current BIOS
    // choice alone.
    request.on_done = [model](const char* path) {
        if (path) lumo_bios_select(model, path);
    };
    lumo_ui_pick(model, std::move(request));
}

// Must be called every frame for as long as the picker may be open. The shared open flag decides
// whether the popup exists, and embedded requests get no popup here.
void lumo_ui_builtin_picker_modal(LumoModel* model, const LumoTheme* theme) {
    const LumoBuiltinPicker& picker = lumo_picker_builtin();
    if (!picker.open || picker.embedded) return;
    static const char* const kModal = "##builtin_picker_modal";
    // Opened only when not already open. Should ImGui close the popup while the flag is still set,
    // the next frame brings it back.
    if (!ImGui::IsPopupOpen(kModal)) ImGui::OpenPopup(kModal);
    // The pivot of 0.5, 0.5 puts the popup's middle, not its corner, on the viewport centre.
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    // A height of 0 lets ImGui fit the popup to its content.
    ImGui::SetNextWindowSize(ImVec2(720, 0));
    if (ImGui::BeginPopupModal(kModal, nullptr,
                               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                   ImGuiWindowFlags_NoMove)) {
        lumo_picker_builtin_draw(model, theme, true);
        ImGui::EndPopup();
    }
}
