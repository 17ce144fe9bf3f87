/*
 * Keeps the chosen game, discs and BIOS in small text files and finds them again later. Writing
 * puts the same values into up to three folders, and an empty value removes its file so that a
 * dropped choice isn't picked up again. Reading accepts a file only when its first line names
 * something that opens, and looks in the working folder before the executable's. A host may keep
 * the choices itself, in which case no files are written but its callback still gets the
 * selection.
 */
#include "launcher/lumo_choice_files.h"

#include "launcher/lumo_discs.h"
#include "launcher/lumo_game.h"
#include "launcher/lumo_jobs.h"
#include "launcher/lumo_model.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "services/text.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {
bool filled(const char* text) { return text && text[0]; }

bool opens(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (f) std::fclose(f);
    return f != nullptr;
}

// The first line, without its CR and LF, when it names a file that opens.
bool read_first_line(const char* path, char* out, size_t size) {
    std::FILE* f = std::fopen(path, "r");
    if (!f) return false;
    char line[1024];
    const bool got = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    if (!got) return false;
    size_t length = std::strlen(line);
    while (length > 0 && (line[length - 1] == '\r' || line[length - 1] == '\n'))
        line[--length] = '\0';
    // The buffer is filled only past this check, so a caller can try several files in turn with
    // the same one.
    if (!length || !opens(line)) return false;
    std::snprintf(out, size, "%s", line);
    return true;
}

bool has_separator_or_drive(const char* name) {
    // "C:rom.cfg" counts as placed through its colon, so the executable's folder is never put in
    // front of it.
    return std::strchr(name, '/') || std::strchr(name, '\\') ||
           (std::strlen(name) > 2 && name[1] == ':');
}

bool last_name_is(const char* name, const char* expected) {
    return text_equal_nocase(lumo_path_file_name(name), expected);
}

void write_in(const char* folder, const char* rom, const char* disc, const char* bios) {
    lumo_cfg_write_path(folder, "rom.cfg", rom);
    lumo_cfg_write_path(folder, "disc.cfg", disc);
    lumo_cfg_write_path(folder, "bios.cfg", bios);
}
} // namespace

int lumo_exe_dir(char* out, size_t size) {
    if (!out || size == 0) return 0;
    char module[260];
    const size_t length = platform_executable_path(module, sizeof module);
    // A length that reaches the buffer's size is refused as cut off. "C:\app\play.exe" gives
    // "C:\app", with no trailing separator, so callers add their own.
    if (length == 0 || length >= sizeof module) return 0;
    char* cut = std::strrchr(module, '\\');
    if (!cut) cut = std::strrchr(module, '/');
    if (!cut) return 0;
    *cut = '\0';
    if (std::strlen(module) >= size) return 0;
    std::snprintf(out, size, "%s", module);
    return 1;
}

int lumo_cfg_read_path(const char* name, char* out, size_t size) {
    if (!out || size == 0) return 0;
    if (filled(name) && read_first_line(name, out, size)) return 1;
    if (!filled(name)) return 0;
    char folder[1024] = {};
    lumo_exe_dir(folder, sizeof folder);
    std::string path = name;
    // Only a bare name moves to the executable's folder; with no such folder the path stays as
    // given.
    if (!has_separator_or_drive(name) && folder[0]) {
        path = std::string(folder) + "/" + name;
        if (path.size() >= 1024) return 0;
    }
    return read_first_line(path.c_str(), out, size) ? 1 : 0;
}

int lumo_cached_game_path(const LumoHostDesc* desc, const char* given, char* out, size_t size) {
    if (filled(given) && opens(given)) return 0;
    const char* name = desc && filled(desc->choice_file_name) ? desc->choice_file_name : "rom.cfg";
    if (lumo_cfg_read_path(name, out, size)) return 1;
    // The name check keeps a file that was just tried from being read twice, whatever its case.
    if (!last_name_is(name, "rom.cfg") && lumo_cfg_read_path("rom.cfg", out, size)) return 1;
    if (!last_name_is(name, "disc.cfg") && lumo_cfg_read_path("disc.cfg", out, size)) return 1;
    return 0;
}

