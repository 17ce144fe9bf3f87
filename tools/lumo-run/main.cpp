// Plays the game host for the launcher: fills a SNES host description and settings the way
// Orrin does, runs the launcher window and prints the action it ended with.  Switches swap
// in the tests' host hooks, the tests' mod provider, the tests' card service or a
// PlayStation-like description.
#include "launcher/lumo_game.h"
#include "launcher/lumo_records.h"
#include "launcher/lumo_window.h"
#include "launcher/pages/lumo_frame_loop.h"
#include "launcher/pages/lumo_picker_front.h"

#include "launcher/fake_host_hooks.h"
#include "launcher/fake_online_provider.h"
#include "support/fake_card_service.h"
#include "support/fake_mod_provider.h"

#include "platform/sdl3_compat.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Turns command-line switches into one host description and one settings block, runs the launcher
// window on them and prints the result. Switches are mostly gathered into locals first, while a
// dump file is read and a file browser opened during parsing itself. The description is then built
// in layers: SNES values, PlayStation values over them, single switches, and last the tests' fake
// hooks, mods, lobby and cards. Later layers overwrite earlier ones, so their order matters. The
// description holds pointers into static objects in main, which must live as long as the window
// runs.
const char* const kAspectNames[] = {"4:3", "8:7", "1:1"};
// The entry count is repeated by hand as renderer_count in describe_snes, as kAspectNames is by
// aspect_count, so a new name needs both edits.
const char* const kRenderers[] = {"SDL", "SDL-Software", "OpenGL"};

void usage() {
    std::fprintf(stderr, "usage: lumo-run [--config PATH] [--rom PATH] [--fake-hooks] "
                         "[--fake-mods] [--fake-cards] [--psx] [--in-game] [--setup-build] "
                         "[--fail-generate] [--expect-rom PATH] [--other-dump PATH] [--msu1-patch PATH] "
                         "[--pick open|save|folder FOLDER] [--shaders] [--plain-display] [--players N] "
                         "[--rom-patch PATH|-] [--quick-mods] [--assist] [--fake-online] "
                         "[--fake-sign-in 0-3] [--virtual-pad NAME] [--fake-room host|guest] "
                         "[--fake-plan] [--fake-match-found]\n");
}

// Orrin's description of itself: the SNES profile, the title's texts, its options.
void describe_snes(LumoHostDesc& desc, const char* config_path, bool in_game) {
    // Texts here are string literals and the name tables are file-level arrays, so the pointers
    // stay valid for the whole run. Fields not set here keep what the caller's desc{} gave them.
    desc.system_name = "SUPER NINTENDO";
    desc.media_noun = "ROM";
    desc.title = "Glimmerfen";
    desc.subtitle = "(USA)";
    // In a running game the description carries no save path at all, rather than an empty one.
    desc.save_path = in_game ? nullptr : "saves/save.srm";
    desc.max_players = 2;
    desc.rom_help = "Headered (.smc) and headerless (.sfc) copies of the right dump both work; "
                    "renaming a file does not change which dump it is.";
    desc.has_frame_blend = desc.has_run_ahead = desc.has_vsync_choice = 1;
    desc.has_renderer_choice = 1;
    desc.has_rewind = 1;
    desc.aspect_names = kAspectNames;
    desc.aspect_count = 3;
    desc.aspect_row_title = "Display aspect";
    desc.aspect_row_help = "4:3 recreates a traditional TV. 8:7 uses square pixels. 1:1 presents "
                           "the native picture in a square. Also controls pixel proportions in "
                           "adaptive widescreen.";
    desc.has_display_aspect_key = 1;
    desc.renderer_names = kRenderers;
    desc.renderer_count = 3;
    // Null when --config was not given.
    desc.config_path = config_path;
    desc.in_game = in_game ? 1 : 0;
    desc.has_key_bindings = 1;
}

