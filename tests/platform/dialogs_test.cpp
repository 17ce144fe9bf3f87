/*
 * Runs the dialogs against a small script named zenity that a fixture puts alone on PATH. A test
 * sets the reply in environment variables, the dialog call starts the script, and the script
 * writes its arguments to a file that the test reads back. Each case can thus check both what was
 * asked and how the output and exit status were understood. PATH, the display variables and the
 * installed dialog table belong to the whole process, so the tests must run one after another.
 */
#include "platform/dialogs.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
using Lines = std::vector<std::string>;

// A stand-in zenity on a PATH of its own: it records its arguments, one per line, prints
// $ZENITY_PRINT and exits with $ZENITY_STATUS.
struct FakeZenity {
    // Members are initialised in this order, so dir has to stay ahead of bin and args, which are
    // paths inside it.
    TempDir dir;
    std::string bin = dir.file("bin");
    std::string args = dir.file("args");
    // Copied into a string, since the pointer from getenv may not outlive the setenv calls that
    // follow.
    std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";

    FakeZenity() {
        std::filesystem::create_directory(bin);
        // PATH holds only the script's own folder, so the script keeps to what the shell has built
        // in. printf repeats its format for each argument, which gives one line apiece, and the
        // redirection empties the file first, so the record shows the latest run alone.
        write_file(bin + "/zenity",
                   std::string("#!/bin/sh\n"
                               "printf '%s\\n' \"$@\" > \"$ZENITY_ARGS\"\n"
                               "[ -n \"$ZENITY_PRINT\" ] && printf '%s\\n' \"$ZENITY_PRINT\"\n"
                               "exit ${ZENITY_STATUS:-0}\n"));
        std::filesystem::permissions(bin + "/zenity", std::filesystem::perms(0755));
        setenv("PATH", bin.c_str(), 1);
        setenv("ZENITY_ARGS", args.c_str(), 1);
        reply("", 0);
    }
    // Runs even when an ASSERT leaves the test early, so tests may point PATH elsewhere without
    // putting it back themselves.
    ~FakeZenity() {
        setenv("PATH", saved_path.c_str(), 1);
        unsetenv("ZENITY_ARGS");
        unsetenv("ZENITY_PRINT");
        unsetenv("ZENITY_STATUS");
    }
    // The script reads both variables when it runs, so a reply holds for all later runs until the
    // next call.
    void reply(const std::string& text, int status) {
        setenv("ZENITY_PRINT", text.c_str(), 1);
        setenv("ZENITY_STATUS", std::to_string(status).c_str(), 1);
    }
    // Only a newline ends an entry, so empty arguments are kept, but an argument with a newline in
    // it would come back as two.
    Lines recorded() const {
        Lines lines;
        std::string text = read_file(args), line;
        for (char c : text) {
            if (c == '\n') {
                lines.push_back(line);
                line.clear();
            } else {
                line += c;
            }
        }
        return lines;
    }
};

const FileDialogFilter kFilters[] = {{"SNES ROMs (*.sfc;*.smc)", "*.sfc;*.smc"},
                                     {"All Files (*.*)", "*.*"}};
// The filters are passed as a bare array with its length, so a filter added to kFilters needs the
// 2 raised.
const OpenFileRequest kRequest = {"Select SNES ROM", kFilters, 2};
} // namespace

TEST(Dialogs, OpenFileThroughZenity) {
    FakeZenity zenity;
    const std::string rom = zenity.dir.file("My Game (USA).sfc");
    // The file has to exist, because this call turns down a path that names nothing, as the
    // vanished file below shows.
    write_file(rom, std::string("rom"));
    char out[1024];

    zenity.reply(rom, 0);
    ASSERT_TRUE(platform_open_file_dialog(&kRequest, out, sizeof out));
    EXPECT_EQ(out, rom);
    // Semicolons between patterns become spaces, and each pattern is repeated in capitals so that
    // GAME.SFC is offered too. The catch-all *.* turns into *, which also takes names without a
    // dot.
    EXPECT_EQ(zenity.recorded(),
              (Lines{"--file-selection", "--title=Select SNES ROM",
                     "--file-filter=SNES ROMs (*.sfc;*.smc) | *.sfc *.smc *.SFC *.SMC",
                     "--file-filter=All Files (*.*) | *"}));

    zenity.reply("", 1); // cancelled
    EXPECT_FALSE(platform_open_file_dialog(&kRequest, out, sizeof out));
    // The buffer still held the path from the first call, so a cancel has to clear it.
    EXPECT_STREQ(out, "");

    zenity.reply(zenity.dir.file("vanished.sfc"), 0);
    EXPECT_FALSE(platform_open_file_dialog(&kRequest, out, sizeof out)) << "the file must exist";

    // Too short for the path: the call must fail and not hand back a cut-off name.
    char small[8];
    zenity.reply(rom, 0);
    EXPECT_FALSE(platform_open_file_dialog(&kRequest, small, sizeof small));

    // Status 5 is neither a choice nor a cancel, so it is reported on stderr with its number.
    zenity.reply("", 5);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(platform_open_file_dialog(&kRequest, out, sizeof out));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[Launcher] The file dialog failed (zenity status 5).\n");
}

