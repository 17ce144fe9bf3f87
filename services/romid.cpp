/*
 * Decides whether a file is the ROM that is wanted and words the answer for the player.
 * romid_check_candidate passes a path to romid_classify_file, which reads it into memory for
 * romid_classify_image; that one hashes the image, looks it up among the known dumps and chooses
 * the verdict. For an image in no row, the cartridge header is located by scoring several offsets
 * and quoted in the message. Messages are built from successive text_appendf calls, so each buffer
 * is made an empty string first. A non-null display name selects the long wording throughout.
 */
#include "services/romid.h"

#include "platform/dialogs.h"
#include "platform/paths.h"
#include "services/hashes.h"
#include "services/text.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// Indexed by the region byte at header offset 0x19; the order must not change.
const char* const kRegionNames[18] = {
    "Japan",     "North America", "Europe",        "Sweden",  "Finland", "Denmark",
    "France",    "Netherlands",   "Spain",         "Germany", "Italy",   "China",
    "Indonesia", "South Korea",   "International", "Canada",  "Brazil",  "Australia"};

// Offsets into the image without a copier header. The order matters when scores are equal, as the
// earliest location is then kept.
const uint32_t kHeaderLocations[4] = {0x7FC0, 0xFFC0, 0x40FFC0, 0x407FC0};

bool named(const char* text) {
    return text && *text;
}

// The matched index needs its own value, because 0 is the first row of the table and not the
// absence of a match.
void reset_identity(RomIdentity* identity) {
    std::memset(identity, 0, sizeof *identity);
    identity->matched_index = -1;
}

// Low byte first whatever the host's byte order: the bytes 34 12 give 0x1234.
uint16_t load_le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// The common exit of romid_classify_file for files that cannot be read. It clears the whole
// identity, so a reused one keeps no hashes from an earlier file.
RomVerdict unreadable(RomIdentity* identity, bool long_form, char* message, size_t capacity) {
    if (identity) {
        reset_identity(identity);
        identity->verdict = ROM_VERDICT_UNREADABLE;
    }
    if (message && capacity > 0) {
        message[0] = '\0';
        text_appendf(message, capacity, "%s",
                     long_form ? "This file could not be read. It may have been moved or deleted."
                               : "Cannot read this file.");
    }
    return ROM_VERDICT_UNREADABLE;
}
} // namespace

// out needs 2 * count + 1 bytes, so 65 for a SHA-256 digest. The high half of each byte comes
// first: 0x3F becomes 3f.
void romid_hex_lower(const uint8_t* bytes, size_t count, char* out) {
    static const char kDigits[] = "0123456789abcdef";
    for (size_t i = 0; i < count; ++i) {
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 0x0F];
    }
    out[2 * count] = '\0';
}

// Each size test stands before the bytes it covers are read, so short input returns null. The
// names are string literals, so an identity can keep the pointer after the file data is freed.
const char* romid_archive_kind(const uint8_t* data, size_t size) {
    if (size >= 4 && data[0] == 'P' && data[1] == 'K' &&
        ((data[2] == 3 && data[3] == 4) || (data[2] == 5 && data[3] == 6) ||
         (data[2] == 7 && data[3] == 8)))
        return "ZIP";
    if (size >= 6 && std::memcmp(data, "\x37\x7A\xBC\xAF\x27\x1C", 6) == 0) return "7-Zip";
    if (size >= 6 && std::memcmp(data, "Rar!\x1A\x07", 6) == 0) return "RAR";
    if (size >= 2 && data[0] == 0x1F && data[1] == 0x8B) return "gzip";
    return nullptr;
}


const char* romid_verdict_caption(int verdict) {
    switch (verdict) {
    case ROM_VERDICT_ACCEPTED: return "ROM verified";
    case ROM_VERDICT_WRONG_DUMP: return "Wrong ROM";
    case ROM_VERDICT_UNKNOWN: return "ROM not recognized";
    case ROM_VERDICT_ARCHIVE: return "Archive, not a ROM";
    case ROM_VERDICT_UNREADABLE: return "ROM unreadable";
    default: return "";
    }
}

