// The built game and the classic setup started for real, with the stand-in as Orrin: what it
// was given (arguments, working folder, environment) and what the menu makes of its end.
#include "menu/game_process.h"

#include "menu/dispatch.h"
#include "menu/launch.h"
#include "menu/screen_state.h"
#include "menu/toast.h"
#include "menu_screen.h"
#include "support/standin.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {
// The game folder with the stand-in as the built game, outside test mode.
struct GameFolder {
    MenuFolder folder;
    std::string rom;
    GameFolder() {
        menu_mode(false, false);
        menu_reset_state(folder.path());
        standin_install(folder.file("orrin"));
        // A name with blanks and double quotes, to show that the path reaches the game as one
        // unbroken argument.
        rom = folder.file("my \"odd\" rom.sfc");
        folder.write("my \"odd\" rom.sfc", "rom");
        folder.write("rom.cfg", rom + "\r\n");
        MenuSetupOps ops{};
        ops.run_game = menu_run_game;
        menu_set_setup_ops(ops);
        setenv("STANDIN_ORRIN_RECORD_DIR", folder.dir.path().c_str(), 1);
        setenv("KORVATH_SETUP_HANDOFF", "1", 1);
        setenv("KORVATH_UPDATE_CHECKED", "1", 1);
    }
    // The environment belongs to the whole test process, so whatever the constructor and start()
    // set is taken out again, or later tests would inherit it.
    ~GameFolder() {
        for (const char* name : {"STANDIN_ORRIN_RECORD_DIR", "STANDIN_ORRIN_EXIT", "KORVATH_SETUP_HANDOFF",
                                 "KORVATH_UPDATE_CHECKED", "KORVATH_MENU"})
            unsetenv(name);
    }
    // One start that ends with the code; what the game was given.
    StandinRecord start(int exit_code) {
        setenv("STANDIN_ORRIN_EXIT", std::to_string(exit_code).c_str(), 1);
        std::filesystem::remove(folder.file("orrin.txt"));
        menu_launch_game();
        return standin_record(folder.dir.path(), "orrin");
    }
};
} // namespace

TEST(MenuGameProcess, TheGameGetsItsArgumentsFolderAndEnvironment) {
    for (bool newer : {false, true}) {
        GameFolder game;
        if (newer) {
            // A finished, successful check with a tag is how the menu comes to know of a newer
            // release; the first pass leaves these fields as the reset made them.
            std::snprintf(menu_setup().update_tag, sizeof menu_setup().update_tag, "v0.3.0");
            menu_setup().update_ok = true;
            menu_setup().update_state = kMenuUpdateDone;
        }
        const StandinRecord record = game.start(0);
        ASSERT_TRUE(record.found);
        EXPECT_EQ(record.args, (std::vector<std::string>{"--no-launcher", "--rom", game.rom}))
            << "a path with a blank and a double quote is one argument";
        EXPECT_EQ(record.cwd, game.folder.dir.path());
        EXPECT_EQ(record.env_value("KORVATH_MENU"), "1");
        EXPECT_EQ(record.env_value("KORVATH_SETUP_HANDOFF"), "\x7f");
        EXPECT_EQ(record.env_value("KORVATH_UPDATE_CHECKED"), newer ? "\x7f" : "1")
            << "the game checks for itself only when a newer release is known";
        // The changes are made for the game alone. The constructor set this variable to 1 in the
        // menu's process, and it must still be 1 after the game has run.
        EXPECT_STREQ(getenv("KORVATH_SETUP_HANDOFF"), "1") << "the menu's own stays as it was";
    }
}

TEST(MenuGameProcess, ExitCodesResumeQuitOrComeBack) {
    GameFolder game;
    const std::string resume = game.folder.file("saves/menu_resume.sav");
    std::filesystem::create_directories(game.folder.file("saves"));
    game.folder.write("saves/menu_resume.sav", "moment");
    game.start(42);
    EXPECT_EQ(menu_ui().screen, kMenuScreenOptions);
    EXPECT_STREQ(menu_toast_text(), "GAME PAUSED. START GAME GOES BACK TO IT.");
    // The first 42 made this start pass the resume file, and ending with 42 again leaves a resume
    // waiting for the next one.
    EXPECT_EQ(game.start(42).args,
              (std::vector<std::string>{"--no-launcher", "--resume-state", resume, "--rom", game.rom}));
    std::filesystem::remove(resume);
    // The 42 before this asked for a resume, but the file was deleted in between, so the game
    // starts from the beginning with no --resume-state.
    EXPECT_EQ(game.start(0).args, (std::vector<std::string>{"--no-launcher", "--rom", game.rom}))
        << "the resume file has gone";
    EXPECT_EQ(menu_ui().quit, 0);
    game.start(43);
    EXPECT_EQ(menu_ui().quit, 1) << "the game started the updater";

    // The 43 above set quit, so it is cleared here to show that a failed start does not close the
    // menu.
    menu_ui().quit = 0;
    std::filesystem::remove(game.folder.file("orrin"));
    EXPECT_FALSE(menu_launch_game());
    // Error 2 is the system's code for a file that does not exist, here the game deleted two lines
    // up.
    EXPECT_STREQ(menu_toast_text(), "COULD NOT START THE GAME (ERROR 2)");
    EXPECT_EQ(menu_ui().quit, 0);
}

TEST(MenuGameProcess, TheClassicSetupIsOrrinsOwnLauncher) {
    GameFolder game;
    EXPECT_FALSE(menu_start_classic_setup()) << "no setup pack";
    std::snprintf(menu_setup().setup_exe, sizeof menu_setup().setup_exe, "%s",
                  game.folder.file("orrin").c_str());
    ASSERT_TRUE(menu_start_classic_setup());
    const StandinRecord record = standin_record(game.folder.dir.path(), "orrin", 10000);
    ASSERT_TRUE(record.found);
    EXPECT_EQ(record.args, std::vector<std::string>{"--launcher"});
    EXPECT_EQ(record.env_value("KORVATH_CLASSIC"), "1");
    EXPECT_EQ(record.cwd, game.folder.dir.path()) << "the install root";
}

TEST(MenuGameProcess, TestModeWritesTheCommandLineInstead) {
    MenuFolder folder;
    menu_saving_test_mode(folder);
    // No run_game is given: in test mode the launch only writes launch.txt, so nothing is started.
    menu_set_setup_ops(MenuSetupOps{});
    std::filesystem::create_directories(folder.file("saves"));
    folder.write("saves/menu_resume.sav", "moment");
    folder.write("rom.cfg", "/roms/a b.sfc\r\n");
    folder.write("a.sfc", "rom");
    // rom.cfg names a different ROM, and both command lines below must carry this one: the command
    // line's ROM wins over the saved one.
    std::snprintf(menu_setup().cli_rom, sizeof menu_setup().cli_rom, "%s", folder.file("a.sfc").c_str());
    const std::string orrin = "\"" + folder.path() + "orrin\" --no-launcher";
    const std::string rom = " --rom \"" + folder.file("a.sfc") + "\"";
    // The resume file is already there but resume_pending is not set, so it is left out. The
    // second launch sets the flag and gets it, placed before --rom.
    menu_launch_game();
    EXPECT_EQ(folder.read("launch.txt"), orrin + rom);
    menu_setup().resume_pending = true;
    menu_launch_game();
    EXPECT_EQ(folder.read("launch.txt"),
              orrin + " --resume-state \"" + folder.path() + "saves/menu_resume.sav\"" + rom);
}
