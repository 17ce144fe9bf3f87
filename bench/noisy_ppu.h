// The PPU scenes of the drawing benchmarks: VRAM full of noise, so that almost no tile row
// is empty, and the four BG layers spread over it.
#pragma once

#include "chips/ppu.h"

#include <memory>
#include <random>

inline std::unique_ptr<Ppu> noisy_ppu(std::mt19937& random) {
    auto ppu = std::make_unique<Ppu>();
    ppu_reset(ppu.get());
    for (u16& w : ppu->vram)
        w = u16(random());
    return ppu;
}

// Maps and tiles of each layer in a VRAM area of its own, each layer scrolled differently.
inline void spread_bg_layers(PpuRegs& r) {
    r.bgsc[0] = 0x03;
    r.bgsc[1] = 0x13;
    r.bgsc[2] = 0x21;
    r.bgsc[3] = 0x31;
    r.bgnba = 0x5544;
    for (int n = 0; n < 4; ++n) {
        r.hofs[n] = u16(37 * n + 3);
        r.vofs[n] = u16(11 * n);
    }
}
