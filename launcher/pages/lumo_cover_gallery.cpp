/*
 * Shows one cover at a time from textures that stay loaded until the disc serial changes. A new
 * serial releases the old set, scans the folder of that name, sorts the image files and loads them
 * within the budget. The gallery owns these textures and must delete them itself; the box art
 * shown when none were loaded is shared and is never deleted here. Files that fail to load or
 * exceed the budget leave no texture, so an index into the textures need not fit the paths.
 */
#include "launcher/pages/lumo_cover_gallery.h"

#include "launcher/lumo_choice_files.h"
#include "launcher/lumo_model.h"
#include "launcher/lumo_textures.h"
#include "launcher/pages/lumo_frame_loop.h"
#include "launcher/pages/lumo_widgets.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <imgui.h>
#include <system_error>

namespace fs = std::filesystem;

namespace {
// Compared with the size on disk during the scan, so a larger file is never loaded; one of exactly
// 32 MiB still passes.
constexpr uintmax_t kMaxFileBytes = 32u * 1024 * 1024;
// Counts pixels, not bytes: two pictures of 4096 x 4096, at 16 Mi each, use it up.
constexpr int64_t kPixelBudget = 32ll * 1024 * 1024;

// One gallery for the process: the launcher shows one page at a time.
struct Gallery {
    std::string key; // the serial it was built for
    std::vector<std::string> paths;
    std::vector<LumoTexture> textures;
    size_t current = 0;
    // Asks for the modal; enlarged_view opens it and clears this once it is closed.
    bool enlarged = false;
} g_gallery;

bool image_extension(const fs::path& path) {
    const std::string ext = lumo_str_lower(path.extension().string().c_str());
    return ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".tga";
}

// A configured folder is used as it is. Otherwise the folder lies beside the executable,
// "C:/Games/" giving "C:/Games/artwork", or under the working directory if the executable's folder
// cannot be had.
std::string artwork_folder(const LumoModel* m) {
    if (m->cover_path && m->cover_path[0]) return m->cover_path;
    char exe[1024];
    std::string base = lumo_exe_dir(exe, sizeof exe) ? fs::path(exe).lexically_normal().string() : ".";
    while (base.size() > 1 && (base.back() == '/' || base.back() == '\\'))
        base.pop_back();
    return base + "/artwork";
}

// The release resets the whole state, so it has to come before the key is set. The key is kept
// even when no picture is found, which stops the folder from being scanned again in every frame.
void rebuild(const LumoModel* m) {
    lumo_cover_release();
    g_gallery.key = m->disc_serial;
    g_gallery.paths = lumo_cover_scan_folder(artwork_folder(m), g_gallery.key);
    g_gallery.textures =
        lumo_cover_load_within_budget(g_gallery.paths, lumo_texture_load, lumo_texture_delete);
}

void enlarged_view(const LumoTexture& image) {
    constexpr const char* kName = "Cover gallery";
    // Opens the popup only once for each request; calling OpenPopup in every frame would keep
    // restarting it.
    if (g_gallery.enlarged && !ImGui::IsPopupOpen(kName)) {
        const ImVec2 display = ImGui::GetIO().DisplaySize;
        ImGui::SetNextWindowSize(ImVec2(display.x * 0.8f, display.y * 0.85f), ImGuiCond_Appearing);
        ImGui::OpenPopup(kName);
    }
    bool open = true;
    if (!ImGui::BeginPopupModal(kName, &open, ImGuiWindowFlags_NoSavedSettings)) {
        // Also reached when the popup was dismissed; with the flag left set, the next frame would
        // open it again.
        g_gallery.enlarged = false;
        return;
    }
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 room = ImGui::GetContentRegionAvail();
    // Leaves room for the Close row below: 600 high with a frame of 20 and a spacing of 4 gives
    // 600 - 48 + 4 = 556. The lower bound keeps the height positive in a tiny window.
    lumo_ui_fit_image_button(image, room.x,
                             std::max(1.0f, room.y - 2 * ImGui::GetFrameHeightWithSpacing() +
                                                style.ItemSpacing.y),
                             "##large_cover");
    if (ImGui::Button("Close") || !open) {
        g_gallery.enlarged = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}
} // namespace

// The name becomes a folder under the base, so separators and a leading dot are refused: "a/b" and
// ".." fail, and the result stays one level below.
bool lumo_cover_name_valid(const std::string& name) {
    if (name.empty() || name.size() > 64 || name[0] == '.') return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return c == '-' || c == '.' || c == '_' || (c >= '0' && c <= '9') ||
               (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    });
}

// Looks at the file name only, in any letter case, and the first match wins: "Disc-Back.png" is 1,
// not 2.
int lumo_cover_classify(const std::string& path) {
    const std::string name = lumo_str_lower(fs::path(path).filename().string().c_str());
    if (name.find("front") != std::string::npos) return 0;
    if (name.find("back") != std::string::npos) return 1;
    if (name.find("disc") != std::string::npos) return 2;
    return 3;
}

