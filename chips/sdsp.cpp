#include "chips/sdsp.h"

#include "runtime/save_state.h"
#include "services/apu_stats.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr u8 kSampleStep = 27;

void ring_push(SDsp* dsp, StereoSample sample) {
    const bool full = dsp_ring_fill(dsp) >= kDspRingSize;
    if (!full) dsp->ring[dsp->ring_write++ % kDspRingSize] = sample;
    audio_stats_sample(sample.left, sample.right, full, dsp_ring_fill(dsp));
}

} // namespace

void dsp_reset(SDsp* dsp) {
    u8* aram = dsp->aram;
    std::memset(dsp, 0, sizeof *dsp);
    dsp->aram = aram;
}

u8 dsp_read_reg(SDsp* dsp, u8 reg) { return dsp->regs[reg & 0x7F]; }

void dsp_write_reg(SDsp* dsp, u8 reg, u8 value) {
    audio_events_dsp_write(reg & 0x7F, value);
    dsp->regs[reg & 0x7F] = value;
}

void dsp_run_sample(SDsp* dsp) { ring_push(dsp, StereoSample{0, 0}); }

bool dsp_per_clock_enabled() {
    static const bool on = [] {
        const char* v = std::getenv("KORVATH_DSP_PER_CLOCK");
        return !v || v[0] != '0';
    }();
    return on;
}

void dsp_clock_step(SDsp* dsp) {
    const u8 step = dsp->clock_state.step;
    dsp->clock_state.step = (step + 1) & 31;
    if (step == kSampleStep) ring_push(dsp, StereoSample{0, 0});
}

u32 dsp_ring_fill(const SDsp* dsp) { return dsp->ring_write - dsp->ring_read; }

namespace {

// Loads land in a scratch record (state_scratch fills it even while checking).
void stream_fields(StateStream* s, SDsp& d) {
    state_scratch(s, d.regs, sizeof d.regs);
    state_scratch(s, d.ring, sizeof d.ring);
    state_scratch(s, &d.ring_write, sizeof d.ring_write);
    state_scratch(s, &d.ring_read, sizeof d.ring_read);
    state_scratch(s, &d.clock_state.step, sizeof d.clock_state.step);
}

} // namespace

void dsp_serialize(SDsp* dsp, StateStream* s) {
    if (s->writing) {
        stream_fields(s, *dsp);
        return;
    }
    auto scratch = std::make_unique<SDsp>();
    stream_fields(s, *scratch);
    // A ring that claims more waiting samples than it holds is damage, not state.
    if (s->error || scratch->ring_write - scratch->ring_read > kDspRingSize) {
        s->error = 1;
        return;
    }
    if (!state_commits(s)) return;
    scratch->aram = dsp->aram;
    scratch->clock_state.step &= 31;
    *dsp = *scratch;
}
