// The host's sound output: the stream callback on SDL's audio thread that pulls one
// frame-sized block at a time from the runtime under the machine lock, the queue reset, the
// master volume, and the deferred back-pressure: when a paced frame lets go of the machine
// lock while the S-DSP ring is over-full, the main thread waits a little so that the guest
// does not run ahead of the sound.
#pragma once

#include "runtime/types.h"

constexpr unsigned kBackpressureFill = 4096; // samples waiting before a paced frame waits
constexpr unsigned kBackpressureGiveUpMs = 250;
constexpr unsigned kAudioPrimeFill = 2135; // samples the ring must exceed before refills
constexpr unsigned kAudioDrainedFill = 4;  // below this after a refill: prime again

// Installed with rt_set_unlock_callback.  Waits in 1 ms steps while the ring holds more than
// 4096 samples; after 250 ms without draining it gives up, and waits no more until the
// S-DSP's sample count moves again.
void host_audio_backpressure();

struct SdlAudioStream;

// SDL's audio thread asks for `additional` more bytes of the stream.
void host_audio_callback(void* user, SdlAudioStream* stream, int additional, int total);
// What the callback puts into the stream: `bytes` of blocks at the master volume, each
// block from the runtime once the ring has primed, else silence with an underflow record.
void host_audio_produce(u8* out, int bytes);
// The stream and the block size the callback fills (after the device opened).
void host_audio_configure(SdlAudioStream* stream, int frames_per_block);
// Drops queued audio: the next block waits for the ring to prime again.
void host_audio_reset();
// [Sound] Volume clamped to 0..100, and the mixer scale (128 = unity) from it.
void host_update_volume_scale();
int host_mixer_scale();
// Volume +-5 with the bar shown; settings marked changed.
void host_volume_step(int direction);
// Sets Volume (clamped) with the bar shown; settings marked changed.
void host_volume_set(int volume);
