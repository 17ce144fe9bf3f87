/*
 * Tests the frame runner, machine creation from ROM images, and the trace and log files. For the
 * frame runner, title callbacks append a word to g_order, so one string comparison shows which
 * steps ran and in what order. The SnesInit tests build machines from small ROM images and check
 * the globals that point into them. Settings taken from environment variables are tried in child
 * processes, which report back through their exit code and stderr.
 */
#include "machine_fixture.h"

#include "chips/sdsp.h"
#include "mods/hooks.h"
#include "runtime/controller.h"
#include "runtime/frame.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <string>
#include <unistd.h>

namespace {

// Shared by the callbacks below. rt_reset calls the title's reset, which writes here too, so tests
// clear the string after a reset and before the frame they look at.
std::string g_order;
u32 g_filtered_word = 0;
bool g_filter_result = true;

// Runs before the word is split into pads, so the bit it adds shows up in pad1. Returning false
// makes the runner drop the frame.
bool filter(u32* word) {
    g_order += "filter ";
    g_filtered_word = *word;
    *word |= 0x001; // the filter may rewrite the word: add B on port 1
    return g_filter_result;
}
// The pads are printed in decimal: A on port 2, $100, appears as 256.
void run_frame() {
    g_order += "run ";
    g_order += std::to_string(g_machine->pad1) + "/" + std::to_string(g_machine->pad2) + " ";
}
// Leaves the frame by jumping back into the runner. This is valid just while rt_run_frame is
// active and its jump buffer is set. The jump skips destructors, so no local object may be alive
// here.
void abandoning_frame() {
    g_order += "run ";
    std::longjmp(g_rt_frame_jmp, 1);
}
// Logs the number it is given, which is the counter before this frame is added to it.
void frame_callback(u32 frame, const u8*) { g_order += "callback" + std::to_string(frame) + " "; }
void mod_tick() { g_order += "mods "; }
void end_frame() { g_order += "end"; }
void title_reset() { g_order += "title-reset"; }

// Connects a made-up title to the runner. The runner keeps a pointer to info, so a test can change
// a callback after SetUp without attaching it again.
class FrameRunner : public ::testing::Test {
  protected:
    TestMachine tm{CHIP_LOROM, patterned_rom(0x40000), 0x2000};
    GameInfo info{};

