// The install folder's layout: the setup pack, the built game and which one is newer.
#include "menu/layout.h"

#include "menu/setup_state.h"
#include "menu_screen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>

namespace {
// Builds small install folders and checks what menu_detect_layout returns and leaves in the setup
// record. File times are set by hand, so which program is newer does not depend on how fast the
// test writes. set_time has to follow the write, which would stamp the file with the current time.
void set_time(const std::string& path, time_t seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}
} // namespace

TEST(MenuLayout, SetupPackAndBuiltGame) {
    enum Built { kNone, kOlder, kNewer };
    struct Case {
        const char* name;
        bool pack;
        Built built;
        bool needed, new_version;
    };
    // The orrin in the root is dated 1700000000, so a build at 1600000000 is older and calls for a
    // new one, while 1800000000 is up to date.
    const Case cases[] = {
        {"no setup pack and no build", false, kNone, false, false},
        {"the setup pack only", true, kNone, true, false},
        {"the pack with an older build", true, kOlder, true, true},
        {"the pack with a newer build", true, kNewer, false, false},
        {"the build only", false, kNewer, false, false},
    };
    for (const Case& c : cases) {
        MenuFolder folder;
        menu_reset_state(folder.path());
        folder.write("orrin", "setup build");
        set_time(folder.file("orrin"), 1700000000);
        // This folder beside orrin is what makes a setup pack.
        if (c.pack) std::filesystem::create_directory(folder.file("korvath"));
        if (c.built != kNone) {
            std::filesystem::create_directory(folder.file("build"));
            folder.write("build/orrin", "game");
            set_time(folder.file("build/orrin"), c.built == kOlder ? 1600000000 : 1800000000);
        }
        const MenuSetupState& setup = menu_setup();
        // The call fills the record that the checks below read, so it comes first.
        EXPECT_EQ(menu_detect_layout(), c.needed) << c.name;
        EXPECT_EQ(setup.new_version, c.new_version) << c.name;
        EXPECT_STREQ(setup.setup_exe, c.pack ? folder.file("orrin").c_str() : "") << c.name;
        // A pack alone already points the game folder at build/, before that folder exists.
        const bool in_build = c.pack || c.built != kNone;
        EXPECT_EQ(setup.game_folder, folder.path() + (in_build ? "build/" : "")) << c.name;
    }
}

TEST(MenuLayout, ASetupBuildWithoutItsKorvathFolderIsNoPack) {
    MenuFolder folder;
    menu_reset_state(folder.path());
    folder.write("orrin", "setup build");
    folder.write("korvath", "a file, not the folder");
    EXPECT_FALSE(menu_detect_layout());
    EXPECT_STREQ(menu_setup().setup_exe, "");
    EXPECT_EQ(menu_setup().game_folder, folder.path());
}
