// The launcher's game file: selecting a path, its size text, its three hashes over the game
// data, the verdict against what the host expects and knows, and the texts the pages show.
#pragma once

#include <cstddef>
#include <cstdint>

struct LumoModel;

enum LumoGameStatus : int32_t {
    kLumoGameUnchecked = 0,
    kLumoGameVerified = 1,
    kLumoGameNotVerified = 2,
    kLumoGameWrongDump = 3,
    kLumoGameUnknown = 4,
    kLumoGameArchive = 5,
    kLumoGameUnreadable = 6,
};

// A cartridge file above this many bytes is never read into memory.
constexpr uint64_t kLumoGameMaxRead = 512ull * 1024 * 1024;

uint32_t lumo_crc32(const void* data, size_t length);
void lumo_sha1(const void* data, size_t length, uint8_t out[20]);
void lumo_sha256(const void* data, size_t length, uint8_t out[32]);
// 40 lower-case digits and the NUL.
void lumo_hex20(const uint8_t digest[20], char out[41]);

// Selects and checks a path; null or empty deselects.
void lumo_game_select(LumoModel* model, const char* path);
void lumo_game_identify(LumoModel* model, const uint8_t* data, size_t length);
void lumo_game_status_text(const LumoModel* model, char* out, size_t size);
// The copyable report; its length (0 without a buffer).
size_t lumo_game_report(const LumoModel* model, char* out, size_t size);
void lumo_required_dump_text(const LumoModel* model, char* out, size_t size);
bool lumo_game_verified(const LumoModel* model);
bool lumo_has_preferred_dump(const LumoModel* model);
// The host gave something to compare with: a CRC-32, SHA-256, SHA-1 or a preferred dump.
bool lumo_has_expectation(const LumoModel* model);
const char* lumo_model_game_path(const LumoModel* model);
const char* lumo_effective_game_path(const LumoModel* model);
bool lumo_same_file_name(const char* a, const char* b);
// The last path component after "/" or "\\".
const char* lumo_path_file_name(const char* path);
// A whole file into a new buffer (free with std::free; one byte for an empty file).  False
// when it cannot be opened or read in full, or is larger than `limit` bytes.
bool lumo_read_file(const char* path, uint8_t** data, size_t* length,
                    uint64_t limit = kLumoGameMaxRead);
// The file's length in 64 bits; false when it cannot be opened.
bool lumo_file_length(const char* path, uint64_t* length);
