/*
 * Decides at start-up whether a newer release is offered, asks the player, and hands the install
 * to a detached shell script. The check passes its local tests (version, settings, environment,
 * folders) before it spends time on the network, and a failed fetch just lets the game run on. A
 * fetch leaves the notes and the digest in shared buffers; the dialog text is made from the first
 * and the installer's arguments take the second, so the installer has to be started after the
 * fetch that gave its address.
 */
#include "host/update_check.h"

#include "host/update_text.h"
#include "platform/atomic_file.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/private_profile.h"
#include "platform/process.h"
#include "platform/release_check.h"
#include "platform/sdl3_compat.h"
#include "services/text.h"

#include "update_installer_script.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr const char* kProduct = "Glimmerfen Tessel";
constexpr int kCurlTimeLimitMs = 8000;
constexpr size_t kDescriptionLimit = 262143;
constexpr size_t kPathLimit = 259;

const UpdateReleaseSource kBuildSource = {ORRIN_RELEASE_ENDPOINT, ORRIN_RELEASE_HOST,
                                          ORRIN_RELEASE_ARCHIVE_SUFFIX, ORRIN_RELEASE_DONATION_LABEL};
// The pointer is kept, not a copy, so a source put in its place has to stay alive for as long as
// checks may run.
const UpdateReleaseSource* g_source = &kBuildSource;

// The check's texts, used by it alone.
char g_notes[65536];
char g_digest[65];
char g_cleaned[4096];
char g_dialog_text[6144];
char g_wrapped[8192];
bool g_checked = false;

bool env_is_one(const char* name) {
    const char* value = std::getenv(name);
    return value && std::strcmp(value, "1") == 0;
}

bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The executable's folder and file name; false when its path is not 1 to 259 bytes long.
bool executable_parts(std::string* folder, std::string* name) {
    char path[kPathLimit + 2];
    const size_t length = platform_executable_path(path, sizeof path);
    if (length == 0 || length > kPathLimit) return false;
    const char* slash = std::strrchr(path, '/');
    if (!slash) return false;
    *folder = std::string(path, static_cast<size_t>(slash - path));
    if (name) *name = slash + 1;
    return true;
}

// Gives /opt for /opt/game and / for /opt; the parent of / is / again, so climbing past the top
// stays there.
std::string parent_of(const std::string& folder) {
    const size_t slash = folder.rfind('/');
    return slash == std::string::npos || slash == 0 ? "/" : folder.substr(0, slash);
}

// The setup pack's root: the executable's folder or one of the two above it, the first that
// holds both rom_identity.txt and an entry named korvath.
bool find_setup_root(std::string* root) {
    std::string folder;
    if (!executable_parts(&folder, nullptr)) return false;
    for (int up = 0; up < 3; ++up) {
        if (exists(folder + "/rom_identity.txt") && exists(folder + "/korvath")) {
            *root = folder;
            return true;
        }
        folder = parent_of(folder);
    }
    return false;
}

bool ends_with(const char* text, const char* suffix) {
    const size_t a = std::strlen(text), b = std::strlen(suffix);
    // An empty suffix matches nothing, so without a configured archive suffix no archive is taken.
    // The length test comes before the subtraction, which would otherwise step in front of the
    // text.
    return b > 0 && a >= b && std::strcmp(text + a - b, suffix) == 0;
}

// Archives come only over https from the configured host.
bool on_release_host(const char* url) {
    const char* host = g_source->host;
    if (!host || !*host) return false;
    const char* rest = text_skip_prefix(url, "https://");
    const size_t n = std::strlen(host);
    // The slash has to follow the host at once, so a longer name that begins with the same
    // letters, or a host with a port, is turned down. Letter case in the host does not matter.
    return rest && strncasecmp(rest, host, n) == 0 && rest[n] == '/';
}

bool tag_is_plain(const char* tag) {
    for (const char* c = tag; *c; ++c) {
        const bool ok = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') ||
                        (*c >= '0' && *c <= '9') || *c == '.' || *c == '-' || *c == '_';
        if (!ok) return false;
    }
    return *tag != '\0';
}

UpdateAnswer standard_dialog(const char* title, const char* text) {
    const char* buttons[] = {"Update now", "Skip this version", "Later"};
    switch (sdl3_show_choice_box(title, text, buttons, 3, 0, 2)) {
    case 0:
        return kUpdateNow;
    case 1:
        return kUpdateSkip;
    case 2:
        return kUpdateLater;
    default:
        // Any other result falls back to a yes/no question, which has no way to say skip, so No
        // means later.
        return platform_question_box(title, text) ? kUpdateNow : kUpdateLater;
    }
}
UpdateDialog g_dialog = standard_dialog;
} // namespace

