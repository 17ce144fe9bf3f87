/*
 * Records which code the interpreter has to run and writes it out as JSON. The note and add
 * functions fill in-memory tables of sites, costs and RAM routines, and a site's first pending hit
 * also appends a row to a journal. coverage_tick flushes that journal and, every few seconds,
 * exports a full manifest of the tables through a temporary file. One switch, resolved from
 * several settings, gates recording of sites and costs as well as export. File names are prepared
 * on first use, and an export needs the ROM hash to have been set beforehand.
 */
#include "services/coverage.h"

#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "runtime/cpu65816.h"
#include "runtime/cpu_state.h"
#include "runtime/frame.h"
#include "services/hashes.h"
#include "services/report_writer.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

i32 g_coverage_capture_on = 0;
// Grown with realloc, so a pointer to an element may dangle after the next new site. The index
// returned by coverage_note_site stays valid because sites are never removed or reordered.
CoverageSite* g_coverage_sites = nullptr;
u32 g_coverage_site_count = 0;

namespace {

// Both table sizes must stay powers of two, since slots are wrapped with a mask. The index has
// twice as many slots as there can be sites, so its probe loop, which has no bound of its own,
// still meets an empty slot.
constexpr u32 kIndexSlots = 131072;
constexpr u32 kMaxSites = 65536;
constexpr u32 kCostSlots = 131072;
constexpr int kCostProbes = 32;
constexpr int kMaxRamRoutines = 64;
constexpr u32 kRamRoutineBytes = 512;
constexpr size_t kPathMax = 1024;

// One row of an open-addressed table. The key is target, entry_bits, emulation and processor
// together; used is zero in a fresh calloc block and marks a free slot.
struct CostRecord {
    u32 target;
    u8 entry_bits;
    u8 emulation;
    u8 used;
    u8 processor;
    u64 instructions;
    u64 cycles;
};

// A routine seen running from RAM, with a copy of its bytes from the latest sample. The key is
// entry plus entry_bits. A likely_length of zero makes the manifest dump all 512 bytes and report
// it as not terminated.
struct RamRoutine {
    u32 entry;
    u32 first_caller;
    u8 entry_bits;
    u8 nondeterministic;
    u16 likely_length;
    u32 hash;
    u64 hits;
    u32 first_frame;
    u8 bytes[kRamRoutineBytes];
};

// The inputs of resolve() and its outcome. For config_value and launch_value only 0 and 1 count;
// any other number, such as the initial -1, means no opinion. source points at string literals, so
// it needs no ownership.
struct Switch {
    bool game_default = false;
    bool mod_enabled = false;
    i32 config_value = -1;
    i32 launch_value = -1;
    bool expose_mod = false;
    bool resolved = false;
    const char* source = "default";
};

// Paths and journal state of the current capture. failed blocks opening the journal until
// coverage_prepare_paths runs again and clears it. prepared_while_off remembers that the paths
// were named without creating folders.
struct Files {
    std::string capture_id;
    std::string manifest_path;
    std::string journal_path;
    bool failed = false;
    bool prepared = false;
    bool prepared_while_off = false;
    u32 preparations = 0;
    std::string rom_sha256;
    std::string build_digest;
    std::FILE* journal = nullptr;
    bool journal_opened_once = false;
    u64 journal_write_failures = 0;
};

struct Upkeep {
    bool mark_set = false;
    std::time_t export_mark = 0;
    std::time_t last_flush = 0;
};

Switch g_switch;
Files g_files;
Upkeep g_upkeep;
u64 g_sequence = 0;
// Hash index into g_coverage_sites. A slot holds the site number plus one, so that the zeroes from
// calloc mean empty: site 0 is stored as 1.
u32* g_site_index = nullptr;
u32 g_site_capacity = 0;
// Counts refused calls, not distinct tuples: the same tuple refused three times adds three.
u64 g_overflowed_tuples = 0;
CostRecord* g_costs = nullptr;
u64 g_dropped_costs = 0;
RamRoutine g_ram_routines[kMaxRamRoutines];
int g_ram_routine_count = 0;
u64 g_ram_routine_overflow = 0;
CoverageRecentHook g_recent_hook = nullptr;

const char* kModuleId = "main";
const char* kMapper = "unknown";

// Case is ignored, so "On" gives 1 and "NO" gives 0. On any other text the output keeps its
// earlier value, which lets resolve() fall back to the weaker settings.
bool parse_boolean(const char* text, i32* out) {
    std::string lowered;
    for (const char* p = text; *p; ++p)
        lowered += char(std::tolower(static_cast<unsigned char>(*p)));
    for (const char* on : {"1", "true", "on", "yes"})
        if (lowered == on) return *out = 1, true;
    for (const char* off : {"0", "false", "off", "no"})
        if (lowered == off) return *out = 0, true;
    std::fprintf(stderr, "[coverage] invalid boolean '%s'; override ignored\n", lowered.c_str());
    return false;
}

// Applies the settings from weakest to strongest: game default or mod, config, environment,
// launch. With config 0, KORVATH_TIER2=1 and no launch value the result is 1 with source
// "environment"; a launch value of 0 would turn it off again. The environment is read anew on each
// call.
void resolve() {
    const bool was_on = g_coverage_capture_on != 0;
    i32 value = (g_switch.game_default || g_switch.mod_enabled) ? 1 : 0;
    g_switch.source = g_switch.mod_enabled ? "mod" : "default";
    if (g_switch.config_value == 0 || g_switch.config_value == 1) {
        value = g_switch.config_value;
        g_switch.source = "config";
    }
    const char* env = std::getenv("KORVATH_TIER2_CAPTURE");
    // The second variable is consulted only when the first is unset or empty, not when the first
    // holds text that does not parse.
    if (!env || !*env) env = std::getenv("KORVATH_TIER2");
    bool from_environment = false;
    if (env && *env && std::strlen(env) < 8 && parse_boolean(env, &value)) {
        from_environment = true;
        g_switch.source = "environment";
    }
    // Naming a journal file implies capture, but an explicit boolean from the environment wins, so
    // KORVATH_TIER2=0 keeps it off even with a journal path set.
    if (!from_environment) {
        const char* journal = std::getenv("KORVATH_TIER2_JOURNAL");
        if (journal && *journal && std::strcmp(journal, "0") != 0) {
            value = 1;
            g_switch.source = "journal environment";
        }
    }
    if (g_switch.launch_value == 0 || g_switch.launch_value == 1) {
        value = g_switch.launch_value;
        g_switch.source = "launch";
    }
    // Once capture is off coverage_tick no longer flushes, so buffered rows are pushed out at the
    // moment of switching off. The stream itself stays open for a later switch back on.
    if (was_on && !value && g_files.journal && std::fflush(g_files.journal) != 0) {
        std::fprintf(stderr, "[coverage] journal flush failed\n");
        g_files.failed = true;
    }
    // Paths prepared while off had no folders made and no build digest computed. Forgetting them
    // here makes the next user prepare them again, this time completely.
    if (value && !was_on && g_files.prepared_while_off)
        g_files.prepared = g_files.prepared_while_off = false;
    g_coverage_capture_on = value;
    g_switch.resolved = true;
}

void resolve_if_needed() {
    if (!g_switch.resolved) resolve();
}

std::string hex_lower(const u8* bytes, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// Hashes the running executable from memory. Any failure, or a file above 256 MiB, leaves
// build_digest empty, and the next preparation with capture on tries again.
void compute_build_digest() {
    char path[kPathMax];
    const size_t n = platform_executable_path(path, sizeof path);
    if (n == 0 || n >= sizeof path) return;
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return;
    std::vector<u8> data;
    u8 buffer[65536];
    constexpr size_t kMaxExecutable = size_t(256) << 20;
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, f)) > 0;) {
        data.insert(data.end(), buffer, buffer + got);
        // Tested after each append, so an oversized file costs at most one extra 64 KiB buffer
        // before reading stops; the check after the loop then rejects it rather than hashing a
        // truncated image.
        if (data.size() > kMaxExecutable) break;
    }
    std::fclose(f);
    if (data.empty() || data.size() > kMaxExecutable) return;
    u8 digest[32];
    sha256_digest(data.data(), data.size(), digest);
    g_files.build_digest = hex_lower(digest, sizeof digest);
}

