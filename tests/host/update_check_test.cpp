// The start-up update check, run as a program in a setup pack with a stand-in curl serving
// canned release descriptions.
#include "support/process_run.h"
#include "support/standin.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace fs = std::filesystem;

namespace {
// It has the shape of a SHA-256 digest, 64 hex digits, but belongs to no real archive.
// UpdateUpdateNow relies on that: the installer gets as far as the download and then stops at the
// digest.
const std::string kDigest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
// The ending linux-x64.zip and the https address on github.com both matter. The cases of
// NoReleaseInformationStartsTheGame change one of them at a time and expect the release to be
// refused.
const std::string kArchive =
    "https://github.com/owner/glimmerfen/releases/download/v0.3.0/Glimmerfen-0.3.0-linux-x64.zip";
// This is the whole of stderr in each failed case, compared with EXPECT_EQ and not searched for,
// so an extra message about the cause would fail the tests.
constexpr const char* kNoInformation = "[update] no release information (offline?)\n";

// Builds the JSON answer that curl hands over. The tag and address go in as they are, without
// escaping, so a case can plant a broken or escaped value. With pretty off the same fields come on
// one line with no blanks after the colons, which the check has to read just as well.
std::string description(const std::string& tag, const std::string& url = kArchive,
                        bool pretty = true) {
    // The doubled backslashes put the JSON escapes \r\n into the text, not real line ends, so the
    // check has to decode them before it can tell the lines of the notes apart.
    const std::string body = "## What's new\\r\\n- **Faster** saves with `quick` slots\\r\\n"
                             "- See [the guide](https://example.org)\\r\\nSHA-256: " + kDigest;
    // The Windows archive is listed before the Linux one. A check that took the first
    // browser_download_url would pick the wrong file, and UpdateUpdateNow would then wait in vain
    // for kArchive.
    const std::string windows =
        "https://github.com/owner/glimmerfen/releases/download/" + tag + "/Glimmerfen-windows-x64.zip";
    if (!pretty)
        return "{\"url\":\"x\",\"tag_name\":\"" + tag + "\",\"body\":\"" + body +
               "\",\"assets\":[{\"browser_download_url\":\"" + windows +
               "\"},{\"browser_download_url\":\"" + url + "\"}]}";
    return "{\n  \"url\": \"x\",\n  \"tag_name\": \"" + tag + "\",\n  \"body\": \"" + body +
           "\",\n  \"assets\": [\n    {\n      \"browser_download_url\": \"" + windows +
           "\"\n    },\n    {\n      \"browser_download_url\": \"" + url + "\"\n    }\n  ]\n}\n";
}

// A setup pack with the probe as its program, and the stand-ins curl and zenity on PATH.
struct Pack {
    // Members are initialised in the order they are declared: dir must come before the paths made
    // from it, and root before exe.
    TempDir dir;
    std::string root = dir.file("pack");
    std::string exe = root + "/probe";
    std::string bin = dir.file("bin"), records = dir.file("records"), tmp = dir.file("tmp");
    std::string answer = dir.file("answer.json");

