// Pellam's MODS section as a program on the real mod runtime: .snesmod fixtures added through
// the dialog, features switched and options stepped, a mod removed; judged by the mods
// folder, by Orrin's runtime reading the choices back, and by screenshots.
#include "menu_program.h"
#include "mods/snes_mod_runtime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace {
// Sixty-four hex digits, the length of a SHA-256. The identity file and runtime() both use it, so
// the program under test and the check afterwards start on the same identity.
const std::string kSha(64, 'a');

std::string archive(const char* name) {
    return std::string(ORRIN_MOD_ARCHIVE_DIR) + "/" + name + ".snesmod";
}

// A built game with its identity, so the menu starts the runtime on <root>/mods/preloaded.
struct ModsInstall : Install {
    explicit ModsInstall(const std::string& sha = kSha) {
        // An empty file is enough to count as a built game; taking it away again is how the last
        // test gets its kNotBuilt case.
        write_file(dir.file("orrin"), "");
        // Beside the install, so the script's "pick=" names them in few characters.
        for (const char* name : {"menu_v1", "menu_v2", "menu_slip"})
            fs::copy_file(archive(name), dir.file(std::string(name) + ".snesmod"));
        write_file(dir.file("rom_identity.txt"),
                   "expected_crc32 = 0\r\ngame_id = \"glimmerfen\"\r\nexpected_sha256 = \"" + sha +
                       "\"\r\n");
    }
    std::string mods_root() const { return dir.file("mods/preloaded"); }

    // Orrin's runtime, started afresh on the same root.
    ModProvider* runtime() const {
        // EXPECT, since gtest's ASSERT macros return void and cannot stand in a function with a
        // result. After a failed start the test is marked failed and goes on with whatever pointer
        // comes back.
        EXPECT_EQ(snes_mod_runtime_initialize_c(mods_root().c_str(), "glimmerfen", kSha.c_str()), 1)
            << snes_mod_runtime_last_error_c();
        return snes_mod_runtime_launcher_provider_c();
    }
    // Call it before install.run(), so that the program finds the packages on its start. A failed
    // ASSERT leaves this helper only; the calling test runs on.
    void preinstall(std::initializer_list<const char*> names) const {
        ModProvider* p = runtime();
        for (const char* name : names)
            ASSERT_EQ(p->provider_install(p->context, archive(name).c_str()), 1)
                << p->provider_error(p->context);
    }
};

ModFeatureInfo runtime_feature(ModProvider* p, const char* id) {
    for (int i = 0; i < p->provider_feature_count(p->context); ++i) {
        ModFeatureInfo f{};
        if (p->provider_feature_get(p->context, i, &f) && std::strcmp(f.feature_id, id) == 0)
            return f;
    }
    // A missing feature fails the test here and gives back a value-initialised record, so the
    // caller needs no null check.
    ADD_FAILURE() << "no feature " << id;
    return {};
}

std::string runtime_option(ModProvider* p, const char* feature, const char* id) {
    const ModFeatureInfo f = runtime_feature(p, feature);
    for (int i = 0; i < f.option_count; ++i) {
        ModOptionInfo o{};
        if (p->provider_feature_option_get(p->context, f.package_id, f.feature_id, i, &o) &&
            std::strcmp(o.id, id) == 0)
            return o.value;
    }
    // No test expects "?", so a missing option shows up as a plain mismatch at the caller.
    return "?";
}

// Folders and files are both named, relative to the folder given. The error_code form turns a
// folder that is not there into an empty set instead of an exception, and the set sorts the names,
// so the order of the directory walk has no effect.
std::set<std::string> tree(const std::string& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        names.insert(fs::relative(it->path(), folder).string());
    return names;
}

// From the title to the MODS section's list, the section list keeping the focus.
Script& to_mods(Script& s) {
    // One down and A leave the title; six downs then reach MODS. The count rests on the order of
    // the sections, so one put in above MODS shifts every script built on this.
    s.then("down").then("a");
    for (int i = 0; i < 6; ++i)
        s.then("down");
    return s;
}

// Into the list, on its first feature's row.
Script& to_first_feature(Script& s) { return to_mods(s).then("a").then("down").then("down"); }

} // namespace

TEST(PellamMods, AddingANewAnUpdatedASameAndAnUnsafeArchive) {
    ModsInstall install;
    Script s;
    // The first A enters the list, the second opens the dialog, which PELLAM_PICK answers with
    // menu_v1.
    to_mods(s).shot("list_no_mods").then("a").then("a").shot("added");
    s.then("pick=menu_v2.snesmod").then("a").shot("updated");
    // No new pick comes before this A, so menu_v2 is added a second time.
    s.then("a").shot("same_version");
    s.then("pick=menu_slip.snesmod").then("a").shot("unsafe");
    // What must be left after all four adds: 1.1.0 lies beside 1.0.0 and does not replace it, the
    // repeated menu_v2 makes no third folder, and menu_slip leaves no trace.
    const std::set<std::string> before_slip_expected = {"packages",
                                                        "packages/menu.pack",
                                                        "packages/menu.pack/1.0.0",
                                                        "packages/menu.pack/1.0.0/manifest.toml",
                                                        "packages/menu.pack/1.1.0",
                                                        "packages/menu.pack/1.1.0/manifest.toml"};
    const ProcessResult run = install.run(s.done(), {{"PELLAM_PICK", archive("menu_v1")}});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(tree(install.mods_root()), before_slip_expected)
        << "nothing more under the mods root";
    // One level and two levels above the mods root, where a file climbing out of the archive with
    // "../" would land.
    EXPECT_FALSE(fs::exists(install.dir.file("mods/evil.txt")));
    EXPECT_FALSE(fs::exists(install.dir.file("evil.txt")));
    EXPECT_FALSE(fs::exists(install.dir.file("mods/preloaded/state.toml")))
        << "no commit without PELLAM_SAVE";
    expect_pinned_shots(install, s, "mods_",
                        {{"list_no_mods", 0x3422f147},
                         {"added", 0x7f301975},
                         {"updated", 0xb10aa1a5},
                         {"same_version", 0x08ebc973},
                         {"unsafe", 0xded73395}});
}