// Makes a title usable as a folder and file name: "Foo: Bar" becomes "Foo__Bar". The cut at 79
// bytes also keeps the capture id within its buffer. The unsigned cast is needed because isalnum
// is undefined for negative values.
std::string slug_of(const char* title) {
    std::string slug = (title && *title) ? std::string(title).substr(0, 79) : "unknown";
    for (char& c : slug)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') c = '_';
    return slug;
}

// Creates a single level only, so the parent must exist; this is why the manifest code makes the
// base folder first and the title's folder second. A name that already exists counts as success.
bool make_folder(const std::string& path) {
    return mkdir(path.c_str(), 0777) == 0 || errno == EEXIST;
}

// A manifest path from the environment is taken as it stands and no folder is made for it.
// Otherwise the name is built from folder, slug and capture id, so capture_id must be set first.
// With capture off the path is still worked out, but nothing is created on disk.
bool prepare_manifest_path(const std::string& slug) {
    const char* manifest = std::getenv("KORVATH_TIER2_MANIFEST");
    if (manifest && *manifest) {
        g_files.manifest_path = manifest;
        return g_files.manifest_path.size() < kPathMax;
    }
    std::string folder;
    if (const char* dir = std::getenv("KORVATH_COVERAGE_DIR"); dir && *dir) {
        folder = dir;
    } else {
        const char* base = std::getenv("LOCALAPPDATA");
        folder = std::string(base && *base ? base : ".") + "/korvath-coverage";
    }
    const bool on = g_coverage_capture_on != 0;
    if (on && !make_folder(folder)) return false;
    folder += "/" + slug;
    if (on && !make_folder(folder)) return false;
    g_files.manifest_path = folder + "/" + g_files.capture_id + ".json";
    return g_files.manifest_path.size() < kPathMax;
}

