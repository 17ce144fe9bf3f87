/*
 * Handles what the launcher keeps on disk or asks the host about for saves: the save file, two
 * memory cards, up to four pak ports, a password record and the solar sensor settings. The
 * functions work on the shared LumoModel, taking paths and hooks from its host description and
 * writing choices to its settings. Card and pak setters query the host again after a path changes,
 * so the cached answers belong to the current path. Changes to an existing save file go through
 * back_up first, and a failed backup stops them.
 */
#include "launcher/lumo_saves.h"

#include "launcher/lumo_game.h"
#include "launcher/lumo_input_capture.h"
#include "launcher/lumo_jobs.h"
#include "launcher/lumo_model.h"
#include "platform/atomic_file.h"
#include "services/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
// Eight bytes with the closing zero included; encoding and decoding both handle all eight.
constexpr char kPasswordMagic[8] = {'Z', 'E', 'T', 'P', 'A', 'S', 'S', 0};

template <size_t N> void copy(char (&to)[N], const char* from) {
    text_copy_utf8(to, N, from ? from : "");
}

bool filled(const char* text) { return text && text[0]; }

bool exists(const char* path) {
    struct stat st {};
    return stat(path, &st) == 0;
}

// Compares device and inode, so another spelling of the path, a symbolic link or a hard link still
// counts as the same file. If either path cannot be queried the answer is false, which lets an
// import go ahead when there is no save yet.
bool same_file(const char* a, const char* b) {
    struct stat sa {}, sb {};
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// The old save to "<save>.bak" before anything replaces or removes it.
bool back_up(const char* save) {
    // With no old save there is nothing to lose, so the caller may continue.
    if (!exists(save)) return true;
    const std::string bak = std::string(save) + ".bak";
    // The backup path may have at most 599 bytes, which leaves 595 for the save path after ".bak".
    // A longer one counts as a failed backup, and the callers then leave the save alone.
    if (bak.size() > 599 || !lumo_copy_file(save, bak.c_str())) {
        std::fprintf(stderr, "[launcher] could not back up %s; the save was left as it was\n",
                     save);
        return false;
    }
    return true;
}

// Drops blanks and tabs at both ends and keeps those inside, so "  ab c " becomes "ab c". At most
// keep bytes are stored, and never more than capacity - 1, so the terminator fits; null text gives
// an empty string.
void trimmed_copy(char* to, size_t capacity, size_t keep, const char* text) {
    if (!text) {
        to[0] = '\0';
        return;
    }
    while (*text == ' ' || *text == '\t')
        ++text;
    size_t length = std::strlen(text);
    while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\t'))
        --length;
    length = std::min(length, std::min(keep, capacity - 1));
    std::memcpy(to, text, length);
    to[length] = '\0';
}

bool slot_ok(int slot) { return slot >= 0 && slot <= 1; }
// The ports the pages show; the query itself takes any of the four.
bool port_ok(const LumoModel* m, int port) { return port >= 0 && port < lumo_port_count(m); }

// The check byte of a card frame: bytes 0..126 exclusive-or'd.
void seal_frame(uint8_t* frame) {
    // Equal bytes cancel out, so the card header with just 'M' and 'C' gets 0x4D ^ 0x43 = 0x0E.
    // The frame must be complete before this runs, as a later change would make byte 127 stale.
    uint8_t x = 0;
    for (int i = 0; i < 127; ++i)
        x ^= frame[i];
    frame[127] = x;
}
} // namespace

// A save that does not exist already is the wanted result and returns true. Otherwise the file is
// removed only after its backup succeeded.
bool lumo_save_clear(LumoModel* m) {
    if (!m || !filled(m->host.save_path)) return false;
    const char* save = m->host.save_path;
    if (!exists(save)) return true;
    if (!back_up(save)) return false;
    if (std::remove(save) != 0) {
        std::fprintf(stderr, "[launcher] could not remove %s\n", save);
        return false;
    }
    return true;
}

