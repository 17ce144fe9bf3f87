/*
 * Writes pictures and machine state to files for study outside the emulator, in three separate
 * ways. The frame BMP hook is called with finished pixels and follows environment settings that it
 * reads on first use and keeps in g_bmp. The frame dump is switched on by framedump_begin, which
 * fills g_dump and installs the frame callback; the pixel and video writers do nothing unless it
 * is on and the frame lies in its range. The state dump keeps no settings: one call writes a set
 * of files sharing a base name and reports whether all of them succeeded.
 */
#include "services/debug_dump.h"

#include "chips/ppu.h"
#include "chips/ppu_raster.h"
#include "coprocessors/gsu.h"
#include "platform/atomic_file.h"
#include "runtime/bus.h"
#include "runtime/cartridge.h"
#include "runtime/cpu_state.h"
#include "runtime/dma.h"
#include "runtime/frame.h"
#include "services/apu_stats.h"
#include "services/bmp_file.h"
#include "services/hashes.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Declared apart from the definition because GCC does not take the attribute in this place on a
// definition. It makes the compiler check the arguments against the format.
void append(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void append(std::string& out, const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // vsnprintf returns the length the text would have had, so it is capped at the 511 characters
    // that line can hold. Longer text is cut, so long output has to be split over several calls.
    if (n > 0) out.append(line, size_t(std::min<int>(n, sizeof line - 1)));
}

bool write_file(const std::string& path, const void* data, size_t size) {
    return atomic_file_write(path.c_str(), data, size);
}

bool write_text(const std::string& path, const std::string& text) {
    return write_file(path, text.data(), text.size());
}

// 16-bit words as little-endian bytes, whatever the host's order.
std::vector<u8> words_le(const u16* words, size_t count) {
    std::vector<u8> bytes(count * 2);
    for (size_t i = 0; i < count; ++i) {
        bytes[2 * i] = u8(words[i]);
        bytes[2 * i + 1] = u8(words[i] >> 8);
    }
    return bytes;
}

// The format must hold exactly one unsigned conversion, for the frame: frame 42 with
// "frame_%06u.json" gives folder/frame_000042.json.
std::string numbered(const char* folder, const char* format, u32 frame) {
    char name[64];
    std::snprintf(name, sizeof name, format, frame);
    return std::string(folder) + "/" + name;
}

// --- Frame BMPs ---

struct FrameBmp {
    // False until the environment has been read; diag_frame_bmp_reset clears it, so the next hook
    // call reads the settings again.
    bool read;
    std::string path;
    // The frame for the single picture at path. A negative value means that the picture is
    // rewritten on every 60th call instead.
    long frame;
    std::string folder;
    long start, end, step;
    // The next frame number due in the folder's series.
    long next;
    // Counts hook calls that brought usable pixels, not emulated frames.
    u64 calls;
    bool single_written;
};
FrameBmp g_bmp;

// An integer from the environment in the base given (0: C notation), or the fallback when
// it is unset, not a number or outside [low, high].
long long env_number(const char* name, int base, long long low, long long high,
                     long long fallback) {
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    char* end;
    // strtoll sets errno only on failure, so an old value has to be cleared for the test below to
    // mean anything.
    errno = 0;
    const long long n = std::strtoll(v, &end, base);
    // end equals v when no digits were found, and errno catches values beyond long long. Text
    // after the digits is ignored: "60x" gives 60.
    return end == v || errno || n < low || n > high ? fallback : n;
}

// A frame number of the BMP settings, held to an int's range: the series then steps past
// its end without overflowing.
long env_frame(const char* name, long fallback) {
    // Out-of-range frames are held at the limit rather than replaced by the fallback: 5000000000
    // becomes 2147483647.
    return long(std::clamp<long long>(env_number(name, 10, LLONG_MIN, LLONG_MAX, fallback),
                                      INT_MIN, INT_MAX));
}

void read_bmp_settings() {
    g_bmp = FrameBmp{};
    g_bmp.read = true;
    const char* path = std::getenv("KORVATH_FRAME_BMP");
    if (path) g_bmp.path = path;
    g_bmp.frame = env_frame("KORVATH_FRAME_BMP_FRAME", -1);
    const char* folder = std::getenv("KORVATH_FRAME_BMP_DIR");
    if (folder) g_bmp.folder = folder;
    g_bmp.start = 0;
    g_bmp.end = INT_MAX;
    g_bmp.step = 60;
    if (!g_bmp.folder.empty()) {
        g_bmp.start = env_frame("KORVATH_FRAME_BMP_START", 0);
        g_bmp.end = env_frame("KORVATH_FRAME_BMP_END", INT_MAX);
        g_bmp.step = env_frame("KORVATH_FRAME_BMP_STEP", 60);
        // The series loop in the hook advances by step, so zero or a negative number would keep it
        // from ending.
        if (g_bmp.step < 1) g_bmp.step = 60;
    }
    g_bmp.next = g_bmp.start;
}

// --- Frame dump ---

struct FrameDump {
    bool on;
    std::string folder;
    bool pixels;
    // Both ends are included.
    u32 start, end;
};
FrameDump g_dump;

u32 env_unsigned(const char* name, u32 fallback) {
    // Base 0 accepts C notation, so 0x10 is 16 and 010 is 8, while the BMP frame numbers are read
    // as plain decimal.
    return u32(env_number(name, 0, 0, 0xFFFFFFFFll, fallback));
}

bool env_is_one(const char* name) {
    const char* v = std::getenv(name);
    return v && std::strcmp(v, "1") == 0;
}

bool dumping(u32 frame) { return g_dump.on && frame >= g_dump.start && frame <= g_dump.end; }

// --- State dump ---

constexpr size_t kStatePathMax = 1024;

// A name from a script must stay a plain file name inside the dump folder.
bool plain_name(const char* base) {
    if (!base || !*base || std::strcmp(base, ".") == 0 || std::strcmp(base, "..") == 0)
        return false;
    // The cast to u8 matters where char is signed: bytes of UTF-8 text from 0x80 up would be
    // negative there and be refused as control characters.
    for (const char* p = base; *p; ++p)
        if (*p == '/' || *p == '\\' || *p == ':' || u8(*p) < 0x20) return false;
    return true;
}

// Builds the names of one state dump as folder, base and suffix. It only borrows the two strings,
// so they must outlive it.
struct StateFiles {
    const char* folder;
    const char* base;

    // Empty when the name does not fit.
    std::string path(const char* suffix) const {
        std::string p = folder;
        // An empty folder adds no slash; otherwise the name would point at the root instead of the
        // current directory.
        if (!p.empty()) p += "/";
        p += base;
        p += suffix;
        return p.size() < kStatePathMax ? p : std::string();
    }
    bool write(const char* suffix, const void* data, size_t size) const {
        const std::string p = path(suffix);
        // Both a name that is too long and a failed write are reported here, so callers only
        // combine the results. For a long name just the suffix is shown.
        if (p.empty() || !write_file(p, data, size)) {
            std::fprintf(stderr, "state_dump: cannot open '%s'\n", p.empty() ? suffix : p.c_str());
            return false;
        }
        return true;
    }
    bool write(const char* suffix, const std::string& text) const {
        return write(suffix, text.data(), text.size());
    }
};

// Packs four bytes with w12sel lowest. With w12sel 0x03, wobjsel 0x20 and the others zero, the
// result is 0x00200003, which the JSON shows as 2097155. The casts keep the shifts unsigned.
u32 window_select(const PpuRegs& r) {
    return u32(r.w12sel) | u32(r.w34sel) << 8 | u32(r.wobjsel) << 16 | u32(r.reserved) << 24;
}

const char* loss_note(bool lost) { return lost ? "\t(ring evicted part of this frame)" : ""; }

// A table of one frame's logged register writes. If the log reports that entries were lost, the
// header line says so, as the rows alone would not show it.
std::string ppu_writes_table(u32 frame) {
    constexpr int kMax = 65536;
    std::vector<PpuWriteLogEntry> entries(kMax);
    int truncated = 0;
    const int n = ppu_write_log_copy_frame(frame, entries.data(), kMax, &truncated);
    std::string out;
    append(out, "# frame\tline\taddr\tvalue\tsource%s\n", loss_note(truncated));
    static const char* const kSources[4] = {"cpu", "dma", "hdma", "replay"};
    for (int i = 0; i < n; ++i) {
        // A line of 0xFFFF is printed as -1, and a source number outside the four names as a
        // question mark.
        const PpuWriteLogEntry& e = entries[size_t(i)];
        append(out, "%u\t%d\t%04X\t%02X\t%s\n", e.frame, e.line == 0xFFFF ? -1 : int(e.line),
               e.address, e.value, e.source < 4 ? kSources[e.source] : "?");
    }
    return out;
}

std::string dma_events_table(u32 frame) {
    u8 loss = 0;
    dma_events_copy(frame, nullptr, 0, &loss);
    std::string out;
    append(out, "# frame\tline\tphase\tchannel\tdir\tsource\tbreg\tdest\tsize%s\n",
           loss_note(loss));
    return out;
}

std::string gsu_starts_table() {
    constexpr int kMax = 4096;
    std::vector<GsuStartEvent> events(kMax);
    const int n = gsu_start_log_copy(events.data(), kMax);
    std::string out = "# start_master\tstop_master\tclocks\tpc24\n";
    for (int i = 0; i < n; ++i) {
        const GsuStartEvent& e = events[size_t(i)];
        // A stop time of zero is taken as no stop recorded and gives -1. A start at 1000 with a
        // stop at 1500 gives 500.
        const long long clocks = e.stop_master ? (long long)(e.stop_master - e.start_master) : -1;
        append(out, "%llu\t%llu\t%lld\t%06X\n", (unsigned long long)e.start_master,
               (unsigned long long)e.stop_master, clocks, e.pc24);
    }
    return out;
}

bool apu_events_table(std::string* out) {
    constexpr u32 kMax = 65536;
    std::vector<ApuPortEvent> events;
    // A failed allocation is turned into a false result, so state_dump loses this one table and
    // still writes the files after it.
    try {
        events.resize(kMax);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "state_dump: cannot allocate audio-port snapshot\n");
        return false;
    }
    const u32 n = apu_events_copy(0, kMax, events.data(), nullptr, nullptr);
    append(*out, "# frame\tscanline\thclock\tevent\tport\tvalue\tsample\n");
    static const char* const kKinds[5] = {"cpu_wr", "spc_rd", "spc_wr", "cpu_rd", "cpu_ap"};
    for (u32 i = 0; i < n; ++i) {
        const ApuPortEvent& e = events[i];
        // The named kinds are numbered from 4, so kind 6 picks entry 2, "spc_wr". Other numbers
        // print a question mark.
        const char* kind = e.kind >= 4 && e.kind <= 8 ? kKinds[e.kind - 4] : "?";
        append(*out, "%u\t%u\t%u\t%s\t%u\t%02X\t%llu\n", e.frame, e.scanline, e.hclock, kind,
               e.port, e.value, (unsigned long long)e.produced);
    }
    return true;
}

} // namespace

