#include "menu/rom_check.h"

#include "menu/setup_state.h"
#include "menu/title_profile.h"
#include "platform/atomic_file.h"
#include "services/hashes.h"
#include "title_identity.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

static uint32_t g_menu_expected_crc32;
static char g_menu_expected_sha256[80];
static char g_menu_game_id[80];

namespace {
uint32_t builtin_crc32() {
    return static_cast<uint32_t>(std::strtoul(ORRIN_TITLE_ROM_CRC32, nullptr, 16));
}

// The value of "key = value" anywhere in the text: blanks and double quotes around it are
// skipped, and it runs to the line's end, a blank or a double quote.  False when the key or
// its '=' is missing, so that a '=' of a later key is never taken for its own.
bool identity_value(const std::string& text, const char* key, char* out, size_t capacity) {
    const size_t at = text.find(key);
    if (at == std::string::npos) return false;
    size_t i = at + std::strlen(key);
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '"'))
        ++i;
    if (i >= text.size() || text[i] != '=') return false;
    ++i;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '"'))
        ++i;
    size_t n = 0;
    for (; i < text.size() && n + 1 < capacity && !std::strchr("\r\n \t\"", text[i]); ++i)
        out[n++] = text[i];
    out[n] = '\0';
    return true;
}

// Only a value that is wholly a hexadecimal number replaces the built-in CRC-32, so that an
// empty or garbled one cannot turn the check off.
bool parse_crc32(const char* text, uint32_t* out) {
    const size_t n = std::strlen(text);
    if (n == 0 || n > 8 || std::strspn(text, "0123456789abcdefABCDEF") != n) return false;
    *out = static_cast<uint32_t>(std::strtoul(text, nullptr, 16));
    return true;
}

void set_status(MenuSetupState& setup, bool ok, const char* text) {
    setup.rom_ok = ok;
    std::snprintf(setup.rom_status, sizeof setup.rom_status, "%s", text);
}
} // namespace

void menu_read_rom_identity() {
    g_menu_expected_crc32 = builtin_crc32();
    g_menu_expected_sha256[0] = g_menu_game_id[0] = '\0';
    const std::string path = std::string(menu_setup().install_root) + "rom_identity.txt";
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return;
    std::string text;
    char block[4096];
    // The file is a few lines; a larger one is read only as far as its first 64 KiB.
    for (size_t n; text.size() < 65536 && (n = std::fread(block, 1, sizeof block, file)) > 0;)
        text.append(block, n);
    std::fclose(file);
    char value[80];
    uint32_t crc = 0;
    if (identity_value(text, "expected_crc32", value, sizeof value) && parse_crc32(value, &crc))
        g_menu_expected_crc32 = crc;
    identity_value(text, "expected_sha256", g_menu_expected_sha256, sizeof g_menu_expected_sha256);
    identity_value(text, "game_id", g_menu_game_id, sizeof g_menu_game_id);
}

uint32_t menu_expected_crc32() { return g_menu_expected_crc32; }
const char* menu_expected_sha256() { return g_menu_expected_sha256; }
const char* menu_game_id() { return g_menu_game_id; }

void menu_check_rom(const char* path) {
    MenuSetupState& setup = menu_setup();
    std::snprintf(setup.rom_path, sizeof setup.rom_path, "%s", path);
    FILE* file = std::fopen(path, "rb");
    struct stat info;
    if (!file || fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
        if (file) std::fclose(file);
        set_status(setup, false, "THIS FILE CANNOT BE READ.");
        return;
    }
    // A copier header of 512 bytes is not part of the dump.  The file is read in blocks, so
    // a huge one costs time, never memory.
    if (info.st_size % 1024 == 512) std::fseek(file, 512, SEEK_SET);
    std::vector<unsigned char> block(1 << 16);
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t n; (n = std::fread(block.data(), 1, block.size(), file)) > 0;)
        crc = crc32_update(crc, block.data(), n);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    crc = ~crc;
    char text[160];
    if (failed) {
        set_status(setup, false, "THIS FILE CANNOT BE READ.");
    } else if (g_menu_expected_crc32 != 0 && crc != g_menu_expected_crc32) {
        std::snprintf(text, sizeof text, "NOT THE USA ROM (CRC32 %08X, NEEDS %08X)", crc,
                      g_menu_expected_crc32);
        set_status(setup, false, text);
    } else {
        std::snprintf(text, sizeof text, "RECOGNIZED: %s (USA)", kMenuGameName);
        set_status(setup, true, text);
    }
}

bool menu_remember_rom(const char* path) {
    const std::string file = std::string(menu_setup().game_folder) + "rom.cfg";
    const std::string line = std::string(path) + "\r\n";
    return atomic_file_write(file.c_str(), line.data(), line.size());
}
