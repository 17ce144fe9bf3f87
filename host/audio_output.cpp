#include "host/audio_output.h"

#include "chips/apu.h"
#include "chips/sdsp.h"
#include "host/machine_lock.h"
#include "runtime/bus.h"
#include "runtime/host_link.h"
#include "services/apu_stats.h"

#include <chrono>
#include <thread>

namespace {
thread_local bool t_gave_up = false;
thread_local u32 t_gave_up_count = 0;
} // namespace

void host_audio_backpressure() {
    if (!host_paced_frame()) return;
    const u64 start = tick_count_ms();
    for (;;) {
        bool have_dsp = false;
        u32 fill = 0, count = 0;
        host_lock_machine();
        if (g_machine && g_machine->apu && g_machine->apu->dsp) {
            have_dsp = true;
            fill = dsp_ring_fill(g_machine->apu->dsp);
            count = dsp_ring_write_pos(g_machine->apu->dsp);
        }
        host_unlock_machine();
        if (!have_dsp) return;
        if (fill <= kBackpressureFill) {
            t_gave_up = false;
            return;
        }
        // The sound side is stuck: no more waits until it moves.
        if (t_gave_up && count == t_gave_up_count) return;
        t_gave_up = false;
        if (tick_count_ms() - start >= kBackpressureGiveUpMs) {
            t_gave_up = true;
            t_gave_up_count = count;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Until the audio callback lands the device plays silence.
void host_audio_callback(void*, SdlAudioStream*, int, int) {}
void host_audio_set_channels(int) {}
void host_audio_set_volume(int) {}
