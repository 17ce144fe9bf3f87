// The launcher's game check and ROM patch at PLAY: a 4 MiB ROM identified (three hashes over
// it, the expectations and known dumps compared), and a 1 MiB BPS patch applied to one.
#include "bench/noise_image.h"
#include "launcher/lumo_game.h"
#include "launcher/lumo_model.h"
#include "launcher/lumo_patch.h"
#include "launcher/patch_writer.h"
#include "services/hashes.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {
// Times two jobs on the same 4 MiB noise image: identifying it against an expected CRC-32, and
// applying a BPS patch to it. The images and the patch are built before the timed loops. patch_for
// changes the target and records each change in the same pass, so the patch describes exactly the
// target it hands back.
constexpr size_t kRomSize = 4u << 20;

// About 1 MiB of patch: runs of new bytes between stretches of the source.
Bytes patch_for(const Bytes& source, Bytes& target) {
    // The target starts as a copy, so the kept stretches already match the source and only the
    // fresh runs need writing.
    target = source;
    BpsWriter bps;
    size_t at = 0;
    while (at < target.size()) {
        // One round covers 3072 + 1024 = 4096 bytes, so 4 MiB takes 1024 rounds and carries 1 MiB
        // of new bytes.
        const size_t keep = 3072;
        bps.source_read(keep);
        at += keep;
        const size_t fresh = std::min<size_t>(1024, target.size() - at);
        if (fresh == 0) break;
        std::string bytes(fresh, '\0');
        for (size_t i = 0; i < fresh; ++i) {
            // XOR with a non-zero value changes every byte, 0x00 to 0x5A for one, so no fresh byte
            // equals the source byte at its offset.
            target[at + i] = static_cast<uint8_t>(target[at + i] ^ 0x5A);
            bytes[i] = static_cast<char>(target[at + i]);
        }
        bps.target_read(bytes);
        at += fresh;
    }
    // A BPS file ends with checksums of both images, so this has to come after the last change to
    // the target.
    return bps.finish(source, target);
}

void BM_LumoIdentifyRom(benchmark::State& state) {
    const std::vector<uint8_t> bytes = noise_image(kRomSize);
    LumoHostDesc desc{};
    desc.system_name = "SUPER NINTENDO";
    desc.has_expected_crc32 = 1;
    // Taken from the image itself, so the CRC-32 expectation matches.
    desc.expected_crc32 = crc32_compute(bytes.data(), bytes.size());
    auto model = std::make_unique<LumoModel>();
    lumo_model_init(model.get(), nullptr, &desc, nullptr);
    for (auto _ : state) {
        lumo_game_identify(model.get(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(model->game_status);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kRomSize));
}
BENCHMARK(BM_LumoIdentifyRom)->Unit(benchmark::kMillisecond);

void BM_LumoApplyBps(benchmark::State& state) {
    const Bytes source = noise_image(kRomSize);
    Bytes target;
    const Bytes patch = patch_for(source, target);
    state.counters["patch_bytes"] = static_cast<double>(patch.size());
    for (auto _ : state) {
        uint8_t* result = nullptr;
        size_t length = 0;
        if (!lumo_patch_apply_bps(source.data(), source.size(), patch.data(), patch.size(), &result,
                                  &length))
            state.SkipWithError("the patch was refused");
        // The result buffer belongs to the caller; freeing it here, inside the timing, keeps the
        // patched images from piling up over the iterations.
        std::free(result);
    }
}
BENCHMARK(BM_LumoApplyBps)->Unit(benchmark::kMillisecond);
} // namespace
