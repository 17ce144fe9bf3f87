// The CPU side's view of the APU ports: synchronisation, hooks and the port journal.
#pragma once

#include "runtime/types.h"

// Clocks that tie APU time to the CPU's frame.
struct ApuFrameClocks {
    u64 frame_start; // master time the frame started at
    u64 cpu_base;    // CPU clock at the frame start
    u64 apu_base;    // APU time the frame starts at
    u64 apu_frame_end;
    u64 last_grant;
    u64 last_port_count; // APU-port accesses already turned into APU time
    u64 last_touch;      // master time of the last touch account
};
extern ApuFrameClocks g_apu_clocks;

// Brings the APU to the end of the frame (not in hidden frames).
void rt_apu_frame_boundary_sync();
void rt_pcm_stop_all();
// Puts the audio output (resampler, fill state) back to its start values.
void rt_audio_reset_output();

bool rt_apu_master_clock_mode();
// Frame mode ties APU time to the CPU's frame (the host turns it on at start).
bool rt_frame_mode();
// Brings the APU up to the CPU's time before a port access.
void rt_apu_sync_port(u16 address);
// The same without a port: after interpreted code wrote an APU port.
void rt_apu_sync();
void rt_apu_port_write(u16 address, u8 value);
// Offers a port byte the CPU reads to the read hooks; returns the byte to use.
u8 rt_apu_port_read_hooks(u16 address, u8 value);
void rt_port_log(u8 reg, char direction, u8 value);