// --- Frame BMPs -----------------------------------------------------------------------------

void diag_write_bmp32(const char* path, const u32* pixels, int width, int height) {
    // Rows must be packed, with no padding: the pitch is taken as width * 4 bytes. The result of
    // the write is not passed on.
    bmp_file_write(path, pixels, ptrdiff_t(width) * 4, width, height, 32, BmpRowOrder::TopDown);
}

void diag_frame_bmp_reset() { g_bmp = FrameBmp{}; }

// Optionally copies the picture to output, then writes whichever BMPs are due. output_pitch is in
// bytes, while the source rows are packed.
void diag_frame_bmp_hook(u32* output, int output_pitch, const u32* pixels, int width, int height) {
    if (!pixels || width <= 0 || height <= 0) return;
    if (output)
        for (int y = 0; y < height; ++y)
            std::memcpy(reinterpret_cast<u8*>(output) + ptrdiff_t(output_pitch) * y,
                        pixels + size_t(y) * size_t(width), size_t(width) * 4);
    if (!g_bmp.read) read_bmp_settings();
    ++g_bmp.calls;
    if (!g_bmp.path.empty()) {
        if (g_bmp.frame < 0) {
            // Overwrites the same file each time, so it holds a recent picture.
            if (g_bmp.calls % 60 == 0) diag_write_bmp32(g_bmp.path.c_str(), pixels, width, height);
        } else if (!g_bmp.single_written && long(g_frame_counter) >= g_bmp.frame) {
            // Set before the write, so a failed write is not tried again. The test above uses >=,
            // so the picture is still taken if the counter skips the chosen frame.
            g_bmp.single_written = true;
            diag_write_bmp32(g_bmp.path.c_str(), pixels, width, height);
        }
    }
    if (g_bmp.folder.empty()) return;
    // A counter that jumped ahead writes the same picture under each number it skipped.
    while (g_bmp.next <= long(g_frame_counter) && g_bmp.next <= g_bmp.end) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame_%06ld.bmp", g_bmp.next);
        diag_write_bmp32((g_bmp.folder + name).c_str(), pixels, width, height);
        // With a step of 60 and next at 60, a counter that jumps from 59 to 125 writes frames 60
        // and 120 and leaves next at 180.
        g_bmp.next += g_bmp.step;
    }
}

