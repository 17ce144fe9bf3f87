// The installer script held in the program, run on a fixture game folder with a stand-in
// curl that hands over a fixture archive.
#include "host/update_check.h"
#include "services/hashes.h"

#include "support/process_run.h"
#include "support/standin.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {
// The folder of fixture archives, given by the build as a macro.
const std::string kArchives = ORRIN_UPDATE_ARCHIVE_DIR;
const std::string kUrl = "https://github.com/owner/glimmerfen/releases/download/v0.3/G-linux-x64.zip";
// Expected after each failure, also after a failed copy, so the installer must not reach a state
// where this sentence would be untrue.
constexpr const char* kUnchanged = "Your game, saves and settings were not changed by the failed step.";

// Gives the digest in lower-case hex, as the installer's --sha256 argument. It is worked out from
// the fixture at run time, so a rebuilt archive needs no change here.
std::string sha256_text(const std::string& path) {
    const std::string bytes = read_file(path);
    uint8_t digest[32];
    sha256_digest(bytes.data(), bytes.size(), digest);
    char text[65];
    // Each pass writes two digits and a zero byte, hence the size of 3. The next pass overwrites
    // that zero, and the last one lands in text[64], the 65th place.
    for (int i = 0; i < 32; ++i)
        std::snprintf(text + 2 * i, 3, "%02x", digest[i]);
    return text;
}

// A game folder as a player has it, with blanks and quotes in its path.
struct Game {
    TempDir dir;
    // Blanks and both kinds of quotes are there to catch any path the script uses without quoting
    // it.
    std::string root = dir.file("my game 'x' \"y\"");
    std::string bin = dir.file("bin"), records = dir.file("records");
    std::string rom = dir.file("roms/Glimmerfen (USA).sfc");
    std::string script = dir.file("run/glimmerfen-update.sh");

    Game() {
        for (const char* folder : {"", "/build/saves", "/saves", "/data", "/pellam"})
            fs::create_directories(root + folder);
        fs::create_directories(records);
        fs::create_directories(dir.file("roms"));
        fs::create_directories(dir.file("run"));
        // The contents tell whose a file is: "mine" must survive the update, "old ..." belongs to
        // the game and is replaced or moved aside. The empty rom.cfg matters too, as it makes the
        // installer look for the ROM's path in build/rom.cfg.
        const std::pair<const char*, const char*> files[] = {
            {"orrin", "old program"},          {"README.txt", "old readme"},
            {"config.ini", "mine"},            {"keybinds.ini", "mine"},
            {"rom.cfg", ""},                   {"update.ini", "mine"},
            {"data/old.srm", "mine"},          {"x.sav", "mine"},
            {"x.thumb", "mine"},               {"x.bak", "mine"},
            {"x.state", "mine"},               {"saves/keep.sav", "mine"},
            {"build/saves/slot1.srm", "my save"}, {"pellam/Pellam", "old menu"},
            {"pellam/Pellam.101010.old", "older menu"}};
        for (const auto& [name, text] : files)
            write_file(root + "/" + name, std::string(text));
        // The blanks and the CRLF around the path must be trimmed; the test expects the bare path
        // and a line feed in the root's rom.cfg.
        write_file(root + "/build/rom.cfg", "  " + rom + "  \r\n");
        write_file(rom, std::string("rom"));
        // The script lies outside the game folder, and its work folder is created beside it.
        write_file(script, std::string(update_installer_script()));
        standin_install(bin + "/curl");
    }
    // A cp in front of the system's that first runs the shell text, for game-file copies only.
    void cp_hook(const std::string& text) const {
        // The installer's copies of game files carry .update-new in their arguments, so the
        // pattern matches these and lets the saves backup through to /bin/cp. The text is pasted
        // in as shell code: with "exit 1" the wrapper ends before the real cp, while other
        // commands run first and the copy then goes on.
        write_file(bin + "/cp", "#!/bin/sh\ncase \"$*\" in *.update-new*) " + text + ";; esac\nexec /bin/cp \"$@\"\n");
        fs::permissions(bin + "/cp", fs::perms(0755));
    }
    // Runs the script as the program would, but with an empty --wait-pid, as there is no game to
    // wait for. An empty digest is still passed as an argument of its own, so the options after it
    // keep their places. The default tag has blanks and quotes because it becomes part of folder
    // names.
    ProcessResult run(const std::string& archive, const std::string& digest,
                      const std::string& tag = "v0.3 \"beta\" 'x'",
                      std::vector<std::pair<std::string, std::string>> env = {}) const {
        ProcessRequest r;
        r.program = "/bin/sh";
        r.args = {script, "--root", root, "--url", kUrl, "--wait-pid", "", "--version", tag,
                  "--sha256", digest, "--program", "orrin"};
        r.cwd = root;
        r.env = {{"PATH", bin + ":/usr/bin:/bin"},
                 {"STANDIN_RECORD_DIR", records},
                 {"STANDIN_CURL_ANSWER", archive},
                 {"GAME_ROOT", root}};
        r.env.insert(r.env.end(), env.begin(), env.end());
        r.timeout_seconds = 60;
        return run_process(r);
    }
    std::string file(const std::string& name) const { return read_file(root + "/" + name); }
    // Gives an empty list when no backup folder was made, which the failure cases count on. The
    // names come in no set order.
    std::vector<std::string> backups() const {
        std::vector<std::string> names;
        if (fs::exists(root + "/save-backups"))
            for (const auto& entry : fs::directory_iterator(root + "/save-backups"))
                names.push_back(entry.path().filename().string());
        return names;
    }
};

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}
} // namespace

