/*
 * Identifies ROM files by their hashes, checks them against a table of known dumps, and checks
 * both the verdict and the exact wording the user gets. The RomCheck tests build a Dumps table
 * from generated bytes, pass files or images through classify_file or classify_image, and compare
 * the returned verdict, identity and message with text assembled by the small helpers. The
 * RomHeader tests call the header functions directly, on assembled images or generated bytes. The
 * selection test swaps the platform dialogs for a recorder that writes through the global g_boxes,
 * so only one DialogRecorder may be active at a time.
 */
#include "services/romid.h"

#include "platform/dialogs.h"
#include "services/hashes.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
using Bytes = std::vector<uint8_t>;

// A linear congruential generator, so the same size and seed give the same bytes on each run and
// no binary fixture is needed. Arithmetic wraps at 32 bits. With seed 1 the first state is 1664525
// + 1013904223 = 1015568748, whose top byte is 60.
Bytes noise(size_t size, uint32_t seed) {
    Bytes bytes(size);
    for (uint8_t& b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a generator repeat after very few
        // steps.
        b = static_cast<uint8_t>(seed >> 24);
    }
    return bytes;
}

Bytes concat(const Bytes& a, const Bytes& b) {
    Bytes joined = a;
    joined.insert(joined.end(), b.begin(), b.end());
    return joined;
}

// A literal passed here becomes a std::string that ends at its first zero byte, so a signature
// containing a zero has to be written as a Bytes list instead.
Bytes text_bytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Gives 64 lowercase digits. The case matters, because the tests compare this text with
// identity.sha256_hex by EXPECT_STREQ; digits holds two characters and the terminator.
std::string sha256_of(const Bytes& bytes) {
    uint8_t digest[32];
    sha256_digest(bytes.data(), bytes.size(), digest);
    std::string text;
    char digits[3];
    for (uint8_t b : digest) {
        std::snprintf(digits, sizeof digits, "%02x", b);
        text += digits;
    }
    return text;
}

// Uppercase and padded to eight digits, the form expected in identity.crc32_hex. KnownDumpMatching
// lowers it to show that table rows may use either case.
std::string crc32_of(const Bytes& bytes) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", crc32_compute(bytes.data(), bytes.size()));
    return text;
}

Bytes test_rom(const char* name) {
    return read_bytes(std::string(ORRIN_TEST_ROM_DIR) + "/" + name);
}

const char* const kDisplayName = "Glimmerfen";
const char* const kHint = "A copy with a 512-byte copier header is fine.";

// The title's dump, another known dump of it, and the table that names both.
struct Dumps {
    // 4096 is a whole number of kilobytes, so neither dump is taken to carry a copier header.
    // Putting 512 bytes in front gives 4608 = 4 * 1024 + 512, which is.
    Bytes expected = noise(4096, 1);
    Bytes other = noise(4096, 2);
    std::string expected_sha = sha256_of(expected);
    std::string expected_crc = crc32_of(expected);
    std::string other_sha = sha256_of(other);
    std::string other_crc = crc32_of(other);
    // The rows hold pointers into the strings above. Members are initialized in declaration order,
    // so those strings must stay declared before the rows, and a copied Dumps would still point
    // into the object it was copied from. The expected dump is row 1 and the other one row 0,
    // which are the matched indexes the tests look for.
    RomKnownDump rows[2] = {
        {"Glimmerfen (Europe)", other_sha.c_str(), nullptr, other_crc.c_str(),
         "That release runs at 50 Hz."},
        {"Glimmerfen (North America)", expected_sha.c_str(), nullptr, expected_crc.c_str(),
         nullptr},
    };
    // The wording that messages use for the wanted ROM: the name from the row carrying the
    // expected SHA-256, then the hash itself.
    std::string needed = "Glimmerfen (North America) (SHA-256 " + expected_sha + ")";
};

// Keeps the returned verdict beside the identity, which has a verdict of its own, so a test can
// check that the two agree.
struct Classified {
    RomVerdict verdict;
    RomIdentity identity;
    std::string message;
};

