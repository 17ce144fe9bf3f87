/*
 * Plays an audio pack beside the emulated machine: guest register accesses read a data file, pick
 * a track and set its playback, and the mixer adds that track, resampled, to the output block. The
 * functions share one state, g_msu1, and the registers answer only once msu1_init has enabled it
 * and a base path is known. During hidden frames, track, volume and play writes go to a shadow
 * view, so what is heard stays as it was. Save states hold the registers, both file positions and
 * the mixer's place between source frames.
 */
#include "coprocessors/msu1.h"

#include "runtime/apu_sync.h"
#include "runtime/frame.h"
#include "runtime/host_link.h"
#include "runtime/save_state.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <new>
#include <string>
#include <utility>

Msu1State g_msu1;

namespace {

constexpr double kTrackRate = 44100;
// Carried frames are stereo, so eight of them fill the 16 samples of g_msu1.carry; the loader
// checks its count against this limit too.
constexpr u32 kCarryFrames = 8;
constexpr char kIdentifier[] = "S-MSU1";

// The loop stops at the first terminator in either string, and the last comparison then holds only
// if both ended: "on" does not match "one". The u8 casts matter because tolower is undefined for
// negative char values.
bool equals_ignoring_case(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::tolower(u8(*a)) != std::tolower(u8(*b))) return false;
    return *a == *b;
}

bool any_of_words(const char* value, std::initializer_list<const char*> words) {
    return std::any_of(words.begin(), words.end(),
                       [&](const char* w) { return equals_ignoring_case(value, w); });
}

void set_base(const char* text, size_t length) {
    length = std::min(length, sizeof g_msu1.base - 1);
    std::memcpy(g_msu1.base, text, length);
    g_msu1.base[length] = 0;
}

void close_file(std::FILE*& f) {
    if (f) std::fclose(f);
    f = nullptr;
}

// Leaves track_number, repeat and volume alone, so callers set those themselves. The samples in
// carry stay too, but with carried at 0 the mixer ignores them.
void close_track() {
    close_file(g_msu1.track);
    g_msu1.playing = 0;
    g_msu1.fraction = 0;
    g_msu1.missing = 0;
    g_msu1.consumed = 0;
    g_msu1.carried = 0;
    g_msu1.loop_point = 0;
    g_msu1.data_offset = 0;
}

// A resolver, when set, decides alone; the default name is built only without one, so base
// "/p/game" and track 7 give "/p/game-7.pcm".
bool track_path(u16 track, char (&out)[kMsu1TrackPathSize]) {
    if (g_msu1.resolver) {
        // Zeroed first so that a resolver which reports success but writes nothing yields an empty
        // path, which is refused below, as is a path without a terminator.
        std::memset(out, 0, sizeof out);
        if (!g_msu1.resolver(g_msu1.resolver_context, g_msu1.base, track, out, sizeof out))
            return false;
        return out[0] != 0 && std::memchr(out, 0, sizeof out) != nullptr;
    }
    std::snprintf(out, sizeof out, "%s-%u.pcm", g_msu1.base, unsigned(track));
    return true;
}

// The attempt is recorded before the open, so an absent file is looked for once and not on each
// register access. msu1_init clears the mark along with the rest of the state.
void open_data_once() {
    if (g_msu1.data || g_msu1.data_attempted) return;
    g_msu1.data_attempted = 1;
    const std::string path = std::string(g_msu1.base) + ".msu";
    g_msu1.data = std::fopen(path.c_str(), "rb");
}

// The track registers behind what is heard.
Msu1HiddenView audible_view() {
    return {0,
            g_msu1.track_number,
            u8(g_msu1.track != nullptr),
            g_msu1.missing,
            g_msu1.playing,
            g_msu1.repeat,
            g_msu1.volume};
}

// The first hidden write copies the audible registers and later ones build on that copy, so a
// hidden volume change still sees the current track.
Msu1HiddenView& hidden_view() {
    if (!g_msu1.hidden.valid) {
        g_msu1.hidden = audible_view();
        g_msu1.hidden.valid = 1;
    }
    return g_msu1.hidden;
}

