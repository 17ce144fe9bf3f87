// The host's sound output.  So far its deferred back-pressure: when a paced frame lets go
// of the machine lock while the S-DSP ring is over-full, the main thread waits a little so
// that the guest does not run ahead of the sound.  The audio stream and its callback
// (which calls rt_audio_fill) come with the desktop host.
#pragma once

constexpr unsigned kBackpressureFill = 4096; // samples waiting before a paced frame waits
constexpr unsigned kBackpressureGiveUpMs = 250;

// Installed with rt_set_unlock_callback.  Waits in 1 ms steps while the ring holds more than
// 4096 samples; after 250 ms without draining it gives up, and waits no more until the
// S-DSP's sample count moves again.
void host_audio_backpressure();

struct SdlAudioStream;

// SDL's audio thread asks for `additional` more bytes of the stream.
void host_audio_callback(void* user, SdlAudioStream* stream, int additional, int total);
void host_audio_set_channels(int channels);
// The mixer scale of [Sound] Volume (0..100).
void host_audio_set_volume(int volume);
