/*
 * Moves sound from the S-DSP's ring to SDL and slows the emulation down when that ring gets too
 * full. The callback asks host_audio_produce for bytes, which copies them out of the current block
 * at the master volume and has next_block refill it under the machine lock. A reset empties the
 * block under that same lock, while the volume scale is an atomic that needs none.
 * host_audio_configure has to set the block size first, since the callback returns at once without
 * one.
 */
#include "host/audio_output.h"

#include "chips/apu.h"
#include "chips/sdsp.h"
#include "host/config.h"
#include "host/machine_lock.h"
#include "platform/sdl3_compat.h"
#include "runtime/apu_sync.h"
#include "runtime/bus.h"
#include "runtime/host_link.h"
#include "services/apu_stats.h"
#include "services/crash_report.h"
#include "services/osd.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

namespace {
thread_local bool t_gave_up = false;
// The ring's write position at the moment of giving up; while it stands still, later calls return
// at once instead of waiting 250 ms each.
thread_local u32 t_gave_up_count = 0;

struct AudioOut {
    SdlAudioStream* stream;
    int frames; // per block
    std::vector<i16> block;
    // When read equals end the block is used up and the next request fetches a new one.
    size_t read, end; // bytes of the current block
    bool primed;
    std::vector<u8> scratch;
    std::atomic<bool> first_logged;
    std::atomic<int> scale{128};
};
AudioOut g_audio;

u32 ring_fill() {
    return g_machine && g_machine->apu && g_machine->apu->dsp ? dsp_ring_fill(g_machine->apu->dsp)
                                                              : 0;
}

// Two thresholds keep playback from flickering: 2000 waiting samples give silence, 2136 start
// playback, and it then goes on at 500 until a refill leaves fewer than 4.
void next_block() {
    const int frames = g_audio.frames;
    if (g_audio.primed || ring_fill() > kAudioPrimeFill) {
        g_audio.primed = true;
        rt_audio_fill(g_audio.block.data(), frames, 2);
        if (ring_fill() < kAudioDrainedFill) g_audio.primed = false;
    } else {
        std::memset(g_audio.block.data(), 0, g_audio.block.size() * sizeof(i16));
        audio_stats_underflow(ring_fill(), static_cast<u32>(frames));
    }
    g_audio.read = 0;
    g_audio.end = static_cast<size_t>(frames) * 2 * sizeof(i16);
}
} // namespace

void host_audio_backpressure() {
    if (!host_paced_frame()) return;
    const u64 start = tick_count_ms();
    for (;;) {
        bool have_dsp = false;
        u32 fill = 0, count = 0;
        // The lock is let go before each sleep because the audio callback needs it to drain the
        // ring.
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

void host_audio_configure(SdlAudioStream* stream, int frames_per_block) {
    g_audio.stream = stream;
    g_audio.frames = frames_per_block;
    g_audio.block.assign(static_cast<size_t>(frames_per_block) * 2, 0);
    g_audio.read = g_audio.end = 0;
    g_audio.primed = false;
}

void host_audio_produce(u8* out, int bytes) {
    const size_t want = bytes > 0 ? static_cast<size_t>(bytes) : 0;
    // The audio thread never has a paced frame, so its release never runs the deferred wait.
    host_lock_machine();
    const int scale = g_audio.scale.load(std::memory_order_relaxed);
    size_t done = 0;
    // A request may span blocks: 3000 bytes from 2048-byte blocks take one whole block and 952
    // bytes of the next, leaving 1096 for the following call.
    while (done < want) {
        if (g_audio.read >= g_audio.end) next_block();
        size_t n = g_audio.end - g_audio.read;
        if (n > want - done) n = want - done;
        const u8* src = reinterpret_cast<const u8*>(g_audio.block.data()) + g_audio.read;
        if (scale == 128) {
            std::memcpy(out + done, src, n);
        } else {
            // The mixer adds to what is already there, so the target starts as silence.
            std::memset(out + done, 0, n);
            sdl3_mix_audio_s16(out + done, src, static_cast<int>(n), scale);
        }
        g_audio.read += n;
        done += n;
    }
    host_unlock_machine();
}

void host_audio_callback(void*, SdlAudioStream* stream, int additional, int) {
    if (additional < 1 || g_audio.frames < 1) return;
    const size_t want = static_cast<size_t>(additional);
    if (g_audio.scratch.size() < want) {
        try {
            g_audio.scratch.resize(want);
        } catch (const std::bad_alloc&) {
            return;
        }
    }
    bool expected = false;
    if (g_audio.first_logged.compare_exchange_strong(expected, true))
        breadcrumb_log("first audio callback (len=%d)", additional);
    host_audio_produce(g_audio.scratch.data(), additional);
    sdl3_put_audio_stream_data(stream, g_audio.scratch.data(), additional);
}

void host_audio_reset() {
    host_lock_machine();
    g_audio.primed = false;
    g_audio.read = g_audio.end;
    host_unlock_machine();
    // Done after the unlock: SDL holds the stream's lock while its callback waits for the machine
    // lock, so taking the two here in the other order could deadlock.
    if (g_audio.stream) {
        sdl3_clear_audio_stream(g_audio.stream);
        rt_audio_cross_fade();
    }
}

void host_update_volume_scale() {
    if (g_config.Volume < 0) g_config.Volume = 0;
    if (g_config.Volume > 100) g_config.Volume = 100;
    // Adding 50 rounds to nearest: volume 50 gives 6450 / 100 = 64, and 100 gives 128.
    g_audio.scale.store((g_config.Volume * 128 + 50) / 100, std::memory_order_relaxed);
}

int host_mixer_scale() { return g_audio.scale.load(std::memory_order_relaxed); }

void host_volume_set(int volume) {
    g_settings_changed = 1;
    g_config.Volume = volume;
    host_update_volume_scale();
    osd_volume_show(g_config.Volume);
}

void host_volume_step(int direction) { host_volume_set(g_config.Volume + 5 * direction); }
