// End to end: a ROM of ours uploads a sound program that plays a BRR sine with an envelope
// and an echo; frames run as the host runs them (frame mode, the frame runner, its APU
// boundary) and the --wav output takes one block of the audio fill after each.  The file
// holds a frame's samples per frame, is not silent, and sounds at the pitch register's
// frequency.
#include "rom_runner.h"
#include "support/temp_dir.h"

#include "runtime/apu_sync.h"
#include "tools/snes-run/wav_out.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

u32 le32(const std::vector<u8>& b, size_t at) {
    return u32(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | u32(b[at + 3]) << 24);
}

// The strength of one frequency in the samples (Goertzel).
double strength(const std::vector<double>& x, double hz, double rate) {
    const double w = 2 * M_PI * hz / rate, c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (double v : x) {
        const double s = v + c * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

TEST(SnesRunWav, WritesTheToneTheSoundProgramPlays) {
    rt_enable_frame_mode();
    RomRunner runner("apu_tone.sfc"); // frames as the host runs them, through the frame runner

    TempDir dir;
    const std::string path = dir.file("tone.wav");
    WavOut wav;
    ASSERT_TRUE(wav_out_open(&wav, path.c_str(), 32040));
    constexpr int kFrames = 150;
    for (int f = 0; f < kFrames; ++f) {
        runner.run_frames(1);
        wav_out_frame(&wav);
    }
    ASSERT_TRUE(wav_out_close(&wav));
    const Apu* apu = runner.machine()->apu;
    const SDsp* dsp = apu->dsp;
    const u16 pitch = u16(dsp->regs[0x02] | dsp->regs[0x03] << 8);
    EXPECT_EQ(g_ram[0x10], 0xA5) << "the sound program reported that it keyed the voice on";
    EXPECT_EQ(dsp->voice[0].env_mode, DSP_ENV_SUSTAIN) << "the envelope ran to its sustain";
    EXPECT_TRUE(std::any_of(apu->aram + 0x6000, apu->aram + 0x7000, [](u8 b) { return b; }))
        << "the echo wrote its buffer";

    const std::vector<u8> file = read_bytes(path);
    ASSERT_GE(file.size(), 44u);
    EXPECT_EQ(std::memcmp(file.data(), "RIFF", 4), 0);
    EXPECT_EQ(std::memcmp(file.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(le32(file, 24), 32040u);
    EXPECT_EQ(file[22], 2) << "stereo";
    EXPECT_EQ(file[34], 16) << "16-bit";
    const u32 data = le32(file, 40);
    EXPECT_EQ(data, u32(kFrames) * 534 * 4) << "534 stereo samples per frame";
    ASSERT_EQ(file.size(), 44u + data);
    EXPECT_EQ(le32(file, 4), 36 + data);

    // The last second, left channel.
    std::vector<double> left;
    const size_t frames = data / 4;
    for (size_t i = frames - 32040; i < frames; ++i)
        left.push_back(i16(file[44 + 4 * i] | file[45 + 4 * i] << 8));
    double power = 0;
    for (double v : left)
        power += v * v;
    const double rms = std::sqrt(power / double(left.size()));
    EXPECT_GT(rms, 1000) << "not silent";

    // One period of the sample is 16 BRR samples; pitch $1000 plays one per output sample.
    const double expected = 32040.0 * pitch / 4096 / 16;
    ASSERT_EQ(pitch, 0x0800);
    double best = 0, best_hz = 0;
    for (double hz = 100; hz <= 4000; hz += 2) {
        const double s = strength(left, hz, 32040);
        if (s > best) best = s, best_hz = hz;
    }
    for (double hz = best_hz - 2; hz <= best_hz + 2; hz += 0.05) {
        const double s = strength(left, hz, 32040);
        if (s > best) best = s, best_hz = hz;
    }
    // The resampler may bend the pitch by at most 0.5 % to keep its fill.
    EXPECT_NEAR(best_hz, expected, expected * 0.006) << "dominant " << best_hz << " Hz";
}

TEST(SnesRunWav, RefusesABadRateOrPath) {
    WavOut wav;
    EXPECT_FALSE(wav_out_open(&wav, "/nonexistent-folder/x.wav", 32040));
    TempDir dir;
    EXPECT_FALSE(wav_out_open(&wav, dir.file("x.wav").c_str(), 7999));
    EXPECT_FALSE(wav_out_close(&wav));
}

} // namespace
