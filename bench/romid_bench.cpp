// The ROM check at start-up: a 4 MB image hashed three times (SHA-256, SHA-1, CRC-32), matched
// and, as for an unknown file, its header described.
#include "bench/noise_image.h"
#include "services/hashes.h"
#include "services/romid.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
// Measures the ROM check on one 4 MiB noise image, first from memory and then from a file, and
// after that each hash alone, so that the cost of the whole can be set against its parts. The
// image is made before each timed loop, and throughput counts its bytes once per iteration,
// however many hashes run over them.
constexpr size_t kImageSize = 4u << 20;
const char* const kExpected = "0000000000000000000000000000000000000000000000000000000000000000";

void BM_RomCheckImage(benchmark::State& state) {
    const std::vector<uint8_t> bytes = noise_image(kImageSize);
    char message[1536];
    for (auto _ : state) {
        RomIdentity identity;
        benchmark::DoNotOptimize(romid_classify_image(bytes.data(), bytes.size(), nullptr, 0,
                                                      kExpected, "Glimmerfen", nullptr, &identity,
                                                      message, sizeof message));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kImageSize));
}
BENCHMARK(BM_RomCheckImage)->Unit(benchmark::kMillisecond);

// The same from a file, as the host checks a ROM the user chose.
void BM_RomCheckFile(benchmark::State& state) {
    const std::vector<uint8_t> bytes = noise_image(kImageSize);
    // mkstemp writes the real name over the X's, so this must be a writable array; the check and
    // the unlink then use that name.
    char path[] = "/tmp/orrin-bench-XXXXXX";
    const int fd = mkstemp(path);
    // A short write counts as a failure too, since a truncated file would make the throughput
    // below wrong.
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        state.SkipWithError("cannot write the image");
        return;
    }
    close(fd);
    char message[1536];
    for (auto _ : state) {
        benchmark::DoNotOptimize(romid_classify_file(path, nullptr, 0, kExpected, "Glimmerfen",
                                                     nullptr, nullptr, message, sizeof message));
    }
    // Each iteration opens the file by name, so it can go only after the loop.
    unlink(path);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kImageSize));
}
BENCHMARK(BM_RomCheckFile)->Unit(benchmark::kMillisecond);

void BM_Hash(benchmark::State& state) {
    const std::vector<uint8_t> bytes = noise_image(kImageSize);
    // Sized for SHA-256, the longest at 32 bytes; SHA-1 fills the first 20, and CRC-32 returns its
    // value instead.
    uint8_t digest[32];
    for (auto _ : state) {
        switch (state.range(0)) {
        case 0: benchmark::DoNotOptimize(crc32_compute(bytes.data(), bytes.size())); break;
        case 1: sha1_digest(bytes.data(), bytes.size(), digest); break;
        default: sha256_digest(bytes.data(), bytes.size(), digest); break;
        }
        benchmark::DoNotOptimize(digest);
    }
    state.SetLabel(state.range(0) == 0 ? "crc32" : state.range(0) == 1 ? "sha1" : "sha256");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kImageSize));
}
// DenseRange includes both ends, so this makes three runs: 0 for CRC-32, 1 for SHA-1 and 2 for
// SHA-256.
BENCHMARK(BM_Hash)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
} // namespace
