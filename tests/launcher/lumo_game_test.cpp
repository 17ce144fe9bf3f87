/*
 * Writes files into a temporary directory, selects them through the launcher's model and checks
 * the status, message, size text and report that come back. The helpers hash the same bytes the
 * test wrote, so the expected report is assembled at run time and compared as exact text.
 * Identification outcomes share one table and one loop, while files that cannot be read,
 * deselection and name comparison have tests of their own. Each table row gets a fresh model, so
 * no row depends on the one before it.
 */
#include "launcher/lumo_game.h"

#include "launcher/lumo_model.h"
#include "services/hashes.h"
#include "services/romid.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>

namespace fs = std::filesystem;

namespace {
using Bytes = std::vector<uint8_t>;

// The i >> 9 term shifts the values by one for each 512-byte block; i * 31 alone would repeat
// every 256 bytes. With seed 3, byte 0 is 3 and byte 512 is 15872 + 3 + 1, which is 4 in eight
// bits. Hashing from a wrong offset therefore gives another digest.
Bytes pattern(size_t size, uint8_t seed) {
    Bytes b(size);
    for (size_t i = 0; i < size; ++i)
        b[i] = static_cast<uint8_t>(i * 31 + seed + (i >> 9));
    return b;
}

// The buffer has room for 64 digits and the terminator, so n may be at most 32, the length of a
// SHA-256 digest.
std::string hex(const uint8_t* digest, size_t n) {
    char text[65];
    romid_hex_lower(digest, n, text);
    return text;
}

struct Hashes {
    std::string sha256, sha1, crc;
};

// The digests are lower case but the CRC is upper case and padded to eight digits. The report is
// compared character by character, so both details matter.
Hashes hashes_of(const uint8_t* data, size_t n) {
    uint8_t a[32], b[20];
    sha256_digest(data, n, a);
    sha1_digest(data, n, b);
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08X", crc32_compute(data, n));
    return {hex(a, 32), hex(b, 20), crc};
}

std::string status_text(const LumoModel& m) {
    char text[128];
    lumo_game_status_text(&m, text, sizeof text);
    return text;
}

std::string report(const LumoModel& m) {
    char text[4096];
    lumo_game_report(&m, text, sizeof text);
    return text;
}

// Ends with a newline so that the identification and requirement lines can be appended directly.
std::string hash_lines(const Hashes& h) {
    return "SHA-256: " + h.sha256 + "\nSHA-1: " + h.sha1 + "\nCRC32: " + h.crc + "\n";
}

// Neither settings nor a starting path go into the model, so the file selected here is its only
// game. The path need not be readable: a failed selection still returns a model whose status can
// be checked.
std::unique_ptr<LumoModel> select(const LumoHostDesc& desc, const std::string& path) {
    auto model = std::make_unique<LumoModel>();
    lumo_model_init(model.get(), nullptr, &desc, nullptr);
    lumo_game_select(model.get(), path.c_str());
    return model;
}

// Everything else stays zero, so there is no expected CRC and no known dump until a test adds one.
// The title is held as a pointer and must outlive the description.
LumoHostDesc snes(const char* title = "Glimmerfen") {
    LumoHostDesc d{};
    d.system_name = "SUPER NINTENDO";
    d.title = title;
    return d;
}
} // namespace

