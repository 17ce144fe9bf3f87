// The choice files are written beside the running program, so these tests run in a program
// of their own with a folder of its own, and every case that touches that folder is in one
// test.
#include "launcher/lumo_choice_files.h"

#include "launcher/lumo_discs.h"
#include "launcher/lumo_game.h"
#include "launcher/lumo_model.h"
#include "services/cmdline.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {
// Works in a scratch folder and comes back.
struct InFolder {
    TempDir dir;
    fs::path before = fs::current_path();
    InFolder() { fs::current_path(dir.path()); }
    ~InFolder() { fs::current_path(before); }
};

std::string exe_file(const char* name) {
    char folder[1024];
    EXPECT_EQ(lumo_exe_dir(folder, sizeof folder), 1);
    return std::string(folder) + "/" + name;
}

void clear_exe_dir() {
    for (const char* name : {"rom.cfg", "disc.cfg", "bios.cfg"}) {
        fs::remove(exe_file(name));
        fs::remove(exe_file(name) + ".bak");
    }
}

struct Seen {
    std::string game, bios;
    int calls = 0;
    std::vector<std::string> discs;
};

void on_change(void* user, const char* game, const char* bios) {
    auto* seen = static_cast<Seen*>(user);
    seen->game = game, seen->bios = bios, ++seen->calls;
}

void on_discs(void* user, const char* const* paths, int count, const char* bios) {
    auto* seen = static_cast<Seen*>(user);
    seen->discs.assign(paths, paths + count);
    seen->bios = bios, ++seen->calls;
}
} // namespace

