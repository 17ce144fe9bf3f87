// The queue that delivers CPU port writes at their APU time, in the master-clock form
// (APU times given) and the frame form (CPU-side times mapped onto the APU clock), and the
// run loops that aim at a target.
#include "apu_fixture.h"

#include "services/apu_stats.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One observed change: the input port and the value it now holds.
struct Write {
    u8 port, value;
};

// Steps one clock at a time and notes every change of the input ports with its clock.
std::vector<std::pair<u64, Write>> watch_inputs(TestApu& t, u64 clocks) {
    // Only changes are seen: rewriting the value a port already holds leaves no entry, and two
    // writes to one port within a clock show just the last.
    std::vector<std::pair<u64, Write>> seen;
    u8 last[4];
    std::memcpy(last, t.apu().input, 4);
    for (u64 i = 0; i < clocks; ++i) {
        t.step(1);
        for (u8 p = 0; p < 4; ++p)
            if (t.apu().input[p] != last[p]) {
                last[p] = t.apu().input[p];
                // The clock has already advanced past the step that delivered the write, so the
                // delivery clock is one less.
                seen.push_back({t.apu().clock - 1, Write{p, last[p]}});
            }
    }
    return seen;
}

// The inserts come in the order 40, 20, 30, 3 while the clock stands at 10. They must be delivered
// by time, with the overdue one first, at clock 10. Port 6 becomes port 2.
TEST(ApuPortQueue, MasterClockWritesApplyInTimeOrderAtTheirClock) {
    TestApu t;
    t.park();
    t.step(10);
    ASSERT_TRUE(apu_port_queue_insert(&t.apu(), 1, 0xB1, 40));
    ASSERT_TRUE(apu_port_queue_insert(&t.apu(), 0, 0xA1, 20));
    ASSERT_TRUE(apu_port_queue_insert(&t.apu(), 6, 0xC1, 30)); // port taken mod 4
    ASSERT_TRUE(apu_port_queue_insert(&t.apu(), 3, 0xD1, 3));  // in the past: now
    const auto seen = watch_inputs(t, 50);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].first, 10u);
    EXPECT_EQ(seen[0].second.port, 3);
    EXPECT_EQ(seen[1].first, 20u);
    EXPECT_EQ(seen[1].second.value, 0xA1);
    EXPECT_EQ(seen[2].first, 30u);
    EXPECT_EQ(seen[2].second.port, 2);
    EXPECT_EQ(seen[3].first, 40u);
    EXPECT_EQ(seen[3].second.value, 0xB1);
    // The last insert had time 3, so this field keeps the largest queued time and not the newest
    // one.
    EXPECT_EQ(t.apu().latest_queued, 40u);
}

// The fourth insert has to pass the entry at 30 but stay behind the two earlier ones at 25, giving
// values 1, 2, 3 and then 9.
TEST(ApuPortQueue, EqualTimesKeepTheirArrivalOrder) {
    TestApu t;
    t.park();
    ASSERT_TRUE(apu_port_queue_insert(&t.apu(), 0, 0x01, 25));
    ASSERT_TRUE(apu_port_queue_insert(&t.apu(), 0, 0x02, 25));
    ASSERT_TRUE(apu_port_queue_insert(&t.apu(), 0, 0x09, 30));
    ASSERT_TRUE(apu_port_queue_insert(&t.apu(), 0, 0x03, 25));
    // The journal is shared by the whole process, so the test counts from its present length.
    const u64 first = audio_stats_state().port_event_count;
    // Runs clocks 0 to 25, which makes the entries at 25 due and leaves the one at 30 waiting.
    t.step(26);
    const AudioStatsState& journal = audio_stats_state();
    ASSERT_EQ(journal.port_event_count - first, 3u);
    for (u64 i = 0; i < 3; ++i) {
        const ApuPortEvent& e = journal.port_events[(first + i) % kApuPortEventRing];
        EXPECT_EQ(e.kind, APU_EVENT_APPLIED);
        EXPECT_EQ(e.value, i + 1) << "applied in arrival order";
    }
    const Apu& a = t.apu();
    // The two indexes run on without wrapping. Their difference is the number of waiting entries,
    // and only the slot lookup takes the remainder.
    EXPECT_EQ(a.queue_write - a.queue_read, 1u);
    EXPECT_EQ(a.queue[a.queue_read % kApuQueueSize].value, 0x09);
}

