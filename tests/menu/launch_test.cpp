// The game's start as the menu composes it, and what the menu does with the way it ended;
// the process itself is the install's operation, here a stand-in that answers for it.
#include "menu/launch.h"

#include "menu/dispatch.h"
#include "menu/file_dialog.h"
#include "menu/toast.h"
#include "menu_screen.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {
struct Runs {
    std::vector<std::string> command_lines;
    int exit_code = 0;
    unsigned long error = 0;
};
// Global because the run_game hook has no parameter through which a test could hand over its
// record.
Runs g_runs;

int stand_in(const MenuGameLaunch* launch, unsigned long* error) {
    g_runs.command_lines.push_back(launch->command_line);
    *error = g_runs.error;
    return g_runs.exit_code;
}

// Outside test mode, with the stand-in as the game's start.
void playing(const MenuFolder& folder) {
    menu_mode(false, false);
    menu_reset_state(folder.path());
    folder.load();
    MenuSetupOps ops{};
    ops.run_game = stand_in;
    menu_set_setup_ops(ops);
    g_runs = Runs{};
}
} // namespace

TEST(MenuLaunch, ExitCodesOfTheGame) {
    MenuFolder folder;
    playing(folder);
    // The program path is quoted, so a folder name with spaces stays one argument.
    const std::string orrin = "\"" + folder.path() + "orrin\" --no-launcher";
    const std::string resume = folder.path() + "saves/menu_resume.sav";
    std::filesystem::create_directories(folder.file("saves"));
    // What matters here is that the file exists: the launch after its removal drops --resume-state
    // although resume_pending is set.
    write_file(resume, "moment");

    g_runs.exit_code = 42;
    menu_open_section(kMenuSectionSound, true);
    EXPECT_TRUE(menu_launch_game());
    EXPECT_TRUE(menu_setup().resume_pending);
    EXPECT_EQ(menu_ui().screen, kMenuScreenOptions);
    EXPECT_EQ(menu_ui().page_active, 0);
    EXPECT_STREQ(menu_toast_text(), "GAME PAUSED. START GAME GOES BACK TO IT.");
    EXPECT_EQ(menu_ui().fade, 1.0f) << "the menu fades back in";

    // Code 42 left resume_pending set, so this launch is the one that carries --resume-state; it
    // also uses the flag up.
    g_runs.exit_code = 0;
    menu_launch_game();
    EXPECT_FALSE(menu_setup().resume_pending);
    menu_setup().resume_pending = true;
    std::filesystem::remove(resume);
    menu_launch_game();
    EXPECT_EQ(g_runs.command_lines,
              (std::vector<std::string>{orrin, orrin + " --resume-state \"" + resume + "\"", orrin}))
        << "the moment resumes once, and not when its file has gone";

    g_runs.exit_code = 43;
    menu_launch_game();
    EXPECT_EQ(menu_ui().quit, 1) << "the game started the updater";

    // The updater case left quit at 1; cleared here, it can show that a failed start keeps the
    // menu open.
    menu_ui().quit = 0;
    g_runs.exit_code = -1;
    g_runs.error = 2;
    EXPECT_FALSE(menu_launch_game());
    EXPECT_STREQ(menu_toast_text(), "COULD NOT START THE GAME (ERROR 2)");
    EXPECT_EQ(menu_ui().quit, 0);
}

TEST(MenuLaunch, TheRomComesFromRomCfgTheCommandLineOrTheCheck) {
    MenuFolder folder;
    playing(folder);
    const std::string orrin = "\"" + folder.path() + "orrin\" --no-launcher --rom \"";
    folder.write("a.sfc", "a");
    folder.write("b.sfc", "b");
    // Only the first line names the ROM, and its line end is not part of the path.
    folder.write("rom.cfg", folder.file("a.sfc") + "\r\nignored\r\n");
    MenuSetupState& setup = menu_setup();
    menu_launch_game();
    // A ROM from the command line wins over rom.cfg, which still names a.sfc.
    std::snprintf(setup.cli_rom, sizeof setup.cli_rom, "%s", folder.file("b.sfc").c_str());
    menu_launch_game();
    setup.cli_rom[0] = '\0';
    // With no command line ROM and rom.cfg naming a file that does not exist, the launch falls
    // back to rom_path, which counts because rom_ok is set.
    folder.write("rom.cfg", folder.file("gone.sfc") + "\r\n");
    std::snprintf(setup.rom_path, sizeof setup.rom_path, "%s", folder.file("b.sfc").c_str());
    setup.rom_ok = true;
    menu_launch_game();
    EXPECT_EQ(g_runs.command_lines,
              (std::vector<std::string>{orrin + folder.file("a.sfc") + "\"",
                                        orrin + folder.file("b.sfc") + "\"",
                                        orrin + folder.file("b.sfc") + "\""}));
    EXPECT_EQ(folder.read("rom.cfg"), folder.file("b.sfc") + "\r\n") << "the checked ROM is remembered";
}

TEST(MenuLaunch, AGameRomThatIsRefusedKeepsThePreviousOne) {
    MenuFolder folder;
    menu_saving_test_mode(folder);
    MenuSetupOps ops{};
    // Like a real check it writes its result straight into the setup record, a refused path
    // included.
    ops.check_rom = [](const char* path) {
        MenuSetupState& s = menu_setup();
        std::snprintf(s.rom_path, sizeof s.rom_path, "%s", path);
        s.rom_ok = std::string(path).find("good") != std::string::npos;
        std::snprintf(s.rom_status, sizeof s.rom_status, "%s",
                      s.rom_ok ? "RECOGNIZED: GLIMMERFEN (USA)" : "NOT THE USA ROM (CRC32 00000001, NEEDS 00000002)");
    };
    menu_set_setup_ops(ops);
    menu_dialog_answer(kMenuPickGameRom, "/roms/good.sfc");
    EXPECT_EQ(folder.read("rom.cfg"), "/roms/good.sfc\r\n");
    EXPECT_STREQ(menu_toast_text(), "THE GAME WILL USE THIS ROM.");
    // The check has overwritten rom_path and rom_ok by the time it refuses, so the values seen
    // below are the earlier ones put back.
    menu_dialog_answer(kMenuPickGameRom, "/roms/other.sfc");
    EXPECT_STREQ(menu_toast_text(), "NOT THE USA ROM (CRC32 00000001, NEEDS 00000002)");
    EXPECT_STREQ(menu_setup().rom_path, "/roms/good.sfc");
    EXPECT_TRUE(menu_setup().rom_ok);
    EXPECT_EQ(folder.read("rom.cfg"), "/roms/good.sfc\r\n");

    menu_ui().screen = kMenuScreenSetup;
    // During setup a refused ROM leaves the focus on the first item; an accepted one moves it on.
    menu_dialog_answer(kMenuPickSetupRom, "/roms/other.sfc");
    EXPECT_EQ(menu_ui().setup_focus, 0);
    menu_dialog_answer(kMenuPickSetupRom, "/roms/good.sfc");
    EXPECT_EQ(menu_ui().setup_focus, 1) << "on to BUILD THE GAME";
}