    // Lays out what the check needs to reach curl: rom_identity.txt and a korvath entry in the
    // root, and no .git. GatesStopBeforeAsking takes these conditions away one by one. The default
    // answer offers v0.3.0, which is newer than the probe's 0.2.4.
    Pack() {
        fs::create_directories(root + "/korvath");
        fs::create_directories(records);
        fs::create_directories(tmp);
        write_file(root + "/rom_identity.txt", std::string("id"));
        program_install(ORRIN_ENTRY_PROBE, exe);
        standin_install(bin + "/curl");
        standin_install(bin + "/zenity");
        write_file(answer, description("v0.3.0"));
    }
    // Runs the probe to its end and returns its output and status. The working folder stays the
    // pack's root even when another program path is given, so a test can tell a search from the
    // program's folder from one that goes by the working folder.
    ProcessResult run(std::vector<std::pair<std::string, std::string>> env = {},
                      const std::string& program = "") const {
        ProcessRequest r;
        r.program = program.empty() ? exe : program;
        r.cwd = root;
        r.env = {{"PROBE_ENTRY", "update"},
                 {"PROBE_ENDPOINT", "https://api.github.com/repos/owner/glimmerfen/releases/latest"},
                 {"PROBE_ANSWER", "later"},
                 {"PATH", bin + ":/usr/bin:/bin"},
                 {"TMPDIR", tmp},
                 {"STANDIN_RECORD_DIR", records},
                 {"STANDIN_CURL_ANSWER", answer},
                 {"STANDIN_ZENITY_EXIT", "1"},
                 {"DISPLAY", "\x7f"},
                 {"WAYLAND_DISPLAY", "\x7f"},
                 {"KORVATH_MENU", "\x7f"},
                 {"WAYFARER", "\x7f"},
                 {"KORVATH_UPDATE_CHECKED", "\x7f"},
                 {"GLIMMERFEN_UPDATE_PRETEND_VERSION", "\x7f"}};
        // The caller's pairs follow the defaults, so a name may occur twice. The tests count on
        // the later pair winning, as when PROBE_ANSWER=now replaces later.
        r.env.insert(r.env.end(), env.begin(), env.end());
        // This must stay above the eight seconds that the hanging curl takes, or that test would
        // be cut short before the check gives up by itself.
        r.timeout_seconds = 30;
        return run_process(r);
    }
    StandinRecord curl(int wait_ms = 0) const { return standin_record(records, "curl", wait_ms); }
    // Needed between runs that share a Pack: a record left by an earlier run would otherwise make
    // curl().found true for a run that never asked.
    void forget() const { fs::remove_all(records), fs::create_directories(records); }
};

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}
} // namespace

// Each gate ends the check before curl runs, quietly but for Wayfarer's line.
TEST(UpdateCheck, GatesStopBeforeAsking) {
    // The fields remove and add name entries below the root, and err is the whole expected stderr.
    // The two spellings of the ini text show that case and blanks around the equals sign do not
    // matter. The case with both the setting and WAYFARER expects no line at all, which fixes the
    // order: the setting is looked at first.
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> env;
        std::string ini, remove, add, err;
    } cases[] = {
        {"installed version 1", {{"PROBE_VERSION", "1"}}, "", "", "", ""},
        {"no installed version", {{"PROBE_VERSION", "dev"}}, "", "", "", ""},
        {"check off", {}, "[update]\ncheckonstart = 0\n", "", "", ""},
        {"check off before Wayfarer", {{"WAYFARER", "1"}}, "[Update]\nCheckOnStart=0\n", "", "", ""},
        {"Wayfarer", {{"WAYFARER", "1"}}, "", "", "",
         "[update] started by Wayfarer, which keeps the game up to date\n"},
        {"checked", {{"KORVATH_UPDATE_CHECKED", "1"}}, "", "", "", ""},
        {"no setup pack", {}, "", "rom_identity.txt", "", ""},
        {"no korvath entry", {}, "", "korvath", "", ""},
        {"development checkout", {}, "", "", ".git", ""},
    };
    for (const auto& c : cases) {
        // A fresh pack for each case, since the cases delete and add files that would carry over
        // to the next one.
        Pack p;
        if (!c.ini.empty()) write_file(p.root + "/update.ini", c.ini);
        // The test for an empty name is needed: with an empty remove the path would be the root
        // itself, and the whole pack would be deleted.
        if (!c.remove.empty()) fs::remove_all(p.root + "/" + c.remove);
        if (!c.add.empty()) fs::create_directories(p.root + "/" + c.add);
        const ProcessResult r = p.run(c.env);
        // The probe prints this line when the check comes back to it. It is missing in the tests
        // where the check ends the process to start the updater.
        EXPECT_EQ(r.out, "returned\n") << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        EXPECT_FALSE(p.curl().found) << c.what;
    }
}