// The registers as guest code sees them: a run-ahead frame sees its own writes, and a
// visible frame drops what hidden frames left behind.
Msu1HiddenView guest_view() {
    if (!rt_hidden_frame()) g_msu1.hidden.valid = 0;
    return g_msu1.hidden.valid ? g_msu1.hidden : audible_view();
}

// Answers without opening the track. The error_code overload turns a file system failure into
// false instead of an exception.
bool track_exists(u16 track) {
    char path[kMsu1TrackPathSize];
    std::error_code ec;
    return track_path(track, path) && std::filesystem::is_regular_file(path, ec);
}

// Stereo frames from the track file into dest; the file's little-endian samples.
u32 read_frames(i16* dest, u32 frames) {
    // The conversion runs in place: sample i is built from the same two bytes it overwrites, so no
    // unread byte is lost. Bytes 34 12 become 0x1234. Reading in items of 4 counts whole stereo
    // frames, and a partial one at the end is dropped.
    if (!frames) return 0;
    u8* bytes = reinterpret_cast<u8*>(dest);
    const u32 got = u32(std::fread(bytes, 4, frames, g_msu1.track));
    for (u32 i = 0; i < got * 2; ++i)
        dest[i] = i16(u16(bytes[2 * i] | bytes[2 * i + 1] << 8));
    return got;
}

i16 clamp16(int v) { return i16(std::clamp(v, -32768, 32767)); }

} // namespace

void msu1_init() {
    MachineLockGuard lock;
    close_file(g_msu1.track);
    close_file(g_msu1.data);
    // The resampling buffer and the resolver survive the reset of the state below; the buffer
    // keeps its capacity and the host need not register its resolver again.
    std::vector<i16> resample = std::move(g_msu1.resample);
    const Msu1PathResolver resolver = g_msu1.resolver;
    void* const context = g_msu1.resolver_context;
    g_msu1 = Msu1State{};
    g_msu1.resample = std::move(resample);
    g_msu1.resolver = resolver;
    g_msu1.resolver_context = context;
    g_msu1.volume = 255;

    // Unset, empty, "0", "off" or "false" leaves everything disabled. "1", "on", "auto" or "true"
    // waits for msu1_set_rom_path to supply the base, and other text is itself the base path or a
    // pack folder.
    const char* value = std::getenv("KORVATH_MSU1");
    if (!value || !*value || any_of_words(value, {"0", "off", "false"})) return;
    g_msu1.enabled = 1;
    if (any_of_words(value, {"1", "on", "auto", "true"})) {
        g_msu1.base_from_rom = 1;
    } else {
        set_base(value, std::strlen(value));
        g_msu1.base_known = 1;
        msu1_find_pack();
    }
    std::printf("[MSU-1] enabled: base='%s'\n",
                g_msu1.base_known ? g_msu1.base : "(awaiting ROM path)");
    std::fflush(stdout);
}

void msu1_set_rom_path(const char* path) {
    // Once a base is known, later ROM paths are ignored until msu1_init runs again.
    if (!g_msu1.enabled || !g_msu1.base_from_rom || g_msu1.base_known || !path || !*path) return;
    MachineLockGuard lock;
    const std::string p = path;
    const size_t dot = p.rfind('.');
    const size_t separator = p.find_last_of("/\\");
    // A dot counts as an extension only after the last separator: "/a/game.sfc" gives "/a/game",
    // while "/a.b/game" stays whole.
    const bool extension =
        dot != std::string::npos && (separator == std::string::npos || dot > separator);
    set_base(p.c_str(), extension ? dot : p.size());
    g_msu1.base_known = 1;
}

bool msu1_active() { return g_msu1.enabled && g_msu1.base_known; }

void msu1_set_path_resolver(Msu1PathResolver resolver, void* context) {
    MachineLockGuard lock;
    g_msu1.resolver = resolver;
    g_msu1.resolver_context = context;
}

