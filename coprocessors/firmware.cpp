/*
 * Finds a chip's firmware image on disk and reads it whole, accepting it only at its exact length.
 * A load walks a candidate list made from the environment path, the remembered ROM folder and the
 * executable's folder. A file that cannot be opened moves the search on, while the first one that
 * opens decides the outcome, good or bad. The ROM folder is shared state, so it has to be set
 * before a load for that folder to be searched.
 */
#include "coprocessors/firmware.h"

#include "platform/paths.h"
#include "services/crash_report.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

std::string g_rom_folder;

// A bare file name has no parent path and gives ".", so the working directory is searched rather
// than nothing.
std::string folder_of(const std::string& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

std::string executable_folder() {
    char path[4096];
    const size_t n = platform_executable_path(path, sizeof path);
    // An empty result, or one that fills the buffer and may be cut short, counts as no folder, and
    // the candidate list skips it.
    if (n == 0 || n >= sizeof path) return {};
    return folder_of(std::string(path, n));
}

enum class ReadResult { absent, wrong, ok };

// The file read whole when it has exactly the expected length; a longer file is refused
// before it is read.
ReadResult read_exact(const FirmwareFile& file, const std::string& path, std::vector<u8>* out) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return ReadResult::absent;
    out->assign(file.size, 0);
    const size_t got = std::fread(out->data(), 1, file.size, f);
    // One read past the expected size is enough to detect a longer file.
    const bool longer = std::fgetc(f) != EOF;
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (got == file.size && !longer && !failed) return ReadResult::ok;
    breadcrumb_log("[%s] %s cannot be used: the file must be exactly %u bytes", file.tag,
                   path.c_str(), file.size);
    // A refused file leaves the caller an empty vector, not a partial image.
    out->clear();
    return ReadResult::wrong;
}

} // namespace

void firmware_set_rom_path(const char* rom_path) {
    g_rom_folder = rom_path && *rom_path ? folder_of(rom_path) : std::string();
}

std::vector<std::string> firmware_candidates(const FirmwareFile& file) {
    std::vector<std::string> out;
    if (const char* named = std::getenv(file.env); named && *named) out.emplace_back(named);
    const std::string exe = executable_folder();
    for (const std::string& folder : {g_rom_folder, exe}) {
        if (folder.empty()) continue;
        for (const char* name : file.names)
            if (name) out.push_back((std::filesystem::path(folder) / name).string());
    }
    return out;
}

bool firmware_load(const FirmwareFile& file, std::vector<u8>* out) {
    const char* named = std::getenv(file.env);
    for (const std::string& path : firmware_candidates(file)) {
        switch (read_exact(file, path, out)) {
        case ReadResult::ok:
            breadcrumb_log("[%s] firmware: %s", file.tag, path.c_str());
            return true;
        case ReadResult::wrong: return false;
        case ReadResult::absent:
            // The user's own choice of file is worth a word when it is not there.
            if (named && path == named)
                breadcrumb_log("[%s] %s names %s, which cannot be read", file.tag, file.env, named);
            break;
        }
    }
    return false;
}

void firmware_report(const char* message) { breadcrumb_log("%s", message); }
