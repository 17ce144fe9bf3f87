/*
 * Finds, installs and updates the cmake, Python and clang pack that a rebuild needs, and locates
 * the project folder. A search goes from an environment variable through folders beside the
 * program and in the project to the per-user caches. Its result is published in the process
 * environment and in g_rebuild, whose folders and names have to be filled in beforehand. An
 * install takes a local zip or downloads one and checks its digest, unpacks it into the cache and
 * runs the search again. The steps report failure as 0 or false, and those that take a message
 * buffer explain it there.
 */
#include "host/toolchain.h"

#include "platform/process.h"
#include "platform/release_check.h"
#include "platform/paths.h"
#include "services/hashes.h"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>


RebuildState g_rebuild;
// Read at each request and not const, so a changed address takes effect with the next request.
ToolchainEndpoints g_toolchain_endpoints = {ORRIN_TOOLCHAIN_PACK_URL, ORRIN_TOOLCHAIN_DIGEST_URL,
                                            ORRIN_TOOLCHAIN_RELEASE_URL};

namespace {
constexpr const char* kPackName = "cmake-clang-v1";
constexpr const char* kPackZip = "cmake-clang-v1-linux-x64.zip";
// Tried in this order below the pack's root; the first one that is a regular file wins.
constexpr const char* kPythonCandidates[] = {"python/bin/python3", "python/bin/python",
                                             "python/python", "python/python3"};

// A variable set to an empty string counts as not set.
bool set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

void report(LumoProgressFn progress, void* user, float fraction, const char* text) {
    if (progress) progress(user, fraction, text);
}

// The parent as the walk up forms it: trailing separators, the last name and the
// separators before it dropped; "." when no separator is left.
void parent_of(const char* folder, char* out, size_t capacity) {
    auto is_sep = [](char c) { return c == '/' || c == '\\'; };
    // For "/a/b/" the three loops move end to 4, 3 and 2, which leaves "/a". The root "/" and "."
    // come out unchanged, and that is how the caller knows to stop climbing.
    size_t end = std::strlen(folder);
    while (end > 1 && is_sep(folder[end - 1])) --end;
    while (end > 0 && !is_sep(folder[end - 1])) --end;
    while (end > 1 && is_sep(folder[end - 1])) --end;
    if (end == 0) {
        rebuild_copy(out, capacity, ".");
    } else if (end < capacity) {
        std::memmove(out, folder, end);
        out[end] = '\0';
    } else {
        rebuild_copy(out, capacity, folder); // ends the walk: the parent equals the folder
    }
}

// A program whose path does not fit into out counts as not found.
bool found_on_path(const char* name, char* out, size_t capacity) {
    std::string found;
    return process_find_program(name, &found) && rebuild_copy(out, capacity, found.c_str());
}

// Reads at most limit bytes. A file that cannot be opened gives an empty text, in which the JSON
// lookup then simply finds no key.
std::string read_head(const char* path, size_t limit) {
    std::string text;
    if (FILE* f = std::fopen(path, "rb")) {
        text.resize(limit);
        text.resize(std::fread(text.data(), 1, limit, f));
        std::fclose(f);
    }
    return text;
}

void set_env(const char* name, const char* value) { setenv(name, value, 1); }

// The file is held in memory as a whole for the single sha256_digest call. The digits have to be
// lower case, because the install compares them by strcmp with the lower-cased published digest.
bool digest_of_file(const char* path, char hex[65]) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::vector<unsigned char> data;
    unsigned char piece[65536];
    size_t n;
    while ((n = std::fread(piece, 1, sizeof piece, f)) > 0) data.insert(data.end(), piece, piece + n);
    std::fclose(f);
    uint8_t digest[32];
    sha256_digest(data.data(), data.size(), digest);
    // Each call writes two digits and a terminator that the next call overwrites; the last
    // terminator lands in hex[64], hence the 65 bytes.
    for (int i = 0; i < 32; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return true;
}

// The published digest: the first 64 hex digits of the answer, in lower case.
bool published_digest(char hex[65]) {
    const ReleaseRequest request = {g_toolchain_endpoints.digest_url, nullptr, nullptr, 30000};
    ReleaseAnswer answer;
    if (!release_fetch(&request, &answer)) return false;
    const std::string& body = answer.body;
    size_t start = 0;
    while (start < body.size() && (body[start] == ' ' || body[start] == '\n' || body[start] == '\r'))
        ++start;
    if (body.size() - start < 64) return false;
    for (int i = 0; i < 64; ++i) {
        const char c = body[start + i];
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        hex[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    hex[64] = '\0';
    // A 65th hex digit means a longer value, such as a 128-digit SHA-512, and is refused. A space
    // and a file name after the digest are accepted.
    return start + 64 == body.size() || !std::isxdigit(static_cast<unsigned char>(body[start + 64]));
}
} // namespace

// All or nothing: a text that does not fit with its terminator leaves out untouched. A capacity of
// 4 takes "abc" but not "abcd".
bool rebuild_copy(char* out, size_t capacity, const char* text) {
    const size_t length = std::strlen(text);
    if (capacity == 0 || length >= capacity) return false;
    std::memcpy(out, text, length + 1);
    return true;
}

// Adds a slash only where the folder lacks a separator: "a" and "a/" both give "a/b", and an empty
// folder gives "b". After false, out may hold a cut-off path, so check the result before using it.
bool rebuild_path_join(char* out, size_t capacity, const char* folder, const char* name) {
    const size_t length = std::strlen(folder);
    const bool separator = length > 0 && folder[length - 1] != '/' && folder[length - 1] != '\\';
    const int written = std::snprintf(out, capacity, "%s%s%s", folder, separator ? "/" : "", name);
    return written >= 0 && static_cast<size_t>(written) < capacity;
}

// The constant 0 lets a caller write its message and fail in one return statement. The buffer may
// be null, and a message that is too long is cut to fit.
int rebuild_fail(char* error, size_t capacity, const char* format, ...) {
    if (error && capacity) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(error, capacity, format, args);
        va_end(args);
    }
    return 0;
}

// stat follows symbolic links, so a link to a regular file passes too. That matters for tools such
// as python3 and clang, which are often installed as links.
bool rebuild_is_file(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool rebuild_is_dir(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Script and marker both have to be there, so a folder that holds just one of them does not end
// the search for the root. A path that is too long counts as not ready.
int rebuild_project_ready(const char* folder) {
    char script[1100], marker[1100];
    return rebuild_path_join(script, sizeof script, folder, g_rebuild.cli_script) &&
           rebuild_path_join(marker, sizeof marker, folder, g_rebuild.marker_cfg) &&
           rebuild_is_file(script) && rebuild_is_file(marker);
}

// A ready project named by the environment variable wins. Otherwise the search climbs from the
// working directory and then from the program's folder; a variable that names something else is
// passed over without an error.
int rebuild_find_project_root(char* out, size_t capacity) {
    const char* named = std::getenv(g_rebuild.project_root_env);
    if (named && *named && rebuild_project_ready(named) && rebuild_copy(out, capacity, named)) return 1;
    char starts[2][1100] = {"", ""};
    if (!getcwd(starts[0], sizeof starts[0])) starts[0][0] = '\0';
    rebuild_copy(starts[1], sizeof starts[1], g_rebuild.exe_folder);
    for (const char* start : starts) {
        if (!*start) continue;
        char folder[1024];
        if (!rebuild_copy(folder, sizeof folder, start)) continue;
        // Eight rounds check the starting folder and at most seven folders above it.
        for (int step = 0; step < 8; ++step) {
            if (rebuild_project_ready(folder)) return rebuild_copy(out, capacity, folder) ? 1 : 0;
            char parent[1024];
            parent_of(folder, parent, sizeof parent);
            if (std::strcmp(parent, folder) == 0) break;
            std::memcpy(folder, parent, sizeof folder);
        }
    }
    return 0;
}

int rebuild_pack_has_cmake(const char* folder) {
    char path[1100];
    return rebuild_path_join(path, sizeof path, folder, "bin/cmake") && rebuild_is_file(path);
}

// out is filled before the file is looked for, so after 0 it can still name a tool that does not
// exist. Use it only after 1.
int rebuild_pack_tool(const char* folder, const char* tool, char* out, size_t capacity) {
    char name[256];
    std::snprintf(name, sizeof name, "bin/%s", tool);
    return rebuild_path_join(out, capacity, folder, name) && rebuild_is_file(out);
}

namespace {
// The folder itself, else one of its direct subfolders (not those beginning with ".").
int find_pack_in(const char* folder, char* out, size_t capacity) {
    if (!folder || !*folder || !rebuild_is_dir(folder)) return 0;
    if (rebuild_pack_has_cmake(folder)) return rebuild_copy(out, capacity, folder) ? 1 : 0;
    char candidate[1100];
    DIR* dir = opendir(folder);
    if (!dir) return 0;
    int found = 0;
    // readdir has no fixed order, so with several packs side by side it is not settled which one
    // is taken.
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        if (rebuild_path_join(candidate, sizeof candidate, folder, entry->d_name) &&
            rebuild_is_dir(candidate) && rebuild_pack_has_cmake(candidate)) {
            found = rebuild_copy(out, capacity, candidate) ? 1 : 0;
            break;
        }
    }
    closedir(dir);
    return found;
}
} // namespace

int rebuild_find_pack(const char* folder, char* out, size_t capacity) {
    if (!folder || !*folder || !rebuild_is_dir(folder)) return 0;
    if (rebuild_pack_has_cmake(folder)) return rebuild_copy(out, capacity, folder) ? 1 : 0;
    // An installed pack sits in "latest" or "offline", wrapped in the archive's own folder
    // when the archive has one, as the install's own check accepts it.
    char candidate[1100];
    // "latest" comes before "offline", so a downloaded pack takes precedence over one installed
    // from a local zip. find_pack_in allows one wrapping folder and goes no deeper.
    for (const char* sub : {"latest", "offline"})
        if (rebuild_path_join(candidate, sizeof candidate, folder, sub) &&
            find_pack_in(candidate, out, capacity))
            return 1;
    return find_pack_in(folder, out, capacity);
}

// Fills at most n entries in order of priority and returns their number. Unset variables and paths
// that do not fit are skipped without leaving a gap. The first variable names the cache itself,
// while the others are base folders: HOME=/home/me gives
// /home/me/.local/share/ostrel/toolchains/cmake-clang-v1.
int rebuild_toolchain_cache_roots(char (*out)[kRebuildCacheRootSize], int n) {
    static const struct {
        const char* variable;
        const char* below;
    } kRoots[] = {{"OSTREL_TOOLCHAIN_CACHE", ""},
                  {"OSTREL_DATA_HOME", "toolchains/cmake-clang-v1"},
                  {"LOCALAPPDATA", "ostrel/toolchains/cmake-clang-v1"},
                  {"XDG_DATA_HOME", "ostrel/toolchains/cmake-clang-v1"},
                  {"HOME", ".local/share/ostrel/toolchains/cmake-clang-v1"}};
    int count = 0;
    for (const auto& root : kRoots) {
        if (count >= n) break;
        if (!set(root.variable)) continue;
        const char* value = std::getenv(root.variable);
        const bool ok = *root.below ? rebuild_path_join(out[count], kRebuildCacheRootSize, value, root.below)
                                    : rebuild_copy(out[count], kRebuildCacheRootSize, value);
        if (ok) ++count;
    }
    return count;
}

// Asks for one root only, so an install goes to the usable root of highest priority.
// rebuild_mkdirs reports nothing, which is why the folder is checked afterwards.
int rebuild_writable_cache(char* out, size_t capacity) {
    char roots[1][kRebuildCacheRootSize];
    if (rebuild_toolchain_cache_roots(roots, 1) < 1) return 0;
    rebuild_mkdirs(roots[0]);
    return rebuild_is_dir(roots[0]) && rebuild_copy(out, capacity, roots[0]) ? 1 : 0;
}

// The order is the folder named by the variable, "toolchain" beside the program, "toolchain" in
// the project, then the caches. As rebuild_toolchain_env stores its find in OSTREL_TOOLCHAIN_DIR,
// later searches in the same process look at that pack first.
int rebuild_find_toolchain(char* out, size_t capacity) {
    if (rebuild_find_pack(std::getenv("OSTREL_TOOLCHAIN_DIR"), out, capacity)) return 1;
    char candidate[1100];
    if (g_rebuild.exe_folder[0] &&
        rebuild_path_join(candidate, sizeof candidate, g_rebuild.exe_folder, "toolchain") &&
        rebuild_find_pack(candidate, out, capacity))
        return 1;
    if (g_rebuild.project_root[0] &&
        rebuild_path_join(candidate, sizeof candidate, g_rebuild.project_root, "toolchain") &&
        rebuild_find_pack(candidate, out, capacity))
        return 1;
    // Five rows match the five entries of kRoots; a root added there needs a larger array and
    // count here.
    char roots[5][kRebuildCacheRootSize];
    const int count = rebuild_toolchain_cache_roots(roots, 5);
    for (int i = 0; i < count; ++i)
        if (rebuild_find_pack(roots[i], out, capacity)) return 1;
    return 0;
}

void rebuild_path_prepend(const char* folder) {
    if (!folder || !*folder) return;
    const char* old = std::getenv("PATH");
    const std::string path = old ? old : "";
    // Whole entries only: a pack at ".../bin2" does not hide ".../bin".
    for (const std::string& entry : path_list_entries(path))
        if (entry == folder) return;
    char joined[8192];
    // An empty PATH gets no trailing colon, since an empty entry would stand for the current
    // directory.
    const int written = path.empty() ? std::snprintf(joined, sizeof joined, "%s", folder)
                                     : std::snprintf(joined, sizeof joined, "%s%c%s", folder, ':', path.c_str());
    // When the joined text does not fit, PATH stays as it was rather than being set to a cut-off
    // list.
    if (written < 0 || static_cast<size_t>(written) >= sizeof joined) return;
    set_env("PATH", joined);
}

// Each prepend goes in front of the earlier ones, so with both Python folders newly added PATH
// begins with python, python/bin, bin. A repeated call with the same pack adds nothing, because
// entries already present are skipped. Without a pack the environment is not changed.
void rebuild_toolchain_env() {
    char pack[1100];
    if (!rebuild_find_toolchain(pack, sizeof pack)) return;
    char path[1100];
    if (rebuild_path_join(path, sizeof path, pack, "bin")) rebuild_path_prepend(path);
    for (const char* sub : {"python/bin", "python"})
        if (rebuild_path_join(path, sizeof path, pack, sub) && rebuild_is_dir(path))
            rebuild_path_prepend(path);
    set_env("OSTREL_TOOLCHAIN_DIR", pack);
    if (rebuild_pack_tool(pack, "clang", path, sizeof path)) set_env("CC", path);
    if (rebuild_pack_tool(pack, "clang++", path, sizeof path)) set_env("CXX", path);
    if (rebuild_path_join(path, sizeof path, pack, "deps/lib/cmake/SDL3") && rebuild_is_dir(path))
        set_env("SDL3_DIR", path);
    // path serves twice: the header shows that the pack carries zlib, then the second join
    // replaces it with the folder that ZLIB_ROOT has to name.
    if (rebuild_path_join(path, sizeof path, pack, "deps/include/zlib.h") && rebuild_is_file(path) &&
        rebuild_path_join(path, sizeof path, pack, "deps"))
        set_env("ZLIB_ROOT", path);
    // Keeps Python from adding the user's own site-packages, so modules installed there cannot
    // change how the build scripts run.
    set_env("PYTHONNOUSERSITE", "1");
}

// Writes the pack, cmake and Python paths into g_rebuild, clearing them first so that none
// survives from an earlier call. With a pack, cmake and Python both have to come from it, without
// falling back to PATH; without one, CMAKE and PYTHON are tried before PATH.
int rebuild_find_tools(char* message, size_t capacity) {
    rebuild_toolchain_env();
    g_rebuild.toolchain_pack[0] = '\0';
    char pack[1100];
    const bool have_pack = rebuild_find_toolchain(pack, sizeof pack) &&
                           rebuild_copy(g_rebuild.toolchain_pack, sizeof g_rebuild.toolchain_pack, pack);
    char* cmake = g_rebuild.cmake_path;
    char* python = g_rebuild.python_path;
    cmake[0] = python[0] = '\0';
    if (have_pack) {
        // The search accepts only folders that hold bin/cmake, so a failure here is put down to
        // the length of the path.
        if (!rebuild_pack_tool(pack, "cmake", cmake, sizeof g_rebuild.cmake_path))
            return rebuild_fail(message, capacity, "Toolchain path too long: %s", pack);
        bool found = false;
        for (const char* candidate : kPythonCandidates)
            if (rebuild_path_join(python, sizeof g_rebuild.python_path, pack, candidate) &&
                rebuild_is_file(python)) {
                found = true;
                break;
            }
        // A pack without its Python is not a working pack.
        if (!found) {
            python[0] = '\0';
            return rebuild_fail(message, capacity, "python3 was not found (no toolchain pack, none on PATH).");
        }
    } else {
        const char* named = std::getenv("CMAKE");
        // CMAKE has to hold the path of a file; a value that does not name one is passed over and
        // PATH is searched.
        if (!(named && rebuild_is_file(named) && rebuild_copy(cmake, sizeof g_rebuild.cmake_path, named)) &&
            !found_on_path("cmake", cmake, sizeof g_rebuild.cmake_path)) {
            cmake[0] = '\0';
            return rebuild_fail(message, capacity, "cmake was not found (no toolchain pack, none on PATH).");
        }
        named = std::getenv("PYTHON");
        if (!(named && rebuild_is_file(named) && rebuild_copy(python, sizeof g_rebuild.python_path, named)) &&
            !found_on_path("python3", python, sizeof g_rebuild.python_path) &&
            !found_on_path("python", python, sizeof g_rebuild.python_path)) {
            python[0] = '\0';
            return rebuild_fail(message, capacity, "python3 was not found (no toolchain pack, none on PATH).");
        }
    }
    char compiler[1100];
    // The compiler only has to exist, and its path is not kept. A pack without clang therefore
    // still passes when PATH offers cc, clang or gcc.
    if (have_pack && rebuild_pack_tool(pack, "clang", compiler, sizeof compiler)) return 1;
    for (const char* name : {"cc", "clang", "gcc"})
        if (found_on_path(name, compiler, sizeof compiler)) return 1;
    return rebuild_fail(message, capacity, "No C compiler found (toolchain pack incomplete?).");
}

// More than a query: it runs the full search, so the environment and g_rebuild are updated as
// well. The failure message is dropped.
int rebuild_toolchain_ready() {
    char message[256];
    return rebuild_find_tools(message, sizeof message);
}

// mkdir makes one level at a time, so "/a/b" takes two calls, for "/a" and "/a/b"; starting at
// index 1 skips the root. Results are ignored because mkdir also fails for a folder that already
// exists.
void rebuild_mkdirs(const char* path) {
    const size_t length = path ? std::strlen(path) : 0;
    if (length < 1 || length >= kRebuildCacheRootSize) return;
    char partial[kRebuildCacheRootSize];
    for (size_t i = 1; i < length; ++i) {
        if (path[i] != '/' && path[i] != '\\') continue;
        std::memcpy(partial, path, i);
        partial[i] = '\0';
        mkdir(partial, 0755);
    }
    mkdir(path, 0755);
}

// args begins with the program and ends with a null pointer. The return value only tells whether
// the program started; exit_code is written only in that case, and a negative code becomes 1 so
// that it cannot pass for success.
int rebuild_run_wait(const char* const* args, unsigned long* exit_code) {
    ProcessSpec spec{};
    spec.program = args[0];
    spec.args = args + 1;
    spec.in = kProcessNull;
    spec.out = kProcessNull;
    spec.err_to_out = true;
    Process process;
    if (process_start(&spec, &process) != 0) return 0;
    process_wait(&process, -1);
    process_close(&process);
    *exit_code = process.exit_code >= 0 ? static_cast<unsigned long>(process.exit_code) : 1;
    return 1;
}

int rebuild_download(const char* address, const char* destination, char* error, size_t capacity) {
    char folder[kRebuildCacheRootSize];
    const char* slash = std::strrchr(destination, '/');
    // A destination without a slash gives length 0, and then no folder is created.
    const size_t folder_length = slash ? static_cast<size_t>(slash - destination) : 0;
    if (folder_length >= sizeof folder) return rebuild_fail(error, capacity, "Bad download destination.");
    std::memcpy(folder, destination, folder_length);
    folder[folder_length] = '\0';
    if (folder_length) rebuild_mkdirs(folder);
    // An older file has to go first, or the check at the end could take it for the result of this
    // download.
    std::remove(destination);
    // With -f curl fails on an HTTP error instead of saving the server's error page as if it were
    // the zip.
    static const char* const kOptions[] = {"-f", "--retry", "3", "--retry-delay", "2", nullptr};
    const ReleaseRequest request = {address, kOptions, destination, 30 * 60 * 1000};
    ReleaseAnswer answer;
    if (!release_fetch(&request, &answer)) {
        // When curl did not start or gave no exit code of its own, the message reports 1.
        const unsigned long code = answer.started && answer.curl_exit > 0 ? answer.curl_exit : 1;
        return rebuild_fail(error, capacity,
                            "Toolchain download failed (curl exit %lu). Check your network, or pick a "
                            "%s zip you downloaded.",
                            code, kPackName);
    }
    return rebuild_is_file(destination) ? 1 : rebuild_fail(error, capacity, "Toolchain download failed (curl exit 0). Check your network, or pick a %s zip you downloaded.", kPackName);
}

int rebuild_extract_zip(const char* zip, const char* destination, char* error, size_t capacity) {
    if (!rebuild_is_file(zip)) return rebuild_fail(error, capacity, "Toolchain zip not found: %s", zip);
    std::error_code ignored;
    // Clearing the folder keeps files of an earlier pack from mixing with the new one. The
    // error_code overload does not throw when the removal fails.
    std::filesystem::remove_all(destination, ignored);
    rebuild_mkdirs(destination);
    unsigned long code = 1;
    const char* const tar[] = {"tar", "-xf", zip, "-C", destination, nullptr};
    const char* const unzip[] = {"unzip", "-q", zip, "-d", destination, nullptr};
    // bsdtar reads zip files but GNU tar does not, so unzip is the second attempt. A tool counts
    // as successful only if it started and also ended with 0.
    if (!(rebuild_run_wait(tar, &code) && code == 0) && !(rebuild_run_wait(unzip, &code) && code == 0))
        return rebuild_fail(error, capacity, "Failed to extract the toolchain zip (tar/unzip).");
    char pack[1100];
    // A clean exit only shows that something was unpacked; this makes sure that it is a pack the
    // later search will recognise.
    if (!rebuild_find_pack(destination, pack, sizeof pack))
        return rebuild_fail(error, capacity, "The zip did not contain a %s pack (no bin/cmake).", kPackName);
    return 1;
}

// Unless mode is 2, tools that already work end the call with success, even when a zip is given.
// Past that point a zip is used in every mode; without one, mode 0 refuses to download and the
// other modes fetch the pack. progress may be null.
int rebuild_toolchain_install(int mode, const char* zip_path, char* error, size_t capacity,
                              LumoProgressFn progress, void* user) {
    char message[512] = "";
    if (mode != 2 && rebuild_find_tools(message, sizeof message)) return 1;
    char cache[kRebuildCacheRootSize];
    if (!rebuild_writable_cache(cache, sizeof cache))
        return rebuild_fail(error, capacity, "No writable toolchain cache (set OSTREL_TOOLCHAIN_CACHE).");
    char destination[kRebuildCacheRootSize];
    if (zip_path && *zip_path) {
        report(progress, user, 0.05f, "Installing toolchain from zip…");
        if (!rebuild_path_join(destination, sizeof destination, cache, "offline"))
            return rebuild_fail(error, capacity, "Toolchain cache path too long: %s", cache);
        if (!rebuild_extract_zip(zip_path, destination, error, capacity)) return 0;
    } else if (mode == 0) {
        return rebuild_fail(error, capacity,
                            "No portable toolchain found. Enable download, pick a %s zip, or set "
                            "OSTREL_TOOLCHAIN_DIR. (%s)",
                            kPackName, message);
    } else {
        char zip[kRebuildCacheRootSize], dl_name[64];
        std::snprintf(dl_name, sizeof dl_name, "dl/%s", kPackZip);
        if (!rebuild_path_join(zip, sizeof zip, cache, dl_name) ||
            !rebuild_path_join(destination, sizeof destination, cache, "latest"))
            return rebuild_fail(error, capacity, "Toolchain cache path too long: %s", cache);
        report(progress, user, 0.05f,
               mode == 2 ? "Downloading toolchain update…"
                         : "Downloading portable cmake/clang (this is large; one time per machine)…");
        // The destination folder is not touched before the digest has matched, so a failed or
        // wrong download leaves an installed pack in place.
        if (!rebuild_download(g_toolchain_endpoints.pack_url, zip, error, capacity)) return 0;
        // Nothing is unpacked unless the file is the one the release publishes.
        char published[65], actual[65];
        if (!published_digest(published)) {
            std::remove(zip);
            return rebuild_fail(error, capacity,
                                "The toolchain download has no published SHA-256 digest; nothing was unpacked.");
        }
        if (!digest_of_file(zip, actual) || std::strcmp(published, actual) != 0) {
            std::remove(zip);
            return rebuild_fail(error, capacity,
                                "The toolchain download does not match its published SHA-256 digest; "
                                "nothing was unpacked.");
        }
        report(progress, user, 0.7f, "Unpacking toolchain…");
        const int unpacked = rebuild_extract_zip(zip, destination, error, capacity);
        // The zip is deleted whether or not unpacking worked, so the large file does not stay in
        // the cache.
        std::remove(zip);
        if (!unpacked) return 0;
    }
    report(progress, user, 0.95f, "Checking toolchain…");
    if (!rebuild_find_tools(message, sizeof message))
        return rebuild_fail(error, capacity, "Toolchain installed but unusable: %s", message);
    report(progress, user, 1.0f, "Toolchain ready");
    return 1;
}

// Compares number by number, not as text: "v1.10" is newer than "1.9", because 10 is greater than
// 9. A version that runs out of parts first is the older one, so "1.2" comes before "1.2.0", while
// "1.2-rc1" and "1.2" count as equal.
int rebuild_compare_versions(const char* a, const char* b) {
    if (*a == 'v' || *a == 'V') ++a;
    if (*b == 'v' || *b == 'V') ++b;
    // A part that is not a number (a suffix after a hyphen) ends the comparison there.
    auto at_end = [](const char* p) { return *p < '0' || *p > '9'; };
    for (;;) {
        const bool a_end = at_end(a), b_end = at_end(b);
        if (a_end || b_end) return a_end && b_end ? 0 : a_end ? -1 : 1;
        unsigned long long x = 0, y = 0;
        // Digits stop counting once the value reaches 1000000000, so a very long part cannot
        // overflow; the loop still steps over the remaining digits.
        for (; !at_end(a); ++a) x = x < 1000000000ull ? x * 10 + static_cast<unsigned>(*a - '0') : x;
        for (; !at_end(b); ++b) y = y < 1000000000ull ? y * 10 + static_cast<unsigned>(*b - '0') : y;
        if (x != y) return x < y ? -1 : 1;
        // Both sides have used up at least one digit by now, so the loop is bound to end.
        if (*a == '.') ++a;
        if (*b == '.') ++b;
    }
}

// Returns 1 only when both versions are known and the installed one is older. 0 also covers a
// missing pack, a failed request and an answer without a tag, and in those cases the two output
// texts stay empty.
int rebuild_toolchain_update_available(char* installed, size_t installed_capacity, char* latest,
                                       size_t latest_capacity) {
    if (installed && installed_capacity) installed[0] = '\0';
    if (latest && latest_capacity) latest[0] = '\0';
    rebuild_toolchain_env();
    char pack[1100], path[kRebuildCacheRootSize];
    if (!rebuild_find_toolchain(pack, sizeof pack)) return 0;
    if (!rebuild_path_join(path, sizeof path, pack, "ostrel-toolchain.json")) return 0;
    char have[128];
    if (!rebuild_json_string(read_head(path, 4095).c_str(), "version", have, sizeof have)) return 0;
    char cache[kRebuildCacheRootSize];
    if (!rebuild_writable_cache(cache, sizeof cache) ||
        !rebuild_path_join(path, sizeof path, cache, "dl/latest.json"))
        return 0;
    char dl[kRebuildCacheRootSize];
    if (rebuild_path_join(dl, sizeof dl, cache, "dl")) rebuild_mkdirs(dl);
    static const char* const kOptions[] = {"-f", "--connect-timeout", "5", "--max-time", "15", nullptr};
    const ReleaseRequest request = {g_toolchain_endpoints.release_url, kOptions, path, 20000};
    ReleaseAnswer answer;
    const bool fetched = release_fetch(&request, &answer);
    // Only the first 8191 bytes are searched, so tag_name has to lie within them.
    const std::string text = fetched ? read_head(path, 8191) : std::string();
    std::remove(path);
    char newest[128];
    if (!fetched || !rebuild_json_string(text.c_str(), "tag_name", newest, sizeof newest)) return 0;
    if (installed) rebuild_copy(installed, installed_capacity, have);
    if (latest) rebuild_copy(latest, latest_capacity, newest);
    return rebuild_compare_versions(have, newest) < 0 ? 1 : 0;
}

// A text search rather than a JSON parser: it takes the first occurrence of the key that has a
// string value, at whatever nesting level. out is cut to fit.
int rebuild_json_string(const char* json, const char* key, char* out, size_t capacity) {
    if (!out || capacity == 0) return 0;
    out[0] = '\0';
    if (!json || !key) return 0;
    const std::string quoted = std::string("\"") + key + "\"";
    const char* value = nullptr;
    for (const char* at = std::strstr(json, quoted.c_str()); at; at = std::strstr(at + 1, quoted.c_str())) {
        const char* p = at + quoted.size();
        while (*p == ' ' || *p == '\t') ++p;
        // The same text may occur as a value: looking for tag_name in
        // {"name":"tag_name","tag_name":"v2"}, the first hit is followed by a comma and skipped,
        // and the second gives v2.
        if (*p != ':') continue;
        ++p;
        while (*p == ' ' || *p == '\t') ++p;
        if (*p != '"') continue;
        value = p + 1;
        break;
    }
    if (!value) return 0;
    size_t n = 0;
    for (const char* p = value; *p && *p != '"' && n + 1 < capacity; ++p) {
        char c = *p;
        // A backslash right before the end of the text has nothing to escape and is copied as it
        // is.
        if (c == '\\' && p[1]) {
            ++p;
            switch (*p) {
            case 'b': c = '\b'; break;
            case 'f': c = '\f'; break;
            case 'n': c = '\n'; break;
            case 'r': c = '\r'; break;
            case 't': c = '\t'; break;
            case 'u': {
                unsigned code = 0;
                int digits = 0;
                while (digits < 4 && std::isxdigit(static_cast<unsigned char>(p[1 + digits]))) {
                    const char h = p[1 + digits];
                    code = code * 16 + static_cast<unsigned>(h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
                    ++digits;
                }
                // p now rests on the last digit, and the loop's own step moves past it.
                p += digits;
                c = digits == 4 && code >= 32 && code <= 126 ? static_cast<char>(code) : '?';
                break;
            }
            default: c = *p; break;
            }
        }
        out[n++] = c;
    }
    out[n] = '\0';
    // An empty value counts as not found, so a caller that gets 1 has at least one character.
    return n > 0 ? 1 : 0;
}