// Must run after prepare_manifest_path, because the default journal name is derived from the
// manifest: "a/b.json" gives "a/b.jsonl". The size test keeps the subtraction of 5 from wrapping
// on short names.
bool prepare_journal_path() {
    const char* journal = std::getenv("KORVATH_TIER2_JOURNAL");
    if (!journal || !*journal || std::strcmp(journal, "0") == 0) {
        std::string base = g_files.manifest_path;
        if (base.size() > 4 && base.compare(base.size() - 5, 5, ".json") == 0)
            base.resize(base.size() - 5);
        g_files.journal_path = base + ".jsonl";
    } else {
        g_files.journal_path = journal;
    }
    return g_files.journal_path.size() < kPathMax;
}

// The title matters only for the call that does the preparing; later calls keep the paths already
// chosen, even after a failed preparation.
void prepare_if_needed(const char* title) {
    if (!g_files.prepared) coverage_prepare_paths(title);
}

// Titles go into JSON unquoted otherwise: control characters, quotes and backslashes become
// underscores.
std::string clean_title(const char* title) {
    std::string out = title ? std::string(title).substr(0, 127) : "";
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\') c = '_';
    return out;
}

// Kind 0 and any number above 4 share the default name, so distinct unknown kinds cannot be told
// apart in the output.
const char* kind_name(u8 kind) {
    switch (kind) {
    case 1: return "indirect_goto";
    case 2: return "bank_miss";
    case 3: return "call_gap";
    case 4: return "goto_gap";
    default: return "indirect_dispatch";
    }
}

// Bit 1 is M and bit 0 is X. Higher bits are masked off; for sites and RAM routines bit 2 is the
// emulation flag, so bits 6 prints as "M1X0" with emulation 1.
const char* entry_mx(u8 bits) {
    static const char* const names[4] = {"M0X0", "M0X1", "M1X0", "M1X1"};
    return names[bits & 3];
}

// 32-bit FNV-1a, relying on unsigned wrap-around. It serves to notice changed bytes and is written
// to the manifest as the routine's hash.
u32 fnv1a(const u8* bytes, u32 n) {
    u32 h = 0x811C9DC5u;
    for (u32 i = 0; i < n; ++i)
        h = (h ^ bytes[i]) * 16777619u;
    return h;
}

void capture_ram_bytes(RamRoutine& r) {
    const u8 bank = u8(r.entry >> 16);
    for (u32 k = 0; k < kRamRoutineBytes; ++k)
        r.bytes[k] = cpu_read8(&g_cpu, bank, u16(r.entry + k));
    r.hash = fnv1a(r.bytes, kRamRoutineBytes);
}

