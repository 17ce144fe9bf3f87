// The port journal and the audio statistics.  They are process-wide, so every test reads
// what it added on top of what was there.
#include "services/apu_stats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The reference shows the live state, so a test copies the number it starts from before it acts
// and compares afterwards.
const AudioStatsState& st() { return audio_stats_state(); }

// The port events recorded since the running index first.
std::vector<ApuPortEvent> events_since(u64 first) {
    // One slot per event recorded since first, cut down to what the copy delivered, as the ring
    // may no longer hold them all. A first beyond the current count would make the unsigned
    // difference wrap.
    std::vector<ApuPortEvent> out(st().port_event_count - first);
    const u32 n = apu_events_copy(first, u32(out.size()), out.data(), nullptr, nullptr);
    out.resize(n);
    return out;
}

// The running index is folded onto a slot by the remainder. It names the intended event only until
// kAudioEventRing newer ones have been recorded.
const AudioEvent& audio_event(u64 index) { return st().audio_events[index % kAudioEventRing]; }

TEST(ApuEvents, TheRingKeepsTheNewest65536) {
    const u64 before = st().port_event_count;
    // 70000 events are 4464 more than the ring holds, so they push out everything recorded earlier
    // and the loop's own first 4464. The loop passes i unmasked as the port; the expectation below
    // is its low two bits.
    for (u32 i = 0; i < 70000; ++i)
        apu_events_record(APU_EVENT_CPU_WRITE, i, u8(i));
    const u64 count = before + 70000;

    // Ten slots more than the ring, so the ring and not the buffer limits this copy.
    std::vector<ApuPortEvent> out(kApuPortEventRing + 10);
    u64 first = 0, end = 0;
    const u32 n = apu_events_copy(0, u32(out.size()), out.data(), &first, &end);
    EXPECT_EQ(n, kApuPortEventRing);
    EXPECT_EQ(end, count);
    EXPECT_EQ(first, count - kApuPortEventRing);
    // Event 4464 carries the value 4464 - 17 * 256 = 112 and the port 0.
    EXPECT_EQ(out[0].value, u8(70000 - kApuPortEventRing)) << "the oldest held is 4464";
    EXPECT_EQ(out[0].port, (70000 - kApuPortEventRing) & 3);
    EXPECT_EQ(out[n - 1].value, u8(69999));
    EXPECT_EQ(out[n - 1].kind, APU_EVENT_CPU_WRITE);

    // Of the last three events, 69997 to 69999, only the first two fit: the copy starts at the
    // index asked for and goes forward.
    EXPECT_EQ(apu_events_copy(count - 3, 2, out.data(), nullptr, nullptr), 2u)
        << "capacity bounds the copy";
    EXPECT_EQ(out[0].value, u8(69997));
    // A start past the end yields nothing, yet the end is still reported.
    EXPECT_EQ(apu_events_copy(count + 5, 10, out.data(), &first, &end), 0u);
    EXPECT_EQ(end, count);
}

TEST(ApuEvents, PollingOfAnUnchangedPortIsRecordedOnce) {
    const u64 first = st().port_event_count;
    const u64 changes = st().counters.spc_read_changes;
    // Applying the value first makes the next read news, whatever an earlier test left on port 1.
    // Of the 50 polls that follow, only the first is recorded.
    apu_events_port_applied(1, 0x42);
    for (int i = 0; i < 50; ++i)
        apu_events_spc_read(1, 0x42);
    apu_events_port_applied(1, 0x42); // the same value again is still news
    apu_events_spc_read(1, 0x42);
    apu_events_spc_read(1, 0x42);

    // The 54 calls above leave four entries, and the read counter moves in step with the two read
    // entries.
    const std::vector<ApuPortEvent> seen = events_since(first);
    ASSERT_EQ(seen.size(), 4u);
    const u8 kinds[] = {APU_EVENT_APPLIED, APU_EVENT_SPC_READ, APU_EVENT_APPLIED,
                        APU_EVENT_SPC_READ};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(seen[i].kind, kinds[i]) << i;
        EXPECT_EQ(seen[i].port, 1);
        EXPECT_EQ(seen[i].value, 0x42);
    }
    EXPECT_EQ(st().counters.spc_read_changes - changes, 2u);
}

TEST(ApuEvents, RepeatedWritesAndReadsOfTheSameValueAreDeduplicated) {
    const u64 first = st().port_event_count;
    const u64 cpu_changes = st().counters.cpu_read_changes;
    // 0x77 has to differ from what port 2 last carried, or this write would itself be the repeat.
    apu_events_spc_write(2, 0x77);
    apu_events_spc_write(2, 0x77); // the same value: counted, not journalled
    apu_events_cpu_read(2, 0x77);
    apu_events_cpu_read(2, 0x77); // nothing new written since
    // A changed value is news in both directions: the write is recorded, and so is the read that
    // follows it.
    apu_events_spc_write(2, 0x78);
    apu_events_cpu_read(2, 0x78);

    const std::vector<ApuPortEvent> seen = events_since(first);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].kind, APU_EVENT_SPC_WRITE);
    EXPECT_EQ(seen[1].kind, APU_EVENT_CPU_READ);
    EXPECT_EQ(seen[2].kind, APU_EVENT_SPC_WRITE);
    EXPECT_EQ(seen[2].value, 0x78);
    EXPECT_EQ(seen[3].kind, APU_EVENT_CPU_READ);
    EXPECT_EQ(st().counters.cpu_read_changes - cpu_changes, 2u);
}

