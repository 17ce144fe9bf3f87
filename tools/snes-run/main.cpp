// snes-run: runs a LoROM, HiROM or SA-1 image headless through the interpreter and writes what
// tests and benchmarks need: frame checksums, pictures, work-RAM dumps, sound and the frame
// rate.  A test tool; it is not shipped.
#include "chips/ppu.h"
#include "coprocessors/firmware.h"
#include "coprocessors/msu1.h"
#include "runtime/bus.h"
#include "runtime/cartridge.h"
#include "runtime/cpu_state.h"
#include "runtime/frame.h"
#include "runtime/interp_frame.h"
#include "services/hashes.h"
#include "services/romid.h"
#include "tools/snes-run/wav_out.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 256;
constexpr int kHeight = 224;
// At this rate wav_out_open arrives at exactly 534 sample frames per emulated frame.
constexpr u32 kSampleRate = 32040;

const char* const kUsage =
    "usage: snes-run ROM [--frames N] [--input FILE] [--png-at F1,F2,...] [--out DIR] "
    "[--hash-every K] [--wav FILE] [--wram-at F:FILE]\n";

struct Options {
    std::string rom;
    u32 frames = 60;
    std::string input;
    std::vector<u32> png_at;
    std::string out = ".";
    u32 hash_every = 0;
    std::string wav;
    // Several files may be asked for at the same frame, hence the multimap; parse_options also
    // relies on its key order to find the latest frame.
    std::multimap<u32, std::string> wram_at;
};

[[noreturn]] void usage_error(const std::string& why) {
    std::fprintf(stderr, "[snes-run] %s\n%s", why.c_str(), kUsage);
    std::exit(2);
}

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "[snes-run] %s\n", why.c_str());
    std::exit(1);
}

// A whole decimal number of at least 1.
bool parse_count(const std::string& text, u32* out) {
    // Nine digits at most keeps the value at 999999999 or less, which fits a u32 and cannot make
    // stoul throw.
    if (text.empty() || text.size() > 9 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    *out = u32(std::stoul(text));
    return *out >= 1;
}

u32 count_arg(const std::string& flag, const std::string& value) {
    u32 n = 0;
    if (!parse_count(value, &n))
        usage_error(flag + " needs a whole number of at least 1, not \"" + value + "\"");
    return n;
}

Options parse_options(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument and moves i past it, so the loop does not see it again as an
        // option or a ROM. A value starting with '-' is taken as it is.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage_error(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--frames") {
            o.frames = count_arg(arg, value());
        } else if (arg == "--input") {
            o.input = value();
        } else if (arg == "--png-at") {
            const std::string list = value();
            size_t start = 0;
            for (;;) {
                const size_t comma = list.find(',', start);
                // For the last item comma is npos, and the huge length just makes substr run to
                // the end. "10,20" gives 10 and then 20; an empty item, as in "10,", is refused by
                // count_arg.
                o.png_at.push_back(count_arg(arg, list.substr(start, comma - start)));
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
        } else if (arg == "--out") {
            o.out = value();
        } else if (arg == "--hash-every") {
            o.hash_every = count_arg(arg, value());
        } else if (arg == "--wav") {
            o.wav = value();
        } else if (arg == "--wram-at") {
            const std::string dump = value();
            const size_t colon = dump.find(':');
            if (colon == std::string::npos || colon + 1 == dump.size())
                usage_error("--wram-at needs FRAME:FILE, not \"" + dump + "\"");
            // Only the first colon splits, so the file name may hold more of them: "60:a:b" dumps
            // frame 60 to "a:b".
            o.wram_at.emplace(count_arg(arg, dump.substr(0, colon)), dump.substr(colon + 1));
        } else if (!arg.empty() && arg[0] == '-') {
            usage_error("unknown option " + arg);
        } else if (o.rom.empty()) {
            o.rom = arg;
        } else {
            usage_error("only one ROM can be run");
        }
    }
    if (o.rom.empty()) usage_error("no ROM given");
    // A picture or dump past the end would silently never be written, so the latest requested
    // frame is checked against the run's length once all options are known, in whatever order they
    // came.
    const u32 last =
        std::max(o.png_at.empty() ? 0 : *std::max_element(o.png_at.begin(), o.png_at.end()),
                 o.wram_at.empty() ? 0 : o.wram_at.rbegin()->first);
    if (last > o.frames)
        usage_error("frame " + std::to_string(last) + " is past the last frame run (" +
                    std::to_string(o.frames) + ")");
    return o;
}