// Adds one instruction and its cycles to the record for this key, using linear probing from slot.
// The table is allocated on first use. If allocation fails or 32 neighbouring slots belong to
// other keys, the sample is only counted as dropped.
void add_cost(u8 processor, u32 target, u8 bits, u8 emulation, u32 cycles, u32 slot) {
    if (!g_coverage_capture_on) return;
    if (!g_costs) {
        g_costs = static_cast<CostRecord*>(std::calloc(kCostSlots, sizeof(CostRecord)));
        if (!g_costs) {
            ++g_dropped_costs;
            return;
        }
    }
    for (int probe = 0; probe < kCostProbes; ++probe) {
        CostRecord& r = g_costs[(slot + u32(probe)) & (kCostSlots - 1)];
        // A free slot ends the search, since records are never deleted and the key would have been
        // found earlier. The new record starts at zero and then matches the test below, which
        // counts this first sample.
        if (!r.used) r = CostRecord{target, bits, emulation, 1, processor, 0, 0};
        if (r.target == target && r.entry_bits == bits && r.emulation == emulation &&
            r.processor == processor) {
            ++r.instructions;
            r.cycles += cycles;
            return;
        }
    }
    ++g_dropped_costs;
}

// Runs on whole seconds: the journal is flushed at most once per clock second, and an export
// follows when more than 4 have passed. With a mark of 100, second 104 does nothing and 105
// exports. The first call only sets the mark, so no export happens at start-up.
void periodic() {
    const std::time_t t = std::time(nullptr);
    if (!g_upkeep.mark_set) {
        g_upkeep.mark_set = true;
        g_upkeep.export_mark = t;
    }
    if (t != g_upkeep.last_flush) {
        coverage_flush_journal();
        g_upkeep.last_flush = t;
    }
    if (t - g_upkeep.export_mark > 4) {
        coverage_export(rt_title_id());
        g_upkeep.export_mark = t;
    }
}

} // namespace

// Settles the switch if no setter has done so yet. The recording functions read the global
// directly, so sites and costs are ignored until this or a setter has run.
i32 coverage_enabled() {
    resolve_if_needed();
    return g_coverage_capture_on;
}

void coverage_set_launch_override(i32 expose_mod, i32 config_value, i32 launch_value) {
    g_switch.expose_mod = expose_mod != 0;
    g_switch.config_value = config_value;
    g_switch.launch_value = launch_value;
    resolve();
}

void coverage_set_game_default(bool on) {
    g_switch.game_default = on;
    resolve();
}

void coverage_set_mod_enabled(bool on) {
    g_switch.mod_enabled = on;
    resolve();
}

const char* coverage_source_name() {
    resolve_if_needed();
    return g_switch.source;
}

bool coverage_mod_exposed() { return g_switch.expose_mod; }
bool coverage_failed() { return g_files.failed; }
bool coverage_has_identity() { return !g_files.rom_sha256.empty(); }
// Until a non-empty hash is set coverage_export does nothing; passing null clears it and stops
// exports again.
void coverage_set_rom_sha256(const char* hex) {
    g_files.rom_sha256 = hex ? std::string(hex).substr(0, 79) : "";
}

// Names a new capture and its files. prepared is set before anything can fail, so a failure is
// reported once and not retried by every caller. Changing the order would break it: the digest and
// folders depend on the resolved switch, and the paths on the capture id.
void coverage_prepare_paths(const char* title) {
    resolve_if_needed();
    g_files.prepared = true;
    g_files.prepared_while_off = g_coverage_capture_on == 0;
    if (g_coverage_capture_on && g_files.build_digest.empty()) compute_build_digest();
    g_files.failed = false;
    const std::string slug = slug_of(title);
    // The counter keeps ids distinct when two preparations fall in the same second of one process,
    // as in "Foo_1700000000_p42_s1" and "Foo_1700000000_p42_s2".
    ++g_files.preparations;
    char id[160];
    std::snprintf(id, sizeof id, "%s_%lld_p%ld_s%u", slug.c_str(), (long long)std::time(nullptr),
                  (long)getpid(), g_files.preparations);
    g_files.capture_id = id;
    if (!prepare_manifest_path(slug) || !prepare_journal_path()) {
        g_files.manifest_path.clear();
        g_files.journal_path.clear();
        g_files.failed = true;
        std::fprintf(stderr, "[coverage] cannot create capture directory/path\n");
        return;
    }
    std::fprintf(stderr, "[coverage] %s (%s); export: %s\n",
                 g_coverage_capture_on ? "enabled" : "disabled", g_switch.source,
                 g_files.manifest_path.c_str());
}

// The pointer belongs to g_files and is valid only until the paths are prepared again;
// coverage_export copies it for that reason. It is an empty string after a failed preparation.
const char* coverage_manifest_path(const char* title) {
    prepare_if_needed(title);
    return g_files.manifest_path.c_str();
}

