// The APU kept in step with the CPU: port writes seen by the SPC700 at their mapped time in
// both time modes, the frame boundary and its grant, the touch budget outside frames; and
// the audio side: the resampler and its fill, the PCM voices, the fill under the lock.
// The time modes are read once per process: frame-mode tests turn it on for the rest of
// the process, and ctest runs this program again with KORVATH_APU_MASTER_CLOCK=1.
#include "chips/busy_sound.h"
#include "host/machine_lock.h"
#include "machine_fixture.h"
#include "rom_runner.h"
#include "runtime/apu_sync.h"
#include "runtime/frame.h"
#include "runtime/host_block.h"
#include "runtime/host_link.h"
#include "runtime/interp_bridge.h"
#include "runtime/state_file.h"
#include "services/apu_stats.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <thread>
#include <vector>

namespace {

std::function<void()> g_frame_body;
void run_frame_body() {
    if (g_frame_body) g_frame_body();
}

// A machine whose title runs the given frame body, reset and with the sound program
// parked on SLEEP so that only the clock and the S-DSP move.
class SyncMachine {
  public:
    SyncMachine() : tm_(CHIP_LOROM, patterned_rom(0x8000)) {
        info_.id = "sync";
        info_.run_frame = run_frame_body;
        rt_attach_game_info(&info_);
        rt_reset(0);
        park();
    }
    ~SyncMachine() {
        g_frame_body = nullptr;
        rt_attach_game_info(nullptr);
        rt_reset(0); // later tests start outside a frame again
    }
    Apu& apu() { return tm_.apu; }
    SDsp& dsp() { return tm_.dsp; }
    Spc700& spc() { return tm_.spc; }
    void park() {
        tm_.apu.aram[0x0200] = 0xEF;
        tm_.spc.pc = 0x0200;
    }
    // Steps the APU a clock at a time until the SPC700 sees the value on the port; the
    // clock whose step made it visible.
    u64 clock_when_seen(u8 port, u8 value) {
        u64 at = tm_.apu.clock;
        for (int i = 0; i < 200000 && tm_.apu.input[port] != value; ++i) {
            at = tm_.apu.clock;
            apu_step_clock(&tm_.apu);
        }
        return at;
    }

