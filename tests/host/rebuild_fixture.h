// A setup pack for the rebuild tests: the small CMake project of rebuild_fixture/ in place
// of the game's sources, the recompiler stand-in at korvath/korvath_cli.py, the marker
// configuration, and the demo ROM named in rom_identity.txt.
#pragma once

#include "services/hashes.h"
#include "support/temp_dir.h"

#include <cstdio>
#include <filesystem>
#include <string>

struct SetupPackFixture {
    TempDir dir;
    std::string root = dir.file("pack");
    std::string rom = dir.file("roms/demo.sfc");
    std::string changed_rom = dir.file("roms/changed.sfc");

    explicit SetupPackFixture(bool with_cli = true) {
        namespace fs = std::filesystem;
        const std::string sources = std::string(ORRIN_TEST_SOURCE_DIR) + "/host/rebuild_fixture";
        fs::create_directories(root + "/tessel");
        fs::create_directories(dir.file("roms"));
        for (const char* name : {"CMakeLists.txt", "broken.c"})
            fs::copy_file(sources + "/" + name, root + "/" + name);
        if (with_cli) {
            fs::create_directories(root + "/korvath");
            fs::copy_file(std::string(ORRIN_TEST_SOURCE_DIR) + "/../tools/korvath_cli.py",
                          root + "/korvath/korvath_cli.py");
        }
        write_file(root + "/tessel/bank00.cfg", "# marker\n");
        fs::copy_file(std::string(ORRIN_TEST_ROM_DIR) + "/demo.sfc", rom);
        std::string bytes = read_file(rom);
        write_file(root + "/rom_identity.txt", "sha256 = " + sha256_hex(bytes) + "\n");
        bytes[100] ^= 1;
        write_file(changed_rom, bytes);
    }

    static std::string sha256_hex(const std::string& bytes) {
        uint8_t digest[32];
        sha256_digest(bytes.data(), bytes.size(), digest);
        char hex[65];
        for (int i = 0; i < 32; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
        return hex;
    }
};
