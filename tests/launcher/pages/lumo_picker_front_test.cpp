/*
 * Checks file picking through both of its routes: a native dialog, replaced here by a table of
 * fake functions, and the built-in browser drawn with ImGui. The fake dialog starts out
 * unavailable, so in the BuiltinBrowser tests lumo_ui_pick opens the browser; the last test makes
 * it available and follows what passes from one route to the other. Browser tests open a request,
 * let frames run, then edit the shared picker record directly or press widgets by their ImGui ID.
 * Answers arrive in Completions, which tells a path, a cancel and no call apart. The picker
 * record, the dialog table and the failure flag are global, so tests have to set and restore them.
 */
#include "launcher/pages/lumo_picker_front.h"

#include "platform/dialogs.h"

#include "support/env_snapshot.h"
#include "support/imgui_frame.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {
// The native dialog as the test wants it: not there, or answering with a fixed result.
struct NativeDialogs {
    // The state is static because the dialog table holds plain function pointers, which carry no
    // object with them.
    static inline bool available = false;
    static inline DialogAnswer answer = kDialogFailed;
    static inline std::string path;
    // What each dialog was asked: kind, title, first filter and start folder.
    struct Asked {
        FileDialogKind kind;
        std::string title, filter;
    };
    static inline std::vector<Asked> asked;
    static inline std::vector<std::string> starts;

    // Copies the request's strings, since its pointers need not outlive the call, and joins only
    // the first filter as label|patterns. The output path is written only for kDialogChosen, so
    // other answers leave it untouched.
    static DialogAnswer dialog(const FileDialogRequest* request, std::string* out) {
        asked.push_back({request->kind, request->title ? request->title : "",
                         request->filter_count > 0 ? std::string(request->filters[0].label) + "|" +
                                                         request->filters[0].patterns
                                                   : ""});
        // A null start is recorded as (none), to keep it apart from an empty string.
        starts.push_back(request->start ? request->start : "(none)");
        if (answer == kDialogChosen) *out = path;
        return answer;
    }
    static bool is_available() { return available; }
    static void no_box(const char*, const char*) {}

    // The statics outlive the object, so a new instance resets what an earlier test left. path is
    // not reset: a test that answers kDialogChosen sets it first. A test must also set available
    // after construction, not before.
    NativeDialogs() {
        available = false;
        answer = kDialogFailed;
        asked.clear();
        starts.clear();
        // Static, so the installed pointer stays valid after the constructor returns.
        static const PlatformDialogs table = {nullptr, no_box, nullptr, dialog, is_available};
        platform_dialogs_install(&table);
    }
    ~NativeDialogs() { platform_dialogs_install(nullptr); }
};

// What a page's completion saw: every call, null as nullopt.
struct Completions {
    std::vector<std::optional<std::string>> calls;
    // The returned callback holds a pointer to this object, which must therefore outlive any
    // request that may still complete.
    LumoPickDone done() {
        return [this](const char* path) {
            calls.push_back(path ? std::optional<std::string>(path) : std::nullopt);
        };
    }
};

// Must equal the name the browser gives its popup: press finds the window by it.
constexpr const char* kModal = "##builtin_picker_modal";

// The browser drawn as the launcher draws it, in its modal over a page, and widgets pressed
// as the keyboard does: navigation put on the widget, then Space for one frame.
class BuiltinBrowser : public ::testing::Test {
  protected:
    void SetUp() override {
        unsetenv("TESSEL_APPIMAGE_PATH");
        // The Home button leads to HOME, so it is pointed at the temporary folder.
        setenv("HOME", dir_.path().c_str(), 1);
        fs::create_directories(dir_.file("roms/sub"));
        fs::create_directories(dir_.file("roms/Alpha"));
        for (const char* name : {"roms/Game.SFC", "roms/b.sfc", "roms/notes.txt", "roms/save.srm"})
            write_file(dir_.file(name), "x");
    }
    // Closing can call a pending completion with null, so it happens here, while done_ still
    // exists.
    void TearDown() override { lumo_picker_builtin_close(nullptr); }

