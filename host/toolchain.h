// The build toolchain and the setup pack: where the project's sources are, where the
// portable cmake-clang-v1 pack lives (or is downloaded to), and the environment a build
// runs in.  Also the generator description and the rebuild module's state, which the
// generate-and-rebuild unit shares.
#pragma once

#include "launcher/lumo_records.h"

#include <cstddef>
#include <cstdint>

// Texts are UTF-8; an absent or empty text takes its default.  The two expected-dump texts
// are kept by pointer and must live as long as the hooks.
struct CodegenDesc {
    const char* game_name;           // "Game"
    const char* project_root_env;    // "KORVATH_PROJECT_ROOT"
    const char* build_dir_env;       // "KORVATH_BUILD_DIR"
    const char* cli_script;          // "korvath/korvath_cli.py", under the root
    const char* marker_cfg;          // "tessel/bank00.cfg", under the root
    const char* cfg_dir;             // "tessel"
    const char* out_dir;             // "src/gen"
    const char* funcs_header;        // absent: "tessel/funcs.h"; empty: no --funcs-h
    const char* build_dir_name;      // "build"
    const char* cmake_target;        // required
    const char* exe_name;            // required
    const char* expected_crc32_text;
    const char* expected_sha256_text;
    int32_t cfg_roots;
    const char* rebuild_help_override;
    const char* manual_help_override;
};

constexpr int kRebuildKeptLines = 6;

// One per process; filled when the hooks are installed.
struct RebuildState {
    CodegenDesc desc;
    bool hooks_installed;
    char project_root[1024];
    char cli_script_path[1100];
    char exe_folder[1100];
    char toolchain_pack[1100];
    char cmake_path[512];
    char python_path[512];
    char build_dir[1100];
    char built_exe[1100];
    char deferred_script[1100];
    char deferred_rom[1100];
    char game_name[128];
    char project_root_env[256];
    char build_dir_env[256];
    char cli_script[256];
    char marker_cfg[256];
    char cfg_dir[256];
    char out_dir[256];
    char funcs_header[256];
    bool funcs_header_given;
    char build_dir_name[256];
    char cmake_target[256];
    char exe_name[256];
    bool cfg_roots;
    bool scheduled;
    void* log_file; // FILE*, appended to
    char log_path[1100];
    char kept_lines[kRebuildKeptLines][200];
    int kept_count;
    char hint[240];
};
extern RebuildState g_rebuild;

// The toolchain release: its latest pack, the pack's published SHA-256 digest (a text that
// begins with the 64 hex digits, as sha256sum writes it) and the latest-release description.
// Build settings; empty where this repository names none.
struct ToolchainEndpoints {
    const char* pack_url;
    const char* digest_url;
    const char* release_url;
};
extern ToolchainEndpoints g_toolchain_endpoints;

constexpr size_t kRebuildCacheRootSize = 1400;

// folder + "/" + name (no separator after an empty folder or one ending in '/' or '\');
// false when the result does not fit.
bool rebuild_path_join(char* out, size_t capacity, const char* folder, const char* name);
// Copies the text; false when it does not fit.
bool rebuild_copy(char* out, size_t capacity, const char* text);
// Writes the message, cut to the capacity; returns 0 for the caller's failure.
int rebuild_fail(char* error, size_t capacity, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
bool rebuild_is_file(const char* path);
bool rebuild_is_dir(const char* path);

int rebuild_find_project_root(char* out, size_t capacity);
int rebuild_project_ready(const char* folder);
int rebuild_find_pack(const char* folder, char* out, size_t capacity);
int rebuild_find_toolchain(char* out, size_t capacity);
int rebuild_toolchain_cache_roots(char (*out)[kRebuildCacheRootSize], int n);
int rebuild_writable_cache(char* out, size_t capacity);
int rebuild_pack_has_cmake(const char* folder);
int rebuild_pack_tool(const char* folder, const char* tool, char* out, size_t capacity);
int rebuild_find_tools(char* message, size_t capacity);
void rebuild_toolchain_env();
void rebuild_path_prepend(const char* folder);
int rebuild_download(const char* address, const char* destination, char* error, size_t capacity);
int rebuild_extract_zip(const char* zip, const char* destination, char* error, size_t capacity);
// Mode 0: only from the zip; 1: install, downloading when no zip is given; 2: update.
int rebuild_toolchain_install(int mode, const char* zip_path, char* error, size_t capacity,
                              LumoProgressFn progress, void* user);
int rebuild_toolchain_ready();
int rebuild_toolchain_update_available(char* installed, size_t installed_capacity, char* latest,
                                       size_t latest_capacity);
// Negative when a is older than b, 0 when equal, positive when newer.
int rebuild_compare_versions(const char* a, const char* b);
int rebuild_json_string(const char* json, const char* key, char* out, size_t capacity);
void rebuild_mkdirs(const char* path);
// Runs a program (argument vector, null-terminated, args[0] the program) without output and
// waits for it; 1 when it ran, with its exit code (1 when that cannot be had).
int rebuild_run_wait(const char* const* args, unsigned long* exit_code);
