// The launcher's game check and ROM patch at PLAY: a 4 MiB ROM identified (three hashes over
// it, the expectations and known dumps compared), and a 1 MiB BPS patch applied to one.
#include "launcher/lumo_game.h"
#include "launcher/lumo_model.h"
#include "launcher/lumo_patch.h"
#include "services/hashes.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {
constexpr size_t kRomSize = 4u << 20;

std::vector<uint8_t> rom() {
    std::vector<uint8_t> bytes(kRomSize);
    uint32_t seed = 7;
    for (uint8_t& b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(seed >> 24);
    }
    return bytes;
}

void number(std::vector<uint8_t>& out, uint64_t value) {
    while (true) {
        const uint8_t x = value & 0x7f;
        value >>= 7;
        if (value == 0) {
            out.push_back(0x80 | x);
            return;
        }
        out.push_back(x);
        --value;
    }
}

void put32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// About 1 MiB of patch: runs of new bytes between stretches of the source, a few copies back.
std::vector<uint8_t> patch_for(const std::vector<uint8_t>& source, std::vector<uint8_t>& target) {
    target = source;
    std::vector<uint8_t> body;
    size_t at = 0;
    while (at < target.size()) {
        const size_t keep = 3072;
        number(body, (keep - 1) << 2 | 0); // SourceRead
        at += keep;
        const size_t fresh = std::min<size_t>(1024, target.size() - at);
        if (fresh == 0) break;
        number(body, (fresh - 1) << 2 | 1); // TargetRead
        for (size_t i = 0; i < fresh; ++i) {
            target[at + i] = static_cast<uint8_t>(target[at + i] ^ 0x5A);
            body.push_back(target[at + i]);
        }
        at += fresh;
    }
    std::vector<uint8_t> patch = {'B', 'P', 'S', '1'};
    number(patch, source.size());
    number(patch, target.size());
    number(patch, 0);
    patch.insert(patch.end(), body.begin(), body.end());
    put32(patch, crc32_compute(source.data(), source.size()));
    put32(patch, crc32_compute(target.data(), target.size()));
    put32(patch, crc32_compute(patch.data(), patch.size()));
    return patch;
}

void BM_LumoIdentifyRom(benchmark::State& state) {
    const std::vector<uint8_t> bytes = rom();
    LumoHostDesc desc{};
    desc.system_name = "SUPER NINTENDO";
    desc.has_expected_crc32 = 1;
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
    const std::vector<uint8_t> source = rom();
    std::vector<uint8_t> target;
    const std::vector<uint8_t> patch = patch_for(source, target);
    state.counters["patch_bytes"] = static_cast<double>(patch.size());
    for (auto _ : state) {
        uint8_t* result = nullptr;
        size_t length = 0;
        if (!lumo_patch_apply_bps(source.data(), source.size(), patch.data(), patch.size(), &result,
                                  &length))
            state.SkipWithError("the patch was refused");
        std::free(result);
    }
}
BENCHMARK(BM_LumoApplyBps)->Unit(benchmark::kMillisecond);
} // namespace
