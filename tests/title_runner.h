// Runs one of our test ROMs the way the title does: the runtime's host block in every save
// state, the APU in frame mode, the render entry drawing into a frame buffer of our own,
// and the S-DSP's samples taken out of its ring as the host's audio callback would.
#pragma once

#include "rom_runner.h"

#include "chips/ppu.h"
#include "chips/sdsp.h"
#include "runtime/apu_sync.h"
#include "runtime/host_block.h"
#include "services/hashes.h"

#include <algorithm>
#include <string>
#include <vector>

class TitleRunner {
  public:
    static constexpr int kWidth = 256, kHeight = 224;

    explicit TitleRunner(const std::string& rom_name)
        : runner_(rom_name), pixels_(size_t(kWidth) * kHeight, 0) {
        GameInfo& info = runner_.info();
        info.write_state = rt_write_host_block;
        info.read_state = rt_read_host_block;
        info.after_load = [](u32) { rt_apply_pending_host_block(); };
        rt_enable_frame_mode();
        ppu_set_output(g_ppu, pixels_.data(), kWidth * 4, 0);
    }

    GameInfo& info() { return runner_.info(); }
    void render() { runner_.info().render_frame(); }
    const std::vector<u32>& pixels() const { return pixels_; }
    u32 crc() const { return crc32_compute(pixels_.data(), pixels_.size() * 4); }

    // Up to limit of the samples waiting in the S-DSP's ring, interleaved left/right.
    std::vector<i16> take_sound(u32 limit = kDspRingSize) {
        SDsp* dsp = runner_.machine()->apu->dsp;
        std::vector<i16> out;
        const u32 n = std::min(dsp_ring_fill(dsp), limit);
        for (u32 k = 0; k < n; ++k) {
            i16 left = 0, right = 0;
            dsp_ring_peek(dsp, k, &left, &right);
            out.push_back(left);
            out.push_back(right);
        }
        dsp_ring_consume(dsp, n);
        return out;
    }

  private:
    RomRunner runner_;
    std::vector<u32> pixels_;
};
