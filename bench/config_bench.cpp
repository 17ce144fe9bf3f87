// The two lookups every key and pad event makes, which must not allocate, and loading the
// default config.ini text.
#include "host/config.h"
#include "platform/sdl3_compat.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {
std::atomic<long> g_allocations{0};

// The default text in a scratch file, loaded once per process.
const std::string& default_config_file() {
    static const std::string path = [] {
        char dir[] = "/tmp/orrin-config-bench-XXXXXX";
        const std::string file = std::string(mkdtemp(dir) ? dir : "/tmp") + "/config.ini";
        std::FILE* f = std::fopen(file.c_str(), "wb");
        if (f) {
            std::fputs(host_default_config_text(), f);
            std::fclose(f);
        }
        return file;
    }();
    return path;
}

// Each event looked up once an iteration, over the default config.ini; none may allocate.
template <typename Event, size_t N, typename Lookup>
void time_lookups(benchmark::State& state, const Event (&events)[N], Lookup lookup) {
    config_load(default_config_file().c_str());
    const long before = g_allocations.load();
    for (auto _ : state)
        for (const Event& e : events)
            benchmark::DoNotOptimize(lookup(e));
    const long made = g_allocations.load() - before;
    state.counters["allocations"] = static_cast<double>(made);
    if (made != 0) state.SkipWithError("a lookup allocated");
    state.SetItemsProcessed(state.iterations() * int64_t(N));
}

struct KeyEvent {
    u32 key;
    u16 mods;
};

struct PadEvent {
    int slot;
    u32 held;
};

void BM_ConfigKeyLookup(benchmark::State& state) {
    const KeyEvent events[] = {{kSdlKeyScancodeMask | 58, 0},
                               {kSdlKeyScancodeMask | 58, kSdlKmodLShift},
                               {'\r', kSdlKmodLAlt},
                               {'p', 0},
                               {'q', 0},
                               {kSdlKeyScancodeMask | 225, kSdlKmodLShift},
                               {kSdlKeyScancodeMask | 87, 0},
                               {kSdlKeyScancodeMask | 82, kSdlKmodRCtrl}};
    time_lookups(state, events, [](const KeyEvent& e) { return config_key_lookup(e.key, e.mods); });
}
BENCHMARK(BM_ConfigKeyLookup);

void BM_ConfigJoypadLookup(benchmark::State& state) {
    const PadEvent events[] = {{11, 1u << 11}, {6, 1u << 6},      {6, (1u << 6) | (1u << 4)},
                               {0, 1u},        {17 + 1, 1u << 1}, {15, 1u << 15},
                               {16, 1u << 16}, {3, ~0u}};
    time_lookups(state, events,
                 [](const PadEvent& e) { return config_joypad_lookup(e.slot, e.held); });
}
BENCHMARK(BM_ConfigJoypadLookup);

void BM_ConfigLoadDefaultText(benchmark::State& state) {
    default_config_file();
    const long before = g_allocations.load();
    for (auto _ : state)
        config_load(default_config_file().c_str());
    // Loading does allocate: the count shows the wrap sees our allocations.
    state.counters["allocations_per_load"] = benchmark::Counter(
        static_cast<double>(g_allocations.load() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ConfigLoadDefaultText);

} // namespace

// Every allocation our own code makes goes through the C allocator, counted here through
// the linker's wrap.
extern "C" {
void* __real_malloc(size_t size);
void* __real_calloc(size_t count, size_t size);
void* __real_realloc(void* pointer, size_t size);
void* __wrap_malloc(size_t size) {
    ++g_allocations;
    return __real_malloc(size);
}
void* __wrap_calloc(size_t count, size_t size) {
    ++g_allocations;
    return __real_calloc(count, size);
}
void* __wrap_realloc(void* pointer, size_t size) {
    ++g_allocations;
    return __real_realloc(pointer, size);
}
}