// Passing null as display_name selects the short message; a name selects the long one, which also
// carries the hint. The capacity must be at least 1, since the result is read back as a terminated
// string.
Classified classify_file(const std::string& path, const RomKnownDump* rows, int count,
                         const char* expected, const char* display_name, size_t capacity = 1536) {
    Classified result{};
    // Filled with 'x' rather than zeros, so a message that was not terminated would show up as
    // trailing x characters or a read past the end instead of passing by luck.
    std::vector<char> message(capacity, 'x');
    result.verdict = romid_classify_file(path.c_str(), rows, count, expected, display_name, kHint,
                                         &result.identity, message.data(), capacity);
    result.message = message.data();
    return result;
}

// The in-memory counterpart of classify_file. It passes kDisplayName each time, so it yields long
// messages only.
Classified classify_image(const Bytes& image, const RomKnownDump* rows, int count,
                          const char* expected) {
    Classified result{};
    char message[1536];
    result.verdict =
        romid_classify_image(image.data(), image.size(), rows, count, expected, kDisplayName, kHint,
                             &result.identity, message, sizeof message);
    result.message = message;
    return result;
}

// Hashes the whole of file, so it fits only inputs without a copier header, such as the 3000-byte
// noise (952 bytes past two kilobytes) or the 100-byte fake_pk.
std::string unknown_long(const Bytes& file, const Dumps& d) {
    return "This file does not match any known dump (its SHA-256 is " + sha256_of(file) +
           "). It may be another revision or region, a hack, a translation or a bad dump. "
           "Glimmerfen needs " +
           d.needed + ". " + kHint;
}

std::string archive_long(const std::string& kind) {
    return "This is a " + kind +
           " archive, not a ROM. Extract it first, then select the .sfc or .smc file that was "
           "inside.";
}

std::string archive_short(const std::string& kind) {
    return "This is a " + kind + " archive: extract the ROM from it first.";
}
} // namespace