// If the base names a folder, replaces it with the folder plus the prefix that has the most
// "prefix-number.pcm" files. Otherwise, or when nothing matches, the base stays as it was.
void msu1_find_pack() {
    namespace fs = std::filesystem;
    std::string folder = g_msu1.base;
    while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) return;

    // Names in order, so that "the first found" does not depend on the file system.
    std::vector<std::string> names;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());

    std::vector<std::pair<std::string, int>> prefixes;
    for (const std::string& name : names) {
        // Seven characters is the shortest name that can match, as in "a-1.pcm".
        if (name.size() < 7 || !equals_ignoring_case(name.c_str() + name.size() - 4, ".pcm"))
            continue;
        size_t digits = name.size() - 4;
        while (digits > 0 && std::isdigit(u8(name[digits - 1])))
            --digits;
        // Refuses names with no digits before the extension, with nothing but digits, or without a
        // hyphen before them. For "game-12.pcm", digits ends at 5, name[4] is the hyphen and the
        // prefix is "game".
        if (digits == name.size() - 4 || digits == 0 || name[digits - 1] != '-') continue;
        const std::string prefix = name.substr(0, digits - 1);
        // At most 16 prefixes are tracked; beyond that new ones are skipped, while known ones are
        // still counted.
        auto found = std::find_if(prefixes.begin(), prefixes.end(),
                                  [&](const auto& p) { return p.first == prefix; });
        if (found != prefixes.end())
            ++found->second;
        else if (prefixes.size() < 16)
            prefixes.emplace_back(prefix, 1);
    }
    if (prefixes.empty()) return;
    // max_element returns the first of equal counts, so a tie goes to the prefix met first in the
    // sorted names.
    const auto best =
        std::max_element(prefixes.begin(), prefixes.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
    const std::string base = folder + "/" + best->first;
    if (base.size() >= sizeof g_msu1.base) return; // a cut path would name other files
    set_base(base.c_str(), base.size());
    std::printf("[MSU-1] pack base auto-detected: %s (%d tracks)\n", g_msu1.base, best->second);
    std::fflush(stdout);
}

// Leaves the track stopped at its first sample; playing stays 0 until register 7 is written or a
// state load sets it. msu1_write and msu1_serialize call this with the guard already held, so the
// lock must allow nesting on one thread.
void msu1_open_track(u16 track) {
    MachineLockGuard lock;
    close_track();
    g_msu1.track_number = track;
    char path[kMsu1TrackPathSize];
    std::FILE* f = track_path(track, path) ? std::fopen(path, "rb") : nullptr;
    if (!f) {
        g_msu1.missing = 1;
        return;
    }
    u8 header[8];
    // The loop point is a little-endian frame number: bytes 00 01 00 00 mean frame 256, which is
    // byte 8 + 256 * 4 = 1032. A file without the header is played from byte 0 and loops to its
    // start.
    if (std::fread(header, 1, 8, f) == 8 && std::memcmp(header, "MSU1", 4) == 0) {
        g_msu1.data_offset = 8;
        g_msu1.loop_point = u32(header[4] | header[5] << 8 | header[6] << 16) | u32(header[7])
                                                                                    << 24;
    } else {
        std::fseek(f, 0, SEEK_SET);
    }
    g_msu1.track = f;
}

u8 msu1_read(u16 address) {
    if (!msu1_active()) return 0;
    MachineLockGuard lock;
    switch (address & 7) {
    case 0: {
        const Msu1HiddenView v = guest_view();
        // Bit 0 is set in every status read; a playing, repeating track reads 1 + 16 + 32 = 49.
        return u8(1 | (v.missing ? 8 : 0) | (v.playing ? 16 : 0) | (v.repeat ? 32 : 0));
    }
    case 1: {
        open_data_once();
        if (!g_msu1.data) return 0;
        const int c = std::fgetc(g_msu1.data);
        return c == EOF ? 0 : u8(c);
    }
    // Addresses 2 to 7 map to indices 0 to 5, the six characters of the identifier without its
    // terminator.
    default: return u8(kIdentifier[(address & 7) - 2]);
    }
}

