// The launcher window's start-up and its idle frame, through lumo-run on a virtual display of
// the benchmark's own.  Start-up is the boot trace's total at "lumo:first_swap"; an idle frame
// is the processor time lumo-run spends per extra frame (the event wait sleeps, so it is left
// out), Mesa's software GL included: at the full 1,100 x 880 its rasteriser takes most of it,
// so the frame is also measured at the smallest window (200 x 200), where what is left is
// the launcher's own work.
#include "support/process_run.h"
#include "support/temp_dir.h"
#include "support/xvfb_display.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <string>

namespace {

const XvfbDisplay& display() {
    static XvfbDisplay d;
    return d;
}

ProcessResult lumo_run(const std::string& folder, int frames, bool timing) {
    ProcessRequest r;
    r.program = LUMO_RUN;
    r.args = {"--config", folder + "/config.ini"};
    r.cwd = folder;
    r.env = {{"DISPLAY", display().name()},
             {"SDL_VIDEODRIVER", "x11"},
             {"VEX_SCRIPT", "\x7f"},
             {"VEX_SMOKE_FRAMES", std::to_string(frames)},
             {"VEX_BOOT_TIMING", timing ? "1" : "\x7f"}};
    return run_process(r);
}

double children_cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_LumoStartToFirstSwap(benchmark::State& state) {
    TempDir dir;
    for (auto _ : state) {
        const ProcessResult r = lumo_run(dir.path(), 1, true);
        const size_t tag = r.err.find("  lumo:first_swap");
        const size_t total = r.err.rfind("total", tag);
        if (tag == std::string::npos || total == std::string::npos) {
            state.SkipWithError("no first swap in the boot trace");
            return;
        }
        state.SetIterationTime(std::atof(r.err.c_str() + total + 5) / 1000.0);
    }
}
BENCHMARK(BM_LumoStartToFirstSwap)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_LumoIdleFrameCpu(benchmark::State& state) {
    TempDir dir;
    const std::string size = "logical_width=" + std::to_string(state.range(0)) +
                             "\nlogical_height=" + std::to_string(state.range(1)) + "\n";
    constexpr int kShort = 10, kLong = 310;
    for (auto _ : state) {
        write_file(dir.file("launcher-window.ini"), size);
        const double before = children_cpu_seconds();
        lumo_run(dir.path(), kShort, false);
        const double middle = children_cpu_seconds();
        write_file(dir.file("launcher-window.ini"), size);
        lumo_run(dir.path(), kLong, false);
        const double after = children_cpu_seconds();
        const double per_frame = ((after - middle) - (middle - before)) / (kLong - kShort);
        state.SetIterationTime(per_frame > 0 ? per_frame : 0);
    }
}
BENCHMARK(BM_LumoIdleFrameCpu)
    ->Args({1100, 880})
    ->Args({200, 200})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace
