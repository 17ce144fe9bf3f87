// The automation script's language, stepped frame by frame on the minimal ROM: what each
// frame gets, what WRAM holds, what is said, and where a run ends.
#include "host/script.h"

#include "host/frame_loop.h"
#include "runtime/cpu_state.h"
#include "runtime/frame.h"
#include "support/orrin_run.h"
#include "support/temp_dir.h"
#include "title_runner.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

namespace {

// Player 1's bits. Player 2 has the same ones 12 places higher, so Start, 0x008, becomes 0x8000.
constexpr u32 kA = 0x100, kB = 0x001, kStart = 0x008, kX = 0x200;

// A quit sets ended alone; a time-out or a refused script sets failed as well.
struct ScriptRun {
    std::vector<u32> bits; // per frame that ran
    std::string err;
    bool ended = false, failed = false;
};

using FrameHook = std::function<void(size_t frame)>; // frame counts from 1

// Loads the text as a script and runs up to `frames` frames the way the frame loop does.
ScriptRun run_script(const std::string& text, size_t frames, const FrameHook& before = {},
                     const FrameHook& after = {}) {
    write_file("script.txt", text);
    ScriptRun run;
    testing::internal::CaptureStderr();
    // The result is not needed here: after a refused load the first step reports the run as ended
    // and failed, and no frame is recorded.
    host_script_load("script.txt");
    for (size_t f = 1; f <= frames; ++f) {
        const u32 bits = host_script_step();
        // Tested between the step and the frame, so the step that ends the script adds nothing to
        // bits. With "press a" and then "quit", frame 1 gets A, frame 2 gets the released pad, and
        // the third step ends the run: two entries.
        if (host_script_ended()) break;
        run.bits.push_back(bits);
        if (before) before(f);
        // The shift binds tighter than the |, so the two connection bits land in bits 30 and 31,
        // clear of both players' buttons in bits 0 to 23.
        rt_run_frame(bits | (host_script_connection_bits() & 3u) << 30);
        // The frame may have overwritten a poked byte. This second round puts it back before the
        // after hook looks, which the forcepoke case relies on.
        host_apply_wram_pokes();
        if (after) after(f);
    }
    run.err = testing::internal::GetCapturedStderr();
    run.ended = host_script_ended();
    run.failed = host_script_failed();
    return run;
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class Script : public ::testing::Test {
  protected:
    // Puts back the state that outlives a test: the dump folder from the environment, the loop
    // flags and the WRAM bytes 0x10 to 0x30F that the scripts use. Byte 0, which the ROM marks, is
    // not touched. The saves folder has to exist before a savestate entry writes into it.
    void SetUp() override {
        fs::create_directory("saves");
        unsetenv("KORVATH_DUMP_DIR");
        g_loop = HostLoopFlags{};
        std::memset(g_ram + 0x10, 0, 0x300);
    }
    void TearDown() override {
        host_script_clear();
        unsetenv("KORVATH_DUMP_DIR");
        g_loop = HostLoopFlags{};
    }
    // Members are built in the order they are declared and destroyed in reverse, so the directory
    // is there before the runner starts and outlives it.
    WorkingTempDir dir;
    TitleRunner runner{"minimal_lorom.sfc"};
};

// The hooks come last and have defaults, so most cases leave them out. When a script ends early,
// bits is shorter than frames.
struct LanguageCase {
    const char* name;
    const char* script;
    size_t frames;
    std::vector<u32> bits; // the frames that ran and what they got
    bool ended, failed;
    std::vector<std::string> said; // parts of standard error
    FrameHook before = {}, after = {};
};

TEST_F(Script, TheLanguage) {
    // A wait is no entry of its own but delays the next one, hence "loaded 1 entries" for the
    // first case. A press of n frames takes n + 1, the last with the button released. A time-out
    // of 5 lets five frames run and fails at the sixth step; a time-out of 0 fails at the first
    // step, before any frame. In the chained case the poke takes frames 1 and 2, and the third
    // step passes both checks and presses A at once.
    const LanguageCase cases[] = {
        {"wait, then a press of two frames and one frame without",
         "wait 10\npress a 2\n",
         13,
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, kA, kA, 0},
         false,
         false,
         {"script: loaded 1 entries from 'script.txt'\n"}},
        {"player 2 and the connection bits",
         "press p2:start\n",
         1,
         {kStart << 12},
         false,
         false,
         {}},
        {"names joined three ways",
         "press a+b,start|x # all four\n",
         1,
         {kA | kB | kStart | kX},
         false,
         false,
         {}},
        {"a check that holds chains into the next entry in the same frame",
         "poke 100 05\nuntil 100 == 5\nuntil16 100 != 1234 0\npress p1:a\n",
         3,
         {0, 0, kA},
         false,
         false,
         {"until 00100 ok after 0 frames\n"}},
        {"until gives up on the sixth frame without a match",
         "until 10 == 3 5\npress a\n",
         10,
         {0, 0, 0, 0, 0},
         true,
         true,
         {"until 00010 timed out after 5 frames\n"}},
        {"a time-out of 0 fails at the first frame that does not match",
         "until16 10 == 0300 0\n",
         3,
         {},
         true,
         true,
         {"until 00010 timed out after 0 frames\n"}},
        {"until16 reads a little-endian word that arrives later",
         "until16 11 == 0201 20\nquit\n",
         10,
         {0, 0, 0},
         true,
         false,
         {"until 00011 ok after 3 frames\n", " quit\n"},
         [](size_t frame) {
             // Runs after the step of frame 3, so the step that follows is the first to see the
             // bytes. 01 at 0x11 and 02 at 0x12 read as 0201, after three frames. The quit chains
             // on in that same step, so no fourth frame runs.
             if (frame == 3) g_ram[0x11] = 1, g_ram[0x12] = 2;
         }},
        {"forcepoke holds the byte before and after every frame",
         "forcepoke 100 ff\n",
         4,
         {0, 0, 0, 0},
         false,
         false,
         {},
         [](size_t frame) { EXPECT_EQ(g_ram[0x100], 0xFF) << "before frame " << frame; },
         [](size_t frame) {
             // Clearing the byte once it has been checked makes the next frame's before hook prove
             // that the step wrote it again, not that it was merely left there.
             EXPECT_EQ(g_ram[0x100], 0xFF) << "after frame " << frame;
             g_ram[0x100] = 0;
         }},
        {"turbo on and off",
         "turbo on\nturbo off\nturbo on\n",
         1,
         {0},
         false,
         false,
         {" turbo on\n", " turbo off\n"},
         {},
         [](size_t) { EXPECT_TRUE(g_loop.turbo) << "the last word counts"; }},
        {"quit ends the run there",
         "press a\nquit\npress b\n",
         10,
         {kA, 0},
         true,
         false,
         {" quit\n"}},
    };
    for (const LanguageCase& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole table, so memory and turbo are put back here for each
        // case. Otherwise the 05 poked at 100 by one case could satisfy or upset a later one.
        std::memset(g_ram + 0x10, 0, 0x300);
        g_loop.turbo = false;
        const ScriptRun run = run_script(c.script, c.frames, c.before, c.after);
        EXPECT_EQ(run.bits, c.bits);
        EXPECT_EQ(run.ended, c.ended);
        EXPECT_EQ(run.failed, c.failed);
        for (const std::string& part : c.said)
            EXPECT_TRUE(has(run.err, part)) << part << "\n" << run.err;
        host_script_clear();
    }
}

TEST_F(Script, ConnectionBitsFollowThePlayersPressed) {
    run_script("press p2:start\n", 1);
    EXPECT_EQ(host_script_connection_bits(), 2u);
    // Only the first press gets a frame, yet player 2 already counts as connected: the bits come
    // from the whole loaded script, not from the entries played so far.
    run_script("press a\npress p2:b\n", 1);
    EXPECT_EQ(host_script_connection_bits(), 3u);
    EXPECT_EQ(host_script_buttons("p2:start"), kStart << 12);
}

// The before hook samples what the step wrote, and the after hook wipes it, so each true stands
// for a fresh write. The bytes go in as written, AA at 100 and BB at 101, unlike the little-endian
// words of until16.
TEST_F(Script, PokeForLastsItsFrames) {
    std::vector<bool> poked;
    run_script(
        "pokefor 100 aabb 3\n", 5,
        [&poked](size_t) { poked.push_back(g_ram[0x100] == 0xAA && g_ram[0x101] == 0xBB); },
        [](size_t) { g_ram[0x100] = g_ram[0x101] = 0; });
    EXPECT_EQ(poked, (std::vector<bool>{true, true, true, false, false}));
}

TEST_F(Script, StateSlotsResetAndRenderer) {
    // The byte is 11 when all three slots are saved and 22 when slot 19 is loaded, so reading 11
    // at the end shows that the load worked. No number means slot 0, and slot 12 is the quick
    // file. Two toggles pass through both renderers. A script that merely runs out does not end
    // the run, so ended stays false.
    const ScriptRun run =
        run_script("poke 100 11\nsavestate\nsavestate 12\nsavestate 19\n"
                   "poke 100 22\nloadstate 19\nrenderer toggle\nrenderer toggle\n",
                   14);
    EXPECT_FALSE(run.ended) << run.err;
    EXPECT_EQ(g_ram[0x100], 0x11) << "slot 19 took the earlier byte back";
    for (const char* file : {"saves/rom-runner_save0.sav", "saves/rom-runner_quick.sav",
                             "saves/rom-runner_save19.sav"})
        EXPECT_TRUE(fs::exists(file)) << file;
    // 19 & 15 is 3, so a slot number cut to four bits would have written this file.
    EXPECT_FALSE(fs::exists("saves/rom-runner_save3.sav")) << "19 is not 19 & 15";
    EXPECT_TRUE(has(run.err, " renderer=new\n") && has(run.err, " renderer=reference\n"))
        << run.err;

    // The minimal ROM marks WRAM once after its reset vector.
    g_ram[0] = 0;
    // The mark was cleared just before, so finding A5 means that the reset vector ran again within
    // these four frames.
    run_script("wait 2\nreset\n", 4);
    EXPECT_EQ(g_ram[0], 0xA5);
    g_ram[0] = 0;
    // The counterpart to the run above: the same number of frames, only without the reset.
    run_script("wait 4\n", 4);
    EXPECT_EQ(g_ram[0], 0) << "without the reset nothing marks it again";
}

TEST_F(Script, DumpsGoToTheDumpFolder) {
    // SetUp removed the variable, so the dump lands in the current folder.
    const ScriptRun here = run_script("dump first\n", 2);
    EXPECT_TRUE(has(here.err, " dump first ok\n")) << here.err;
    EXPECT_TRUE(fs::exists("first.wram.bin"));
    fs::create_directory("dumps");
    setenv("KORVATH_DUMP_DIR", "dumps", 1);
    // The second name, taken from inside dumps, climbs to the parent of the current folder. That
    // is where the last check looks for ../escape.wram.bin. The dump is reported as partial and
    // the run goes on.
    const ScriptRun there = run_script("dump second\ndump ../../escape\n", 2);
    EXPECT_TRUE(fs::exists("dumps/second.wram.bin"));
    EXPECT_TRUE(has(there.err, " dump ../../escape partial\n")) << there.err;
    EXPECT_FALSE(fs::exists("../escape.wram.bin"));
}

// Every malformed line ends the run at its first frame with exit code 3 and says why.
TEST_F(Script, MalformedLinesEndTheRunAtOnce) {
    // One character over the limit of 255. It is a named string because the table keeps only a
    // pointer to its text, which has to stay valid through the loop.
    const std::string long_line = std::string(256, 'w') + "\n";
    struct Case {
        const char* script;
        const char* message;
    };
    // The numbers sit just past what is accepted. WRAM offsets end at 1FFFF, so a word or a second
    // byte starting there runs over the end. A plain until compares one byte, so 100 is too large.
    // Poke data needs whole pairs of hex digits, which rules out abc. Slots end at 19. In a++b the
    // empty name between the two signs is what gets reported.
    const Case cases[] = {
        {"until 10 ==\n", "script: bad until line: until 10 ==\n"},
        {"until 10 <= 3\n", "script: bad until line: until 10 <= 3\n"},
        {"until 7E0010 == 3\n", "script: bad until line: until 7E0010 == 3\n"},
        {"until16 1FFFF == 3\n", "script: bad until16 line: until16 1FFFF == 3\n"},
        {"until 10 == 100\n", "script: bad until line: until 10 == 100\n"},
        {"poke 100\n", "script: bad poke line: poke 100\n"},
        {"poke 100 abc\n", "script: bad poke line: poke 100 abc\n"},
        {"poke 100 zz\n", "script: bad poke line: poke 100 zz\n"},
        {"poke 1FFFF 0102\n", "script: bad poke line: poke 1FFFF 0102\n"},
        {"pokefor 100 01\n", "script: bad pokefor line: pokefor 100 01\n"},
        {"forcepoke 20000 01\n", "script: bad forcepoke line: forcepoke 20000 01\n"},
        {"savestate 20\n", "script: bad savestate line: savestate 20\n"},
        {"loadstate -1\n", "script: bad loadstate line: loadstate -1\n"},
        {"wait ten\n", "script: bad wait line: wait ten\n"},
        {"press a 2 3\n", "script: bad press line: press a 2 3\n"},
        {"quit now\n", "script: bad quit line: quit now\n"},
        {"jump 10\n", "script: unknown command 'jump'\n"},
        {"press a+q\n", "script: unknown button 'q'\n"},
        {"press a++b\n", "script: unknown button ''\n"},
        {"turbo yes\n", "script: expected 'turbo on' or 'turbo off': turbo yes\n"},
        {"renderer fast\n", "script: expected 'renderer toggle': renderer fast\n"},
        {long_line.c_str(), "script: line 2 is longer than 255 characters\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const ScriptRun run = run_script(std::string("press a\n") + c.script + "press b\n", 5);
        EXPECT_TRUE(run.bits.empty()) << "no frame runs";
        EXPECT_TRUE(run.ended && run.failed);
        EXPECT_TRUE(has(run.err, c.message)) << run.err;
        EXPECT_FALSE(has(run.err, "script: loaded")) << run.err;
    }
    testing::internal::CaptureStderr();
    EXPECT_FALSE(host_script_load("missing.txt"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "script: cannot open 'missing.txt'\n");
    // A file that cannot be opened leaves the same state as a malformed one: the step returns no
    // buttons, and the run is ended and failed.
    EXPECT_EQ(host_script_step(), 0u);
    EXPECT_TRUE(host_script_ended() && host_script_failed());
}

TEST_F(Script, BadInputIsRefusedWithoutACrash) {
    std::string binary;
    // 37 is odd, so any 256 values of i in a row give each byte value once, zero and the line feed
    // among them. The 4096 bytes go round sixteen times, starting 11, 48, 85.
    for (int i = 0; i < 4096; ++i)
        binary += static_cast<char>((i * 37 + 11) & 0xFF);
    ScriptRun run = run_script(binary, 2);
    EXPECT_TRUE(run.ended && run.failed);
    EXPECT_TRUE(has(run.err, "script: ")) << run.err;

    std::string many;
    // Half of the 100000 lines are waits, and these fold into the press after them, so 50000
    // entries are counted. Three frames come nowhere near the end, so the run must not have ended.
    for (int i = 0; i < 100000; ++i)
        many += i % 2 ? "wait 1 # a comment\n" : "press a\n";
    run = run_script(many, 3);
    EXPECT_FALSE(run.ended);
    EXPECT_TRUE(has(run.err, "script: loaded 50000 entries")) << run.err.substr(0, 200);
    // A long comment is no long line.
    run = run_script("press a # " + std::string(1000, 'c') + "\n", 1);
    EXPECT_EQ(run.bits, (std::vector<u32>{kA}));
}
} // namespace

namespace {

// The whole game host under a script: the demo's ball goes right, a state slot keeps its
// place while a poke moves it away, and the slot brings it back.
TEST(ScriptRun, DrivesTheDemoAndEndsWithItsExitCode) {
    TempDir dir;
    write_file(dir.file("config.ini"), "[General]\nDisableFrameDelay = 1\n");
    const std::string rom = std::string(ORRIN_TEST_ROM_DIR) + "/demo.sfc";
    // c6 is 198, which is 39 moves of 2 from 120. The poke then writes 10 and 00 from address 10
    // on, which until16 reads as the word 0010. Loading slot 2 puts c6 back.
    const std::string moves = "press right 40\n"
                              "until 10 == c6 10   # 120 + 2 a frame\n"
                              "savestate 2\n"
                              "poke 10 1000\n"
                              "until16 10 == 0010 2\n"
                              "loadstate 2\n";
    // Holds only if the slot undid the poke; otherwise the word would still be 0010.
    write_file(dir.file("good.txt"), moves + "until16 10 == 00c6 2\nquit\n");
    const ProcessResult good =
        run_orrin_headless(dir.path(), {"--script", dir.file("good.txt"), rom});
    EXPECT_EQ(good.status, 0) << good.err;
    size_t checks = 0;
    // Starts each search one character after the last match, so it counts the messages. All three
    // checks have to pass at their first look, without waiting a frame.
    for (size_t at = 0;
         (at = good.err.find(" until 00010 ok after 0 frames\n", at)) != std::string::npos; ++at)
        ++checks;
    EXPECT_EQ(checks, 3u) << good.err;
    EXPECT_TRUE(has(good.err, "exit: script quit after ")) << good.err;
    EXPECT_TRUE(
        has(good.out, "*** Saving slot 2: saves/save2.sav\n*** Loading slot 2: saves/save2.sav\n"))
        << good.out;

    // The same moves, then a wait for the poked position. The slot has already undone it and
    // nothing is pressed any more, so the value cannot come back and the check uses up its 30
    // frames. Status 3 tells this apart from the 0 of a quit.
    write_file(dir.file("never.txt"), moves + "until16 10 == 0010 30\nquit\n");
    const ProcessResult never =
        run_orrin_headless(dir.path(), {"--script", dir.file("never.txt"), rom});
    EXPECT_EQ(never.status, 3) << never.err;
    EXPECT_TRUE(has(never.err, "until 00010 timed out after 30 frames\n")) << never.err;
    EXPECT_TRUE(has(never.err, "exit: script until timed out after ")) << never.err;

    // The valid press in front is not played. The host reports a refused script in the words of a
    // time-out after 0 frames and with the same status, so the line about turbo is what tells the
    // two apart.
    write_file(dir.file("bad.txt"), "press right 40\nturbo yes\nquit\n");
    const ProcessResult bad =
        run_orrin_headless(dir.path(), {"--script", dir.file("bad.txt"), rom});
    EXPECT_EQ(bad.status, 3) << bad.err;
    EXPECT_TRUE(has(bad.err, "script: expected 'turbo on' or 'turbo off': turbo yes\n")) << bad.err;
    EXPECT_TRUE(has(bad.err, "exit: script until timed out after 0 frames")) << bad.err;

    // A script that cannot be opened also gives status 3; the ROM is not simply run without it.
    const ProcessResult missing =
        run_orrin_headless(dir.path(), {"--script", dir.file("missing.txt"), rom});
    EXPECT_EQ(missing.status, 3) << missing.err;
    EXPECT_TRUE(has(missing.err, "script: cannot open '" + dir.file("missing.txt") + "'\n"))
        << missing.err;
}
} // namespace