  private:
    TestMachine tm_;
    GameInfo info_{};
};

bool master_mode() { return rt_apu_master_clock_mode(); }

// The CPU side holds the machine lock around a port sync.
void sync_port() {
    MachineLockGuard lock;
    rt_apu_sync_port(0x2140);
}

TEST(ApuSyncFrameMode, APortWriteReachesTheSpcAtItsMappedTime) {
    if (master_mode()) GTEST_SKIP() << "the master clock maps writes";
    rt_enable_frame_mode();
    SyncMachine sm;
    u64 seen = 0, clock_after_read = 0;
    g_frame_body = [&] {
        g_cpu.master_cycles = 50000;
        (void)cpu_read8(&g_cpu, 0, 0x2140); // a read catches the APU up first
        clock_after_read = sm.apu().clock;
        g_cpu.master_cycles = 100000;
        cpu_write8(&g_cpu, 0, 0x2141, 0x5A);
        EXPECT_NE(sm.apu().input[1], 0x5A) << "not before its time";
        seen = sm.clock_when_seen(1, 0x5A);
        g_cpu.master_cycles = kMasterCyclesPerFrame;
    };
    rt_run_frame(0);
    EXPECT_EQ(clock_after_read, 50000u * 17088 / 357368) << "the read ran the APU to CPU time";
    EXPECT_EQ(seen, 100000u * 17088 / 357368);
    EXPECT_EQ(sm.apu().clock, 17088u) << "the boundary brings it to the frame's end";
    EXPECT_EQ(rt_frame_apu_ratio(), 1.0);
}

TEST(ApuSyncFrameMode, FramesGrantTheirLengthAndMakeTheirSamples) {
    if (master_mode()) GTEST_SKIP();
    rt_enable_frame_mode();
    SyncMachine sm;
    EXPECT_EQ(rt_frame_apu_ratio(), 1.0) << "before the first frame";
    u64 frame_cycles = kMasterCyclesPerFrame;
    g_frame_body = [&] { g_cpu.master_cycles += frame_cycles; };
    std::vector<u32> made;
    for (int f = 0; f < 4; ++f) {
        const u32 before = sm.dsp().ring_write;
        rt_run_frame(0);
        made.push_back(sm.dsp().ring_write - before);
    }
    EXPECT_EQ(made, (std::vector<u32>{534, 534, 534, 534})) << "17088 clocks, 32 per sample";
    EXPECT_EQ(sm.apu().clock, 4u * 17088);

    frame_cycles = kMasterCyclesPerFrame * 3 / 2; // a long frame is granted its length
    rt_run_frame(0);
    EXPECT_EQ(sm.apu().clock, 4u * 17088 + 17088 * 3 / 2);
    EXPECT_DOUBLE_EQ(rt_frame_apu_ratio(), 1.5);
    frame_cycles = 1000; // a short one still gets a whole frame
    rt_run_frame(0);
    EXPECT_DOUBLE_EQ(rt_frame_apu_ratio(), 1.0);
}

TEST(ApuSyncGuestClock, WithoutFrameModeTheFrameCounterSetsTheTime) {
    if (master_mode() || rt_frame_mode()) GTEST_SKIP() << "frame mode is on in this process";
    SyncMachine sm;
    u64 seen = 0;
    int frame = 0;
    g_frame_body = [&] {
        if (frame++ == 1) {
            g_cpu.master_cycles += 50000;
            (void)cpu_read8(&g_cpu, 0, 0x2140);
            g_cpu.master_cycles += 50000;
            cpu_write8(&g_cpu, 0, 0x2142, 0x77);
            seen = sm.clock_when_seen(2, 0x77);
            g_cpu.master_cycles += kMasterCyclesPerFrame - 100000;
        } else {
            g_cpu.master_cycles += kMasterCyclesPerFrame;
        }
    };
    rt_run_frame(0);
    rt_run_frame(0);
    EXPECT_EQ(seen, 17088u + 100000u * 17088 / 357368) << "frame 1 starts at 17088";
    EXPECT_EQ(sm.apu().clock, 2u * 17088);
}

// What the CPU side saw of the sound unit, and where the sound unit ended.
struct SoundRun {
    std::vector<u8> reads;
    u64 clock;
    u16 pc;
    u8 a, x, y, sp;
    std::vector<u8> aram;
    std::vector<i16> samples;
    std::vector<u8> state; // saved in the middle of the first frame
    bool operator==(const SoundRun&) const = default;
};

// A flush as the interpreter made it before batch time could be put off: the budget's
// clocks run at once, then the APU is brought to the frame's time.
void plain_flush(u64 pending) {
    MachineLockGuard lock;
    g_machine->regs.apu_budget += double(pending) * 0.0478162566318193; // SMP clocks a cycle
    rt_set_in_frame(false); // where the budget's clocks are run at once
    bus_apu_catch_up(g_machine);
    rt_set_in_frame(true);
    rt_apu_catch_up(rt_apu_frame_target());
}

// Two frames of interpreted time flushed in uneven steps, with port writes and reads among
// them and a state saved; the sound program records and echoes port 0 while eight voices
// play.  Without `look` each flush is a plain one; with it the interpreter flushes, and
// `look` says after which flushes something looks at the sound ring, which runs any clocks
// put off.
SoundRun run_sound(const std::function<bool(int)>& look) {
    SyncMachine sm;
    busy_sound_set_up(&sm.apu(), &sm.spc(), &sm.dsp());
    // SETP; loop: MOV A,!$00F4; MOV (X)+,A; MOV !$00F5,A; BRA loop: each port 0 value the
    // program saw goes into page 1, and to port 1.
    static constexpr u8 kEcho[] = {0x40, 0xE5, 0xF4, 0x00, 0xAF, 0xC5, 0xF5, 0x00, 0x2F, 0xF7};
    std::copy(std::begin(kEcho), std::end(kEcho), sm.apu().aram + 0x0200);
    SoundRun out{};
    int step = 0;
    g_frame_body = [&] {
        const u64 end = g_cpu.master_cycles + kMasterCyclesPerFrame;
        while (g_cpu.master_cycles < end) {
            const u64 delta = std::min<u64>(150 + u64(step) * 7919 % 1400, end - g_cpu.master_cycles);
            g_cpu.master_cycles += delta;
            // The budget runs ahead of the frame's clock for a while, then behind it, as
            // when the CPU was held: the APU's path then depends on which syncs ran.
            const u64 pending = (step / 40) % 2 ? delta * 3 / 2 : delta / 2;
            if (look) {
                g_interp_counters.pending = pending;
                interp_flush_apu(&g_cpu);
            } else {
                plain_flush(pending);
            }
            if (step % 23 == 0) cpu_write8(&g_cpu, 0, 0x2140, u8(step));
            if (step % 5 == 0) out.reads.push_back(cpu_read8(&g_cpu, 0, 0x2141));
            if (look && look(step)) (void)rt_dsp_ring_pos();
            if (step == 141) { // the budget is ahead here: clocks are owed
                out.state.resize(rt_save_state(nullptr, 0));
                rt_save_state(out.state.data(), out.state.size());
            }
            ++step;
        }
    };
    rt_run_frame(0);
    rt_run_frame(0);
    const Apu& a = sm.apu();
    const Spc700& c = sm.spc();
    out.clock = a.clock;
    out.pc = c.pc;
    out.a = c.a, out.x = c.x, out.y = c.y, out.sp = c.sp;
    out.aram.assign(a.aram, a.aram + 0x0800);
    for (u32 k = 0; k < dsp_ring_fill(&sm.dsp()); ++k) {
        i16 l, r;
        dsp_ring_peek(&sm.dsp(), k, &l, &r);
        out.samples.push_back(l);
        out.samples.push_back(r);
    }
    return out;
}

TEST(ApuSyncGuestClock, TheSoundIsTheSameWhereverPutOffClocksAreRun) {
    if (master_mode() || rt_frame_mode()) GTEST_SKIP() << "frame mode is on in this process";
    const SoundRun plain = run_sound(nullptr);
    EXPECT_GT(plain.samples.size(), 2u * 2 * 534) << "the budget ran the APU past the frames";
    EXPECT_GT(std::set<u8>(plain.reads.begin(), plain.reads.end()).size(), 4u)
        << "the CPU saw the echo follow its writes";
    EXPECT_FALSE(plain.state.empty());
    EXPECT_EQ(run_sound([](int) { return true; }), plain) << "after every flush";
    EXPECT_EQ(run_sound([](int) { return false; }), plain) << "only at the frame's end";
    EXPECT_EQ(run_sound([](int step) { return step % 7 == 3; }), plain) << "now and then";
}

// A sync that finds the APU at its target still applies the port write due there; put off,
// it must have done so by the time anything looks.
TEST(ApuSyncGuestClock, AWriteDueWhereTheOwedClocksEndIsAppliedWhenLookedAt) {
    if (master_mode() || rt_frame_mode()) GTEST_SKIP() << "frame mode is on in this process";
    for (bool plain : {true, false}) {
        SyncMachine sm;
        g_frame_body = [&] {
            g_cpu.master_cycles += 1000;
            plain_flush(1000); // sets up the mapping
            const double budget = g_machine->regs.apu_budget + 40000 * 0.0478162566318193;
            const u64 end = sm.apu().clock + u64(budget);
            ASSERT_TRUE(apu_port_queue_insert(&sm.apu(), 1, 0x5A, end));
            g_cpu.master_cycles += 20000; // the frame's time lies behind the budget's
            if (plain) {
                plain_flush(40000);
            } else {
                g_interp_counters.pending = 40000;
                interp_flush_apu(&g_cpu);
            }
            (void)rt_dsp_ring_pos();
            EXPECT_EQ(sm.apu().clock, end);
            EXPECT_EQ(sm.apu().input[1], 0x5A) << (plain ? "plain flush" : "put off");
            g_cpu.master_cycles += kMasterCyclesPerFrame;
        };
        rt_run_frame(0);
    }
}

// Clocks put off belong to the sound unit as it was: a reset takes them first, so the
// unit starts afresh instead of running them after.
TEST(ApuSyncGuestClock, AResetRunsTheClocksPutOffBeforeIt) {
    if (master_mode() || rt_frame_mode()) GTEST_SKIP() << "frame mode is on in this process";
    SyncMachine sm;
    g_frame_body = [&] {
        g_cpu.master_cycles += 1000;
        plain_flush(1000); // sets up the mapping
        g_cpu.master_cycles += 1000;
        g_interp_counters.pending = 40000; // far past the frame's time: the clocks wait
        interp_flush_apu(&g_cpu);
        MachineLockGuard lock;
        bus_reset(g_machine, false);
        rt_apu_settle();
        EXPECT_EQ(sm.apu().clock, 0u);
        EXPECT_EQ(sm.spc().pc, 0xFFC0) << "the boot program's first instruction";
    };
    rt_run_frame(0);
}

TEST(ApuSyncMasterClock, APortWriteReachesTheSpcAtItsMasterTime) {
    if (!master_mode()) GTEST_SKIP() << "runs under KORVATH_APU_MASTER_CLOCK=1";
    SyncMachine sm;
    g_cpu.master_cycles = 1000000;
    cpu_write8(&g_cpu, 0, 0x2143, 0x42);
    // (1000000 + 4 for the write) on the 2050560 Hz clock is 95476; the SMP clock is half,
    // rounded up by the write's 3.
    EXPECT_EQ(sm.clock_when_seen(3, 0x42), 47739u);

    g_cpu.master_cycles = 2000000;
    (void)cpu_read8(&g_cpu, 0, 0x2140);
    EXPECT_EQ(sm.apu().clock, 95475u + 1) << "a read runs the APU past its master target";

    // A CPU clock far ahead is a jump, not work: it goes into the drift.
    g_cpu.master_cycles = 2000000ull + 60ull * 21477270;
    const u64 before = sm.apu().clock;
    EXPECT_EQ(rt_apu_master_target(), before);
    EXPECT_NE(g_apu_clocks.drift, 0u);
}

// A frame that a long DMA carried past its end, or past several, is paid in full: the
// write in the next frame reaches the SPC700 at the CPU's time, not one frame per frame.
TEST(ApuSyncGuestClock, AFrameCarriedPastItsEndIsPaidInFull) {
    if (master_mode() || rt_frame_mode()) GTEST_SKIP() << "frame mode is on in this process";
    for (const u64 carried : {kMasterCyclesPerFrame * 3 / 2, kMasterCyclesPerFrame * 3}) {
        SyncMachine sm;
        u64 seen = 0;
        int frame = 0;
        g_frame_body = [&] {
            if (frame++ == 0) {
                g_cpu.master_cycles += carried;
                return;
            }
            g_cpu.master_cycles += 50000;
            cpu_write8(&g_cpu, 0, 0x2142, 0x77);
            seen = sm.clock_when_seen(2, 0x77);
            g_cpu.master_cycles += kMasterCyclesPerFrame - 50000;
        };
        rt_run_frame(0);
        rt_run_frame(0);
        const auto apu_time = [](u64 master) { return double(master) * 17088 / 357368; };
        EXPECT_NEAR(double(seen), apu_time(carried + 50000), 1) << carried;
        EXPECT_NEAR(double(sm.apu().clock), apu_time(carried + kMasterCyclesPerFrame), 1)
            << carried;
    }
}

// After a frame carried past its end the APU follows the CPU's clock; frames of uneven
// length must not each round a part of a clock away.
TEST(ApuSyncGuestClock, AfterAnOverrunUnevenFramesKeepTheApuOnTheCpusTime) {
    if (master_mode() || rt_frame_mode()) GTEST_SKIP() << "frame mode is on in this process";
    SyncMachine sm;
    const u64 start = g_cpu.master_cycles;
    int frame = 0;
    g_frame_body = [&] {
        const int f = frame++;
        g_cpu.master_cycles +=
            f == 0 ? kMasterCyclesPerFrame * 3 / 2 : kMasterCyclesPerFrame + u64(f * 37 % 101);
    };
    for (int k = 0; k < 1001; ++k)
        rt_run_frame(0);
    const u64 exact = (g_cpu.master_cycles - start) * kApuClocksPerFrame / kMasterCyclesPerFrame;
    EXPECT_NEAR(double(sm.apu().clock), double(exact), 1);
}

// Run-ahead and rewind restore a snapshot every frame: one taken while the time of a frame
// carried past its end is still owed must replay the next frame alike.  A state too old
// to hold the frame clocks takes its own frames' time, not the live session's, which may
// lie far ahead of it.
TEST(ApuSyncGuestClock, StatesKeepTheTimeAFrameCarriedPastItsEndLeft) {
    if (master_mode() || rt_frame_mode()) GTEST_SKIP() << "frame mode is on in this process";
    SyncMachine sm;
    GameInfo info{}; // states that carry the host block, as the title's do
    info.id = "sync";
    info.run_frame = run_frame_body;
    info.write_state = rt_write_host_block;
    info.read_state = rt_read_host_block;
    info.after_load = [](u32) { rt_apply_pending_host_block(); };
    rt_attach_game_info(&info);
    int frame = 0;
    u64 seen = 0;
    g_frame_body = [&] {
        const int f = frame++;
        if (f == 1) {
            g_cpu.master_cycles += kMasterCyclesPerFrame * 3;
            return;
        }
        g_cpu.master_cycles += 50000;
        cpu_write8(&g_cpu, 0, 0x2142, u8(0x40 + f));
        seen = sm.clock_when_seen(2, u8(0x40 + f));
        g_cpu.master_cycles += kMasterCyclesPerFrame - 50000;
    };
    rt_run_frame(0);
    const u64 clock_saved = sm.apu().clock;
    std::vector<u8> state(rt_save_state(nullptr, 0));
    ASSERT_EQ(rt_save_state(state.data(), state.size()), state.size());
    rt_run_frame(0); // carried three frames long
    std::vector<u8> snapshot(rt_snapshot_size());
    const u64 size = rt_snapshot_save(snapshot.data(), snapshot.size());
    ASSERT_GT(size, 0u);
    rt_run_frame(0);
    const u64 seen_first = seen, clock_first = sm.apu().clock;
    ASSERT_NEAR(double(clock_first - clock_saved), 4.0 * 17088, 2) << "the carried frames were paid";

    for (int pass = 0; pass < 2; ++pass) {
        for (int k = 0; k < 5; ++k)
            rt_run_frame(0); // the live session moves on
        ASSERT_TRUE(rt_snapshot_restore(snapshot.data(), size));
        frame = 2;
        rt_run_frame(0);
        EXPECT_EQ(seen, seen_first) << "pass " << pass;
        EXPECT_EQ(sm.apu().clock, clock_first) << "pass " << pass;
    }

    // The first state with a host block that ends before the frame clocks.
    constexpr u32 kOldHostBlock = 18576, kOldVersion = 6;
    const size_t at = state.size() - kHostBlockSize - 4;
    std::vector<u8> old(state.begin(), state.begin() + long(at));
    old.insert(old.end(), reinterpret_cast<const u8*>(&kOldHostBlock),
               reinterpret_cast<const u8*>(&kOldHostBlock) + 4);
    old.insert(old.end(), state.begin() + long(at + 4),
               state.begin() + long(at + 4 + kOldHostBlock));
    std::memcpy(old.data() + at + 4 + 4, &kOldVersion, 4);
    for (int k = 0; k < 60; ++k)
        rt_run_frame(0); // the live clocks a second ahead of the state's
    ASSERT_TRUE(rt_load_state(old.data(), old.size()));
    ASSERT_EQ(sm.apu().clock, clock_saved);
    frame = 2;
    rt_run_frame(0);
    EXPECT_NEAR(double(sm.apu().clock - clock_saved), 17088, 2)
        << "one frame of sound, not a race to the live session's time";
}

// The index of the first sample of the S-DSP's output that is not silence.
long first_sound(const char* rom, int frames) {
    RomRunner runner(rom);
    SDsp* dsp = runner.machine()->apu->dsp;
    long index = 0;
    for (int f = 0; f < frames; ++f) {
        runner.run_frames(1);
        for (u32 n = dsp_ring_fill(dsp); n > 0; --n, ++index) {
            i16 left = 0, right = 0;
            dsp_ring_peek(dsp, 0, &left, &right);
            dsp_ring_consume(dsp, 1);
            if (left || right) return index;
        }
    }
    return -1;
}

// The sound chip keeps time through a DMA that holds the CPU: a program keyed on after one
// sounds the transfer's length later, whether the transfer ends in the next frame or
// several frames on.  A DMA moves a byte per 8 master cycles and the DRAM refresh holds it
// for 40 of each line's 1364; the chip makes 534 samples a frame meanwhile.
TEST(ApuSyncGuestClock, SoundAfterADmaStartsTheTransfersLengthLater) {
    if (rt_frame_mode()) GTEST_SKIP() << "frame mode is on in this process";
    const long base = first_sound("sound_after_dma_none.sfc", 8);
    ASSERT_GT(base, 0) << "the program never sounded";
    struct Case {
        const char* rom;
        u32 bytes;
    };
    for (const Case& c :
         {Case{"sound_after_dma_40k.sfc", 40960}, Case{"sound_after_dma_128k.sfc", 131072}}) {
        const double master = c.bytes * 8.0 * kMasterCyclesPerLine / (kMasterCyclesPerLine - 40);
        const double samples = master * (kApuClocksPerFrame / 32) / kMasterCyclesPerFrame;
        EXPECT_NEAR(double(first_sound(c.rom, 12) - base), samples, 3) << c.rom;
    }
}

TEST(ApuSyncOutsideFrames, PortAccessesAndStallsBuyTheApuTime) {
    if (master_mode()) GTEST_SKIP();
    SyncMachine sm;
    g_apu_port_access_count += 700 * 256; // seven hundred touches
    sync_port();
    EXPECT_EQ(sm.apu().clock, 200u) << "each touch is worth 2/7 of a clock";

    cpu_write8(&g_cpu, 0, 0x2140, 0x33);
    EXPECT_EQ(sm.apu().input[0], 0x33) << "outside a frame a write lands at once";

    // The sound side produced samples just now; once it has been quiet for 250 ms, wall
    // time buys it 1024 clocks a millisecond, at most 32 ms of them.
    sync_port();
    const u64 stall_cycles = audio_stats_state().counters.stall_cycles;
    std::this_thread::sleep_for(std::chrono::milliseconds(260));
    const u64 before = sm.apu().clock;
    sync_port();
    EXPECT_EQ(audio_stats_state().counters.stall_cycles - stall_cycles, 32u * 1024);
    EXPECT_EQ(sm.apu().clock - before, 10000u) << "a catch-up runs at most 10000 clocks";
}

TEST(ApuSyncCatchUp, LetsTheLockGoBetweenChunksAndGivesUp) {
    if (master_mode()) GTEST_SKIP();
    SyncMachine sm;
    static int relocks;
    relocks = 0;
    rt_set_unlock_callback([] { ++relocks; });
    host_set_paced_frame(true);
    host_lock_machine();
    EXPECT_TRUE(rt_apu_catch_up(100)) << "an early time sets up the mapping";
    relocks = 0;
    EXPECT_TRUE(rt_apu_catch_up(5 * 17088));
    EXPECT_EQ(relocks, 4) << "one release before each chunk after the first";
    EXPECT_EQ(sm.apu().clock, 5u * 17088);
    EXPECT_FALSE(rt_apu_catch_up(5 * 17088 + 17088 + 1031488 + 1)) << "the grant runs out";
    EXPECT_EQ(sm.apu().clock, 5u * 17088 + 17088 + 1031488);
    host_unlock_machine();
    host_set_paced_frame(false);
    rt_set_unlock_callback(nullptr);
}

TEST(ApuSyncCatchUp, ATimedOutSyncSaysSo) {
    if (master_mode()) GTEST_SKIP();
    rt_enable_frame_mode();
    SyncMachine sm;
    g_frame_body = [&] {
        g_cpu.master_cycles = 1000;
        (void)cpu_read8(&g_cpu, 0, 0x2140); // sets up the mapping
        g_cpu.master_cycles += 200ull * kMasterCyclesPerFrame;
        (void)cpu_read8(&g_cpu, 0, 0x2140);
    };
    testing::internal::CaptureStderr();
    rt_run_frame(0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[apu] CPU-port guest-clock sync timed out\n"
              "[apu] frame-boundary guest-clock sync timed out\n");
}

TEST(ApuSyncFrameMode, AWriteToAFullQueueStepsTheApuUntilAnEntryFrees) {
    if (master_mode()) GTEST_SKIP();
    rt_enable_frame_mode();
    SyncMachine sm;
    g_frame_body = [&] {
        Apu& a = sm.apu();
        for (u32 i = 0; i < kApuQueueSize; ++i)
            ASSERT_TRUE(apu_port_queue_insert(&a, 0, u8(i), a.clock + 10 + i));
        const u64 clock = a.clock;
        cpu_write8(&g_cpu, 0, 0x2141, 0x99);
        EXPECT_EQ(a.clock, clock + 11) << "stepped until the oldest entry was applied";
        EXPECT_EQ(a.queue_write - a.queue_read, kApuQueueSize);
        g_cpu.master_cycles += kMasterCyclesPerFrame;
    };
    rt_run_frame(0);
    EXPECT_EQ(sm.apu().input[1], 0x99) << "the write was kept, not dropped";
}

// Hooks cannot be taken back: these act only while the test runs.
bool g_hooks_on = false;
int g_hook_calls = 0;
int consume_port_3(u16 address, u8) {
    if (!g_hooks_on) return 0;
    ++g_hook_calls;
    return address == 0x2143;
}
int double_port_1(u16 address, u8* value) {
    if (!g_hooks_on || address != 0x2141) return 0;
    *value = u8(*value * 2);
    return 1;
}
int replace_the_rest(u16, u8* value) {
    if (!g_hooks_on) return 0;
    *value = 0xEE;
    return 1;
}

TEST(ApuSyncHooks, WriteHooksConsumeAndReadHooksReplace) {
    if (master_mode()) GTEST_SKIP();
    SyncMachine sm;
    static bool registered = false;
    if (!registered) {
        ASSERT_TRUE(rt_apu_add_port_write_hook(consume_port_3));
        ASSERT_TRUE(rt_apu_add_port_read_hook(double_port_1));
        ASSERT_TRUE(rt_apu_add_port_read_hook(replace_the_rest));
        registered = true;
    }
    g_hooks_on = true;
    g_hook_calls = 0;
    cpu_write8(&g_cpu, 0, 0x2143, 0x12);
    cpu_write8(&g_cpu, 0, 0x2142, 0x34);
    EXPECT_EQ(g_hook_calls, 2);
    EXPECT_EQ(sm.apu().input[3], 0) << "consumed";
    EXPECT_EQ(sm.apu().input[2], 0x34);

    sm.apu().output[1] = 0x21;
    EXPECT_EQ(cpu_read8(&g_cpu, 0, 0x2141), 0x42) << "the first hook that answers ends the round";
    EXPECT_EQ(cpu_read8(&g_cpu, 0, 0x2140), 0xEE);
    g_probe_mode = 1;
    EXPECT_EQ(rt_apu_port_read_hooks(0x2141, 0x21), 0x21) << "probes bypass the hooks";
    g_probe_mode = 0;
    g_hooks_on = false;
}

// --- the resampler ---

// Puts n samples in the ring: sample k is (k, -k).
void fill_ring(SDsp& d, u32 n) {
    for (u32 k = 0; k < n; ++k)
        d.ring[(d.ring_write + k) % kDspRingSize] = StereoSample{i16(k), i16(-i16(k))};
    d.ring_write += n;
}

struct OutputGuard {
    OutputGuard() {
        rt_set_output_rate(32040);
        rt_audio_reset_output();
    }
    ~OutputGuard() {
        rt_set_output_rate(32040);
        rt_audio_reset_output();
    }
};

TEST(AudioResampler, PrimesWithTheFadeUntilTheFillTargetIsReached) {
    SyncMachine sm;
    OutputGuard out;
    fill_ring(sm.dsp(), 2000);
    std::vector<i16> buffer(2 * 534, 123);
    const u64 priming = audio_stats_state().counters.priming;
    rt_audio_fill(buffer.data(), 534, 2);
    EXPECT_EQ(audio_stats_state().counters.priming - priming, 1u);
    EXPECT_EQ(dsp_ring_fill(&sm.dsp()), 2000u) << "priming takes nothing";
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0), 2 * 534) << "the held sample is silence";
}

