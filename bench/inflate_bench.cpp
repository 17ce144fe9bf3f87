// Output MB/s of the mod archives' DEFLATE decoder against zlib's inflate on the same
// streams, and the install time of a 64 MiB archive of deflated entries.
#include "mods/inflate.h"
#include "mods/installer.h"
#include "mods/zip_builder.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Builds exactly 4 MiB of repeatable test data for one of three kinds. The generator's seed is
// fixed, so both decoder benchmarks compress and decode identical bytes, and archive entries of
// one kind are equal too. Any kind but 0 and 1 gives the ROM-like data.
std::vector<uint8_t> sample(int kind) {
    std::mt19937 rng(9);
    std::vector<uint8_t> out;
    out.reserve(4 << 20);
    if (kind == 0) { // text
        const char* words[] = {"sprite ", "palette ", "mode ", "seven ", "the ", "of ", "\n"};
        while (out.size() < (4u << 20)) {
            const char* w = words[rng() % 7];
            out.insert(out.end(), w, w + std::char_traits<char>::length(w));
        }
    } else if (kind == 1) { // binary: noise with short repeats
        while (out.size() < (4u << 20)) {
            const uint8_t b = uint8_t(rng());
            // One to three copies of each random byte, so repeats stay very short.
            out.insert(out.end(), 1 + rng() % 3, b);
        }
    } else { // ROM-like: code-ish bytes, tables and padding
        while (out.size() < (4u << 20)) {
            // % and * bind left to right: even positions get 0x20, odd ones 0x20 to 0x7F.
            for (int i = 0; i < 4096; ++i) out.push_back(uint8_t(0x20 + rng() % 96 * (i & 1)));
            out.insert(out.end(), 2048, 0xFF);
        }
    }
    // The loops stop only after passing the size, so the excess is cut here. ROM-like rounds add
    // 6144 bytes: 683 of them make 4196352, and the last 2048 go.
    out.resize(4u << 20);
    return out;
}

// Indexed by the same number that sample() takes, so the order must match its branches.
const char* kKinds[] = {"text", "binary", "rom"};

void BM_ModsInflate(benchmark::State& state) {
    const std::vector<uint8_t> data = sample(int(state.range(0)));
    const std::vector<uint8_t> stream = zlib_deflate_raw(data, int(state.range(1)));
    std::vector<uint8_t> out;
    for (auto _ : state) {
        if (!mods_inflate(stream.data(), stream.size(), data.size(), out)) state.SkipWithError("refused");
        benchmark::DoNotOptimize(out.data());
    }
    // Counts decoded bytes, not compressed ones, so rates compare across compression levels.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
    state.SetLabel(kKinds[state.range(0)]);
}

void BM_ZlibInflate(benchmark::State& state) {
    const std::vector<uint8_t> data = sample(int(state.range(0)));
    const std::vector<uint8_t> stream = zlib_deflate_raw(data, int(state.range(1)));
    std::vector<uint8_t> out(data.size());
    for (auto _ : state) {
        // Zeroed fields make zlib use its default allocator.
        z_stream z{};
        // Negative window bits mean raw DEFLATE, without zlib header or checksum, with a 32 KiB
        // window. Set-up and inflateEnd are inside the timed loop.
        inflateInit2(&z, -15);
        z.next_in = const_cast<Bytef*>(stream.data());
        z.avail_in = uInt(stream.size());
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        // The output buffer has exactly the decoded size, so one Z_FINISH call must reach the
        // stream's end. SkipWithError does not leave the body, so inflateEnd still runs.
        if (inflate(&z, Z_FINISH) != Z_STREAM_END) state.SkipWithError("zlib refused");
        inflateEnd(&z);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
    state.SetLabel(kKinds[state.range(0)]);
}

void cases(benchmark::internal::Benchmark* b) {
    // Three kinds at three levels give nine runs per decoder; range(0) is the kind, range(1) the
    // level.
    for (int kind = 0; kind < 3; ++kind)
        for (int level : {1, 6, 9}) b->Args({kind, level});
}
BENCHMARK(BM_ModsInflate)->Apply(cases)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflate)->Apply(cases)->Unit(benchmark::kMillisecond);

// A 64 MiB archive of sixteen deflated 4 MiB entries, installed into a fresh root each time.
void BM_InstallArchive(benchmark::State& state) {
    namespace fs = std::filesystem;
    // The process id keeps simultaneous runs out of each other's directory.
    const fs::path dir = fs::temp_directory_path() / ("orrin-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    ZipBuilder zip;
    zip.add("manifest.toml",
            "format_version = 1\nid = \"bench.pack\"\nversion = \"1\"\nname = \"Bench\"\n"
            "[[target]]\ngame_id = \"g\"\nrom_sha256 = \"" + std::string(64, 'a') +
                "\"\n[[feature]]\nid = \"main\"\nname = \"Main\"\n");
    for (int i = 0; i < 16; ++i) {
        // Kinds rotate, so text fills six of the sixteen entries and the other two kinds five
        // each.
        const std::vector<uint8_t> part = sample(i % 3);
        zip.add("data/part" + std::to_string(i), std::string(part.begin(), part.end()), true);
    }
    const std::vector<uint8_t> bytes = zip.finish();
    const fs::path archive = dir / "bench.snesmod";
    // The temporary stream closes at the end of this statement, so the archive is fully written
    // before the first install.
    std::ofstream(archive, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    int round = 0;
    for (auto _ : state) {
        const fs::path root = dir / ("root" + std::to_string(round++));
        std::string id, version, error;
        if (!mods_install_archive(root, archive, &id, &version, &error, false))
            state.SkipWithError(error.c_str());
        // Deleting the installed tree is kept out of the measured time.
        state.PauseTiming();
        fs::remove_all(root);
        state.ResumeTiming();
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_InstallArchive)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
