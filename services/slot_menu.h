// The in-game save-state menu: the twelve numbered slots and the quick slot, each with a
// thumbnail of the moment it was saved, driven by the pad or the keyboard.
#pragma once

#include "runtime/types.h"

constexpr int kSlotMenuEntries = 13; // entries 0-11 are slots 0-11 (shown 01-12), 12 is quick
constexpr int kThumbWidth = 128, kThumbHeight = 112;
constexpr u32 kThumbFileSize = 12 + kThumbWidth * kThumbHeight * 4;

using SlotMenuCapture = int (*)(u32* buffer, u32 capacity_pixels, int* width, int* height);

int slot_menu_try_open(u16 pad);
void slot_menu_on_pad(u16 pad, u64 now_ms);
void slot_menu_on_key(int key, int repeat);
void slot_menu_move(int delta);
void slot_menu_activate(int save);
void slot_menu_close();
u16 slot_menu_filter_pad(u16 pad);
int slot_menu_is_open();
int slot_menu_selected();
const char* slot_menu_message();
int slot_menu_image(u32** pixels, int* width, int* height);
void slot_menu_feed_frame(const u32* pixels, int width, int height);
void slot_menu_set_capture(SlotMenuCapture callback);
int slot_save_with_thumb(int slot);
int slot_file_exists(int slot);
void slot_thumbs_load();
void slot_thumb_capture(const u32* pixels, int width, int height);
