/*
 * Shows dialogs by running zenity as a child process and turning its exit code and output into
 * answers. The public calls go through a replaceable table of function pointers, which starts as
 * the zenity one. The file-choosing path builds an argument list from the request, runs it and
 * takes the chosen path from standard output. The plain open-file call wraps that path and adds a
 * check that the result is a regular file whose name fits the caller's buffer. The warning and
 * question boxes collect no output.
 */
#include "platform/dialogs.h"

#include "platform/process.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {
// Runs zenity with the arguments, standard input on /dev/null, and collects its standard
// output when asked.  Returns its exit code, or -1 when it could not be started or did not
// exit by itself.
int run_zenity(const std::string& zenity, const std::vector<std::string>& args,
               std::string* output) {
    // argv borrows its pointers from args, which must stay unchanged until the run is over; the
    // closing null marks the end of the list.
    std::vector<const char*> argv;
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    ProcessSpec spec{};
    spec.program = zenity.c_str();
    spec.args = argv.data();
    spec.in = kProcessNull;
    spec.out = kProcessNull;
    const ProcessRun run = process_run(spec, output, 1 << 16, -1);
    return run.start_error == 0 ? run.exit_code : -1;
}

// "*.sfc;*.smc" becomes "*.sfc *.smc *.SFC *.SMC": zenity matches case-sensitively, the
// filters are meant without regard to case, and "*.*" means every file.
std::string zenity_patterns(const char* patterns) {
    std::vector<std::string> lower;
    const std::string text = patterns ? patterns : "";
    size_t start = 0;
    // The <= lets an empty text through for one pass. Each pass moves start beyond the separator,
    // so the last one leaves it at size + 1 and ends the loop. Empty pieces, as in "*.sfc;;*.smc",
    // are dropped.
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        std::string pattern = text.substr(start, end - start);
        start = end + 1;
        if (pattern == "*.*") pattern = "*";
        if (!pattern.empty()) lower.push_back(pattern);
    }
    std::string joined;
    for (const std::string& pattern : lower)
        joined += (joined.empty() ? "" : " ") + pattern;
    for (std::string pattern : lower) {
        std::string upper = pattern;
        for (char& c : upper) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        // A pattern without small letters, such as "*", equals its upper-case form and isn't
        // repeated. A mixed-case one is listed as given and in capitals, not in every mixture.
        if (upper != pattern) joined += " " + upper;
    }
    return joined;
}

// Gives arguments such as "--file-filter=ROMs | *.sfc *.SFC", where zenity takes the part before
// the bar as the label. A null list gives no arguments, whatever the count says.
std::vector<std::string> filter_args(const FileDialogFilter* filters, int count) {
    std::vector<std::string> args;
    for (int i = 0; filters && i < count; ++i)
        args.push_back(std::string("--file-filter=") + (filters[i].label ? filters[i].label : "") +
                       " | " + zenity_patterns(filters[i].patterns));
    return args;
}

DialogAnswer zenity_file_dialog(const FileDialogRequest* request, std::string* out) {
    out->clear();
    std::string zenity;
    if (!request || !process_find_program("zenity", &zenity)) return kDialogFailed;
    std::vector<std::string> args = {"--file-selection"};
    if (request->kind == kDialogSaveFile) {
        args.push_back("--save");
        args.push_back("--confirm-overwrite");
    }
    if (request->kind == kDialogFolder) {
        args.push_back("--directory");
        // zenity opens a folder given with a trailing slash, and selects a file otherwise.
        const std::string start = request->start ? request->start : "";
        if (!start.empty())
            args.push_back("--filename=" + start + (start.back() == '/' ? "" : "/"));
    }
    if (request->title) args.push_back(std::string("--title=") + request->title);
    if (request->kind != kDialogFolder) {
        for (std::string& arg : filter_args(request->filters, request->filter_count))
            args.push_back(std::move(arg));
    }
    const int status = run_zenity(zenity, args, out);
    // Cleared so that a cancelled or failed run can't pass partial output off as a chosen path.
    if (status != 0) out->clear();
    // zenity exits with 1 for Cancel or a closed window. That is a user's answer, so it isn't
    // logged as the other non-zero codes are.
    if (status == 1) return kDialogCancelled;
    if (status != 0) {
        std::fprintf(stderr, "[Launcher] The file dialog failed (zenity status %d).\n", status);
        return kDialogFailed;
    }
    // zenity ends the path with a newline. Just one is removed, so a file name that itself ends in
    // a newline keeps it.
    if (!out->empty() && out->back() == '\n') out->pop_back();
    return out->empty() ? kDialogCancelled : kDialogChosen;
}

