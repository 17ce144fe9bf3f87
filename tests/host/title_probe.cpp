// A test title for the start-up: the demo ROM is its supported dump, and PROBE_TITLE
// breaks or varies its descriptor ("no-name", "no-game-info", "empty-name", "key-variant",
// "no-mods" for ROMs the mod catalogue would refuse).
#include "host/desktop_main.h"
#include "host/title_game.h"

#include "title_identity.h"

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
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
    return korvath_desktop_main(&title, argc, argv);
}