// The new content is staged in a temporary file and then put in place of the save, so a failed
// write does not leave a half-written save.
bool lumo_save_import(LumoModel* m, const char* chosen) {
    if (!m || !filled(m->host.save_path) || !filled(chosen)) return false;
    const char* save = m->host.save_path;
    if (same_file(chosen, save)) {
        std::fprintf(stderr, "[launcher] %s is the save file itself; nothing imported\n", chosen);
        return false;
    }
    uint8_t* data = nullptr;
    size_t length = 0;
    if (!lumo_read_file(chosen, &data, &length)) {
        std::fprintf(stderr, "[launcher] could not read %s; nothing imported\n", chosen);
        return false;
    }
    // The chosen file is already in memory at this point. That order allows importing "<save>.bak"
    // itself, which back_up is about to replace with the current save.
    bool ok = back_up(save);
    const std::string temporary = std::string(save) + ".tmp";
    if (ok && atomic_file_stage(temporary.c_str(), data, length) != ATOMIC_STAGE_OK) {
        std::fprintf(stderr, "[launcher] could not write %s; nothing imported\n", temporary.c_str());
        ok = false;
    }
    if (ok && !atomic_file_replace(temporary.c_str(), save)) {
        std::fprintf(stderr, "[launcher] could not put %s in place; nothing imported\n", save);
        ok = false;
    }
    // Reached after any failed step; removing a temporary file that was never made does no harm.
    if (!ok) std::remove(temporary.c_str());
    // lumo_read_file hands its buffer to the caller, so it is released on success and failure
    // alike.
    std::free(data);
    return ok;
}

// Writes an empty PlayStation card. The first 8192 bytes are 64 frames of 128 bytes holding the
// card's own records, and everything after them stays 0xFF.
void lumo_memcard_format_blank(uint8_t image[kLumoCardBytes]) {
    std::memset(image, 0xFF, kLumoCardBytes);
    std::memset(image, 0, 8192);
    uint8_t* frame = image;
    frame[0] = 'M';
    frame[1] = 'C';
    seal_frame(frame);
    // Fifteen directory frames, one for each data block: 0xA0 marks the block free and 0xFFFF
    // means no following block.
    for (int f = 1; f <= 15; ++f) {
        frame = image + 128 * f;
        frame[0] = 0xA0;
        frame[8] = frame[9] = 0xFF;
        seal_frame(frame);
    }
    // The twenty entries of the bad-sector list, where four 0xFF bytes mean an unused entry. The
    // 0xFF bytes cancel in pairs, so the check byte is 0.
    for (int f = 16; f <= 35; ++f) {
        frame = image + 128 * f;
        std::memset(frame, 0xFF, 4);
        frame[8] = frame[9] = 0xFF;
        seal_frame(frame);
    }
    // Frame 63, the last of the 64, repeats the header. The copy has to come after seal_frame so
    // that it includes the check byte.
    std::memcpy(image + 128 * 63, image, 128);
}