// Ignores letter case, and passes over rows without a SHA-256 so that an empty one cannot match an
// empty argument.
int romid_find_dump_by_sha256(const RomKnownDump* rows, int count, const char* sha256) {
    if (!rows || !sha256) return -1;
    for (int i = 0; i < count; ++i) {
        if (named(rows[i].sha256) && text_equal_nocase(rows[i].sha256, sha256)) return i;
    }
    return -1;
}

// Each hash the row gives must agree, and those it leaves out are ignored. A row with only a
// CRC-32 matches on that alone, while one whose SHA-1 agrees but whose CRC-32 differs does not
// match. A row without hashes matches nothing, which is what any records.
bool romid_dump_matches(const RomKnownDump* row, const char* sha256_hex, const char* sha1_hex,
                        const char* crc32_hex) {
    if (!row) return false;
    const char* const expected[3] = {row->sha256, row->sha1, row->crc32};
    const char* const computed[3] = {sha256_hex, sha1_hex, crc32_hex};
    bool any = false;
    for (int i = 0; i < 3; ++i) {
        if (!named(expected[i])) continue;
        if (!computed[i] || !text_equal_nocase(expected[i], computed[i])) return false;
        any = true;
    }
    return any;
}

RomVerdict romid_classify_file(const char* path, const RomKnownDump* known_dumps,
                               int known_dump_count, const char* expected_sha256,
                               const char* display_name, const char* hint, RomIdentity* identity,
                               char* message, size_t message_capacity) {
    const bool long_form = display_name != nullptr;
    // Without an expected hash there is nothing to compare, so the file is accepted without being
    // opened and the identity holds no hashes.
    if (!named(expected_sha256)) {
        if (identity) reset_identity(identity);
        if (message && message_capacity > 0) message[0] = '\0';
        return ROM_VERDICT_ACCEPTED;
    }
    std::FILE* f = named(path) ? std::fopen(path, "rb") : nullptr;
    if (!f) return unreadable(identity, long_form, message, message_capacity);
    // Stays -1 when the seek fails, which the size check below then refuses.
    off_t size = -1;
    if (fseeko(f, 0, SEEK_END) == 0) size = ftello(f);
    // Sizes are 32-bit signed counts; a larger file is refused rather than read cut short.
    if (size < 0 || size > INT32_MAX || fseeko(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        return unreadable(identity, long_form, message, message_capacity);
    }
    uint8_t* data = nullptr;
    // An empty file goes on with null data and size 0, so romid_classify_image can report it as
    // empty rather than as unreadable.
    if (size > 0) {
        data = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size)));
        if (!data ||
            std::fread(data, 1, static_cast<size_t>(size), f) != static_cast<size_t>(size)) {
            std::free(data);
            std::fclose(f);
            return unreadable(identity, long_form, message, message_capacity);
        }
    }
    std::fclose(f);
    const RomVerdict verdict = romid_classify_image(data, static_cast<size_t>(size), known_dumps,
                                                    known_dump_count, expected_sha256, display_name,
                                                    hint, identity, message, message_capacity);
    // The identity holds copies of the hashes and no pointer into this buffer, so it outlives the
    // data.
    std::free(data);
    return verdict;
}