TEST(PellamMods, AFeatureSwitchIsStoredOnlyWithPellamSaveAndOrrinReadsItBack) {
    for (const bool save : {false, true}) {
        ModsInstall install;
        install.preinstall({"menu_v1"});
        Script s;
        // Right on the list's row switches the feature without opening its page.
        to_first_feature(s).then("right");
        s.shot(save ? "switched" : "switched_unsaved");
        const ProcessResult run = install.run(s.done(), {{"PELLAM_SAVE", save ? "1" : "\x7f"}});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(fs::exists(install.mods_root() + "/state.toml"), save);
        // The program has ended by now, so this value can only come from the folder: 1 after the
        // saving pass, 0 after the other, though the same key was pressed in both.
        EXPECT_EQ(runtime_feature(install.runtime(), "colours").enabled, save ? 1 : 0) << save;
        // Each pass takes one of the two shots, so both names are listed for either pass. Their
        // values are equal because the switch looks the same on screen whether or not it was
        // stored.
        expect_pinned_shots(install, s, "mods_",
                            {{"switched", 0xcbcfd665}, {"switched_unsaved", 0xcbcfd665}});
    }
}

TEST(PellamMods, OptionsAtTheirEndsStayAndAChoiceMovesOn) {
    ModsInstall install;
    install.preinstall({"menu_v1"});
    Script s;
    to_first_feature(s).then("a").shot("page");
    // The page opens on row 0, the feature's own switch, so the four down and right pairs step the
    // four options read back below, once each.
    s.then("down").then("right").then("down").then("right").then("down").then("right");
    s.then("down").then("right").shot("page_after_steps");
    const ProcessResult run = install.run(s.done(), {{"PELLAM_SAVE", "1"}});
    ASSERT_EQ(run.status, 0) << run.err;
    ModProvider* p = install.runtime();
    EXPECT_EQ(runtime_option(p, "colours", "vivid"), "false");
    EXPECT_EQ(runtime_option(p, "colours", "palette"), "dawn");
    EXPECT_EQ(runtime_option(p, "colours", "only"), "thin") << "one choice does not change";
    EXPECT_EQ(runtime_option(p, "colours", "glow"), "4") << "at its maximum";
    expect_pinned_shots(install, s, "mods_",
                        {{"page", 0xe0955e69}, {"page_after_steps", 0x81626ce6}});
}

TEST(PellamMods, RemovingTakesASecondAAndLeavesNoPackageFolder) {
    ModsInstall install;
    install.preinstall({"menu_v1"});
    Script s;
    // Right switches the feature on, so the package is in use when it is removed. A opens the page
    // and up wraps from row 0 to the last row, REMOVE THE MOD, where the last A of this line only
    // asks.
    to_first_feature(s).then("right").then("a").then("up").then("a");
    s.shot("remove_pending").then("a").shot("removed");
    const ProcessResult run = install.run(s.done());
    ASSERT_EQ(run.status, 0) << run.err;
    // The run has no PELLAM_SAVE, yet the folder is gone: removing works on the files at once,
    // while a switch needs the commit to last.
    EXPECT_FALSE(fs::exists(install.mods_root() + "/packages/menu.pack/1.0.0"));
    expect_pinned_shots(install, s, "mods_",
                        {{"remove_pending", 0xd9dc1ce1}, {"removed", 0x2c57e989}});
}

TEST(PellamMods, SeveralModsScrollAndOneNeedsAttention) {
    ModsInstall install;
    install.preinstall({"menu_many", "menu_attention", "menu_v1"});
    Script s;
    to_mods(s).shot("list_several").then("a");
    // From row 0 ten downs lead to row 10, beyond the nine rows that fit without scrolling; the
    // four downs after the shot end on row 14. Both counts hang on how many features the three
    // archives bring.
    for (int i = 0; i < 10; ++i)
        s.then("down");
    s.shot("list_scrolled");
    for (int i = 0; i < 4; ++i)
        s.then("down");
    s.shot("attention");
    const ProcessResult run = install.run(s.done());
    ASSERT_EQ(run.status, 0) << run.err;
    expect_pinned_shots(
        install, s, "mods_",
        {{"list_several", 0xde7f144a}, {"list_scrolled", 0x928dff00}, {"attention", 0x4ac50663}});
}

TEST(PellamMods, NoSectionWithoutABuiltGameOrWithAGarbledIdentity) {
    enum Case { kNotBuilt, kGarbled };
    for (Case c : {kNotBuilt, kGarbled}) {
        // The garbled value keeps the full length, 2 + 62 = 64, so it is refused for its
        // characters and not for being short.
        ModsInstall install(c == kGarbled ? "zz" + std::string(62, 'a') : kSha);
        if (c == kNotBuilt) fs::remove(install.dir.file("orrin"));
        Script s;
        // The same keys are pressed although there is no MODS section to reach; both cases must
        // end on the same picture.
        to_mods(s).shot("no_section");
        const ProcessResult run = install.run(s.done());
        ASSERT_EQ(run.status, 0) << run.err;
        // A game that is not built is an ordinary state and stays quiet; only the garbled identity
        // is reported on stderr.
        EXPECT_EQ(run.err.find("[menu] the mod runtime did not start") != std::string::npos,
                  c == kGarbled)
            << run.err;
        expect_pinned_shots(install, s, "mods_", {{"no_section", 0x0dc96f3e}});
    }
}
