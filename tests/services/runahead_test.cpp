/*
 * Plays a test ROM through run-ahead and compares it frame by frame with a plain run of the same
 * inputs, then checks the ways run-ahead gives up. plain_run records one Moment per input; the
 * run-ahead tests pass their inputs to runahead_run_frame, which calls host_frame for hidden and
 * shown frames, and Host gathers what was seen and heard. The machine lives in globals such as
 * g_ram and g_frame_counter, so a TitleRunner is built before frames run. Depth and host callback
 * are shared state too, and outlast a test until TearDown clears them.
 */
#include "title_runner.h"

#include "runtime/apu_sync.h"
#include "runtime/frame.h"
#include "services/runahead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr const char* kRom = "runahead_input.sfc";
constexpr u32 kAudioBlock = 200; // samples the host's audio callback takes at a time

// State after one plain frame, copied out of the globals because the next frame overwrites them.
struct Moment {
    u32 crc;
    std::vector<u8> wram, sram;
    std::vector<i16> sound;
};

std::vector<u8> wram_now() { return std::vector<u8>(g_ram, g_ram + kWramSize); }
std::vector<u8> sram_now() { return std::vector<u8>(g_sram, g_sram + g_sram_size); }

// Pad 1 held in runs of at least five frames, long enough for every depth to be compared.
std::vector<u32> input_schedule() {
    // Neighbouring runs hold different words, so a run of L frames gives L - k comparisons at
    // depth k. The lengths add up to 48 frames.
    const std::pair<u32, int> runs[] = {{0x000, 8}, {0x010, 6}, {0x081, 7}, {0x00C, 5},
                                        {0x042, 9}, {0x000, 5}, {0x0A5, 8}};
    std::vector<u32> inputs;
    for (const auto& [word, length] : runs)
        inputs.insert(inputs.end(), size_t(length), word);
    return inputs;
}

std::vector<Moment> plain_run(const std::vector<u32>& inputs) {
    TitleRunner run(kRom);
    std::vector<Moment> frames;
    for (u32 word : inputs) {
        rt_run_frame(word);
        run.render();
        frames.push_back({run.crc(), wram_now(), sram_now(), run.take_sound()});
    }
    return frames;
}

// The host's side: renders on every call and keeps what a shown frame put on the screen.
// Its audio callback takes a block of the sound waiting whenever a frame is rendered only, so
// the ring is read in the middle of the run-ahead frame as the audio thread may read it.
struct Host {
    explicit Host(TitleRunner* r) : run(r) {}
    TitleRunner* run;
    int rendered_only = 0, shown = 0;
    u32 shown_crc = 0;
    std::vector<u8> shown_wram;
    std::vector<i16> heard;
};

void host_frame(void* user_data, int present) {
    Host* host = static_cast<Host*>(user_data);
    host->run->render();
    // A hidden frame gives up one block of sound here; the test fetches the rest after
    // runahead_run_frame returns, so heard stays in playing order.
    if (!present) {
        ++host->rendered_only;
        const std::vector<i16> sound = host->run->take_sound(kAudioBlock);
        host->heard.insert(host->heard.end(), sound.begin(), sound.end());
        return;
    }
    // Picture and work RAM must be copied now: once runahead_run_frame returns, g_ram is back on
    // the real timeline.
    ++host->shown;
    host->shown_crc = host->run->crc();
    host->shown_wram = wram_now();
}

class Runahead : public ::testing::Test {
  protected:
    void TearDown() override {
        // The Host is a local of the test body and already gone when this runs, so its pointer
        // must not stay registered for the next test.
        runahead_set_frames(0);
        runahead_set_host(nullptr, nullptr);
        runahead_free();
    }
};

