// The deferred unlock callback as the machine lock runs it, and the audio back-pressure
// that a paced frame waits in while the S-DSP ring is over-full.
#include "chips/sdsp.h"
#include "host/audio_output.h"
#include "host/config.h"
#include "host/machine_lock.h"
#include "machine_fixture.h"
#include "runtime/apu_sync.h"
#include "runtime/frame.h"
#include "runtime/host_link.h"
#include "services/apu_stats.h"
#include "title_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

int g_calls = 0;
void count_call() { ++g_calls; }
void count_and_relock() {
    ++g_calls;
    host_lock_machine(); // its own unlock must not run it again
    host_unlock_machine();
}

struct Paced {
    explicit Paced(void (*callback)()) {
        rt_set_unlock_callback(callback);
        host_set_paced_frame(true);
    }
    ~Paced() {
        host_set_paced_frame(false);
        rt_set_unlock_callback(nullptr);
        rt_set_hidden_frame(false);
    }
};

TEST(UnlockCallback, RunsOnTheOutermostReleaseOfAPacedFrameOnly) {
    // No machine: with one, switching hidden frames takes and releases the lock as well.
    Machine* const machine = g_machine;
    g_machine = nullptr;
    g_calls = 0;
    Paced paced(count_call);
    host_lock_machine();
    host_lock_machine();
    host_unlock_machine();
    EXPECT_EQ(g_calls, 0) << "an inner release keeps the lock";
    host_unlock_machine();
    EXPECT_EQ(g_calls, 1);

    host_set_paced_frame(false);
    host_lock_machine();
    host_unlock_machine();
    EXPECT_EQ(g_calls, 1) << "not outside a paced frame";
    host_set_paced_frame(true);

    rt_set_hidden_frame(true);
    host_lock_machine();
    host_unlock_machine();
    EXPECT_EQ(g_calls, 1) << "not in a hidden frame";
    rt_set_hidden_frame(false);

    rt_set_unlock_callback(count_and_relock);
    host_lock_machine();
    host_unlock_machine();
    EXPECT_EQ(g_calls, 2) << "never re-entered through its own unlocks";
    g_machine = machine;
}

long long elapsed_ms(std::chrono::steady_clock::time_point since) {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now() - since).count();
}

// One paced release of the lock; how long it waited (whole milliseconds, as the wait counts).
long long paced_release() {
    const auto start = std::chrono::steady_clock::now();
    host_lock_machine();
    host_unlock_machine();
    return elapsed_ms(start);
}

TEST(AudioBackpressure, WaitsWhileTheRingIsOverFullAndGivesUpWithoutProgress) {
    TestMachine tm(CHIP_LOROM, patterned_rom(0x8000));
    Paced paced(host_audio_backpressure);
    SDsp& dsp = tm.dsp;

    dsp.ring_read = 100;
    dsp.ring_write = 100 + kBackpressureFill;
    EXPECT_LT(paced_release(), 100) << "a fill of 4096 does not wait";

    dsp.ring_write = 100 + 5000;
    EXPECT_GE(paced_release(), kBackpressureGiveUpMs - 1) << "no draining: it waits 250 ms";
    EXPECT_LT(paced_release(), 100) << "then, with the counter where it was, not at all";
    EXPECT_LT(paced_release(), 100);

    dsp.ring_write += 1; // the sound side moved
    EXPECT_GE(paced_release(), kBackpressureGiveUpMs - 1) << "so it waits again";

    // An audio thread that drains the ring ends the wait early.
    dsp.ring_write += 1;
    std::atomic<bool> drained{false};
    std::thread audio([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        host_lock_machine();
        dsp_ring_consume(&dsp, 2000);
        host_unlock_machine();
        drained = true;
    });
    const long long waited = paced_release();
    audio.join();
    EXPECT_TRUE(drained);
    EXPECT_GE(waited, 25);
    EXPECT_LT(waited, kBackpressureGiveUpMs) << "it returns once the ring is down to 4096";
}

TEST(AudioBackpressure, NothingWithoutAMachineOrOutsideAPacedFrame) {
    Paced paced(host_audio_backpressure);
    g_machine = nullptr;
    EXPECT_LT(paced_release(), 100);
    {
        TestMachine tm(CHIP_LOROM, patterned_rom(0x8000));
        tm.dsp.ring_write = 8000;
        host_set_paced_frame(false);
        const auto start = std::chrono::steady_clock::now();
        host_audio_backpressure();
        EXPECT_LT(elapsed_ms(start), 100);
    }
}

} // namespace