// Groups by class before name, so "b_front.png" comes ahead of "a_back.png".
bool lumo_path_less(const std::string& a, const std::string& b) {
    const int ka = lumo_cover_classify(a), kb = lumo_cover_classify(b);
    if (ka != kb) return ka < kb;
    return a < b; // std::string compares bytes as unsigned char
}

std::vector<std::string> lumo_cover_scan_folder(const std::string& base, const std::string& name) {
    std::vector<std::string> found;
    if (!lumo_cover_name_valid(name)) return found;
    std::error_code error;
    const fs::path folder = (fs::path(base) / name).lexically_normal();
    // A missing folder sets the error here, which skips the loop and returns an empty list.
    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const fs::directory_entry& entry = *it;
        // Links are passed over rather than followed. A failed query on any entry gives up the
        // whole scan instead of returning part of it.
        if (entry.is_symlink(error) || error) {
            if (error) return {};
            continue;
        }
        if (!entry.is_regular_file(error) || !image_extension(entry.path())) {
            if (error) return {};
            continue;
        }
        const uintmax_t size = entry.file_size(error);
        if (error) return {};
        if (size <= kMaxFileBytes) found.push_back(entry.path().string());
    }
    if (error) return {};
    std::sort(found.begin(), found.end(), lumo_path_less);
    return found;
}

std::vector<LumoTexture> lumo_cover_load_within_budget(const std::vector<std::string>& paths,
                                                       LumoTexture (*load)(const char* path),
                                                       void (*release)(LumoTexture* texture)) {
    std::vector<LumoTexture> kept;
    int64_t pixels = 0;
    for (const std::string& path : paths) {
        LumoTexture texture = load(path.c_str());
        if (texture.id == 0) continue;
        // Widened before the multiplication, so large dimensions cannot overflow an int.
        const int64_t size = static_cast<int64_t>(texture.width) * texture.height;
        // With 24 Mi kept, a picture of 16 Mi is released, but a following one of 4 Mi still fits
        // and brings the sum to 28.
        if (pixels + size > kPixelBudget) {
            release(&texture);
            continue;
        }
        pixels += size;
        kept.push_back(texture);
    }
    return kept;
}

void lumo_cover_release() {
    // Must run before the reset, which would drop the ids without deleting the textures.
    for (LumoTexture& texture : g_gallery.textures)
        lumo_texture_delete(&texture);
    g_gallery = Gallery{};
}

void lumo_page_cover_gallery(LumoModel* m, float height, float width) {
    if (!m) return;
    if (g_gallery.key != m->disc_serial) rebuild(m);
    const LumoTexture& boxart = g_lumo_textures.boxart;
    const size_t n = g_gallery.textures.size();
    if (n == 0 && boxart.id == 0) {
        lumo_ui_cover_image(LumoTexture{}, height, width);
        ImGui::TextDisabled("No readable cover images in this folder.");
        return;
    }
    if (g_gallery.current >= n) g_gallery.current = 0;
    const LumoTexture& image = n ? g_gallery.textures[g_gallery.current] : boxart;
    const float frame = ImGui::GetFrameHeight();
    // Room for the arrows is taken from both sides only when there is something to page through.
    const float margin = n >= 2 ? frame + 4 : 0;
    const ImVec2 origin = ImGui::GetCursorPos();
    ImGui::SetCursorPos(ImVec2(origin.x + margin, origin.y));
    if (lumo_ui_fit_image_button(image, std::max(1.0f, width - 2 * margin), height,
                                 "##enlarge_cover"))
        g_gallery.enlarged = true;
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Click to enlarge");
    if (n >= 2) {
        const float middle = origin.y + (height - frame) / 2;
        ImGui::SetCursorPos(ImVec2(origin.x, middle));
        if (ImGui::ArrowButton("##cover_previous", ImGuiDir_Left))
            g_gallery.current = (g_gallery.current + n - 1) % n;
        ImGui::SetCursorPos(ImVec2(origin.x + width - frame, middle));
        if (ImGui::ArrowButton("##cover_next", ImGuiDir_Right))
            g_gallery.current = (g_gallery.current + 1) % n;
        ImGui::SetCursorPos(ImVec2(origin.x + margin, origin.y + height));
        ImGui::TextDisabled("%u / %u", static_cast<unsigned>(g_gallery.current + 1),
                            static_cast<unsigned>(n));
    } else {
        // Puts the cursor under the box, so what follows starts at the same height whatever the
        // picture's shape.
        ImGui::SetCursorPos(ImVec2(origin.x, origin.y + height));
    }
    // Looks the picture up again because an arrow may have changed the index since it was drawn
    // above. Called in every frame, as an open modal must be submitted each time.
    enlarged_view(n ? g_gallery.textures[g_gallery.current] : boxart);
}