    void SetUp() override {
        info.id = "glimmerfen";
        info.run_frame = run_frame;
        info.input_filter = filter;
        info.end_frame = end_frame;
        info.reset = title_reset;
        rt_attach_game_info(&info);
        g_rt_cpu = &g_cpu;
        g_order.clear();
        g_filter_result = true;
        g_frame_callback = frame_callback;
        // Assignment replaces the whole list, so mod_tick is the one hook that runs.
        mods_frame_hooks() = {mod_tick};
        rt_set_hidden_frame(false);
    }
    // These settings are global while info belongs to the fixture. Detaching it keeps the runner
    // from holding a pointer to a destroyed object.
    void TearDown() override {
        g_frame_callback = nullptr;
        mods_frame_hooks().clear();
        rt_attach_game_info(nullptr);
        rt_set_hidden_frame(false);
    }
};

TEST_F(FrameRunner, StepsRunInOrderWithTheFilteredWord) {
    rt_reset(0);
    g_order.clear();
    // Each port takes 12 bits of the word, and port 2 starts at bit 12. The filter adds $001, so
    // the pads come out as 1 and 256.
    EXPECT_EQ(rt_run_frame(0x100 << 12), 0); // A on port 2
    EXPECT_EQ(g_order, "filter run 1/256 callback0 mods end");
    // The callback saw 0 and the counter is now 1, so counting comes after the frame's number has
    // been passed on.
    EXPECT_EQ(g_frame_counter, 1u);
    EXPECT_TRUE(rt_in_frame());
}

TEST_F(FrameRunner, AFalseFilterSkipsTheWholeFrame) {
    rt_reset(0);
    g_filter_result = false;
    g_order.clear();
    rt_run_frame(0);
    // Neither the title's end step nor the counter is reached.
    EXPECT_EQ(g_order, "filter ");
    EXPECT_EQ(g_frame_counter, 0u);
}

TEST_F(FrameRunner, OppositeDirectionsCancelOnBothPorts) {
    // The filter would add B to port 1 and spoil the expected values.
    info.input_filter = nullptr;
    struct Case {
        u32 word;
        u16 pad1, pad2;
    };
    // Up is $010, Down $020, Left $040 and Right $080. In the second row $0C0 is a full pair and
    // drops out, leaving $010.
    const Case cases[] = {
        {0x030, 0x000, 0x000},                           // Up+Down on port 1
        {0x0C0 | 0x010, 0x010, 0x000},                   // Left+Right cancel, Up stays
        {0x030u << 12, 0x000, 0x000},                    // Up+Down on port 2
        {(0x0C0u << 12) | (0x020u << 12), 0x000, 0x020}, // Left+Right on port 2, Down stays
        {0x090 | (0x060u << 12), 0x090, 0x060},          // one of each pair: nothing cancels
    };
    for (const Case& c : cases) {
        rt_run_frame(c.word);
        EXPECT_EQ(tm.m.pad1, c.pad1) << std::hex << c.word;
        EXPECT_EQ(tm.m.pad2, c.pad2) << std::hex << c.word;
        // Without a multitap, seat 1 is the pad on port 2.
        EXPECT_EQ(g_controller_ports.seat_pads[1], c.pad2);
    }
    // Pads set directly go through the same rule: $130 loses its Up and Down bits and $100
    // remains. The first argument counts from 0, so 1 is port 2.
    rt_set_pad(1, 0x030 | 0x100);
    EXPECT_EQ(tm.m.pad2, 0x100);
}

// A hidden frame may never be shown: no mod tick and no frame dump.
TEST_F(FrameRunner, HiddenFramesSkipTheModTickAndTheFrameCallback) {
    rt_reset(0);
    g_order.clear();
    rt_set_hidden_frame(true);
    rt_run_frame(0);
    EXPECT_EQ(g_order, "filter run 1/0 end"); // the filter adds B
    rt_set_hidden_frame(false);
    g_order.clear();
    rt_run_frame(0);
    // The callback gets number 1 here, so the hidden frame was counted although it was not
    // reported.
    EXPECT_EQ(g_order, "filter run 1/0 callback1 mods end");
}

TEST_F(FrameRunner, AnAbandonedFrameStillFinishes) {
    info.run_frame = abandoning_frame;
    rt_reset(0);
    g_order.clear();
    rt_run_frame(0);
    // The pad values are missing because this callback jumps away first. The later steps run just
    // as they do after a normal return.
    EXPECT_EQ(g_order, "filter run callback0 mods end");
    EXPECT_EQ(g_frame_counter, 1u);
}

TEST_F(FrameRunner, ResetClearsTheRunAndCallsTheTitleLast) {
    // A frame has to run first, so that the counter and the in-frame state have something to be
    // cleared from.
    rt_run_frame(0);
    tm.sram[5] = 0x55;
    g_cpu.S = 0x1234;
    g_cpu.v = 0;
    g_cpu.i = 1;
    // The epoch counts up with each reset, so code holding on to older state can tell that it is
    // out of date.
    const u64 epoch = rt_state_epoch();
    g_order.clear();
    rt_reset(1);
    EXPECT_EQ(g_order, "title-reset");
    EXPECT_EQ(rt_state_epoch(), epoch + 1);
    EXPECT_EQ(g_frame_counter, 0u);
    EXPECT_FALSE(rt_in_frame());
    EXPECT_EQ(tm.sram[5], 0x55) << "bit 0 keeps save RAM";
    EXPECT_EQ(g_cpu.S, 0x01FF);
    EXPECT_EQ(g_cpu.v, 1);
    EXPECT_EQ(g_cpu.i, 0);
    // With bit 0 clear, save RAM is wiped as well.
    rt_reset(0);
    EXPECT_EQ(tm.sram[5], 0x00);
    EXPECT_STREQ(rt_title_id(), "glimmerfen");
}

TEST_F(FrameRunner, DramRefreshChargesFortyCyclesPerLine) {
    u64 acc = 0, mark = 0;
    rt_reset(0);
    rt_dram_refresh_get(&acc, &mark);
    EXPECT_EQ(acc, 1364u - 538u) << "the first refresh comes 538 cycles into line 0";
    EXPECT_EQ(mark, g_cpu.master_cycles);

    // Starts with an empty accumulator, as if a refresh had just taken place.
    rt_dram_refresh_set(0, g_cpu.master_cycles);
    const u64 start = g_cpu.master_cycles;
    // Three whole lines and five cycles: three refreshes add 3 * 40 = 120, and the five cycles
    // stay in the accumulator.
    g_cpu.master_cycles += 1364 * 3 + 5;
    rt_dram_refresh_account();
    EXPECT_EQ(g_cpu.master_cycles, start + 1364 * 3 + 5 + 120);
    rt_dram_refresh_get(&acc, &mark);
    EXPECT_EQ(acc, 5u);
    // The stolen cycles are part of the line: a refresh every 1364 cycles, not every 1404.
    g_cpu.master_cycles += 1364 - 5 - 120 - 1;
    // The accumulator held 5. The 120 stolen cycles and the 1238 added just now bring it to 1363,
    // so this call charges nothing.
    rt_dram_refresh_account();
    EXPECT_EQ(g_cpu.master_cycles, start + 2 * 1364 * 2 - 1) << "one cycle short of the next";
    g_cpu.master_cycles += 1;
    rt_dram_refresh_account();
    EXPECT_EQ(g_cpu.master_cycles, start + 4 * 1364 + 40);

    // Idle time marked over keeps the refresh where it was in the line.
    rt_dram_refresh_set(0, g_cpu.master_cycles);
    const u64 idle_from = g_cpu.master_cycles;
    g_cpu.master_cycles += 1000;
    // The 1000 idle cycles count towards the position in the line, but no refresh is charged for
    // them here. After 363 more the total is 1363, still one short; the next cycle reaches 1364
    // and costs 40.
    rt_dram_refresh_mark();
    const u64 woke = g_cpu.master_cycles;
    g_cpu.master_cycles += 363;
    rt_dram_refresh_account();
    EXPECT_EQ(g_cpu.master_cycles, woke + 363);
    g_cpu.master_cycles += 1;
    rt_dram_refresh_account();
    EXPECT_EQ(g_cpu.master_cycles, idle_from + 1364 + 40);
}

// SNES_MULTITAP is read on the first frame of a process: each case runs in a fresh one.
struct MultitapCase {
    const char* value;
    // A port with a multitap has four seats and one without has a single seat: 4 + 4 = 8, 4 + 1 =
    // 5 and 1 + 1 = 2.
    int seats;
    const char* message;
};

class Multitap : public ::testing::TestWithParam<MultitapCase> {};

TEST_P(Multitap, ParsedOnTheFirstFrame) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const MultitapCase c = GetParam();
    // Two frames are run so that a message printed on each of them would break the pattern, which
    // is anchored at both ends. The seat count leaves the child as its exit code.
    EXPECT_EXIT(
        {
            setenv("SNES_MULTITAP", c.value, 1);
            TestMachine tm(CHIP_LOROM, patterned_rom(0x8000));
            rt_run_frame(0);
            rt_run_frame(0);
            std::fflush(stderr);
            std::exit(rt_seat_count());
        },
        ::testing::ExitedWithCode(c.seats), c.message);
}

