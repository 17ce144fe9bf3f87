/*
 * Applies BPS and IPS patches in memory and connects them to the launcher's model. The two readers
 * check their input as they go, build the result in an owned buffer and hand it over only on
 * success. At PLAY the prepare step reads game and patch, applies the patch, compares the result's
 * hash where one is expected, and publishes the file in the cache before recording its path and
 * hashes. Changing, switching or clearing the patch empties the prepared path, so it has to be
 * prepared again. The MSU-1 step uses the IPS reader alone and writes its result beside the game,
 * then selects it.
 */
#include "launcher/lumo_patch.h"

#include "launcher/lumo_game.h"
#include "launcher/lumo_model.h"
#include "platform/atomic_file.h"
#include "services/text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
uint32_t le32(const uint8_t* p) {
    // The top byte is widened to unsigned first, since shifting it by 24 as an int could reach the
    // sign bit.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

template <size_t N> void copy(char (&to)[N], const char* from) {
    text_copy_utf8(to, N, from ? from : "");
}

// A BPS number: seven bits a byte, a set high bit ends it, each further byte adds the next
// power of 128.  False when it runs into the end or would not fit in 64 bits.
bool bps_number(const uint8_t* patch, size_t end, size_t& pos, uint64_t& value) {
    // For example 0x80 is 0 and 0xff is 127. The bytes 0x00 0x80 give 128: the first adds nothing
    // and has no end bit, so shift becomes 128 and is added; the second adds 0 and ends the
    // number.
    uint64_t data = 0;
    uint64_t shift = 1;
    while (true) {
        if (pos >= end) return false;
        const uint8_t x = patch[pos++];
        const uint64_t part = x & 0x7f;
        // Both limits are tested before the arithmetic, as an unsigned overflow would wrap
        // unnoticed. A part of 0 skips the division.
        if (part && shift > UINT64_MAX / part) return false;
        if (data > UINT64_MAX - part * shift) return false;
        data += part * shift;
        if (x & 0x80) break;
        if (shift > UINT64_MAX >> 7) return false;
        shift <<= 7;
        if (data > UINT64_MAX - shift) return false;
        data += shift;
    }
    value = data;
    return true;
}

// Moves a copy offset by a signed relative number (low bit the sign).
bool move_offset(int64_t& offset, uint64_t relative) {
    // For example 5 is binary 101: the magnitude is 2 and the low bit is set, so the offset moves
    // back by 2, while 4 moves it forward by 2.
    const uint64_t magnitude = relative >> 1;
    if (magnitude > static_cast<uint64_t>(INT64_MAX)) return false;
    const int64_t step = static_cast<int64_t>(magnitude);
    if (relative & 1) {
        if (offset < INT64_MIN + step) return false;
        offset -= step;
    } else {
        if (offset > INT64_MAX - step) return false;
        offset += step;
    }
    return true;
}

// Owns a malloc block and frees it when the scope ends, which lets the functions below return
// early without cleanup. release() passes the block to the caller and leaves null behind, so the
// destructor then frees nothing.
struct Buffer {
    uint8_t* data = nullptr;
    size_t length = 0;
    ~Buffer() { std::free(data); }
    uint8_t* release() {
        uint8_t* out = data;
        data = nullptr;
        return out;
    }
};

bool extension_of(const char* file_name, std::string& out) {
    const char* dot = std::strrchr(file_name, '.');
    // The limit counts the dot, so at most eleven characters may follow it. On false the text in
    // out is left as it was.
    if (!dot || std::strlen(dot) > 12) return false;
    out = dot;
    return true;
}
} // namespace

