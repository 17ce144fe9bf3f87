// The user's own chip firmware files.  Nothing of a chip's ROM is shipped: each file is
// looked for at the path in its environment switch, then by its names beside the game's ROM,
// then beside the executable.
#pragma once

#include "runtime/types.h"

#include <string>
#include <vector>

struct FirmwareFile {
    const char* tag;      // the log tag, "cx4" or "dsp1"
    const char* env;      // switch holding a path, tried first
    const char* names[2]; // file names tried beside the ROM and the executable; null ends
    u32 size;             // the one accepted length
};

// The ROM being played, whose folder is searched (null or empty: only the executable's).
void firmware_set_rom_path(const char* rom_path);

// Reads the first file found into out, sized exactly.  False when none is found or the one
// found cannot be used; a file that is there but wrong is said on standard error and in the
// breadcrumbs, so only "no file at all" is left to the chip's own message.
bool firmware_load(const FirmwareFile& file, std::vector<u8>* out);

// The places firmware_load tries, in order (for the messages and the tests).
std::vector<std::string> firmware_candidates(const FirmwareFile& file);

// Says a chip's firmware trouble where the user sees it: standard error and the breadcrumbs
// that the run report carries.
void firmware_report(const char* message);
