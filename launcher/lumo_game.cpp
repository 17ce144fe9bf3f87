/*
 * Takes a chosen game file, works out which dump it is and words the result for the user.
 * Selecting a path clears what was known of the former file, then hashes the new one and weighs it
 * against the host's expected hashes and known-dump rows; disc media skip that hashing and go to
 * the disc functions. Status, message, hash texts and match flags are left in the model, and the
 * text and query functions further down only read them, so their answers describe the last
 * selection.
 */
#include "launcher/lumo_game.h"

#include "launcher/lumo_discs.h"
#include "launcher/lumo_model.h"
#include "services/hashes.h"
#include "services/romid.h"
#include "services/text.h"

#include <sys/stat.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
constexpr const char* kNotOpened = "This file could not be opened. It may have been moved or deleted.";
constexpr const char* kSbiFirst =
    "Select a supported disc first, then select its matching SBI file.";

const char* noun(const LumoModel* m) {
    return m->host.media_noun && m->host.media_noun[0] ? m->host.media_noun : "ROM";
}

const char* title_or_default(const LumoModel* m) {
    return m->host.title && m->host.title[0] ? m->host.title : "This game";
}

bool filled(const char* text) { return text && text[0]; }

// Both the table and a positive count are needed, so after a true result element 0 may be read.
bool has_sha256(const LumoModel* m) {
    return m->host.expected_sha256 && m->host.expected_sha256_count > 0;
}

bool has_sha1(const LumoModel* m) {
    return m->host.expected_sha1 && m->host.expected_sha1_count > 0;
}

// A known-dump row against the data's hashes: every filled field agrees, one at least.
bool dump_matches(const LumoKnownDump& row, const LumoModel* m) {
    // The hash texts come from the model, so identification has to write them there before it asks
    // about any row.
    const RomKnownDump same = {row.name, row.sha256, row.sha1, row.crc32, row.note};
    return romid_dump_matches(&same, m->game_sha256, m->game_sha1, m->game_crc32);
}

// Adds to the message after a space, so the message must already be written.
void append_help(LumoModel* m) {
    if (filled(m->host.rom_help))
        text_appendf(m->game_message, sizeof m->game_message, " %s", m->host.rom_help);
}

} // namespace

uint32_t lumo_crc32(const void* data, size_t length) { return crc32_compute(data, length); }
void lumo_sha1(const void* data, size_t length, uint8_t out[20]) { sha1_digest(data, length, out); }
void lumo_sha256(const void* data, size_t length, uint8_t out[32]) {
    sha256_digest(data, length, out);
}
// 20 bytes make 40 digits, and the terminator makes 41.
void lumo_hex20(const uint8_t digest[20], char out[41]) { romid_hex_lower(digest, 20, out); }

// Both separators count, so "C:\roms/a.bin" gives "a.bin" and a path ending in a separator gives
// "". The result points into the caller's string and lives as long as it does.
const char* lumo_path_file_name(const char* path) {
    if (!path) return "";
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    return name;
}

// The file is really opened, so one that exists but may not be read also gives false. The length
// is optional and is written only on success.
bool lumo_file_length(const char* path, uint64_t* length) {
    if (!filled(path)) return false;
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    struct stat st {};
    const bool ok = fstat(fileno(f), &st) == 0 && st.st_size >= 0;
    std::fclose(f);
    if (ok && length) *length = static_cast<uint64_t>(st.st_size);
    return ok;
}

// On success the caller owns the buffer and releases it with free. The size is held against the
// limit before anything is allocated, and an empty file is a success with length 0.
bool lumo_read_file(const char* path, uint8_t** data, size_t* length, uint64_t limit) {
    if (!data || !length || !filled(path)) return false;
    *data = nullptr;
    *length = 0;
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    struct stat st {};
    if (fstat(fileno(f), &st) != 0 || st.st_size < 0 ||
        static_cast<uint64_t>(st.st_size) > limit) {
        std::fclose(f);
        return false;
    }
    const size_t size = static_cast<size_t>(st.st_size);
    // Asks for at least one byte, since malloc(0) may return null and an empty file would then
    // look like a failure. A file that yields fewer bytes than its stated size is refused.
    auto* buffer = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    const bool ok = buffer && std::fread(buffer, 1, size, f) == size;
    std::fclose(f);
    if (!ok) {
        std::free(buffer);
        return false;
    }
    *data = buffer;
    *length = size;
    return true;
}