// The order of the checks decides the verdict: the expected hash first, then a known but different
// dump, then an archive, and last an unknown file. All hashes are taken after a copier header has
// been removed, so a dump gives the same result with or without one.
RomVerdict romid_classify_image(const uint8_t* data, size_t size, const RomKnownDump* known_dumps,
                                int known_dump_count, const char* expected_sha256,
                                const char* display_name, const char* hint, RomIdentity* identity,
                                char* message, size_t message_capacity) {
    // Stands in when the caller wants no identity, as the hashes are needed for the comparison in
    // either case.
    RomIdentity local;
    RomIdentity* id = identity ? identity : &local;
    reset_identity(id);
    const bool has_message = message && message_capacity > 0;
    if (has_message) message[0] = '\0';
    const bool long_form = display_name != nullptr;

    if (!data || size == 0) {
        id->verdict = ROM_VERDICT_UNREADABLE;
        if (has_message)
            text_appendf(message, message_capacity, "%s",
                         long_form ? "This file is empty."
                                   : "Cannot read this file (it is empty).");
        return ROM_VERDICT_UNREADABLE;
    }

    // A copier's 512-byte header sits in front of whole kilobytes.
    const uint8_t* rom = data;
    size_t rom_size = size;
    // Tests for a remainder of 512 after division by 1024: 1049088 bytes leave 512, so the ROM is
    // the last 1048576 bytes.
    if ((size & 0x3FF) == 0x200) {
        rom += 512;
        rom_size -= 512;
    }
    uint8_t digest[32];
    sha256_digest(rom, rom_size, digest);
    romid_hex_lower(digest, 32, id->sha256_hex);
    // SHA-1 fills only the first 20 bytes of the shared buffer, so the SHA-256 text must have been
    // made before this.
    sha1_digest(rom, rom_size, digest);
    romid_hex_lower(digest, 20, id->sha1_hex);
    // Upper case here and lower case for the SHA texts makes no difference to the lookup, which
    // ignores case.
    std::snprintf(id->crc32_hex, sizeof id->crc32_hex, "%08X",
                  static_cast<unsigned>(crc32_compute(rom, rom_size)));

    // The first matching row, unless a later one is the expected dump itself.
    int matched = -1;
    for (int i = 0; known_dumps && i < known_dump_count; ++i) {
        if (!romid_dump_matches(&known_dumps[i], id->sha256_hex, id->sha1_hex, id->crc32_hex))
            continue;
        // Two rows can both match when one gives only a weaker hash; preferring the row with the
        // expected SHA-256 makes matched_index point to the wanted dump.
        if (matched < 0 || (named(known_dumps[i].sha256) && named(expected_sha256) &&
                            text_equal_nocase(known_dumps[i].sha256, expected_sha256)))
            matched = i;
    }
    id->matched_index = matched;

    // The expected dump is accepted whatever its first bytes look like.
    if (!named(expected_sha256) || text_equal_nocase(id->sha256_hex, expected_sha256)) {
        // Also reached without an expected hash. Unlike romid_classify_file in that case, this
        // function has by then filled in the hashes and the matched row.
        id->verdict = ROM_VERDICT_ACCEPTED;
        return ROM_VERDICT_ACCEPTED;
    }

    if (matched < 0) {
        // Looks at data and not rom, because an archive's signature is at the very start of the
        // file, even if its size happens to look like one with a copier header.
        if (const char* kind = romid_archive_kind(data, size)) {
            id->verdict = ROM_VERDICT_ARCHIVE;
            id->archive_kind = kind;
            if (has_message) {
                if (long_form)
                    text_appendf(message, message_capacity,
                                 "This is a %s archive, not a ROM. Extract it first, then select "
                                 "the .sfc or .smc file that was inside.",
                                 kind);
                else
                    text_appendf(message, message_capacity,
                                 "This is a %s archive: extract the ROM from it first.", kind);
            }
            return ROM_VERDICT_ARCHIVE;
        }
    }

    const RomVerdict verdict = matched >= 0 ? ROM_VERDICT_WRONG_DUMP : ROM_VERDICT_UNKNOWN;
    id->verdict = verdict;
    // The verdict and identity are complete at this point; the rest only writes text.
    if (!has_message) return verdict;

    // The expected hash may have no row, or a row without a name; the message then uses a general
    // phrase and still gives the hash.
    const int needed_row =
        romid_find_dump_by_sha256(known_dumps, known_dump_count, expected_sha256);
    const char* needed_name = needed_row >= 0 && named(known_dumps[needed_row].name)
                                  ? known_dumps[needed_row].name
                                  : "the original ROM";
    char needed[256] = "";
    text_appendf(needed, sizeof needed, "%s (SHA-256 %s)", needed_name, expected_sha256);

    if (verdict == ROM_VERDICT_WRONG_DUMP) {
        const RomKnownDump& row = known_dumps[matched];
        const char* dump_name = named(row.name) ? row.name : "a different ROM";
        // The short wording ends here, so only the long one carries the row's note and the
        // caller's hint.
        if (!long_form) {
            text_appendf(message, message_capacity, "Wrong ROM: this is %s. Select %s.", dump_name,
                         needed);
            return verdict;
        }
        text_appendf(message, message_capacity, "This is %s. %s needs %s.", dump_name, display_name,
                     needed);
        if (named(row.note)) text_appendf(message, message_capacity, " %s", row.note);
    } else {
        // The header is described only as a help to the player and does not affect the verdict. If
        // none is convincing, its part of the message is left out.
        char header[320];
        const bool described =
            romid_describe_header_ex(rom, rom_size, !long_form, header, sizeof header);
        if (!long_form) {
            text_appendf(message, message_capacity, "Not a known dump");
            if (described) text_appendf(message, message_capacity, " (%s)", header);
            text_appendf(message, message_capacity, ". Select %s.", needed);
            return verdict;
        }
        if (described) text_appendf(message, message_capacity, "%s ", header);
        text_appendf(message, message_capacity,
                     "This file does not match any known dump (its SHA-256 is %s). It may be "
                     "another revision or region, a hack, a translation or a bad dump. %s needs "
                     "%s.",
                     id->sha256_hex, display_name, needed);
    }
    if (named(hint)) text_appendf(message, message_capacity, " %s", hint);
    return verdict;
}