bool lumo_patch_apply_bps(const uint8_t* source, size_t source_length, const uint8_t* patch,
                          size_t patch_length, uint8_t** result, size_t* result_length) {
    // The smallest patch is 19 bytes: four of magic, three one-byte numbers and twelve of
    // checksums.
    if (!result || !result_length || (!source && source_length) || !patch || patch_length <= 18 ||
        std::memcmp(patch, "BPS1", 4) != 0)
        return false;
    // The last twelve bytes hold three CRC-32 values: of the source, of the target and of the
    // patch up to its last four bytes. No number or action may be read past this point.
    const size_t footer = patch_length - 12;
    if (le32(patch + patch_length - 4) != lumo_crc32(patch, patch_length - 4)) return false;
    if (le32(patch + footer) != lumo_crc32(source, source_length)) return false;
    size_t pos = 4;
    uint64_t source_size, target_size, metadata_size;
    if (!bps_number(patch, footer, pos, source_size) ||
        !bps_number(patch, footer, pos, target_size) ||
        !bps_number(patch, footer, pos, metadata_size))
        return false;
    // The target size is limited before it is allocated, and the metadata length is compared with
    // what is left, so that pos cannot pass the footer when it is skipped.
    if (source_size != source_length || target_size > kLumoPatchMaxResult ||
        metadata_size > footer - pos)
        return false;
    pos += metadata_size;

    Buffer target;
    // An empty target still asks for one byte, so that null can only mean a failed allocation.
    target.data = static_cast<uint8_t*>(std::malloc(target_size ? target_size : 1));
    if (!target.data) return false;
    uint8_t* out = target.data;
    uint64_t written = 0;
    // The two copy kinds keep separate positions that live across actions: each relative number
    // moves on from where the last copy of that kind ended.
    int64_t source_offset = 0;
    int64_t target_offset = 0;
    while (written < target_size) {
        uint64_t action;
        if (!bps_number(patch, footer, pos, action)) return false;
        // The low two bits choose the action and the rest is the length less one. For example 13
        // is kind 1 with 13 >> 2 = 3, so four bytes are taken from the patch.
        const uint64_t length = (action >> 2) + 1;
        // The length is at least 1, so the loop advances each round, and this test keeps every
        // case below within the target buffer.
        if (length > target_size - written) return false;
        switch (action & 3) {
        case 0: // SourceRead
            // SourceRead has no offset of its own: it copies from the position in the source that
            // equals the current output position.
            if (written + length > source_length) return false;
            std::memcpy(out + written, source + written, length);
            break;
        case 1: // TargetRead
            if (length > footer - pos) return false;
            std::memcpy(out + written, patch + pos, length);
            pos += length;
            break;
        case 2: { // SourceCopy
            uint64_t relative;
            if (!bps_number(patch, footer, pos, relative) || !move_offset(source_offset, relative))
                return false;
            if (source_offset < 0 || static_cast<uint64_t>(source_offset) > source_length ||
                length > source_length - static_cast<uint64_t>(source_offset))
                return false;
            std::memcpy(out + written, source + source_offset, length);
            source_offset += static_cast<int64_t>(length);
            break;
        }
        default: { // TargetCopy: may overlap what it writes, so byte by byte
            uint64_t relative;
            if (!bps_number(patch, footer, pos, relative) || !move_offset(target_offset, relative))
                return false;
            // Only the start needs to lie before the written part: both positions advance
            // together, so each byte read has already been written. Starting one byte back with
            // length 5 repeats the last byte five times; memcpy would not be defined for that
            // overlap.
            if (target_offset < 0 || static_cast<uint64_t>(target_offset) >= written) return false;
            for (uint64_t i = 0; i < length; ++i)
                out[written + i] = out[target_offset++];
            break;
        }
        }
        written += length;
    }
    // The actions must end exactly at the footer and the output must match its checksum before the
    // caller's pointers are set.
    if (pos != footer || le32(patch + footer + 4) != lumo_crc32(out, target_size)) return false;
    *result_length = target_size;
    *result = target.release();
    return true;
}

bool lumo_patch_apply_ips(const uint8_t* source, size_t source_length, const uint8_t* patch,
                          size_t patch_length, uint8_t** result, size_t* result_length) {
    if (!result || !result_length || (!source && source_length) || !patch || patch_length <= 4)
        return false;
    size_t offset_size, run_size;
    const char* terminator;
    if (patch_length >= 5 && std::memcmp(patch, "PATCH", 5) == 0) {
        // run_size is the smallest whole patch, the five-byte magic and the terminator: 5 + 3 = 8
        // here and 5 + 4 = 9 for IPS32.
        offset_size = 3, run_size = 8, terminator = "EOF";
    } else if (patch_length >= 5 && std::memcmp(patch, "IPS32", 5) == 0) {
        offset_size = 4, run_size = 9, terminator = "EEOF";
    } else {
        return false;
    }
    // From here the patch is longer than the five bytes skipped below, so patch_length - pos
    // cannot wrap.
    if (patch_length < run_size || source_length > kLumoPatchMaxResult) return false;
    const size_t terminator_size = std::strlen(terminator);

    Buffer output;
    // An empty source starts with 4096 bytes, because doubling a capacity of 0 would never reach
    // the needed end.
    size_t capacity = source_length ? source_length : 4096;
    output.data = static_cast<uint8_t*>(std::malloc(capacity));
    if (!output.data) return false;
    if (source_length) std::memcpy(output.data, source, source_length);
    output.length = source_length;

    size_t pos = 5;
    // Each round handles one record: an offset, a two-byte size and then the data. Bytes after the
    // terminator are not read.
    while (patch_length - pos >= terminator_size &&
           std::memcmp(patch + pos, terminator, terminator_size) != 0) {
        if (patch_length - pos < offset_size + 2) return false;
        uint64_t offset = 0;
        // Offsets are big-endian: the bytes 01 02 03 give 65536 + 512 + 3 = 66051.
        for (size_t i = 0; i < offset_size; ++i)
            offset = offset << 8 | patch[pos + i];
        pos += offset_size;
        size_t size = patch[pos] << 8 | patch[pos + 1];
        pos += 2;
        const uint8_t* data = nullptr;
        uint8_t value = 0;
        // A size of 0 marks a run: two bytes of count and the one value to repeat follow in place
        // of data.
        if (size) {
            if (patch_length - pos < size) return false;
            data = patch + pos;
            pos += size;
        } else {
            if (patch_length - pos < 3) return false;
            size = patch[pos] << 8 | patch[pos + 1];
            value = patch[pos + 2];
            pos += 3;
        }
        const uint64_t end = offset + size;
        if (end > kLumoPatchMaxResult) return false;
        if (end > capacity) {
            size_t grown = capacity;
            // Doubling keeps the reallocations few: from 4096, an end of 10000 gives 8192 and then
            // 16384. Near the top of size_t it takes the exact end, since doubling would wrap.
            while (grown < end)
                grown = grown > SIZE_MAX / 2 ? static_cast<size_t>(end) : grown * 2;
            // realloc leaves the old block alone when it fails, so the pointer is replaced only
            // afterwards and output still frees it.
            auto* bigger = static_cast<uint8_t*>(std::realloc(output.data, grown));
            if (!bigger) return false;
            output.data = bigger;
            capacity = grown;
        }
        // A record may start past the current end. The gap is uninitialised memory and has to be
        // cleared: with length 100 and offset 150, bytes 100 to 149 become 0.
        if (offset > output.length) std::memset(output.data + output.length, 0, offset - output.length);
        if (data)
            std::memcpy(output.data + offset, data, size);
        else
            std::memset(output.data + offset, value, size);
        // A record inside the output must not shorten it, so the length only grows.
        if (end > output.length) output.length = static_cast<size_t>(end);
    }
    *result_length = output.length;
    *result = output.release();
    return true;
}