// Opens the journal on first need and returns the shared stream afterwards; callers must not close
// it. Null means capture is off or the files have failed. Appending preserves rows when a fixed
// journal path is reused.
std::FILE* coverage_open_journal(const char* title) {
    if (!coverage_enabled()) return nullptr;
    if (g_files.journal) return g_files.journal;
    prepare_if_needed(title);
    if (g_files.failed || g_files.journal_path.empty()) return nullptr;
    g_files.journal = std::fopen(g_files.journal_path.c_str(), "a");
    if (!g_files.journal) {
        std::fprintf(stderr, "[coverage] cannot open journal: %s\n", g_files.journal_path.c_str());
        g_files.failed = true;
        return nullptr;
    }
    // setvbuf has to come before any other operation on the stream. With a 64 KiB buffer rows
    // reach the disk mainly through the periodic flush, and the exit handler, registered once
    // however often the journal is reopened, writes the rest.
    std::setvbuf(g_files.journal, nullptr, _IOFBF, 65536);
    if (!g_files.journal_opened_once) {
        g_files.journal_opened_once = true;
        std::atexit(coverage_close_journal);
    }
    return g_files.journal;
}

void coverage_flush_journal() {
    if (g_files.journal && std::fflush(g_files.journal) != 0) {
        std::fprintf(stderr, "[coverage] journal flush failed\n");
        g_files.failed = true;
    }
}

void coverage_close_journal() {
    if (!g_files.journal) return;
    if (std::fclose(g_files.journal) != 0) {
        std::fprintf(stderr, "[coverage] journal close failed\n");
        g_files.failed = true;
    }
    // Cleared even when fclose reports an error, because the stream may not be used after fclose
    // in either case.
    g_files.journal = nullptr;
}

// Leaves the JSON object open and ends with a comma, so the caller must write at least one more
// member and the closing brace. The journal adds "row", the manifest its tables.
void coverage_write_header(std::FILE* f, const char* title, bool discovery) {
    prepare_if_needed(title);
    std::fprintf(
        f,
        "{\"schema\":\"korvath tier2 %s "
        "v2\",\"capture_id\":\"%s\",\"rom_title\":\"%s\",\"sequence\":%llu,"
        "\"identity\":{\"rom_sha256\":\"%s\",\"module_id\":\"%s\",\"program_digest\":\"%s\","
        "\"build_digest\":\"%s\",\"generation_digest\":\"%s\",\"mapper\":\"%s\"},",
        discovery ? "discovery" : "coverage", g_files.capture_id.c_str(),
        clean_title(title).c_str(), (unsigned long long)g_sequence, g_files.rom_sha256.c_str(),
        kModuleId, "", g_files.build_digest.c_str(), "", kMapper);
}

// Writes one complete object without a separator or newline; both the manifest list and the
// journal rows rely on that.
void coverage_write_site(std::FILE* f, const CoverageSite* s) {
    std::fprintf(
        f,
        "{\"site_pc24\":\"0x%06X\",\"target_pc24\":\"0x%06X\",\"entry_mx\":\"%s\",\"emulation\":%u,"
        "\"site_kind\":\"%s\",\"fallback_reason\":\"%s\",\"observed_hits\":%llu,\"completed_hits\":"
        "%llu,"
        "\"yielded_hits\":%llu,\"pending_hits\":%llu,\"bail_hits\":%llu,\"sequence\":%llu,"
        "\"first_frame\":%d,\"last_frame\":%d}",
        s->site_pc, s->target_pc, entry_mx(s->entry_bits), unsigned((s->entry_bits >> 2) & 1),
        kind_name(s->kind), s->fallback_reason ? s->fallback_reason : "",
        (unsigned long long)s->observed_hits, (unsigned long long)s->completed_hits,
        (unsigned long long)s->yielded_hits, (unsigned long long)s->pending_hits,
        (unsigned long long)s->bail_hits, (unsigned long long)s->sequence, int(s->first_frame),
        int(s->last_frame));
}

void coverage_write_sites(std::FILE* f, const char* indent) {
    for (u32 i = 0; i < g_coverage_site_count; ++i) {
        std::fputs(i ? ",\n" : "\n", f);
        std::fputs(indent, f);
        coverage_write_site(f, &g_coverage_sites[i]);
    }
}