// The whole file, or the end of the run with the reason it cannot be read.
std::vector<u8> read_file(const std::string& what, const std::string& path) {
    // fail ends the process, so nothing after a call to this runs; the code below relies on that
    // and does not test f again.
    const auto cannot = [&](const char* reason) {
        fail("cannot read " + what + " " + path + ": " + reason);
    };
    std::error_code ec;
    // On some systems fopen opens a folder and only the read fails, so folders are caught first. A
    // missing path gives false here and gets its reason from fopen.
    if (std::filesystem::is_directory(path, ec)) cannot("it is a folder");
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) cannot(std::strerror(errno));
    std::vector<u8> data;
    u8 chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
        data.insert(data.end(), chunk, chunk + n);
    // errno is saved before fclose can overwrite it.
    const int error = std::ferror(f) ? errno : 0;
    std::fclose(f);
    if (error) cannot(std::strerror(error));
    return data;
}

// Pad-1 words by the frame they take effect on: "FRAME MASK" lines, '#' starts a comment.
std::map<u32, u16> read_input(const std::string& path) {
    std::map<u32, u16> words;
    const std::vector<u8> text = read_file("the input file", path);
    std::istringstream in(std::string(text.begin(), text.end()));
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        char frame_text[32], mask_text[32], extra[2];
        // The third field exists only to catch extra text: "10 0x80 x" gives n = 3 and is refused
        // below. The widths leave room for the terminating zero.
        const int n = std::sscanf(line.c_str(), "%31s %31s %1s", frame_text, mask_text, extra);
        if (n <= 0) continue;
        u32 frame = 0;
        char* end = nullptr;
        // Base 0 accepts decimal, 0x hexadecimal and leading-zero octal. With one field mask_text
        // is unset and end stays null, so the n != 2 test below must come before *end. A mask of
        // -1 wraps to a huge value and fails the 0xFFF limit.
        const unsigned long mask = n >= 2 ? std::strtoul(mask_text, &end, 0) : 0;
        if (n != 2 || !parse_count(frame_text, &frame) || *end != '\0' || mask > 0xFFF)
            fail(path + ":" + std::to_string(number) +
                 ": expected \"FRAME MASK\" (frame from 1, mask up to 0xFFF)");
        words[frame] = u16(mask);
    }
    return words;
}

// The plain board byte for a cartridge type that names a chip: its RAM and battery stay.
u8 without_chip(u8 cart_type) {
    switch (cart_type & 0x0F) {
    case 4: return 0x01;
    case 5: return 0x02;
    default: return 0x00;
    }
}

// An image that is 512 bytes over a whole number of KB is taken to carry a copier header: 524800
// bytes is 512 KB plus 512.
u32 copier_header_size(const std::vector<u8>& image) { return image.size() % 1024 == 512 ? 512 : 0; }

// A header checksum that does not match the data is worth a line, not a refusal: test and
// patched images often carry a stale one.
void check_header_checksum(const std::vector<u8>& image) {
    const u32 skip = copier_header_size(image);
    if (image.size() <= skip) return;
    const u8* data = image.data() + skip;
    const u32 size = u32(image.size() - skip);
    const CartHeader h = cart_parse_header(data, size);
    if (!h.found) return;
    const u16 stored = u16(data[h.offset + 0x1E] | data[h.offset + 0x1F] << 8);
    const u16 actual = romid_header_checksum(data, size);
    if (stored != actual)
        std::fprintf(stderr,
                     "[snes-run] warning: the header checksum $%04X does not match the data "
                     "($%04X); running anyway\n",
                     stored, actual);
}

// Builds the machine; a LoROM or HiROM board whose chip this build lacks runs without it.
Machine* build_machine(std::vector<u8>& image) {
    if (Machine* m = SnesInit(image.data(), image.size())) return m;
    const u32 skip = copier_header_size(image);
    if (image.size() <= skip) return nullptr;
    const CartHeader h = cart_parse_header(image.data() + skip, u32(image.size() - skip));
    // Only map modes with low digit 0 or 1 get the second try, and only when the type's low digit
    // is 3 or more, the range treated here as naming a chip.
    if (!h.found || (h.map_mode & 0x0F) > 1 || (h.cart_type & 0x0F) < 3) return nullptr;
    if (h.chip_type == CHIP_CX4 || h.chip_type == CHIP_DSP1_LOROM ||
        h.chip_type == CHIP_DSP1_HIROM || h.chip_type == CHIP_SUPERFX)
        return nullptr; // built here: a refusal has another cause
    std::fprintf(stderr, "[snes-run] running without the cartridge's chip (type $%02X)\n",
                 h.cart_type);
    // The type byte is changed in the caller's image, $F5 becoming $02 for example. main compares
    // the header checksum before this, so the edit cannot cause a mismatch warning.
    image[skip + h.offset + 0x16] = without_chip(h.cart_type);
    return SnesInit(image.data(), image.size());
}