TEST(UpdateInstaller, ReplacesTheGameAndKeepsSavesAndSettings) {
    Game g;
    const auto before = fs::file_time_type::clock::now() - std::chrono::seconds(2);
    const ProcessResult r = g.run(kArchives + "/release.zip", sha256_text(kArchives + "/release.zip"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(has(r.out, "Glimmerfen Tessel updating to v0.3 \"beta\" 'x'\n")) << r.out;
    EXPECT_TRUE(has(r.out, "Done. The setup window opens next: press BUILD THE GAME (or Generate & "
                           "rebuild) to finish.\n"));

    const StandinRecord curl = standin_record(g.records, "curl");
    ASSERT_TRUE(curl.found);
    // Must hold before the fixed positions below are read. The ten are seven options, -o with its
    // file, and the address.
    ASSERT_EQ(curl.args.size(), 10u);
    EXPECT_EQ(std::vector<std::string>(curl.args.begin(), curl.args.begin() + 7),
              (std::vector<std::string>{"-L", "--fail", "--proto", "=https", "--proto-redir", "=https",
                                        "--globoff"}));
    EXPECT_EQ(curl.args[7], "-o");
    // The work folder is named after the tag, so the tag's quotes and blanks must pass through the
    // script unharmed.
    EXPECT_EQ(curl.args[8], fs::path(g.script).parent_path().string() +
                                "/glimmerfen-update-v0.3 \"beta\" 'x'/update.zip");
    EXPECT_EQ(curl.args[9], kUrl);
    EXPECT_FALSE(fs::exists(fs::path(g.script).parent_path() / "glimmerfen-update-v0.3 \"beta\" 'x'"))
        << "the work folder is gone";

    // New game files in; settings, saves and their folders untouched.
    EXPECT_EQ(g.file("README.txt"), "new readme\n");
    // The new level arrives in data/ while old.srm in the same folder stays, so folders are merged
    // and not replaced as a whole.
    EXPECT_EQ(g.file("data/level.bin"), "new level\n");
    EXPECT_EQ(g.file("pellam/Pellam"), "new menu\n");
    for (const char* kept : {"config.ini", "keybinds.ini", "update.ini", "data/old.srm", "x.sav",
                             "x.thumb", "x.bak", "x.state", "saves/keep.sav"})
        EXPECT_EQ(g.file(kept), "mine") << kept;
    EXPECT_EQ(g.file("build/saves/slot1.srm"), "my save");
    EXPECT_FALSE(fs::exists(g.root + "/saves/slot.sav"));

    // The dated saves backup, before the tag.
    const std::vector<std::string> backups = g.backups();
    ASSERT_EQ(backups.size(), 1u);
    const std::string& name = backups[0];
    // The date stands in for any date of that form; its length of 17 is what counts: 10 for the
    // day, 1 for the underscore and 6 for the time. The tag part therefore starts at position 17.
    EXPECT_EQ(name.size(), std::strlen("2026-01-01_120000") + std::strlen("_before_v0.3 \"beta\" 'x'"));
    EXPECT_EQ(name.substr(17), "_before_v0.3 \"beta\" 'x'");
    EXPECT_EQ(name[4], '-');
    EXPECT_EQ(name[10], '_');
    EXPECT_EQ(g.file("save-backups/" + name + "/slot1.srm"), "my save");
    EXPECT_TRUE(has(r.out, "Your saves were copied to " + g.root + "/save-backups/" + name + "\n"));

    // The old menu moved aside (older ones removed); the ROM kept; the setup build is newer.
    std::vector<std::string> menus;
    for (const auto& entry : fs::directory_iterator(g.root + "/pellam"))
        menus.push_back(entry.path().filename().string());
    // A folder is listed in no set order. After sorting, "Pellam" comes before the longer names
    // that begin with it.
    std::sort(menus.begin(), menus.end());
    ASSERT_EQ(menus.size(), 2u);
    EXPECT_EQ(menus[0], "Pellam");
    EXPECT_EQ(menus[1].substr(0, 7), "Pellam.");
    // Six characters between "Pellam." and ".old" make the ending start at 13. The content
    // compared next tells this file from the older one, which had the same form of name.
    EXPECT_EQ(menus[1].substr(13), ".old");
    EXPECT_EQ(read_file(g.root + "/pellam/" + menus[1]), "old menu");
    EXPECT_EQ(g.file("rom.cfg"), g.rom + "\n");
    EXPECT_TRUE(has(r.out, "Keeping your ROM: " + g.rom + "\n"));
    EXPECT_GT(fs::last_write_time(g.root + "/orrin"), before);
    EXPECT_EQ(g.file("started.txt"), g.root + "\n") << "the new program was started in the root";
}

TEST(UpdateInstaller, SavesChangedDuringTheCopyComeBack) {
    Game g;
    // With a ROM already named in the root, the installer must leave rom.cfg alone and not report
    // that it keeps one.
    write_file(g.root + "/rom.cfg", g.rom + "\n");
    // Changes the save while the game files are copied. The backup was made before that and
    // without the hook's text, so it still holds "my save". GAME_ROOT is expanded inside double
    // quotes because the root contains blanks.
    g.cp_hook("echo changed > \"$GAME_ROOT/build/saves/slot1.srm\"");
    const ProcessResult r = g.run(kArchives + "/release.zip", sha256_text(kArchives + "/release.zip"), "v0.3");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(has(r.out, "Your saves were changed during the copy and have been restored from the "
                           "backup.\n"));
    EXPECT_EQ(g.file("build/saves/slot1.srm"), "my save");
    EXPECT_EQ(g.file("rom.cfg"), g.rom + "\n") << "the release's rom.cfg is not copied";
    EXPECT_FALSE(has(r.out, "Keeping your ROM")) << "rom.cfg already names a ROM";
}

// Each failure stops before its step changes anything and says so.
TEST(UpdateInstaller, FailuresChangeNothing) {
    const std::string release = kArchives + "/release.zip", empty = kArchives + "/empty.zip";
    // Each case has to pass the steps before its own: the empty archive comes with its right
    // digest, so it is refused for being empty. The field backup marks the case that fails after
    // the saves were copied, and it also switches on the failing cp.
    const struct {
        const char* what;
        std::string archive, digest, error;
        std::vector<std::pair<std::string, std::string>> env;
        bool backup;
    } cases[] = {
        {"wrong digest", release, std::string(64, '0'),
         "Update failed: the archive's SHA-256 digest does not match the release", {}, false},
        {"no digest", release, "", "Update failed: the release published no SHA-256 digest for the archive", {}, false},
        {"download", release, sha256_text(release), "Update failed: the download failed (curl exit 22)",
         {{"STANDIN_CURL_EXIT", "22"}, {"STANDIN_CURL_ANSWER", "\x7f"}}, false},
        {"empty package", empty, sha256_text(empty), "Update failed: the update package is empty", {}, false},
        {"copy", release, sha256_text(release), "Update failed: the copy of the new game files failed (cp exit 1)",
         {}, true},
    };
    for (const auto& c : cases) {
        Game g;
        // The saves backup still succeeds here, because the hook fails copies with .update-new in
        // their arguments and no others.
        if (c.backup) g.cp_hook("exit 1");
        const ProcessResult r = g.run(c.archive, c.digest, "v0.3", c.env);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_TRUE(has(r.out, c.error)) << c.what << "\n" << r.out;
        EXPECT_TRUE(has(r.out, kUnchanged)) << c.what;
        EXPECT_TRUE(has(r.out, "Press Enter to close")) << c.what;
        EXPECT_EQ(has(r.out, "A copy of your saves is in " + g.root + "/save-backups/"), c.backup) << c.what;
        // A backup is made only after the archive has been checked, so the four earlier failures
        // leave no folder behind.
        EXPECT_EQ(g.backups().size(), c.backup ? 1u : 0u) << c.what;
        EXPECT_EQ(g.file("README.txt"), "old readme") << c.what;
        // Still empty, although build/rom.cfg names a ROM: the ROM's path is not carried over when
        // an earlier step fails.
        EXPECT_EQ(g.file("rom.cfg"), "") << c.what;
        EXPECT_FALSE(fs::exists(g.root + "/started.txt")) << c.what;
    }
}