int lumo_memcard_create_file(const char* path) {
    if (!filled(path)) return -1;
    std::vector<uint8_t> image(kLumoCardBytes);
    lumo_memcard_format_blank(image.data());
    // O_EXCL makes the call fail when the path already exists, so an existing card is never
    // overwritten.
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    size_t done = 0;
    // write may take fewer bytes than asked, so the loop continues from where it stopped. An early
    // end shows up as done being smaller than the image.
    while (done < image.size()) {
        const ssize_t n = write(fd, image.data() + done, image.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    // Flush and close are separate statements so that the descriptor is closed even when fsync
    // fails. Success needs both and the full length.
    const bool flushed = fsync(fd) == 0;
    const bool closed = close(fd) == 0;
    return done == image.size() && flushed && closed ? 0 : -1;
}

void lumo_memcard_probe(LumoModel* m, int slot) {
    if (!m || !slot_ok(slot)) return;
    // Cleared before anything can return, so a missing hook, an empty path or a failed probe does
    // not leave the previous card's answer standing.
    m->card_probed[slot] = 0;
    m->card_has_data[slot] = 0;
    if (!m->host.card_probe || !m->settings.memcard_path[slot][0]) return;
    LumoCardProbe probe {};
    if (!m->host.card_probe(m->settings.memcard_path[slot], &probe)) return;
    uint16_t blocks = 0;
    // Bit i stands for block i: blocks 0 and 2 in use give 0x0005. Bit 15 is never set.
    for (int i = 0; i < 15; ++i)
        if (probe.block_used[i]) blocks |= static_cast<uint16_t>(1u << i);
    m->card_blocks[slot] = blocks;
    m->card_probed[slot] = 1;
    m->card_has_data[slot] = probe.has_data != 0;
}

void lumo_memcard_set_path(LumoModel* m, int slot, const char* path) {
    if (!m || !slot_ok(slot)) return;
    copy(m->settings.memcard_path[slot], path);
    m->card_fresh[slot] = 0;
    lumo_memcard_probe(m, slot);
}

void lumo_memcard_create(LumoModel* m, int slot, const char* path) {
    if (!m || !slot_ok(slot) || !filled(path) || lumo_memcard_create_file(path) != 0) return;
    lumo_memcard_set_path(m, slot, path);
    // Must follow lumo_memcard_set_path, which resets the mark to 0.
    m->card_fresh[slot] = 1;
}

// Prefers the host's probe. The profile's own probe is tried only when the host has no hook and
// the card was not just created; it gets a writable model because its result is read back from
// card_blocks.
uint16_t lumo_memcard_flags(const LumoModel* m, int slot) {
    if (!m || !slot_ok(slot)) return 0;
    if (m->card_probed[slot]) return m->card_blocks[slot];
    // An unprobed card shows nothing used rather than invented content.
    if (!m->card_fresh[slot] && !m->host.card_probe && m->profile && m->profile->card_slot_probe &&
        m->profile->card_slot_probe(const_cast<LumoModel*>(m), slot))
        return m->card_blocks[slot];
    return 0;
}

// The cap can only lower n: for n = 2 a cap of 1 gives 1, while 0 or 3 leaves 2.
int lumo_memcard_slot_cap(const LumoModel* m, int n) {
    if (m && m->host.card_slot_cap > 0 && m->host.card_slot_cap < n) return m->host.card_slot_cap;
    return n;
}

void lumo_memcard_toggle_slot(LumoModel* m, int slot) {
    if (!m || !slot_ok(slot)) return;
    int32_t& flag = m->settings.memcard_slot_flag[slot];
    flag = flag == 0 ? 1 : 0;
}

void lumo_pak_query(LumoModel* m, int port) {
    if (!m || port < 0 || port > 3) return;
    std::memset(&m->pak_info_cache[port], 0, sizeof m->pak_info_cache[port]);
    m->pak_info_valid[port] = 0;
    const char* rom = m->settings.pak_rom_path[port];
    const char* save = m->settings.pak_save_path[port];
    if (!m->host.pak_info || !rom[0]) return;
    LumoPakInfo info {};
    // An empty save path goes to the hook as null, so the hook can tell that no save was chosen.
    if (!m->host.pak_info(rom, save[0] ? save : nullptr, &info)) return;
    // The texts were filled by the host, so their last bytes are forced to zero before they are
    // cached and later read as strings.
    info.title[sizeof info.title - 1] = info.save_text[sizeof info.save_text - 1] = '\0';
    info.id[sizeof info.id - 1] = '\0';
    m->pak_info_cache[port] = info;
    m->pak_info_valid[port] = 1;
}

void lumo_pak_set_rom(LumoModel* m, int port, const char* path) {
    if (!m || !port_ok(m, port)) return;
    copy(m->settings.pak_rom_path[port], path);
    // Choosing a ROM switches the pak on even if it was set to off. An empty path leaves the state
    // as it was.
    if (m->settings.pak_rom_path[port][0]) m->settings.pak_state[port] = 1;
    lumo_pak_query(m, port);
}

void lumo_pak_set_save(LumoModel* m, int port, const char* path) {
    if (!m || !port_ok(m, port)) return;
    copy(m->settings.pak_save_path[port], path);
    lumo_pak_query(m, port);
}

void lumo_pak_clear(LumoModel* m, int port) {
    if (!m || !port_ok(m, port)) return;
    m->settings.pak_rom_path[port][0] = m->settings.pak_save_path[port][0] = '\0';
    // Back to automatic, which counts as off while the ROM path is empty.
    m->settings.pak_state[port] = 0;
    lumo_pak_query(m, port);
}

namespace {
// State 0 follows the ROM path, while 1 and -1 override it.
bool pak_on(const LumoModel* m, int port) {
    const int32_t state = m->settings.pak_state[port];
    return state > 0 || (state == 0 && m->settings.pak_rom_path[port][0]);
}
} // namespace

void lumo_pak_toggle(LumoModel* m, int port) {
    if (!m || !port_ok(m, port)) return;
    // Stores an explicit choice: an automatic pak with a ROM is on, so the first toggle gives -1
    // and the next 1. lumo_pak_clear brings automatic back.
    m->settings.pak_state[port] = pak_on(m, port) ? -1 : 1;
}

int lumo_pak_state(const LumoModel* m, int port) {
    return m && port_ok(m, port) && pak_on(m, port) ? 1 : 0;
}

// Accepts exactly twelve digits from 1 to 8, with blanks, line ends and dashes skipped anywhere.
// The layout is magic in bytes 0-7, 1 in byte 8, digit values in 9-20 and a check byte in 21.
// Refused text leaves the record untouched.
bool lumo_password_encode(const char* text, uint8_t record[kLumoPasswordRecord]) {
    uint8_t digits[12];
    int count = 0;
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p == '\t' || *p == '\n' || *p == '\r' || *p == ' ' || *p == '-') continue;
        if (*p < '1' || *p > '8' || count == 12) return false;
        digits[count++] = static_cast<uint8_t>(*p - '0');
    }
    if (count != 12) return false;
    std::memcpy(record, kPasswordMagic, 8);
    record[8] = 1;
    std::memcpy(record + 9, digits, 12);
    // Kept to eight bits at each step: digits starting 1, 2 give 0x9A ^ 1 = 0x9B, then 0x9B * 33
    // cut to 0xFB, ^ 2 = 0xF9. lumo_password_decode repeats this sum, so both must change
    // together.
    uint8_t h = 0x9A ^ digits[0];
    for (int i = 1; i < 12; ++i)
        h = static_cast<uint8_t>(h * 33) ^ digits[i];
    record[21] = h;
    return true;
}