// Every verdict from a file on disk, with its exact message in both forms.
TEST(RomCheck, VerdictTable) {
    const Dumps d;
    const Bytes unknown = noise(3000, 3);
    const Bytes lorom = test_rom("minimal_lorom.sfc");
    // These four bytes mark a ZIP central directory entry, which does not begin an archive file.
    // Starting with PK alone must not give the archive verdict.
    const Bytes fake_pk = concat(text_bytes("PK\x01\x02"), noise(96, 4));
    // An unknown file with a plausible header gets this sentence in front of the usual text, hence
    // the trailing blank.
    const std::string lorom_header_long =
        "Its header reads \"ORRIN TEST MINIMAL\" v1.0 (North America). ";
    // With present false the file is never written, which gives the missing-file case. A matched
    // of -1 means no table row fits, and a null archive means no archive kind is reported.
    struct Case {
        const char* name;
        bool present;
        Bytes bytes;
        RomVerdict verdict;
        int matched;
        const char* archive;
        std::string long_message, short_message;
    };
    // Accepted files leave both messages empty. A row's note, such as the 50 Hz one, appears in
    // the long form only. The empty.zip entry is a bare end-of-directory record of 4 + 18 = 22
    // bytes, the smallest valid ZIP.
    const Case cases[] = {
        {"expected.sfc", true, d.expected, ROM_VERDICT_ACCEPTED, 1, nullptr, "", ""},
        {"headered.smc", true, concat(noise(512, 9), d.expected), ROM_VERDICT_ACCEPTED, 1, nullptr,
         "", ""},
        {"europe.sfc", true, d.other, ROM_VERDICT_WRONG_DUMP, 0, nullptr,
         "This is Glimmerfen (Europe). Glimmerfen needs " + d.needed +
             ". That release runs at 50 Hz. " + kHint,
         "Wrong ROM: this is Glimmerfen (Europe). Select " + d.needed + "."},
        {"unknown.sfc", true, unknown, ROM_VERDICT_UNKNOWN, -1, nullptr, unknown_long(unknown, d),
         "Not a known dump. Select " + d.needed + "."},
        {"homebrew.sfc", true, lorom, ROM_VERDICT_UNKNOWN, -1, nullptr,
         lorom_header_long + unknown_long(lorom, d),
         "Not a known dump (header \"ORRIN TEST MINIMAL\" v1.0, North America). Select " +
             d.needed + "."},
        {"game.zip", true, concat(text_bytes("PK\x03\x04"), noise(60, 5)), ROM_VERDICT_ARCHIVE, -1,
         "ZIP", archive_long("ZIP"), archive_short("ZIP")},
        {"empty.zip", true, concat(text_bytes("PK\x05\x06"), Bytes(18)), ROM_VERDICT_ARCHIVE, -1,
         "ZIP", archive_long("ZIP"), archive_short("ZIP")},
        {"spanned.zip", true, concat(text_bytes("PK\x07\x08"), noise(60, 6)), ROM_VERDICT_ARCHIVE,
         -1, "ZIP", archive_long("ZIP"), archive_short("ZIP")},
        {"game.7z", true, concat(Bytes{0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C}, noise(60, 7)),
         ROM_VERDICT_ARCHIVE, -1, "7-Zip", archive_long("7-Zip"), archive_short("7-Zip")},
        {"game.rar", true, concat(text_bytes("Rar!\x1A\x07"), noise(60, 8)), ROM_VERDICT_ARCHIVE,
         -1, "RAR", archive_long("RAR"), archive_short("RAR")},
        {"game.sfc.gz", true, concat(Bytes{0x1F, 0x8B}, noise(60, 10)), ROM_VERDICT_ARCHIVE, -1,
         "gzip", archive_long("gzip"), archive_short("gzip")},
        {"pk_but_no_zip.sfc", true, fake_pk, ROM_VERDICT_UNKNOWN, -1, nullptr,
         unknown_long(fake_pk, d), "Not a known dump. Select " + d.needed + "."},
        {"empty.sfc", true, Bytes{}, ROM_VERDICT_UNREADABLE, -1, nullptr, "This file is empty.",
         "Cannot read this file (it is empty)."},
        {"missing.sfc", false, Bytes{}, ROM_VERDICT_UNREADABLE, -1, nullptr,
         "This file could not be read. It may have been moved or deleted.",
         "Cannot read this file."},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        if (c.present) write_file(path, c.bytes);
        const Classified full =
            classify_file(path, d.rows, 2, d.expected_sha.c_str(), kDisplayName);
        EXPECT_EQ(full.verdict, c.verdict);
        EXPECT_EQ(full.identity.verdict, c.verdict);
        EXPECT_EQ(full.identity.matched_index, c.matched);
        EXPECT_STREQ(full.identity.archive_kind, c.archive);
        EXPECT_EQ(full.message, c.long_message);
        // The same file again without a display name: the verdict must stay the same and only the
        // wording becomes short.
        const Classified brief = classify_file(path, d.rows, 2, d.expected_sha.c_str(), nullptr);
        EXPECT_EQ(brief.verdict, c.verdict);
        EXPECT_EQ(brief.message, c.short_message);
        // Without any content there is nothing to hash, so the hash texts must be empty strings
        // and not leftovers or the hash of zero bytes.
        if (c.verdict == ROM_VERDICT_UNREADABLE) {
            EXPECT_STREQ(full.identity.sha256_hex, "");
            EXPECT_STREQ(full.identity.crc32_hex, "");
        }
    }
    // The copier header is not hashed: both copies of the dump identify alike.
    const Classified plain =
        classify_file(dir.file("expected.sfc"), d.rows, 2, d.expected_sha.c_str(), kDisplayName);
    const Classified headered =
        classify_file(dir.file("headered.smc"), d.rows, 2, d.expected_sha.c_str(), kDisplayName);
    EXPECT_STREQ(plain.identity.sha256_hex, d.expected_sha.c_str());
    EXPECT_STREQ(headered.identity.sha256_hex, plain.identity.sha256_hex);
    // The SHA-1 values are compared only with each other, because no helper here computes one
    // independently.
    EXPECT_STREQ(headered.identity.sha1_hex, plain.identity.sha1_hex);
    EXPECT_STREQ(headered.identity.crc32_hex, d.expected_crc.c_str());
}