// The stream callback's blocks: priming, volume and requests across blocks, on the demo
// ROM's tone.
namespace {

struct AudioRun {
    static constexpr int kRate = 32000;
    static constexpr int kBlock = 533; // frames of a block at 32000 Hz
    TitleRunner title{"demo.sfc"};
    AudioRun() {
        rt_set_output_rate(kRate);
        host_audio_configure(nullptr, kBlock);
        g_config.Volume = 100;
        host_update_volume_scale();
    }
    ~AudioRun() { host_audio_configure(nullptr, 0); }
    u32 fill() const { return dsp_ring_fill(g_machine->apu->dsp); }
    // Two seconds in, when the tone plays, from an empty ring up to the priming fill.
    void run_until_primed() {
        for (int i = 0; i < 120; ++i)
            rt_run_frame(0);
        title.take_sound();
        while (fill() <= kAudioPrimeFill)
            rt_run_frame(0);
    }
    std::vector<i16> produce(int frames) {
        std::vector<i16> out(size_t(frames) * 2);
        host_audio_produce(reinterpret_cast<u8*>(out.data()), frames * 4);
        return out;
    }
};

// The runtime's own first two blocks after the same frames, as the reference.
std::vector<i16> reference_block() {
    AudioRun run;
    run.run_until_primed();
    std::vector<i16> block(size_t(AudioRun::kBlock) * 2);
    rt_audio_fill(block.data(), AudioRun::kBlock, 2);
    block.resize(block.size() * 2);
    rt_audio_fill(block.data() + AudioRun::kBlock * 2, AudioRun::kBlock, 2);
    return block;
}

TEST(AudioCallback, VolumeScalesTheRuntimeBlocks) {
    const std::vector<i16> reference = reference_block();
    ASSERT_TRUE(std::any_of(reference.begin(), reference.end(), [](i16 s) { return s != 0; }))
        << "the tone is playing";
    struct Case {
        int volume;
        int scale;
    } cases[] = {{100, 128}, {50, 64}, {1, 1}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volume);
        AudioRun run;
        g_config.Volume = c.volume;
        host_update_volume_scale();
        EXPECT_EQ(host_mixer_scale(), c.scale);
        run.run_until_primed();
        const std::vector<i16> got = run.produce(2 * AudioRun::kBlock);
        for (size_t i = 0; i < got.size(); ++i) {
            const int expect = c.volume == 100 ? reference[i] : reference[i] * c.scale / 128;
            ASSERT_NEAR(got[i], expect, c.volume == 100 ? 0 : 1) << "sample " << i;
        }
    }
}

TEST(AudioCallback, PrimesAboveTheThresholdAndServesRequestsAcrossBlocks) {
    const std::vector<i16> reference = reference_block();
    AudioRun run;
    const u64 underflows = audio_stats_state().counters.underflows;
    ASSERT_LE(run.fill(), kAudioPrimeFill);
    const std::vector<i16> silent = run.produce(AudioRun::kBlock);
    EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](i16 s) { return s == 0; }));
    EXPECT_EQ(audio_stats_state().counters.underflows, underflows + 1);

    host_audio_reset();
    run.run_until_primed();
    // 500 frames, then 100 more: the end of the first block and the start of the next.
    const std::vector<i16> a = run.produce(500);
    const std::vector<i16> b = run.produce(100);
    EXPECT_TRUE(std::equal(a.begin(), a.end(), reference.begin()));
    EXPECT_TRUE(std::equal(b.begin(), b.end(), reference.begin() + 1000));
    EXPECT_TRUE(std::any_of(b.begin() + 66, b.end(), [](i16 s) { return s != 0; }));
    EXPECT_EQ(audio_stats_state().counters.underflows, underflows + 1) << "both from the runtime";

    // A refill that leaves the ring nearly empty ends the priming: the ring must pass the
    // priming fill again before the runtime is asked for the next block.
    run.title.take_sound();
    run.produce(AudioRun::kBlock - 67 + AudioRun::kBlock); // the rest, then a refill
    ASSERT_LT(run.fill(), kAudioDrainedFill);
    rt_run_frame(0);
    const u32 waiting = run.fill();
    ASSERT_GT(waiting, kAudioDrainedFill);
    ASSERT_LE(waiting, kAudioPrimeFill);
    const u64 before = audio_stats_state().counters.underflows;
    const std::vector<i16> quiet = run.produce(AudioRun::kBlock);
    EXPECT_TRUE(std::all_of(quiet.begin(), quiet.end(), [](i16 s) { return s == 0; }));
    EXPECT_EQ(audio_stats_state().counters.underflows, before + 1);
    EXPECT_EQ(run.fill(), waiting) << "the runtime was not asked";
}

TEST(AudioCallback, SixtySecondsOfToneAtTheDevicePaceNeverRunDry) {
    AudioRun run;
    run.run_until_primed();
    const u64 underflows = audio_stats_state().counters.underflows;
    constexpr int kDeviceFrames = 1024;
    const double frame_seconds = 1.0 / 60.098811862;
    double now = 0, next_callback = 0;
    for (int frame = 0; frame < 3600; ++frame) {
        rt_run_frame(0);
        now += frame_seconds;
        while (next_callback <= now) {
            run.produce(kDeviceFrames);
            next_callback += double(kDeviceFrames) / AudioRun::kRate;
        }
    }
    EXPECT_EQ(audio_stats_state().counters.underflows, underflows);
}

} // namespace
