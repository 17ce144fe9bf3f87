// The shader presets live in "assets/shaders" beside the program: this program has a folder
// of its own, and its tests take turns with that one folder.
#include "launcher/pages/lumo_shader_row.h"

#include "launcher/lumo_host_config.h"
#include "launcher/lumo_model.h"
#include "tests/launcher/pages/page_fixture.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// One call and its expected result; an empty relative means that no relative path leads from base
// to path.
struct RelativeCase {
    const char* path;
    const char* base;
    const char* relative;
};

// The POSIX rows fit a count made from the point where the two paths part: a name left in the base
// costs one "..", "." costs nothing and ".." gives one back. For "/a/x" from "/a/b/c" two names
// are left, hence "../../x"; for "/a/c/.." the count is 0, hence "b"; for "/a/.." it falls below 0
// and the result is empty. Different drives, or a "\\?\" prefix on one side, also give an empty
// result.
const RelativeCase kRelativeCases[] = {
    {"/a/b/c.glslp", "/a", "b/c.glslp"},
    {"/a/b", "/a/b", "."},
    {"/a/x", "/a/b/c", "../../x"},
    {"/a/b", "/a/./c", "../b"},
    {"/a/b", "/a/c/..", "b"},
    {"/a/b", "/a/..", ""},
    {"/a/b/", "/a", "b/"},
    {"/a//b", "/a", "b"},
    {"a/b", "a", "b"},
    {"a/b", "/a", ""},
    {"/a/b", "a", ""},
    {"C:\\s\\crt\\x.glsl", "C:\\s", "crt/x.glsl"},
    {"C:/s/x.glsl", "D:/s", ""},
    {"C:s", "C:/s", ""},
    {"\\\\?\\C:\\s\\crt.glslp", "\\\\?\\c:\\s", ""},
    {"\\\\?\\C:\\s\\crt.glslp", "\\\\?\\C:\\s", "crt.glslp"},
    {"\\\\?\\C:\\s\\crt.glslp", "C:\\s", ""},
    {"C:\\s\\crt.glslp", "\\\\?\\C:\\s", ""},
    {"\\\\?\\UNC\\host\\s\\a", "\\\\?\\UNC\\host\\s", ""},
    {"\\\\host\\share\\a.glsl", "\\\\host\\share", "a.glsl"},
    {"\\\\host\\share\\a.glsl", "\\\\other\\share", ""},
};

TEST(ShaderRelativePath, Table) {
    for (const RelativeCase& c : kRelativeCases)
        EXPECT_EQ(lumo_relative_path(c.path, c.base), c.relative) << c.path << " from " << c.base;
}

TEST(ShaderNames, FromRelativePaths) {
    // The last extension goes, separators and the marks "-" and "_" become spaces, and words get a
    // capital. So "my_shader.v2.glsl" loses ".glsl" but keeps ".v2", and ".hidden" stays whole
    // because a leading dot starts no extension.
    const std::pair<const char*, const char*> names[] = {
        {"crt/crt-royale.glslp", "Crt Crt Royale"},
        {"CRT.GLSLP", "CRT"},
        {"my_shader.v2.glsl", "My Shader.v2"},
        {"dir\\sub-dir\\x.glsl", "Dir Sub Dir X"},
        {".hidden", ".hidden"},
        {"a/..", "A .."},
        {"plain", "Plain"},
    };
    for (const auto& [relative, name] : names)
        EXPECT_EQ(lumo_shader_display_name(relative), name) << relative;

    for (const char* path : {"a.glsl", "a.GLSLP", "dir.x/b.Glsl"})
        EXPECT_TRUE(lumo_shader_is_preset_file(path)) << path;
    // The ending has to belong to the last name in the path: "a.glsl/" ends in an empty name, and
    // "glsl" has no dot.
    for (const char* path : {"a.txt", "glsl", "a.glsl.bak", "a.glsl/"})
        EXPECT_FALSE(lumo_shader_is_preset_file(path)) << path;

    // One folder or file name that starts with "_" or "." hides the path. "../a.glsl" falls under
    // the same rule, which keeps files outside the root off the list; in "a_b/c.d.glsl" the marks
    // are not in first place.
    for (const char* path : {"_x/a.glsl", "a/.y/b.glsl", ".c.glsl", "crt/_d.glslp", "../a.glsl"})
        EXPECT_TRUE(lumo_shader_path_hidden(path)) << path;
    for (const char* path : {"crt/crt-royale.glslp", "a_b/c.d.glsl"})
        EXPECT_FALSE(lumo_shader_path_hidden(path)) << path;
}

