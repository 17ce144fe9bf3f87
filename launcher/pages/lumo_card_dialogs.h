// The open and save dialogs of the memory-card operations.  A dialog never runs inside a
// widget: an operation posts one request with a completion, and the frame loop runs it after
// presenting, between two frames.  Main thread only.
#pragma once

#include "platform/dialogs.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

enum LumoCardDialogMode : int32_t {
    kLumoCardDialogOpen = 0,   // a card file
    kLumoCardDialogSaveAs = 1, // a card file
    kLumoCardDialogExport = 2, // a single save (".mcs")
    kLumoCardDialogImport = 3, // a single save
};

// The common-dialog options the modes ask for.
constexpr uint32_t kLumoDialogOverwritePrompt = 0x2;
constexpr uint32_t kLumoDialogNoChangeDir = 0x8;
constexpr uint32_t kLumoDialogPathMustExist = 0x800;
constexpr uint32_t kLumoDialogFileMustExist = 0x1000;
constexpr uint32_t kLumoDialogExplorer = 0x80000;
constexpr uint32_t kLumoDialogOpenFlags = 0x81808;
constexpr uint32_t kLumoDialogSaveFlags = 0x8080A;

constexpr size_t kLumoDialogPathUnits = 32768;
constexpr uint32_t kLumoDialogRecordSize = 152;

struct LumoCardDialogRequest {
    bool pending = false;
    int32_t mode = kLumoCardDialogOpen;
    std::filesystem::path start; // a file or folder to start at; may be empty
    std::function<void(const std::filesystem::path&)> completion;
};

// What the dialog function gets: the shape of the common-dialog record, with UTF-8 paths.
// The filter list ends in an empty pair.
struct LumoCardDialogRecord {
    uint32_t size;
    const FileDialogFilter* filters;
    char* file; // the file-name buffer: the initial name in, the chosen path out
    uint32_t file_capacity;
    const char* initial_folder; // null: none
    const char* title;
    const char* default_extension;
    uint32_t flags;
};

// Nonzero when a file was chosen; zero when cancelled or failed, the error function telling
// which (0 is a cancel).
using LumoCardDialogFn = int (*)(LumoCardDialogRecord* record);
using LumoCardDialogErrorFn = uint32_t (*)();

struct LumoCardDialogResult {
    std::filesystem::path path; // empty: none chosen
    std::string error;          // empty: none
};

inline constexpr const char kLumoDialogPending[] = "A file selection is already pending";

// False, with the pending request kept, when one is already waiting.
bool lumo_native_dialog_request(int32_t mode, const std::filesystem::path& start,
                                std::function<void(const std::filesystem::path&)> completion);
bool lumo_native_dialog_pending();
// Drops the pending request without calling its completion.
void lumo_native_dialog_clear();
// Runs the pending request, if any; failures go to the manager's status line.
void lumo_native_dialog_poll();
// One dialog; null functions take the platform's dialogs.
LumoCardDialogResult lumo_native_dialog_run(const LumoCardDialogRequest& request,
                                            LumoCardDialogFn dialog, LumoCardDialogErrorFn error);