TEST(AudioResampler, AtTheTargetAndTheNominalRateEverySampleIsTakenOnce) {
    SyncMachine sm;
    OutputGuard out;
    std::vector<i16> buffer(2 * 534);
    rt_audio_fill(buffer.data(), 64, 2); // the hold after the reset runs out
    fill_ring(sm.dsp(), 2136);
    rt_audio_fill(buffer.data(), 534, 2);
    EXPECT_EQ(dsp_ring_fill(&sm.dsp()), 2136u - 534) << "step 1.0 consumes 534";
    for (int i = 0; i < 534; ++i) {
        const int scale = std::min(i, 64); // the fade-in over the first 64
        ASSERT_EQ(buffer[2 * i], i * scale / 64) << i;
        ASSERT_EQ(buffer[2 * i + 1], -i * scale / 64) << i;
    }
}

TEST(AudioResampler, AnUnderrunFadesTheRestAndPrimesAgain) {
    SyncMachine sm;
    OutputGuard out;
    std::vector<i16> buffer(2 * 3000, 77);
    rt_audio_fill(buffer.data(), 64, 2);
    fill_ring(sm.dsp(), 2136);
    const u64 underflows = audio_stats_state().counters.underflows;
    const u64 missing = audio_stats_state().counters.missing_frames;
    rt_audio_fill(buffer.data(), 3000, 2);
    EXPECT_EQ(audio_stats_state().counters.underflows - underflows, 1u);
    // Two samples stay back for the interpolation: 2135 frames came from the ring.
    EXPECT_EQ(audio_stats_state().counters.missing_frames - missing, 3000u - 2135);
    EXPECT_EQ(dsp_ring_fill(&sm.dsp()), 1u);
    EXPECT_EQ(buffer[2 * 2134], 2134) << "the last sample taken";
    EXPECT_EQ(buffer[2 * 2135], 2134 * 63 / 64) << "then the fade toward silence";
    EXPECT_EQ(buffer[2 * 2136], 2134 * 62 / 64);
    EXPECT_EQ(buffer[2 * 2136 + 1], -2134 * 62 / 64);
    EXPECT_EQ(buffer[2 * 2198], 0);
    EXPECT_EQ(buffer[2 * 2999], 0);
    fill_ring(sm.dsp(), 1000);
    const u64 priming = audio_stats_state().counters.priming;
    rt_audio_fill(buffer.data(), 800, 2);
    EXPECT_EQ(audio_stats_state().counters.priming - priming, 1u) << "primed again";
}