// Compares the whole argument list, so a new option or a changed order has to be entered here too.
// Since -L follows redirects, --proto-redir is needed beside --proto to hold them to https as
// well. Curl's own limit of 6 seconds lies below the 8 seconds after which the check ends it.
TEST(UpdateCheck, AsksCurlOverHttpsWithoutATemporaryFile) {
    Pack p;
    const ProcessResult r = p.run();
    EXPECT_EQ(r.err, "[update] installed 0.2.4, latest v0.3.0\n");
    const StandinRecord curl = p.curl();
    ASSERT_TRUE(curl.found);
    EXPECT_EQ(curl.args, (std::vector<std::string>{
                             "-s", "-L", "--proto", "=https", "--proto-redir", "=https", "--globoff", "--fail",
                             "--connect-timeout", "3", "--max-time", "6", "-H",
                             "Accept: application/vnd.github+json", "-H", "User-Agent: Orrin-updater",
                             "https://api.github.com/repos/owner/glimmerfen/releases/latest"}));
    EXPECT_TRUE(fs::is_empty(p.tmp)) << "the answer never becomes a file";
}

// The pack may sit up to two folders above the program; a setup build beside its built
// game in build/ shares the game's update.ini there.
TEST(UpdateCheck, FindsThePackAndUpdateIni) {
    // The ini in build/ switches the check off, so each result shows which folders were used. From
    // build/bin the pack is found two folders up and that ini is not read, so curl is asked. From
    // build/ and from the root it is read. From a/b/c the root is three folders up and no pack is
    // found, although the working folder is the root.
    Pack p;
    fs::create_directories(p.root + "/build");
    write_file(p.root + "/build/update.ini", std::string("[Update]\nCheckOnStart=0\n"));
    const struct {
        std::string exe;
        bool asked;
    } cases[] = {
        {p.root + "/build/bin/probe", true}, {p.root + "/a/b/c/probe", false},
        {p.root + "/build/probe", false},    {p.root + "/probe", false},
    };
    for (const auto& c : cases) {
        program_install(ORRIN_ENTRY_PROBE, c.exe);
        // The first case does ask curl, and its record would be taken for one of the later cases.
        p.forget();
        const ProcessResult r = p.run({}, c.exe);
        EXPECT_EQ(p.curl().found, c.asked) << c.exe << r.err << r.out;
    }
}