// A number can stand for a choice: 8 selects both ports and 2 the second one, while 3 is rejected
// and leaves both ports plain. The value becomes part of the test's name, so it may hold just
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Values, Multitap,
    ::testing::Values(
        MultitapCase{"both", 8, "^korvath: multitap port1=1 port2=1 \\(8 seats\\)\n$"},
        MultitapCase{"8", 8, "^korvath: multitap port1=1 port2=1 \\(8 seats\\)\n$"},
        MultitapCase{"port1", 5, "^korvath: multitap port1=1 port2=0 \\(5 seats\\)\n$"},
        MultitapCase{"2", 5, "^korvath: multitap port1=0 port2=1 \\(5 seats\\)\n$"},
        MultitapCase{"off", 2, "^korvath: multitap port1=0 port2=0 \\(2 seats\\)\n$"},
        MultitapCase{"3", 2,
                     "^SNES_MULTITAP=3 not understood \\(expected port1, port2, both, or off\\) "
                     "\xE2\x80\x94 ignoring\n$"}),
    [](const auto& info) { return std::string("value_") + info.param.value; });

TEST(SnesInit, BuildsTheBoardTheHeaderNames) {
    // The order matters: the HiROM image comes last, so the check after the loop sees that the
    // save RAM size of the previous machine was replaced.
    for (const char* name : {"minimal_lorom_sram.sfc", "minimal_hirom.sfc"}) {
        // The vector at $00:FFFC lies at different places in the file: offset $7FFC on LoROM,
        // where $8000 in bank $00 is the start of the image, and $FFFC on HiROM.
        std::vector<u8> image = load_test_rom(name);
        Machine* m = SnesInit(image.data(), image.size());
        ASSERT_NE(m, nullptr) << name;
        EXPECT_EQ(g_machine, m);
        EXPECT_EQ(m->wram, g_ram);
        EXPECT_EQ(g_sram_size, m->cart->sram_size);
        EXPECT_EQ(g_sram, m->cart->sram);
        EXPECT_EQ(m->cart->rom_size, image.size());
        EXPECT_EQ(m->cart->clock, &g_cpu.master_cycles);
        // The reset vector reads through the CPU side of the new machine.
        EXPECT_EQ(cpu_read16(&g_cpu, 0x00, 0xFFFC),
                  image[m->cart->chip_type == CHIP_HIROM ? 0xFFFC : 0x7FFC] |
                      image[m->cart->chip_type == CHIP_HIROM ? 0xFFFD : 0x7FFD] << 8);
    }
    EXPECT_EQ(g_sram_size, 0u) << "the HiROM fixture has no save RAM";
}