// The real timeline runs exactly as without run-ahead (work RAM, save RAM, sample counts,
// and the sound heard once, never again after the rollback), and each shown frame is the
// one the plain run reaches k frames later.
TEST_F(Runahead, ShowsThePlainRunKFramesAheadAndKeepsItsTimeline) {
    const std::vector<u32> inputs = input_schedule();
    const std::vector<Moment> plain = plain_run(inputs);
    bool sounded = false;
    for (const Moment& m : plain)
        for (i16 s : m.sound)
            sounded |= s != 0;
    ASSERT_TRUE(sounded) << "the ROM must make sound for the comparison to mean anything";
    // Frames 10 and 20 fall under different words, 0x010 and 0x081. Were the picture the same
    // throughout, a wrong shown frame would pass unnoticed.
    ASSERT_NE(plain[10].crc, plain[20].crc);

    for (int k = 1; k <= kRunaheadMaxFrames; ++k) {
        SCOPED_TRACE("run-ahead " + std::to_string(k));
        // A fresh machine for each depth, so that frame t lines up with plain[t] again.
        TitleRunner run(kRom);
        Host host(&run);
        runahead_set_host(host_frame, &host);
        runahead_set_frames(k);
        int compared = 0;
        for (size_t t = 0; t < inputs.size(); ++t) {
            // Taken before the call: whatever the depth, the real timeline may move by one frame
            // and by one frame's samples.
            const u32 frame = g_frame_counter, ring_before = rt_dsp_ring_pos();
            host.rendered_only = host.shown = 0;
            host.heard.clear();
            // 1 means the frame has been run here; 0 would leave it to the caller.
            ASSERT_EQ(runahead_run_frame(inputs[t]), 1);
            EXPECT_EQ(g_frame_counter, frame + 1);
            EXPECT_EQ(host.rendered_only, k) << "frame " << t;
            EXPECT_EQ(host.shown, 1) << "frame " << t;
            EXPECT_EQ(rt_dsp_ring_pos() - ring_before, plain[t].sound.size() / 2)
                << "hidden frames add no samples, frame " << t;
            const std::vector<i16> rest = run.take_sound();
            host.heard.insert(host.heard.end(), rest.begin(), rest.end());
            // Memory and sound stop the test on a mismatch, since a timeline that has drifted
            // would make the later frames fail as well.
            ASSERT_EQ(host.heard, plain[t].sound) << "frame " << t;
            ASSERT_EQ(wram_now(), plain[t].wram) << "frame " << t;
            ASSERT_EQ(sram_now(), plain[t].sram) << "frame " << t;

            // The shown frame can match the plain run only where the pad word stays the same from
            // t through t + k. With k = 2, t = 4 is compared with plain[6], as frames 0 to 7 share
            // a word; t = 6 is skipped because frame 8 has 0x010.
            const size_t ahead = t + size_t(k);
            bool held = ahead < inputs.size();
            for (size_t u = t; held && u <= ahead; ++u)
                held = inputs[u] == inputs[t];
            if (!held) continue;
            ++compared;
            EXPECT_EQ(host.shown_crc, plain[ahead].crc) << "frame " << t;
            EXPECT_EQ(host.shown_wram, plain[ahead].wram) << "frame " << t;
        }
        // Seven runs in 48 frames give 48 - 7k comparisons, and the bound allows k fewer. At k = 4
        // that is 20 against 16, so the picture checks cannot be skipped unnoticed.
        EXPECT_GE(compared, int(inputs.size()) - 7 * k - k);
        // An unchanged depth shows that no failure switched run-ahead off on the way.
        EXPECT_EQ(runahead_frames(), k);
    }
}

// At namespace scope because the frame callback that fills it captures nothing.
std::string g_dump_order;

TEST_F(Runahead, HiddenFramesLeaveNoFrameDumps) {
    TitleRunner run(kRom);
    Host host(&run);
    runahead_set_host(host_frame, &host);
    runahead_set_frames(3);
    g_dump_order.clear();
    // At depth 3 a callback from a hidden frame would put extra numbers into the string.
    g_frame_callback = [](u32 frame, const u8*) { g_dump_order += std::to_string(frame) + " "; };
    for (int t = 0; t < 4; ++t)
        runahead_run_frame(0);
    // TearDown does not clear this hook, so the test does.
    g_frame_callback = nullptr;
    EXPECT_EQ(g_dump_order, "0 1 2 3 ");
}

TEST_F(Runahead, DepthFromTheEnvironmentAndTheSettings) {
    struct Case {
        const char* value;
        int before, after;
        const char* line;
    };
    // 7 is cut to 4 and -1 becomes 0, both with a line on stderr; 2 equals the depth already set,
    // so nothing is printed.
    const Case cases[] = {
        {"7", 0, 4, "[runahead] 4 frame(s)\n"},
        {"-1", 2, 0, "[runahead] 0 frame(s) (off)\n"},
        {"2", 2, 2, ""},
        {"", 3, 3, ""},
    };
    for (const Case& c : cases) {
        runahead_set_frames(c.before);
        setenv("KORVATH_RUNAHEAD", c.value, 1);
        testing::internal::CaptureStderr();
        runahead_init_from_env();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line) << c.value;
        EXPECT_EQ(runahead_frames(), c.after) << c.value;
    }
    // The environment belongs to the whole process and would reach later tests.
    unsetenv("KORVATH_RUNAHEAD");
    runahead_set_frames(9);
    EXPECT_EQ(runahead_frames(), 4);
}