// Ends with a comma after the array, so another member must follow. When no cost was ever recorded
// the table is null and the array comes out empty.
void coverage_write_costs(std::FILE* f) {
    std::fprintf(f, "\"dropped_cost_samples\":%llu,\"costs\":[",
                 (unsigned long long)g_dropped_costs);
    bool first = true;
    for (u32 i = 0; g_costs && i < kCostSlots; ++i) {
        const CostRecord& r = g_costs[i];
        if (!r.used) continue;
        std::fprintf(
            f,
            "%s{\"record_kind\":\"instruction\",\"site_pc24\":0,\"processor\":\"%s\",\"target_"
            "pc24\":"
            "\"0x%06X\",\"entry_mx\":\"M%uX%u\",\"emulation\":%u,\"interpreted_instructions\":%llu,"
            "\"guest_cycles\":%llu}",
            first ? "" : ",", r.processor ? "sa1" : "snes_cpu", r.target,
            unsigned((r.entry_bits >> 1) & 1), unsigned(r.entry_bits & 1), unsigned(r.emulation),
            (unsigned long long)r.instructions, (unsigned long long)r.cycles);
        first = false;
    }
    std::fputs("],", f);
}

// Writes the whole manifest beside the target and then replaces it, so a failed write leaves the
// previous export in place. Nothing is written while capture is off.
void coverage_write_manifest(const char* path, const char* title) {
    if (!g_coverage_capture_on || !path || !*path) return;
    const std::string temporary = std::string(path) + ".tmp";
    if (temporary.size() >= 1100) return;
    std::FILE* f = std::fopen(temporary.c_str(), "w");
    if (!f) {
        std::fprintf(stderr, "[coverage] cannot write checkpoint: %s\n", temporary.c_str());
        return;
    }
    // Taken before the header is written, because the header prints the current sequence number.
    coverage_next_sequence();
    coverage_write_header(f, title, false);
    std::fprintf(f,
                 "\"total_tier_hits\":%ld,\"distinct_sites\":%d,\"overflowed_tuples\":%llu,"
                 "\"journal_write_failures\":%llu,\"discoveries\":[",
                 0L, int(g_coverage_site_count), (unsigned long long)g_overflowed_tuples,
                 (unsigned long long)(g_files.journal_write_failures + (g_files.failed ? 1 : 0)));
    coverage_write_sites(f, "  ");
    std::fprintf(f, "],\"ram_routines_overflow\":%llu,\"ram_routines\":[",
                 (unsigned long long)g_ram_routine_overflow);
    for (int i = 0; i < g_ram_routine_count; ++i) {
        const RamRoutine& r = g_ram_routines[i];
        const u32 length = r.likely_length ? r.likely_length : kRamRoutineBytes;
        std::fprintf(
            f,
            "%s%s{\"entry_pc24\":\"0x%06X\",\"likely_len\":%u,\"terminated\":%s,\"hash\":\"0x%"
            "08X\","
            "\"hits\":%llu,\"first_frame\":%d,\"first_caller\":\"0x%06X\",\"entry_mx\":\"%s\","
            "\"emulation\":%u,\"nondeterministic\":%s,\"bytes\":\"",
            i ? ",\n" : "\n", "  ", r.entry, length, r.likely_length ? "true" : "false", r.hash,
            (unsigned long long)r.hits, int(r.first_frame), r.first_caller, entry_mx(r.entry_bits),
            unsigned((r.entry_bits >> 2) & 1), r.nondeterministic ? "true" : "false");
        for (u32 k = 0; k < length && k < kRamRoutineBytes; ++k)
            std::fprintf(f, "%02X", r.bytes[k]);
        std::fputs("\"}", f);
    }
    std::fputs("],", f);
    coverage_write_costs(f);
    // Written last, so its presence tells a reader that the manifest was not cut short.
    std::fputs("\"checkpoint_complete\":true}\n", f);
    const bool written = !std::ferror(f);
    // fclose must run even after a write error, and its result counts too, since buffered data may
    // fail only at this point. The file is closed before the replacement.
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed || !coverage_replace_file(temporary.c_str(), path)) {
        std::remove(temporary.c_str());
        std::fprintf(stderr, "[coverage] checkpoint failed; previous export retained: %s\n", path);
    }
    coverage_flush_journal();
}

bool coverage_replace_file(const char* from, const char* to) {
    return atomic_file_replace(from, to);
}

