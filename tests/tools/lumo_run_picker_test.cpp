// The built-in file browser in the launcher's own window, driven by its test script through
// lumo-run: keys and text as a player types them, the pick read from what the completion
// printed.
#include "support/process_run.h"
#include "support/temp_dir.h"
#include "support/xvfb_display.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {
struct Flow {
    const char* name;
    const char* mode;   // --pick
    const char* start;  // under the scratch folder
    const char* home;   // HOME, under the scratch folder
    const char* script; // VEX_SCRIPT
    const char* picked; // what the completion printed; "@" stands for the scratch folder
};

// Navigation starts on the name field (the browser focuses it when it opens), or without
// one on the Up button; Down from the name field reaches the confirm button, Right from
// that the Cancel button; from Up or Home, the list and then the confirm button.  A key is held for
// one frame and let go with the next command, so the same key twice needs a frame between.
const Flow kFlows[] = {
    {"OpenMatchesAnUpperCaseName", "open", "roms", "",
     "wait:2;text:Game.SFC;key:Return;key:Down;key:space;wait:2;quit", "Game.SFC"},
    {"OpenRefusesThenCancels", "open", "roms", "",
     "wait:2;text:notes.txt;key:Return;key:Down;key:space;wait:1;key:Right;key:space;wait:2;quit",
     "(none)"},
    {"SaveArmsOverwrite", "save", "roms", "",
     "wait:2;text:b.smc;key:Return;key:Down;key:space;wait:1;key:Up;key:Down;key:space;wait:2;"
     "quit",
     "@/roms/b.smc"},
    {"SaveNewNameAtOnce", "save", "roms", "",
     "wait:2;text:new.srm;key:Return;key:Down;key:space;wait:2;quit", "@/roms/new.srm"},
    {"FolderUp", "folder", "roms/sub", "",
     "wait:2;key:Down;key:space;wait:1;key:Down;wait:1;key:Down;key:space;wait:2;quit", "@/roms"},
    {"FolderHome", "folder", "roms/sub", "roms/Alpha",
     "wait:2;key:Down;key:Right;key:space;wait:1;key:Down;wait:1;key:Down;key:space;wait:2;quit",
     "@/roms/Alpha"},
};

class LumoRunPicker : public ::testing::TestWithParam<Flow> {
  protected:
    void SetUp() override {
        ASSERT_FALSE(test_display().name().empty()) << "scripts/setup installs Xvfb";
        for (const char* folder : {"roms/sub", "roms/Alpha"})
            fs::create_directories(dir_.file(folder));
        for (const char* name : {"roms/Game.SFC", "roms/b.smc", "roms/notes.txt"})
            write_file(dir_.file(name), "x");
    }
    ProcessResult run(const std::string& mode, const std::string& start, const std::string& home,
                      const std::string& script) {
        ProcessRequest request;
        request.program = ORRIN_LUMO_RUN;
        request.args = {"--config", dir_.file("config.ini"), "--pick", mode, dir_.file(start)};
        request.cwd = dir_.file("roms");
        // The window draws through Mesa, whose unloaded driver leaves leaks no suppression
        // can name: the child checks memory errors, not leaks (the browser's own code is
        // leak-checked in its headless tests).
        request.env = display_run_env();
        request.env.insert(request.env.end(),
                           {{"DISPLAY", test_display().name()},
                            {"SDL_VIDEODRIVER", "x11"},
                            {"SDL_AUDIODRIVER", "dummy"},
                            {"HOME", home.empty() ? dir_.path() : dir_.file(home)},
                            {"VEX_SCRIPT", script}});
        return run_process(request);
    }
    TempDir dir_;
};

std::string expected(const char* picked, const std::string& folder) {
    std::string text = picked;
    if (text[0] == '@') text = folder + text.substr(1);
    return "picked=" + text + "\n";
}

// The completion's lines among what the launcher printed.
std::string picks(const std::string& out) {
    std::string lines;
    size_t at = 0;
    while ((at = out.find("picked=", at)) != std::string::npos) {
        const size_t end = out.find('\n', at);
        lines += out.substr(at, end - at) + "\n";
        at = end;
    }
    return lines;
}

// Width and height from a PNG's header.
std::pair<uint32_t, uint32_t> png_size(const std::string& bytes) {
    auto word = [&](size_t at) {
        return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
               uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
    };
    return bytes.size() > 24 && bytes.compare(12, 4, "IHDR") == 0 ? std::pair{word(16), word(20)}
                                                                  : std::pair{0u, 0u};
}
} // namespace

TEST_P(LumoRunPicker, Flow) {
    const Flow& flow = GetParam();
    const ProcessResult result = run(flow.mode, flow.start, flow.home, flow.script);
    EXPECT_EQ(result.status, 0) << result.err;
    // The completion fired exactly once, then the window went on until the script ended.
    EXPECT_EQ(picks(result.out), expected(flow.picked, dir_.path())) << result.out << result.err;
    EXPECT_NE(result.out.find("action=1 path=\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Script, LumoRunPicker, ::testing::ValuesIn(kFlows),
                         [](const auto& info) { return std::string(info.param.name); });

// The browser's modal as the window shows it, in a PNG of the window's size.
TEST_F(LumoRunPicker, ShotOfTheModal) {
    const std::string shot = dir_.file("browser.png");
    const ProcessResult result =
        run("save", "roms", "",
            "wait:2;text:b.smc;key:Return;key:Down;key:space;wait:2;shot:" + shot +
                ";key:Up;key:Down;key:Right;key:space;wait:1;quit");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(picks(result.out), "picked=(none)\n");
    EXPECT_EQ(png_size(read_file(shot)), (std::pair<uint32_t, uint32_t>{1100, 880}));
}
