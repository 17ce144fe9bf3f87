/*
 * Asks for a file or folder through the platform's dialog, or through a browser drawn with ImGui.
 * The native calls return 1 for a pick, 0 for none and -1 when the dialog could not serve. The
 * browser works on one process-wide record: drawing edits its texts, the confirm button checks
 * them by mode, and closing resets the record before calling its completion with the path, or null
 * for a cancel. Its rows come from a short-lived cache of the folder listing. Both ways share the
 * pattern test, which ignores ASCII case.
 */
#include "launcher/lumo_pickers.h"

#include "launcher/lumo_model.h"
#include "launcher/lumo_theme.h"
#include "platform/dialogs.h"
#include "platform/file_stamp.h"
#include "services/text.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

// A dialog kind is passed where a picker mode is expected, as for the default title, so the two
// sets of values must stay equal.
static_assert(int{kDialogOpenFile} == kLumoPickOpenFile &&
              int{kDialogSaveFile} == kLumoPickSaveFile && int{kDialogFolder} == kLumoPickFolder);

namespace {
LumoBuiltinPicker g_picker;

using Clock = std::chrono::steady_clock;

// The browser's rows as last listed, with the texts each row draws.  They stand while the
// folder text, its stamp, the mode and the patterns stay and for a short while at most, so
// that files made while the browser is open still appear where a folder's time is coarse.
struct Listing {
    // False until a folder has been read, and again after a failed read; either makes the next
    // call read the folder.
    bool kept = false;
    std::string folder;
    FileStamp stamp;
    int32_t mode = 0;
    std::vector<std::string> patterns;
    Clock::time_point when;
    std::vector<LumoPickerEntry> entries;
    // Both run parallel to entries, with the same index for the same row.
    std::vector<std::string> full, labels;
};
Listing g_listing;
// The limit on how long rows may stand although nothing seems to have changed.
constexpr Clock::duration kListingLife = std::chrono::milliseconds(500);

// A colour of the theme given, else of the one the frame loop published.
ImVec4 theme_colour(const LumoTheme* theme, LumoThemeColour index) {
    const LumoColour& c = (theme ? *theme : lumo_theme_current()).colours[index];
    return ImVec4(c.r, c.g, c.b, c.a);
}

unsigned char lower_byte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    // Only A to Z change. The bytes of a multi-byte UTF-8 character pass through untouched, and no
    // locale is involved.
    return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

// The name part of a listed entry's path (the platform's form is UTF-8 here).
std::string_view file_name(const fs::path& path) {
    // The view points into the path's own text, so nothing is copied and it must not outlive the
    // path.
    const std::string_view text = path.native();
    const size_t slash = text.rfind('/');
    return slash == std::string_view::npos ? text : text.substr(slash + 1);
}

bool same_text_nocase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char p, char q) {
               return lower_byte(p) == lower_byte(q);
           });
}