void coverage_export(const char* title) {
    if (!g_coverage_capture_on || !coverage_has_identity()) return;
    const std::string path = coverage_manifest_path(title);
    coverage_write_manifest(path.c_str(), title);
    // Evaluated once, at the first export that gets this far; later changes to the variable have
    // no effect. Any value starting with '0' means quiet.
    static const bool verbose = [] {
        const char* v = std::getenv("KORVATH_TIER2_VERBOSE");
        return v && *v && v[0] != '0';
    }();
    if (verbose) std::fprintf(stderr, "[tier2] per-run coverage manifest: %s\n", path.c_str());
}

void coverage_tick() {
    if (g_coverage_capture_on) periodic();
}

// One counter serves both pending hits and manifests, so their numbers can be ordered against each
// other. The first number is 1.
u64 coverage_next_sequence() { return ++g_sequence; }

const char* coverage_fallback_reason(u32, u8, const CoverageSite*, u32) {
    return "exact_entry_unavailable";
}

// Finds or adds the site for the tuple of site, target, bits and kind and returns its index, or -1
// when capture is off or there is no room. A negative mode also counts a pending hit and journals
// the site the first time; other modes only look up or create it.
i32 coverage_note_site(u32 site, u32 target, u8 bits, u8 kind, i32 mode) {
    if (!g_coverage_capture_on) return -1;
    if (!g_site_index) {
        g_site_index = static_cast<u32*>(std::calloc(kIndexSlots, sizeof(u32)));
        if (!g_site_index) {
            ++g_overflowed_tuples;
            return -1;
        }
    }
    // Mixes the key into a 17-bit slot. Target 0x008000, bits 3, kind 0 and site 0x008010 give
    // 0x8000 ^ 0x300 ^ 0x8010 = 0x310. Collisions move on to the next slot, wrapping at the end.
    u32 slot = (target * u32(-34383) ^ u32(bits) << 8 ^ kind ^ site) & (kIndexSlots - 1);
    for (;; slot = (slot + 1) & (kIndexSlots - 1)) {
        const u32 entry = g_site_index[slot];
        if (entry == 0) break;
        const CoverageSite& s = g_coverage_sites[entry - 1];
        if (s.site_pc == site && s.target_pc == target && s.entry_bits == bits && s.kind == kind) {
            if (mode < 0) {
                CoverageSite& found = g_coverage_sites[entry - 1];
                ++found.pending_hits;
                found.sequence = coverage_next_sequence();
                // Flag bit 0 records that the site has had its journal row, so repeated hits raise
                // the counters without adding rows. A site created with a non-negative mode gets
                // its row here on its first pending hit.
                if (!(found.flags & 1)) {
                    found.flags |= 1;
                    coverage_journal_site(&found);
                }
            }
            return i32(entry - 1);
        }
    }
    if (g_coverage_site_count == g_site_capacity) {
        // Capacity doubles from 256 up to 65536; the next step exceeds kMaxSites and is refused. A
        // failed realloc leaves the old array intact, so known sites keep working.
        const u32 capacity = g_site_capacity ? g_site_capacity * 2 : 256;
        void* grown = capacity <= kMaxSites
                          ? std::realloc(g_coverage_sites, capacity * sizeof(CoverageSite))
                          : nullptr;
        if (!grown) {
            ++g_overflowed_tuples;
            return -1;
        }
        g_coverage_sites = static_cast<CoverageSite*>(grown);
        g_site_capacity = capacity;
    }
    const u32 number = g_coverage_site_count++;
    CoverageSite& s = g_coverage_sites[number];
    s = CoverageSite{};
    s.site_pc = site;
    s.target_pc = target;
    s.entry_bits = bits;
    s.kind = kind;
    s.fallback_reason =
        coverage_fallback_reason(target, bits, g_coverage_sites, g_coverage_site_count);
    s.first_frame = s.last_frame = g_frame_counter;
    // The loop ended on this empty slot, and it is filled only now that the site exists, so a
    // refused site leaves no dangling index entry.
    g_site_index[slot] = number + 1;
    if (mode < 0) {
        ++s.pending_hits;
        s.sequence = coverage_next_sequence();
        s.flags |= 1;
        coverage_journal_site(&s);
    }
    return i32(number);
}

