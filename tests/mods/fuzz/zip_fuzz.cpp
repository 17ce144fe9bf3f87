// Any bytes as an archive, all in memory: the directory with its safe names, then every
// entry's decode and CRC check.  Whatever passes must name only safe paths.
#include "mods/zip_reader.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> archive(data, data + size);
    std::vector<ZipEntry> entries;
    std::string error;
    if (!mods_zip_read_directory(archive, entries, &error)) return 0;
    std::vector<uint8_t> bytes;
    for (const ZipEntry& e : entries) {
        if (!mods_zip_path_is_safe(e.name)) std::abort();
        if (!e.is_directory && mods_zip_entry_bytes(archive, e, bytes, &error) &&
            bytes.size() != e.size)
            std::abort();
    }
    return 0;
}
