// The cost of a shown frame with run-ahead: the real frame, the snapshot, the hidden frames,
// their renders and the rollback, against a plain frame and its render: on the demo ROM (a BG,
// a moving sprite and a tone, waiting for each frame) and on the busy ROM (a CPU that never
// waits, two scrolling layers, 32 sprites and eight voices).  At 60 Hz a shown frame has
// 16.6 ms.
#include "chips/ppu.h"
#include "runtime/apu_sync.h"
#include "runtime/frame.h"
#include "runtime/host_block.h"
#include "runtime/interp_frame.h"
#include "services/runahead.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr double kFrameMs = 1000.0 / 60.0988;
using Clock = std::chrono::steady_clock;

void render_frame(void*, int) { rt_render_frame(); }

void BM_ShownFrame(benchmark::State& state, const char* name) {
    std::ifstream in(std::string(ORRIN_TEST_ROM_DIR "/") + name + ".sfc", std::ios::binary);
    std::vector<u8> rom(std::istreambuf_iterator<char>(in), {});
    if (rom.empty() || !SnesInit(rom.data(), rom.size())) {
        state.SkipWithError("cannot build the ROM's machine");
        return;
    }
    GameInfo info{};
    info.id = "runahead-bench";
    info.run_frame = rt_interp_run_frame;
    info.render_frame = rt_render_frame;
    info.restart = rt_interp_restart;
    info.write_state = rt_write_host_block;
    info.read_state = rt_read_host_block;
    info.after_load = [](u32) { rt_apply_pending_host_block(); };
    rt_attach_game_info(&info);
    rt_enable_frame_mode();
    rt_reset(0);
    std::vector<u32> pixels(256 * 224);
    ppu_set_output(g_ppu, pixels.data(), 256 * 4, PPU_RENDER_LAYER_PATH);
    runahead_set_host(render_frame, nullptr);
    runahead_set_frames(int(state.range(0)));

    u32 frame = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        const u32 pad = (frame++ / 40) % 2 ? 0x080 : 0x040; // right, then left
        if (!runahead_run_frame(pad)) {
            rt_run_frame(pad);
            rt_render_frame();
        }
        // Sound as the audio callback would take it, so the ring never fills.
        i16 block[2 * 800];
        rt_audio_fill(block, 534, 2);
    }
    // One shown frame's time as a share of the 60 Hz frame it must fit in.
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.counters["share_of_60Hz_frame"] =
        seconds * 1e3 / kFrameMs / double(std::max<u64>(state.iterations(), 1));
    runahead_set_frames(0);
    runahead_free();
    rt_attach_game_info(nullptr);
}
BENCHMARK_CAPTURE(BM_ShownFrame, demo, "demo")
    ->ArgName("runahead")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ShownFrame, busy, "busy")
    ->ArgName("runahead")
    ->Arg(0)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond);

} // namespace