    void draw() {
        ui_.frame([] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::Begin("##launcher");
            lumo_ui_builtin_picker_modal(nullptr, nullptr);
            ImGui::End();
        });
    }
    // Starts a request without closing a previous one first. The two frames let the modal appear
    // and lay out its widgets, which press needs in order to find them.
    void open(int32_t mode, std::vector<std::string> patterns, const char* description,
              const std::string& start, LumoPickDone done) {
        LumoPickRequest request;
        request.mode = mode;
        request.patterns = std::move(patterns);
        // A std::string cannot be built from a null pointer, so null becomes empty.
        request.description = description ? description : "";
        request.start_path = start;
        request.on_done = std::move(done);
        lumo_ui_pick(nullptr, std::move(request));
        draw();
        draw();
    }
    // Presses a widget of the modal, or a row of its list when `row` is set.
    void press(const std::string& label, bool row = false) {
        // A failed ASSERT returns only from press; the calling test carries on with its next line.
        ImGuiWindow* window = ImGui::FindWindowByName(kModal);
        ASSERT_NE(window, nullptr) << "the modal is not open";
        if (row) {
            // Rebuilds the name ImGui gives a child window: parent name, slash, child name,
            // underscore and the child's ID as eight hex digits. The ID is the child's label
            // hashed with the parent window's ID as seed.
            const ImGuiID child = ImHashStr("##builtin_picker_entries", 0, window->ID);
            char name[256];
            std::snprintf(name, sizeof name, "%s/%s_%08X", kModal, "##builtin_picker_entries",
                          child);
            window = ImGui::FindWindowByName(name);
            ASSERT_NE(window, nullptr);
        }
        ImGuiContext& g = *ImGui::GetCurrentContext();
        // Releases a text field left active by an earlier press; it would otherwise take the Space
        // key for itself.
        ImGui::ClearActiveID();
        g.NavWindow = window;
        // A widget's ID is its label hashed with the ID of its window as seed. This matches only
        // widgets submitted without a PushID around them, and the label must be the full one,
        // including any part after ##.
        g.NavId = ImHashStr(label.c_str(), 0, window->ID);
        g.NavLayer = ImGuiNavLayer_Main;
        // ImGui activates the navigated widget by key only while the navigation highlight is on.
        g.NavDisableHighlight = false;
        g.NavDisableMouseHover = true;
        ui_.set_key(ImGuiKey_Space, true);
        draw();
        // The release needs a frame of its own, so that the next press counts as a new one. That
        // frame also shows the effect of this press.
        ui_.set_key(ImGuiKey_Space, false);
        draw();
    }
    // Types at the end of the focused field (navigation selects the whole text first).
    void type(const char* text) {
        // The field must have been focused by press. End drops the selection, so the text is
        // appended instead of replacing what is there.
        ui_.set_key(ImGuiKey_End, true);
        draw();
        ui_.set_key(ImGuiKey_End, false);
        ui_.io().AddInputCharactersUTF8(text);
        draw();
    }
    // Rebuilds a row's label from the disk: a folder sub gives "[Folder] sub##" plus its full
    // path, a file just its name, ## and path. The folder check runs at the time of the call, so
    // the entry must already exist.
    std::string row(const std::string& name) {
        const fs::path full = fs::path(dir_.file("roms")) / name;
        return (fs::is_directory(full) ? "[Folder] " : "") + name + "##" + full.string();
    }
    std::vector<std::string> listed() {
        std::vector<std::string> names;
        for (const LumoPickerEntry& entry : lumo_picker_builtin_list())
            names.push_back(entry.path.filename().string());
        return names;
    }

    // Members are destroyed in reverse order, so the environment snapshot, declared first, goes
    // last.
    EnvSnapshot env_;
    NativeDialogs native_;
    TempDir dir_;
    ImGuiFrame ui_;
    Completions done_;
    // A reference to the one global record. A finished pick resets it in place, so picker_ stays
    // usable across several requests in a test.
    LumoBuiltinPicker& picker_ = lumo_picker_builtin();
};
} // namespace

