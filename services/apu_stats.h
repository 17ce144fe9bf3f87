// Diagnostics of the sound path: a journal of what crosses the four CPU-APU ports, and
// the counters of the S-DSP's sample stream with an optional once-a-second line.  Every
// call is a few stores into fixed rings; nothing here changes emulation.
#pragma once

#include "runtime/types.h"

// Port-journal kinds (also the matching audio-journal kinds).
enum : u8 {
    APU_EVENT_CPU_WRITE = 4,
    APU_EVENT_SPC_READ = 5,
    APU_EVENT_SPC_WRITE = 6,
    APU_EVENT_CPU_READ = 7,
    APU_EVENT_APPLIED = 8,
};
// Audio-journal kinds of its own.
enum : u8 {
    AUDIO_EVENT_DSP_WRITE = 1,
    AUDIO_EVENT_DROP_RUN = 2,
    AUDIO_EVENT_CONSUME = 3,
};

struct ApuPortEvent {
    u64 produced; // produced-sample count when it happened
    u32 frame;
    u16 scanline, hclock; // 0 unless a position hook fills them
    u8 kind;
    u8 port;
    u8 value;
    u8 reserved;
};

struct AudioEvent {
    u64 produced;
    u32 argument; // frame, occupancy, drop-run length, or 0 for an S-DSP write
    u8 kind;
    u8 reg; // S-DSP register or port
    u8 value;
    u8 producer;
};

constexpr u32 kApuPortEventRing = 65536;
constexpr u32 kAudioEventRing = 16384;
constexpr u32 kAudioSampleHistory = 65536;
constexpr u32 kAudioSecondRows = 512;

struct AudioStatsCounters {
    u64 produced, prod_cpu, prod_audio;
    u64 dropped, dropped_audible, drop_runs;
    u64 consumed, consume_calls;
    u32 largest_consume;
    u32 occupancy, hiwater;
    u64 underflows, missing_frames, priming;
    u64 stalls, stall_cycles;
    u8 stalled;
    u64 frame_boundary_cycles, port_sync_cycles;
    u64 dsp_writes, key_ons;
    u64 cpu_writes, cpu_read_changes, spc_reads, spc_read_changes, spc_writes;
    u64 overwrites[4];
};

struct AudioPortTrack {
    u8 cpu_last_read;
    u8 spc_last_read;
    u8 spc_last_written;
    u8 spc_wrote_since_cpu_read;
    u8 reached_since_spc_read;
    u8 unread_nonzero;
};

struct AudioSecondRow {
    u64 ms, produced, dropped, consumed;
    u32 occupancy;
};

struct AudioStatsState {
    ApuPortEvent port_events[kApuPortEventRing];
    u64 port_event_count;
    AudioEvent audio_events[kAudioEventRing];
    u64 audio_event_count;
    AudioPortTrack ports[4];
    AudioStatsCounters counters;
    u8 producer;
    u8 drop_run_open;
    u64 drop_run_event; // running index of the open run's journal entry
    i16 sample_history[kAudioSampleHistory][2];
    AudioSecondRow rows[kAudioSecondRows];
    u64 row_count;
    u64 last_row_ms;
};

// Everything recorded so far, for dumps and tests.
const AudioStatsState& audio_stats_state();

// Fills the beam position of each new port event (nothing installs one by default).
extern void (*g_apu_events_position_hook)(u16* scanline, u16* hclock, u8 value, u64 index);

void apu_events_cpu_write(u32 port, u8 value);
void apu_events_port_applied(u32 port, u8 value);
void apu_events_spc_read(u32 port, u8 value);
void apu_events_spc_write(u32 port, u8 value);
void apu_events_cpu_read(u32 port, u8 value);
void apu_events_record(u8 kind, u32 port, u8 value);
// Copies the held events with running index from max(from, first) on, at most capacity of
// them, under the machine lock.  first is the oldest index still held, end the count.
u32 apu_events_copy(u64 from, u32 capacity, ApuPortEvent* out, u64* first, u64* end);
// No DMA events are recorded: always 0, with the loss flag cleared.
int dma_events_copy(u32 frame, void* out, u32 capacity, u8* loss);

void audio_stats_sample(i16 left, i16 right, bool dropped, u32 occupancy);
void audio_stats_consume(u32 read_before, u32 count, u32 occupancy);
void audio_stats_priming(u32 occupancy);
void audio_stats_underflow(u32 occupancy, u32 missing_frames);
void audio_stats_stall(bool stalled, u64 cycles);
void audio_stats_add_cycles(bool frame_boundary, u64 cycles);
// Marks who runs the APU now (1 the CPU side's catch-up, 0 otherwise).
void audio_stats_set_producer(int producer);
void audio_events_dsp_write(u8 reg, u8 value);

u64 tick_count_ms();
