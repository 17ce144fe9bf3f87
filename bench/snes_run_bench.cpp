// Whole frames per second through the headless runner: the interpreter, the bus, the PPU
// and the APU together.  cpu_bound never waits, so every master cycle runs in the
// interpreter; busy adds two scrolling layers, 32 moving sprites and an eight-voice sound
// program to such a loop; demo waits for each frame with one layer, a sprite and a tone;
// raster_fx rewrites the picture registers every line.  With ORRIN_BASELINE_SNES_RUN naming another snes-run (an
// older build), each ROM also runs there in the same conditions and the ratio is reported.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kFrames = 600;

// The runner's own measure of its frame loop; 0 when it failed.
double runner_fps(const char* runner, const char* rom) {
    const std::string command = std::string(runner) + " " ORRIN_TEST_ROM_DIR "/" + rom +
                                ".sfc --frames " + std::to_string(kFrames) + " 2>/dev/null";
    std::FILE* out = popen(command.c_str(), "r");
    if (!out) return 0;
    double fps = 0;
    char line[128];
    while (std::fgets(line, sizeof line, out))
        std::sscanf(line, "fps: %lf", &fps);
    return pclose(out) == 0 ? fps : 0;
}

void BM_InterpretedFrames(benchmark::State& state, const char* rom) {
    const char* baseline = std::getenv("ORRIN_BASELINE_SNES_RUN");
    double fps = 0, best = 0, best_baseline = 0;
    for (auto _ : state) {
        fps = runner_fps(ORRIN_SNES_RUN, rom);
        if (fps <= 0) {
            state.SkipWithError("snes-run failed");
            return;
        }
        state.SetIterationTime(kFrames / fps);
        best = fps > best ? fps : best;
        if (baseline && *baseline) {
            const double before = runner_fps(baseline, rom);
            if (before <= 0) {
                state.SkipWithError("the baseline snes-run failed");
                return;
            }
            best_baseline = before > best_baseline ? before : best_baseline;
        }
    }
    state.counters["frames_per_second"] = best;
    if (best_baseline > 0) {
        state.counters["baseline_frames_per_second"] = best_baseline;
        state.counters["speed_up"] = best / best_baseline;
    }
}
const bool g_registered = [] {
    for (const char* rom : {"cpu_bound", "busy", "demo", "raster_fx"})
        benchmark::RegisterBenchmark(("BM_InterpretedFrames/" + std::string(rom)).c_str(),
                                     BM_InterpretedFrames, rom)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    return true;
}();

} // namespace