void msu1_write(u16 address, u8 value) {
    if (!msu1_active()) return;
    MachineLockGuard lock;
    const bool hidden = rt_hidden_frame();
    if (!hidden) g_msu1.hidden.valid = 0;
    const u8 reg = address & 7;
    switch (reg) {
    // The low three bytes are only latched; the write to register 3 moves the file. Bytes 01 02 00
    // 00 seek to 513.
    case 0:
    case 1:
    case 2: g_msu1.seek[reg] = value; break;
    case 3: {
        g_msu1.seek[3] = value;
        const u32 offset = u32(g_msu1.seek[0]) | u32(g_msu1.seek[1]) << 8 |
                           u32(g_msu1.seek[2]) << 16 | u32(g_msu1.seek[3]) << 24;
        open_data_once();
        if (g_msu1.data) std::fseek(g_msu1.data, long(offset), SEEK_SET);
        break;
    }
    case 4: g_msu1.track_low = value; break;
    case 5: {
        const u16 track = u16(value << 8 | g_msu1.track_low);
        if (!hidden) {
            msu1_open_track(track);
            break;
        }
        // No file is opened here. Whether the track exists settles missing and track_open, so a
        // play write later in the hidden frame gets its answer from the view.
        Msu1HiddenView& v = hidden_view();
        v.track = track;
        v.missing = !track_exists(track);
        v.track_open = !v.missing;
        v.playing = 0;
        break;
    }
    case 6: (hidden ? hidden_view().volume : g_msu1.volume) = value; break;
    default: {
        // Bit 0 plays and bit 1 repeats, so 3 does both. Play is refused without an open track.
        // Clearing bit 0 keeps the file, the carried frames and the fraction, so a later play
        // resumes at the same point.
        const u8 repeat = (value >> 1) & 1;
        if (hidden) {
            Msu1HiddenView& v = hidden_view();
            v.repeat = repeat;
            v.playing = (value & 1) && v.track_open && !v.missing;
        } else {
            g_msu1.repeat = repeat;
            g_msu1.playing = (value & 1) && g_msu1.track && !g_msu1.missing;
        }
        break;
    }
    }
}

void msu1_mix(i16* out, int frames) {
    if (!msu1_active() || !g_msu1.playing || !g_msu1.track || !out || frames <= 0) return;
    double rate = rt_output_rate();
    if (rate < 1) rate = kTrackRate;
    const double step = kTrackRate / rate;
    const double fraction = g_msu1.fraction;
    // Source frames needed: the whole part of the last output position, its right-hand neighbour,
    // and one more to turn an index into a count. With 4 output frames at 48000 Hz and fraction
    // 0.5, the last position is 3.256, so need is 5.
    const u32 need = u32(int((frames - 1) * step + fraction)) + 2;
    std::vector<i16>& buffer = g_msu1.resample;
    if (buffer.size() < size_t(need) * 2) {
        try {
            buffer.resize(size_t(need) * 2);
        } catch (const std::bad_alloc&) {
            return;
        }
    }
    i16* src = buffer.data();

    // Carried frames go first: the file position is already past them.
    u32 have = std::min(g_msu1.carried, need);
    std::copy(g_msu1.carry, g_msu1.carry + 2 * have, src);
    have += read_frames(src + 2 * have, need - have);
    // With repeat the loop section plays again as often as the block needs it.
    while (have < need && g_msu1.repeat) {
        const long loop = long(g_msu1.data_offset) + long(g_msu1.loop_point) * 4;
        if (std::fseek(g_msu1.track, loop, SEEK_SET) != 0) break;
        const u32 got = read_frames(src + 2 * have, need - have);
        // An empty read ends the loop; a loop point at or beyond the end of the file would
        // otherwise spin here forever.
        if (!got) break;
        have += got;
    }
    // The track has run out: the rest is silence, and this block still plays what was read.
    if (have < need) {
        g_msu1.playing = 0;
        std::fill(src + 2 * have, src + 2 * need, i16(0));
    }

    // Volume 0 skips only the mixing; the position below still advances.
    if (const int volume = g_msu1.volume) {
        for (int i = 0; i < frames; ++i) {
            const double pos = i * step + fraction;
            const int r = int(pos);
            const u32 a = std::min(u32(r), need - 1), b = std::min(u32(r) + 1, need - 1);
            const double u = pos - r;
            for (int c = 0; c < 2; ++c) {
                const int sa = src[2 * a + c], sb = src[2 * b + c];
                const int s = int((sb - sa) * u + sa);
                // Adds to what the block already holds and clamps the sum. At volume 128 a sample
                // of 1000 contributes 128000 / 255 = 501.
                out[2 * i + c] = clamp16(out[2 * i + c] + volume * s / 255);
            }
        }
    }

    // The end is where the next block's first output falls. In the 48000 Hz example it is 4.175: 4
    // frames are used, 1 is carried and the fraction becomes 0.175. At low output rates the end
    // can pass need, and the excess stays in fraction, which may then reach 1 or more.
    const double end = frames * step + fraction;
    const u32 used = std::min(need, u32(end));
    const u32 keep = std::min(need - used, kCarryFrames);
    std::copy(src + 2 * used, src + 2 * (used + keep), g_msu1.carry);
    g_msu1.carried = keep;
    g_msu1.consumed += used;
    g_msu1.fraction = end - used;
}