TEST(SnesInit, BuildsTheSdd1WithItsBoard) {
    std::vector<u8> image = load_test_rom("minimal_lorom.sfc");
    // These two header bytes, the map and the cartridge type, are enough to turn the plain LoROM
    // fixture into an S-DD1 board.
    image[0x7FD5] = 0x32;
    image[0x7FD6] = 0x43;
    Machine* m = SnesInit(image.data(), image.size());
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->cart->chip_type, CHIP_SDD1);
    ASSERT_NE(m->cart->sdd1, nullptr);
    EXPECT_EQ(cpu_read16(&g_cpu, 0x00, 0xFFFC), image[0x7FFC] | image[0x7FFD] << 8);
    EXPECT_EQ(cpu_read8(&g_cpu, 0x80, 0x4807), 3) << "the chip answers at its registers";
    EXPECT_EQ(cpu_read8(&g_cpu, 0xC0, 0x7FFC), image[0x7FFC]) << "window 0 is ROM block 0";
}

TEST(SnesInit, SkipsACopierHeaderAndRefusesUnknownBoards) {
    std::vector<u8> image = load_test_rom("minimal_lorom_sram.sfc");
    // A 512-byte block in front moves the whole image, header included. The ROM size checked below
    // has to leave it out.
    std::vector<u8> with_copier(512, 0);
    with_copier.insert(with_copier.end(), image.begin(), image.end());
    Machine* m = SnesInit(with_copier.data(), with_copier.size());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->cart->rom_size, image.size());
    EXPECT_EQ(g_sram_size, 8192u);

    image[0x7FD5] = 0x2A; // a map byte no board uses
    // The refusal is reported on stderr, so capturing starts just before the call and the text is
    // compared in full.
    testing::internal::CaptureStderr();
    EXPECT_EQ(SnesInit(image.data(), image.size()), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[machine] the ROM header names no supported cartridge board (map $2A, type $02)\n");
}

} // namespace

