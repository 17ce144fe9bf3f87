/*
 * Keeps at most one request for a file dialog until the poll runs it. The request function fills
 * the pending record; the poll takes it out, has the run function build a dialog record from the
 * mode and start path, and hands a chosen path to the completion. A cancel ends silently, while a
 * dialog failure or an exception becomes text in the card manager's status.
 */
#include "launcher/pages/lumo_card_dialogs.h"

#include "launcher/pages/lumo_card_drafts.h"

#include <cstring>
#include <exception>
#include <system_error>
#include <utility>
#include <vector>

namespace {
// A single place, not a queue: a second request is refused while its pending flag is set.
LumoCardDialogRequest g_pending;

const FileDialogFilter kCardFilters[] = {
    {"PS1 memory cards", "*.mcd;*.mcr;*.mc;*.srm"}, {"All files", "*.*"}, {nullptr, nullptr}};
const FileDialogFilter kSaveFilters[] = {
    {"PS1 single saves", "*.mcs"}, {"All files", "*.*"}, {nullptr, nullptr}};

struct ModeInfo {
    bool save;
    const char* title;
    const FileDialogFilter* filters;
    const char* extension;
};

// An unknown mode falls back to opening a card.
ModeInfo mode_info(int32_t mode) {
    switch (mode) {
    case kLumoCardDialogSaveAs: return {true, "Save Card As", kCardFilters, "mcd"};
    case kLumoCardDialogExport: return {true, "Export PS1 save", kSaveFilters, "mcs"};
    case kLumoCardDialogImport: return {false, "Import PS1 save", kSaveFilters, "mcs"};
    default: return {false, "Open Card", kCardFilters, "mcd"};
    }
}

// Counts up to the pair with the null label and leaves it out, so kCardFilters gives 2. A list
// without that end pair would be read past its end.
int filter_count(const FileDialogFilter* filters) {
    int count = 0;
    while (filters[count].label) ++count;
    return count;
}

// The common dialog's codes for "could not be shown" and "the name does not fit".
constexpr uint32_t kDialogFailure = 0xFFFF;
constexpr uint32_t kBufferTooSmall = 0x3003;
// Cleared at the start of each platform dialog, so a 0 after a dialog without a choice means a
// cancel.
uint32_t g_last_error = 0;

// Stands in for the system's common file dialogs over the platform's dialogs.  A save dialog
// adds the default extension to a name without one, and asks before that new name replaces
// a file (the dialog itself asked only about the name as typed).
int platform_card_dialog(LumoCardDialogRecord* record) {
    g_last_error = 0;
    // Only the save flags hold this bit: 0x8080A & 0x2 is 2, 0x81808 & 0x2 is 0.
    const bool save = (record->flags & kLumoDialogOverwritePrompt) != 0;
    std::string start;
    if (record->initial_folder) start = record->initial_folder;
    const std::string name(record->file, strnlen(record->file, record->file_capacity));
    // A name in the buffer wins over the folder; the folder serves only when no name is proposed.
    if (!name.empty()) start = name;
    FileDialogRequest request{save ? kDialogSaveFile : kDialogOpenFile, record->title,
                              record->filters, filter_count(record->filters), start.c_str()};
    std::string chosen;
    const DialogAnswer answer = platform_file_dialog(&request, &chosen);
    if (answer == kDialogFailed) g_last_error = kDialogFailure;
    if (answer != kDialogChosen || chosen.empty()) return 0;
    // "card" becomes "card.mcd", while "card.bak" already has an extension and stays as typed.
    if (save && std::filesystem::path(chosen).extension().empty() && record->default_extension) {
        chosen += std::string(".") + record->default_extension;
        std::error_code ignored;
        const std::string question = chosen + " already exists.\nDo you want to replace it?";
        // Declining returns 0 with the error still 0, so the caller sees a plain cancel.
        if (std::filesystem::exists(chosen, ignored) &&
            !platform_question_box(record->title, question.c_str()))
            return 0;
    }
    // The terminator needs a byte too: with 32768 bytes of capacity the longest path is 32767
    // bytes.
    if (chosen.size() >= record->file_capacity) {
        g_last_error = kBufferTooSmall;
        return 0;
    }
    std::memcpy(record->file, chosen.c_str(), chosen.size() + 1);
    return 1;
}

uint32_t platform_card_dialog_error() { return g_last_error; }
} // namespace

