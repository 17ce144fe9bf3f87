// Whether a file the user chose is the one dump of the game this build supports: the file is
// read whole, a copier header dropped, SHA-256, SHA-1 and CRC-32 compared with the title's
// expected SHA-256 and a table of known dumps, archives recognised, and the cartridge's
// internal header described, with a verdict and a message written for the user.
//
// Reentrant: nothing here keeps state.  Part of the library both programs link.
#pragma once

#include <cstddef>
#include <cstdint>

enum RomVerdict : int {
    ROM_VERDICT_ACCEPTED = 0,   // the expected dump, or nothing is expected
    ROM_VERDICT_WRONG_DUMP = 1, // another known dump
    ROM_VERDICT_UNKNOWN = 2,    // no known dump
    ROM_VERDICT_ARCHIVE = 3,    // an archive, not a ROM
    ROM_VERDICT_UNREADABLE = 4, // unreadable or empty
};

// One row of the caller's known-dump table.  Null or empty fields are not named by the row.
struct RomKnownDump {
    const char* name;   // shown as "This is <name>."
    const char* sha256; // 64 hex digits
    const char* sha1;   // 40 hex digits
    const char* crc32;  // 8 hex digits
    const char* note;   // a sentence behind the long wrong-dump message
};

// The result of a check.  The hex fields stay empty for an empty or unreadable file.
struct RomIdentity {
    int verdict;
    const char* archive_kind; // "ZIP", "7-Zip", "RAR", "gzip" or null
    int matched_index;        // the matching known-dump row, -1 for none
    char sha256_hex[65];      // lower case
    char sha1_hex[41];        // lower case
    char crc32_hex[9];        // "%08X"
};

// The user data of romid_check_candidate.
struct RomCheckContext {
    const char* expected_sha256; // null or empty: every candidate is accepted unread
    const RomKnownDump* known_dumps;
    int known_dump_count;
    const char* display_name; // null or empty: "This game"
    const char* hint;         // behind the long messages; may be null
};

// "ROM verified", "Wrong ROM", "ROM not recognized", "Archive, not a ROM", "ROM unreadable":
// the log label and box caption of a verdict; "" for other values.
const char* romid_verdict_caption(int verdict);

// Checks a file.  A display name selects sentences for the player (long form); null selects
// short technical texts.  The identity and the message may each be null.  With no expected
// SHA-256 the file is accepted without being opened.  A file over 2 GiB is unreadable.
RomVerdict romid_classify_file(const char* path, const RomKnownDump* known_dumps,
                               int known_dump_count, const char* expected_sha256,
                               const char* display_name, const char* hint, RomIdentity* identity,
                               char* message, size_t message_capacity);

// The same check on an image in memory.
RomVerdict romid_classify_image(const uint8_t* data, size_t size, const RomKnownDump* known_dumps,
                                int known_dump_count, const char* expected_sha256,
                                const char* display_name, const char* hint, RomIdentity* identity,
                                char* message, size_t message_capacity);

// The first row whose SHA-256 is named and equals the text without regard to case; -1 for
// none, for null rows or a null text.
int romid_find_dump_by_sha256(const RomKnownDump* rows, int count, const char* sha256);

// Bytes as lower-case hexadecimal digits, NUL-terminated (2 * count + 1 bytes).
void romid_hex_lower(const uint8_t* bytes, size_t count, char* out);

// The kind of archive the whole file starts like ("ZIP", "7-Zip", "RAR", "gzip"), or null.
const char* romid_archive_kind(const uint8_t* data, size_t size);

// Every hash the row names equals the computed one (without regard to case), and the row
// names at least one.  A named hash whose computed text is null fails.
bool romid_dump_matches(const RomKnownDump* row, const char* sha256_hex, const char* sha1_hex,
                        const char* crc32_hex);

// Describes the internal header (title, version, region, checksum state).  False, with an
// empty output, when no candidate location scores 6 or the image or output is missing.
bool romid_describe_header_ex(const uint8_t* image, size_t size, bool short_form, char* out,
                              size_t capacity);
bool romid_describe_header(const uint8_t* image, size_t size, char* out, size_t capacity);

// The 0-9 plausibility score of a header at 0x7FC0, 0xFFC0, 0x40FFC0 or 0x407FC0; -1 when
// the image ends before location + 64.
int romid_score_header(const uint8_t* image, size_t size, uint32_t location);

// The 16-bit sum of the image, filled to the next power of two by repeating its upper part.
uint16_t romid_header_checksum(const uint8_t* image, size_t size);

// The ROM-selection check (1 accept, 0 refuse) over a RomCheckContext.  A command-line
// candidate is accepted even when wrong, after a warning; any other wrong candidate is
// refused with a warning box, except a path that no longer exists.
int romid_check_candidate(const char* path, int from_command_line, void* context);
