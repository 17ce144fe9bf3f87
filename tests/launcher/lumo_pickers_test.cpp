/*
 * Checks how a picked path is chosen, filtered and reported, through the system dialog and through
 * the built-in browser. The native calls go through an installed dialog table, so a fake table
 * scripts the user's answer and records the request and the warnings. The browser functions read
 * one shared picker object instead, which the tests fill with patterns and then reset. Both the
 * fake's static fields and that object outlive a test, so what one test leaves behind could reach
 * the next.
 */
#include "launcher/lumo_pickers.h"

#include "launcher/lumo_model.h"
#include "platform/dialogs.h"

#include "support/env_snapshot.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {
// A dialog table that answers from the test and records what it was asked.
struct FakeDialogs {
    // The table holds bare functions without a context argument, so the answers and the record
    // must be static. Setting dialogs.answer changes the one field that dialog() reads.
    static inline DialogAnswer answer = kDialogCancelled;
    static inline std::string path;
    static inline FileDialogRequest last{};
    static inline std::string last_title, last_filter;
    static inline std::vector<std::string> warnings;
    static inline bool available = true;

    static DialogAnswer dialog(const FileDialogRequest* request, std::string* out) {
        // The copy is shallow and its pointers are still the caller's. Title and first filter are
        // therefore also kept as strings, which stay valid after the call.
        last = *request;
        last_title = request->title ? request->title : "";
        last_filter = request->filter_count > 0 ? std::string(request->filters[0].label) + "|" +
                                                      request->filters[0].patterns
                                                : "";
        if (answer == kDialogChosen) *out = path;
        return answer;
    }
    static void warning(const char* caption, const char* message) {
        warnings.push_back(std::string(caption) + ": " + message);
    }
    static bool is_available() { return available; }

    // Resets the scripted state and installs the table. The recorded request, title and filter are
    // not reset, so a test that must see that no dialog opened clears last_title itself.
    FakeDialogs() {
        answer = kDialogCancelled;
        path.clear();
        warnings.clear();
        available = true;
        // Static, so the address handed to the installer stays valid however long it is kept.
        static const PlatformDialogs table = {nullptr, warning, nullptr, dialog, is_available};
        platform_dialogs_install(&table);
    }
    ~FakeDialogs() { platform_dialogs_install(nullptr); }
};

constexpr const char* kRefusal =
    "Select file: That file type is not allowed for this picker.\nPlease choose a file matching "
    "the filter (for PlayStation discs, select the .cue sheet).";
} // namespace

// The check returns 1 for a refusal and 0 for a pass. A refusal also empties the path buffer and
// raises one warning, so a caller that overlooks the result is left without a file name.
TEST(LumoPickerFilter, ExtensionChecksAfterAnOpenPick) {
    FakeDialogs dialogs;
    const char* cue[] = {"*.cue"};
    const char* any[] = {"*.*"};
    // A null entry and a bare "*." neither match nor end the search: game.bin is refused despite
    // them, and x.cue still reaches the third pattern, where case is ignored.
    const char* odd[] = {nullptr, "*.", "*.CUE"};
    struct Case {
        const char* const* patterns;
        int count;
        const char* path;
        int refused;
    };
    const Case cases[] = {
        {cue, 1, "/discs/game.CUE", 0},
        {cue, 1, "C:\\discs\\game.cue", 0},
        {cue, 1, "/discs/game.bin", 1},
        {cue, 1, "/discs.cue/game", 1}, // the folder's dot is not the file's
        {cue, 1, "", 1},
        {any, 1, "/discs/README", 0},
        {odd, 3, "/discs/game.bin", 1},
        {odd, 3, "/discs/x.cue", 0},
        {cue, 0, "/discs/game.bin", 0}, // no patterns: anything goes
        {nullptr, 1, "/discs/game.bin", 0},
    };
    for (const Case& c : cases) {
        dialogs.warnings.clear();
        char path[64];
        std::snprintf(path, sizeof path, "%s", c.path);
        EXPECT_EQ(lumo_picker_check_filter(nullptr, c.patterns, c.count, path), c.refused)
            << c.path;
        EXPECT_EQ(dialogs.warnings.size(), static_cast<size_t>(c.refused)) << c.path;
        EXPECT_STREQ(path, c.refused ? "" : c.path);
        if (c.refused) {
            EXPECT_EQ(dialogs.warnings[0], kRefusal);
        }
    }
}