// --- Frame dump -----------------------------------------------------------------------------

bool framedump_begin(const char* folder) {
    if (!folder || !*folder || std::strlen(folder) > 511) {
        std::fprintf(stderr, "framedump: the folder name must be 1 to 511 characters\n");
        return false;
    }
    // mkdir makes only the last part of the path, so the parent must exist. A name that already
    // exists is accepted.
    if (mkdir(folder, 0777) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "framedump: cannot create '%s'\n", folder);
        return false;
    }
    g_dump.on = true;
    g_dump.folder = folder;
    g_dump.pixels = env_is_one("KORVATH_FRAMEDUMP_PIXELS");
    g_dump.start = env_unsigned("KORVATH_FRAMEDUMP_START", 0);
    g_dump.end = env_unsigned("KORVATH_FRAMEDUMP_END", 4294967295u);
    // Replaces whatever callback was installed before; framedump_end does not bring it back.
    g_frame_callback = framedump_on_frame;
    std::fprintf(stderr, "framedump: writing to '%s' frames %u..%u\n", folder, g_dump.start,
                 g_dump.end);
    return true;
}

void framedump_end() {
    // Cleared only while it is still ours, so a callback installed later by other code survives.
    if (g_frame_callback == framedump_on_frame) g_frame_callback = nullptr;
    // Also turns dumping() false, which stops the pixel and video writers that are called
    // directly.
    g_dump = FrameDump{};
}