// Sets the status on each path past the first check, which the selection code relies on. The name
// is written only on a match, so the caller must have emptied it beforehand.
void lumo_game_identify(LumoModel* m, const uint8_t* data, size_t length) {
    if (!m || (!data && length)) return;
    const LumoHostDesc& h = m->host;
    // A file 512 bytes past a multiple of 1024 is hashed without its first 512 bytes: of 524800
    // bytes, the last 524288 count.
    size_t skip = length % 1024 == 512 ? 512 : 0;
    // An iNES file loses its 16-byte header instead, whatever its length suggested: 40976 bytes
    // leave 40960. The length test comes first, so the comparison cannot read past the data.
    if (length > 16 && std::memcmp(data, "NES\x1A", 4) == 0) skip = 16;
    const uint8_t* d = data ? data + skip : reinterpret_cast<const uint8_t*>("");
    const size_t n = length - skip;

    const uint32_t crc = lumo_crc32(d, n);
    uint8_t sha256[32];
    uint8_t sha1[20];
    lumo_sha256(d, n, sha256);
    lumo_sha1(d, n, sha1);
    // These texts must be in place before the loops below, which compare SHA-1 and the known-dump
    // rows through them.
    romid_hex_lower(sha256, 32, m->game_sha256);
    lumo_hex20(sha1, m->game_sha1);
    std::snprintf(m->game_crc32, sizeof m->game_crc32, "%08X", crc);

    m->crc_matched = h.has_expected_crc32 && h.expected_crc32 == crc;
    m->sha256_matched = 0;
    // One agreeing entry is enough, and the table test in the condition keeps a null table from
    // being read.
    for (uint64_t i = 0; has_sha256(m) && i < h.expected_sha256_count; ++i)
        m->sha256_matched |= std::memcmp(h.expected_sha256[i], sha256, 32) == 0;
    m->sha1_matched = 0;
    for (uint64_t i = 0; has_sha1(m) && i < h.expected_sha1_count; ++i)
        m->sha1_matched |= filled(h.expected_sha1[i]) && text_equal_nocase(h.expected_sha1[i], m->game_sha1);

    const LumoKnownDump* taken = nullptr;
    // The first matching row stands unless a later one is preferred and it was not. For matches
    // that are plain, preferred, preferred, the second is taken.
    for (int32_t i = 0; i < h.known_dump_count; ++i) {
        const LumoKnownDump& row = h.known_dumps[i];
        if (!dump_matches(row, m)) continue;
        if (!taken || (row.preferred && !taken->preferred)) taken = &row;
    }
    if (taken) text_copy_utf8(m->identified_name, sizeof m->identified_name, taken->name ? taken->name : "");

    // Each kind of hash the host supplies has to agree: a matching CRC32 does not verify a file
    // whose SHA-256 is absent from a supplied list. With no hashes supplied, expected turns false
    // and the decision passes to the rows.
    bool expected = true;
    bool verified = false;
    if (h.has_expected_crc32)
        verified = m->crc_matched && (!has_sha256(m) || m->sha256_matched) && (!has_sha1(m) || m->sha1_matched);
    else if (has_sha256(m))
        verified = m->sha256_matched && (!has_sha1(m) || m->sha1_matched);
    else if (has_sha1(m))
        verified = m->sha1_matched;
    else
        expected = false;
    m->game_message[0] = '\0';
    // Agreement with the host's hashes settles it, even when the row taken is not a preferred one.
    if (verified) {
        m->game_status = kLumoGameVerified;
        return;
    }

    if (!taken) {
        // Stepping back by skip gives the file's first byte again, because an archive is
        // recognised from the whole file and not from the shortened data. A file that matched a
        // row is not tested.
        if (const char* kind = romid_archive_kind(d - skip, length)) {
            m->game_status = kLumoGameArchive;
            std::snprintf(m->game_message, sizeof m->game_message,
                          "This is a %s archive, not a %s. Extract it first, then select the %s "
                          "file that was inside.",
                          kind, noun(m), noun(m));
            append_help(m);
            return;
        }
    }
    // A preferred row is enough by itself, even where the expected hashes did not agree.
    if (taken && taken->preferred) {
        m->game_status = kLumoGameVerified;
        return;
    }
    // With neither hashes nor a preferred row there is nothing to measure against, so the file is
    // called not verified rather than wrong, even if a plain row named it.
    if (!expected && !lumo_has_preferred_dump(m)) {
        m->game_status = kLumoGameNotVerified;
        return;
    }
    char required[640];
    lumo_required_dump_text(m, required, sizeof required);
    if (taken) {
        m->game_status = kLumoGameWrongDump;
        std::snprintf(m->game_message, sizeof m->game_message, "This is %s. %s needs %s.",
                      filled(taken->name) ? taken->name : "a different ROM", title_or_default(m),
                      required);
        if (filled(taken->note))
            text_appendf(m->game_message, sizeof m->game_message, " %s", taken->note);
    } else {
        m->game_status = kLumoGameUnknown;
        char text[256] = {};
        // The host's own description is used only when the call succeeds and leaves some text. The
        // last byte is set to zero before the text is looked at, so a callback that filled the
        // buffer still gives a terminated string.
        if (h.describe_unknown_dump &&
            h.describe_unknown_dump(h.describe_unknown_dump_user, d, n, text, sizeof text) &&
            (text[sizeof text - 1] = '\0', text[0])) {
            std::snprintf(m->game_message, sizeof m->game_message,
                          "This file matches no known dump. %s %s needs %s.", text,
                          title_or_default(m), required);
        } else {
            std::snprintf(m->game_message, sizeof m->game_message,
                          "This file matches no known dump: it may be another revision or "
                          "region, a hack, a translation or a bad dump. %s needs %s.",
                          title_or_default(m), required);
        }
    }
    // Reached for wrong and unknown dumps; the archive case adds the help itself before it
    // returns.
    append_help(m);
}