TEST(UpdateCheck, NoReleaseInformationStartsTheGame) {
    // Same path and file name as kArchive, so the host alone can be the reason for refusing it.
    const std::string other_host =
        "https://example.org/owner/glimmerfen/releases/download/v0.3.0/Glimmerfen-0.3.0-linux-x64.zip";
    // Cutting five characters removes "https" and leaves "://github.com/...", to which "http" is
    // put back.
    const std::string http = "http" + kArchive.substr(5);
    std::string big = description("v0.3.0");
    // The filler goes in between the notes and the assets, so the tag stands near the start and
    // the archive addresses come after 300000 characters.
    big.insert(big.find("\"assets\""), "\"filler\": \"" + std::string(300000, 'x') + "\",\n");
    // Every case must end alike: one line on stderr, no dialog, and the game goes on. The
    // truncated answer is cut at 120 characters, inside the body, so its tag is complete but no
    // archive address follows. The text that is not JSON needs its length of 10 spelled out,
    // because it starts with a zero byte and would otherwise be taken as empty.
    const struct {
        const char* what;
        std::string answer;
        std::vector<std::pair<std::string, std::string>> env;
    } cases[] = {
        {"offline", description("v0.3.0"), {{"STANDIN_CURL_EXIT", "6"}}},
        {"curl missing", description("v0.3.0"), {{"PATH", "/nonexistent"}}},
        {"tag with a blank", description("v0.3 beta"), {}},
        {"tag with a quote escape", description("v0.3\\\"x"), {}},
        {"empty tag", description(""), {}},
        {"no archive for this platform", description("v0.3.0", "https://github.com/a/b/x-windows-x64.zip"), {}},
        {"http address", description("v0.3.0", http), {}},
        {"another host", description("v0.3.0", other_host), {}},
        {"a look-alike host", description("v0.3.0", "https://github.com.evil.org/x-linux-x64.zip"), {}},
        {"empty endpoint", description("v0.3.0"), {{"PROBE_ENDPOINT", ""}}},
        {"http endpoint", description("v0.3.0"), {{"PROBE_ENDPOINT", "http://api.github.com/x"}}},
        {"truncated", description("v0.3.0").substr(0, 120), {}},
        {"300 KB", big, {}},
        {"keys without values", "{\"tag_name\":,\"body\":,\"browser_download_url\":}", {}},
        {"a quote never closed", "{\"tag_name\":\"v0.3.0", {}},
        {"not JSON", std::string("\0\xff\x01garbage", 10), {}},
        {"empty", "", {}},
    };
    for (const auto& c : cases) {
        Pack p;
        write_file(p.answer, c.answer);
        const ProcessResult r = p.run(c.env);
        EXPECT_EQ(r.err, kNoInformation) << c.what;
        EXPECT_EQ(r.out, "returned\n") << c.what;
    }
}

TEST(UpdateCheck, ACurlThatHangsIsEndedAtEightSeconds) {
    Pack p;
    // A steady clock, so that a change of the system time during the run cannot spoil the
    // measurement.
    const auto start = std::chrono::steady_clock::now();
    const ProcessResult r = p.run({{"STANDIN_CURL_SLEEP_MS", "hang"}});
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.err, kNoInformation);
    EXPECT_EQ(r.out, "returned\n");
    EXPECT_GE(seconds, 7.9);
    EXPECT_LT(seconds, 20.0);
}

TEST(UpdateCheck, OnlyNewerVersionsAreOffered) {
    // The pretended version replaces the installed one when it reads as a version, even an older
    // one: 0.3.1 with 0.1 is offered v0.3.0. The values x and 9 do not count, as at least two
    // numbers are needed, and the check falls back to 0.2.4. A tag may lack its v or its third
    // number.
    const struct {
        const char* installed;
        const char* pretend;
        std::string tag;
        const char* compared; // the installed version the check goes by
        bool offered;
    } cases[] = {
        {"0.2.4", "\x7f", "v0.3.0", "0.2.4", true}, {"0.2.4", "\x7f", "v0.3", "0.2.4", true},
        {"0.2.4", "\x7f", "0.2.4", "0.2.4", false}, {"0.2.4", "\x7f", "v0.2.3", "0.2.4", false},
        {"0.2.4", "0.3.0", "v0.3.0", "0.3.0", false}, {"0.2.4", "x", "v0.3.0", "0.2.4", true},
        {"0.2.4", "9", "v0.3.0", "0.2.4", true},      {"0.3.1", "0.1", "v0.3.0", "0.1", true},
    };
    for (const auto& c : cases) {
        Pack p;
        write_file(p.answer, description(c.tag));
        const ProcessResult r =
            p.run({{"PROBE_VERSION", c.installed}, {"GLIMMERFEN_UPDATE_PRETEND_VERSION", c.pretend}});
        const std::string shown = std::string(c.installed) + " " + c.pretend + " " + c.tag;
        EXPECT_EQ(has(r.out, "dialog: "), c.offered) << shown << r.out;
        // The line with both versions is expected whether or not the release is offered, so it
        // also shows which installed version was used when no dialog appears.
        EXPECT_TRUE(has(r.err, std::string("[update] installed ") + c.compared + ", latest " + c.tag + "\n"))
            << shown << r.err;
    }
}