TEST(Dialogs, WithoutZenityThereIsNoDialog) {
    FakeZenity zenity;
    const std::string none = zenity.dir.file("none");
    std::filesystem::create_directory(none);
    char out[1024] = "stale";

    setenv("PATH", none.c_str(), 1);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(platform_open_file_dialog(&kRequest, out, sizeof out));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[Launcher] No file dialog is available (zenity is not installed); give the ROM on "
              "the command line instead.\n");
    EXPECT_STREQ(out, "");

    // The working folder is never searched, even through an empty or relative PATH entry.
    const std::string saved = std::filesystem::current_path().string();
    // The working folder now does hold a zenity. An empty PATH entry and "." both name that folder
    // under the usual rules, so an ordinary search would find the script and run it.
    ASSERT_EQ(chdir(zenity.bin.c_str()), 0);
    setenv("PATH", ":.:bin", 1);
    testing::internal::CaptureStderr();
    const bool opened = platform_open_file_dialog(&kRequest, out, sizeof out);
    testing::internal::GetCapturedStderr();
    // The result waits in opened so that the working folder is put back before the checks and
    // before the temporary folder is removed.
    ASSERT_EQ(chdir(saved.c_str()), 0);
    EXPECT_FALSE(opened);
    EXPECT_FALSE(std::filesystem::exists(zenity.args));
}

// The message reaches zenity as one argument, untouched by any shell.
TEST(Dialogs, WarningBoxPassesTextVerbatim) {
    FakeZenity zenity;
    const std::string marker = zenity.dir.file("pwned");
    // Quotes, both forms of command substitution and markup tags all have to arrive unchanged in
    // the one --text argument, and --no-markup keeps zenity from reading the tags as formatting.
    const std::string text = "It's \"$(touch " + marker + ")\"; `touch " + marker + "` <b>|</b>";
    platform_warning_box("Wrong ROM", text.c_str());
    EXPECT_EQ(zenity.recorded(),
              (Lines{"--warning", "--no-markup", "--title=Wrong ROM", "--text=" + text}));
    EXPECT_FALSE(std::filesystem::exists(marker));
}

namespace {
// The dialog table takes plain function pointers, which carry no state of their own, so the calls
// are counted in globals that the test resets.
int g_opened, g_boxes;
bool count_open(const OpenFileRequest*, char* out, size_t capacity) {
    ++g_opened;
    snprintf(out, capacity, "%s", "/chosen.sfc");
    return true;
}
void count_box(const char*, const char*) { ++g_boxes; }
} // namespace

TEST(Dialogs, InstalledDialogsReplaceZenity) {
    FakeZenity zenity;
    const PlatformDialogs dialogs = {count_open, count_box, nullptr};
    platform_dialogs_install(&dialogs);
    g_opened = g_boxes = 0;
    char out[64];
    EXPECT_TRUE(platform_open_file_dialog(&kRequest, out, sizeof out));
    EXPECT_STREQ(out, "/chosen.sfc");
    platform_warning_box("caption", "text");
    // Taken out before the checks, so that later tests reach zenity again; the table is also a
    // local that ends with this test.
    platform_dialogs_install(nullptr);
    EXPECT_EQ(g_opened, 1);
    EXPECT_EQ(g_boxes, 1);
    EXPECT_FALSE(std::filesystem::exists(zenity.args)) << "zenity was not run";
}

TEST(Dialogs, QuestionBoxIsYesOnlyForYes) {
    FakeZenity zenity;
    // A dialog that broke (5) counts as no, just like a refusal (1), so nothing goes ahead without
    // a clear yes. Only the first pair is spelled out; the others take their type from it.
    for (const auto& [status, yes] : {std::pair{0, true}, {1, false}, {5, false}}) {
        zenity.reply("", status);
        EXPECT_EQ(platform_question_box("Update", "Install it now?"), yes) << status;
        EXPECT_EQ(zenity.recorded(),
                  (Lines{"--question", "--no-markup", "--title=Update", "--text=Install it now?"}));
    }
    setenv("PATH", zenity.dir.file("none").c_str(), 1);
    EXPECT_FALSE(platform_question_box("Update", "Install it now?")) << "no dialog is no";
}