// The base path, the enabled flag and an open data file survive; the data file is only rewound.
void msu1_reset() {
    MachineLockGuard lock;
    close_track();
    g_msu1.track_number = 0;
    g_msu1.track_low = 0;
    g_msu1.repeat = 0;
    g_msu1.volume = 255;
    g_msu1.hidden = Msu1HiddenView{};
    std::fill(g_msu1.seek, g_msu1.seek + 4, u8(0));
    if (g_msu1.data) std::fseek(g_msu1.data, 0, SEEK_SET);
}

namespace {

// The block: registers, then the data pointer, then the track position (bytes into its
// samples) with the mixer's carried frames.  Little-endian throughout.
constexpr u8 kStateFormat = 1;
// The sum of the put calls in msu1_serialize: 1 + 5 + 2 + 1 + 4 + 1 + 8 + 8 + 4 + 32 + 8 + 8. The
// take calls must follow the same order and widths.
constexpr u64 kStateSize = 82;

struct Packer {
    u8* p;
    void put(u64 v, int n) {
        for (int i = 0; i < n; ++i)
            *p++ = u8(v >> (8 * i));
    }
};

struct Unpacker {
    const u8* p;
    u64 take(int n) {
        u64 v = 0;
        for (int i = 0; i < n; ++i)
            v |= u64(*p++) << (8 * i);
        return v;
    }
};

long file_position(std::FILE* f) {
    const long at = f ? std::ftell(f) : 0;
    return at < 0 ? 0 : at;
}

} // namespace