TEST(UpdateCheck, TheDialogTellsWhatIsNew) {
    // Both layouts of the JSON must give the same text to the last character.
    for (bool pretty : {true, false}) {
        Pack p;
        write_file(p.answer, description("v0.3.0", kArchive, pretty));
        const ProcessResult r = p.run();
        // The first "What's new:" belongs to the dialog, the second line is the heading from the
        // notes without its marks. Of the notes, the dash becomes a bullet, bold and code marks
        // go, a link keeps its text, and the digest line is left out. The final "returned" comes
        // from the default answer, later.
        EXPECT_EQ(r.out,
                  "dialog: Glimmerfen Tessel - update available\n"
                  "Glimmerfen Tessel v0.3.0 is available (you have 0.2.4).\n"
                  "\n"
                  "What's new:\n"
                  "What's new\n"
                  "\xE2\x80\xA2 Faster saves with quick slots\n"
                  "\xE2\x80\xA2 See the guide\n"
                  "\n"
                  "Update now: the game closes, the update is downloaded and installed, and the setup window\n"
                  "opens to rebuild the game. Your in-game saves, save states and settings are kept, and a\n"
                  "copy of your saves is made first in the save-backups folder.\n"
                  "\n"
                  "Skip this version: you are not asked about v0.3.0 again; a newer version will still be\n"
                  "offered.\n"
                  "\n"
                  "You can turn this check off in the menu: OPTIONS, UPDATES, CHECK ON START.\n"
                  "returned\n");
        EXPECT_EQ(r.err, "[update] installed 0.2.4, latest v0.3.0\n");
    }
}

TEST(UpdateCheck, SkipIsRememberedUntilANewerRelease) {
    Pack p;
    // A comment, CRLF line ends and another key are there to show that storing the skipped tag
    // leaves the rest of the player's file alone.
    write_file(p.root + "/update.ini", std::string("; Pellam keeps this\r\n[Update]\r\nCheckOnStart=1\r\n"));
    ProcessResult r = p.run({{"PROBE_ANSWER", "skip"}});
    EXPECT_TRUE(has(r.err, "[update] the player skipped v0.3.0\n")) << r.err;
    // The new key goes directly below the section's heading, with the line end that the file
    // already uses.
    EXPECT_EQ(read_file(p.root + "/update.ini"),
              "; Pellam keeps this\r\n[Update]\r\nSkipVersion = v0.3.0\r\nCheckOnStart=1\r\n");

    r = p.run({{"PROBE_ANSWER", "skip"}});
    EXPECT_TRUE(has(r.err, "[update] v0.3.0 was skipped by the player\n")) << r.err;
    EXPECT_FALSE(has(r.out, "dialog: "));

    // V0.3.0 has the same version number as the skipped v0.3.0, so the offer shows that the skip
    // goes by the text of the tag. The answer is now later, which leaves SkipVersion as it was for
    // the next step.
    write_file(p.answer, description("V0.3.0"));
    r = p.run();
    EXPECT_TRUE(has(r.out, "dialog: ")) << "the tag is compared with its case";
    write_file(p.answer, description("v0.4.0"));
    r = p.run();
    EXPECT_TRUE(has(r.out, "dialog: ")) << "a newer release is offered again";
}

TEST(UpdateCheck, WithoutTheDialogSeamNoAnswerMeansLater) {
    Pack p;
    const ProcessResult r = p.run({{"PROBE_ANSWER", "\x7f"}});
    EXPECT_EQ(r.out, "returned\n");
    EXPECT_EQ(r.status, 0);
    // Shows that the check got as far as asking, so the quiet result does not come from a gate.
    EXPECT_TRUE(p.curl().found);
}