// The launcher asks on every frame it draws its game page: the PATH search is kept for half a
// second, and made again at once when PATH changes.
bool zenity_available() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!(x11 && *x11) && !(wayland && *wayland)) return false;
    using Clock = std::chrono::steady_clock;
    // These statics hold the last search and have no lock, so calls must not overlap on different
    // threads.
    static bool searched = false, found = false;
    static std::string searched_path;
    static Clock::time_point when;
    const char* path = std::getenv("PATH");
    const Clock::time_point now = Clock::now();
    // After a search at 0 ms, a call at 499 ms returns the kept result and one at 500 ms searches
    // again. An unset PATH compares equal to an empty one.
    if (!searched || searched_path != (path ? path : "") ||
        now - when >= std::chrono::milliseconds(500)) {
        std::string zenity;
        found = process_find_program("zenity", &zenity);
        searched = true;
        searched_path = path ? path : "";
        when = now;
    }
    return found;
}

bool zenity_open_file(const OpenFileRequest* request, char* out, size_t capacity) {
    if (!out || capacity == 0) return false;
    out[0] = '\0';
    std::string zenity;
    // Searched here as well as in zenity_file_dialog so that a missing program gets its own
    // message, while a cancel stays quiet.
    if (!process_find_program("zenity", &zenity)) {
        std::fprintf(stderr, "[Launcher] No file dialog is available (zenity is not installed); "
                             "give the ROM on the command line instead.\n");
        return false;
    }
    const FileDialogRequest open = {kDialogOpenFile, request ? request->title : nullptr,
                                    request ? request->filters : nullptr,
                                    request ? request->filter_count : 0, nullptr};
    std::string chosen;
    if (zenity_file_dialog(&open, &chosen) != kDialogChosen) return false;
    struct stat st;
    // A path of 255 bytes needs a capacity of 256 for its terminator; one that doesn't fit is
    // refused, not cut short.
    if (chosen.size() >= capacity || stat(chosen.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    std::memcpy(out, chosen.c_str(), chosen.size() + 1);
    return true;
}

void zenity_warning_box(const char* caption, const char* message) {
    std::string zenity;
    if (!process_find_program("zenity", &zenity)) return; // the callers log the same text on standard error
    // With --no-markup, characters such as < and & in the message are shown as they are instead of
    // being parsed as Pango markup.
    run_zenity(zenity,
               {"--warning", "--no-markup", std::string("--title=") + (caption ? caption : ""),
                std::string("--text=") + (message ? message : "")},
               nullptr);
}

bool zenity_question_box(const char* caption, const char* message) {
    std::string zenity;
    if (!process_find_program("zenity", &zenity)) return false;
    // Exit code 0 is Yes. The -1 of a run that could not start differs from 0 too, so it reads as
    // No.
    return run_zenity(zenity,
                      {"--question", "--no-markup", std::string("--title=") + (caption ? caption : ""),
                       std::string("--text=") + (message ? message : "")},
                      nullptr) == 0;
}

const PlatformDialogs kZenityDialogs = {zenity_open_file, zenity_warning_box, zenity_question_box,
                                        zenity_file_dialog, zenity_available};
// Never null, since installing null puts the zenity table back; the calls below therefore test
// just the member they use. The table isn't copied, so an installed one must outlive its use.
const PlatformDialogs* g_dialogs = &kZenityDialogs;
} // namespace

void platform_dialogs_install(const PlatformDialogs* dialogs) {
    g_dialogs = dialogs ? dialogs : &kZenityDialogs;
}

bool platform_open_file_dialog(const OpenFileRequest* request, char* out, size_t capacity) {
    // Cleared here too, so that a table with no open_file still leaves an empty string behind.
    if (out && capacity > 0) out[0] = '\0';
    return g_dialogs->open_file && g_dialogs->open_file(request, out, capacity);
}

void platform_warning_box(const char* caption, const char* message) {
    if (g_dialogs->warning_box) g_dialogs->warning_box(caption, message);
}

bool platform_question_box(const char* caption, const char* message) {
    return g_dialogs->question_box && g_dialogs->question_box(caption, message);
}

DialogAnswer platform_file_dialog(const FileDialogRequest* request, std::string* out) {
    out->clear();
    return g_dialogs->file_dialog ? g_dialogs->file_dialog(request, out) : kDialogFailed;
}

bool platform_dialogs_available() { return g_dialogs->available && g_dialogs->available(); }