// Entries get the times 1, 2, 3 and so on, so exactly one slot falls free with each clock from
// clock 1. Both insert forms must report a full queue by returning false.
TEST(ApuPortQueue, AFullQueueRefusesUntilTheOldestEntryIsApplied) {
    TestApu t;
    t.park();
    for (u32 i = 0; i < kApuQueueSize; ++i)
        ASSERT_TRUE(apu_port_queue_insert(&t.apu(), u8(i), u8(i), 1 + i));
    EXPECT_FALSE(apu_port_queue_insert(&t.apu(), 0, 0xEE, 5000));
    EXPECT_FALSE(apu_port_queue_insert_mapped(&t.apu(), 0, 0xEE, 5000));
    apu_step_clock(&t.apu()); // clock 0: nothing is due yet
    EXPECT_FALSE(apu_port_queue_insert(&t.apu(), 0, 0xEE, 5000));
    apu_step_clock(&t.apu()); // clock 1 applies the first entry
    EXPECT_TRUE(apu_port_queue_insert(&t.apu(), 0, 0xEE, 5000));
    // The accepted insert took the single free slot, so the queue is full again.
    EXPECT_EQ(t.apu().queue_write - t.apu().queue_read, kApuQueueSize);
}

// A mapped time is base_clock + (CPU time - base_cpu_time). The steps cover a write ahead of the
// APU clock, a small lag, a large lag and a CPU time before the base. Each insert takes the next
// slot, so queue[n] is the insert number n, counted from 0.
TEST(ApuPortQueue, FrameModeMapsCpuTimeAndAbsorbsOnlySmallLags) {
    TestApu t;
    t.park();
    Apu& a = t.apu();
    ASSERT_TRUE(apu_port_queue_insert_mapped(&a, 0, 0x10, 1000)); // establishes the mapping
    EXPECT_TRUE(a.mapping_established);
    EXPECT_EQ(a.base_cpu_time, 1000u);
    EXPECT_EQ(a.base_clock, 0u);
    ASSERT_TRUE(apu_port_queue_insert_mapped(&a, 1, 0x11, 1100));
    // 0 + (1100 - 1000) = 100.
    EXPECT_EQ(a.queue[1].time, 100u);

    apu_run_clocks(&a, 200);
    // 1150 maps to 150: 50 behind the clock.
    ASSERT_TRUE(apu_port_queue_insert_mapped(&a, 2, 0x12, 1150));
    EXPECT_EQ(a.queue[2].time, 200u) << "a lagging write is placed at the APU clock";
    // The lag tolerance exists only with the access model, so the base expected here, and the
    // input needed for the next step, depend on that setting.
    if (apu_access_model()) {
        EXPECT_EQ(a.base_cpu_time, 1000u) << "a lag of at most 64 keeps the mapping";
    } else {
        EXPECT_EQ(a.base_cpu_time, 1150u) << "without the access model any lag re-bases";
        EXPECT_EQ(a.base_clock, 200u);
    }

    apu_run_clocks(&a, 200); // clock 400
    // With the access model, 1160 still maps from base 1000 to 160, which is 240 behind clock 400.
    // Without it, the base is 1150 at clock 200, so 1310 maps to 360, and a lag of 40 is enough to
    // re-base.
    ASSERT_TRUE(apu_port_queue_insert_mapped(&a, 3, 0x13, 1160 + (apu_access_model() ? 0 : 150)));
    EXPECT_EQ(a.queue[3].time, 400u);
    EXPECT_EQ(a.base_clock, 400u) << "a lag above 64 re-bases the mapping at the APU clock";

    const u64 base_cpu = a.base_cpu_time;
    // A CPU time below the base would give a negative distance, so it becomes the new base, placed
    // at the current clock.
    ASSERT_TRUE(apu_port_queue_insert_mapped(&a, 0, 0x14, base_cpu - 10)); // time went back
    EXPECT_EQ(a.base_cpu_time, base_cpu - 10);
    EXPECT_EQ(a.queue[4].time, 400u);

    // A master-clock entry far ahead holds later frame entries behind it, in order.
    ASSERT_TRUE(apu_port_queue_insert(&a, 1, 0x15, 9000));
    // This maps to about clock 410, but its time is raised to that of the entry before it, so the
    // queue stays sorted.
    ASSERT_TRUE(apu_port_queue_insert_mapped(&a, 2, 0x16, base_cpu));
    EXPECT_EQ(a.queue[6].time, 9000u);
    EXPECT_EQ(a.queue[6].value, 0x16);
}