// Without a box of three buttons (no display, no zenity) the yes/no question stands in:
// Yes is Update now, No is Later.
TEST(UpdateCheck, TheQuestionStandsInForTheBox) {
    for (const char* answer : {"no", "yes"}) {
        Pack p;
        fs::remove(p.bin + "/zenity");
        const ProcessResult r = p.run({{"PROBE_ANSWER", "\x7f"}, {"PROBE_QUESTION", answer}, {"PATH", p.bin}});
        EXPECT_TRUE(has(r.out, "question: Glimmerfen Tessel - update available\nGlimmerfen Tessel v0.3.0 is "
                               "available (you have 0.2.4).\n"))
            << r.out;
        const bool yes = answer[0] == 'y';
        EXPECT_EQ(has(r.out, "returned"), !yes);
        EXPECT_EQ(has(r.err, "[update] updater started for v0.3.0; exiting\n"), yes) << r.err;
    }
}

TEST(UpdateCheck, UpdateNowStartsTheInstallerAndEnds) {
    // KORVATH_MENU changes the exit status alone. The message and the start of the installer must
    // be the same either way.
    for (const char* menu : {"\x7f", "1"}) {
        Pack p;
        const ProcessResult r = p.run({{"PROBE_ANSWER", "now"}, {"KORVATH_MENU", menu}});
        EXPECT_EQ(r.status, menu[0] == '1' ? 43 : 0);
        EXPECT_FALSE(has(r.out, "returned"));
        EXPECT_TRUE(has(r.err, "[update] updater started for v0.3.0; exiting\n")) << r.err;

        // The installer waits for the game to end, then downloads the archive.
        StandinRecord download;
        // The installer outlives the probe, so its download has to be waited for, up to 15 seconds
        // in steps of 50 ms. Until then the record is that of the release query, whose last
        // argument is the endpoint, so finding a record is not enough. The test of found comes
        // first because back() must not be called on an empty list.
        for (int waited = 0; waited < 15000; waited += 50) {
            download = p.curl();
            if (download.found && download.args.back() == kArchive) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_TRUE(download.found);
        EXPECT_EQ(download.args.back(), kArchive);
        EXPECT_EQ(download.cwd, p.root);
        // It runs from a folder of its own in the temporary folder, closed to others.
        std::vector<fs::path> runs(fs::directory_iterator(p.tmp), fs::directory_iterator());
        // Stops the test here if the folder is missing, since the lines below use runs[0].
        ASSERT_EQ(runs.size(), 1u);
        // Searching backwards from position 0 can match at the start alone, so this tests the
        // prefix. The rest of the name is left open.
        EXPECT_EQ(runs[0].filename().string().rfind("glimmerfen-update-", 0), 0u);
        EXPECT_EQ(fs::status(runs[0]).permissions(), fs::perms::owner_all);
        EXPECT_TRUE(fs::exists(runs[0] / "glimmerfen-update.sh"));
        // The stand-in's answer is no archive of that digest: the installer stops there.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
}

TEST(UpdateCheck, AnInstallerThatCannotStartWarnsAndTheGameGoesOn) {
    Pack p;
    // A temporary folder too long to hold the installer's folder.
    std::string deep = p.tmp;
    // Each pass adds 101 characters, so the path ends up between 1100 and 1200 long. Single names
    // stay at 100, short enough for the file system to create them.
    while (deep.size() < 1100)
        deep += "/" + std::string(100, 'd');
    fs::create_directories(deep);
    // The temporary folder exists and the player's answer is now, so the start of the installer is
    // the step that fails.
    const ProcessResult r = p.run({{"PROBE_ANSWER", "now"}, {"TMPDIR", deep}});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(has(r.out, "returned\n"));
    EXPECT_FALSE(has(r.err, "updater started"));
    const StandinRecord box = standin_record(p.records, "zenity");
    ASSERT_TRUE(box.found);
    EXPECT_EQ(box.args, (std::vector<std::string>{
                            "--warning", "--no-markup", "--title=Glimmerfen Tessel",
                            "--text=The updater could not be started. The game will run as is."}));
}
