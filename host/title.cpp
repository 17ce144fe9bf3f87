#include "host/title.h"

#include "host/config.h"
#include "host/desktop_main.h"
#include "host/title_game.h"
#include "host/update_check.h"
#include "services/text.h"

// The ROM identity is a build setting: the supported dump's hashes in the shipped setup
// build, the demo ROM's in development and test builds.
#include "title_identity.h"

namespace {
constexpr const char* kVersion = "0.1.0";
} // namespace

void title_after_config() {
    if (!g_config.Renderer[0]) {
        text_appendf(g_config.Renderer, sizeof g_config.Renderer, "%s", "opengl");
        g_config.OutputMethod = 2;
    }
    if (!host_unattended_run()) update_check_on_start(kVersion);
}

const TitleDescriptor g_glimmerfen_title = {
    .display_name = "Glimmerfen",
    .window_title = "Glimmerfen",
    .region = "USA",
    .rom_file_name = ORRIN_TITLE_ROM_FILE_NAME,
    .rom_sha256 = ORRIN_TITLE_ROM_SHA256,
    .rom_crc32 = ORRIN_TITLE_ROM_CRC32,
    .game_id = "glimmerfen-usa",
    .version = kVersion,
    .save_path = "saves/save.srm",
    .game_info = &g_title_game_info,
    .max_players = 2,
    .shaders_supported = 1,
    .after_config = title_after_config,
    .ingame_launcher = 1,
};
