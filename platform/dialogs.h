// The few dialogs the programs show outside their own windows: an open-file dialog, a
// warning box and a yes/no question.  On Linux they are zenity, run as a child with an argument vector (never
// through a shell); without zenity there is no dialog and the open-file call says so.
#pragma once

#include <cstddef>

struct FileDialogFilter {
    const char* label;    // "SNES ROMs (*.sfc;*.smc)"
    const char* patterns; // "*.sfc;*.smc"; "*.*" means every file
};

struct OpenFileRequest {
    const char* title;
    const FileDialogFilter* filters;
    int filter_count;
};

// The dialogs in force.  open_file writes the chosen path (an existing file) and returns
// true; false when cancelled or unavailable.  warning_box returns once it is dismissed.
// question_box is true only for Yes; No, closing it and no dialog at all are false.
struct PlatformDialogs {
    bool (*open_file)(const OpenFileRequest* request, char* out, size_t capacity);
    void (*warning_box)(const char* caption, const char* message);
    bool (*question_box)(const char* caption, const char* message);
};

// Replaces the dialogs (tests, headless runs); null restores zenity.
void platform_dialogs_install(const PlatformDialogs* dialogs);

bool platform_open_file_dialog(const OpenFileRequest* request, char* out, size_t capacity);
void platform_warning_box(const char* caption, const char* message);
bool platform_question_box(const char* caption, const char* message);
