// The pad-binds store: per-gamepad bindings in one INI file (input.ini) for one console,
// keyed by the pad's SDL GUID so each controller keeps its own layout, name and dead zone.
// A constant console layout (PadBindSpec) names the console's inputs and defaults.  The file
// is read once per path, answered from memory and written whole after every change.  Four
// process-wide stores, one per layout; UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int LUMO_PAD_MAX_STORES = 4;
constexpr int kPadBindInputs = 24;
constexpr int kPadBindDevices = 16;

struct PadBindSpec {
    const char* const* input_names;     // lower case, as in the file
    const char* const* default_sources; // an entry may be null
    int32_t input_count;                // at most 24 are used
    int32_t dpad_count;
    int32_t default_deadzone;
    int32_t key_width;         // 0 or less: the longest input name, at least 11
    const char* header;        // written at the top of a new or empty file
    const char* const* format_markers; // line starts a current file holds; null-ended
    int32_t dpad_first;
};

struct PadBindDevice {
    char guid[40];
    char name[64];
    int32_t name_custom;
    int32_t deadzone;
    char sources[kPadBindInputs][48];
    int32_t present;
};

struct PadBindStore {
    const PadBindSpec* spec; // null: free
    char default_sources[kPadBindInputs][48];
    PadBindDevice devices[kPadBindDevices];
    int32_t loaded;
    char path[1024];
};

// The layout's store, loaded from the path (null: "input.ini") and current; null when all
// stores serve other layouts.
PadBindStore* pad_binds_open(const PadBindSpec* spec, const char* path);
// Reads the file again even when the path is the same.
PadBindStore* pad_binds_reload(const PadBindSpec* spec, const char* path);

int pad_binds_deadzone(const PadBindSpec* spec, const char* path, const char* guid);
// The input's source for the pad: its own, else the [mapping] default, else the layout's,
// else "(unbound)".
void pad_binds_source(const PadBindSpec* spec, const char* path, const char* guid, int input,
                      char* out, size_t size);
int pad_binds_device_count(const PadBindSpec* spec, const char* path);
// The index-th present pad: its GUID and its name, or "Controller …" and the GUID's last
// eight characters when it has no usable name.
bool pad_binds_device_at(const PadBindSpec* spec, const char* path, int index, char* guid,
                         size_t guid_size, char* name, size_t name_size);
void pad_binds_device_name(const PadBindSpec* spec, const char* path, const char* guid, char* out,
                           size_t size);
int pad_binds_name_custom(const PadBindSpec* spec, const char* path, const char* guid);
// Records a pad in use: its name unless the user named it; a dead zone of 0 or more.
void pad_binds_note_device(const PadBindSpec* spec, const char* path, const char* guid,
                           const char* name, int deadzone);
void pad_binds_rename(const PadBindSpec* spec, const char* path, const char* guid,
                      const char* name);
void pad_binds_set_device(const PadBindSpec* spec, const char* path, const char* guid,
                          const char* name, int custom, int deadzone);
// Type 1 an SDL gamepad button, 2 an axis direction by the sign, anything else unbound.
void pad_binds_set_source(const PadBindSpec* spec, const char* path, const char* guid, int input,
                          int type, int code, int sign);
void pad_binds_reset_device(const PadBindSpec* spec, const char* path, const char* guid);
void pad_binds_forget(const PadBindSpec* spec, const char* path, const char* guid);
// The path's folder (through its last '/' or '\') and the name; the name alone without a
// separator; empty without a name.
void pad_binds_sibling_path(const char* path, const char* name, char* out, size_t size);

// The text of a gamepad source as SDL names it: a button, or an axis and '+' or '-'.
void pad_binds_source_name(int type, int code, int sign, char* out, size_t size);
// A name is usable when it is non-empty and not the generic "Gamepad".
bool pad_binds_name_usable(const char* name);
// "Controller …" and the last eight characters of the GUID ("Controller <guid>" for a
// shorter one, "Controller" without one).
void pad_binds_display_name(const char* guid, char* out, size_t size);