TEST(ApuEvents, AValueOverwrittenBeforeTheSpcReadItIsCounted) {
    const u64 overwrites = st().counters.overwrites[3];
    // This read settles a value that may still be unread on port 3, so that the first apply cannot
    // add a loss of its own. The test itself ends with 0x12 unread.
    apu_events_spc_read(3, 0);
    apu_events_port_applied(3, 0x10);
    apu_events_port_applied(3, 0x11); // 0x10 was never read
    apu_events_spc_read(3, 0x11);
    apu_events_port_applied(3, 0x00);
    apu_events_port_applied(3, 0x12); // a zero left unread is no loss
    // 0x11 over the unread 0x10 counts. 0x00 over 0x11 does not, since 0x11 was read, and neither
    // does 0x12 over the unread zero.
    EXPECT_EQ(st().counters.overwrites[3] - overwrites, 1u);
}

TEST(ApuEvents, EveryPortEventHasItsAudioJournalTwin) {
    // The running count is also the index of the next event, so it names the entry that the write
    // below creates.
    const u64 audio = st().audio_event_count;
    audio_stats_set_producer(1);
    apu_events_cpu_write(0, 0x5E);
    // The producer stays set until changed, so it goes back to 0 before other tests record
    // anything.
    audio_stats_set_producer(0);
    ASSERT_EQ(st().audio_event_count - audio, 1u);
    const AudioEvent& e = audio_event(audio);
    EXPECT_EQ(e.kind, APU_EVENT_CPU_WRITE);
    EXPECT_EQ(e.value, 0x5E);
    EXPECT_EQ(e.producer, 1);
}

TEST(AudioStats, DroppedSamplesFormRunsThatOtherEventsSplit) {
    const u64 runs = st().counters.drop_runs;
    const u64 dropped = st().counters.dropped;
    const u64 audible = st().counters.dropped_audible;
    // Each call reports one dropped sample; the level goes into the first channel only.
    auto drops = [](int n, i16 level) {
        for (int i = 0; i < n; ++i)
            audio_stats_sample(level, 0, true, 8192);
    };
    audio_stats_sample(0, 0, false, 0); // no run is open
    const u64 run1 = st().audio_event_count;
    drops(10, 0);
    EXPECT_EQ(st().counters.drop_runs - runs, 1u);
    EXPECT_EQ(audio_event(run1).kind, AUDIO_EVENT_DROP_RUN);
    // Read while the run is still open: a run is one entry whose argument grows with every drop,
    // not an entry made when the run ends.
    EXPECT_EQ(audio_event(run1).argument, 10u);

    // Lambdas without captures convert to plain function pointers, which lets three different
    // calls share one table.
    const struct {
        const char* what;
        void (*split)();
    } splitters[] = {
        {"an undropped sample", [] { audio_stats_sample(0, 0, false, 100); }},
        {"a consumption", [] { audio_stats_consume(0, 534, 7000); }},
        {"an S-DSP write", [] { audio_events_dsp_write(0x4C, 0x01); }},
    };
    for (const auto& s : splitters) {
        const u64 before = st().counters.drop_runs;
        s.split();
        // Taken after the split, which may record an event of its own; this index then belongs to
        // the new run.
        const u64 run = st().audio_event_count;
        drops(3, 300);
        EXPECT_EQ(st().counters.drop_runs - before, 1u) << s.what;
        EXPECT_EQ(audio_event(run).argument, 3u) << s.what;
    }
    // 10 drops at level 0 and three runs of 3 at level 300 make 19, of which the 9 at level 300
    // are audible.
    EXPECT_EQ(st().counters.dropped - dropped, 19u);
    EXPECT_EQ(st().counters.dropped_audible - audible, 9u) << "only samples beyond +-256";
}