TEST(RomCheck, ExpectedHashRules) {
    const Dumps d;
    std::string upper = d.expected_sha;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The expected hash is matched without regard to case, although the computed one is lowercase.
    EXPECT_EQ(classify_image(d.expected, d.rows, 2, upper.c_str()).verdict, ROM_VERDICT_ACCEPTED);

    // Nothing expected: accepted, and the file is not even opened.
    const Classified unchecked = classify_file("/nonexistent/rom.sfc", d.rows, 2, "", kDisplayName);
    EXPECT_EQ(unchecked.verdict, ROM_VERDICT_ACCEPTED);
    EXPECT_EQ(unchecked.identity.matched_index, -1);
    EXPECT_EQ(unchecked.message, "");
    // A null expected hash switches the check off just as an empty one does, even for an image the
    // table knows as another release.
    EXPECT_EQ(classify_image(d.other, d.rows, 2, nullptr).verdict, ROM_VERDICT_ACCEPTED);

    // The expected dump is accepted even when its first bytes look like an archive.
    const Bytes zip_like = concat(text_bytes("PK\x03\x04"), noise(100, 11));
    const std::string zip_sha = sha256_of(zip_like);
    // The expected hash is compared before the archive signatures are considered; the other order
    // would refuse this image as a ZIP.
    EXPECT_EQ(classify_image(zip_like, nullptr, 0, zip_sha.c_str()).verdict, ROM_VERDICT_ACCEPTED);
    // ...and a known dump that does is that dump, not an archive.
    const std::string zip_crc = crc32_of(zip_like);
    const RomKnownDump zip_row = {"Odd dump", nullptr, nullptr, zip_crc.c_str(), nullptr};
    const Classified known_zip = classify_image(zip_like, &zip_row, 1, d.expected_sha.c_str());
    EXPECT_EQ(known_zip.verdict, ROM_VERDICT_WRONG_DUMP);
    EXPECT_EQ(known_zip.identity.archive_kind, nullptr);

    // Only a size of 512 past whole kilobytes drops a header.
    const Bytes odd = noise(1024 * 3 + 513, 12);
    // The image has 3585 bytes, 513 past three kilobytes, so nothing is dropped and the hash
    // covers all of it.
    EXPECT_STREQ(classify_image(odd, nullptr, 0, d.expected_sha.c_str()).identity.sha256_hex,
                 sha256_of(odd).c_str());
}

