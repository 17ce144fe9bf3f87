// The gaps between the Dear ImGui the launcher is written for and the 1.86 it builds on, with
// its SDL2 and OpenGL3 back ends: the version check, the always-visible nav cursor, gamepad
// navigation, Enter on a focused button, key taps that a single frame would lose, the
// tooltip hover delay and the separator with text.  Main thread only.
#pragma once

#include <cstdint>

struct SdlWindow;
struct SdlGlContext;
struct SdlEvent;

// True when the headers and the library are the same 1.86 (ImGui asserts otherwise).
bool lumo_imgui_check_version();
// The platform back end for OpenGL and the OpenGL3 renderer with "#version 330".
bool lumo_imgui_backends_init(SdlWindow* window, SdlGlContext* context);
void lumo_imgui_backends_shutdown();
// Hands the event to the platform back end; true when ImGui wants it.
bool lumo_imgui_process_event(const SdlEvent* event);
// Both back ends' new frames; Enter then activates the focused item, as it does in later
// versions.
void lumo_imgui_backends_new_frame();
void lumo_imgui_render_draw_data();

// 1.86 has no always-visible nav cursor: with the switch on, the highlight that a mouse
// move hides is brought back after every NewFrame.
void lumo_imgui_set_nav_always(bool on);
void lumo_imgui_keep_nav_visible();
// Gamepad navigation through io.NavInputs, which the SDL2 back end fills.
void lumo_imgui_set_gamepad_nav(bool on);

// 1.86 has no input queue: a key down and up within one frame is never seen.  A tap pushes
// the key down now and holds it until lumo_imgui_release_tapped_key, one step later.
void lumo_imgui_tap_key(SdlWindow* window, uint32_t key);
void lumo_imgui_release_tapped_key();

// 1.86 shows a tooltip as soon as an item is hovered; later versions wait for the normal
// hover delay.  True once the last item has been hovered (with these ImGuiHoveredFlags) for
// kLumoTooltipDelay seconds without a break; hovering another item starts the wait again.
constexpr float kLumoTooltipDelay = 0.40f;
bool lumo_imgui_tooltip_hovered(int hovered_flags = 0);
// SetItemTooltip: the text as the last item's tooltip once that delay has passed.
void lumo_imgui_set_item_tooltip(const char* text, int hovered_flags = 0);

// 1.86 has no separator with text: the text, then a separator under it.
void lumo_imgui_separator_text(const char* label);