namespace {

// Returns -1 for a file that can't be opened, so a missing trace isn't mistaken for an empty one.
// Newlines are counted, so a last line without one is left out.
int count_lines(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return -1;
    int lines = 0;
    for (int ch; (ch = std::fgetc(f)) != EOF;)
        lines += ch == '\n';
    std::fclose(f);
    return lines;
}

TEST(FrameTraces, WramTraceWritesEverythingOnceThenOnlyChanges) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path =
        ::testing::TempDir() + "orrin_wram_trace_" + std::to_string(getpid()) + ".jsonl";
    std::remove(path.c_str());
    // The first frame writes a line for each of the 8192 traced bytes and the second, with nothing
    // changed, writes none. Of the two bytes then altered, $0010 is traced and $3000 is not, so
    // one line is added. Flushing all streams before each count is needed because the trace is
    // still open for writing.
    EXPECT_EXIT(
        {
            setenv("KORVATH_WRAM_TRACE_FILE", path.c_str(), 1);
            TestMachine tm(CHIP_LOROM, patterned_rom(0x8000));
            rt_run_frame(0);
            std::fflush(nullptr);
            const int first = count_lines(path);
            rt_run_frame(0);
            std::fflush(nullptr);
            const int quiet = count_lines(path) - first;
            g_ram[0x10] = 0x99;
            g_ram[0x3000] = 0x99; // beyond the traced 8 KB
            rt_run_frame(0);
            std::fflush(nullptr);
            const int changed = count_lines(path) - first - quiet;
            std::exit(first == 8192 && quiet == 0 && changed == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    std::remove(path.c_str());
}

TEST(WriteLogs, AddressLogKeepsToItsRange) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path =
        ::testing::TempDir() + "orrin_wlog_" + std::to_string(getpid()) + ".txt";
    // Both ends of the range count. The word at $1E10 starts on the upper end and is logged once
    // as a two-byte write, while $1E11 and $1DFF lie just outside on either side. Reaching end of
    // file right after the first line shows that nothing else was logged.
    EXPECT_EXIT(
        {
            setenv("KORVATH_WLOG_ADDR", ("1e00:1e10:" + path).c_str(), 1);
            TestMachine tm(CHIP_LOROM, patterned_rom(0x8000));
            cpu_write16(&g_cpu, 0x7E, 0x1E10, 0xBEEF);
            cpu_write16(&g_cpu, 0x7E, 0x1E11, 0xBEEF);
            cpu_write8(&g_cpu, 0x00, 0x1DFF, 0x01);
            std::fflush(nullptr);
            std::FILE* f = std::fopen(path.c_str(), "r");
            char line[128] = {};
            const bool one = f && std::fgets(line, sizeof line, f) && std::fgetc(f) == EOF;
            std::exit(one && std::string(line) == "f0      7E:1E10=BEEF w2 (none)\n" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    std::remove(path.c_str());
}

} // namespace

namespace {

TEST(FrameTraces, SoundUnitTracesAndTheDspCapture) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string base = ::testing::TempDir() + "orrin_apu_" + std::to_string(getpid());
    // A full first pass gives a line for each of the 65536 bytes of sound RAM and the 128 DSP
    // registers; later changes may add more, so these are lower limits. The capture must match
    // exactly, at four bytes per sample.
    EXPECT_EXIT(
        {
            setenv("KORVATH_APURAM_TRACE_FILE", (base + ".aram").c_str(), 1);
            setenv("KORVATH_DSPREG_TRACE_FILE", (base + ".dsp").c_str(), 1);
            setenv("KORVATH_DSPOUT", (base + ".pcm").c_str(), 1);
            TestMachine tm(CHIP_LOROM, patterned_rom(0x8000));
            const u32 start = dsp_ring_write_pos(tm.apu.dsp);
            rt_run_frame(0);
            rt_run_frame(0);
            // A frame's samples are made at its end, after the capture step: the third frame
            // captures what the first two made.
            const u32 samples = dsp_ring_write_pos(tm.apu.dsp) - start;
            rt_run_frame(0);
            std::fflush(nullptr);
            std::FILE* pcm = std::fopen((base + ".pcm").c_str(), "rb");
            std::fseek(pcm, 0, SEEK_END);
            const long bytes = std::ftell(pcm);
            const bool ok = count_lines(base + ".aram") >= 65536 &&
                            count_lines(base + ".dsp") >= 128 && samples > 0 &&
                            bytes == long(samples) * 4;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    for (const char* ext : {".aram", ".dsp", ".pcm"})
        std::remove((base + ext).c_str());
}

} // namespace