// For the main processor this must yield the same start slot as coverage_add_cost with processor
// 0. Otherwise one key could end up in two records. Target 0x008000 with bits 3 and emulation 0
// starts at slot 32819 in both.
void coverage_add_main_cost(u32 target, u8 bits, u8 emulation, u32 cycles) {
    add_cost(0, target, bits, emulation, cycles,
             (u32(bits) * 17 + emulation - target * 34383u) & (kCostSlots - 1));
}

void coverage_add_cost(u8 processor, u32 target, u8 bits, u8 emulation, u32 cycles) {
    const u32 slot = processor == 0
                         ? (u32(bits) * 17 + emulation - target * 34383u)
                         : (u32(processor) * 97 + u32(bits) * 17 + emulation - target * 34383u);
    add_cost(processor, target, bits, emulation, cycles, slot & (kCostSlots - 1));
}

void coverage_note_ram_routine(u32 entry, u32 caller, u8 bits) {
    const u8 bank = u8(entry >> 16);
    // Only banks 0x7E and 0x7F are tracked; entries elsewhere are ignored.
    if (bank != 0x7E && bank != 0x7F) return;
    for (int i = 0; i < g_ram_routine_count; ++i) {
        RamRoutine& r = g_ram_routines[i];
        if (r.entry != entry || r.entry_bits != bits) continue;
        // Code in RAM may be rewritten between calls: sample it early and then now and then.
        if ((!r.nondeterministic && r.hits <= 63) || r.hits % 256 == 0) {
            // hits still holds the number of earlier calls. While the bytes stay the same, calls 2
            // to 64 are all sampled; after that, or once a change was seen, only calls 257, 513
            // and so on. Each sample overwrites the stored bytes, so the manifest shows the latest
            // one.
            const u32 before = r.hash;
            capture_ram_bytes(r);
            if (r.hash != before || r.likely_length != 0) r.nondeterministic = 1;
        }
        ++r.hits;
        return;
    }
    // The overflow number counts calls that found the table full, so one busy untracked routine
    // can raise it many times.
    if (g_ram_routine_count >= kMaxRamRoutines) {
        ++g_ram_routine_overflow;
        return;
    }
    RamRoutine& r = g_ram_routines[g_ram_routine_count++];
    r = RamRoutine{};
    r.entry = entry;
    r.first_caller = caller;
    r.entry_bits = bits;
    r.first_frame = g_frame_counter;
    capture_ram_bytes(r);
    r.hits = 1;
}

// Appends one line: header, the site under "row", closing brace. A journal that cannot be opened
// costs only this row and is counted, so recording in memory goes on.
void coverage_journal_site(CoverageSite* site) {
    std::FILE* f = coverage_open_journal(rt_title_id());
    if (!f) {
        ++g_files.journal_write_failures;
        return;
    }
    coverage_write_header(f, rt_title_id(), true);
    std::fputs("\"row\":", f);
    coverage_write_site(f, site);
    std::fputs("}\n", f);
    if (std::ferror(f)) ++g_files.journal_write_failures;
}

// Splits the CPU's cycles between interpreted and other execution: 250 interpreted of 1000 gives
// 25 and 75. Before any cycle has run both stay 0, which avoids dividing by zero, and the cap at
// 100 keeps the second share from going negative. The trailing comma requires another member after
// it.
void coverage_write_execution_share(ReportWriter* w) {
    const u64 interp_insns = cpu65816_insn_total();
    const u64 interp_cycles = cpu65816_cycle_total();
    const u64 cpu_cycles = g_cpu.cycle_count;
    double interp_pct = 0, aot_pct = 0;
    if (cpu_cycles) {
        interp_pct = double(interp_cycles) * 100.0 / double(cpu_cycles);
        if (interp_pct > 100) interp_pct = 100;
        aot_pct = 100 - interp_pct;
    }
    report_printf(
        w,
        "  \"execution_share\": {\"frame\": %d, \"interp_insns\": %llu, \"interp_cycles\": %llu, "
        "\"cpu_cycles\": %llu, \"master_cycles\": %llu, \"interp_cycle_pct\": %.4f, "
        "\"aot_cycle_pct\": "
        "%.4f},\n",
        int(g_frame_counter), (unsigned long long)interp_insns, (unsigned long long)interp_cycles,
        (unsigned long long)cpu_cycles, (unsigned long long)g_cpu.master_cycles, interp_pct,
        aot_pct);
}

void coverage_set_recent_hook(CoverageRecentHook hook) { g_recent_hook = hook; }
CoverageRecentHook coverage_recent_hook() { return g_recent_hook; }