// The PlayStation row of the console profiles, over the SNES texts.
void describe_psx(LumoHostDesc& desc) {
    // Must run after describe_snes: it replaces the fields that differ and leaves the title, the
    // help texts and the aspect and renderer tables as they were.
    desc.system_name = "PLAYSTATION";
    desc.console_id = "psx";
    desc.media_noun = "Disc";
    desc.uses_pad_types = desc.pad_types_from_profile = desc.has_window_size = 1;
    desc.has_renderer_choice = desc.needs_bios = desc.deadzone_steps = 1;
    desc.has_linear_filter_row = desc.has_smooth_motion = desc.has_vsync_choice = 1;
    desc.aspect_mask = 0;
    // Clears the 1 that describe_snes set.
    desc.has_rewind = 0;
}

// Orrin's settings before config.ini is read.
void default_settings(LumoSettings& s) {
    s.window_scale = 2;
    s.audio_enabled = 1;
    s.audio_rate = 48000;
    s.volume = 100;
    // Just the first player gets an input source; the other entries keep their initial value.
    s.input_source[0] = 1;
    s.vsync = 1;
}

// Opens the built-in file browser before the window does, as a page's request would; the
// completion prints what it got.
bool open_builtin_picker(const char* mode, const char* folder) {
    // "open" matches the last test below without setting a mode, so it relies on the mode a fresh
    // LumoPickRequest starts with.
    LumoPickRequest request;
    if (std::strcmp(mode, "save") == 0) {
        request.mode = kLumoPickSaveFile;
    } else if (std::strcmp(mode, "folder") == 0) {
        request.mode = kLumoPickFolder;
    } else if (std::strcmp(mode, "open") != 0) {
        // An unknown mode makes the --pick test in main fail, which ends the program with the
        // usage text.
        return false;
    }
    // A folder request carries no file patterns.
    if (request.mode != kLumoPickFolder) {
        request.patterns = {"*.sfc", "*.smc"};
        request.description = "SNES games (.sfc .smc)";
    }
    request.start_path = folder;
    // The path is null when nothing was picked, printed as "(none)". The flush matters when stdout
    // is a pipe or a file: the line would otherwise sit in the buffer while the window stays open.
    request.on_done = [](const char* path) {
        std::printf("picked=%s\n", path ? path : "(none)");
        std::fflush(stdout);
    };
    lumo_picker_builtin_open(nullptr, std::move(request));
    return true;
}

// A known dump named after the file's CRC-32: the one the title supports, or another.
bool known_dump(const char* path, bool preferred, LumoKnownDump* row, char (&crc)[9]) {
    // lumo_read_file hands over a buffer that this function has to release with std::free once the
    // checksum is made.
    uint8_t* data = nullptr;
    size_t length = 0;
    if (!lumo_read_file(path, &data, &length)) return false;
    // A copier header adds 512 bytes to a ROM whose size is a multiple of 1024. A file of
    // 1,049,088 bytes leaves 512, so the checksum covers the last 1,048,576 bytes and matches that
    // of the headerless copy. The skip cannot exceed the length, since a remainder of 512 needs at
    // least 512 bytes.
    const size_t skip = length % 1024 == 512 ? 512 : 0;
    // Eight hex digits with leading zeros plus the terminator fill the nine characters exactly.
    std::snprintf(crc, sizeof crc, "%08X", lumo_crc32(data + skip, length - skip));
    std::free(data);
    *row = LumoKnownDump{preferred ? "Glimmerfen (USA)" : "Glimmerfen (Europe)", "", "", crc,
                         preferred ? 1 : 0,
                         preferred ? nullptr : "The European release runs at 50 Hz."};
    return true;
}

} // namespace

