// The Genesis's bindings in the [input.pN] sections of its settings.ini: a key and a pad
// source per input.  Saving a player rewrites that player's lines and keeps everything
// else.  Process-wide tables, read on first use; UI thread only.  Players 0..3, inputs
// 0..11 (Up Down Left Right A B C Start X Y Z Mode).
#pragma once

#include <cstdint>

constexpr int kGenesisPlayers = 4;
constexpr int kGenesisInputs = 12;

// A pad source: type 0 none, 1 SDL gamepad button, 2 SDL gamepad axis in the direction of
// the sign (-1 or 1).
struct GenesisPadSource {
    int32_t type, code, sign;
};

void binds_genesis_init(const char* path);
void binds_genesis_load(const char* path);
void binds_genesis_defaults(int player);
int32_t binds_genesis_get_key(const char* path, int player, int input);
GenesisPadSource binds_genesis_get_pad(const char* path, int player, int input);
void binds_genesis_set_key(const char* path, int player, int input, int32_t key);
void binds_genesis_set_pad(const char* path, int player, int input, int type, int code, int sign);
void binds_genesis_reset_player(const char* path, int player);
// 0..11 for an input name (exact); -1 for none.
int binds_genesis_input_index(const char* name);
void binds_genesis_save(const char* path, int player);