bool is_folder(const fs::path& path) {
    // The error_code form does not throw: a path that cannot be examined simply counts as no
    // folder.
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

bool is_file(const fs::path& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

void refuse_long_path(size_t length, size_t limit) {
    std::fprintf(stderr,
                 "[launcher] the chosen path is %zu bytes long, more than the %zu that fit; "
                 "the pick is refused\n",
                 length, limit);
}

int native_dialog(FileDialogKind kind, const char* title, const char* const* patterns, int count,
                  const char* description, const char* start, char* out, size_t capacity) {
    // Without room for an answer this reports failure, the same value as a dialog that could not
    // be shown. A cancel and a refused path both give 0.
    if (!out || capacity == 0) return -1;
    out[0] = '\0';
    std::string joined;
    // Null and empty patterns are skipped, the others joined: "*.sfc" and "*.smc" become
    // "*.sfc;*.smc".
    for (int i = 0; patterns && i < count; ++i) {
        if (patterns[i] && *patterns[i])
            joined += (joined.empty() ? "" : ";") + std::string(patterns[i]);
    }
    const std::string label = description && *description ? description : joined;
    // The filter holds pointers into label and joined, so both strings must live until the dialog
    // has returned.
    const FileDialogFilter filter = {label.c_str(), joined.c_str()};
    const FileDialogRequest request = {
        kind, title && *title ? title : lumo_pick_default_title(kind),
        joined.empty() ? nullptr : &filter, joined.empty() ? 0 : 1, start};
    std::string answer;
    const DialogAnswer result = platform_file_dialog(&request, &answer);
    if (result == kDialogFailed) return -1;
    if (result != kDialogChosen || answer.empty()) return 0;
    // A path as long as the capacity is refused too, as its closing null would not fit. Cutting it
    // could name a different file.
    if (answer.size() >= capacity) {
        refuse_long_path(answer.size(), capacity - 1);
        return 0;
    }
    std::memcpy(out, answer.c_str(), answer.size() + 1);
    return 1;
}

// Closes the browser with a chosen path, refusing one that would not fit where it goes.
bool finish(const fs::path& path, bool in_popup) {
    // The popup is closed first, while it is still the current one: the close below runs the
    // completion, which may start another request.
    if (in_popup) ImGui::CloseCurrentPopup();
    const std::string text = path.string();
    if (text.size() > kLumoPickPathMax) {
        refuse_long_path(text.size(), kLumoPickPathMax);
        // A path that is too long ends the browser like a cancel. The result is still true,
        // because the record has been reset and the caller must stop using its old contents.
        lumo_picker_builtin_close(nullptr);
        return true;
    }
    lumo_picker_builtin_close(text.c_str());
    return true;
}

void set_text(char* buffer, size_t size, const std::string& text) {
    text_copy_utf8(buffer, size, text.c_str());
}

// A new folder or file text.  A path that does not fit is not taken (cut, it would name
// another file); any change disarms Overwrite, which was asked for the old name.
bool take_path(char* field, size_t size, const std::string& path) {
    if (path.size() >= size) return false;
    std::memcpy(field, path.c_str(), path.size() + 1);
    g_picker.overwrite_armed = false;
    return true;
}

// The parent of a folder text, ignoring a trailing separator; "" when there is none.
std::string parent_folder(const char* folder) {
    std::string text = folder;
    // Without this, parent_path of "/games/snes/" would be "/games/snes"; trimmed, it is "/games".
    // The size test keeps a lone "/" whole.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return fs::path(text).parent_path().string();
}

// True when the browser finished (its record is reset, and may already hold a new request).
bool confirm(LumoBuiltinPicker& picker, bool in_popup) {
    // In folder mode the folder text itself is the answer; no row has to be selected.
    if (picker.mode == kLumoPickFolder) {
        if (is_folder(picker.folder)) return finish(picker.folder, in_popup);
        set_text(picker.message, sizeof picker.message, "Open an existing folder first.");
        return false;
    }
    if (picker.mode == kLumoPickSaveFile) {
        const fs::path name = picker.file;
        // A text that ends in a separator has an empty filename part and names no file to write.
        if (name.empty() || name.filename().empty()) {
            set_text(picker.message, sizeof picker.message, "Type a file name to save as.");
            return false;
        }
        // A relative name is placed in the shown folder: "a.srm" in "/saves" becomes
        // "/saves/a.srm". An absolute one is used as typed, whatever folder is shown.
        const fs::path target = name.is_relative() ? fs::path(picker.folder) / name : name;
        const fs::path parent =
            target.has_parent_path() ? target.parent_path() : fs::path(picker.folder);
        // Folders are not created here, so the one that will hold the file must already exist.
        if (!is_folder(parent)) {
            set_text(picker.message, sizeof picker.message, "That folder does not exist.");
            return false;
        }
        std::error_code ec;
        // A dangling link counts as something there: it is not written through unasked.
        if (!fs::exists(fs::symlink_status(target, ec)) || picker.overwrite_armed)
            return finish(target, in_popup);
        // Replacing takes two presses: the first arms and warns, the second passes the test above.
        // Editing the name or the folder in between disarms it, so the consent holds for the name
        // it was given for.
        picker.overwrite_armed = true;
        set_text(picker.message, sizeof picker.message,
                 "That file already exists. Press Overwrite to replace it.");
        return false;
    }
    const fs::path chosen = picker.file;
    // The file text can be typed by hand, so the pattern is tested here as well as in the listing.
    if (is_file(chosen) && lumo_picker_builtin_matches(chosen)) return finish(chosen, in_popup);
    if (!picker.description.empty()) {
        set_text(picker.message, sizeof picker.message,
                 "Select an existing file matching: " + picker.description);
    } else {
        set_text(picker.message, sizeof picker.message,
                 "Select an existing file of the right type.");
    }
    return false;
}
} // namespace

const char* lumo_pick_default_title(int32_t mode) {
    return mode == kLumoPickFolder     ? "Select folder"
           : mode == kLumoPickSaveFile ? "Save file"
                                       : "Select file";
}

// The same object serves each request, since closing assigns a blank record over it. The reference
// stays valid, but its contents may change with any close.
LumoBuiltinPicker& lumo_picker_builtin() { return g_picker; }

int lumo_native_open_file(const char* title, const char* const* patterns, int count,
                          const char* description, char* out, size_t capacity) {
    const int result =
        native_dialog(kDialogOpenFile, title, patterns, count, description, nullptr, out, capacity);
    // The dialog's answer is tested against the patterns again. A refusal gives 0, like a cancel,
    // and not -1, which would mean that the dialog itself failed.
    if (result == 1 && lumo_picker_check_filter(title, patterns, count, out) != 0) return 0;
    return result;
}

int lumo_native_save_file(const char* title, const char* const* patterns, int count,
                          const char* description, char* out, size_t capacity) {
    return native_dialog(kDialogSaveFile, title, patterns, count, description, nullptr, out,
                         capacity);
}

int lumo_native_select_folder(const char* title, const char* start_folder, char* out,
                              size_t capacity) {
    // A missing start folder is passed as empty text, while the two file pickers pass null.
    return native_dialog(kDialogFolder, title, nullptr, 0, nullptr,
                         start_folder ? start_folder : "", out, capacity);
}

bool lumo_native_dialogs_available() { return platform_dialogs_available(); }

int lumo_picker_check_filter(const char* title, const char* const* patterns, int count,
                             char* path) {
    // Without patterns there is nothing to check and any path passes, even an empty one.
    if (count < 1 || !patterns) return 0;
    const std::string_view full = path ? path : "";
    // Both separators are accepted, so the name is found in a path of either style.
    const size_t slash = full.find_last_of("/\\");
    const std::string_view name = slash == std::string_view::npos ? full : full.substr(slash + 1);
    bool allowed = false;
    // An empty path skips the loop and so counts as not allowed.
    for (int i = 0; !full.empty() && i < count && !allowed; ++i)
        allowed = patterns[i] && lumo_picker_pattern_matches(name, patterns[i]);
    if (allowed) return 0;
    platform_warning_box(title && *title ? title : "Select file",
                         "That file type is not allowed for this picker.\nPlease choose a file "
                         "matching the filter (for PlayStation discs, select the .cue sheet).");
    // The path is emptied so that the caller cannot go on with the refused file.
    if (path) path[0] = '\0';
    return 1;
}

bool lumo_picker_selftest() {
    const char* value = std::getenv("LUMO_PICKER_SELFTEST");
    // Unset, empty, "0" and "false" in lower case leave the test off. False then tells the caller
    // that nothing was run.
    if (!value || !*value || std::strcmp(value, "0") == 0 || std::strcmp(value, "false") == 0)
        return false;
    const bool native = lumo_native_dialogs_available();
    std::printf("[picker-selftest] native_available=%d\n", native ? 1 : 0);
    char path[4096] = "";
    const int result =
        native ? lumo_native_open_file("Select game file", nullptr, 0, nullptr, path, sizeof path)
               : -1;
    const bool picked = result == 1 && path[0];
    std::printf("[picker-selftest] result=%d path=[%s]\n", picked ? 1 : 0, picked ? path : "");
    // The built-in browser serves every pick the native dialog cannot.
    std::printf("[picker-selftest] builtin_fallback=%s\n", result < 0 ? "yes" : "no");
    std::fflush(stdout);
    return true;
}

std::string lumo_picker_builtin_start_dir(const LumoModel* model, const char* start_path) {
    // The first candidate that exists wins. This one and the game path may be files, and are then
    // returned whole, not as their folder.
    if (start_path && *start_path && (is_file(start_path) || is_folder(start_path)))
        return start_path;
    if (model && is_file(model->game_path)) return model->game_path;
    // Next come the folder that holds the AppImage, the home folder and at last the working
    // directory.
    const char* appimage = std::getenv("TESSEL_APPIMAGE_PATH");
    if (appimage) {
        const fs::path parent = fs::path(appimage).parent_path();
        std::error_code ec;
        if (!parent.empty() && fs::exists(parent, ec)) return parent.string();
    }
    if (const char* home = std::getenv("HOME")) return home;
    std::error_code ec;
    return fs::current_path(ec).string();
}

bool lumo_picker_pattern_matches(std::string_view name, std::string_view pattern) {
    // "*.*" needs its own case, as the rule below would look for names that really end in ".*".
    if (pattern.empty() || pattern == "*.*") return true;
    if (pattern[0] != '*') return same_text_nocase(name, pattern);
    // Only a leading star is a wildcard, and the rest must be the end of the name: "*.sfc" matches
    // "Game.SFC" through its last four characters. A lone "*" leaves an empty tail and matches any
    // name.
    const std::string_view tail = pattern.substr(1);
    return name.size() >= tail.size() &&
           same_text_nocase(name.substr(name.size() - tail.size()), tail);
}

bool lumo_picker_builtin_matches(const fs::path& path) {
    // A request without patterns shows and accepts files of any type.
    if (g_picker.patterns.empty()) return true;
    const std::string_view name = file_name(path);
    return std::any_of(
        g_picker.patterns.begin(), g_picker.patterns.end(),
        [&](const std::string& pattern) { return lumo_picker_pattern_matches(name, pattern); });
}

bool lumo_picker_entry_less(const LumoPickerEntry& a, const LumoPickerEntry& b) {
    // Folders come before files whatever their names.
    if (a.is_folder != b.is_folder) return a.is_folder;
    // Byte by byte as unsigned, ASCII letters lower-cased, the shorter first on a common
    // prefix; without copies, as a listing of hundreds of rows sorts often.
    const std::string_view x = file_name(a.path), y = file_name(b.path);
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), [](char p, char q) {
        return lower_byte(p) < lower_byte(q);
    });
}