// wram must hold kWramSize bytes. The checksum lets frames of two runs be compared without opening
// the larger memory files.
bool framedump_write_json(const char* path, u32 frame, const u8* wram) {
    std::string text;
    append(text, "{\n  \"frame\": %u,\n  \"wram_size\": %u,\n  \"crc32_wram\": \"0x%08X\"\n}\n",
           frame, kWramSize, crc32_compute(wram, kWramSize));
    return write_text(path, text);
}

void framedump_on_frame(u32 frame, const u8* wram) {
    // The callback stays installed for the whole dump, so frames outside the range are filtered
    // here.
    if (!dumping(frame) || !wram) return;
    const char* folder = g_dump.folder.c_str();
    framedump_write_json(numbered(folder, "frame_%06u.json", frame).c_str(), frame, wram);
    write_file(numbered(folder, "frame_%06u_wram.bin", frame), wram, kWramSize);
}

void framedump_write_pixels(u32 frame, const u32* pixels, int pitch, int width, int height) {
    // Size limits are tested before the pitch so that width * 4 cannot overflow: at the largest
    // width it is 65536. pitch is in bytes and may exceed the row.
    if (!dumping(frame) || !g_dump.pixels || !pixels || width <= 0 || height <= 0 ||
        width > 16384 || height > 16384 || pitch < width * 4)
        return;
    bmp_file_write(numbered(g_dump.folder.c_str(), "frame_%06u.bmp", frame).c_str(), pixels, pitch,
                   width, height, 32, BmpRowOrder::TopDown);
}

void framedump_write_video(u32 frame, const Ppu* ppu) {
    // The video setting is read from the environment on each call that gets this far, unlike the
    // pixel setting, which is fixed in framedump_begin. Both must be 1.
    if (!ppu || !dumping(frame) || !g_dump.pixels || !env_is_one("KORVATH_FRAMEDUMP_VIDEO")) return;
    const char* folder = g_dump.folder.c_str();
    // 32768 words make a file of 65536 bytes; the palette below gives 512.
    const std::vector<u8> vram = words_le(ppu->vram, 32768);
    write_file(numbered(folder, "frame_%06u_vram.bin", frame), vram.data(), vram.size());
    const std::vector<u8> cgram = words_le(ppu->cgram, 256);
    write_file(numbered(folder, "frame_%06u_cgram.bin", frame), cgram.data(), cgram.size());
    const PpuRegs& r = ppu->regs;
    std::string text;
    append(text,
           "{\"frame\":%u,\"bgmode\":%u,\"bg_tile_address\":%u,\"bg_maps\":[%u,%u,%u,%u],"
           "\"hscroll\":[%u,%u,%u,%u],\"vscroll\":[%u,%u,%u,%u],",
           frame, r.bgmode, r.bgnba, r.bgsc[0], r.bgsc[1], r.bgsc[2], r.bgsc[3], r.hofs[0],
           r.hofs[1], r.hofs[2], r.hofs[3], r.vofs[0], r.vofs[1], r.vofs[2], r.vofs[3]);
    append(text,
           "\"screen_enabled\":[%u,%u],\"screen_windowed\":[%u,%u],\"cgadsub\":%u,\"cgwsel\":%u,"
           "\"fixed_color\":%u,\"windowsel\":%u,\"window_positions\":[%u,%u,%u,%u]}\n",
           r.tm, r.ts, r.tmw, r.tsw, r.cgadsub, r.cgwsel, r.coldata, window_select(r), r.wh[0],
           r.wh[1], r.wh[2], r.wh[3]);
    write_text(numbered(folder, "frame_%06u_ppu.json", frame), text);
}

