/*
 * Unpacks a mod archive held wholly in memory. The directory pass finds the end record, walks the
 * central records and yields a list of entries whose names, methods and total size have been
 * checked. The extract pass then decodes them one at a time and writes them below a destination.
 * Decoding takes sizes and checksum from that list rather than from the local headers, so the list
 * must be used with the same archive bytes it was read from.
 */
#include "mods/zip_reader.h"

#include "mods/inflate.h"
#include "services/hashes.h"

#include <cstdio>

namespace fs = std::filesystem;

namespace {

bool fail(std::string* error, const std::string& message) {
    if (error) *error = message;
    return false;
}

// Reads little-endian with no bounds check: the caller must have made sure that at + 1 lies inside
// the bytes.
uint16_t u16_at(const std::vector<uint8_t>& b, uint64_t at) {
    return uint16_t(b[at] | b[at + 1] << 8);
}

uint32_t u32_at(const std::vector<uint8_t>& b, uint64_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

constexpr uint32_t kEndSignature = 0x06054B50;
constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kLocalSignature = 0x04034B50;

} // namespace

bool mods_zip_path_is_safe(const std::string& name) {
    if (name.empty() || name.size() > 512 || name[0] == '/' || name[0] == '\\') return false;
    const unsigned char c = static_cast<unsigned char>(name[0]);
    // Setting bit 0x20 folds ASCII letters to lower case, so "C:x" and "c:x" are both refused as
    // drive paths.
    if (name.size() >= 2 && name[1] == ':' && ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'))
        return false;
    const fs::path normal = fs::path(name).lexically_normal();
    if (normal.empty()) return false;
    // The name is judged after normalising: "a/../b" becomes "b" and passes, while "../b" keeps
    // its ".." and "a/.." becomes ".", and both are refused. A trailing slash gives an empty last
    // part, which is why the directory reader strips it first.
    for (const fs::path& part : normal) {
        const std::string text = part.string();
        if (text.empty() || text == "." || text == "..") return false;
    }
    return true;
}

bool mods_zip_read_directory(const std::vector<uint8_t>& archive, std::vector<ZipEntry>& entries,
                             std::string* error) {
    entries.clear();
    const uint64_t size = archive.size();
    // The end record takes 22 bytes without its comment, so this test also keeps size - 22 below
    // from wrapping.
    if (size <= 21) return fail(error, "not a ZIP archive");
    uint64_t end = 0;
    bool found = false;
    // The record's comment can hold up to 65535 bytes, so 22 + 65535 = 65557 bytes from the end is
    // the farthest back the record can start. The scan runs backwards and tests for the lowest
    // position before stepping, since an unsigned 0 would wrap.
    const uint64_t lowest = size >= 65557 ? size - 65557 : 0;
    for (uint64_t at = size - 22;; --at) {
        if (u32_at(archive, at) == kEndSignature) {
            end = at;
            found = true;
            break;
        }
        if (at == lowest) break;
    }
    if (!found) return fail(error, "ZIP end record is missing");
    const uint32_t count = u16_at(archive, end + 10);
    const uint64_t dir_size = u32_at(archive, end + 12);
    const uint64_t dir_offset = u32_at(archive, end + 16);
    // Both values come from 32-bit fields but are added as 64-bit, so the sum can't wrap past the
    // test.
    if (count > 4096 || dir_offset + dir_size > size)
        return fail(error, "ZIP central directory is invalid");
    uint64_t at = dir_offset, total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (at + 46 > size || u32_at(archive, at) != kCentralSignature)
            return fail(error, "ZIP entry record is invalid");
        if (u16_at(archive, at + 8) & 1) return fail(error, "encrypted ZIP entries are not supported");
        const uint16_t method = u16_at(archive, at + 10);
        if (method != 0 && method != 8) return fail(error, "ZIP compression method is not supported");
        const uint64_t name_length = u16_at(archive, at + 28);
        // Name, extra field and comment follow the 46 fixed bytes; with lengths 10, 4 and 0 the
        // next record starts 60 bytes on.
        const uint64_t variable = name_length + u16_at(archive, at + 30) + u16_at(archive, at + 32);
        if (at + 46 + variable > size) return fail(error, "ZIP entry name is truncated");
        ZipEntry e;
        e.name.assign(reinterpret_cast<const char*>(archive.data() + at + 46), size_t(name_length));
        for (char& c : e.name)
            if (c == '\\') c = '/';
        // The refusal names the entry as listed, its trailing '/' still on.
        const std::string listed = e.name;
        if (!e.name.empty() && e.name.back() == '/') {
            e.is_directory = 1;
            e.name.pop_back();
        }
        if (!mods_zip_path_is_safe(e.name)) return fail(error, "unsafe ZIP path: " + listed);
        e.method = method;
        e.crc32 = u32_at(archive, at + 16);
        e.compressed_size = u32_at(archive, at + 20);
        e.size = u32_at(archive, at + 24);
        e.local_header_offset = u32_at(archive, at + 42);
        // Adds up the declared sizes, so an archive that says it is too large is refused before
        // anything is decoded.
        total += e.size;
        if (total > kModsArchiveLimit) return fail(error, "expanded archive exceeds the size limit");
        entries.push_back(std::move(e));
        at += 46 + variable;
    }
    return true;
}

bool mods_zip_entry_bytes(const std::vector<uint8_t>& archive, const ZipEntry& e,
                          std::vector<uint8_t>& out, std::string* error) {
    const uint64_t size = archive.size();
    const uint64_t local = e.local_header_offset;
    if (local + 30 > size || u32_at(archive, local) != kLocalSignature)
        return fail(error, "ZIP local entry is invalid");
    // The lengths are read again from the local header, because its extra field may differ in
    // length from the central one.
    const uint64_t data = local + 30 + u16_at(archive, local + 26) + u16_at(archive, local + 28);
    if (data + e.compressed_size > size) return fail(error, "ZIP entry payload is invalid");
    if (e.method == 8) {
        if (!mods_inflate(archive.data() + data, e.compressed_size, e.size, out))
            return fail(error, "cannot inflate ZIP entry: " + e.name);
    } else {
        // The bounds test above used compressed_size, but the copy uses size, so it stays in range
        // only when the two agree.
        if (e.compressed_size != e.size) return fail(error, "stored ZIP entry has inconsistent size");
        out.assign(archive.begin() + std::ptrdiff_t(data),
                   archive.begin() + std::ptrdiff_t(data + e.size));
    }
    if (crc32_compute(out.data(), out.size()) != e.crc32)
        return fail(error, "ZIP entry checksum failed: " + e.name);
    return true;
}

bool mods_zip_extract(const std::vector<uint8_t>& archive, const std::vector<ZipEntry>& entries,
                      const fs::path& destination, std::string* error) {
    std::error_code ec;
    fs::create_directories(destination, ec);
    if (ec) return fail(error, "cannot create staging directory: " + ec.message());
    std::vector<uint8_t> bytes;
    for (const ZipEntry& e : entries) {
        const fs::path target = destination / e.name;
        if (e.is_directory) {
            fs::create_directories(target, ec);
            if (ec) return fail(error, "cannot create archive directory: " + ec.message());
            continue;
        }
        if (!mods_zip_entry_bytes(archive, e, bytes, error)) return false;
        // An archive need not list a folder before the files in it, so the parent is made here.
        fs::create_directories(target.parent_path(), ec);
        if (ec) return fail(error, "cannot create archive parent directory: " + ec.message());
        std::FILE* f = std::fopen(target.c_str(), "wb");
        bool ok = f != nullptr;
        if (f) {
            ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
            // fclose stands first in the expression so that the file is closed even after a short
            // write; it can also report an error from flushing buffered bytes.
            ok = std::fclose(f) == 0 && ok;
        }
        if (!ok) return fail(error, "cannot extract archive entry: " + e.name);
    }
    return true;
}
