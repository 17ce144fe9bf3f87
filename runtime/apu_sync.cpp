#include "runtime/apu_sync.h"

#include "chips/apu.h"
#include "runtime/bus.h"

ApuFrameClocks g_apu_clocks;

// Nothing here runs the APU yet: port writes reach it at once, with nothing to catch up.
bool rt_apu_master_clock_mode() { return false; }
bool rt_frame_mode() { return false; }

void rt_apu_sync_port(u16) {}
void rt_apu_sync() {}
void rt_apu_frame_boundary_sync() {}
void rt_pcm_stop_all() {}
void rt_audio_reset_output() {}

void rt_apu_port_write(u16 address, u8 value) {
    if (g_machine && g_machine->apu) apu_port_write_now(g_machine->apu, u8(address & 3), value);
}

u8 rt_apu_port_read_hooks(u16, u8 value) { return value; }

void rt_port_log(u8, char, u8) {}