TEST(RomCheck, KnownDumpMatching) {
    const Dumps d;
    const std::string crc_lower = [&] {
        std::string text = d.other_crc;
        for (char& c : text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }();
    // A row naming only a CRC matches on it, in either case; the first matching row wins...
    const RomKnownDump by_crc[2] = {{"First", nullptr, nullptr, crc_lower.c_str(), nullptr},
                                    {"Second", d.other_sha.c_str(), nullptr, nullptr, nullptr}};
    // Both rows describe this image, and neither carries the expected SHA-256, so table order
    // decides and row 0 wins.
    EXPECT_EQ(classify_image(d.other, by_crc, 2, d.expected_sha.c_str()).identity.matched_index, 0);
    // ...unless a later one is the expected dump.
    const RomKnownDump later_expected[3] = {
        {"Any", nullptr, nullptr, d.expected_crc.c_str(), nullptr},
        {"Also", nullptr, nullptr, d.expected_crc.c_str(), nullptr},
        {"Wanted", d.expected_sha.c_str(), nullptr, nullptr, nullptr}};
    // All three rows fit the image, but the last is the one with the expected SHA-256, so index 2
    // is reported rather than 0.
    const Classified wanted = classify_image(d.expected, later_expected, 3, d.expected_sha.c_str());
    EXPECT_EQ(wanted.verdict, ROM_VERDICT_ACCEPTED);
    EXPECT_EQ(wanted.identity.matched_index, 2);

    // A row that names no hash never matches; a named hash with nothing computed fails.
    const RomKnownDump blank = {"Nothing", "", nullptr, "", "note"};
    // Empty text counts as no hash, just like null. If a match only meant that no named hash
    // disagrees, such a row would fit every file.
    EXPECT_FALSE(romid_dump_matches(&blank, d.other_sha.c_str(), "", "00000000"));
    // The SHA-256 agrees, but the row also names a CRC and none was computed, so the match fails.
    // The next line supplies it and passes; its null third hash does no harm because the row names
    // none either.
    EXPECT_FALSE(romid_dump_matches(&d.rows[0], d.other_sha.c_str(), nullptr, nullptr));
    EXPECT_TRUE(romid_dump_matches(&d.rows[0], d.other_sha.c_str(), nullptr, d.other_crc.c_str()));
    // Every named hash must agree.
    const RomKnownDump mixed = {"Mixed", d.other_sha.c_str(), nullptr, d.expected_crc.c_str(),
                                nullptr};
    EXPECT_FALSE(romid_dump_matches(&mixed, d.other_sha.c_str(), nullptr, d.other_crc.c_str()));

    std::string upper = d.expected_sha;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(romid_find_dump_by_sha256(d.rows, 2, upper.c_str()), 1);
    // Row 0 of by_crc does describe this dump, but only by its CRC, so a lookup by SHA-256 cannot
    // find it. The count of 1 hides the second row, which would match.
    EXPECT_EQ(romid_find_dump_by_sha256(by_crc, 1, d.other_sha.c_str()), -1);
    // A null table is treated as empty even when the count says 2.
    EXPECT_EQ(romid_find_dump_by_sha256(nullptr, 2, d.other_sha.c_str()), -1);
    EXPECT_EQ(romid_find_dump_by_sha256(d.rows, 2, nullptr), -1);
}

TEST(RomCheck, MessageFallbacksAndLimits) {
    const Dumps d;
    // No row carries the expected SHA-256, and the matched row has no name.
    const RomKnownDump nameless = {"", d.other_sha.c_str(), nullptr, nullptr, nullptr};
    const std::string wanted = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    EXPECT_EQ(classify_image(d.other, &nameless, 1, wanted.c_str()).message,
              "This is a different ROM. Glimmerfen needs the original ROM (SHA-256 " + wanted +
                  "). " + kHint);

    // Without a message buffer the verdict and the identity are still complete.
    RomIdentity identity;
    EXPECT_EQ(romid_classify_image(d.other.data(), d.other.size(), d.rows, 2,
                                   d.expected_sha.c_str(), kDisplayName, kHint, &identity, nullptr,
                                   0),
              ROM_VERDICT_WRONG_DUMP);
    EXPECT_EQ(identity.matched_index, 0);
    EXPECT_STREQ(identity.crc32_hex, d.other_crc.c_str());
    // The identity may be null too, along with the table, name and hint. The verdict is unknown
    // rather than accepted because a hash is still expected.
    EXPECT_EQ(romid_classify_image(d.other.data(), d.other.size(), nullptr, 0,
                                   d.expected_sha.c_str(), nullptr, nullptr, nullptr, nullptr, 0),
              ROM_VERDICT_UNKNOWN);

    // A small buffer is cut, never overrun.
    TempDir dir;
    write_file(dir.file("europe.sfc"), d.other);
    const Classified cut =
        classify_file(dir.file("europe.sfc"), d.rows, 2, d.expected_sha.c_str(), kDisplayName, 20);
    // A capacity of 20 leaves 19 characters and the terminator, and the cut falls right after the
    // blank that follows the name.
    EXPECT_EQ(cut.message, "This is Glimmerfen ");
}

// Archive signatures need their whole length: 4 bytes for ZIP, 6 for 7-Zip and RAR, 2 for gzip.
TEST(RomCheck, ShortFilesAndArchiveSignatures) {
    const Dumps d;
    // A null kind marks input that is too short for its signature. It then counts as an ordinary
    // unknown file, not as an archive or as unreadable.
    struct Case {
        Bytes bytes;
        const char* kind;
    };
    const Case cases[] = {
        {text_bytes("PK\x03\x04"), "ZIP"},
        {text_bytes("PK\x03"), nullptr},
        {Bytes{0x37, 0x7A, 0xBC, 0xAF, 0x27}, nullptr},
        {text_bytes("Rar!\x1A"), nullptr},
        {Bytes{0x1F, 0x8B}, "gzip"},
        {Bytes{0x1F, 0x8B, 0x08}, "gzip"},
        {Bytes{0x1F}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        const Classified result = classify_image(c.bytes, d.rows, 2, d.expected_sha.c_str());
        EXPECT_EQ(result.verdict, c.kind ? ROM_VERDICT_ARCHIVE : ROM_VERDICT_UNKNOWN);
        EXPECT_STREQ(result.identity.archive_kind, c.kind);
    }
}

// Sizes are 32-bit counts: a larger file is refused as unreadable instead of read cut short.
TEST(RomCheck, FileOverTwoGibibytesIsUnreadable) {
    TempDir dir;
    const std::string path = dir.file("huge.sfc");
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // The shift is done in off_t because 1 << 31 does not fit a 32-bit int. The size is 2^31 +
    // 1536, so it stays above 2^31 even if 512 bytes were taken off as a copier header. ftruncate
    // extends the file without writing data, so little disk space is used where sparse files are
    // supported.
    const bool sized = ftruncate(fd, (off_t{1} << 31) + 1024 + 512) == 0;
    close(fd);
    if (!sized) GTEST_SKIP() << "this file system cannot hold a sparse 2 GiB file";
    const Dumps d;
    const Classified result = classify_file(path, d.rows, 2, d.expected_sha.c_str(), kDisplayName);
    EXPECT_EQ(result.verdict, ROM_VERDICT_UNREADABLE);
    // The wording is the same as for a missing file; only an empty file has a message of its own.
    EXPECT_EQ(result.message, "This file could not be read. It may have been moved or deleted.");
    EXPECT_STREQ(result.identity.sha256_hex, "");
}

// These captions are also what the selection callback prints before the path and puts on its
// message box, so a change here shows up in SelectionCallback as well.
TEST(RomCheck, VerdictCaptions) {
    EXPECT_STREQ(romid_verdict_caption(ROM_VERDICT_ACCEPTED), "ROM verified");
    EXPECT_STREQ(romid_verdict_caption(ROM_VERDICT_WRONG_DUMP), "Wrong ROM");
    EXPECT_STREQ(romid_verdict_caption(ROM_VERDICT_UNKNOWN), "ROM not recognized");
    EXPECT_STREQ(romid_verdict_caption(ROM_VERDICT_ARCHIVE), "Archive, not a ROM");
    EXPECT_STREQ(romid_verdict_caption(ROM_VERDICT_UNREADABLE), "ROM unreadable");
}

// The internal header of our own assembled images.
TEST(RomHeader, DescribesAssembledImages) {
    struct Case {
        const char* rom;
        const char* long_form;
        const char* short_form;
    };
    // The short form has no final period because it is placed inside parentheses in the short
    // unknown-dump message. An image without a known region drops that part together with its
    // punctuation.
    const Case cases[] = {
        {"minimal_lorom.sfc", "Its header reads \"ORRIN TEST MINIMAL\" v1.0 (North America).",
         "header \"ORRIN TEST MINIMAL\" v1.0, North America"},
        {"minimal_hirom.sfc", "Its header reads \"ORRIN TEST MINIMAL\" v1.0 (North America).",
         "header \"ORRIN TEST MINIMAL\" v1.0, North America"},
        {"header_id_japan_v2.sfc", "Its header reads \"GLIMMERFEN ID TEST\" v1.2 (Japan).",
         "header \"GLIMMERFEN ID TEST\" v1.2, Japan"},
        {"header_id_no_region.sfc", "Its header reads \"GLIMMERFEN ID TEST\" v1.0.",
         "header \"GLIMMERFEN ID TEST\" v1.0"},
        // Two headers scoring alike: the one at $7FC0 is described.
        {"header_id_twin.sfc", "Its header reads \"GLIMMERFEN ID TEST\" v1.0 (North America).",
         "header \"GLIMMERFEN ID TEST\" v1.0, North America"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rom);
        const Bytes image = test_rom(c.rom);
        // At 64 KiB both header places, $7FC0 and $FFC0, lie inside the image.
        ASSERT_EQ(image.size(), 0x10000u);
        char text[320];
        ASSERT_TRUE(romid_describe_header(image.data(), image.size(), text, sizeof text));
        EXPECT_STREQ(text, c.long_form);
        ASSERT_TRUE(romid_describe_header_ex(image.data(), image.size(), true, text, sizeof text));
        EXPECT_STREQ(text, c.short_form);
    }
    const Bytes twin = test_rom("header_id_twin.sfc");
    // The equal scores prove that the twin image really is a tie, so its description above depends
    // on the tie rule. An offset beyond the image scores -1.
    EXPECT_EQ(romid_score_header(twin.data(), twin.size(), 0x7FC0), 9);
    EXPECT_EQ(romid_score_header(twin.data(), twin.size(), 0xFFC0), 9);
    EXPECT_EQ(romid_score_header(twin.data(), twin.size(), 0x407FC0), -1);
}

TEST(RomHeader, PatchedAndImplausibleImages) {
    Bytes patched = test_rom("minimal_lorom.sfc");
    // Changes one byte far from the header at 0x7FC0, so title, version and region still read the
    // same. The byte sum moves by less than 256 and not by zero, so the 16-bit checksum must
    // differ.
    patched[0x100] ^= 0x5A;
    char text[320];
    ASSERT_TRUE(romid_describe_header(patched.data(), patched.size(), text, sizeof text));
    EXPECT_STREQ(text, "Its header reads \"ORRIN TEST MINIMAL\" v1.0 (North America), but its "
                       "checksum no longer matches, so it has been patched or is a bad dump.");
    ASSERT_TRUE(romid_describe_header_ex(patched.data(), patched.size(), true, text, sizeof text));
    EXPECT_STREQ(text, "header \"ORRIN TEST MINIMAL\" v1.0, North America, checksum mismatch");

    // A double quote and a control byte in the title show as blanks.
    Bytes quoted = test_rom("minimal_lorom.sfc");
    quoted[0x7FC0 + 6] = '"';
    quoted[0x7FC0 + 12] = 0x07;
    ASSERT_TRUE(romid_describe_header_ex(quoted.data(), quoted.size(), true, text, sizeof text));
    EXPECT_STREQ(text, "header \"ORRIN  EST M NIMAL\" v1.0, North America, checksum mismatch");

    // Nothing plausible: no description, and an empty output.
    const Bytes random = noise(0x10000, 13);
    // Old text is put in first, so the empty result below shows that the function clears its
    // output when it fails.
    std::snprintf(text, sizeof text, "stale");
    EXPECT_FALSE(romid_describe_header(random.data(), random.size(), text, sizeof text));
    EXPECT_STREQ(text, "");
    EXPECT_FALSE(romid_describe_header(nullptr, 0, text, sizeof text));
}

// Images whose size is no power of two count their upper part again until one is filled.
TEST(RomHeader, ChecksumFillsToAPowerOfTwo) {
    // Covers exact powers of two and sizes between them. For 3 bytes a, b, c the power is 2 and
    // the remainder 1, so the sum is a + b + c + c. For 3 MiB the last 1 MiB is counted twice to
    // fill up 4 MiB.
    const size_t sizes[] = {1, 2, 3, 1027, 0x10000, 3 << 20};
    for (size_t size : sizes) {
        SCOPED_TRACE(size);
        const Bytes image = noise(size, static_cast<uint32_t>(size));
        size_t power = 1;
        while (power * 2 <= size)
            power *= 2;
        // 32 bits are enough: the largest case adds 4 MiB of bytes of at most 255, about 1.07
        // billion. The result is cut to 16 bits only at the end.
        uint32_t sum = 0;
        for (size_t i = 0; i < power; ++i)
            sum += image[i];
        // The size > power test is part of the loop condition, so for an exact power of two the
        // body never runs and the modulo by zero is never evaluated.
        for (size_t i = 0; size > power && i < power; ++i)
            sum += image[power + i % (size - power)];
        EXPECT_EQ(romid_header_checksum(image.data(), image.size()), static_cast<uint16_t>(sum));
    }
    EXPECT_EQ(romid_header_checksum(nullptr, 0), 0);
}

namespace {
// Entry i of captions and entry i of texts belong to the same box.
struct BoxLog {
    std::vector<std::string> captions, texts;
};
// The dialog callbacks are plain functions without a context argument, so the recorder reaches its
// log through this pointer. It is valid only while a DialogRecorder exists.
BoxLog* g_boxes;
void record_box(const char* caption, const char* text) {
    g_boxes->captions.push_back(caption);
    g_boxes->texts.push_back(text);
}
bool no_file(const OpenFileRequest*, char*, size_t) {
    return false;
}
const PlatformDialogs kRecordingDialogs = {no_file, record_box, nullptr};

// Installs the recording dialogs for the length of a scope. The log pointer is set before the
// installation, and the destructor takes the callbacks out before boxes is destroyed, so no box is
// recorded into a dead object.
struct DialogRecorder {
    BoxLog boxes;
    DialogRecorder() {
        g_boxes = &boxes;
        platform_dialogs_install(&kRecordingDialogs);
    }
    ~DialogRecorder() { platform_dialogs_install(nullptr); }
};
} // namespace

TEST(RomCheck, SelectionCallback) {
    const Dumps d;
    TempDir dir;
    write_file(dir.file("expected.sfc"), d.expected);
    write_file(dir.file("europe.sfc"), d.other);
    write_file(dir.file("empty.sfc"), Bytes{});
    // The empty string stands where the display name goes, and the messages then say "This game"
    // in its place, as wrong_long expects.
    RomCheckContext context = {d.expected_sha.c_str(), d.rows, 2, "", kHint};
    const std::string wrong_long = "This is Glimmerfen (Europe). This game needs " + d.needed +
                                   ". That release runs at 50 Hz. " + kHint;
    DialogRecorder recorder;

    testing::internal::CaptureStderr();
    // A result of 1 lets the ROM run and 0 refuses it; the second argument is 1 for a path from
    // the command line. An accepted file prints nothing.
    EXPECT_EQ(romid_check_candidate(dir.file("expected.sfc").c_str(), 0, &context), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // From the command line a wrong ROM still runs, after a warning and without a box.
    const std::string europe = dir.file("europe.sfc");
    testing::internal::CaptureStderr();
    EXPECT_EQ(romid_check_candidate(europe.c_str(), 1, &context), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[Launcher] Wrong ROM: '" + europe + "'\n[Launcher] " + wrong_long +
                  "\n[Launcher] Warning: the ROM given on the command line is not verified\n");
    EXPECT_TRUE(recorder.boxes.texts.empty());

    // Chosen otherwise, it is refused with a box.
    testing::internal::CaptureStderr();
    EXPECT_EQ(romid_check_candidate(europe.c_str(), 0, &context), 0);
    // The text is dropped, but the capture must still be ended, since GoogleTest allows only one
    // stderr capture at a time.
    testing::internal::GetCapturedStderr();
    // An ASSERT, because the lines below index the first entry and would read past the end if no
    // box had been recorded.
    ASSERT_EQ(recorder.boxes.texts.size(), 1u);
    EXPECT_EQ(recorder.boxes.captions[0], "Wrong ROM");
    EXPECT_EQ(recorder.boxes.texts[0], wrong_long + "\n\nPlease select the correct ROM file.");

    // A cached path whose file is gone is refused without a box; an empty file gets one.
    const std::string gone = dir.file("gone.sfc");
    testing::internal::CaptureStderr();
    EXPECT_EQ(romid_check_candidate(gone.c_str(), 0, &context), 0);
    EXPECT_EQ(
        testing::internal::GetCapturedStderr(),
        "[Launcher] ROM unreadable: '" + gone +
            "'\n[Launcher] This file could not be read. It may have been moved or deleted.\n");
    // The count is still 1, the box from the wrong ROM before. The missing file and the empty one
    // share the unreadable verdict, so the callback has to tell them apart by more than the
    // verdict.
    EXPECT_EQ(recorder.boxes.texts.size(), 1u);
    testing::internal::CaptureStderr();
    EXPECT_EQ(romid_check_candidate(dir.file("empty.sfc").c_str(), 0, &context), 0);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(recorder.boxes.texts.size(), 2u);
    EXPECT_EQ(recorder.boxes.captions[1], "ROM unreadable");

    // Without a context nothing is checked.
    EXPECT_EQ(romid_check_candidate(gone.c_str(), 0, nullptr), 1);
}
