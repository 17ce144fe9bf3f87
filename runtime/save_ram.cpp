/*
 * Keeps the cartridge's save RAM in a file as a plain byte image of g_sram. Loading first copies
 * an older per-title file into place if there is one to copy, then reads the current file; a
 * missing file leaves the RAM as it was. Saving makes the folders and replaces the file whole.
 * Both depend on g_sram and g_sram_size being set beforehand, and do nothing without them.
 */
#include "runtime/save_ram.h"

#include "platform/atomic_file.h"
#include "runtime/cpu_state.h"
#include "runtime/frame.h"
#include "runtime/state_file.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

const char* g_save_dir = "saves";

namespace {

bool file_readable(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

// Copies the old per-title file over once, through the same safe write: the legacy file
// stays where it is, and the new one only appears complete.
void migrate_legacy_save(const char* target) {
    const char* id = rt_title_id();
    if (!g_rt_game_info || !g_rt_game_info->id || !*id || std::strcmp(g_save_dir, "saves") != 0)
        return;
    char legacy[64];
    std::snprintf(legacy, sizeof legacy, "saves/%s.srm", id);
    // A title id of "save" names the target itself, and a target that already exists is never
    // overwritten.
    if (std::strcmp(legacy, target) == 0 || file_readable(target)) return;
    std::FILE* in = std::fopen(legacy, "rb");
    if (!in) return;
    std::string data;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
        data.append(buffer, n);
    const bool read_ok = !std::ferror(in);
    std::fclose(in);
    // A partial copy would be lasting, since an existing target stops any later migration.
    if (!read_ok) return;
    rt_make_save_dirs();
    if (!rt_write_file_atomic(target, reinterpret_cast<const u8*>(data.data()), data.size()))
        return;
    std::fprintf(stderr, "[saves] migrated legacy %s -> %s\n", legacy, target);
}

std::string sram_path() {
    char path[128];
    std::snprintf(path, sizeof path, "%s/save.srm", g_save_dir);
    return path;
}

} // namespace

void rt_make_save_dirs() {
    std::error_code ec;
    // Folders below "saves" get it made first; then the save folder and the quick folder.
    for (const char* dir : {g_save_dir, g_quick_save_dir}) {
        if (!dir || !*dir || (dir == g_quick_save_dir && std::strcmp(dir, g_save_dir) == 0))
            continue;
        // create_directory makes only the last folder of a path, so "saves/quick" needs "saves"
        // first.
        if (std::strncmp(dir, "saves/", 6) == 0 || std::strncmp(dir, "saves\\", 6) == 0)
            std::filesystem::create_directory("saves", ec);
        std::filesystem::create_directory(dir, ec);
    }
}

void rt_load_sram() {
    if (!g_sram || g_sram_size == 0) return;
    const std::string path = sram_path();
    migrate_legacy_save(path.c_str());
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return;
    // A shorter file fills only the start of the RAM and leaves the rest; bytes past g_sram_size
    // are not read.
    const size_t n = std::fread(g_sram, 1, g_sram_size, f);
    std::fclose(f);
    if (n < g_sram_size) std::fprintf(stderr, "Error reading %s\n", path.c_str());
}

bool rt_save_sram() {
    // A cartridge without save RAM counts as saved.
    if (!g_sram || g_sram_size == 0) return true;
    rt_make_save_dirs();
    return rt_write_file_atomic(sram_path().c_str(), g_sram, g_sram_size);
}

bool rt_write_file_atomic(const char* path, const u8* data, u64 size) {
    return atomic_file_write(path, data, size_t(size));
}