namespace {
// The rows read from disk; false when the folder could not be opened.
bool list_folder(std::vector<LumoPickerEntry>* out) {
    LumoBuiltinPicker& picker = g_picker;
    std::vector<LumoPickerEntry>& entries = *out;
    entries.clear();
    std::error_code ec;
    fs::directory_iterator it(fs::path(picker.folder), ec);
    if (ec) {
        // A message already shown is kept: this runs again each frame while the folder cannot be
        // opened, and would otherwise replace it.
        if (!picker.message[0])
            set_text(picker.message, sizeof picker.message, "Unable to open this folder.");
        return false;
    }
    // A read error midway ends the loop but not the listing: the rows found so far are sorted and
    // shown.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        // The type read with the listing serves, except through a link, which is followed.
        std::error_code status_error;
        const bool folder = it->is_directory(status_error);
        // An entry whose type cannot be read is left out and the rest go on.
        if (status_error) continue;
        if (picker.mode == kLumoPickFolder && !folder) continue;
        // Folders are not tested against the patterns, or the user could not move through them to
        // a matching file.
        if (!folder && !lumo_picker_builtin_matches(it->path())) continue;
        entries.push_back({it->path(), folder});
    }
    std::sort(entries.begin(), entries.end(), lumo_picker_entry_less);
    return true;
}