TEST_F(Runahead, WithoutAHostCallbackItTurnsItselfOff) {
    TitleRunner run(kRom);
    runahead_set_frames(2);
    // Active depends on the depth here; the lack of a host shows up when a frame is run.
    EXPECT_EQ(runahead_active(), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(runahead_run_frame(0), 0);
    // The first refusal set the depth to 0. Raising it again takes the same path a second time,
    // which must refuse without another line.
    runahead_set_frames(2);
    EXPECT_EQ(runahead_run_frame(0), 0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_frame_counter, 0u) << "the caller runs the plain frame";
    EXPECT_EQ(runahead_frames(), 0);
    const std::string line = "[runahead] host provided no frame capture; disabling run-ahead\n";
    // Equal first and last positions mean at most one match, but they are also equal when there is
    // none, so the next check is needed. As the line comes once per process, no earlier test may
    // have used it up.
    EXPECT_EQ(log.find(line), log.rfind(line)) << "once per process: " << log;
    EXPECT_NE(log.find(line), std::string::npos);
}

TEST_F(Runahead, TheHundredTwentiethRefusalInARowTurnsItOff) {
    TitleRunner run(kRom);
    // A size of 0 makes run-ahead refuse to rewind, while the frame itself still runs and is
    // shown.
    run.info().snapshot_extra_size = [] { return u64(0); };
    Host host(&run);
    runahead_set_host(host_frame, &host);
    runahead_set_frames(2);
    // Stops one refusal short of the limit, so the depth must still be 2 afterwards; the single
    // call below is the one that tips it.
    for (int t = 1; t < kRunaheadRefusalLimit; ++t)
        ASSERT_EQ(runahead_run_frame(0), 1);
    EXPECT_EQ(runahead_frames(), 2);
    EXPECT_EQ(host.rendered_only, 0) << "a refused frame is only shown";
    EXPECT_EQ(host.shown, kRunaheadRefusalLimit - 1);
    testing::internal::CaptureStderr();
    runahead_run_frame(0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[runahead] this build cannot rewind the game's execution position; disabling "
              "run-ahead\n");
    EXPECT_EQ(runahead_frames(), 0);
    // Refused frames still advance the machine, the one that switched run-ahead off included.
    EXPECT_EQ(g_frame_counter, u32(kRunaheadRefusalLimit));
}

} // namespace

namespace {

// A title's snapshot part that cannot be had, or is refused when it comes back: the frame
// is still shown, and the second turns run-ahead off.
TEST_F(Runahead, SnapshotFailuresStillShowTheFrame) {
    struct Case {
        const char* name;
        u64 (*extra_size)();
        bool (*extra_read)(const u8*, u64);
        int rendered_only, depth_after;
        const char* line;
    };
    // A size of 2^64 - 17 cannot be allocated, so no hidden frame runs, the reader is not needed
    // and the depth stays 2. In the second case the snapshot is taken and two hidden frames run
    // before the reader refuses it, which drops the depth to 0.
    const Case cases[] = {
        {"no buffer", [] { return ~u64(0) - 16; }, nullptr, 0, 2,
         "[runahead] no snapshot buffer; running normally\n"},
        {"rollback refused", [] { return u64(16); }, [](const u8*, u64) { return false; }, 2, 0,
         "[runahead] rollback load FAILED; disabling run-ahead (the guest has advanced 2 extra "
         "frame(s))\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TitleRunner run(kRom);
        run.info().snapshot_extra_size = c.extra_size;
        // Reports up to 16 bytes without writing them; the contents do not matter because the
        // reader above ignores them.
        run.info().snapshot_extra_write = [](u8*, u64 capacity) {
            return std::min<u64>(16, capacity);
        };
        run.info().snapshot_extra_read = c.extra_read;
        Host host(&run);
        runahead_set_host(host_frame, &host);
        runahead_set_frames(2);
        testing::internal::CaptureStderr();
        EXPECT_EQ(runahead_run_frame(0), 1);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        EXPECT_EQ(host.shown, 1);
        EXPECT_EQ(host.rendered_only, c.rendered_only);
        EXPECT_EQ(runahead_frames(), c.depth_after);
        // One call counts as one frame even where the rollback failed after two hidden ones.
        EXPECT_EQ(g_frame_counter, 1u);
    }
}

} // namespace