// Everything is checked before out is written, so a refused record leaves it alone. The text takes
// 14 characters and a terminator, as in 1234-5678-1234.
bool lumo_password_decode(const uint8_t record[kLumoPasswordRecord], char* out, size_t size) {
    if (std::memcmp(record, kPasswordMagic, 8) != 0 || record[8] != 1) return false;
    const uint8_t* d = record + 9;
    for (int i = 0; i < 12; ++i)
        if (d[i] < 1 || d[i] > 8) return false;
    uint8_t h = 0x9A ^ d[0];
    for (int i = 1; i < 12; ++i)
        h = static_cast<uint8_t>(h * 33) ^ d[i];
    if (h != record[21]) return false;
    std::snprintf(out, size, "%u%u%u%u-%u%u%u%u-%u%u%u%u", d[0], d[1], d[2], d[3], d[4], d[5],
                  d[6], d[7], d[8], d[9], d[10], d[11]);
    return true;
}

void lumo_password_save(LumoModel* m, const char* text) {
    if (!m) return;
    const char* typed = text ? text : "";
    const LumoHostDesc& h = m->host;
    // The plain text file is used only when no save path is given; it takes the typed line without
    // checking its digits.
    if (!filled(h.password_save_path)) {
        if (filled(h.password_text_path)) {
            const std::string line = std::string(typed) + "\n";
            atomic_file_write(h.password_text_path, line.data(), line.size());
            lumo_password_load(m);
        }
        return;
    }
    uint8_t record[kLumoPasswordRecord];
    if (!typed[0] || !lumo_password_encode(typed, record)) return;
    const size_t position = h.password_offset < 1 ? 0 : static_cast<size_t>(h.password_offset);
    const size_t minimum = h.password_min_size < 1 ? 2048 : static_cast<size_t>(h.password_min_size);
    // The file must reach past the record even when the minimum is smaller: offset 4096 with no
    // minimum set needs 4096 + kLumoPasswordRecord bytes, not 2048.
    const size_t needed = std::max(minimum, position + kLumoPasswordRecord);
    std::vector<uint8_t> file;
    uint8_t* old = nullptr;
    size_t old_length = 0;
    if (lumo_read_file(h.password_save_path, &old, &old_length)) {
        file.assign(old, old + old_length);
        std::free(old);
    }
    // Only ever grows the file, filling with zeros, so the old bytes around the record are kept.
    if (file.size() < needed) file.resize(needed, 0);
    std::memcpy(file.data() + position, record, sizeof record);
    atomic_file_write(h.password_save_path, file.data(), file.size());
    // Reads the file back, so the display shows what is stored, in its grouped form, and not what
    // was typed.
    lumo_password_load(m);
}

