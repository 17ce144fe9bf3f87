// An APU with its core and S-DSP, connected and reset, for tests that drive the sound
// unit directly.  Programs are placed in audio RAM and started by pointing the core at
// them; the core's first instruction starts when the reset's owed clocks have passed.
#pragma once

#include "chips/apu.h"
#include "chips/sdsp.h"
#include "chips/spc700.h"

#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

class TestApu {
  public:
    TestApu() : parts_(std::make_unique<Parts>()) {
        apu_connect(&parts_->apu, &parts_->spc, &parts_->dsp);
        apu_reset(&parts_->apu);
    }

    Apu& apu() { return parts_->apu; }
    Spc700& spc() { return parts_->spc; }
    SDsp& dsp() { return parts_->dsp; }

    void load(u16 address, std::initializer_list<u8> bytes) {
        for (u8 b : bytes)
            parts_->apu.aram[address++] = b;
    }
    void load(u16 address, const std::vector<u8>& bytes) {
        for (u8 b : bytes)
            parts_->apu.aram[address++] = b;
    }
    // Places a program and points the core at it.
    void start(u16 address, const std::vector<u8>& program) {
        load(address, program);
        parts_->spc.pc = address;
    }
    // Parks the core on SLEEP so that only the timers and the S-DSP move.
    void park() { start(0x0200, {0xEF}); }

    void step(u64 clocks) {
        for (u64 i = 0; i < clocks; ++i)
            apu_step_clock(&parts_->apu);
    }

  private:
    struct Parts {
        Apu apu{};
        Spc700 spc{};
        SDsp dsp{};
    };
    std::unique_ptr<Parts> parts_;
};