// The shaders folder beside this program, emptied before and after each test.
struct ShaderFolder : PageFixture {
    // Set before the constructor body runs, which already needs it to empty the folder.
    const fs::path root = lumo_shader_root();
    ShaderFolder() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    // The error_code form reports a failure instead of throwing; an exception leaving a destructor
    // would end the whole test program.
    ~ShaderFolder() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    // An ofstream does not create folders, so the parents are made first. The stream is a
    // temporary and closes at the end of its statement, so the file is complete when this returns.
    void add(const std::string& relative) {
        const fs::path file = root / relative;
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "// preset\n";
    }
    // Nine files, of which four should be listed: four are hidden by a leading "_" or "." and
    // readme.txt is no preset.
    void fixture_tree() {
        for (const char* file : {"_x/a.glsl", ".y/b.glslp", ".c.glsl", "_d.glslp", "CRT.GLSLP",
                                 "crt/crt-royale.glslp", "crt/readme.txt", "zebra.glsl",
                                 "alpha-one.glsl"})
            add(file);
    }
    // Turns shaders on and builds with whatever system the description holds, so a test for
    // another system sets its name before calling this.
    void snes() {
        desc.has_shaders = 1;
        build();
    }
    // The lambda holds this fixture's address and reads the model anew at each draw, so it must
    // not outlive the fixture.
    const auto row() {
        return [this] { lumo_page_shader(model.get(), &theme, 0); };
    }
    std::string draw_row() { return draw(row()); }
    // Opens the combo; returns what the open list drew.
    std::string open_list() {
        // Drawn ahead of the press so that the "##host" window exists and has settled its size.
        draw_row();
        draw_row();
        press("##host", "##shader_preset", row());
        return draw_row();
    }
    // Picks the list entry at that place (None is not counted).
    void choose(int index, const char* name) {
        // The index counts from 0 in the sorted preset list. It is passed along with the name
        // because two presets can share one, as links do. The ASSERT leaves this helper but not
        // the calling test, which then goes on to its own checks.
        open_list();
        draw_row();
        ImGuiWindow* popup = ImGui::FindWindowByName("##Combo_00");
        ASSERT_NE(popup, nullptr);
        press("##Combo_00", name, row(), index);
    }
    const char* stored() const { return model->settings.shader_path; }
};

TEST(ShaderScan, ListsVisiblePresetsByName) {
    ShaderFolder f;
    f.fixture_tree();
    lumo_shader_scan();
    std::vector<std::string> names, paths;
    for (const LumoShaderPreset& p : g_lumo_shader_presets) {
        names.push_back(p.name);
        paths.push_back(p.path);
    }
    // Capitals sort first: byte order.
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha One", "CRT", "Crt Crt Royale", "Zebra"}));
    // Stops the test here on a wrong count, before paths[2] is read.
    ASSERT_EQ(paths.size(), 4u);
    EXPECT_EQ(paths[2], f.root.generic_string() + "/crt/crt-royale.glslp");

    // A folder that is gone leaves nothing listed.
    fs::remove_all(f.root);
    // The new scan has to drop the four entries of the first one, not merely add none.
    lumo_shader_scan();
    EXPECT_TRUE(g_lumo_shader_presets.empty());
}

TEST(ShaderScan, LinksAreNamedByWhereTheyLead) {
    ShaderFolder f;
    f.add("crt/crt-royale.glslp");
    TempDir outside;
    write_file(outside.file("far.glsl"), "// far\n");
    // By its own name "_link.glslp" would be hidden, and "far.glsl" would be shown. The expected
    // list is the other way round, so the name and the hidden rule must both come from the target.
    fs::create_symlink(f.root / "crt" / "crt-royale.glslp", f.root / "_link.glslp");
    fs::create_symlink(outside.file("far.glsl"), f.root / "far.glsl");
    lumo_shader_scan();
    // Both links name one file under the root; the one outside it is a "../" path, hidden.
    ASSERT_EQ(g_lumo_shader_presets.size(), 2u);
    EXPECT_EQ(g_lumo_shader_presets[0].name, "Crt Crt Royale");
    EXPECT_EQ(g_lumo_shader_presets[1].name, "Crt Crt Royale");
}

TEST(ShaderRow, SnesStoresThePathUnderAssetsShaders) {
    ShaderFolder f;
    f.fixture_tree();
    f.snes();
    EXPECT_TRUE(has(f.draw_row(), "{ None }"));
    const std::string list = f.open_list();
    for (const char* name : {"None", "Alpha One", "CRT", "Crt Crt Royale", "Zebra"})
        EXPECT_TRUE(has(list, name)) << name;
    EXPECT_FALSE(has(list, "Custom"));
    // Set to another value first, so that the 2 checked below can come only from picking a preset.
    f.model->settings.output_method = 0;

    // Place 2 after "Alpha One" (0) and "CRT" (1).
    f.choose(2, "Crt Crt Royale");
    EXPECT_STREQ(f.stored(), "assets/shaders/crt/crt-royale.glslp");
    EXPECT_EQ(f.model->settings.output_method, 2); // presets need OpenGL
    EXPECT_TRUE(has(f.draw_row(), "{ Crt Crt Royale }"));

    // The same file picked by its full path is the same preset.
    FakeDialogs::answer = (f.root / "crt" / "crt-royale.glslp").string();
    f.press("##host", "Browse", f.row());
    EXPECT_EQ(f.stored(), FakeDialogs::answer);
    EXPECT_EQ(FakeDialogs::last_title, "Select GLSL shader");
    EXPECT_TRUE(has(f.draw_row(), "{ Crt Crt Royale }"));

    // A file elsewhere is kept and shown as Custom, also at the end of the list.
    FakeDialogs::answer = f.dir.file("mine.glsl");
    f.press("##host", "Browse", f.row());
    EXPECT_EQ(f.stored(), FakeDialogs::answer);
    EXPECT_TRUE(has(f.draw_row(), "{ Custom }"));
    EXPECT_TRUE(has(f.open_list(), "Custom"));
    f.press("##host", "Browse", f.row()); // closes the list

    // A cancelled pick changes nothing; Clear empties the path.
    FakeDialogs::answer.clear();
    f.press("##host", "Browse", f.row());
    EXPECT_EQ(f.stored(), f.dir.file("mine.glsl"));
    f.press("##host", "Clear", f.row());
    EXPECT_STREQ(f.stored(), "");
    EXPECT_TRUE(has(f.draw_row(), "{ None }"));
}