TEST_F(BuiltinBrowser, ListsAndPicksAFile) {
    open(kLumoPickOpenFile, {"*.sfc"}, "SNES games", dir_.file("roms"), done_.done());
    ASSERT_TRUE(picker_.open);
    EXPECT_STREQ(picker_.title, "Select file");
    // Folders come first, and each group is sorted without regard to case: a bytewise sort would
    // put Game.SFC before b.sfc. Its upper-case suffix still matches *.sfc, while notes.txt and
    // save.srm are filtered out.
    EXPECT_EQ(listed(), (std::vector<std::string>{"Alpha", "sub", "b.sfc", "Game.SFC"}));

    press(row("Game.SFC"), true);
    // Pressing a row only selects it; the completion waits for the button.
    EXPECT_EQ(picker_.file, dir_.file("roms/Game.SFC"));
    EXPECT_TRUE(done_.calls.empty());
    press("Use selected file");
    ASSERT_EQ(done_.calls.size(), 1u);
    EXPECT_EQ(done_.calls[0], dir_.file("roms/Game.SFC"));
    EXPECT_FALSE(picker_.open);
    EXPECT_STREQ(picker_.title, "Select file") << "back to the default record";
    EXPECT_FALSE(picker_.completion);
    // A further frame shows that the popup is really gone and that the completion is not called
    // again.
    draw();
    EXPECT_FALSE(ImGui::IsPopupOpen(kModal, ImGuiPopupFlags_AnyPopupId));
    EXPECT_EQ(done_.calls.size(), 1u);

    // Without patterns every file is listed; a folder row opens the folder.
    open(kLumoPickOpenFile, {}, nullptr, dir_.file("roms"), done_.done());
    EXPECT_EQ(listed(), (std::vector<std::string>{"Alpha", "sub", "b.sfc", "Game.SFC", "notes.txt",
                                                  "save.srm"}));
    press(row("sub"), true);
    EXPECT_EQ(picker_.folder, dir_.file("roms/sub"));
    EXPECT_TRUE(listed().empty());
}

