/*
 * Holds four settings files as text in memory and finds or changes single values in them.
 * menu_ini_load must come first: until it sets the rule, reads find nothing and menu_ini_set does
 * nothing. A change runs from menu_ini_set through menu_ini_replace to save, which writes the
 * whole text.
 */
#include "menu/ini_store.h"

#include "menu/ascii_fold.h"
#include "menu/test_mode.h"
#include "menu/toast.h"
#include "platform/atomic_file.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

static MenuIniFile g_menu_config;
static MenuIniFile g_menu_keybinds;
static MenuIniFile g_menu_update;
static MenuIniFile g_menu_cheats;

MenuIniFile* menu_config_ini() { return &g_menu_config; }
MenuIniFile* menu_keybinds_ini() { return &g_menu_keybinds; }
MenuIniFile* menu_update_ini() { return &g_menu_update; }
MenuIniFile* menu_cheats_ini() { return &g_menu_cheats; }

void menu_ini_load(MenuIniFile* file, const char* path, IniHeaderRule rule) {
    std::snprintf(file->path, sizeof file->path, "%s", path);
    file->rule = rule;
    // Cleared before the checks, so loading a file that has gone does not keep the earlier text.
    file->text.clear();
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return;
    // Binary keeps the line endings as they are on disk, since the same text is written back
    // whole.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    if (in && (bytes << in.rdbuf())) file->text = bytes.str();
}

const char* menu_ini_get(const MenuIniFile* file, const char* section, const char* key,
                         size_t* length) {
    IniSpan span;
    if (!file->rule || !ini_find_value(file->text, section, key, file->rule, &span)) return nullptr;
    if (length) *length = span.length;
    return file->text.data() + span.offset;
}

bool menu_ini_copy(const MenuIniFile* file, const char* section, const char* key, char* out,
                   size_t capacity) {
    size_t length = 0;
    const char* value = menu_ini_get(file, section, key, &length);
    // Must come before the copy: with no room, capacity - 1 would wrap and the terminator would
    // land outside the buffer.
    if (capacity == 0) return value != nullptr;
    // One byte is kept for the terminator: at capacity 8 a value of 7 bytes is whole and one of 8
    // is cut to 7.
    const size_t kept = value ? (length < capacity ? length : capacity - 1) : 0;
    if (kept) std::memcpy(out, value, kept);
    out[kept] = '\0';
    return value != nullptr;
}

namespace {
// A write that fails leaves the file on disk as it was and says which one.
void save(const MenuIniFile* file) {
    if (!menu_writes_allowed()) return;
    if (atomic_file_write(file->path, file->text.data(), file->text.size())) return;
    const char* slash = std::strrchr(file->path, '/');
    char message[160];
    std::snprintf(message, sizeof message, "COULD NOT SAVE %.140s.",
                  slash ? slash + 1 : file->path);
    menu_upper_ascii(message);
    menu_toast(message);
}
} // namespace

void menu_ini_set(MenuIniFile* file, const char* section, const char* key, const char* value) {
    // Built apart from the file's text, so a refused change leaves that text alone and nothing is
    // saved.
    std::string text;
    if (!file->rule || !ini_set_value(file->text, section, key, value, file->rule, "\r\n", &text))
        return;
    menu_ini_replace(file, std::move(text));
}

void menu_ini_replace(MenuIniFile* file, std::string text) {
    file->text = std::move(text);
    save(file);
}
