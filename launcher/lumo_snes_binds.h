// The SNES host's pad bindings as the launcher edits them: the 12-source lists of
// config.ini's [GamepadMap], one per player, read and written at once on every change.
#pragma once

#include <cstddef>
#include <cstdint>

struct LumoModel;

constexpr int kSnesPadSources = 12;
// One player's list in [GamepadMap] order: Up, Down, Left, Right, Select, Start, A, B, X, Y,
// L, R.  Each source is a name the host's reader takes ("DpadUp", "A", "Lb", "R2", ...);
// empty is unbound.
using SnesPadList = char[kSnesPadSources][48];

// Launcher input i (Up, Down, Left, Right, A, B, X, Y, L, R, Start, Select) is position
// g_snes_pad_order[i] of a list.
extern const int32_t g_snes_pad_order[kSnesPadSources];

// "Controls" for player 0 (and any player outside 1..7), else "ControlsP2".."ControlsP8".
const char* binds_snes_gamepad_map_key(int player);
// The defaults, then the player's entry of config.ini's [GamepadMap] over them.
void binds_snes_read_controls(int player, SnesPadList list);
// The same list in launcher order.
void binds_snes_read_controls_ordered(int player, SnesPadList list);
void binds_snes_write_controls(int player, const SnesPadList list);
void binds_snes_reset_controls(int player);
// Binds launcher input 0..11 of a player (0..7) to a source: type 0 unbinds, 1 is SDL
// gamepad button `code` (0..14), 2 the trigger axis `code` (4 or 5) in the positive `sign`.
// 1 when stored; 0, with nothing changed, for anything the host's list cannot hold.
int binds_snes_set_pad_source(LumoModel* model, int player, int input, int type, int code,
                              int sign);
// The text shown for a source ("D-Pad Up", "L1", "(unbound)", ...), cut to size - 1.
void binds_snes_button_label(const char* source, char* out, size_t size);