// Exit codes: 64 for a bad command line or an unreadable dump file, 1 when the virtual gamepad
// cannot be made, and 0 once the window has ended, whatever action it returned.
int main(int argc, char** argv) {
    const char* config = nullptr;
    const char* rom = nullptr;
    bool hooks = false, mods = false, cards = false, psx = false, in_game = false, setup = false,
         fail_generate = false;
    // The test host's expectations: dumps known by the CRC-32 of files named here.
    static LumoKnownDump dumps[2];
    // Entry i is the checksum text of dumps[i]; it is parsed back into a number for expected_crc32
    // further down.
    static char dump_crc[2][9];
    int dump_count = 0;
    const char* msu1_patch = nullptr;
    // Display choices: the Shader row, or a host without the extended picture options.
    bool shaders = false, plain_display = false;
    // Players the host seats (the multitap rows need more than two).
    int players = 0;
    // The Mods page's ROM PATCH section ("-": no patch chosen) and the save row's Quick Mods.
    const char* rom_patch = nullptr;
    bool quick_mods = false;
    bool assist = false; // a host with assist tools
    // The tests' scripted lobby server, and the sign-in state it starts in.
    bool online = false;
    // Passed on to the lobby without a range check; 3 also brings an error text.
    int sign_in = 2;
    // Controller pages: an SDL2 virtual gamepad by this name, plugged in before the window.
    const char* virtual_pad = nullptr;
    // Straight into the scripted room as its host or a guest, or an automatch offer waiting.
    const char* room_as = nullptr;
    bool plan = false; // the room's mod plan: one mod here, two missing, one downloading
    bool match_found = false;
    // A switch that takes a value tests for it in its own condition. With "--rom" as the last
    // argument that test fails, no other branch matches, and the final else prints the usage and
    // returns 64.
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--players") == 0 && i + 1 < argc) {
            // Text that is not a number gives 0, which later leaves the description's own player
            // count in place.
            players = std::atoi(argv[++i]);
        } else if (std::strcmp(a, "--virtual-pad") == 0 && i + 1 < argc) {
            virtual_pad = argv[++i];
        } else if (std::strcmp(a, "--shaders") == 0) {
            shaders = true;
        } else if (std::strcmp(a, "--plain-display") == 0) {
            plain_display = true;
        } else if (std::strcmp(a, "--fake-online") == 0) {
            online = true;
        } else if (std::strcmp(a, "--fake-sign-in") == 0 && i + 1 < argc) {
            sign_in = std::atoi(argv[++i]);
        } else if (std::strcmp(a, "--fake-room") == 0 && i + 1 < argc &&
                   (std::strcmp(argv[i + 1], "host") == 0 || std::strcmp(argv[i + 1], "guest") == 0)) {
            room_as = argv[++i];
        } else if (std::strcmp(a, "--fake-plan") == 0) {
            plan = true;
        } else if (std::strcmp(a, "--fake-match-found") == 0) {
            match_found = true;
        } else if (std::strcmp(a, "--config") == 0 && i + 1 < argc) {
            config = argv[++i];
        } else if (std::strcmp(a, "--rom") == 0 && i + 1 < argc) {
            rom = argv[++i];
        } else if (std::strcmp(a, "--fake-hooks") == 0) {
            hooks = true;
        } else if (std::strcmp(a, "--fake-mods") == 0) {
            mods = true;
        } else if (std::strcmp(a, "--fake-cards") == 0) {
            cards = true;
        } else if (std::strcmp(a, "--psx") == 0) {
            psx = true;
        } else if (std::strcmp(a, "--in-game") == 0) {
            in_game = true;
        } else if (std::strcmp(a, "--setup-build") == 0) {
            setup = true;
        } else if (std::strcmp(a, "--fail-generate") == 0) {
            fail_generate = true;
        } else if ((std::strcmp(a, "--expect-rom") == 0 || std::strcmp(a, "--other-dump") == 0) &&
                   i + 1 < argc && dump_count < 2) {
            const bool preferred = std::strcmp(a, "--expect-rom") == 0;
            // The file is read during parsing, straight into the next free slot. A third dump
            // switch does not get here: dump_count < 2 fails and the usage is printed.
            if (!known_dump(argv[++i], preferred, &dumps[dump_count], dump_crc[dump_count])) {
                usage();
                return 64;
            }
            ++dump_count;
        } else if (std::strcmp(a, "--msu1-patch") == 0 && i + 1 < argc) {
            msu1_patch = argv[++i];
        } else if (std::strcmp(a, "--rom-patch") == 0 && i + 1 < argc) {
            rom_patch = argv[++i];
        } else if (std::strcmp(a, "--quick-mods") == 0) {
            quick_mods = true;
        } else if (std::strcmp(a, "--assist") == 0) {
            assist = true;
        } else if (std::strcmp(a, "--pick") == 0 && i + 2 < argc &&
                   open_builtin_picker(argv[i + 1], argv[i + 2])) {
            // The picker was already opened by the condition above, whose argument count test
            // comes first so both values exist. This steps over the mode and the folder.
            i += 2;
        } else {
            usage();
            return 64;
        }
    }
    static LumoHostDesc desc{};
    static LumoSettings settings{};
    describe_snes(desc, config, in_game);
    // No rom.cfg or disc.cfg beside the test host: runs side by side never read each other's.
    desc.host_keeps_choices = 1;
    // Comes before the switches below, so that --players and --plain-display win over the
    // console's own values.
    if (psx) describe_psx(desc);
    if (players > 0) desc.max_players = players;
    desc.has_shaders = shaders ? 1 : 0;
    if (plain_display) desc.has_renderer_choice = desc.has_rewind = desc.has_window_size = 0;
    if (hooks) fake_hooks_install(desc);
    if (setup) fake_hooks_install_snes_setup(desc); // the setup build, its hooks the tests' own
    desc.known_dumps = dumps;
    desc.known_dump_count = dump_count;
    if (msu1_patch) {
        desc.msu1_supported = 1;
        desc.msu1_patch_path = msu1_patch;
    }
    // Takes the checksum from a dump given with --expect-rom; one from --other-dump is listed but
    // not expected. With two preferred dumps the second one wins.
    for (int i = 0; i < dump_count; ++i) {
        if (!dumps[i].preferred) continue;
        desc.has_expected_crc32 = 1;
        desc.expected_crc32 = static_cast<uint32_t>(std::strtoul(dump_crc[i], nullptr, 16));
    }
    // Sets the outcome of the fake prepare step but installs no hooks itself; that is left to
    // --fake-hooks and --setup-build.
    if (fail_generate) {
        fake_hooks().prepare.succeed = 0;
        fake_hooks().prepare.error = "korvath: the recompiler stopped (exit 2)";
    }
    static FakeModProvider provider;
    if (mods) {
        provider.fill_showcase();
        desc.mods = provider.table();
    }
    static FakeOnlineProvider lobby;
    if (online) {
        // The demo script goes first so that the values set here and in the room and match blocks
        // below are applied on top of it.
        lobby.script_demo();
        lobby.sign_in_state = sign_in;
        lobby.sign_in_error = sign_in == 3 ? "the sign-in page was closed" : "";
        desc.netplay_available = 1;
        // The description keeps the address of a member of lobby, which is why lobby is static.
        desc.netplay = &lobby.table;
    }
    // Without --fake-online the room, plan and match switches are accepted but have no effect.
    if (online && room_as) {
        const bool host = std::strcmp(room_as, "host") == 0;
        lobby.in_lobby = 1;
        lobby.is_host = host;
        lobby.seat_count = 2;
        lobby.spectators_on = 1;
        lobby.spectator_count = 2;
        lobby.first_spectator_seat = 8;
        LumoNetplayMember watcher = fake_member(9, "Tallow", "acct-tallow");
        watcher.spectator = 1;
        watcher.ready = 1;
        // Added before the loop below, so the watcher is also marked as not local and given a
        // latency.
        lobby.members.push_back(watcher);
        for (LumoNetplayMember& member : lobby.members) {
            // As host, the player with host set to 1 is local; as guest, the players with host 0
            // are. The spectator test keeps the watcher, who is no host either, from counting as
            // the local player in the guest case.
            member.local = member.host == (host ? 1 : 0) && !member.spectator;
            if (!member.host) member.latency_ms = 48;
        }
        lobby.members[1].ready = 1;
        lobby.room_chat.push_back(fake_chat("Tallow", "watching this one", "acct-tallow", 2.0f));
    }
    if (online && room_as && plan) {
        LumoLobbyModEntry music = fake_plan_entry("demo.pack", "Orchestral music", 1);
        // The entry's texts are filled in before the list is built below, because the braces copy
        // the entries into it.
        std::snprintf(music.host_runs, sizeof music.host_runs, "%s", "replace music engine");
        std::snprintf(music.resource_keys, sizeof music.resource_keys, "%s", "music");
        LumoLobbyModEntry other_dump = fake_plan_entry("widescreen", "Widescreen", 0);
        std::snprintf(other_dump.status, sizeof other_dump.status, "%s", "made for the Rev 1 image");
        lobby.plan = {music, fake_plan_entry("hd.sprites", "HD sprites", 0), other_dump};
        // Runs parallel to plan: the 40 belongs to the second entry, HD sprites, and agrees with
        // transfer_progress. The missing count of 2 is also kept by hand, for the two entries made
        // with 0 as their last argument.
        lobby.plan_state = {-1, 40, -1};
        lobby.mods_missing = 2;
        lobby.transfer_progress = 40;
    }
    if (online && match_found) {
        lobby.queue_state = 2;
        lobby.opponent_result = 1;
        std::snprintf(lobby.opponent.name, sizeof lobby.opponent.name, "Moss");
        std::snprintf(lobby.opponent.handle, sizeof lobby.opponent.handle, "moss");
        std::snprintf(lobby.opponent.country, sizeof lobby.opponent.country, "JP");
        std::snprintf(lobby.opponent.queue_name, sizeof lobby.opponent.queue_name, "Ranked 1v1");
        lobby.opponent.latency_ms = 64;
        lobby.opponent.seconds_left = 4;
    }
    default_settings(settings);
    if (rom_patch) {
        desc.has_rom_patch = 1;
        desc.patch_help = "The patch is applied to a copy of the game file; the file itself "
                          "is never changed.";
        // "-" still shows the section, with patch_path left as it was. A path too long for the
        // field is cut to fit.
        if (std::strcmp(rom_patch, "-") != 0)
            std::snprintf(settings.patch_path, sizeof settings.patch_path, "%s", rom_patch);
    }
    desc.save_extra_column = quick_mods ? 1 : 0;
    if (assist) fake_hooks_install_assist(desc);
    // Two cards held in memory by the tests' card service; nothing reaches the disk.
    static FakeCardService card_service;
    if (cards) {
        card_service.files["cards/card1.mcd"] = {fake_card_save("BESCES-00001", "Glimmerfen Save 1"),
                                                 fake_card_save("BESCES-00002", "Glimmerfen Save 2", 2, 3)};
        card_service.files["cards/card2.mcd"] = {fake_card_save("BASLUS-00003", "Another Game", 1, 2)};
        desc.cards = card_service.table();
        // These paths repeat the keys used in card_service.files above; a card renamed in one
        // place must be renamed in the other.
        std::snprintf(settings.memcard_path[0], sizeof settings.memcard_path[0], "cards/card1.mcd");
        std::snprintf(settings.memcard_path[1], sizeof settings.memcard_path[1], "cards/card2.mcd");
    }
    // The gamepad subsystem has to be up before a pad can be attached, and the short circuit skips
    // the attach when starting it fails. Both failures report SDL's error text.
    if (virtual_pad && (!sdl3_init(kSdlInitGamepad) ||
                        sdl3_attach_virtual_gamepad(virtual_pad, 6, 21) < 0)) {
        std::fprintf(stderr, "lumo-run: no virtual gamepad: %s\n", sdl3_error());
        return 1;
    }
    char chosen[1024] = "";
    lumo_set_frame_loop(lumo_backend_run);
    const LumoAction action = lumo_run_window("Glimmerfen Launcher", &settings, &desc, ".", rom,
                                              chosen, sizeof chosen);
    char relaunch[512] = "";
    // Decides whether the printed line ends with a relaunch part: zero gives "action=N path=P",
    // anything else adds " relaunch=" and the path.
    const int kept = lumo_take_relaunch_path(relaunch, sizeof relaunch);
    std::printf("action=%d path=%s%s%s\n", static_cast<int>(action), chosen,
                kept ? " relaunch=" : "", kept ? relaunch : "");
    return 0;
}
