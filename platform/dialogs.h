// The few dialogs the programs show outside their own windows: open-file, save-file and
// folder dialogs, a warning box and a yes/no question.  On Linux they are zenity, run as a
// child with an argument vector (never through a shell), so titles and patterns that come
// from mod manifests reach it as plain text; without zenity there is no dialog and the
// open-file call says so.
#pragma once

#include <cstddef>
#include <string>

struct FileDialogFilter {
    const char* label;    // "SNES ROMs (*.sfc;*.smc)"
    const char* patterns; // "*.sfc;*.smc"; "*.*" means every file
};

struct OpenFileRequest {
    const char* title;
    const FileDialogFilter* filters;
    int filter_count;
};

// The launcher's dialogs, which tell a cancel from a dialog that could not run.
enum FileDialogKind : int { kDialogOpenFile, kDialogSaveFile, kDialogFolder };
enum DialogAnswer : int { kDialogFailed = -1, kDialogCancelled = 0, kDialogChosen = 1 };

struct FileDialogRequest {
    FileDialogKind kind;
    const char* title;
    const FileDialogFilter* filters; // open and save dialogs
    int filter_count;
    const char* start; // folder dialogs: the folder to start in; null or "" for none
};

// The dialogs in force.  open_file writes the chosen path (an existing file) and returns
// true; false when cancelled or unavailable.  warning_box returns once it is dismissed.
// question_box is true only for Yes; No, closing it and no dialog at all are false.
struct PlatformDialogs {
    bool (*open_file)(const OpenFileRequest* request, char* out, size_t capacity);
    void (*warning_box)(const char* caption, const char* message);
    bool (*question_box)(const char* caption, const char* message);
    // The whole answer goes into *out, however long; a save dialog asks before it names a
    // file that exists.
    DialogAnswer (*file_dialog)(const FileDialogRequest* request, std::string* out) = nullptr;
    // Whether file_dialog can show anything here (zenity on PATH and a display).
    bool (*available)() = nullptr;
};

// Replaces the dialogs (tests, headless runs); null restores zenity.
void platform_dialogs_install(const PlatformDialogs* dialogs);

bool platform_open_file_dialog(const OpenFileRequest* request, char* out, size_t capacity);
void platform_warning_box(const char* caption, const char* message);
bool platform_question_box(const char* caption, const char* message);
// Failed when the table in force has none.
DialogAnswer platform_file_dialog(const FileDialogRequest* request, std::string* out);
bool platform_dialogs_available();
