// The CONTROLS and HOTKEYS pages of OPTIONS, the three captures that the event pump feeds
// before anything else (the pad rename, the hotkey capture, the key or button capture), and
// the who-plays picker's two operations.
#pragma once

#include "menu/controls.h"

#include <cstdint>

struct SdlEvent;

// Draw the page; the text for under it.
const char* menu_draw_controls_page(uint64_t frame);
const char* menu_draw_hotkeys_page(uint64_t frame);

// True when a running capture took the event.
bool menu_capture_event(const SdlEvent& event);

// The script's way to finish a capture: "key=" and "btn=" (a key, or a pad button for the
// PAD column), "hot=" and "name=".  Nothing when that capture does not run.
void menu_capture_assign(const char* name);
void menu_capture_hotkey(const char* shortcut);
void menu_capture_rename(const char* name);

// The rename of the player's picked pad, starting from its name.
void menu_rename_begin(const MenuPad* pad);

// Pad, or null for the keyboard, for the player the picker asks for.
void menu_picker_choose(const MenuPad* pad);
void menu_picker_back();