TEST(AudioResampler, OutputRateLimits) {
    OutputGuard out;
    rt_set_output_rate(48000);
    EXPECT_EQ(rt_output_rate(), 48000.0);
    for (u32 bad : {0u, 7999u, 192001u})
        rt_set_output_rate(bad);
    EXPECT_EQ(rt_output_rate(), 48000.0);
    rt_set_output_rate(8000);
    EXPECT_EQ(rt_output_rate(), 8000.0);
    rt_set_output_rate(192000);
    EXPECT_EQ(rt_output_rate(), 192000.0);
}

TEST(AudioResampler, TheFillStaysNearItsTargetOverALongRun) {
    if (master_mode()) GTEST_SKIP();
    rt_enable_frame_mode();
    SyncMachine sm;
    OutputGuard out;
    // What a frame really makes: run a few and count.
    g_frame_body = [] { g_cpu.master_cycles += kMasterCyclesPerFrame; };
    const u32 start = sm.dsp().ring_write;
    for (int f = 0; f < 3; ++f)
        rt_run_frame(0);
    const u32 per_frame = (sm.dsp().ring_write - start) / 3;
    ASSERT_EQ(per_frame, 534u);

    // Ten minutes: frames at 60.0988 Hz make that many samples each, the host takes
    // 800-frame blocks at 48000 Hz.
    rt_set_output_rate(48000);
    sm.dsp().ring_read = sm.dsp().ring_write;
    const double frame_s = 1 / 60.0988, block_s = 800 / 48000.0;
    double next_frame = 0, next_block = 0;
    std::vector<i16> buffer(2 * 800);
    const u64 underflows = audio_stats_state().counters.underflows;
    u32 lowest = kDspRingSize, highest = 0;
    double sum = 0;
    int count = 0;
    for (double t = 0; t < 600;) {
        if (next_frame <= next_block) {
            dsp_ring_set_write_pos(&sm.dsp(), sm.dsp().ring_write + per_frame);
            t = next_frame += frame_s;
        } else {
            const u32 n = dsp_ring_fill(&sm.dsp());
            if (t > 60) { // once settled
                lowest = std::min(lowest, n);
                highest = std::max(highest, n);
                sum += n;
                ++count;
            }
            rt_audio_fill(buffer.data(), 800, 2);
            t = next_block += block_s;
        }
    }
    EXPECT_EQ(audio_stats_state().counters.underflows, underflows) << "never starved";
    // 534 a frame is 32093 Hz: to take the extra 0.16 % the resampler settles about 70
    // samples above the target (0.05 x 70 / 2136), well within its 0.5 % reach.  Each look
    // sees up to one frame's samples more or less.
    const double mean = sum / count;
    EXPECT_GT(mean, kAudioFillTarget + 30);
    EXPECT_LT(mean, kAudioFillTarget + 130);
    EXPECT_GE(lowest, kAudioFillTarget - 100);
    EXPECT_LE(highest, kAudioFillTarget + 534 + 100);
}