void lumo_password_load(LumoModel* m) {
    if (!m) return;
    // Emptied first, so a missing file, a short read or a bad record shows as no password.
    m->password_display[0] = '\0';
    const LumoHostDesc& h = m->host;
    if (filled(h.password_save_path)) {
        std::FILE* f = std::fopen(h.password_save_path, "rb");
        if (!f) return;
        uint8_t record[kLumoPasswordRecord];
        const bool read = (h.password_offset <= 0 || std::fseek(f, h.password_offset, SEEK_SET) == 0) &&
                          std::fread(record, 1, sizeof record, f) == sizeof record;
        std::fclose(f);
        if (read) lumo_password_decode(record, m->password_display, sizeof m->password_display);
        return;
    }
    if (!filled(h.password_text_path)) return;
    std::FILE* f = std::fopen(h.password_text_path, "r");
    if (!f) return;
    char line[128];
    if (std::fgets(line, sizeof line, f)) {
        size_t length = std::strlen(line);
        while (length > 0 && (line[length - 1] == '\r' || line[length - 1] == '\n'))
            line[--length] = '\0';
        copy(m->password_display, line);
    }
    std::fclose(f);
}

// Like the other solar setters, does nothing unless the host reports the sensor. Seven bytes and
// the terminator fill solar_code exactly.
void lumo_solar_set_code(LumoModel* m, const char* text) {
    if (!m || !m->host.has_solar_sensor) return;
    trimmed_copy(m->settings.solar_code, sizeof m->settings.solar_code, 7, text);
}

void lumo_solar_set_location(LumoModel* m, const char* text) {
    if (!m || !m->host.has_solar_sensor) return;
    trimmed_copy(m->settings.solar_location, sizeof m->settings.solar_location, 15, text);
}

// Values outside the range are pulled to its ends: 100 becomes 300 and 2000 becomes 1200.
void lumo_solar_set_irradiance(LumoModel* m, int value) {
    if (m && m->host.has_solar_sensor) m->settings.solar_irradiance = std::clamp(value, 300, 1200);
}

void lumo_solar_set_level(LumoModel* m, int value) {
    if (m && m->host.has_solar_sensor) m->settings.solar_level = std::clamp(value, 0, 8);
}

void lumo_solar_set_fixed(LumoModel* m, int flag) {
    if (m && m->host.has_solar_sensor) m->settings.solar_fixed = flag != 0 ? 1 : 0;
}
