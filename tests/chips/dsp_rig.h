// An S-DSP over its own audio RAM, for the tests of both of its models.
#pragma once

#include "chips/sdsp.h"
#include "runtime/save_state.h"
#include "support/saved_state.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

inline constexpr u8 kDirPage = 0x02; // sample directory at $0200

// An S-DSP over its own audio RAM, reset.
class DspRig {
  public:
    DspRig() : aram_(std::make_unique<u8[]>(65536)), dsp_(std::make_unique<SDsp>()) {
        std::memset(aram_.get(), 0, 65536);
        dsp_->aram = aram_.get();
        dsp_reset(dsp_.get());
    }
    SDsp& d() { return *dsp_; }
    DspVoice& v(int n) { return dsp_->voice[n]; }
    u8* aram() { return aram_.get(); }
    void write(u8 reg, u8 value) { dsp_write_reg(dsp_.get(), reg, value); }
    // GAIN in force for voice n, with this GAIN byte.
    void gain(int n, u8 value) {
        write(u8(n * 16 + 5), 0x00);
        write(u8(n * 16 + 7), value);
    }
    void run(int samples = 1) {
        for (int i = 0; i < samples; ++i)
            dsp_run_sample(dsp_.get());
    }
    StereoSample last() const { return dsp_->ring[(dsp_->ring_write - 1) % kDspRingSize]; }

    void word(u16 address, u16 value) {
        aram_[address] = u8(value);
        aram_[u16(address + 1)] = u8(value >> 8);
    }
    void source(u8 srcn, u16 start, u16 loop) {
        word(u16(kDirPage * 256 + 4 * srcn), start);
        word(u16(kDirPage * 256 + 4 * srcn + 2), loop);
    }
    void block(u16 address, u8 header, std::array<u8, 8> data) {
        aram_[address] = header;
        for (int i = 0; i < 8; ++i)
            aram_[address + 1 + i] = data[i];
    }
    // Voice 0 with a one-block looping tone of level 7 at $1000, left volume and a pitch.
    void tone() {
        source(0, 0x1000, 0x1000);
        block(0x1000, 0xB3, {0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77});
        write(0x00, 0x7F);
        write(0x03, 0x10);
    }
    // Out of reset and unmuted, echo writes off, the directory in place, full main volume.
    void ready() {
        write(0x6C, 0x20);
        write(0x5D, kDirPage);
        write(0x0C, 0x7F);
        write(0x1C, 0x7F);
    }
    // Keys voice n on and runs until its first block is decoded; returns the samples run.
    int key_on(int n) {
        write(0x4C, u8(1 << n));
        int samples = 0;
        // The key-on is taken on a sample whose every-other flag is set; the delay follows.
        do {
            run();
            ++samples;
        } while (samples < 2 || d().kon_delay[n] != 0);
        write(0x4C, 0);
        return samples;
    }

  private:
    std::unique_ptr<u8[]> aram_;
    std::unique_ptr<SDsp> dsp_;
};

// The S-DSP's save-state block as the version in force writes it.
inline std::vector<u8> save_dsp(SDsp& d) {
    return saved_state([&](StateStream* s) { dsp_serialize(&d, s); });
}