TEST(LumoChoiceFiles, ReadAndFallThrough) {
    InFolder here;
    clear_exe_dir();
    write_file("game.cue", std::string("disc"));
    write_file("rom.cfg", std::string("missing.sfc\n"));
    write_file("disc.cfg", std::string("game.cue\r\n"));
    char out[1024];
    ASSERT_EQ(lumo_cached_game_path(nullptr, "", out, sizeof out), 1);
    EXPECT_STREQ(out, "game.cue");
    EXPECT_EQ(lumo_cached_game_path(nullptr, "game.cue", out, sizeof out), 0) << "the given path opens";

    LumoHostDesc desc{};
    desc.choice_file_name = "mine.cfg";
    write_file("mine.cfg", std::string("game.cue\n"));
    fs::remove("disc.cfg");
    ASSERT_EQ(lumo_cached_game_path(&desc, nullptr, out, sizeof out), 1);
    fs::remove("mine.cfg");
    EXPECT_EQ(lumo_cached_game_path(&desc, nullptr, out, sizeof out), 0);

    // The model takes the remembered game when the host gave none that opens.
    write_file("rom.cfg", std::string("game.cue\n"));
    auto model = std::make_unique<LumoModel>();
    lumo_model_init(model.get(), nullptr, nullptr, "gone.sfc");
    EXPECT_STREQ(model->game_path, "game.cue");

    // And what the launcher writes the host's own reader takes.
    lumo_game_select(model.get(), (here.dir.path() + "/game.cue").c_str());
    lumo_cfg_files_write(model.get());
    char line[1024];
    ASSERT_TRUE(rom_cfg_read(line, sizeof line));
    EXPECT_EQ(std::string(line), here.dir.path() + "/game.cue");
    EXPECT_EQ(read_file("rom.cfg"), here.dir.path() + "/game.cue\n");
    EXPECT_EQ(read_file("disc.cfg"), here.dir.path() + "/game.cue\n");
    EXPECT_FALSE(fs::exists("bios.cfg")) << "no BIOS is needed";

    // A BIOS no longer needed deletes bios.cfg in each folder.
    write_file("bios.cfg", std::string("old.bin\n"));
    write_file(exe_file("bios.cfg"), std::string("old.bin\n"));
    lumo_cfg_files_write(model.get());
    EXPECT_FALSE(fs::exists("bios.cfg"));
    EXPECT_FALSE(fs::exists(exe_file("bios.cfg")));

    // The last build's folder gets them too.
    fs::create_directories("build");
    std::snprintf(model->relaunch_path, sizeof model->relaunch_path, "%s", "build/Orrin");
    lumo_cfg_files_write(model.get());
    EXPECT_EQ(read_file("build/rom.cfg"), here.dir.path() + "/game.cue\n");

    // Remembering a verified game writes its full path; a failing one writes nothing.
    clear_exe_dir();
    fs::remove("rom.cfg");
    write_file("ok.sfc", std::string(1024, 'k'));
    LumoHostDesc snes{};
    snes.system_name = "SUPER NINTENDO";
    static const uint8_t kWrong[1][32] = {{1}};
    snes.expected_sha256 = kWrong;
    snes.expected_sha256_count = 1;
    lumo_model_init(model.get(), nullptr, &snes, "ok.sfc");
    ASSERT_EQ(model->game_status, kLumoGameUnknown);
    LumoSettings out_settings;
    lumo_model_export_settings(model.get(), &out_settings);
    EXPECT_FALSE(fs::exists("rom.cfg"));
    EXPECT_FALSE(rom_cfg_read(line, sizeof line));
    snes.expected_sha256 = nullptr;
    lumo_model_init(model.get(), nullptr, &snes, "ok.sfc");
    lumo_model_export_settings(model.get(), &out_settings);
    EXPECT_EQ(read_file("rom.cfg"), here.dir.path() + "/ok.sfc\n");
    ASSERT_TRUE(rom_cfg_read(line, sizeof line));
    EXPECT_EQ(std::string(line), here.dir.path() + "/ok.sfc");

    // A set of three discs none of which is there: the game path in both files.
    static const LumoDiscEntry kDiscs[3] = {{1, "", "Game (Disc 1).cue"}, {2, "", "Game (Disc 2).cue"},
                                            {3, "", "Game (Disc 3).cue"}};
    LumoHostDesc set{};
    set.discs = kDiscs;
    set.disc_count = 3;
    lumo_model_init(model.get(), nullptr, &set, nullptr);
    lumo_game_select(model.get(), "missing.cue");
    lumo_cfg_files_write(model.get());
    EXPECT_EQ(read_file("rom.cfg"), "missing.cue\n");
    EXPECT_EQ(read_file("disc.cfg"), "missing.cue\n");
    // With one there, disc.cfg lists the set.
    write_file("Game (Disc 2).cue", std::string("2"));
    lumo_disc_switch(model.get(), 1);
    lumo_cfg_files_write(model.get());
    EXPECT_EQ(read_file("rom.cfg"), "Game (Disc 2).cue\n");
    EXPECT_EQ(read_file("disc.cfg"), "missing.cue\nGame (Disc 2).cue\nGame (Disc 3).cue\n");
    clear_exe_dir();
}

// None of these write beside the program: the host keeps the choices.
TEST(LumoChoiceFiles, HostKeepsChoicesAndDiscSets) {
    InFolder here;
    Seen seen;
    LumoHostDesc desc{};
    desc.host_keeps_choices = 1;
    desc.selection_changed = on_change;
    desc.selection_changed_user = &seen;
    write_file("game.sfc", std::string("g"));
    auto model = std::make_unique<LumoModel>();
    lumo_model_init(model.get(), nullptr, &desc, "game.sfc");
    lumo_cfg_files_write(model.get());
    EXPECT_FALSE(fs::exists("rom.cfg"));
    EXPECT_FALSE(fs::exists("disc.cfg"));
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.game, "game.sfc");
    EXPECT_EQ(seen.bios, "");

    // A set of three discs: the list goes to the host when some are present.
    static const LumoDiscEntry kDiscs[3] = {{1, "", "a/Game (Disc 1).cue"}, {2, "", "a/Game (Disc 2).cue"},
                                            {3, "", "a/Game (Disc 3).cue"}};
    desc.discs = kDiscs;
    desc.disc_count = 3;
    desc.disc_selection_changed = on_discs;
    lumo_model_init(model.get(), nullptr, &desc, "game.sfc");
    lumo_cfg_files_write(model.get());
    EXPECT_EQ(seen.discs, (std::vector<std::string>{"game.sfc", "a/Game (Disc 2).cue", "a/Game (Disc 3).cue"}));

}
