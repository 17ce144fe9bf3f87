// Installs a .snesmod archive: unpack into a staging folder under the mods root, validate
// its manifest and move it into packages/<id>/<version>.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

bool mods_install_archive(const std::filesystem::path& root, const std::filesystem::path& archive,
                          std::string* package_id, std::string* version, std::string* error,
                          bool replace);
// A whole file of at most 256 MiB.
bool mods_read_file(const std::filesystem::path& path, std::vector<uint8_t>& out,
                    std::string* error);
// Deletes a file or a folder with everything below it; errors are ignored.
void mods_remove_tree(const std::filesystem::path& path);
