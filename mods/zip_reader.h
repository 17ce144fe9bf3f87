// The ZIP central directory of a mod archive with its limits, the safe-name rule, and the
// extractor that checks every entry's bounds, size and CRC-32.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct ZipEntry {
    std::string name; // '\' as '/', one trailing '/' removed
    uint16_t method = 0;
    uint32_t crc32 = 0;
    uint32_t compressed_size = 0;
    uint32_t size = 0;
    uint32_t local_header_offset = 0;
    uint8_t is_directory = 0;
};

inline constexpr uint64_t kModsArchiveLimit = 0x10000000;

bool mods_zip_read_directory(const std::vector<uint8_t>& archive, std::vector<ZipEntry>& entries,
                             std::string* error);
bool mods_zip_path_is_safe(const std::string& name);
bool mods_zip_extract(const std::vector<uint8_t>& archive, const std::vector<ZipEntry>& entries,
                      const std::filesystem::path& destination, std::string* error);
// One entry's bytes, decoded and checked against its size and CRC-32.
bool mods_zip_entry_bytes(const std::vector<uint8_t>& archive, const ZipEntry& entry,
                          std::vector<uint8_t>& out, std::string* error);
