// File pickers: the native open, save and folder dialogs (platform/dialogs), with a
// file-type check after an open pick and a self-test switch, and the built-in browser, a
// Dear ImGui modal that lists folders itself and serves when no native dialog can be shown.
// UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct LumoModel;
struct LumoTheme;

// Receives the chosen UTF-8 path, or null when the pick was cancelled or refused.  The
// path is valid only during the call.
using LumoPickDone = std::function<void(const char* path)>;

enum LumoPickMode : int32_t {
    kLumoPickOpenFile = 0,
    kLumoPickSaveFile = 1,
    kLumoPickFolder = 2,
};

// "Select file", "Save file" or "Select folder"; the first for any other mode.
const char* lumo_pick_default_title(int32_t mode);

// The longest path a pick hands on: the native answer buffer and the model's path fields
// hold 512 bytes.  A longer one is refused, never cut.
constexpr size_t kLumoPickPathMax = 511;

// The built-in browser's one state record.
struct LumoBuiltinPicker {
    bool open = false;       // wanted on screen
    bool embedded = false;   // drawn inside the first-run wizard's popup
    bool focus_file = false; // the next draw puts keyboard focus into the name field
    int32_t mode = kLumoPickOpenFile;
    char title[96] = "Select file";
    char folder[1024] = {};       // the folder listed; editable
    char file[1024] = {};         // the chosen or typed file (clicked rows put a full path here)
    char message[256] = {};       // the last validation message
    bool overwrite_armed = false; // save mode: the next confirm replaces the named file
    std::vector<std::string> patterns; // "*.sfc"; empty = every file
    std::string description;           // shown as "Showing: %s"
    LumoPickDone completion;           // fired exactly once when the browser closes
};

// One listed row.
struct LumoPickerEntry {
    std::filesystem::path path;
    bool is_folder;
};

LumoBuiltinPicker& lumo_picker_builtin();

// Native dialogs.  1 picked (out holds the path), 0 cancelled or refused, -1 when out is
// null, capacity is 0 or the dialog could not run.  An answer that does not fit in out is
// refused (0) and logged, never cut.
int lumo_native_open_file(const char* title, const char* const* patterns, int count,
                          const char* description, char* out, size_t capacity);
int lumo_native_save_file(const char* title, const char* const* patterns, int count,
                          const char* description, char* out, size_t capacity);
int lumo_native_select_folder(const char* title, const char* start_folder, char* out,
                              size_t capacity);
// Whether a native dialog can be shown at all here.
bool lumo_native_dialogs_available();
// Whether a file name passes one filter pattern, the same for the native dialogs and the
// built-in browser: an empty pattern, "*" and "*.*" pass every name, "*" and a tail a name
// ending in the whole tail ("*.tar.gz" passes "a.TAR.GZ"), any other pattern that name
// alone.  ASCII letters match either case.
bool lumo_picker_pattern_matches(std::string_view name, std::string_view pattern);
// 0 when the path's file name passes the patterns; 1 when refused: a warning is shown and
// the path emptied.
int lumo_picker_check_filter(const char* title, const char* const* patterns, int count, char* path);
// Runs the self-test when LUMO_PICKER_SELFTEST asks for it; true when it ran.
bool lumo_picker_selftest();

// The built-in browser.
std::string lumo_picker_builtin_start_dir(const LumoModel* model, const char* start_path);
bool lumo_picker_builtin_matches(const std::filesystem::path& path);
bool lumo_picker_entry_less(const LumoPickerEntry& a, const LumoPickerEntry& b);
// The rows the browser draws for the record's folder: folders, and in the file modes the
// files that match, in listing order.  They are read from disk again when the folder text,
// the folder's stamp, the mode or the patterns change, and after half a second at most.  A
// folder that cannot be opened lists nothing, is tried again on the next call and, when no
// message is shown, says so.  Valid until the next call.
const std::vector<LumoPickerEntry>& lumo_picker_builtin_list();
// Draws the browser into the current window; in_popup: finishing or cancelling closes the
// current popup.  The model is not read.
void lumo_picker_builtin_draw(LumoModel* model, const LumoTheme* theme, bool in_popup);
// Resets the record, then fires the pending completion with path (null = cancelled), so
// that the completion may open a new browser.
void lumo_picker_builtin_close(const char* path);
