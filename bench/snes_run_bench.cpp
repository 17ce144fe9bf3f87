// Interpreted frames per second through the headless runner: a ROM that never waits, so every
// master cycle of every frame runs in the interpreter (no picture or sound chip yet).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kFrames = 600;

// The runner's own measure of its frame loop; 0 when it failed.
double runner_fps() {
    const std::string command = std::string(ORRIN_SNES_RUN) +
                                " " ORRIN_TEST_ROM_DIR "/cpu_bound.sfc --frames " +
                                std::to_string(kFrames);
    std::FILE* out = popen(command.c_str(), "r");
    if (!out) return 0;
    double fps = 0;
    char line[128];
    while (std::fgets(line, sizeof line, out))
        std::sscanf(line, "fps: %lf", &fps);
    return pclose(out) == 0 ? fps : 0;
}

void BM_InterpretedFrames(benchmark::State& state) {
    double fps = 0;
    for (auto _ : state) {
        fps = runner_fps();
        if (fps <= 0) {
            state.SkipWithError("snes-run failed");
            return;
        }
        state.SetIterationTime(kFrames / fps);
    }
    state.counters["frames_per_second"] = fps;
}
BENCHMARK(BM_InterpretedFrames)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
