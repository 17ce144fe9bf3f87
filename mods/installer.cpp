/*
 * Turns an archive file into an installed package folder. The bytes are read whole, listed and
 * unpacked into a staging folder, then the parsed manifest decides the destination, which a rename
 * fills. A failed step ends the install. Until that rename the Staging guard owns the unpacked
 * files, so an early return or an exception cleans them up.
 */
#include "mods/installer.h"

#include "mods/catalogue.h"
#include "mods/manifest.h"
#include "mods/zip_reader.h"
#include "platform/system_facts.h"

#include <cstdio>

namespace fs = std::filesystem;

namespace {

// Returns false in every case, so a caller can report and leave in one statement; a null error
// drops the message.
bool fail(std::string* error, const std::string& message) {
    if (error) *error = message;
    return false;
}

// The staging folder goes whatever else fails.
struct Staging {
    fs::path path;
    // Set only after the rename has moved the folder away and nothing is left to delete.
    bool keep = false;
    ~Staging() {
        if (!keep && !path.empty()) mods_remove_tree(path);
    }
};

// A colon is refused along with both slashes, since on Windows it can introduce a drive.
bool is_single_folder_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\:") == std::string::npos;
}

} // namespace

bool mods_read_file(const fs::path& path, std::vector<uint8_t>& out, std::string* error) {
    out.clear();
    std::FILE* f = std::fopen(mods_long_path(path).c_str(), "rb");
    if (!f) return fail(error, "cannot open " + path.string());
    // Stays -1 if the seek fails, so one test below covers both the seek and ftell.
    long length = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) length = std::ftell(f);
    if (length < 0 || std::fseek(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        return fail(error, "cannot read " + path.string());
    }
    // Checked before the resize, so an oversized file costs no memory.
    if (uint64_t(length) > kModsArchiveLimit) {
        std::fclose(f);
        return fail(error, "archive is too large");
    }
    out.resize(size_t(length));
    const size_t got = length ? std::fread(out.data(), 1, out.size(), f) : 0;
    std::fclose(f);
    if (got != out.size()) {
        out.clear();
        return fail(error, "cannot read " + path.string());
    }
    return true;
}

void mods_remove_tree(const fs::path& path) {
    // The error_code overload reports a failed delete without throwing, which matters because the
    // Staging destructor calls this.
    std::error_code ec;
    fs::remove_all(path, ec);
}

bool mods_install_archive(const fs::path& root, const fs::path& archive, std::string* package_id,
                          std::string* version, std::string* error, bool replace) {
    if (archive.extension() != ".snesmod")
        return fail(error, "SNES mod archives must use the .snesmod extension");
    std::vector<uint8_t> bytes;
    if (!mods_read_file(archive, bytes, error)) return false;
    std::vector<ZipEntry> entries;
    if (!mods_zip_read_directory(bytes, entries, error)) return false;
    bool has_manifest = false;
    for (const ZipEntry& e : entries) has_manifest |= !e.is_directory && e.name == "manifest.toml";
    if (!has_manifest) return fail(error, "archive has no root manifest.toml");

    // Staging lies under root so that the later rename normally stays within one file system,
    // which a rename cannot leave.
    Staging staging{root / (".staging-" + std::to_string(platform_monotonic_ns()))};
    if (!mods_zip_extract(bytes, entries, staging.path, error)) return false;
    ModManifest manifest;
    if (!mods_parse_manifest(staging.path / "manifest.toml", manifest, error)) return false;
    if (manifest.id == kModsEnginePackageId)
        return fail(error, "Coverage Capture is an engine-owned mod; it cannot be replaced by a "
                           "package.");
    // Nothing may be moved anywhere but root/packages/<id>/<version>.
    const fs::path packages = (root / "packages").lexically_normal();
    const fs::path destination = root / "packages" / manifest.id / manifest.version;
    if (!is_single_folder_name(manifest.id) || !is_single_folder_name(manifest.version) ||
        destination.lexically_normal() != packages / manifest.id / manifest.version)
        return fail(error, "package destination is outside the mods root");

    std::error_code ec;
    const bool exists = fs::exists(destination, ec);
    // The staging guard removes the folder on the way out, so retries never pile up.
    if (ec) throw fs::filesystem_error("exists", destination, ec);
    if (exists) {
        if (!replace) return fail(error, manifest.id + " " + manifest.version + " is already installed");
        // A rename cannot land on a folder that still has content, so the old one goes first.
        fs::remove_all(destination, ec);
        if (ec) return fail(error, "cannot replace the installed package: " + ec.message());
    }
    // Makes only the parent; the rename supplies the version folder itself.
    fs::create_directories(destination.parent_path(), ec);
    if (!ec) fs::rename(staging.path, destination, ec);
    if (ec) return fail(error, "cannot publish installed package: " + ec.message());
    staging.keep = true;
    if (package_id) *package_id = manifest.id;
    if (version) *version = manifest.version;
    return true;
}
