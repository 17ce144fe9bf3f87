// The launcher's one front for input bindings: every operation takes the model, dispatches
// on the console profile's exact id to that console's store, and rebuilds the texts the
// pages show (key names, pad sources, hotkeys, pad names).  The pages never read a binding
// file themselves.  Players are 1..8 unless stated; an absent model or profile, another
// console, or a player, input, slot or index out of range does nothing.  UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>

struct LumoModel;
struct LumoPadInfo;

// Remembers the host's config and bindings paths, loads the console's files and builds
// every text.  Called once per launcher window.
void lumo_binds_init(LumoModel* model, const char* config_path, const char* bindings_path);
void lumo_binds_refresh_player(LumoModel* model, int player);
void lumo_binds_refresh_all(LumoModel* model);
void lumo_binds_refresh_hotkeys(LumoModel* model);
void lumo_binds_set_key(LumoModel* model, int player, int input, int32_t scancode);
// Type 1 an SDL gamepad button, 2 an axis in the direction of the sign.
void lumo_binds_set_pad_source(LumoModel* model, int player, int input, int type, int code,
                               int sign);
void lumo_binds_reset_player(LumoModel* model, int player);
// config.ini [KeyMap]: "Ctrl+", "Alt+", "Shift+" (in this order) and the key's name, or
// "None" for keycode 0.
void lumo_binds_set_hotkey(LumoModel* model, int index, uint32_t keycode, uint16_t modifiers);
void lumo_binds_describe_source(int type, int code, int sign, char* out, size_t size);
// "(unbound)" for 0, "Mouse1".."Mouse5" for 513..517, else the SDL scancode name.
void lumo_binds_key_text(int32_t code, char* out, size_t size);
// Whether a player other than this one (0-based) is on a gamepad with that GUID.
bool lumo_binds_guid_taken(const LumoModel* model, int player, const char* guid);

// PlayStation (set_key also serves the Game Boy's two-key store, player 1).
void lumo_binds_psx_set_key(LumoModel* model, int player, int input, int slot, int32_t code);
void lumo_binds_psx_save_keys(LumoModel* model, int player);
void lumo_binds_psx_set_assist_key(LumoModel* model, int index, int32_t scancode);
void lumo_binds_psx_apply_pad_profile(LumoModel* model, int player); // player 0..7
void lumo_binds_psx_save_pad_profile(LumoModel* model, int player);
void lumo_binds_psx_rename_pad(LumoModel* model, int player, const char* name);
void lumo_binds_psx_delete_pad_profile(LumoModel* model, int player);
void lumo_binds_psx_refresh_pad_names(LumoModel* model);
int lumo_binds_psx_known_pad_count();
bool lumo_binds_psx_known_pad(int index, char* guid, size_t guid_size, char* name,
                              size_t name_size);
bool lumo_binds_psx_pad_name_custom(const char* guid);
// Every frame: gives gamepad players without a pad one, and follows names and instances.
void lumo_binds_psx_sync_pads(LumoModel* model, const LumoPadInfo* pads, int count);
// When the launcher ends to play or rebuild: the players' pads into the store.
void lumo_binds_psx_store_pads(LumoModel* model, const LumoPadInfo* pads, int count);

// N64.
void lumo_binds_n64_set_source(LumoModel* model, int player, int input, int slot, int field_type,
                               int32_t code);
void lumo_binds_n64_save_pad_profile(LumoModel* model, int player);
void lumo_binds_n64_rename_pad(LumoModel* model, int player, const char* name);
void lumo_binds_n64_delete_pad_profile(LumoModel* model, int player);

// NES camera keys 0..11.
void lumo_binds_nes_refresh_keys(LumoModel* model);
void lumo_binds_nes_reset_keys(LumoModel* model);
void lumo_binds_nes_set_key(LumoModel* model, int index, int32_t scancode);

// SNES pad profiles: config.ini [Controller.<guid>].
void lumo_binds_snes_apply_pad_profile(LumoModel* model, int player);
void lumo_binds_snes_save_pad_profile(LumoModel* model, int player);
void lumo_binds_snes_rename_pad(LumoModel* model, int player, const char* name);
void lumo_binds_snes_delete_pad_profile(LumoModel* model, int player);
// Every frame: gives gamepad players without a GUID a free pad, checks claims, follows names.
void lumo_binds_snes_sync_pads(LumoModel* model, const LumoPadInfo* pads, int count);