void update_set_release_source(const UpdateReleaseSource* source) {
    g_source = source ? source : &kBuildSource;
}

void update_set_dialog(UpdateDialog dialog) { g_dialog = dialog ? dialog : standard_dialog; }

void update_mark_checked() { g_checked = true; }

const char* update_installer_script() { return kInstallerScript; }

bool update_ini_path(char* out, size_t capacity) {
    std::string folder, name;
    if (!out || capacity == 0 || !executable_parts(&folder, &name)) return false;
    // With /g/build/game present, /g/game uses /g/build/update.ini. That is also the file beside
    // /g/build/game, so both programs normally share one set of settings.
    const bool built = exists(folder + "/build/" + name);
    const std::string path = folder + (built ? "/build/update.ini" : "/update.ini");
    if (path.size() > kPathLimit || path.size() >= capacity) return false;
    std::memcpy(out, path.c_str(), path.size() + 1);
    return true;
}

bool update_fetch_latest_release(char* tag, size_t tag_capacity, char* url, size_t url_capacity) {
    // Cleared before anything can fail, so the notes and digest of an earlier fetch are not paired
    // with this one. After a failure the tag may still be filled, so go by the return value.
    g_notes[0] = '\0';
    g_digest[0] = '\0';
    if (tag && tag_capacity) tag[0] = '\0';
    if (url && url_capacity) url[0] = '\0';
    if (!tag || !url || !g_source->endpoint || !*g_source->endpoint) return false;

    // --fail turns an HTTP error into a nonzero exit, so an error page is not read as a release.
    // The 3 seconds to connect and 6 in total lie below the 8000 ms set for the request.
    const char* const options[] = {"--fail", "--connect-timeout", "3", "--max-time", "6",
                                   "-H", "Accept: application/vnd.github+json",
                                   "-H", "User-Agent: Orrin-updater", nullptr};
    const ReleaseRequest request{g_source->endpoint, options, nullptr, kCurlTimeLimitMs};
    ReleaseAnswer answer;
    release_fetch(&request, &answer);
    if (!answer.started || answer.curl_exit != 0) return false;
    std::string& text = answer.body;
    if (text.size() > kDescriptionLimit) text.resize(kDescriptionLimit);

    // The tag names the installer's files and folders too: nothing but plain characters.
    if (!update_json_string_field(text.c_str(), "tag_name", tag, tag_capacity, nullptr) ||
        !tag_is_plain(tag)) {
        tag[0] = '\0';
        return false;
    }
    update_json_unescape_field(text.c_str(), "body", g_notes, sizeof g_notes);
    update_notes_sha256(g_notes, g_digest);

    for (const char* at = text.c_str();;) {
        char value[1024];
        const char* end = nullptr;
        if (!update_json_string_field(at, "browser_download_url", value, sizeof value, &end))
            return false;
        const size_t length = std::strlen(value);
        if (length > 16 && length < url_capacity && ends_with(value, g_source->archive_suffix) &&
            on_release_host(value)) {
            std::memcpy(url, value, length + 1);
            return true;
        }
        // Reading goes on behind the key just found, so each round meets a later field; when none
        // is left, the read fails and ends the loop.
        at = end;
    }
}

bool update_start_installer(const char* root, const char* url, const char* tag) {
    char temp[1024];
    std::string folder, name;
    if (!root || !url || !tag || !platform_temp_dir(temp, sizeof temp) ||
        !executable_parts(&folder, &name))
        return false;
    // A folder of our own (mode 0700) for the script and the download: nothing another user
    // could have planted under a fixed name in the shared temporary folder.
    std::string run = std::string(temp) + "glimmerfen-update-XXXXXX";
    if (!mkdtemp(run.data())) return false;
    const std::string script = run + "/glimmerfen-update.sh";
    const std::string pid = std::to_string(getpid());
    // The array only points into script, pid and name, which must outlive process_start. An
    // unknown digest is passed as an empty argument, keeping the name and value pairs in step.
    const char* args[] = {script.c_str(), "--root", root, "--url", url, "--wait-pid", pid.c_str(),
                          "--version", tag, "--sha256", g_digest, "--program", name.c_str(),
                          nullptr};
    ProcessSpec spec{};
    spec.program = "/bin/sh";
    spec.args = args;
    spec.cwd = root;
    spec.in = kProcessNull;
    spec.detached = true;
    Process process;
    if (!atomic_file_write(script.c_str(), kInstallerScript, std::strlen(kInstallerScript)) ||
        process_start(&spec, &process) != 0) {
        std::error_code ec;
        // The error_code form reports trouble without a filesystem exception, so a failed cleanup
        // still ends in a plain false. After a successful start the folder stays, as the script
        // runs from it.
        std::filesystem::remove_all(run, ec);
        return false;
    }
    process_close(&process);
    return true;
}