// Puts n samples of one level in the ring.
void fill_ring_level(SDsp& d, u32 n, i16 level) {
    for (u32 k = 0; k < n; ++k)
        d.ring[(d.ring_write + k) % kDspRingSize] = StereoSample{level, i16(-level)};
    d.ring_write += n;
}

// A loud stream that the host cuts (a dropped queue, a silence gap) and then resumes: with
// the cross-fade armed the next buffer glides from the last frame heard, whether new sound
// follows or the ring has run dry and the resampler fades.
TEST(AudioFill, ACutStreamGlidesFromItsLastFrameInsteadOfClicking) {
    struct Case {
        const char* name;
        u32 samples_after_cut; // 0: an underrun right at the cut
        i16 level_after_cut;
    };
    for (const Case& c : {Case{"new sound", 2136 + 512, -12000}, Case{"underrun", 0, 0}}) {
        SyncMachine sm;
        OutputGuard out;
        std::vector<i16> buffer(2 * 512);
        rt_audio_fill(buffer.data(), 64, 2); // the hold after the reset runs out
        fill_ring_level(sm.dsp(), 2136 + 512, 12000);
        rt_audio_fill(buffer.data(), 512, 2);
        ASSERT_EQ(buffer[2 * 511], 12000) << c.name;

        rt_audio_cross_fade();
        sm.dsp().ring_read = sm.dsp().ring_write; // the ring's sound is replaced
        fill_ring_level(sm.dsp(), c.samples_after_cut, c.level_after_cut);
        int previous = 12000, steepest = 0;
        rt_audio_fill(buffer.data(), 512, 2);
        for (int i = 0; i < 200; ++i) {
            steepest = std::max(steepest, std::abs(buffer[2 * i] - previous));
            previous = buffer[2 * i];
        }
        EXPECT_LE(steepest, 400) << c.name << ": no step bigger than a glide's";
        EXPECT_EQ(buffer[2 * 300], c.samples_after_cut ? c.level_after_cut : 0) << c.name;
    }
}