// Save and folder dialogs tell a cancel from a dialog that could not run, and every text
// (titles and patterns may come from mod manifests) is one argument of its own.
TEST(Dialogs, SaveAndFolderDialogsThroughZenity) {
    FakeZenity zenity;
    const std::string marker = zenity.dir.file("pwned");
    const std::string title = "Save \"$(touch " + marker + ")\" `id`";
    const FileDialogFilter filter = {"Saves; $(id) | x", "*.srm"};
    struct Case {
        // The request holds bare pointers, so the title and filter above must live as long as the
        // table.
        FileDialogRequest request;
        std::string print;
        int status;
        DialogAnswer answer;
        std::string out;
        Lines args;
    };
    const std::string save_args = "--title=" + title;
    // Status 0 with nothing printed is a cancel like status 1, while status 5 is a failure even
    // though a path was printed. A folder dialog drops its filters, and a null title or empty
    // start folder adds no argument. The start folder /music gains a slash, so that it is opened
    // and not merely selected in its parent.
    const std::vector<Case> cases = {
        {{kDialogSaveFile, title.c_str(), &filter, 1, nullptr},
         "/saves/new.srm",
         0,
         kDialogChosen,
         "/saves/new.srm",
         {"--file-selection", "--save", "--confirm-overwrite", save_args,
          "--file-filter=Saves; $(id) | x | *.srm *.SRM"}},
        {{kDialogFolder, "Pick", nullptr, 0, "/music"},
         "/music/pack",
         0,
         kDialogChosen,
         "/music/pack",
         {"--file-selection", "--directory", "--filename=/music/", "--title=Pick"}},
        {{kDialogFolder, nullptr, &filter, 1, ""},
         "",
         1,
         kDialogCancelled,
         "",
         {"--file-selection", "--directory"}},
        {{kDialogOpenFile, "Open", nullptr, 0, nullptr},
         "",
         0,
         kDialogCancelled,
         "",
         {"--file-selection", "--title=Open"}},
        {{kDialogOpenFile, "Open", nullptr, 0, nullptr},
         "/x",
         5,
         kDialogFailed,
         "",
         {"--file-selection", "--title=Open"}},
    };
    for (const Case& c : cases) {
        zenity.reply(c.print, c.status);
        // Starts filled, so the rows that expect an empty answer prove that it was cleared.
        std::string out = "stale";
        testing::internal::CaptureStderr();
        EXPECT_EQ(platform_file_dialog(&c.request, &out), c.answer) << c.args[1];
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(zenity.recorded(), c.args);
    }
    EXPECT_FALSE(std::filesystem::exists(marker));

    // An answer longer than any fixed buffer comes back whole, for the caller to judge.
    const std::string long_path = "/" + std::string(900, 'p');
    zenity.reply(long_path, 0);
    std::string out;
    const FileDialogRequest open = {kDialogOpenFile, nullptr, nullptr, 0, nullptr};
    EXPECT_EQ(platform_file_dialog(&open, &out), kDialogChosen);
    EXPECT_EQ(out, long_path);

    // Having no zenity to run is a failure and not a cancel, so a caller can tell the user about
    // it.
    setenv("PATH", zenity.dir.file("none").c_str(), 1);
    EXPECT_EQ(platform_file_dialog(&open, &out), kDialogFailed) << "no zenity";
}

TEST(Dialogs, AvailableNeedsZenityAndADisplay) {
    FakeZenity zenity;
    const char* saved_display = std::getenv("DISPLAY");
    const std::string display = saved_display ? saved_display : "";
    unsetenv("WAYLAND_DISPLAY");
    struct Case {
        // Null means the variable is unset, which setenv cannot express, hence the two branches
        // below. An empty DISPLAY, as in the third row, counts as no display.
        const char* display;
        const char* wayland;
        bool zenity;
        bool available;
    };
    // Nothing is set up behind :7 or wayland-0: the answer is expected from the variables and from
    // the zenity on PATH.
    for (const Case& c : {Case{":7", nullptr, true, true}, Case{nullptr, "wayland-0", true, true},
                          Case{"", nullptr, true, false}, Case{":7", nullptr, false, false}}) {
        c.display ? setenv("DISPLAY", c.display, 1) : unsetenv("DISPLAY");
        c.wayland ? setenv("WAYLAND_DISPLAY", c.wayland, 1) : unsetenv("WAYLAND_DISPLAY");
        setenv("PATH", c.zenity ? zenity.bin.c_str() : zenity.dir.file("none").c_str(), 1);
        EXPECT_EQ(platform_dialogs_available(), c.available)
            << (c.display ? c.display : "-") << " " << c.zenity;
    }
    // A zenity removed from the same PATH is missed within a moment.
    setenv("DISPLAY", ":7", 1);
    setenv("PATH", zenity.bin.c_str(), 1);
    EXPECT_TRUE(platform_dialogs_available());
    std::filesystem::remove(zenity.bin + "/zenity");
    // An answer may be remembered for a short while, and the text of PATH has not changed to
    // prompt a new search, so the test waits before it asks again.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_FALSE(platform_dialogs_available());
    unsetenv("WAYLAND_DISPLAY");
    // The old pointer is only tested for null; the text comes from the copy, because setenv may
    // have made the pointer stale.
    saved_display ? setenv("DISPLAY", display.c_str(), 1) : unsetenv("DISPLAY");

    // An installed table answers for itself; one without the calls has no dialog.
    const PlatformDialogs none = {nullptr, nullptr, nullptr};
    platform_dialogs_install(&none);
    setenv("DISPLAY", ":7", 1);
    std::string out;
    const FileDialogRequest open = {kDialogOpenFile, nullptr, nullptr, 0, nullptr};
    EXPECT_FALSE(platform_dialogs_available());
    EXPECT_EQ(platform_file_dialog(&open, &out), kDialogFailed);
    platform_dialogs_install(nullptr);
    saved_display ? setenv("DISPLAY", display.c_str(), 1) : unsetenv("DISPLAY");
}
