/*
 * Gathers everything in one static state: running counters, two event rings, a sample history and
 * a ring of periodic rows. Port events pass through apu_events_record, which stores them in the
 * port journal and mirrors them into the audio journal, where they sit in order with drop runs,
 * consumes and S-DSP writes. The port functions share per-port flags that decide which reads and
 * writes are news. audio_stats_sample sets the pace: its produced count stamps the events and its
 * calls trigger the rows.
 */
#include "services/apu_stats.h"

#include "runtime/frame.h"
#include "runtime/host_link.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

void (*g_apu_events_position_hook)(u16*, u16*, u8, u64) = nullptr;

namespace {

AudioStatsState g_stats;

constexpr u64 kRowPeriodMs = 1000;

// The count runs on and only its remainder picks the slot, so entry 16384 replaces entry 0 and a
// reader can work out which indexes are still held.
void audio_event(u8 kind, u8 reg, u8 value, u32 argument) {
    AudioEvent& e = g_stats.audio_events[g_stats.audio_event_count % kAudioEventRing];
    e = AudioEvent{g_stats.counters.produced, argument, kind, reg, value, g_stats.producer};
    ++g_stats.audio_event_count;
}

// A kept sample, a consume and an S-DSP write each end the run, so one journal entry covers only
// drops with none of these in between. Port events leave it open.
void close_drop_run() { g_stats.drop_run_open = 0; }

// The statistics line goes to standard error, to a file, or nowhere; decided at the first
// row and kept.
std::FILE* stats_output() {
    // Unset, empty or 0 gives no output, 1 gives standard error, and other text is a path opened
    // for appending, with the column heading written again by each process that opens it.
    static std::FILE* const out = []() -> std::FILE* {
        const char* v = std::getenv("KORVATH_AUDIO_STATS");
        if (!v || !*v || std::strcmp(v, "0") == 0) return nullptr;
        std::FILE* f = std::strcmp(v, "1") == 0 ? stderr : std::fopen(v, "a");
        if (f)
            std::fputs("# ms produced consumed dropped dropped_audible drop_runs underflows "
                       "consume_calls occupancy hiwater prod_cpu prod_audio missing_frames "
                       "priming\n",
                       f);
        return f;
    }();
    return out;
}

void second_row(u64 now) {
    const AudioStatsCounters& c = g_stats.counters;
    g_stats.rows[g_stats.row_count % kAudioSecondRows] =
        AudioSecondRow{now, c.produced, c.dropped, c.consumed, c.occupancy};
    ++g_stats.row_count;
    g_stats.last_row_ms = now;
    std::FILE* out = stats_output();
    if (!out) return;
    std::fprintf(out, "%llu %llu %llu %llu %llu %llu %llu %llu %u %u %llu %llu %llu %llu\n",
                 (unsigned long long)now, (unsigned long long)c.produced,
                 (unsigned long long)c.consumed, (unsigned long long)c.dropped,
                 (unsigned long long)c.dropped_audible, (unsigned long long)c.drop_runs,
                 (unsigned long long)c.underflows, (unsigned long long)c.consume_calls, c.occupancy,
                 c.hiwater, (unsigned long long)c.prod_cpu, (unsigned long long)c.prod_audio,
                 (unsigned long long)c.missing_frames, (unsigned long long)c.priming);
    std::fflush(out);
}

} // namespace

const AudioStatsState& audio_stats_state() { return g_stats; }