void lumo_game_select(LumoModel* m, const char* path) {
    if (!m) return;
    const char* p = path ? path : "";
    // When the path was given from outside, only that same path may be selected again; null and
    // other paths, SBI files included, change nothing.
    if (m->game_path_given && (!path || std::strcmp(p, m->game_path) != 0)) return;
    // An SBI file does not become the game. It is attached to the disc already selected, and the
    // path the host hands back is then selected like any other. If attaching fails, the game stays
    // and the host's words remain in the job status.
    if (lumo_is_sbi_path(p)) {
        m->job_status[0] = '\0';
        if (m->game_selected && m->host.sbi_attach) {
            char result[512] = {};
            if (m->host.sbi_attach(m->game_path, p, result, sizeof result, m->job_status,
                                   sizeof m->job_status)) {
                // Terminated here because the next call reads the host's buffer as a string.
                result[sizeof result - 1] = '\0';
                lumo_game_select(m, result);
            }
        } else {
            text_copy_utf8(m->job_status, sizeof m->job_status, kSbiFirst);
        }
        return;
    }
    m->job_status[0] = '\0';
    // From here on, whatever was derived from the former file is emptied before the new one is
    // opened, so a file that fails to open cannot show old hashes, names or a patched path.
    m->game_selected = p[0] != '\0';
    text_copy_utf8(m->game_path, sizeof m->game_path, p);
    m->game_sha1[0] = '\0';
    m->patched_path[0] = '\0';
    m->patched_sha1[0] = '\0';
    text_copy_utf8(m->game_file_name, sizeof m->game_file_name,
                   m->game_selected ? lumo_path_file_name(m->game_path) : "(none)");
    m->game_size_text[0] = '\0';
    m->crc_matched = m->sha256_matched = m->sha1_matched = 0;
    m->game_status = kLumoGameUnchecked;
    m->game_sha256[0] = m->game_crc32[0] = m->identified_name[0] = m->game_message[0] = '\0';

    const bool disc = lumo_disc_media(m);
    if (m->game_selected) {
        uint64_t length = 0;
        const bool opened = lumo_file_length(m->game_path, &length);
        // 2097152 bytes read as "2.00 MB (16 Mbit)": 131072 bytes make one Mbit, and the
        // whole-number division drops any remainder.
        if (opened && length > 0)
            std::snprintf(m->game_size_text, sizeof m->game_size_text,
                          "%.2f MB (%" PRIu64 " Mbit)", static_cast<double>(length) / 1048576.0,
                          length / 131072);
        if (!disc) {
            uint8_t* data = nullptr;
            size_t size = 0;
            if (opened && length > 0) {
                if (lumo_read_file(m->game_path, &data, &size)) {
                    lumo_game_identify(m, data, size);
                    std::free(data);
                } else {
                    m->game_status = kLumoGameUnreadable;
                    text_copy_utf8(m->game_message, sizeof m->game_message,
                                   "This file could not be read.");
                }
            }
            // Still unchecked means that nothing was read: the file did not open or has no bytes.
            // Identification and a failed read both set another status.
            if (m->game_status == kLumoGameUnchecked) {
                m->game_status = kLumoGameUnreadable;
                text_copy_utf8(m->game_message, sizeof m->game_message,
                               opened ? "This file is empty." : kNotOpened);
            }
        }
    }
    if (!m->game_size_text[0]) std::snprintf(m->game_size_text, sizeof m->game_size_text, "--");
    lumo_discs_match_cached(m);
    lumo_disc_identify(m);
    // Has to follow identification, because the offer hangs on the CRC32 match and not on the
    // overall status.
    m->msu1_patch_offered = m->host.msu1_supported && filled(m->host.msu1_patch_path) &&
                            m->game_selected && m->crc_matched && !m->msu1_patch_done;
    if (m->host.needs_bios && m->host.bios_check_for_game) lumo_bios_check(m);
}