// The rows to draw this frame.  A folder that could not be opened is tried again every frame.
const Listing& current_listing() {
    const LumoBuiltinPicker& picker = g_picker;
    const Clock::time_point now = Clock::now();
    // The stamp is taken before the folder is read. If the folder changes during the read, the
    // stored stamp is the older one and can still differ on the next frame.
    const FileStamp stamp = file_stamp(picker.folder);
    Listing& l = g_listing;
    if (l.kept && l.folder == picker.folder && l.stamp == stamp && l.mode == picker.mode &&
        l.patterns == picker.patterns && now - l.when < kListingLife)
        return l;
    // A failed read leaves entries empty, so no rows of the previous folder are drawn under the
    // new one.
    l.kept = list_folder(&l.entries);
    l.folder = picker.folder;
    l.stamp = stamp;
    l.mode = picker.mode;
    l.patterns = picker.patterns;
    l.when = now;
    l.full.clear();
    l.labels.clear();
    for (const LumoPickerEntry& entry : l.entries) {
        l.full.push_back(entry.path.string());
        // ImGui does not show what follows "##" but makes it part of the widget's id, so the full
        // path keeps the ids of rows with equal visible text apart.
        l.labels.push_back((entry.is_folder ? "[Folder] " : "") + entry.path.filename().string() +
                           "##" + l.full.back());
    }
    return l;
}
} // namespace

// The reference is to the shared cache: a later call may refill it, so copy the rows if they must
// last.
const std::vector<LumoPickerEntry>& lumo_picker_builtin_list() { return current_listing().entries; }

void lumo_picker_builtin_close(const char* path) {
    // The completion is moved out and the record reset before it is called, so it can start a new
    // request in the same record without having it wiped afterwards.
    LumoPickDone completion = std::move(g_picker.completion);
    g_picker = LumoBuiltinPicker{};
    if (completion) completion(path);
}

