// The deferred unlock callback as the machine lock runs it, and the audio back-pressure
// that a paced frame waits in while the S-DSP ring is over-full.
#include "host/audio_output.h"
#include "host/machine_lock.h"
#include "machine_fixture.h"
#include "runtime/apu_sync.h"
#include "runtime/frame.h"
#include "runtime/host_link.h"
#include "services/apu_stats.h"

#include <gtest/gtest.h>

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