// A file the browser offers is one the dialog's check lets through, and the other way round.
TEST(LumoPickerFilter, TheDialogAndTheBrowserMatchAlike) {
    FakeDialogs dialogs;
    struct Case {
        std::vector<std::string> patterns;
        const char* path;
        bool matches;
    };
    // A leading star compares the rest with the end of the name: "*.tar.gz" takes pack.TAR.GZ but
    // not pack.gz, and "*sfc" needs no dot. Without a star the whole name must agree, so
    // "game.bin" rejects agame.bin. An empty pattern accepts x.bin even beside "*.smc".
    const Case cases[] = {
        {{"*.sfc"}, "/roms/Game.SFC", true},
        {{"*.SFC"}, "/roms/game.sfc", true},
        {{"*.sfc"}, "/roms/game.smc", false},
        {{"*.sfc"}, "/roms.sfc/game", false},
        {{"*.tar.gz"}, "/mods/pack.TAR.GZ", true},
        {{"*.tar.gz"}, "/mods/pack.gz", false},
        {{"*.tar.gz"}, "/mods/pack.tgz", false},
        {{"*sfc"}, "/roms/gamesfc", true},
        {{"*.smc", ""}, "/roms/x.bin", true},
        {{"*"}, "/roms/x", true},
        {{"*.*"}, "/roms/x", true},
        {{"game.bin"}, "/roms/GAME.BIN", true},
        {{"game.bin"}, "/roms/agame.bin", false},
        {{"*.cue", "*.ccd"}, "/discs/game.CCD", true},
    };
    // A reference to the shared object: lumo_picker_builtin_matches takes just the path and reads
    // the patterns from here, so they must be set before the call.
    LumoBuiltinPicker& picker = lumo_picker_builtin();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.patterns[0]);
        picker.patterns = c.patterns;
        EXPECT_EQ(lumo_picker_builtin_matches(c.path), c.matches);
        std::vector<const char*> patterns;
        for (const std::string& p : c.patterns)
            patterns.push_back(p.c_str());
        char path[64];
        std::snprintf(path, sizeof path, "%s", c.path);
        EXPECT_EQ(lumo_picker_check_filter(nullptr, patterns.data(), int(patterns.size()), path),
                  c.matches ? 0 : 1);
    }
    // Without this reset the patterns of the last case would still be set for the next test.
    picker = LumoBuiltinPicker{};
}

