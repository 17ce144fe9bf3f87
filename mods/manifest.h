// One parsed manifest.toml: the package, the ROMs it supports, its features with their
// options, resources, variants and legacy patches; the line-based parser with its value
// parsers and validation; the text and path rules the rest of the mod runtime shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct ModTarget {
    std::string game_id;
    std::string rom_sha256;
};

struct ModFeature {
    std::string id;
    std::string name;
    std::string description;
    std::string group = "General";
    uint8_t default_enabled = 0;
    uint8_t experimental = 0;
    uint8_t presentation_only = 0;
    std::vector<std::string> plugins;
    std::vector<std::string> requires_refs; // "package/feature"
};

enum ModOptionType : uint8_t { MOD_OPTION_BOOLEAN = 0, MOD_OPTION_CHOICE = 1, MOD_OPTION_INTEGER = 2 };

struct ModChoice {
    std::string value;
    std::string label;
};

struct ModOption {
    std::string feature;
    std::string id;
    std::string label;
    std::string description;
    std::string group;
    ModOptionType type = MOD_OPTION_BOOLEAN;
    std::string default_value = "false";
    int64_t min = 0;
    int64_t max = 1;
    int64_t step = 1;
    std::vector<ModChoice> choices;
};

struct ModResource {
    std::string feature;
    std::string id;
    std::string label;
    std::string description;
    std::string format;
    std::string identity;
    std::string normalized_sha1;
    std::string normalized_sha256;
    std::string shared_key;
    std::string file_patterns;
    std::string file_description;
    uint64_t size = 0;
    uint8_t required = 1;
    std::string sha256;
};

struct BootPoke {
    uint32_t address = 0;
    uint8_t value = 0;
};

struct ModVariant {
    std::string feature;
    std::string id;
    std::string display_name;
    std::string module;
    std::string save_namespace;
    std::string selector_group;
    int64_t selector_order = 0;
    uint8_t selector_wram_set = 0;
    uint32_t selector_wram_address = 0;
    uint8_t selector_wram_value = 0;
    std::string source_rom;
    std::string patch;
    std::vector<BootPoke> boot_pokes;
    uint32_t boot_entry = 0;
};

struct ModPatch {
    std::string feature;
    std::string id;
    std::string file;
    std::string target_sha256;
};

struct ModManifest {
    uint8_t engine_owned = 0;
    int32_t format_version = 0;
    std::string id;
    std::string version;
    std::string name;
    std::string author;
    std::string description;
    std::string license;
    std::filesystem::path folder;
    std::vector<ModTarget> targets;
    std::vector<ModFeature> features;
    std::vector<ModOption> options;
    std::vector<ModResource> resources;
    std::vector<ModVariant> variants;
    std::vector<ModPatch> patches;
};

// Reads the file through mods_long_path and parses it.  On false the error (when given)
// holds one message and the record must be discarded.
bool mods_parse_manifest(const std::filesystem::path& path, ModManifest& manifest,
                         std::string* error);
// The same over a file's bytes already in memory.
bool mods_parse_manifest_text(const char* text, size_t size, ModManifest& manifest,
                              std::string* error);

// Value parsers.  The first four trim the value; the last three take a string's content.
bool mods_parse_string(const std::string& value, std::string& out);
bool mods_parse_bool(const std::string& value, uint8_t& out);
bool mods_parse_int(const std::string& value, int64_t& out);
bool mods_parse_u32(const std::string& value, uint32_t& out);
bool mods_parse_requires(const std::string& content, std::vector<std::string>& out);
bool mods_parse_boot_pokes(const std::string& content, std::vector<BootPoke>& out);
bool mods_parse_wram_selector(const std::string& content, uint32_t& address, uint8_t& value);
bool mods_assign_string_value(const std::string& value, std::string& field);

// Cuts a line at its first '#' outside double quotes.
std::string mods_strip_comment(const std::string& line);
std::string mods_trim(const std::string& text);

bool mods_valid_id(const std::string& text);
bool mods_valid_sha256(const std::string& text);
bool mods_check_option_value(const ModOption& option, const std::string& value,
                             std::string* error);

// A whole file's bytes, opened through mods_long_path.
enum ModsRead { MODS_READ_OK, MODS_READ_CANNOT_OPEN, MODS_READ_FAILED };
ModsRead mods_read_text(const std::filesystem::path& path, std::string& out);

// The form in which every mod file is opened, listed, created and moved: absolute and
// lexically normalised.  An empty path stays empty.
std::filesystem::path mods_long_path(const std::filesystem::path& path);