void lumo_picker_builtin_draw(LumoModel*, const LumoTheme* theme, bool in_popup) {
    LumoBuiltinPicker& picker = g_picker;
    ImGui::TextColored(theme_colour(theme, kLumoColPrimary), "%s", picker.title);
    const ImVec4 dim = theme_colour(theme, kLumoColDimText);
    ImGui::TextColored(dim, "Built-in browser (no desktop file-picker service required)");
    if (!picker.description.empty())
        ImGui::TextColored(dim, "Showing: %s", picker.description.c_str());
    ImGui::Dummy(ImVec2(0, 6));

    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Folder");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(500);
    // With this flag the field returns true on Enter, so the folder is judged then and not while
    // it is half typed.
    if (ImGui::InputText("##builtin_picker_directory", picker.folder, sizeof picker.folder,
                         ImGuiInputTextFlags_EnterReturnsTrue)) {
        set_text(picker.message, sizeof picker.message,
                 is_folder(picker.folder) ? "" : "That folder does not exist or cannot be opened.");
    }
    // Other edits are caught here: each change of the folder changes the target too, so a pending
    // Overwrite no longer applies.
    if (ImGui::IsItemEdited()) picker.overwrite_armed = false;
    if (ImGui::Button("Up", ImVec2(82, 30))) {
        const std::string parent = parent_folder(picker.folder);
        // The chosen file belonged to the folder being left, so it is cleared, but only when the
        // new folder was taken.
        if (!parent.empty() && take_path(picker.folder, sizeof picker.folder, parent))
            picker.file[0] = picker.message[0] = '\0';
    }
    ImGui::SameLine();
    if (ImGui::Button("Home", ImVec2(82, 30))) {
        const char* home = std::getenv("HOME");
        if (home && take_path(picker.folder, sizeof picker.folder, home))
            picker.file[0] = picker.message[0] = '\0';
    }

    // Fetched after the field and buttons above, so Up or Home shows its new rows in the same
    // frame. A click on a folder row changes only the record; the loop finishes over the old rows
    // and the next frame lists the new folder.
    const Listing& listing = current_listing();
    ImGui::BeginChild("##builtin_picker_entries", ImVec2(0, 300), true);
    for (size_t row = 0; row < listing.entries.size(); ++row) {
        const LumoPickerEntry& entry = listing.entries[row];
        const std::string& full = listing.full[row];
        const bool selected = !entry.is_folder && full == picker.file;
        if (!ImGui::Selectable(listing.labels[row].c_str(), selected,
                               ImGuiSelectableFlags_AllowDoubleClick))
            continue;
        // take_path also disarms Overwrite. When the path does not fit, nothing is taken and the
        // selection and message stay.
        if (entry.is_folder ? take_path(picker.folder, sizeof picker.folder, full)
                            : take_path(picker.file, sizeof picker.file, full)) {
            if (entry.is_folder) picker.file[0] = '\0';
            picker.message[0] = '\0';
        }
    }
    ImGui::EndChild();

    if (picker.mode != kLumoPickFolder) {
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(picker.mode == kLumoPickSaveFile ? "Save as" : "File");
        ImGui::SameLine();
        // The focus is requested once; with the flag left set, the field would take the keyboard
        // back each frame.
        if (picker.focus_file) {
            ImGui::SetKeyboardFocusHere();
            picker.focus_file = false;
        }
        ImGui::SetNextItemWidth(-FLT_MIN);
        if (ImGui::InputText("##builtin_picker_selected", picker.file, sizeof picker.file))
            picker.overwrite_armed = false;
    }
    if (picker.message[0])
        ImGui::TextColored(theme_colour(theme, kLumoColWarning), "%s", picker.message);
    ImGui::Dummy(ImVec2(0, 6));

    const char* confirm_label = picker.mode == kLumoPickFolder ? "Use this folder"
                                : picker.mode == kLumoPickSaveFile
                                    ? (picker.overwrite_armed ? "Overwrite" : "Save here")
                                    : "Use selected file";
    // Finishing resets the record (and may open a new browser): nothing more is drawn.
    if (ImGui::Button(confirm_label, ImVec2(180, 34)) && confirm(picker, in_popup)) return;
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(110, 34))) {
        // As in finish, the popup closes before the completion runs. A null path tells the
        // completion that nothing was picked.
        if (in_popup) ImGui::CloseCurrentPopup();
        lumo_picker_builtin_close(nullptr);
    }
}