// A chosen path gives 1, a cancelled or refused pick 0, and a failed dialog or an unusable buffer
// -1, so callers can tell a user's "no" from a dialog that did not work.
TEST(LumoPickerNative, AnswersTitlesAndRefusals) {
    FakeDialogs dialogs;
    char out[512];
    const char* cue[] = {"*.cue", "*.ccd"};

    dialogs.answer = kDialogChosen;
    dialogs.path = "/discs/game.CUE";
    EXPECT_EQ(lumo_native_open_file(nullptr, cue, 2, "Disc images", out, sizeof out), 1);
    EXPECT_STREQ(out, "/discs/game.CUE");
    EXPECT_EQ(dialogs.last_title, "Select file");
    EXPECT_EQ(dialogs.last_filter, "Disc images|*.cue;*.ccd");

    dialogs.path = "/discs/game.bin";
    // The dialog did return a path, but the check after it refuses .bin, so out loses its earlier
    // path and a warning is added.
    EXPECT_EQ(lumo_native_open_file("Disc", cue, 2, nullptr, out, sizeof out), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(dialogs.warnings.size(), 1u);
    // With no description the joined patterns serve as the label as well.
    EXPECT_EQ(dialogs.last_filter, "*.cue;*.ccd|*.cue;*.ccd");

    // Save and folder picks are not checked against the patterns.
    EXPECT_EQ(lumo_native_save_file(nullptr, cue, 2, nullptr, out, sizeof out), 1);
    EXPECT_EQ(dialogs.last.kind, kDialogSaveFile);
    EXPECT_EQ(dialogs.last_title, "Save file");
    EXPECT_EQ(lumo_native_select_folder(nullptr, "/music", out, sizeof out), 1);
    EXPECT_EQ(dialogs.last.kind, kDialogFolder);
    EXPECT_STREQ(dialogs.last.start, "/music");
    EXPECT_EQ(dialogs.last_title, "Select folder");
    EXPECT_EQ(dialogs.warnings.size(), 1u);

    dialogs.answer = kDialogCancelled;
    EXPECT_EQ(lumo_native_select_folder("Music", nullptr, out, sizeof out), 0);
    dialogs.answer = kDialogFailed;
    EXPECT_EQ(lumo_native_save_file(nullptr, nullptr, 0, nullptr, out, sizeof out), -1);
    EXPECT_EQ(lumo_native_open_file(nullptr, nullptr, 0, nullptr, nullptr, 8), -1);
    EXPECT_EQ(lumo_native_open_file(nullptr, nullptr, 0, nullptr, out, 0), -1);
}

// A path that does not fit is refused and named by its length, never cut into another file.
TEST(LumoPickerNative, AnOverlongAnswerIsRefused) {
    FakeDialogs dialogs;
    dialogs.answer = kDialogChosen;
    char out[512];
    // The buffer holds 512 bytes with the terminator: 511 characters just fit, 512 is one too
    // many.
    for (const size_t length : {511u, 512u, 2000u}) {
        dialogs.path = "/" + std::string(length - 1, 'a');
        testing::internal::CaptureStderr();
        const int answer = lumo_native_save_file(nullptr, nullptr, 0, nullptr, out, sizeof out);
        const std::string log = testing::internal::GetCapturedStderr();
        if (length <= 511) {
            EXPECT_EQ(answer, 1);
            EXPECT_EQ(out, dialogs.path);
            EXPECT_EQ(log, "");
        } else {
            EXPECT_EQ(answer, 0) << length;
            EXPECT_STREQ(out, "");
            EXPECT_EQ(log, "[launcher] the chosen path is " + std::to_string(length) +
                               " bytes long, more than the 511 that fit; the pick is refused\n");
        }
    }
}

TEST(LumoPickerSelftest, RunsOnlyWhenAskedAndTellsTheTruth) {
    EnvSnapshot env;
    FakeDialogs dialogs;
    for (const char* value : {"", "0", "false"}) {
        setenv("LUMO_PICKER_SELFTEST", value, 1);
        EXPECT_FALSE(lumo_picker_selftest()) << value;
    }
    unsetenv("LUMO_PICKER_SELFTEST");
    EXPECT_FALSE(lumo_picker_selftest());

    struct Case {
        bool available;
        DialogAnswer answer;
        std::string output;
    };
    // A cancel is a final answer and gives no fallback; a failed or unavailable dialog does. The
    // last row scripts kDialogChosen although the dialog is unavailable: had it been asked, a path
    // would be printed.
    const Case cases[] = {
        {true, kDialogChosen,
         "[picker-selftest] native_available=1\n[picker-selftest] result=1 path=[/roms/game.sfc]\n"
         "[picker-selftest] builtin_fallback=no\n"},
        {true, kDialogCancelled,
         "[picker-selftest] native_available=1\n[picker-selftest] result=0 path=[]\n"
         "[picker-selftest] builtin_fallback=no\n"},
        {true, kDialogFailed,
         "[picker-selftest] native_available=1\n[picker-selftest] result=0 path=[]\n"
         "[picker-selftest] builtin_fallback=yes\n"},
        {false, kDialogChosen,
         "[picker-selftest] native_available=0\n[picker-selftest] result=0 path=[]\n"
         "[picker-selftest] builtin_fallback=yes\n"},
    };
    setenv("LUMO_PICKER_SELFTEST", "False", 1); // only the exact "false" switches it off
    for (const Case& c : cases) {
        dialogs.available = c.available;
        dialogs.answer = c.answer;
        dialogs.path = "/roms/game.sfc";
        // The previous round's title would otherwise remain; an empty one afterwards shows that
        // dialog() was not called.
        dialogs.last_title.clear();
        testing::internal::CaptureStdout();
        EXPECT_TRUE(lumo_picker_selftest());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output);
        EXPECT_EQ(dialogs.last_title, c.available ? "Select game file" : "");
    }
}

