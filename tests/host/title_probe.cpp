// A test title for the start-up: the demo ROM is its supported dump, and PROBE_TITLE
// breaks or varies its descriptor ("no-name", "no-game-info", "empty-name", "key-variant",
// "no-mods" for ROMs the mod catalogue would refuse, "ingame" for the in-game launcher with
// a launcher that plays on at once).  A run started with --resume-state writes its standard
// error to PROBE_RELAUNCH_LOG when that is set.
#include "host/desktop_main.h"
#include "host/launcher_bridge.h"
#include "host/title_game.h"

#include "title_identity.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
LumoAction play_on(const char*, LumoSettings*, const LumoHostDesc*, const char*, const char*,
                   char*, size_t) {
    return kLumoPlay;
}
} // namespace

int main(int argc, char** argv) {
    const char* relaunch_log = std::getenv("PROBE_RELAUNCH_LOG");
    for (int i = 1; relaunch_log && *relaunch_log && i < argc; ++i)
        if (std::strcmp(argv[i], "--resume-state") == 0 && !std::freopen(relaunch_log, "w", stderr))
            return 99;
    TitleDescriptor title;
    title.display_name = "Probe Title";
    title.region = "USA";
    title.rom_file_name = ORRIN_TITLE_ROM_FILE_NAME;
    title.rom_sha256 = ORRIN_TITLE_ROM_SHA256;
    title.rom_crc32 = ORRIN_TITLE_ROM_CRC32;
    title.game_id = "probe";
    title.game_info = &g_title_game_info;
    title.max_players = 2;
    const char* variant = std::getenv("PROBE_TITLE");
    const auto is = [&](const char* name) { return variant && std::strcmp(variant, name) == 0; };
    if (is("no-name")) title.display_name = nullptr;
    if (is("empty-name")) title.display_name = "";
    if (is("no-game-info")) title.game_info = nullptr;
    if (is("key-variant")) title.key_variant = 1;
    if (is("no-mods")) title.game_id = nullptr;
    if (is("ingame")) {
        title.ingame_launcher = 1;
        host_launcher_set_runner(play_on);
    }
    return korvath_desktop_main(&title, argc, argv);
}