bool lumo_patch_apply(const uint8_t* source, size_t source_length, const uint8_t* patch,
                      size_t patch_length, uint8_t** result, size_t* result_length) {
    if (patch && patch_length >= 4 && std::memcmp(patch, "BPS1", 4) == 0)
        return lumo_patch_apply_bps(source, source_length, patch, patch_length, result,
                                    result_length);
    // Anything without the BPS magic goes here, and the IPS reader refuses what it does not
    // recognise.
    return lumo_patch_apply_ips(source, source_length, patch, patch_length, result, result_length);
}

void lumo_patch_set_file(LumoModel* m, const char* path) {
    if (!m || !m->host.has_rom_patch) return;
    copy(m->settings.patch_path, path);
    // Choosing a file also switches patching on; an empty path leaves the switch as it was.
    if (m->settings.patch_path[0]) m->settings.patch_enabled = 1;
    m->patched_path[0] = m->patched_sha1[0] = m->patch_status[0] = '\0';
}

void lumo_patch_toggle(LumoModel* m) {
    if (!m || !m->host.has_rom_patch) return;
    if (m->settings.patch_path[0]) {
        // A result prepared under the earlier setting must not be used, so it is dropped whichever
        // way the switch goes.
        m->patched_path[0] = m->patched_sha1[0] = '\0';
        m->settings.patch_enabled = !m->settings.patch_enabled;
    } else {
        m->settings.patch_enabled = 0;
        copy(m->patch_status, "Select a patch file first.");
    }
}

void lumo_patch_clear(LumoModel* m) {
    // Unlike the two functions above, this does not ask whether the host supports patches, so
    // saved settings can be emptied either way.
    if (!m) return;
    LumoSettings& s = m->settings;
    s.patch_enabled = 0;
    s.patch_path[0] = s.patch_source_path[0] = s.patch_result_sha1[0] = s.patch_result_crc32[0] = '\0';
    m->patched_path[0] = m->patched_sha1[0] = m->patch_status[0] = '\0';
}