TEST(AudioStats, CountersFollowTheirCalls) {
    // A copy, to serve as the baseline; c further down is a reference and sees the effect of the
    // calls.
    const AudioStatsCounters c0 = st().counters;
    // One sample is made under producer 1 and one under producer 0. The first adds to prod_cpu,
    // and neither adds to prod_audio.
    audio_stats_set_producer(1);
    audio_stats_sample(1, 1, false, 3000);
    audio_stats_set_producer(0);
    audio_stats_sample(1, 1, false, 2000);
    audio_stats_consume(0, 700, 1300);
    audio_stats_consume(0, 100, 1200);
    audio_stats_priming(1000);
    audio_stats_underflow(5, 40);
    // The begin and the end of a stall each add one to stalls, while the 640 cycles arrive with
    // the end.
    audio_stats_stall(true, 0);
    audio_stats_stall(false, 640);
    audio_stats_add_cycles(true, 17088);
    audio_stats_add_cycles(false, 12);
    audio_events_dsp_write(0x4C, 0x00); // a KON of 0 keys nothing on
    audio_events_dsp_write(0x4C, 0x80);
    const AudioStatsCounters& c = st().counters;
    EXPECT_EQ(c.produced - c0.produced, 2u);
    EXPECT_EQ(c.prod_cpu - c0.prod_cpu, 1u);
    EXPECT_EQ(c.prod_audio, c0.prod_audio);
    // Maxima cover the whole process and another test reports a fill of 8192, so only a lower
    // bound can be checked.
    EXPECT_GE(c.hiwater, 3000u);
    EXPECT_EQ(c.consumed - c0.consumed, 800u);
    EXPECT_EQ(c.consume_calls - c0.consume_calls, 2u);
    EXPECT_GE(c.largest_consume, 700u);
    EXPECT_EQ(c.priming - c0.priming, 1u);
    EXPECT_EQ(c.underflows - c0.underflows, 1u);
    EXPECT_EQ(c.missing_frames - c0.missing_frames, 40u);
    // The 5 comes from the underflow call. The stall, cycle and S-DSP calls after it carry no fill
    // and leave it alone.
    EXPECT_EQ(c.occupancy, 5u) << "the last fill any call reported";
    EXPECT_EQ(c.stalls - c0.stalls, 2u);
    EXPECT_EQ(c.stalled, 0);
    EXPECT_EQ(c.stall_cycles - c0.stall_cycles, 640u);
    EXPECT_EQ(c.frame_boundary_cycles - c0.frame_boundary_cycles, 17088u);
    EXPECT_EQ(c.port_sync_cycles - c0.port_sync_cycles, 12u);
    EXPECT_EQ(c.dsp_writes - c0.dsp_writes, 2u);
    EXPECT_EQ(c.key_ons - c0.key_ons, 1u);
}

// KORVATH_AUDIO_STATS is read at the first one-second row, so this test checks whichever
// output its environment chose: none, standard error ("1") or a file that is appended to.
TEST(AudioStatsOutput, HeaderAndOneLinePerSecond) {
    // With output switched on, the test needs to feed the first sample of its process: an earlier
    // one would already have brought the header and the first row.
    const char* setting = std::getenv("KORVATH_AUDIO_STATS");
    const std::string mode = setting ? setting : "";
    const bool to_file = !mode.empty() && mode != "0" && mode != "1";
    if (to_file) {
        // The temporary stream is closed at the end of this statement, so the line is on disk
        // before the statistics append to the file.
        std::ofstream(mode, std::ios::trunc) << "earlier run\n";
    }
    testing::internal::CaptureStderr();
    audio_stats_sample(0, 0, false, 10); // the first row is due at once
    audio_stats_sample(0, 0, false, 11); // the next only a second later
    const std::string err = testing::internal::GetCapturedStderr();
    std::string written = err;
    if (to_file) {
        std::ifstream in(mode);
        std::stringstream ss;
        ss << in.rdbuf();
        written = ss.str();
        EXPECT_EQ(err, "");
    }
    const std::string header =
        "# ms produced consumed dropped dropped_audible drop_runs underflows consume_calls "
        "occupancy hiwater prod_cpu prod_audio missing_frames priming\n";
    if (mode.empty() || mode == "0") {
        EXPECT_EQ(written, "");
        return;
    }
    const std::string expect_start = (to_file ? "earlier run\n" : "") + header;
    // Asserted, because the substr below needs the text to be at least as long as the expected
    // start.
    ASSERT_EQ(written.compare(0, expect_start.size(), expect_start), 0) << written;
    const std::string line = written.substr(expect_start.size());
    // Exactly one line end shows that the second sample brought no row of its own.
    ASSERT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
    unsigned long long v[12];
    unsigned occupancy, hiwater;
    // Fourteen fields in the header's order: v[0] is ms and v[1] produced, while occupancy and
    // hiwater sit between v[7] and v[8].
    ASSERT_EQ(std::sscanf(line.c_str(),
                          "%llu %llu %llu %llu %llu %llu %llu %llu %u %u %llu %llu "
                          "%llu %llu",
                          &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &occupancy,
                          &hiwater, &v[8], &v[9], &v[10], &v[11]),
              14);
    EXPECT_EQ(v[1], 1u) << "the line is written with the first sample counted";
    // The fill of the first sample, not the 11 of the second, which came after the row was
    // written.
    EXPECT_EQ(occupancy, 10u);
}

} // namespace
