// Keeps the APU in step with the CPU and turns the S-DSP's sample ring into the host's
// sound.  The APU catches up before every CPU access to its ports, after interpreted port
// writes and at the end of each frame; CPU port writes reach it at their mapped APU time.
// The audio side resamples the 32040 Hz ring toward a steady fill and mixes in MSU-1 audio
// and the PCM voices.  Two time modes: frame mode ties APU time to the CPU's frame, the
// master-clock mode (KORVATH_APU_MASTER_CLOCK) to the CPU's master clock.
#pragma once

#include "runtime/types.h"

struct Apu;
struct SDsp;

// Clocks that tie APU time to the CPU's frame, and the touch accounting outside frames.
struct ApuFrameClocks {
    u64 frame_start; // master time the frame started at
    u64 cpu_base;    // CPU clock at the frame start
    u64 apu_base;    // APU time the frame starts at
    u64 apu_frame_end;
    // The parts of a clock past apu_base and apu_frame_end, in 1/kMasterCyclesPerFrame:
    // carried, or every frame's rounding would leave the APU further behind the CPU.
    u64 apu_base_rest;
    u64 frame_end_rest;
    u64 last_grant;
    u64 last_port_count; // APU-port accesses already turned into APU time
    u64 last_touch;      // master time of the last touch account
    u32 dsp_count_seen;  // the S-DSP's sample count at the last look, and when (ms)
    u64 dsp_count_ms;
    u64 stall_ms; // 0 until the first stall
    u64 drift;    // master-clock mode: APU time set aside when the CPU clock jumped
};
extern ApuFrameClocks g_apu_clocks;

constexpr u32 kApuClocksPerFrame = 17088;
constexpr u32 kAudioFillTarget = 2136; // samples the resampler keeps waiting in the ring
constexpr double kDspRate = 32040.0;

// --- synchronisation ---

// A CPU write to an APU port ($2140-$217F); takes the machine lock itself.
void rt_apu_port_write(u16 address, u8 value);
// The callers of the next three hold the machine lock once: the catch-up lets it go
// between its chunks so that the audio thread can run, which a deeper nesting prevents.
// Brings the APU to the CPU's time before a CPU read of this port.
void rt_apu_sync_port(u16 address);
// The same without a port: after interpreted code wrote an APU port.
void rt_apu_sync();
// Runs the APU toward a CPU-side APU time in chunks; false when the grant ran out first.
bool rt_apu_catch_up(u64 apu_time);
// Within a frame, batch clocks that nothing has looked at yet are put off and run together:
// a batch split anywhere ends in the same state.  Anything that looks at the APU (its ports,
// state, sound ring, the end of the frame) runs them first; the caller holds the machine lock.
void rt_apu_owe_clocks(Apu* apu, u32 clocks);
void rt_apu_settle();
// Outside a frame: turns CPU port accesses and stalled wall time into APU clocks.
void rt_apu_touch_account();
// The CPU-side APU time of the CPU clock now.
u64 rt_apu_frame_target();
// The CPU clock (plus the access's offset) on the 2050560 Hz APU master clock.
u64 rt_apu_master_time();
// The APU clock the master time maps onto, keeping large jumps in the drift.
u64 rt_apu_master_target();
bool rt_apu_master_clock_mode();
void rt_enable_frame_mode();
bool rt_frame_mode();
// The last frame's length in nominal frames (the host's pacer reads it).
double rt_frame_apu_ratio();
// Brings the APU to the end of the frame.
void rt_apu_frame_boundary_sync();

// Port hooks: a write hook that returns non-zero consumes the write; read hooks may change
// the byte the CPU reads, the first that returns non-zero ends the round.
using ApuPortWriteHook = int (*)(u16 address, u8 value);
using ApuPortReadHook = int (*)(u16 address, u8* value);
// Replaces clock + offset as the master time of an access.
using ApuMasterTimeHook = u64 (*)(u64 cpu_clock, i64 offset);
constexpr int kApuPortHooks = 8;
// False when the table is full.
bool rt_apu_add_port_write_hook(ApuPortWriteHook hook);
bool rt_apu_add_port_read_hook(ApuPortReadHook hook);
void rt_apu_set_master_time_hook(ApuMasterTimeHook hook);
u8 rt_apu_port_read_hooks(u16 address, u8 value);
// KORVATH_PORT_LOG: one line per CPU access to $2140-$2143.
void rt_port_log(u16 address, char direction, u8 value);

// --- audio ---

double rt_output_rate();
// 8000..192000 Hz; anything else is ignored.
void rt_set_output_rate(u32 hz);
// The host's audio callback: fills an interleaved stereo block (channels must be 2; any
// other count gets silence) under the machine lock.
void rt_audio_fill(i16* out, int frames, int channels);
void rt_resample(SDsp* dsp, i16* out, int frames);
void rt_resample_fade(i16* out, int count);
// Start values of the whole output state (reset).
void rt_audio_reset_output();
// For a host that cuts its stream (dropped queue, a silence gap): the next 128 frames glide
// from the last frame of the previous buffer into the new sound instead of jumping.
constexpr int kCrossFade = 128;
void rt_audio_cross_fade();
// Start values of the resampler alone, after a state load that replaced the ring.
void rt_audio_reset_resampler();
u32 rt_dsp_ring_pos();
void rt_dsp_set_ring_pos(u32 count);

// --- PCM voices ---

constexpr int kPcmSlots = 64; // numbered 1..64
constexpr int kPcmVoices = 8;

struct PcmSlot {
    const i16* data; // interleaved
    i32 frames;
    i32 sample_rate;
    i32 channels; // 1 or 2
};

struct PcmVoice {
    i32 slot;       // 0 = idle
    u64 position;   // 32.32: frame index in the high half
    i32 volume;     // percent
    i32 rate_scale; // 1024 = 1.0; below 1 means 1024
    i32 loop;
    i32 loop_start;
    u32 loop_end;
};

// False for a slot number outside 1..64 or an unusable source.
bool rt_pcm_set_slot(int slot, const PcmSlot& source);
// False for a voice outside 0..7.
bool rt_pcm_play(int voice, const PcmVoice& state);
PcmVoice rt_pcm_voice(int voice);
// Grows each time every voice is stopped.
u32 rt_pcm_generation();
void rt_pcm_mix(i16* out, int frames, int rate, int channels);
int rt_pcm_sample(const PcmSlot& slot, u64 index, u32 fraction, int channel);
void rt_pcm_stop_all();

// --- the deferred unlock callback ---

void rt_set_unlock_callback(void (*callback)());
// Runs it unless none is set, the frame is hidden, or it already runs on this thread.
void rt_run_unlock_callback();