// An unchecked game counts as "not loaded" only when none is selected; a selected one falls
// through to the wording used for unknown dumps.
void lumo_game_status_text(const LumoModel* m, char* out, size_t size) {
    if (!out || size == 0) return;
    out[0] = '\0';
    if (!m) return;
    const char* n = noun(m);
    switch (m->game_status) {
    case kLumoGameVerified: std::snprintf(out, size, "%s verified", n); break;
    case kLumoGameNotVerified: std::snprintf(out, size, "%s not verified", n); break;
    case kLumoGameWrongDump: std::snprintf(out, size, "Wrong %s", n); break;
    case kLumoGameArchive: std::snprintf(out, size, "Archive, not a %s", n); break;
    case kLumoGameUnreadable: std::snprintf(out, size, "%s unreadable", n); break;
    case kLumoGameUnchecked:
        if (!m->game_selected) {
            std::snprintf(out, size, "No %s loaded", n);
            break;
        }
        [[fallthrough]];
    default: std::snprintf(out, size, "%s not recognized", n); break;
    }
}

// Names the preferred rows joined by " or ", each with one hash: SHA-256 if the row has it, else
// SHA-1, else CRC32. Without a preferred row it names the first expected hash, in the same order
// of choice, and with no expectation the text stays empty.
void lumo_required_dump_text(const LumoModel* m, char* out, size_t size) {
    if (!out || size == 0) return;
    // Appending starts at the terminator, so the buffer must be an empty string before the loop.
    out[0] = '\0';
    if (!m) return;
    const LumoHostDesc& h = m->host;
    bool first = true;
    for (int32_t i = 0; i < h.known_dump_count; ++i) {
        const LumoKnownDump& row = h.known_dumps[i];
        if (!row.preferred) continue;
        text_appendf(out, size, "%s%s", first ? "" : " or ",
                     filled(row.name) ? row.name : "the supported ROM");
        if (filled(row.sha256))
            text_appendf(out, size, " (SHA-256 %s)", row.sha256);
        else if (filled(row.sha1))
            text_appendf(out, size, " (SHA-1 %s)", row.sha1);
        else if (filled(row.crc32))
            text_appendf(out, size, " (CRC32 %s)", row.crc32);
        first = false;
    }
    // A false flag means at least one row was written, so the expected hashes are not needed.
    if (!first) return;
    if (has_sha256(m)) {
        char hex[65];
        romid_hex_lower(h.expected_sha256[0], 32, hex);
        std::snprintf(out, size, "the ROM it was built from (SHA-256 %s)", hex);
    } else if (has_sha1(m)) {
        std::snprintf(out, size, "the ROM it was built from (SHA-1 %s)",
                      h.expected_sha1[0] ? h.expected_sha1[0] : "");
    } else if (h.has_expected_crc32) {
        std::snprintf(out, size, "the ROM it was built from (CRC32 %08X)", h.expected_crc32);
    }
}