void msu1_serialize(StateStream* s, bool keep_playback) {
    MachineLockGuard lock;
    u8 raw[kStateSize] = {};
    if (s->writing) {
        // A valid shadow view is saved in place of the audible registers, so a state taken in a
        // run-ahead frame holds what the guest wrote there.
        const Msu1HiddenView v = g_msu1.hidden.valid ? g_msu1.hidden : audible_view();
        const bool same_file = v.track_open && g_msu1.track && v.track == g_msu1.track_number;
        Packer w{raw};
        w.put(kStateFormat, 1);
        for (u8 b : {v.playing, v.repeat, v.missing, v.volume, g_msu1.track_low})
            w.put(b, 1);
        w.put(v.track, 2);
        w.put(v.track_open, 1);
        for (u8 b : g_msu1.seek)
            w.put(b, 1);
        w.put(g_msu1.data_attempted, 1);
        w.put(u64(file_position(g_msu1.data)), 8);
        // Bytes into the samples; a track that only a run-ahead frame opened starts afresh.
        const long at = file_position(g_msu1.track) - long(g_msu1.data_offset);
        w.put(same_file && at > 0 ? u64(at) : 0, 8);
        w.put(same_file ? g_msu1.carried : 0, 4);
        for (int i = 0; i < 16; ++i)
            w.put(u16(same_file ? g_msu1.carry[i] : 0), 2);
        const double fraction = same_file ? g_msu1.fraction : 0;
        u64 fraction_bits = 0;
        // Copying the bits restores the fraction exactly, with no rounding.
        std::memcpy(&fraction_bits, &fraction, 8);
        w.put(fraction_bits, 8);
        w.put(same_file ? g_msu1.consumed : 0, 8);
    }
    state_scratch(s, raw, kStateSize);
    if (!state_loading(s) || s->error) return;

    Unpacker r{raw};
    const u64 format = r.take(1);
    Msu1HiddenView v{};
    v.playing = u8(r.take(1));
    v.repeat = u8(r.take(1));
    v.missing = u8(r.take(1));
    v.volume = u8(r.take(1));
    const u8 track_low = u8(r.take(1));
    v.track = u16(r.take(2));
    v.track_open = u8(r.take(1));
    u8 seek[4];
    for (u8& b : seek)
        b = u8(r.take(1));
    const u64 data_attempted = r.take(1);
    const u64 data_position = r.take(8);
    const u64 track_position = r.take(8);
    const u64 carried = r.take(4);
    i16 carry[16];
    for (i16& c : carry)
        c = i16(u16(r.take(2)));
    const u64 fraction_bits = r.take(8);
    double fraction;
    std::memcpy(&fraction, &fraction_bits, 8);
    const u64 consumed = r.take(8);

    // Everything is checked before g_msu1 is touched, so a refused block leaves playback as it
    // was. The carried limit also keeps the mixer's copy inside carry.
    const bool good = format == kStateFormat && v.playing <= 1 && v.repeat <= 1 && v.missing <= 1 &&
                      v.track_open <= 1 && data_attempted <= 1 && carried <= kCarryFrames &&
                      std::isfinite(fraction) && fraction >= 0 && fraction < 8 &&
                      data_position <= 0xFFFFFFFFu && track_position <= 0xFFFFFFFFull * 4;
    if (!good) {
        s->error = 1;
        return;
    }
    if (!state_commits(s)) return;

    g_msu1.hidden = Msu1HiddenView{};
    std::copy(seek, seek + 4, g_msu1.seek);
    g_msu1.track_low = track_low;
    if (data_attempted) open_data_once();
    // A block saved before the data file was tried rewinds a file that is open now.
    if (g_msu1.data) std::fseek(g_msu1.data, long(data_attempted ? data_position : 0), SEEK_SET);

    const bool same_track = g_msu1.track && g_msu1.track_number == v.track;
    if (!v.track_open) {
        close_track();
        g_msu1.track_number = v.track;
        g_msu1.missing = v.missing;
    } else {
        if (!same_track) msu1_open_track(v.track);
        // With keep_playback, a track that is already open keeps its current position, so the
        // sound runs on across the load. Otherwise the file position and the carried frames are
        // restored together, since the carried frames lie just before that position.
        if (g_msu1.track && !(keep_playback && same_track)) {
            std::fseek(g_msu1.track, long(g_msu1.data_offset + track_position), SEEK_SET);
            g_msu1.carried = u32(carried);
            std::copy(carry, carry + 16, g_msu1.carry);
            g_msu1.fraction = fraction;
            g_msu1.consumed = consumed;
        }
    }
    g_msu1.repeat = v.repeat;
    g_msu1.volume = v.volume;
    // Set last because msu1_open_track and close_track clear it. If the saved track can no longer
    // be opened, it stays 0.
    g_msu1.playing = v.playing && g_msu1.track && !g_msu1.missing;
}