bool lumo_patch_prepare(LumoModel* m) {
    if (!m) return false;
    LumoSettings& s = m->settings;
    // Playing unpatched is a success: the game itself is recorded as the source and the result
    // hashes are emptied, so none remain from an earlier patch.
    if (!m->host.has_rom_patch || !s.patch_enabled) {
        m->patched_path[0] = m->patched_sha1[0] = '\0';
        copy(s.patch_source_path, m->game_path);
        s.patch_result_sha1[0] = s.patch_result_crc32[0] = '\0';
        return true;
    }
    if (!lumo_game_verified(m) || !m->game_sha1[0]) {
        copy(m->patch_status, "The source ROM must verify before applying a patch.");
        return false;
    }
    const char* cache = m->host.patch_cache_dir;
    if (!s.patch_path[0] || !cache || !cache[0]) {
        copy(m->patch_status, "Patch file or cache directory is unavailable.");
        return false;
    }
    // These buffers free their memory on each return below, whether preparing succeeds or fails.
    Buffer game, patch, result;
    if (!lumo_read_file(m->game_path, &game.data, &game.length) ||
        !lumo_read_file(s.patch_path, &patch.data, &patch.length)) {
        copy(m->patch_status, "Could not read the source ROM or patch file.");
        return false;
    }
    if (!lumo_patch_apply(game.data, game.length, patch.data, patch.length, &result.data,
                          &result.length)) {
        copy(m->patch_status, "Patch rejected: wrong source, invalid data, or checksum failure.");
        return false;
    }
    uint8_t digest[20];
    char patch_sha1[41], result_sha1[41];
    lumo_sha1(patch.data, patch.length, digest);
    lumo_hex20(digest, patch_sha1);
    lumo_sha1(result.data, result.length, digest);
    lumo_hex20(digest, result_sha1);
    // A host without an expected hash accepts any result that the reader accepted.
    const char* expected = m->host.patch_expected_sha1;
    if (expected && expected[0] && std::strcmp(expected, result_sha1) != 0) {
        copy(m->patch_status, "This executable was built for a different patch release.");
        return false;
    }
    std::string extension;
    if (!extension_of(lumo_path_file_name(m->game_path), extension)) extension = ".rom";
    const char last = cache[std::strlen(cache) - 1];
    // With both hashes in the name, another game or an edited patch gets its own cache file. A
    // cache folder that already ends in a separator gets no second one.
    const std::string name = std::string(cache) + (last == '/' || last == '\\' ? "" : "/") +
                             m->game_sha1 + "-" + patch_sha1 + extension;
    const std::string temporary = name + ".tmp";
    if (name.size() >= 512 || temporary.size() >= 520) {
        copy(m->patch_status, "The patched-ROM cache path is too long.");
        return false;
    }
    // The data goes to a temporary name first and takes the final name only when complete, so a
    // failed write does not leave a partial file there. Both failure paths remove the temporary
    // file.
    if (atomic_file_stage(temporary.c_str(), result.data, result.length) != ATOMIC_STAGE_OK) {
        std::remove(temporary.c_str());
        copy(m->patch_status, "Could not write the patched-ROM cache.");
        return false;
    }
    if (!atomic_file_replace(temporary.c_str(), name.c_str())) {
        std::remove(temporary.c_str());
        copy(m->patch_status, "Could not publish the patched-ROM cache.");
        return false;
    }
    // The path and hashes are recorded only now, when the file they describe is in place.
    std::snprintf(s.patch_result_crc32, sizeof s.patch_result_crc32, "%08x",
                  lumo_crc32(result.data, result.length));
    copy(m->patched_path, name.c_str());
    copy(m->patched_sha1, result_sha1);
    copy(s.patch_source_path, m->game_path);
    copy(s.patch_result_sha1, result_sha1);
    copy(m->patch_status, "Patch prepared and checksum-verified.");
    return true;
}

void lumo_msu1_patch_rom(LumoModel* m) {
    if (!m || !m->msu1_patch_offered || !m->game_selected) return;
    const char* ips = m->host.msu1_patch_path;
    if (!ips || !ips[0]) return;
    Buffer game, patch, result;
    if (!lumo_read_file(m->game_path, &game.data, &game.length) ||
        !lumo_read_file(ips, &patch.data, &patch.length))
        return;
    if (!lumo_patch_apply_ips(game.data, game.length, patch.data, patch.length, &result.data,
                              &result.length)) {
        std::fprintf(stderr, "launcher: IPS patch failed (%s)\n", ips);
        return;
    }
    // The dot is searched in the file name alone, so one in a folder name is not taken for the
    // extension. stem is then counted from the start of the path: "roms/v1.2/game.sfc" gives
    // "roms/v1.2/game.msu1.sfc".
    const char* file = lumo_path_file_name(m->game_path);
    const char* dot = std::strrchr(file, '.');
    const size_t stem = dot ? static_cast<size_t>(dot - m->game_path) : std::strlen(m->game_path);
    char out[600];
    std::snprintf(out, sizeof out, "%.*s.msu1%s", static_cast<int>(stem), m->game_path,
                  dot ? dot : "");
    if (!atomic_file_write(out, result.data, result.length)) {
        std::fprintf(stderr, "launcher: cannot write %s\n", out);
        return;
    }
    std::fprintf(stderr, "launcher: wrote MSU-1 patched ROM: %s\n", out);
    // The step counts as done only after the write succeeded; the failures above leave it open for
    // another try.
    m->msu1_patch_done = 1;
    lumo_game_select(m, out);
}

void lumo_msu1_patch_skip(LumoModel* m) {
    if (!m || !m->msu1_patch_offered) return;
    // Declining withdraws the offer and also counts as done.
    m->msu1_patch_offered = 0;
    m->msu1_patch_done = 1;
}