bool lumo_native_dialog_request(int32_t mode, const std::filesystem::path& start,
                                std::function<void(const std::filesystem::path&)> completion) {
    if (g_pending.pending) return false;
    g_pending.pending = true;
    g_pending.mode = mode;
    g_pending.start = start;
    g_pending.completion = std::move(completion);
    return true;
}

bool lumo_native_dialog_pending() { return g_pending.pending; }

void lumo_native_dialog_clear() { g_pending = LumoCardDialogRequest{}; }

void lumo_native_dialog_poll() {
    if (!g_pending.pending) return;
    // Taken out first, so that the completion may post the next request.
    LumoCardDialogRequest request = std::exchange(g_pending, LumoCardDialogRequest{});
    // The manager is a static object, so this reference stays valid even if the completion resets
    // the manager.
    std::string& status = lumo_card_manager().status;
    LumoCardDialogResult result;
    try {
        result = lumo_native_dialog_run(request, nullptr, nullptr);
    } catch (const std::exception& failure) {
        status = failure.what();
        return;
    }
    // Tested before the path, because a failed dialog leaves the path empty just as a cancel does.
    if (!result.error.empty()) {
        status = result.error;
        return;
    }
    if (result.path.empty() || !request.completion) return;
    // Completions may throw, as the export and import ones do when the card service refuses; the
    // message lands in the status line.
    try {
        request.completion(result.path);
    } catch (const std::exception& failure) {
        status = failure.what();
    }
}

LumoCardDialogResult lumo_native_dialog_run(const LumoCardDialogRequest& request,
                                            LumoCardDialogFn dialog, LumoCardDialogErrorFn error) {
    const ModeInfo info = mode_info(request.mode);
    std::vector<char> file(kLumoDialogPathUnits, '\0');
    const std::string start = request.start.string();
    std::string folder;
    // A start path that does not fit leaves the name empty but still gives the folder. The strict
    // comparison keeps at least one zero byte at the end.
    if (start.size() < kLumoDialogPathUnits) std::memcpy(file.data(), start.data(), start.size());
    if (!start.empty()) folder = request.start.parent_path().string();
    std::error_code ignored;
    // A folder is no file name: the buffer is emptied again and the dialog starts inside that
    // folder, not in its parent.
    if (!start.empty() && std::filesystem::is_directory(request.start, ignored)) {
        folder = start;
        std::fill(file.begin(), file.end(), '\0');
    }

    LumoCardDialogRecord record{};
    record.size = kLumoDialogRecordSize;
    record.filters = info.filters;
    record.file = file.data();
    record.file_capacity = static_cast<uint32_t>(file.size());
    record.initial_folder = folder.empty() ? nullptr : folder.c_str();
    record.title = info.title;
    record.default_extension = info.extension;
    record.flags = info.save ? kLumoDialogSaveFlags : kLumoDialogOpenFlags;

    if (!dialog) dialog = platform_card_dialog;
    if (!error) error = platform_card_dialog_error;
    LumoCardDialogResult result;
    if (dialog(&record)) {
        result.path = std::filesystem::path(std::string(file.data(), strnlen(file.data(), file.size())));
        return result;
    }
    // Code 0 is a cancel and leaves both result fields empty. A platform failure of 0xFFFF shows
    // as code 65535.
    const uint32_t code = error();
    if (code != 0)
        result.error = "The Windows file dialog failed (code " + std::to_string(code) +
                       "). No card was changed.";
    return result;
}
