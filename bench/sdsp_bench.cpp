// Emulated seconds per wall second of the APU with the S-DSP busy (the sound of
// tests/chips/busy_sound.h).  The "realtime" counter is the factor over real time
// (KORVATH_DSP_PER_CLOCK picks the model).
#include "chips/apu_fixture.h"
#include "chips/busy_sound.h"

#include <benchmark/benchmark.h>

namespace {

constexpr double kSmpHz = 1025280.0;

void BM_BusyEightVoices(benchmark::State& state) {
    TestApu t;
    busy_sound_set_up(&t.apu(), &t.spc(), &t.dsp());
    for (auto _ : state) {
        apu_run_clocks(&t.apu(), kBusySoundFrameClocks);
        t.dsp().ring_read = t.dsp().ring_write; // the output keeps up
    }
    state.counters["realtime"] = benchmark::Counter(
        double(state.iterations()) * kBusySoundFrameClocks / kSmpHz, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BusyEightVoices);

} // namespace