TEST(LumoPickerBuiltin, PatternsAndListingOrder) {
    LumoBuiltinPicker& picker = lumo_picker_builtin();
    struct Match {
        std::vector<std::string> patterns;
        const char* path;
        bool matches;
    };
    const Match matches[] = {
        {{}, "/roms/anything", true},
        {{"*.sfc"}, "/roms/Game.SFC", true},
        {{"*.sfc"}, "/roms/game.smc", false},
        {{"*"}, "", true},
    };
    for (const Match& m : matches) {
        picker.patterns = m.patterns;
        EXPECT_EQ(lumo_picker_builtin_matches(m.path), m.matches)
            << m.path << " " << (m.patterns.empty() ? "-" : m.patterns[0]);
    }
    picker = LumoBuiltinPicker{};

    // Folders come first, then names compare without regard to case. "a" precedes "A.sfc" as the
    // shorter prefix, and "A.sfc" precedes "ab" because a dot sorts below b. The last name starts
    // with byte 0xC3 and must follow the ASCII names, which needs bytes compared as unsigned.
    std::vector<LumoPickerEntry> entries = {
        {"/r/b.sfc", false}, {"/r/Zeta", true},      {"/r/A.sfc", false}, {"/r/alpha", true},
        {"/r/ab", false},    {"/r/\xc3\xa9", false}, {"/r/a", false},     {"/r/B.sfc", false},
    };
    // b.sfc stands before B.sfc in the input and must do so afterwards; a stable sort keeps the
    // input order of names that compare equal.
    std::stable_sort(entries.begin(), entries.end(), lumo_picker_entry_less);
    std::vector<std::string> names;
    for (const LumoPickerEntry& e : entries)
        names.push_back(e.path.filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "Zeta", "a", "A.sfc", "ab", "b.sfc",
                                               "B.sfc", "\xc3\xa9"}));
}

// The places are tried in turn, and the steps below rule them out one by one: the suggested path,
// the model's game, the folder of the AppImage, HOME, and last the working directory. A path that
// does not exist is passed over.
TEST(LumoPickerBuiltin, StartPlace) {
    EnvSnapshot env;
    TempDir dir;
    const std::string rom = dir.file("game.sfc");
    write_file(rom, "rom");
    std::filesystem::create_directory(dir.file("apps"));
    std::filesystem::create_symlink(rom, dir.file("link.sfc"));
    auto model = std::make_unique<LumoModel>();
    std::snprintf(model->game_path, sizeof model->game_path, "%s", rom.c_str());
    const std::string cwd = std::filesystem::current_path().string();

    setenv("HOME", "/home/player", 1);
    setenv("TESSEL_APPIMAGE_PATH", dir.file("apps/Tessel.AppImage").c_str(), 1);
    EXPECT_EQ(lumo_picker_builtin_start_dir(model.get(), dir.path().c_str()), dir.path());
    // A link is returned under its own name, not resolved to game.sfc.
    EXPECT_EQ(lumo_picker_builtin_start_dir(model.get(), dir.file("link.sfc").c_str()),
              dir.file("link.sfc"));
    // The missing suggestion falls through to the game, returned as the file's path and not its
    // folder.
    EXPECT_EQ(lumo_picker_builtin_start_dir(model.get(), dir.file("gone").c_str()), rom);
    model->game_path[0] = '\0';
    EXPECT_EQ(lumo_picker_builtin_start_dir(model.get(), nullptr), dir.file("apps"));
    setenv("TESSEL_APPIMAGE_PATH", dir.file("gone/Tessel.AppImage").c_str(), 1);
    EXPECT_EQ(lumo_picker_builtin_start_dir(model.get(), ""), "/home/player");
    unsetenv("HOME");
    EXPECT_EQ(lumo_picker_builtin_start_dir(nullptr, nullptr), cwd);
}