// The third argument limits the clocks one call may run. The result is false only when that limit
// ends the run short of the target; having nothing to run counts as success.
TEST(ApuPortQueue, RunToCpuTimeFirstNeedsAMappingWindow) {
    TestApu t;
    t.park();
    Apu& a = t.apu();
    EXPECT_TRUE(apu_run_to_cpu_time(&a, 34176, 100000));
    EXPECT_EQ(a.clock, 0u) << "nothing runs before the mapping exists";
    EXPECT_FALSE(a.mapping_established);

    // No port write was queued, and CPU time 900 corresponds to clock 900. The first call stops at
    // 300 and the next one finishes the remaining 600.
    EXPECT_FALSE(apu_run_to_cpu_time(&a, 900, 300)) << "the budget runs out first";
    EXPECT_EQ(a.clock, 300u);
    EXPECT_TRUE(apu_run_to_cpu_time(&a, 900, 100000));
    EXPECT_EQ(a.clock, 900u);
    EXPECT_TRUE(apu_run_to_cpu_time(&a, 500, 100000)) << "a time already passed runs nothing";
    EXPECT_EQ(a.clock, 900u);
    EXPECT_FALSE(a.run_until_armed);
}

// A run normally finishes the instruction that crosses its target. The exception is an instruction
// whose port access would fall after the target: the run stops before it, so the CPU side cannot
// see the access too early.
TEST(ApuPortQueue, RunUntilStopsShortOfAPortAccessBeyondTheTarget) {
    TestApu t;
    // MOV A,#$42 (2 cycles), then MOV $F4,A, whose write falls on its last cycle (3).
    t.start(0x0200, {0xE8, 0x42, 0xC4, 0xF4, 0xEF});
    Apu& a = t.apu();
    const u64 start = a.cycles_left; // the first instruction starts here
    ASSERT_TRUE(apu_run_until(&a, start + 1, 1000));
    EXPECT_EQ(a.clock, start + 2) << "runs past the target to the instruction's end";
    EXPECT_EQ(a.stopped_at_port, 0);

    // The store occupies clocks start + 2 to start + 5 and writes on the last. With the target at
    // start + 4, it is held back whole, and the call still returns true.
    ASSERT_TRUE(apu_run_until(&a, start + 4, 1000));
    EXPECT_TRUE(a.stopped_at_port);
    EXPECT_EQ(a.clock, start + 2) << "the store's write would land after the target";
    EXPECT_EQ(a.output[0], 0);

    // Now the write clock equals the target, which is allowed, so the store runs to its end at
    // start + 6.
    ASSERT_TRUE(apu_run_until(&a, start + 5, 1000));
    EXPECT_EQ(a.output[0], 0x42);
    EXPECT_EQ(a.clock, start + 6);
    EXPECT_FALSE(apu_run_until(&a, start + 5000, 10)) << "the budget runs out first";
    EXPECT_FALSE(a.run_until_armed);
}

TEST(ApuPortQueue, SnapshotCarriesTheQueueAndItsClocks) {
    TestApu t;
    t.park();
    Apu& a = t.apu();
    apu_run_clocks(&a, 77);
    // The first mapped write ties CPU time 5000 to clock 77, so it is due at once.
    ASSERT_TRUE(apu_port_queue_insert_mapped(&a, 1, 0x21, 5000));
    ASSERT_TRUE(apu_port_queue_insert(&a, 2, 0x22, 300));
    ApuPortQueueSnapshot snap{};
    apu_port_queue_save(&a, &snap);

    TestApu other;
    ASSERT_TRUE(apu_port_queue_restore(&other.apu(), &snap));
    EXPECT_EQ(other.apu().clock, 77u);
    EXPECT_EQ(other.apu().base_cpu_time, 5000u);
    EXPECT_TRUE(other.apu().mapping_established);
    other.park();
    // Runs clocks 77 to 300 inclusive; the final one delivers the second write and leaves the
    // clock at 301.
    other.step(300 - 77 + 1);
    EXPECT_EQ(other.apu().input[1], 0x21);
    EXPECT_EQ(other.apu().input[2], 0x22);

    // Claims one more waiting entry than the queue can hold.
    snap.queue_write = snap.queue_read + kApuQueueSize + 1;
    EXPECT_FALSE(apu_port_queue_restore(&other.apu(), &snap));
    EXPECT_EQ(other.apu().clock, 301u) << "a damaged snapshot changes nothing";
    EXPECT_FALSE(apu_port_queue_restore(&other.apu(), nullptr));
}

} // namespace