TEST(AudioFill, RunsUnderTheMachineLockAndMixesThePcmVoices) {
    SyncMachine sm;
    OutputGuard out;
    std::atomic<bool> filled{false};
    std::vector<i16> buffer(2 * 64, 0);
    host_lock_machine();
    std::thread audio([&] {
        rt_audio_fill(buffer.data(), 64, 2);
        filled = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(filled) << "the audio thread waits for the lock";
    host_unlock_machine();
    audio.join();
    EXPECT_TRUE(filled);

    static const i16 tone[] = {1000, 2000, 3000, 4000};
    ASSERT_TRUE(rt_pcm_set_slot(1, PcmSlot{tone, 4, 32040, 1}));
    ASSERT_TRUE(rt_pcm_play(0, PcmVoice{1, 0, 50, 1024, 0, 0, 0}));
    rt_audio_fill(buffer.data(), 8, 2);
    EXPECT_EQ((std::vector<i16>(buffer.begin(), buffer.begin() + 8)),
              (std::vector<i16>{500, 500, 1000, 1000, 1500, 1500, 2000, 2000}))
        << "the voice at half volume over the silent start";
    EXPECT_EQ(buffer[8], 0) << "and it stops at its end";
    EXPECT_EQ(rt_pcm_voice(0).slot, 0);

    std::vector<i16> mono(4, 0);
    rt_audio_fill(mono.data(), 4, 1);
    EXPECT_EQ(mono, (std::vector<i16>(4, 0))) << "the host's block is always stereo";
}

// --- PCM voices ---

TEST(PcmVoices, MixTable) {
    static const i16 mono[] = {100, 200, 300, 400, 500, 600};
    static const i16 stereo[] = {1000, 3000, 2000, 4000, 3000, 5000, 4000, 6000};
    static const i16 loud[] = {30000, 30000, 30000};
    ASSERT_TRUE(rt_pcm_set_slot(2, PcmSlot{mono, 6, 16000, 1}));
    ASSERT_TRUE(rt_pcm_set_slot(3, PcmSlot{stereo, 4, 32000, 2}));
    ASSERT_TRUE(rt_pcm_set_slot(4, PcmSlot{loud, 3, 32000, 1}));
    EXPECT_FALSE(rt_pcm_set_slot(0, PcmSlot{mono, 6, 16000, 1}));
    EXPECT_FALSE(rt_pcm_set_slot(65, PcmSlot{mono, 6, 16000, 1}));
    EXPECT_FALSE(rt_pcm_set_slot(5, PcmSlot{mono, 6, 16000, 3}));
    EXPECT_FALSE(rt_pcm_play(8, PcmVoice{2, 0, 100, 1024, 0, 0, 0}));

    struct Case {
        const char* name;
        PcmVoice voice;
        int rate, channels;
        std::vector<i16> start, expected;
    } cases[] = {
        {"half the output rate interpolates between frames",
         {2, 0, 100, 1024, 0, 0, 0},
         32000,
         1,
         {0, 0, 0, 0},
         {100, 150, 200, 250}},
        {"a rate scale of 2 skips",
         {2, 0, 100, 2048, 0, 0, 0},
         32000,
         1,
         {0, 0, 0},
         {100, 200, 300}},
        {"a scale below 1 means 1", {2, 0, 100, 0, 0, 0, 0}, 16000, 1, {0, 0}, {100, 200}},
        {"a mono slot on both sides, added to what is there",
         {2, 0, 100, 1024, 0, 0, 0},
         16000,
         2,
         {5, 7, 5, 7},
         {105, 107, 205, 207}},
        {"a stereo slot to a mono output averages",
         {3, 0, 100, 1024, 0, 0, 0},
         32000,
         1,
         {0, 0},
         {2000, 3000}},
        {"a stereo slot keeps its sides",
         {3, 0, 100, 1024, 0, 0, 0},
         32000,
         2,
         {0, 0, 0, 0},
         {1000, 3000, 2000, 4000}},
        {"the end stops the voice",
         {2, 0, 100, 1024, 0, 0, 0},
         16000,
         1,
         {0, 0, 0, 0, 0, 0, 0, 0},
         {100, 200, 300, 400, 500, 600, 0, 0}},
        {"a loop goes back to its start",
         {2, 0, 100, 1024, 1, 1, 4},
         16000,
         1,
         {0, 0, 0, 0, 0, 0, 0, 0},
         {100, 200, 300, 400, 200, 300, 400, 200}},
        {"sums clamp", {4, 0, 200, 1024, 0, 0, 0}, 32000, 1, {10000, -30000}, {32767, 30000}},
        {"a slot number out of range stops the voice",
         {65, 0, 100, 1024, 0, 0, 0},
         32000,
         1,
         {9},
         {9}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(rt_pcm_play(0, c.voice));
        std::vector<i16> buffer = c.start;
        rt_pcm_mix(buffer.data(), int(buffer.size()) / c.channels, c.rate, c.channels);
        EXPECT_EQ(buffer, c.expected) << c.name;
    }
    EXPECT_EQ(rt_pcm_voice(0).slot, 0) << "the bad slot number stopped it";

    std::vector<i16> untouched = {1, 2};
    ASSERT_TRUE(rt_pcm_play(0, PcmVoice{2, 0, 100, 1024, 0, 0, 0}));
    rt_pcm_mix(untouched.data(), 2, 7999, 1);
    rt_pcm_mix(untouched.data(), 1, 32000, 3);
    rt_pcm_mix(untouched.data(), 0, 32000, 1);
    EXPECT_EQ(untouched, (std::vector<i16>{1, 2}))
        << "bad rates, channel counts or sizes do nothing";

    const u32 generation = rt_pcm_generation();
    rt_pcm_stop_all();
    EXPECT_EQ(rt_pcm_voice(0).slot, 0);
    EXPECT_EQ(rt_pcm_generation(), generation + 1);
}

TEST(AudioRingPosition, ReadAndSetUnderTheLock) {
    SyncMachine sm;
    fill_ring(sm.dsp(), 100);
    EXPECT_EQ(rt_dsp_ring_pos(), sm.dsp().ring_write);
    rt_dsp_set_ring_pos(sm.dsp().ring_write - 40);
    EXPECT_EQ(dsp_ring_fill(&sm.dsp()), 60u) << "run-ahead drops the hidden frames' samples";
    g_machine = nullptr;
    EXPECT_EQ(rt_dsp_ring_pos(), 0u);
    rt_dsp_set_ring_pos(5);
}

} // namespace
