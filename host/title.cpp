/*
 * Describes the hosted game to the program as one constant table of texts, ROM identity and hooks.
 * Of the two hooks set here, one settles the renderer and then starts the update check, the other
 * fills in the launcher's texts.
 */
#include "host/title.h"

#include "host/config.h"
#include "host/desktop_main.h"
#include "host/launcher_bridge.h"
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
        // The field is empty here, so appending sets it. Renderer and OutputMethod change
        // together; a renderer already chosen leaves both as they are.
        text_appendf(g_config.Renderer, sizeof g_config.Renderer, "%s", "opengl");
        g_config.OutputMethod = 2;
    }
    if (!host_unattended_run()) update_check_on_start(kVersion);
}

void title_launcher_texts(LumoHostDesc* desc) {
    desc->renderer_note = "Shaders need OpenGL: choosing one switches the renderer to OpenGL.";
    desc->update_option_text = "Check for updates on start";
    desc->update_option_help = "Look for a newer release on GitHub when the game starts and offer "
                               "to install it. Saves, save states and settings are kept.";
    desc->update_option_get = update_option_get_check_on_start;
    desc->update_option_set = update_option_set_check_on_start;
}

// The extern declaration in the header gives this const object external linkage. Designated
// initialisers have to keep the field order of TitleDescriptor.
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
    .launcher_texts = title_launcher_texts,
};
