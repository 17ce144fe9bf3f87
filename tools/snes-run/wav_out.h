// What snes-run's --wav writes: the game's sound as the host hears it, taken from the
// runtime's audio fill one emulated frame at a time into a 16-bit stereo WAV file.
#pragma once

#include "runtime/types.h"

#include <cstdio>
#include <vector>

struct WavOut {
    std::FILE* file = nullptr;
    u32 rate = 0;
    u32 frames_per_block = 0; // one emulated frame's worth at the rate
    u64 frames = 0;
    bool failed = false;
    std::vector<i16> block;
};

// Makes the rate the runtime's output rate; false when the file cannot be created or the
// rate is outside 8000..192000 Hz.
bool wav_out_open(WavOut* wav, const char* path, u32 rate);
// After each frame: one block from the audio fill.
void wav_out_frame(WavOut* wav);
// Completes the header; false when any write failed.
bool wav_out_close(WavOut* wav);