// Rates how much the 64 bytes at location look like a cartridge header, from 0 to 9 points, or -1
// when they do not fit in the image. The checks only add points, so a damaged header can still be
// found.
int romid_score_header(const uint8_t* image, size_t size, uint32_t location) {
    if (!image || size < static_cast<size_t>(location) + 64) return -1;
    const uint8_t* h = image + location;
    int score = 0;
    // Checksum and complement are each other's inverse, for example 0x1234 and 0xEDCB, so their
    // XOR has all bits set.
    if ((load_le16(h + 0x1C) ^ load_le16(h + 0x1E)) == 0xFFFF) score += 4;
    const uint8_t mode = h[0x15];
    const uint8_t speed_map = mode & 0x0F;
    const bool high = (location & 0xFFFF) == 0xFFC0;
    // The map mode must suit the location: a low digit of 1 or 5 counts only at the addresses
    // ending in FFC0, and 0, 2 or 3 only at the others. Bit 4 is not tested, so 0x21 and 0x31 are
    // treated alike.
    if ((mode & 0xE0) == 0x20 && (high ? (speed_map == 1 || speed_map == 5)
                                       : (speed_map == 0 || speed_map == 2 || speed_map == 3)))
        score += 2;
    // Two of the 21 title bytes may be odd. The upper range lets titles in half-width katakana
    // count as text.
    int printable = 0;
    for (int i = 0; i < 21; ++i) {
        const uint8_t c = h[i];
        if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xDF)) ++printable;
    }
    if (printable >= 19) score += 2;
    // The reset vector of the console's processor. Cartridge ROM is mapped in the upper half of
    // bank 0, so a start address below 0x8000 is unlikely.
    if (load_le16(h + 0x3C) >= 0x8000) score += 1;
    return score;
}

// Adds up the image as if it filled a power of two, and keeps the low 16 bits. An image of 3 MiB
// counts its first 2 MiB once and the remaining 1 MiB twice.
uint16_t romid_header_checksum(const uint8_t* image, size_t size) {
    if (!image || size == 0) return 0;
    size_t power = 1;
    // Ends at the largest power of two not above size; comparing with half the size keeps the
    // doubling from overflowing.
    while (power <= size / 2)
        power *= 2;
    // May wrap on large images without harm, since wrapping at 32 bits leaves the low 16 bits
    // correct.
    uint32_t sum = 0;
    for (size_t i = 0; i < power; ++i)
        sum += image[i];
    if (size > power) {
        // The part above the power of two, repeated until it fills another power of two.
        const size_t rest = size - power;
        uint32_t rest_sum = 0;
        for (size_t i = 0; i < rest; ++i)
            rest_sum += image[power + i];
        // Whole copies first, then the start of one more: with 7 bytes, power is 4 and rest is 3,
        // so bytes 4 to 6 count once and byte 4 once again.
        sum += rest_sum * static_cast<uint32_t>(power / rest);
        for (size_t i = 0; i < power % rest; ++i)
            sum += image[power + i];
    }
    return static_cast<uint16_t>(sum);
}