void update_check_on_start(const char* installed_version) {
    const char* pretend = std::getenv("GLIMMERFEN_UPDATE_PRETEND_VERSION");
    if (pretend && update_version_number(pretend) != 0) installed_version = pretend;
    if (!installed_version || update_version_number(installed_version) == 0) return;
    char ini[kPathLimit + 1];
    const bool have_ini = update_ini_path(ini, sizeof ini);
    // A missing setting reads as 1, so the check is on by default. Without a usable settings path
    // it also runs, but a skip cannot be stored.
    if (have_ini && private_profile_int(ini, "Update", "CheckOnStart", 1) == 0) return;
    if (env_is_one("WAYFARER")) {
        std::fprintf(stderr, "[update] started by Wayfarer, which keeps the game up to date\n");
        return;
    }
    // Nothing in this function sets g_checked, so a repeated call checks again unless
    // update_mark_checked came first.
    if (g_checked || env_is_one("KORVATH_UPDATE_CHECKED")) return;
    std::string root;
    if (!find_setup_root(&root) || exists(root + "/.git")) return;

    char tag[64], url[1024];
    if (!update_fetch_latest_release(tag, sizeof tag, url, sizeof url)) {
        std::fprintf(stderr, "[update] no release information (offline?)\n");
        return;
    }
    std::fprintf(stderr, "[update] installed %s, latest %s\n", installed_version, tag);
    // Numbers are compared, not texts: v1.2 and 1.2.0 both give 1002000, so neither replaces the
    // other. A tag without a version gives 0 and is never newer.
    if (update_version_number(tag) <= update_version_number(installed_version)) return;
    char skipped[64];
    // Skipping is tied to the exact tag text, so a newer release with another tag is offered
    // again.
    if (have_ini && private_profile_string(ini, "Update", "SkipVersion", "", skipped, sizeof skipped) &&
        std::strcmp(skipped, tag) == 0) {
        std::fprintf(stderr, "[update] %s was skipped by the player\n", tag);
        return;
    }

    update_clean_release_notes(g_notes, g_cleaned, sizeof g_cleaned, g_source->donation_label);
    // The blank line between the notes and the Update now paragraph comes from here, as the format
    // has none; without notes neither heading nor gap appears.
    if (g_cleaned[0]) text_appendf(g_cleaned, sizeof g_cleaned, "\n\n");
    std::snprintf(
        g_dialog_text, sizeof g_dialog_text,
        "%s %s is available (you have %s).\n\n%s%sUpdate now: the game closes, the update is "
        "downloaded and installed, and the setup window opens to rebuild the game. Your in-game "
        "saves, save states and settings are kept, and a copy of your saves is made first in the "
        "save-backups folder.\n\nSkip this version: you are not asked about %s again; a newer "
        "version will still be offered.\n\nYou can turn this check off in the menu: OPTIONS, "
        "UPDATES, CHECK ON START.",
        kProduct, tag, installed_version, g_cleaned[0] ? "What's new:\n" : "", g_cleaned, tag);
    update_wrap_text(g_dialog_text, g_wrapped, sizeof g_wrapped, 90);

    switch (g_dialog("Glimmerfen Tessel - update available", g_wrapped)) {
    case kUpdateSkip:
        if (have_ini) private_profile_write(ini, "Update", "SkipVersion", tag);
        std::fprintf(stderr, "[update] the player skipped %s\n", tag);
        return;
    case kUpdateNow:
        if (!update_start_installer(root.c_str(), url, tag)) {
            platform_warning_box(kProduct, "The updater could not be started. The game will run as is.");
            return;
        }
        std::fprintf(stderr, "[update] updater started for %s; exiting\n", tag);
        // The script is told to wait for this process id, so the process has to end here for the
        // install to go on.
        std::exit(env_is_one("KORVATH_MENU") ? 43 : 0);
    case kUpdateLater:
        return;
    }
}