// Builds the report by appending, and returns the length of what is in the buffer.
size_t lumo_game_report(const LumoModel* m, char* out, size_t size) {
    if (!out || size == 0) return 0;
    out[0] = '\0';
    if (!m) return 0;
    char status[128];
    lumo_game_status_text(m, status, sizeof status);
    text_appendf(out, size, "%s: %s\n", m->host.title ? m->host.title : "", status);
    text_appendf(out, size, "File: %s\n", m->game_selected ? m->game_path : "(none)");
    // Identification writes the three hashes together, so the SHA-256 text answers for all of
    // them.
    if (m->game_sha256[0]) {
        text_appendf(out, size, "SHA-256: %s\n", m->game_sha256);
        text_appendf(out, size, "SHA-1: %s\n", m->game_sha1);
        text_appendf(out, size, "CRC32: %s\n", m->game_crc32);
    }
    if (m->identified_name[0]) text_appendf(out, size, "Identified as: %s\n", m->identified_name);
    char required[640];
    lumo_required_dump_text(m, required, sizeof required);
    // Left out when the host states no requirement.
    if (required[0]) text_appendf(out, size, "Required: %s\n", required);
    if (m->game_message[0]) text_appendf(out, size, "%s\n", m->game_message);
    return std::strlen(out);
}

bool lumo_game_verified(const LumoModel* m) {
    return m && m->game_selected && m->game_status == kLumoGameVerified;
}

bool lumo_has_preferred_dump(const LumoModel* m) {
    if (!m) return false;
    for (int32_t i = 0; i < m->host.known_dump_count; ++i)
        if (m->host.known_dumps[i].preferred) return true;
    return false;
}

// A row that is not preferred does not count: it can name a file but not approve it.
bool lumo_has_expectation(const LumoModel* m) {
    return m && (m->host.has_expected_crc32 || has_sha256(m) || has_sha1(m) ||
                 lumo_has_preferred_dump(m));
}

const char* lumo_model_game_path(const LumoModel* m) { return m ? m->game_path : ""; }

const char* lumo_effective_game_path(const LumoModel* m) {
    if (!m) return "";
    // The patched copy goes before the original; selecting a game empties that path, so a copy
    // made for the former game is not used for the next.
    return m->patched_path[0] ? m->patched_path : m->game_path;
}

// Compares names without folder, extension or letter case: "C:\a\Game.bin" and "/b/GAME.img" are
// the same. Null or empty paths match nothing, not even each other.
bool lumo_same_file_name(const char* a, const char* b) {
    if (!filled(a) || !filled(b)) return false;
    if (std::strcmp(a, b) == 0) return true;
    char stems[2][128];
    const char* paths[2] = {a, b};
    for (int i = 0; i < 2; ++i) {
        std::snprintf(stems[i], sizeof stems[i], "%s", lumo_path_file_name(paths[i]));
        char* dot = std::strrchr(stems[i], '.');
        // A dot at the very start is part of the name, so ".bin" keeps its text instead of
        // becoming empty.
        if (dot && dot != stems[i]) *dot = '\0';
        // A path that ends in a separator has no file name, and two such paths must not pass as
        // equal.
        if (!stems[i][0]) return false;
    }
    return text_equal_nocase(stems[0], stems[1]);
}