// Returns false with an empty out when no location is convincing, so the caller can leave the
// description away.
bool romid_describe_header_ex(const uint8_t* image, size_t size, bool short_form, char* out,
                              size_t capacity) {
    if (out && capacity > 0) out[0] = '\0';
    if (!image || !out || capacity == 0) return false;
    int best = -1;
    uint32_t location = 0;
    for (uint32_t candidate : kHeaderLocations) {
        const int score = romid_score_header(image, size, candidate);
        if (score > best) {
            best = score;
            location = candidate;
        }
    }
    // The other checks give at most 5 points together, so 6 requires the checksum pair to be
    // complementary and either the map mode or the title to fit as well.
    if (best < 6) return false;

    const uint8_t* h = image + location;
    char title[22];
    for (int i = 0; i < 21; ++i) {
        const uint8_t c = h[i];
        // A quotation mark is blanked because the title is printed between quotation marks.
        // Katakana bytes become spaces too, so such a title may end up empty after the trimming.
        title[i] = (c < 0x20 || c > 0x7E || c == '"') ? ' ' : static_cast<char>(c);
    }
    int length = 21;
    while (length > 0 && title[length - 1] == ' ')
        --length;
    title[length] = '\0';
    const unsigned version = h[0x1B];
    // Codes from 18 on have no name, and the region is then left out of the text.
    const char* region = h[0x19] < 18 ? kRegionNames[h[0x19]] : nullptr;
    const uint16_t complement = load_le16(h + 0x1C), checksum = load_le16(h + 0x1E);
    // A changed image whose header was left alone fails the second test. The stored pair does not
    // disturb the sum: its four bytes add up to 510 whenever the two values are complementary.
    const bool checksum_good =
        (complement ^ checksum) == 0xFFFF && checksum == romid_header_checksum(image, size);

    if (short_form) {
        text_appendf(out, capacity, "header \"%s\" v1.%u", title, version);
        if (region) text_appendf(out, capacity, ", %s", region);
        if (!checksum_good) text_appendf(out, capacity, ", checksum mismatch");
    } else {
        text_appendf(out, capacity, "Its header reads \"%s\" v1.%u", title, version);
        if (region) text_appendf(out, capacity, " (%s)", region);
        text_appendf(out, capacity, "%s",
                     checksum_good ? "."
                                   : ", but its checksum no longer matches, so it has been "
                                     "patched or is a bad dump.");
    }
    return true;
}

bool romid_describe_header(const uint8_t* image, size_t size, char* out, size_t capacity) {
    return romid_describe_header_ex(image, size, false, out, capacity);
}

// Returns 1 to use the path and 0 to refuse it. A null context stands for no expected hash, so any
// path is then accepted.
int romid_check_candidate(const char* path, int from_command_line, void* context) {
    static const RomCheckContext kNoCheck = {};
    const RomCheckContext* check =
        context ? static_cast<const RomCheckContext*>(context) : &kNoCheck;
    // Never null from here on, so romid_classify_file uses the long wording.
    const char* display_name = named(check->display_name) ? check->display_name : "This game";
    char message[1536];
    const RomVerdict verdict = romid_classify_file(
        path, check->known_dumps, check->known_dump_count, check->expected_sha256, display_name,
        check->hint, nullptr, message, sizeof message);
    if (verdict == ROM_VERDICT_ACCEPTED) return 1;

    const char* caption = romid_verdict_caption(verdict);
    std::fprintf(stderr, "[Launcher] %s: '%s'\n[Launcher] %s\n", caption, path ? path : "",
                 message);
    // A path from the command line is used in spite of any verdict; the user gets the reason and a
    // warning on stderr but no box.
    if (from_command_line) {
        std::fprintf(stderr, "[Launcher] Warning: the ROM given on the command line is not "
                             "verified\n");
        return 1;
    }
    // A cached path whose file is gone is dropped without a box.
    if (verdict != ROM_VERDICT_UNREADABLE || file_exists(path)) {
        // Large enough for the 1699 characters the format lets through and the closing sentence.
        char text[1700 + 64];
        std::snprintf(text, sizeof text, "%.1699s\n\nPlease select the correct ROM file.", message);
        platform_warning_box(caption, text);
    }
    return 0;
}