// The browser keeps its listing between frames, yet a file renamed into view while it is
// open shows within a moment even where the folder's stamp does not move.
TEST_F(BuiltinBrowser, AFileThatAppearsWhileOpenIsListedSoon) {
    const std::string roms = dir_.file("roms");
    const timespec fixed[2] = {{1000, 0}, {1000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, roms.c_str(), fixed, 0), 0);
    open(kLumoPickOpenFile, {"*.sfc"}, nullptr, roms, done_.done());
    fs::rename(dir_.file("roms/notes.txt"), dir_.file("roms/notes.sfc"));
    // The rename changed the folder's modification time. Putting the old stamp back means that
    // only the passing of time can bring a new listing.
    ASSERT_EQ(utimensat(AT_FDCWD, roms.c_str(), fixed, 0), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    draw();
    // If the row had not been drawn, the press would hit nothing and picker_.file would not name
    // the file.
    press(row("notes.sfc"), true);
    EXPECT_EQ(picker_.file, dir_.file("roms/notes.sfc"));
}

// Links are followed; one whose target is gone has no status and is left out.
TEST_F(BuiltinBrowser, LinksAreFollowed) {
    fs::create_directory_symlink(dir_.file("roms/Alpha"), dir_.file("roms/linked"));
    fs::create_symlink(dir_.file("roms/b.sfc"), dir_.file("roms/c.sfc"));
    fs::create_symlink(dir_.file("roms/gone.sfc"), dir_.file("roms/dangling.sfc"));
    open(kLumoPickOpenFile, {"*.sfc"}, nullptr, dir_.file("roms"), done_.done());
    EXPECT_EQ(listed(),
              (std::vector<std::string>{"Alpha", "linked", "sub", "b.sfc", "c.sfc", "Game.SFC"}));
    // Only the mode changes, with the same folder, so a listing kept from the file mode must not
    // be reused.
    picker_.mode = kLumoPickFolder;
    EXPECT_EQ(listed(), (std::vector<std::string>{"Alpha", "linked", "sub"}));
}

TEST_F(BuiltinBrowser, FolderModeUpHomeAndMessages) {
    open(kLumoPickFolder, {"*.sfc"}, nullptr, dir_.file("roms/sub"), done_.done());
    EXPECT_STREQ(picker_.title, "Select folder");
    press("Up");
    EXPECT_EQ(picker_.folder, dir_.file("roms"));
    EXPECT_EQ(listed(), (std::vector<std::string>{"Alpha", "sub"})) << "only folders";

    // Writes the field's buffer directly; the next frame lists that folder and sets the message.
    std::snprintf(picker_.folder, sizeof picker_.folder, "%s", dir_.file("gone").c_str());
    draw();
    EXPECT_STREQ(picker_.message, "Unable to open this folder.");
    // A folder it may not read cannot be opened either (checked as an unprivileged user).
    fs::permissions(dir_.file("roms/sub"), fs::perms::owner_write);
    std::snprintf(picker_.folder, sizeof picker_.folder, "%s", dir_.file("roms/sub").c_str());
    // Clears the text left by the previous failure, so that the same message has to be produced
    // anew.
    picker_.message[0] = '\0';
    // The callback reports through stderr, which is what is compared: zero entries, then the
    // message. A privileged user could read the folder in spite of its permission bits.
    EXPECT_EQ(run_unprivileged([&] {
                  std::fprintf(stderr, "%zu %s", lumo_picker_builtin_list().size(),
                               picker_.message);
              }),
              "0 Unable to open this folder.");
    // Gives the rights back, so the folder can be used and removed afterwards.
    fs::permissions(dir_.file("roms/sub"), fs::perms::owner_all);
    std::snprintf(picker_.folder, sizeof picker_.folder, "%s", dir_.file("gone").c_str());
    press("Use this folder");
    EXPECT_STREQ(picker_.message, "Open an existing folder first.");
    press("Home");
    EXPECT_EQ(picker_.folder, dir_.path());
    EXPECT_STREQ(picker_.message, "");

    // Enter in the folder field checks the folder typed there.
    std::snprintf(picker_.folder, sizeof picker_.folder, "%s", dir_.file("nowhere").c_str());
    // This press only puts the focus in the field; the Enter that follows submits it.
    press("##builtin_picker_directory");
    ui_.set_key(ImGuiKey_Enter, true);
    draw();
    ui_.set_key(ImGuiKey_Enter, false);
    draw();
    EXPECT_STREQ(picker_.message, "That folder does not exist or cannot be opened.");
    std::snprintf(picker_.folder, sizeof picker_.folder, "%s", dir_.file("roms").c_str());
    press("Use this folder");
    ASSERT_EQ(done_.calls.size(), 1u);
    EXPECT_EQ(done_.calls[0], dir_.file("roms"));
}

TEST_F(BuiltinBrowser, OpenModeMessages) {
    struct Case {
        const char* description;
        const char* file;
        const char* message;
    };
    // Three ways to fail: a file that exists but has the wrong suffix, a name that does not exist,
    // and a folder. The first has a description, which the message quotes; the others get the
    // general wording.
    const Case cases[] = {
        {"SNES games", "roms/notes.txt", "Select an existing file matching: SNES games"},
        {nullptr, "roms/missing.sfc", "Select an existing file of the right type."},
        {nullptr, "roms/sub", "Select an existing file of the right type."},
    };
    for (const Case& c : cases) {
        open(kLumoPickOpenFile, {"*.sfc", "*.txt"}, c.description, dir_.file("roms"), done_.done());
        // Narrowed after opening, so that notes.txt, allowed by the request, no longer matches
        // when the button is pressed.
        picker_.patterns = {"*.sfc"};
        std::snprintf(picker_.file, sizeof picker_.file, "%s", dir_.file(c.file).c_str());
        press("Use selected file");
        EXPECT_STREQ(picker_.message, c.message) << c.file;
        EXPECT_TRUE(picker_.open);
    }
    press("Cancel");
    // Three requests were opened but only one call arrives: each new one replaced the last without
    // completing it.
    EXPECT_EQ(done_.calls, (std::vector<std::optional<std::string>>{std::nullopt}));
}

TEST_F(BuiltinBrowser, SaveModeArmsOverwrite) {
    open(kLumoPickSaveFile, {}, nullptr, dir_.file("roms"), done_.done());
    EXPECT_STREQ(picker_.title, "Save file");
    press("Save here");
    EXPECT_STREQ(picker_.message, "Type a file name to save as.");
    // A relative name is joined to the current folder, so this asks for roms/missing, which does
    // not exist.
    std::snprintf(picker_.file, sizeof picker_.file, "%s", "missing/new.srm");
    press("Save here");
    EXPECT_STREQ(picker_.message, "That folder does not exist.");
    // With a slash at the end there is no file name left, although the folder sub exists.
    std::snprintf(picker_.file, sizeof picker_.file, "%s", "sub/");
    press("Save here");
    EXPECT_STREQ(picker_.message, "Type a file name to save as.");

    // An existing name arms "Overwrite"; an edit of the name disarms it again.
    std::snprintf(picker_.file, sizeof picker_.file, "%s", "save.sr");
    // The last letter is typed through the widget, not written to the buffer, and completes the
    // name of an existing file.
    press("##builtin_picker_selected");
    type("m");
    EXPECT_STREQ(picker_.file, "save.srm");
    press("Save here");
    EXPECT_TRUE(picker_.overwrite_armed);
    EXPECT_STREQ(picker_.message, "That file already exists. Press Overwrite to replace it.");
    press("##builtin_picker_selected");
    type("x");
    EXPECT_FALSE(picker_.overwrite_armed);
    // Takes the x off again, from save.srmx to save.srm. The earlier arming must not come back by
    // itself: Save here has to be pressed again.
    picker_.file[std::strlen(picker_.file) - 1] = '\0';
    press("Save here");
    EXPECT_TRUE(picker_.overwrite_armed);
    EXPECT_TRUE(done_.calls.empty());
    // Another row or another folder is a new target: it is asked about again.
    press(row("b.sfc"), true);
    EXPECT_FALSE(picker_.overwrite_armed);
    press("Save here");
    EXPECT_TRUE(picker_.overwrite_armed) << picker_.file;
    press("##builtin_picker_directory");
    // The added slash names the same folder, yet as an edit it still disarms.
    type("/");
    EXPECT_FALSE(picker_.overwrite_armed);
    EXPECT_TRUE(done_.calls.empty());
    std::snprintf(picker_.file, sizeof picker_.file, "%s", "save.srm");
    // The first press arms and the button then carries the label Overwrite, so the second press
    // needs that label. The folder still ends in the typed slash, but the joined path has no
    // double one.
    press("Save here");
    press("Overwrite");
    EXPECT_EQ(done_.calls, (std::vector<std::optional<std::string>>{dir_.file("roms/save.srm")}));

    // A name that nothing holds yet finishes at once, joined to the folder.
    open(kLumoPickSaveFile, {}, nullptr, dir_.file("roms"), done_.done());
    std::snprintf(picker_.file, sizeof picker_.file, "%s", "fresh.srm");
    press("Save here");
    EXPECT_EQ(done_.calls.back(), dir_.file("roms/fresh.srm"));
}

TEST_F(BuiltinBrowser, CompletionsFireOnce) {
    // A completion that opens a new browser leaves the new one open.
    Completions second;
    int first_calls = 0;
    open(kLumoPickFolder, {}, nullptr, dir_.file("roms"), [&](const char* path) {
        ++first_calls;
        EXPECT_NE(path, nullptr);
        LumoPickRequest next;
        next.title = "Next";
        next.on_done = second.done();
        // Runs inside the first request's completion. The browser must have finished with its
        // record before making that call, or its cleanup would close the request opened here.
        lumo_picker_builtin_open(nullptr, std::move(next));
    });
    press("Use this folder");
    EXPECT_EQ(first_calls, 1);
    EXPECT_TRUE(picker_.open);
    EXPECT_STREQ(picker_.title, "Next");
    // Extra frames would expose a late close of the new browser or a second call of the first
    // completion.
    draw();
    draw();
    EXPECT_EQ(first_calls, 1);
    EXPECT_TRUE(second.calls.empty());
    press("Cancel");
    EXPECT_EQ(second.calls, (std::vector<std::optional<std::string>>{std::nullopt}));
    EXPECT_EQ(first_calls, 1);

    // A second built-in request drops the first completion uncalled.
    Completions dropped, kept;
    open(kLumoPickOpenFile, {}, nullptr, "", dropped.done());
    open(kLumoPickOpenFile, {}, nullptr, "", kept.done());
    press("Cancel");
    // The request was already answered by Cancel, so closing again must not call kept a second
    // time.
    lumo_picker_builtin_close(nullptr);
    EXPECT_TRUE(dropped.calls.empty());
    EXPECT_EQ(kept.calls.size(), 1u);
}

TEST_F(BuiltinBrowser, StartPlaceOfARequest) {
    const std::string rom = dir_.file("roms/b.sfc");
    for (const int32_t mode : {kLumoPickOpenFile, kLumoPickSaveFile, kLumoPickFolder}) {
        // The start path is a file: the browser opens its parent folder and fills in the file,
        // except in folder mode, where the file stays empty. The null completion means these
        // requests have nobody to notify.
        open(mode, {}, nullptr, rom, nullptr);
        EXPECT_EQ(picker_.folder, dir_.file("roms"));
        EXPECT_EQ(picker_.file, mode == kLumoPickFolder ? "" : rom) << mode;
        EXPECT_TRUE(picker_.embedded == false);
    }
    unsetenv("HOME");
    // With neither an existing start nor a HOME to use, the browser falls back to the working
    // directory.
    open(kLumoPickOpenFile, {}, nullptr, dir_.file("gone"), nullptr);
    EXPECT_EQ(picker_.folder, fs::current_path().string());
    EXPECT_STREQ(picker_.file, "");
}

// The chosen path must fit where the launcher keeps it; a longer one is refused, not cut.
TEST_F(BuiltinBrowser, AnOverlongPathIsRefused) {
    std::string deep = dir_.path();
    // Each step adds 201 bytes, so a 20-byte temporary path grows to 221, 422 and then 623. The
    // single names stay at 200, because file systems commonly limit one name to 255 bytes.
    while (deep.size() < 520)
        deep += "/" + std::string(200, 'd');
    fs::create_directories(deep);
    write_file(deep + "/game.sfc", "x");
    open(kLumoPickOpenFile, {}, nullptr, deep + "/game.sfc", done_.done());
    testing::internal::CaptureStderr();
    press("Use selected file");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(done_.calls, (std::vector<std::optional<std::string>>{std::nullopt}));
    // The 9 is the length of "/game.sfc", so a 623-byte folder is reported as 632 bytes. The
    // completion is still called, with null.
    EXPECT_EQ(log, "[launcher] the chosen path is " + std::to_string(deep.size() + 9) +
                       " bytes long, more than the 511 that fit; the pick is refused\n");
}

TEST(PickerFront, NativeDialogFirst) {
    NativeDialogs native;
    native.available = true;
    Completions done;
    // Global state that an earlier test may have left set.
    g_lumo_native_picker_failed = false;

    native.answer = kDialogCancelled;
    lumo_ui_pick_file(nullptr, "Game", {"*.sfc"}, "SNES games", done.done());
    // A cancel in the native dialog is a final answer: the completion gets null and the browser
    // stays closed.
    EXPECT_EQ(done.calls, (std::vector<std::optional<std::string>>{std::nullopt}));
    EXPECT_FALSE(lumo_picker_builtin().open);

    native.answer = kDialogChosen;
    native.path = "/saves/a.srm";
    lumo_ui_pick_save_file(nullptr, nullptr, {}, nullptr, done.done());
    EXPECT_EQ(done.calls.back(), "/saves/a.srm");
    EXPECT_EQ(native.asked.back().kind, kDialogSaveFile);
    EXPECT_EQ(native.asked.back().title, "Save file");

    // Only the folder dialog is told where to start.
    LumoPickRequest folder;
    folder.mode = kLumoPickFolder;
    folder.start_path = "/music";
    folder.on_done = done.done();
    native.path = "/music/pack";
    lumo_ui_pick(nullptr, std::move(folder));
    LumoPickRequest file;
    file.start_path = "/roms";
    native.path = "/roms/b.sfc";
    file.on_done = done.done();
    lumo_ui_pick(nullptr, std::move(file));
    // One entry for each request above, in order. The last had /roms as its start path, yet the
    // file dialog was not given it.
    EXPECT_EQ(native.starts, (std::vector<std::string>{"(none)", "(none)", "/music", "(none)"}));
    EXPECT_EQ(done.calls.size(), 4u);
    EXPECT_FALSE(g_lumo_native_picker_failed);

    // A dialog that cannot run hands the request to the built-in browser, once.
    native.answer = kDialogFailed;
    lumo_ui_pick_folder(nullptr, "Music", done.done());
    // The failure itself is not reported: the completion moves to the browser with the request,
    // and closing that below makes the fifth call.
    EXPECT_EQ(done.calls.size(), 4u);
    EXPECT_TRUE(lumo_picker_builtin().open);
    EXPECT_STREQ(lumo_picker_builtin().title, "Music");
    EXPECT_TRUE(g_lumo_native_picker_failed);
    lumo_picker_builtin_close(nullptr);
    EXPECT_EQ(done.calls.size(), 5u);

    // The BIOS request's defaults.
    native.answer = kDialogCancelled;
    // The dialog is asked again even though the previous one failed, and a null title is not
    // needed for the defaults checked here. The cancel keeps the browser from opening.
    lumo_pick_bios(nullptr, nullptr);
    EXPECT_EQ(native.asked.back().title, "Select BIOS file");
    EXPECT_EQ(native.asked.back().filter, "BIOS image (.bin .rom)|*.bin;*.rom");
    // Leaves the global flag clear for tests that run later.
    g_lumo_native_picker_failed = false;
}
