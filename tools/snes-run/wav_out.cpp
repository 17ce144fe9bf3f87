/*
 * Streams the runtime's audio into a 16-bit stereo PCM WAV file, one block per emulated frame.
 * Opening fixes the block size and writes a header for zero frames; each block then raises the
 * frame count, and closing rewrites the header from it. A failed write only sets a flag, which the
 * close reports.
 */
#include "tools/snes-run/wav_out.h"

#include "runtime/apu_sync.h"

#include <cstring>

namespace {

constexpr u32 kHeaderBytes = 44;

void put32(u8* p, u32 v) {
    for (int i = 0; i < 4; ++i)
        p[i] = u8(v >> (8 * i));
}

void put16(u8* p, u16 v) {
    p[0] = u8(v);
    p[1] = u8(v >> 8);
}

bool write_header(WavOut* w) {
    u8 h[kHeaderBytes];
    const u64 data = w->frames * 4;
    // The size fields have 32 bits, so the data size is capped to let 36 + data_bytes still fit.
    const u32 data_bytes = data > 0xFFFFFFFFu - 36 ? 0xFFFFFFFFu - 36 : u32(data);
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, 36 + data_bytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1); // PCM
    put16(h + 22, 2);
    put32(h + 24, w->rate);
    put32(h + 28, w->rate * 4);
    put16(h + 32, 4);
    put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, data_bytes);
    return std::fseek(w->file, 0, SEEK_SET) == 0 &&
           std::fwrite(h, 1, sizeof h, w->file) == sizeof h;
}

} // namespace

bool wav_out_open(WavOut* w, const char* path, u32 rate) {
    if (rate < 8000 || rate > 192000) return false;
    w->file = std::fopen(path, "wb");
    if (!w->file) return false;
    w->rate = rate;
    // The host's block: a frame's 534 samples at the output rate, rounded.
    w->frames_per_block = (rate * 534 + 16020) / 32040;
    // Two values per sample frame: at 48000 Hz a block is 800 frames and 1600 values.
    w->block.assign(size_t(w->frames_per_block) * 2, 0);
    w->frames = 0;
    w->failed = !write_header(w);
    rt_set_output_rate(rate);
    return true;
}

void wav_out_frame(WavOut* w) {
    if (!w->file) return;
    rt_audio_fill(w->block.data(), int(w->frames_per_block), 2);
    // The machine is little-endian (runtime/bus.h), as the file's samples are.
    if (std::fwrite(w->block.data(), 4, w->frames_per_block, w->file) != w->frames_per_block)
        w->failed = true;
    w->frames += w->frames_per_block;
}

bool wav_out_close(WavOut* w) {
    if (!w->file) return false;
    // write_header stands first so that the header is completed even after a failed block.
    const bool ok = write_header(w) && !w->failed;
    const bool closed = std::fclose(w->file) == 0;
    w->file = nullptr;
    return ok && closed;
}