void lumo_cfg_write_path(const char* folder, const char* name, const char* value) {
    if (!filled(name)) return;
    std::string path = name;
    // Without a folder the name is used as it stands, relative to the working folder unless it is
    // absolute.
    if (filled(folder)) {
        const char last = folder[std::strlen(folder) - 1];
        path = std::string(folder) + (last == '/' || last == '\\' ? "" : "/") + name;
    }
    if (path.size() >= 1100) return;
    if (filled(value)) {
        const std::string line = std::string(value) + "\n";
        atomic_file_write(path.c_str(), line.data(), line.size());
    } else {
        std::remove(path.c_str());
    }
}

void lumo_cfg_files_write(LumoModel* m) {
    if (!m) return;
    // With no game selected both texts are empty, so rom.cfg and disc.cfg are deleted.
    const char* game = m->game_selected ? m->game_path : "";
    const char* bios = m->host.needs_bios && m->settings.bios_path[0] ? m->settings.bios_path : "";
    std::string rom = game;
    std::string disc = game;
    const bool set = lumo_disc_set_active(m);
    if (set) {
        std::string list;
        bool fits = true;
        for (int i = 0; i < m->disc_count && fits; ++i) {
            const std::string next = (i ? "\n" : "") + std::string(lumo_disc_path(m, i));
            // Eight paths of 519 characters and seven newlines make 4159, which no longer fits;
            // eight of 518 make 4151 and do. A list that doesn't fit is dropped whole, and
            // disc.cfg then gets the single game path, never a partial set.
            if (list.size() + next.size() >= 4159) fits = false;
            else list += next;
        }
        if (lumo_discs_present_count(m) > 0) disc = fits ? list : std::string(game);
    }
    if (!m->host.host_keeps_choices) {
        write_in(nullptr, rom.c_str(), disc.c_str(), bios);
        char exe[1024];
        if (lumo_exe_dir(exe, sizeof exe)) write_in(exe, rom.c_str(), disc.c_str(), bios);
        const char* cut = std::strrchr(m->relaunch_path, '/');
        const char* back = std::strrchr(m->relaunch_path, '\\');
        // The later of the two separators wins, so "C:/out\game.exe" gives "C:/out".
        if (back > cut) cut = back;
        if (cut && cut > m->relaunch_path && cut - m->relaunch_path < 1024) {
            const std::string folder(m->relaunch_path, static_cast<size_t>(cut - m->relaunch_path));
            write_in(folder.c_str(), rom.c_str(), disc.c_str(), bios);
        }
    }
    // A disc set goes to its own callback, at most eight paths; a host without that callback gets
    // the single game path through selection_changed instead.
    if (set && m->host.disc_selection_changed) {
        const char* paths[8];
        const int count = m->disc_count < 8 ? m->disc_count : 8;
        for (int i = 0; i < count; ++i)
            paths[i] = lumo_disc_path(m, i);
        m->host.disc_selection_changed(m->host.selection_changed_user, paths, count, bios);
    } else if (m->host.selection_changed) {
        m->host.selection_changed(m->host.selection_changed_user, rom.c_str(), bios);
    }
}

void lumo_rom_cfg_save(const LumoModel* m) {
    if (!m || m->host.pipeline_offered || lumo_disc_set_active(m) || lumo_disc_media(m)) return;
    if (!m->game_path[0] || !opens(m->game_path)) return;
    // A game with an expectation is remembered only once verified; without one, it is enough that
    // the file opens.
    if (lumo_has_expectation(m) && m->game_status != kLumoGameVerified) return;
    char full[1024];
    // The full path is stored so that the entry still resolves when the working folder differs.
    if (!platform_full_path(m->game_path, full, sizeof full) || !full[0]) return;
    const char* name = filled(m->host.choice_file_name) ? m->host.choice_file_name : "rom.cfg";
    lumo_cfg_write_path(nullptr, name, full);
    char exe[1024];
    if (has_separator_or_drive(name))
        lumo_cfg_write_path(nullptr, name, full);
    else if (lumo_exe_dir(exe, sizeof exe))
        lumo_cfg_write_path(exe, name, full);
}

void lumo_commit_selection(LumoModel* m) {
    // Nothing is written or closed until the selection can be confirmed.
    if (!lumo_can_confirm_selection(m)) return;
    lumo_cfg_files_write(m);
    m->wizard_open = 0;
    m->job_text[0] = '\0';
    m->job_status[0] = '\0';
}
