#include "launcher/imgui_compat.h"

#include "platform/sdl3_compat.h"

#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>

static_assert(IMGUI_VERSION_NUM == 18600, "the launcher's ImGui gaps are those of 1.86");

namespace {

bool g_nav_always = false;
SdlWindow* g_tap_window = nullptr;
uint32_t g_tapped_key = 0;

// The item whose hover the tooltip delay is timing, and since when.
struct HoverWait {
    ImGuiContext* context = nullptr;
    ImGuiID item = 0;
    int last_frame = -1;
    double since = 0.0;
};
HoverWait g_hover_wait;

// An item without an id (a text) is known by its place.
ImGuiID hovered_item_key() {
    const ImGuiID id = ImGui::GetItemID();
    if (id) return id;
    const ImVec2 corners[2] = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
    return ImHashData(corners, sizeof corners, ImGui::GetCurrentWindow()->ID);
}

} // namespace

bool lumo_imgui_check_version() {
    IMGUI_CHECKVERSION();
    return std::strcmp(ImGui::GetVersion(), IMGUI_VERSION) == 0;
}

bool lumo_imgui_backends_init(SdlWindow* window, SdlGlContext* context) {
    // SdlWindow and SdlGlContext are SDL's own window and context under other names.
    if (!ImGui_ImplSDL2_InitForOpenGL(reinterpret_cast<SDL_Window*>(window), context))
        return false;
    if (ImGui_ImplOpenGL3_Init("#version 330")) return true;
    ImGui_ImplSDL2_Shutdown();
    return false;
}

void lumo_imgui_backends_shutdown() {
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
}

bool lumo_imgui_process_event(const SdlEvent* event) {
    return event && ImGui_ImplSDL2_ProcessEvent(reinterpret_cast<const SDL_Event*>(event->native));
}

void lumo_imgui_backends_new_frame() {
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGuiIO& io = ImGui::GetIO();
    // Later versions activate the focused item with Enter as with Space; 1.86 only with
    // Space.  NewFrame adds its own key mapping to what is set here.
    const int enter = io.KeyMap[ImGuiKey_Enter], keypad_enter = io.KeyMap[ImGuiKey_KeyPadEnter];
    if ((io.ConfigFlags & ImGuiConfigFlags_NavEnableKeyboard) &&
        ((enter >= 0 && io.KeysDown[enter]) || (keypad_enter >= 0 && io.KeysDown[keypad_enter])))
        io.NavInputs[ImGuiNavInput_Activate] = 1.0f;
}

void lumo_imgui_render_draw_data() { ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData()); }

void lumo_imgui_set_nav_always(bool on) { g_nav_always = on; }

void lumo_imgui_keep_nav_visible() {
    ImGuiContext* g = ImGui::GetCurrentContext();
    if (g_nav_always && g) g->NavDisableHighlight = false;
}

void lumo_imgui_set_gamepad_nav(bool on) {
    ImGuiIO& io = ImGui::GetIO();
    if (on) {
        io.ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
    } else {
        io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableGamepad;
        // Whatever the back end read before this frame is not navigation any more.
        std::memset(io.NavInputs, 0, sizeof io.NavInputs);
    }
}

void lumo_imgui_tap_key(SdlWindow* window, uint32_t key) {
    lumo_imgui_release_tapped_key();
    if (sdl3_push_key(window, key, true)) {
        g_tap_window = window;
        g_tapped_key = key;
    }
}

void lumo_imgui_release_tapped_key() {
    if (!g_tapped_key) return;
    sdl3_push_key(g_tap_window, g_tapped_key, false);
    g_tapped_key = 0;
    g_tap_window = nullptr;
}

bool lumo_imgui_tooltip_hovered(int hovered_flags) {
    if (!ImGui::IsItemHovered(hovered_flags)) return false;
    ImGuiContext* context = ImGui::GetCurrentContext();
    const ImGuiID item = hovered_item_key();
    const int frame = ImGui::GetFrameCount();
    HoverWait& wait = g_hover_wait;
    // A break of a frame, another item or another context (a new one may reuse the old
    // one's address, its frames counting from 0 again) starts the wait again.
    if (wait.context != context || wait.item != item || wait.last_frame < frame - 1 ||
        wait.last_frame > frame) {
        wait.context = context;
        wait.item = item;
        wait.since = ImGui::GetTime();
    }
    wait.last_frame = frame;
    return ImGui::GetTime() - wait.since >= kLumoTooltipDelay;
}

void lumo_imgui_set_item_tooltip(const char* text, int hovered_flags) {
    if (text && lumo_imgui_tooltip_hovered(hovered_flags)) ImGui::SetTooltip("%s", text);
}

void lumo_imgui_separator_text(const char* label) {
    ImGui::TextUnformatted(label ? label : "");
    ImGui::Separator();
}