void write_png(const std::string& path, const std::vector<u32>& pixels) {
    std::vector<u8> rgb(size_t(kWidth) * kHeight * 3);
    // Each pixel holds red in bits 16-23, green in 8-15 and blue in 0-7; the top byte is dropped,
    // so $00FF8000 becomes FF 80 00. rgb has room for one full picture, and pixels must not be
    // larger.
    for (size_t k = 0; k < pixels.size(); ++k) {
        rgb[3 * k] = u8(pixels[k] >> 16);
        rgb[3 * k + 1] = u8(pixels[k] >> 8);
        rgb[3 * k + 2] = u8(pixels[k]);
    }
    if (!stbi_write_png(path.c_str(), kWidth, kHeight, 3, rgb.data(), kWidth * 3))
        fail("cannot write " + path);
}

void write_bytes(const std::string& path, const void* data, size_t size) {
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(data), std::streamsize(size));
    if (!out) fail("cannot write " + path);
}

} // namespace

int main(int argc, char** argv) {
    const Options o = parse_options(argc, argv);
    const std::map<u32, u16> input = o.input.empty() ? std::map<u32, u16>{} : read_input(o.input);
    std::vector<u8> image = read_file("the ROM", o.rom);
    check_header_checksum(image);
    if (!o.png_at.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(o.out, ec);
        if (ec) fail("cannot create " + o.out + ": " + ec.message());
    }

    firmware_set_rom_path(o.rom.c_str());
    Machine* machine = build_machine(image);
    if (!machine) fail("cannot build a machine for " + o.rom);
    // The runtime is handed this object's address, so it must outlive the frame loop; it is
    // detached at the end of main before it goes out of scope.
    GameInfo info{};
    info.id = "snes-run";
    info.run_frame = rt_interp_run_frame;
    info.render_frame = rt_render_frame;
    info.restart = rt_interp_restart;
    rt_attach_game_info(&info);
    msu1_set_rom_path(o.rom.c_str());
    rt_reset(0);

    std::vector<u32> pixels(size_t(kWidth) * kHeight, 0);
    WavOut wav;
    if (!o.wav.empty() && !wav_out_open(&wav, o.wav.c_str(), kSampleRate))
        fail("cannot write " + o.wav);
    // A mask holds until the next listed frame: with lines "10 0x80" and "12 0", frames 10 and 11
    // get $80 and frame 12 gets 0. Before the first listed frame the word is 0.
    u16 pad = 0;
    const auto start = std::chrono::steady_clock::now();
    for (u32 frame = 1; frame <= o.frames; ++frame) {
        if (auto it = input.find(frame); it != input.end()) pad = it->second;
        rt_run_frame(pad);
        ppu_set_output(g_ppu, pixels.data(), kWidth * 4, PPU_RENDER_LAYER_PATH);
        info.render_frame();
        wav_out_frame(&wav);

        // hash_every is tested first because a remainder by 0 is undefined. With K = 60 and 150
        // frames, lines appear for 60 and 120.
        if (o.hash_every && frame % o.hash_every == 0)
            std::printf("frame %u crc32 %08X %dx%d\n", frame,
                        crc32_compute(pixels.data(), pixels.size() * 4), kWidth, kHeight);
        // A frame listed twice still gives one picture.
        if (std::find(o.png_at.begin(), o.png_at.end(), frame) != o.png_at.end()) {
            char name[32];
            std::snprintf(name, sizeof name, "frame_%06u.png", frame);
            write_png((std::filesystem::path(o.out) / name).string(), pixels);
        }
        const auto [first, last] = o.wram_at.equal_range(frame);
        for (auto it = first; it != last; ++it)
            write_bytes(it->second, g_ram, kWramSize);
    }
    // The time covers the whole loop, so checksums, PNG encoding and file writes lower the
    // reported rate.
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!o.wav.empty() && !wav_out_close(&wav)) fail("cannot write " + o.wav);
    std::printf("frames: %u\n", o.frames);
    std::printf("fps: %.1f\n", seconds > 0 ? o.frames / seconds : 0.0);
    rt_attach_game_info(nullptr);
    return 0;
}
