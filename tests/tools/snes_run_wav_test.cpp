// End to end: snes-run runs a ROM of ours that uploads a sound program playing a BRR sine
// with an envelope and an echo, and --wav writes what the audio fill makes of it.  The file
// holds a frame's samples per frame, is not silent, and sounds at the frequency of the pitch
// register the program reports.
#include "support/temp_dir.h"
#include "tools/snes-run/wav_out.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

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
    TempDir dir;
    const std::string wav_path = dir.file("tone.wav"), wram_path = dir.file("wram.bin");
    constexpr int kFrames = 100;
    const std::string command = std::string(ORRIN_SNES_RUN) + " " + ORRIN_TEST_ROM_DIR +
                                "/apu_tone.sfc --frames " + std::to_string(kFrames) + " --wav " +
                                wav_path + " --wram-at " + std::to_string(kFrames) + ":" +
                                wram_path + " >" + dir.file("out.txt") + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << read_file(dir.file("out.txt"));

    const std::vector<u8> wram = read_bytes(wram_path);
    ASSERT_GE(wram.size(), 0x15u);
    ASSERT_EQ(wram[0x10], 0xA5) << "the sound program keyed its voice on";
    const u16 pitch = u16(wram[0x11] | wram[0x12] << 8);
    EXPECT_EQ(pitch, 0x0800);
    // The chip checks the sustain level on every sample with the level the next step would
    // reach, so the decay holds on the last level above it.
    EXPECT_EQ(wram[0x13], 1280 >> 4) << "the envelope holds at its sustain level";
    EXPECT_NE(wram[0x14], 0) << "the echo writes its buffer";

    const std::vector<u8> file = read_bytes(wav_path);
    ASSERT_GE(file.size(), 44u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 16), "WAVEfmt ");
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
    EXPECT_GT(std::sqrt(power / double(left.size())), 1000) << "not silent";

    // One period of the sample is 16 BRR samples; pitch $1000 plays one per output sample.
    const double expected = 32040.0 * pitch / 4096 / 16;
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