TEST(LumoGameIdentify, Table) {
    TempDir dir;
    const Bytes game = pattern(1 << 20, 3);
    // The file becomes 1 MiB plus 512 bytes, but its row expects the hashes of the game alone.
    // Including these 512 bytes in the digest would fail it.
    Bytes headered(512, 0xAA);
    headered.insert(headered.end(), game.begin(), game.end());
    const Bytes ines = {'N', 'E', 'S', 0x1A, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const Hashes g = hashes_of(game.data(), game.size());
    const Hashes i = hashes_of(ines.data(), ines.size());
    const uint32_t game_crc = crc32_compute(game.data(), game.size());
    static const LumoKnownDump kDumps[2] = {
        {"Glimmerfen (USA)", "1111111111111111111111111111111111111111111111111111111111111111", "", "", 1, ""},
        {"Glimmerfen (Europe)", "", "", nullptr, 0, "Try the USA release."},
    };
    // The dump entries hold bare pointers, and the row that uses them has a lambda without
    // captures, which can reach only static variables. The CRC is known at run time only, so it is
    // put into the copied second entry.
    static std::string europe_crc;
    europe_crc = g.crc;
    static LumoKnownDump dumps[2];
    dumps[0] = kDumps[0];
    dumps[1] = kDumps[1];
    dumps[1].crc32 = europe_crc.c_str();
    const std::string required_usa =
        "Glimmerfen (USA) (SHA-256 1111111111111111111111111111111111111111111111111111111111111111)";

    struct Case {
        const char* what;
        std::string name;
        Bytes bytes;
        // Adjusts the description before the selection: an expected CRC, a list of dumps, or
        // nothing.
        std::function<void(LumoHostDesc&)> host;
        std::string status;
        std::string message;
        std::string report_tail; // after the "File:" line
    };
    auto with_crc = [game_crc](LumoHostDesc& d) { d.has_expected_crc32 = 1, d.expected_crc32 = game_crc; };
    const std::string crc_required = "Required: the ROM it was built from (CRC32 " + g.crc + ")\n";
    // In the Europe row the file matches the second dump by CRC, yet the requirement quotes the
    // first dump, and the closing advice comes from the matched one. Its empty title turns
    // "Glimmerfen needs" into "This game needs". The archive rows hold only a few leading bytes,
    // two in the case of gzip.
    const Case cases[] = {
        {"a copier header is skipped", "headered.sfc", headered, with_crc, "ROM verified", "",
         hash_lines(g) + crc_required},
        {"1 MiB is hashed whole", "game.sfc", game, with_crc, "ROM verified", "", hash_lines(g) + crc_required},
        {"a 16-byte iNES file is hashed whole", "tiny.nes", ines, [](LumoHostDesc&) {}, "ROM not verified", "",
         hash_lines(i)},
        {"a CRC-only expectation verifies without a known dump", "game.sfc", game, with_crc, "ROM verified", "",
         hash_lines(g) + crc_required},
        {"a non-preferred known dump", "europe.sfc", game,
         [](LumoHostDesc& d) { d.title = "", d.known_dumps = dumps, d.known_dump_count = 2; }, "Wrong ROM",
         "This is Glimmerfen (Europe). This game needs " + required_usa + ". Try the USA release.",
         hash_lines(g) + "Identified as: Glimmerfen (Europe)\nRequired: " + required_usa + "\n"},
        {"an unknown dump", "other.sfc", pattern(4096, 9), with_crc, "ROM not recognized",
         "This file matches no known dump: it may be another revision or region, a hack, a "
         "translation or a bad dump. Glimmerfen needs the ROM it was built from (CRC32 " + g.crc + ").",
         ""},
        {"ZIP", "game.zip", Bytes{'P', 'K', 3, 4, 0, 0}, with_crc, "Archive, not a ROM",
         "This is a ZIP archive, not a ROM. Extract it first, then select the ROM file that was inside.", ""},
        {"7-Zip", "game.7z", Bytes{0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C, 0}, with_crc, "Archive, not a ROM",
         "This is a 7-Zip archive, not a ROM. Extract it first, then select the ROM file that was inside.", ""},
        {"RAR", "game.rar", Bytes{'R', 'a', 'r', '!', 0x1A, 0x07, 0}, with_crc, "Archive, not a ROM",
         "This is a RAR archive, not a ROM. Extract it first, then select the ROM file that was inside.", ""},
        {"gzip", "game.gz", Bytes{0x1F, 0x8B}, with_crc, "Archive, not a ROM",
         "This is a gzip archive, not a ROM. Extract it first, then select the ROM file that was inside.", ""},
        {"an empty file", "empty.sfc", Bytes{}, with_crc, "ROM unreadable", "This file is empty.", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file(c.name);
        write_file(path, c.bytes);
        LumoHostDesc desc = snes();
        c.host(desc);
        auto m = select(desc, path);
        EXPECT_EQ(status_text(*m), c.status);
        EXPECT_STREQ(m->game_message, c.message.c_str());
        // The Europe row has an empty title, so its report begins with ": Wrong ROM".
        const std::string title = desc.title ? desc.title : "";
        std::string expected = title + ": " + c.status + "\nFile: " + path + "\n";
        // An empty tail means different things by status. Unrecognized files and archives still
        // list the hashes of the file as stored, then the required CRC; the empty file lists only
        // the requirement.
        if (!c.report_tail.empty() || c.status == "ROM not recognized" || c.status.rfind("Archive", 0) == 0) {
            const Hashes h = c.bytes.empty() ? Hashes{} : hashes_of(c.bytes.data(), c.bytes.size());
            std::string tail = c.report_tail;
            if (tail.empty()) tail = hash_lines(h) + crc_required;
            expected += tail;
        } else {
            expected += crc_required;
        }
        // The message closes the report, after any hashes and requirement, and takes no line when
        // it is empty.
        if (!c.message.empty()) expected += c.message + "\n";
        EXPECT_EQ(report(*m), expected);
    }
}

TEST(LumoGameIdentify, SizesAndFilesThatCannotBeRead) {
    TempDir dir;
    struct Case {
        const char* what;
        std::function<std::string()> make;
        const char* system;
        std::string size_text;
        int status;
        const char* message;
    };
    // 300,000,000 bytes are 286.10 MB of 1,048,576 bytes each, or 2288.8 Mbit, shown as 2288
    // because the fraction is dropped. The comma expressions create an empty file first and then
    // grow it, so no data has to be written.
    const Case cases[] = {
        {"a missing file", [&] { return dir.file("missing.sfc"); }, "SUPER NINTENDO", "--", kLumoGameUnreadable,
         "This file could not be opened. It may have been moved or deleted."},
        {"a folder", [&] { fs::create_directories(dir.file("folder.sfc")); return dir.file("folder.sfc"); },
         "SUPER NINTENDO", "", kLumoGameUnreadable, "This file could not be read."},
        {"300,000,000 bytes of a disc", [&] { fs::resize_file((write_file(dir.file("big.bin"), std::string()), dir.file("big.bin")), 300000000); return dir.file("big.bin"); },
         "PLAYSTATION", "286.10 MB (2288 Mbit)", kLumoGameUnchecked, ""},
        {"3 GiB of a cartridge is not read", [&] { fs::resize_file((write_file(dir.file("huge.sfc"), std::string()), dir.file("huge.sfc")), 3ull << 30); return dir.file("huge.sfc"); },
         "SUPER NINTENDO", "3072.00 MB (24576 Mbit)", kLumoGameUnreadable, "This file could not be read."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = c.make();
        LumoHostDesc desc = snes();
        desc.system_name = c.system;
        auto m = select(desc, path);
        EXPECT_TRUE(m->game_selected);
        // An empty size_text means the row leaves the size unchecked, as for the folder.
        if (!c.size_text.empty()) {
            EXPECT_STREQ(m->game_size_text, c.size_text.c_str());
        }
        EXPECT_EQ(m->game_status, c.status);
        EXPECT_STREQ(m->game_message, c.message);
        // The description has no expected CRC and no dumps, so the report has no "Required" line,
        // and nothing was hashed.
        EXPECT_EQ(report(*m), "Glimmerfen: " + status_text(*m) + "\nFile: " + path + "\n" +
                                  (c.message[0] ? std::string(c.message) + "\n" : ""));
    }
}

TEST(LumoGameIdentify, AFileWithoutReadPermission) {
    // The threadsafe style runs the test again in a new process, so the child that gives up root
    // starts from its own setup.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    // An ordinary user must be able to pass through the directory, so that the mode of the file
    // itself decides the outcome.
    chmod(dir.path().c_str(), 0755);
    const std::string path = dir.file("locked.sfc");
    write_file(path, std::string(1024, 'x'));
    chmod(path.c_str(), 0);
    // Root reads every file, so the check runs as an ordinary user when we are root.
    EXPECT_EXIT(
        {
            if (geteuid() == 0 && setuid(65534) != 0) std::exit(3);
            auto m = select(snes(), path);
            std::exit(m->game_status == kLumoGameUnreadable &&
                              std::string(m->game_message) ==
                                  "This file could not be opened. It may have been moved or deleted." &&
                              std::string(m->game_size_text) == "--"
                          ? 0
                          : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(LumoGameSelect, SbiWithoutADiscAndDeselection) {
    TempDir dir;
    const std::string path = dir.file("game.sfc");
    write_file(path, std::string(1024, 'x'));
    auto m = select(snes(), path);
    // A null path deselects and puts the placeholder texts back.
    lumo_game_select(m.get(), nullptr);
    EXPECT_FALSE(m->game_selected);
    EXPECT_STREQ(m->game_file_name, "(none)");
    EXPECT_STREQ(m->game_size_text, "--");
    EXPECT_EQ(status_text(*m), "No ROM loaded");
    // No such file was written: the upper-case extension is enough to ask for a disc first, and
    // the SBI never becomes the selected game.
    lumo_game_select(m.get(), dir.file("GAME.SBI").c_str());
    EXPECT_FALSE(m->game_selected);
    EXPECT_STREQ(m->job_status, "Select a supported disc first, then select its matching SBI file.");

    // A host that gave the path keeps it.
    LumoHostDesc given = snes();
    given.game_path_given = 1;
    auto fixed = std::make_unique<LumoModel>();
    lumo_model_init(fixed.get(), nullptr, &given, path.c_str());
    lumo_game_select(fixed.get(), dir.file("other.sfc").c_str());
    EXPECT_STREQ(fixed->game_path, path.c_str());
}

TEST(LumoGameSelect, SameFileName) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // Folder, extension and letter case are ignored, so "Game (Disc 2)" matches "GAME (DISC 2)".
    // An empty name matches nothing here.
    const Case cases[] = {
        {"roms/Game (Disc 2).cue", "/other/GAME (DISC 2).bin", true},
        {"a/b.cue", "a/b.cue", true},
        {"a/b.cue", "a/c.cue", false},
        {"", "x", false},
        {"a/.cue", "b/.CUE", true}, // a leading dot is part of the name
        {"a/x.", "b/.", false},     // an empty stem
    };
    for (const Case& c : cases)
        EXPECT_EQ(lumo_same_file_name(c.a, c.b), c.same) << c.a << " / " << c.b;
}