// --- State dump -----------------------------------------------------------------------------

bool state_dump_framebuffer(const char* folder, const char* base, const u32* pixels, int pitch,
                            int first_column, int height) {
    const StateFiles files{folder, base};
    // Exactly 256 columns are saved, and pitch, in bytes, must cover them: a first column of 8
    // needs at least (8 + 256) * 4 = 1056.
    if (!pixels || height <= 0 || first_column < 0 || pitch < (first_column + 256) * 4)
        return false;
    const u32* first = pixels + first_column;
    std::vector<u8> raw;
    try {
        raw.resize(size_t(height) * 1024);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int y = 0; y < height; ++y) {
        const u32* row =
            reinterpret_cast<const u32*>(reinterpret_cast<const u8*>(first) + ptrdiff_t(pitch) * y);
        // Each pixel is written lowest byte first by shifting, so the file is the same on any
        // host. A pixel 0x00112233 becomes 33 22 11 00.
        for (int x = 0; x < 256; ++x)
            for (int k = 0; k < 4; ++k)
                raw[size_t(y) * 1024 + size_t(x) * 4 + size_t(k)] = u8(row[x] >> (8 * k));
    }
    // The result is kept rather than returned at once, so the BMP is still tried when the raw file
    // fails.
    const bool raw_ok = files.write(".fb.bgrx", raw.data(), raw.size());
    const std::vector<u8> bmp =
        bmp_file_encode(first, pitch, 256, height, 24, BmpRowOrder::BottomUp);
    return !bmp.empty() && files.write(".fb.bmp", bmp.data(), bmp.size()) && raw_ok;
}

bool state_dump_regs(const char* folder, const char* base, const Ppu* ppu, u32 frame) {
    // Having no PPU is not a failure: no file is written and the dump can still succeed.
    if (!ppu) return true;
    const PpuRegs& r = ppu->regs;
    std::string t;
    append(t, "{\n  \"frame\": %u,\n", frame);
    append(t, "  \"inidisp\": %u, \"obsel\": %u, \"bgmode\": %u, \"mosaic\": %u,\n", r.inidisp,
           r.obsel, r.bgmode, r.mosaic);
    append(t, "  \"bgsc\": [%u, %u, %u, %u], \"bg_tile_adr\": %u,\n", r.bgsc[0], r.bgsc[1],
           r.bgsc[2], r.bgsc[3], r.bgnba);
    append(t, "  \"hscroll\": [%u, %u, %u, %u], \"vscroll\": [%u, %u, %u, %u],\n", r.hofs[0],
           r.hofs[1], r.hofs[2], r.hofs[3], r.vofs[0], r.vofs[1], r.vofs[2], r.vofs[3]);
    // The mode 7 values are printed as signed 16-bit numbers, so 0xFF00 appears as -256.
    append(t, "  \"m7sel\": %u, \"setini\": %u, \"m7matrix\": [%d, %d, %d, %d, %d, %d, %d, %d],\n",
           r.m7sel, r.setini, i16(r.m7a), i16(r.m7b), i16(r.m7c), i16(r.m7d), i16(r.m7x),
           i16(r.m7y), i16(r.m7hofs), i16(r.m7vofs));
    append(t, "  \"fixed_color\": %u, \"windowsel\": %u, \"wbgobjlog\": %u,\n", r.coldata,
           window_select(r), u32(r.wbglog) | u32(r.wobjlog) << 8);
    append(t, "  \"window\": [%u, %u, %u, %u],\n", r.wh[0], r.wh[1], r.wh[2], r.wh[3]);
    append(t, "  \"tm\": %u, \"ts\": %u, \"tmw\": %u, \"tsw\": %u,\n", r.tm, r.ts, r.tmw, r.tsw);
    append(t, "  \"cgwsel\": %u, \"cgadsub\": %u,\n", r.cgwsel, r.cgadsub);
    append(t, "  \"hdmaen_last\": %u,\n  \"dma\": [\n", hdmaen_last);
    const DmaController* dma = g_machine ? g_machine->dma : nullptr;
    // Without a DMA controller the loop does not run and the list stays empty, which is still
    // valid JSON.
    for (int ch = 0; dma && ch < 8; ++ch) {
        const DmaChannel& c = dma->channels[ch];
        append(
            t,
            "    {\"ch\": %d, \"mode\": %u, \"indirect\": %d, \"fromB\": %d, \"bAdr\": %u, "
            "\"aBank\": %u, \"aAdr\": %u, \"indBank\": %u, \"size\": %u, \"hdmaActive\": %d}%s\n",
            ch, c.mode, c.indirect, c.direction, c.b_address, c.a_bank, c.a_address,
            c.indirect_bank, c.size, c.hdma_enabled, ch < 7 ? "," : "");
    }
    t += "  ]\n}\n";
    return StateFiles{folder, base}.write(".regs.json", t);
}

