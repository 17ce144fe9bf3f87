// The menu's screens drawn in-process on a renderer of their own, and the state they are
// drawn from put back to the start before each test.
#pragma once

#include "menu/app.h"
#include "menu/draw.h"
#include "menu/input.h"
#include "menu/mods.h"
#include "menu/screen_state.h"
#include "menu/settings.h"
#include "menu/setup_state.h"
#include "menu/toast.h"
#include "menu_folder.h"
#include "platform/sdl3_compat.h"
#include "services/hashes.h"
#include "support/png_file.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

// Start state: title screen, nothing captured, the setup record empty with the given game
// folder, every setting at its compiled-in value, no operations of the install.
inline void menu_reset_state(const std::string& game_folder) {
    menu_ui_reset();
    menu_input_reset();
    MenuSetupState& s = menu_setup();
    std::snprintf(s.install_root, sizeof s.install_root, "%s", game_folder.c_str());
    std::snprintf(s.game_folder, sizeof s.game_folder, "%s", game_folder.c_str());
    s.cli_rom[0] = s.setup_exe[0] = s.rom_path[0] = s.rom_status[0] = s.update_tag[0] = '\0';
    s.setup_needed = s.new_version = s.rom_ok = s.resume_pending = s.update_ok = false;
    s.build_state = kMenuBuildIdle;
    s.update_state = kMenuUpdateIdle;
    s.progress = MenuBuildProgress{};
    s.build_exit = 0;
    std::snprintf(s.version, sizeof s.version, "0.2.4");
    for (int i = 0; i < kMenuSettingCount; ++i)
        menu_setting(i)->current = menu_setting(i)->default_index;
    menu_build_section_list(false, false);
    menu_set_setup_ops(MenuSetupOps{});
    menu_mods_set_provider(nullptr);
    while (menu_toast_frames() > 0)
        menu_toast_tick();
    menu_hits_clear();
    menu_hits_commit();
}

// Test mode with PELLAM_SAVE: the menu's files and what it writes instead of starting and
// opening things (launch.txt, url.txt) are in the folder, whose settings are loaded.
inline void menu_saving_test_mode(const MenuFolder& folder, const char* pads = nullptr) {
    menu_mode(true, true, pads);
    setenv("PELLAM_SHOTDIR", folder.dir.path().c_str(), 1);
    menu_reset_state(folder.path());
    folder.load();
}

inline SdlEvent menu_key_event(uint32_t keycode, uint32_t scancode = 0, uint16_t mod = 0,
                               bool repeat = false) {
    SdlEvent e{};
    e.type = kSdlEventKeyDown;
    e.key = keycode;
    e.scancode = scancode;
    e.mod = mod;
    e.repeat = repeat;
    return e;
}

// The OPTIONS screen on the named section, the page focused or not.
inline void menu_open_section(int section, bool page) {
    MenuUiState& ui = menu_ui();
    ui.screen = kMenuScreenOptions;
    for (int i = 0; i < menu_visible_section_count(); ++i) {
        if (menu_visible_section(i) == section) ui.section_index = i;
    }
    ui.page_active = page ? 1 : 0;
}

struct MenuCanvas {
    static SdlRenderer* renderer() {
        static SdlRenderer* r = [] {
            SdlRenderer* made = sdl3_create_offscreen_renderer(kMenuWidth, kMenuHeight);
            menu_draw_init(made);
            return made;
        }();
        return r;
    }

    // One frame drawn; its pixels as 0x00RRGGBB.
    std::vector<uint32_t> draw() {
        renderer();
        menu_draw_frame();
        std::vector<uint32_t> pixels(kMenuWidth * kMenuHeight);
        sdl3_read_pixels(renderer(), pixels.data(), kMenuWidth, kMenuHeight);
        for (uint32_t& p : pixels)
            p &= 0xFFFFFF;
        return pixels;
    }
};

inline uint32_t menu_pixel(const std::vector<uint32_t>& pixels, int x, int y) {
    return pixels[static_cast<size_t>(y) * kMenuWidth + x];
}

inline uint32_t menu_rgb(int r, int g, int b) {
    return static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b);
}

// Saved as pellam_shots/<name>.png in the test's folder for a look; the picture's CRC-32.
inline uint32_t menu_keep_picture(const std::vector<uint32_t>& pixels, const std::string& name) {
    std::filesystem::create_directories("pellam_shots");
    write_png("pellam_shots/" + name + ".png", pixels.data(), kMenuWidth, kMenuHeight, kMenuWidth);
    return crc32_compute(pixels.data(), pixels.size() * sizeof(uint32_t));
}