TEST(ShaderRow, OtherSystemsStoreThePathFromTheWorkingFolder) {
    ShaderFolder f;
    f.fixture_tree();
    f.desc.system_name = "PLAYSTATION";
    f.desc.console_id = "psx";
    f.snes();
    const fs::path previous = fs::current_path();
    // The stored path is made relative to the working folder at the moment of the pick: from "crt"
    // one step up reaches alpha-one.glsl. The working folder belongs to the whole process, so it
    // is put back before the check and before the fixture deletes the tree it points into.
    fs::current_path(f.root / "crt");
    f.choose(0, "Alpha One");
    fs::current_path(previous);
    EXPECT_STREQ(f.stored(), "../alpha-one.glsl");
}

// Drawing the row and opening its list must not touch the setting: a stored path that matches no
// preset is shown as Custom and stays as it was.
TEST(ShaderRow, MissingFolderOffersNoneAndKeepsAStoredPath) {
    ShaderFolder f;
    f.snes();
    std::snprintf(f.model->settings.shader_path, 512, "assets/shaders/gone.glslp");
    EXPECT_TRUE(has(f.draw_row(), "{ Custom }"));
    const std::string list = f.open_list();
    EXPECT_TRUE(has(list, "None"));
    EXPECT_TRUE(has(list, "Custom"));
    EXPECT_STREQ(f.stored(), "assets/shaders/gone.glslp");
}

TEST(ShaderRow, FolderButtonMakesTheFolder) {
    ShaderFolder f;
    f.snes();
    // No file manager is run: the address goes to a PATH without one.
    TempDir empty;
    // Copied into a string because the setenv below may invalidate the pointer that getenv
    // returned.
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", empty.path().c_str(), 1);
    f.draw_row();
    f.draw_row();
    f.press("##host", "Folder", f.row());
    setenv("PATH", path.c_str(), 1);
    // The fixture removed this folder at the start, so finding it now shows that the button made
    // it.
    EXPECT_TRUE(fs::is_directory(f.root));
}

TEST(ShaderRow, TenThousandFilesAndAWickedNameLeaveConfigIniWhole) {
    ShaderFolder f;
    fs::create_directories(f.root / "many");
    for (int i = 0; i < 10000; ++i) {
        // Every fourth number is a preset: 0, 4, up to 9996 makes 2500 .glsl files beside 7500
        // .txt files. With the odd name added below, the scan should list 2501.
        const std::string name = (i % 4 == 0 ? "p" : "n") + std::to_string(i) +
                                 (i % 4 == 0 ? ".glsl" : ".txt");
        std::ofstream(f.root / "many" / name);
    }
    // Copied unchanged into an INI file, this name would break into lines of its own, one of them
    // a second "Shader=" entry.
    f.add("\nShader=evil\n[Graphics].glslp");
    const std::string config = f.dir.file("config.ini");
    write_file(config, "[Graphics]\nShader=\nVSync=1\n");
    f.desc.config_path = config.c_str();
    f.snes();
    // Taken after the build and before the pick, so that the new shader path counts as a change
    // when the file is written.
    const LumoSettings before = f.model->settings;
    lumo_shader_scan();
    ASSERT_EQ(g_lumo_shader_presets.size(), 2501u);
    // The odd name sorts first (a line break is below every letter).
    const std::string wicked = g_lumo_shader_presets[0].name; // each draw lists anew
    EXPECT_EQ(wicked[0], '\n');
    f.choose(0, wicked.c_str());
    // Makes sure the line break did reach the setting. Otherwise the checks on the file would pass
    // without putting the writer to the test.
    ASSERT_NE(std::string(f.stored()).find('\n'), std::string::npos);
    lumo_host_config_write(&f.model->settings, &before, &f.model->host);

    std::ifstream in(config);
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) {
        ++lines;
        const bool section = !line.empty() && line.front() == '[' && line.back() == ']';
        EXPECT_TRUE(line.empty() || section || line.find('=') != std::string::npos) << line;
        // Rules out the name in one piece as well as in several: no part of it with "evil" may
        // reach the file.
        EXPECT_EQ(line.find("evil"), std::string::npos) << line;
    }
    // The file began with three lines. An empty or missing one would run the loop zero times and
    // pass unnoticed.
    EXPECT_GE(lines, 3);
}

} // namespace