int state_dump(const char* folder, const char* base, const u32* pixels, int pitch, int first_column,
               int height, u32 frame) {
    // A null folder means the current directory.
    if (!folder) folder = "";
    if (!plain_name(base)) {
        std::fprintf(stderr, "state_dump: refusing the name '%s': it must be a file name\n",
                     base ? base : "");
        return -1;
    }
    const StateFiles files{folder, base};
    // Each step joins its result with &=, which does not skip the right-hand side, so one failed
    // file does not stop the others; any failure makes the final result -1.
    bool ok = true;
    const bool framebuffer = pixels && height > 0;
    if (framebuffer)
        ok &= state_dump_framebuffer(folder, base, pixels, pitch, first_column, height);
    ok &= files.write(".wram.bin", g_ram, kWramSize);

    const Ppu* ppu = g_machine ? g_machine->ppu : nullptr;
    if (ppu) {
        const std::vector<u8> vram = words_le(ppu->vram, 32768);
        ok &= files.write(".vram.bin", vram.data(), vram.size());
        const std::vector<u8> cgram = words_le(ppu->cgram, 256);
        ok &= files.write(".cgram.bin", cgram.data(), cgram.size());
        std::vector<u8> oam = words_le(ppu->oam, 256);
        // The 32 high-table bytes follow the 512 bytes of the main table, giving a file of 544
        // bytes.
        oam.insert(oam.end(), ppu->oam_high, ppu->oam_high + 32);
        ok &= files.write(".oam.bin", oam.data(), oam.size());
    }
    const Cartridge* cart = g_machine ? g_machine->cart : nullptr;
    // Zero without a cartridge or save memory; then no file is written, and the zero is recorded
    // in the info file.
    const u32 sram_size = cart && cart->sram ? cart->sram_size : 0;
    if (sram_size) ok &= files.write(".sram.bin", cart->sram, sram_size);
    ok &= state_dump_regs(folder, base, ppu, frame);
    ok &= files.write(".ppuw.tsv", ppu_writes_table(frame));
    ok &= files.write(".dma.tsv", dma_events_table(frame));
    if (cart && cart->gsu) ok &= files.write(".gsu.tsv", gsu_starts_table());
    std::string apu;
    // Here && is wanted: if the table could not be built, no file is written for it.
    ok &= apu_events_table(&apu) && files.write(".apu.tsv", apu);

    std::string info;
    append(info,
           "{\"frame\": %u, \"fb_width\": 256, \"fb_height\": %d, \"pixel_format\": \"BGRX8888\", "
           "\"source\": \"korvath\", \"layer_mask\": %u, \"sram_size\": %u, \"master_clock\": "
           "%llu, \"vpos\": %u, \"hpos\": %u}\n",
           frame, framebuffer ? height : 0, g_ppu_layer_mask, sram_size,
           (unsigned long long)g_cpu.master_cycles, g_machine ? g_machine->regs.v : 0u,
           g_machine ? g_machine->regs.h : 0u);
    // Written last, and even after earlier failures, so its presence alone does not show that the
    // dump is complete; the return value does.
    ok &= files.write(".info.json", info);
    return ok ? 0 : -1;
}