// The steady clock keeps time differences from going negative when the wall clock is set. Its
// start point is arbitrary, so only differences mean anything.
u64 tick_count_ms() {
    using namespace std::chrono;
    return u64(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void apu_events_record(u8 kind, u32 port, u8 value) {
    // The hook gets the index this event will have, since the count moves on only after the slot
    // is filled.
    const u64 index = g_stats.port_event_count;
    ApuPortEvent e{};
    e.produced = g_stats.counters.produced;
    e.frame = g_frame_counter;
    if (g_apu_events_position_hook)
        g_apu_events_position_hook(&e.scanline, &e.hclock, value, index);
    e.kind = kind;
    e.port = u8(port & 3);
    e.value = value;
    g_stats.port_events[index % kApuPortEventRing] = e;
    g_stats.port_event_count = index + 1;
    audio_event(kind, u8(port & 3), value, g_frame_counter);
}

void apu_events_cpu_write(u32 port, u8 value) {
    ++g_stats.counters.cpu_writes;
    apu_events_record(APU_EVENT_CPU_WRITE, port, value);
}

void apu_events_port_applied(u32 port, u8 value) {
    AudioPortTrack& t = g_stats.ports[port & 3];
    // A nonzero value replaced before the SPC read it counts as overwritten: applying 5 and then 7
    // with no read between adds one, applying 0 and then 7 adds none.
    if (t.unread_nonzero) ++g_stats.counters.overwrites[port & 3];
    t.reached_since_spc_read = 1;
    t.unread_nonzero = value != 0;
    apu_events_record(APU_EVENT_APPLIED, port, value);
}

void apu_events_spc_read(u32 port, u8 value) {
    AudioPortTrack& t = g_stats.ports[port & 3];
    ++g_stats.counters.spc_reads;
    // Cleared ahead of the filter below, as even a poll that is not journaled has seen the value.
    t.unread_nonzero = 0;
    // A program polling an unchanged port would flood the journal; only news is kept.
    if (!t.reached_since_spc_read && value == t.spc_last_read) return;
    ++g_stats.counters.spc_read_changes;
    t.reached_since_spc_read = 0;
    t.spc_last_read = value;
    apu_events_record(APU_EVENT_SPC_READ, port, value);
}

void apu_events_spc_write(u32 port, u8 value) {
    AudioPortTrack& t = g_stats.ports[port & 3];
    ++g_stats.counters.spc_writes;
    // Set even when the value is unchanged, so the next CPU read is journaled although the
    // repeated write itself is not.
    t.spc_wrote_since_cpu_read = 1;
    if (value == t.spc_last_written) return;
    t.spc_last_written = value;
    apu_events_record(APU_EVENT_SPC_WRITE, port, value);
}

void apu_events_cpu_read(u32 port, u8 value) {
    AudioPortTrack& t = g_stats.ports[port & 3];
    if (!t.spc_wrote_since_cpu_read && value == t.cpu_last_read) return;
    ++g_stats.counters.cpu_read_changes;
    t.spc_wrote_since_cpu_read = 0;
    t.cpu_last_read = value;
    apu_events_record(APU_EVENT_CPU_READ, port, value);
}

u32 apu_events_copy(u64 from, u32 capacity, ApuPortEvent* out, u64* first, u64* end) {
    MachineLockGuard lock;
    const u64 count = g_stats.port_event_count;
    // With 70000 events recorded the ring holds 4464 to 69999, so from=0 starts at 4464. A start
    // at or past the count, or a null out, copies nothing, yet first and end are still filled in.
    const u64 oldest = count > kApuPortEventRing ? count - kApuPortEventRing : 0;
    const u64 start = std::max(from, oldest);
    const u64 n = start < count && out ? std::min<u64>(capacity, count - start) : 0;
    for (u64 i = 0; i < n; ++i)
        out[i] = g_stats.port_events[(start + i) % kApuPortEventRing];
    if (first) *first = oldest;
    if (end) *end = count;
    return u32(n);
}

int dma_events_copy(u32, void*, u32, u8* loss) {
    if (loss) *loss = 0;
    return 0;
}

void audio_stats_sample(i16 left, i16 right, bool dropped, u32 occupancy) {
    AudioStatsCounters& c = g_stats.counters;
    // Dropped samples enter the history too, at the index that events recorded during this call
    // carry as produced.
    i16* history = g_stats.sample_history[c.produced % kAudioSampleHistory];
    history[0] = left;
    history[1] = right;
    if (dropped) {
        // A run whose journal entry has been overwritten cannot grow; start a new one.
        if (!g_stats.drop_run_open ||
            g_stats.audio_event_count - g_stats.drop_run_event > kAudioEventRing) {
            // Taken before audio_event advances the count, so it names the new entry. Entry 100 is
            // still held at a count of 16484 and given up at 16485.
            g_stats.drop_run_event = g_stats.audio_event_count;
            audio_event(AUDIO_EVENT_DROP_RUN, 0, 0, 1);
            g_stats.drop_run_open = 1;
            ++c.drop_runs;
        } else {
            ++g_stats.audio_events[g_stats.drop_run_event % kAudioEventRing].argument;
        }
        ++c.dropped;
        // Counted when either channel lies outside -256 to 256, so near-silent drops stay out.
        if (left < -256 || left > 256 || right < -256 || right > 256) ++c.dropped_audible;
    } else {
        close_drop_run();
    }
    ++c.produced;
    if (g_stats.producer == 1) ++c.prod_cpu;
    if (g_stats.producer == 2) ++c.prod_audio;
    c.hiwater = std::max(c.hiwater, occupancy);
    c.occupancy = occupancy;
    // The clock is looked at every 64 samples (2 ms), not per sample: it costs more than
    // the rest of this.
    if (g_stats.row_count != 0 && c.produced % 64 != 0) return;
    const u64 now = tick_count_ms();
    if (g_stats.row_count == 0 || now - g_stats.last_row_ms >= kRowPeriodMs) second_row(now);
}

void audio_stats_consume(u32, u32 count, u32 occupancy) {
    AudioStatsCounters& c = g_stats.counters;
    ++c.consume_calls;
    c.consumed += count;
    c.occupancy = occupancy;
    c.largest_consume = std::max(c.largest_consume, count);
    audio_event(AUDIO_EVENT_CONSUME, 0, 0, occupancy);
    close_drop_run();
}

void audio_stats_priming(u32 occupancy) {
    ++g_stats.counters.priming;
    g_stats.counters.occupancy = occupancy;
}

void audio_stats_underflow(u32 occupancy, u32 missing_frames) {
    ++g_stats.counters.underflows;
    g_stats.counters.missing_frames += missing_frames;
    g_stats.counters.occupancy = occupancy;
}

void audio_stats_stall(bool stalled, u64 cycles) {
    ++g_stats.counters.stalls;
    g_stats.counters.stalled = stalled ? 1 : 0;
    g_stats.counters.stall_cycles += cycles;
}

void audio_stats_add_cycles(bool frame_boundary, u64 cycles) {
    (frame_boundary ? g_stats.counters.frame_boundary_cycles : g_stats.counters.port_sync_cycles) +=
        cycles;
}

void audio_stats_set_producer(int producer) { g_stats.producer = u8(producer); }

void audio_events_dsp_write(u8 reg, u8 value) {
    ++g_stats.counters.dsp_writes;
    // 4C is the key-on register, one bit per voice. A write counts once however many bits are set:
    // 03 adds one.
    if (reg == 0x4C && value != 0) ++g_stats.counters.key_ons;
    audio_event(AUDIO_EVENT_DSP_WRITE, reg, value, 0);
    close_drop_run();
}
