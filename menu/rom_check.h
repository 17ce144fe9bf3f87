// The user's ROM: the identity the install expects (rom_identity.txt over the built-in
// one), the check by CRC-32, and rom.cfg, where the game folder remembers the ROM.
#pragma once

#include <cstdint>

// Reads rom_identity.txt of the install root; once at start.
void menu_read_rom_identity();
// Sets rom_path, rom_status and rom_ok of the setup record.
void menu_check_rom(const char* path);

// 0 accepts every readable file.
uint32_t menu_expected_crc32();
// For the mod runtime; "" when the identity file names none.
const char* menu_expected_sha256();
const char* menu_game_id();

// Writes the path and CR LF as the game folder's rom.cfg; false when it could not.
bool menu_remember_rom(const char* path);
