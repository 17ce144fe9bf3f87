/*
 * Runs the settings table against real files: a test writes config.ini or shader files into a
 * MenuFolder, loads it, then looks at the rows' current choices and at the bytes of the file. The
 * rows are reached through menu_setting() and are shared by all tests, so a test puts a known
 * value into a row before loading when a leftover could pass for a result. Storing goes the other
 * way, from a row's current index to its line in the file. Whole files are compared, which also
 * shows that the lines around a changed one stay as they were.
 */
#include "menu/settings.h"

#include "menu/toast.h"
#include "menu_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <strings.h>
#include <vector>

namespace {
// Positions in the table behind menu_setting(). The tests also use bare numbers: 3 is the
// renderer, 4 the shader filter and 8 VSync. Moving a row in the table means changing them here
// too.
constexpr int kVolume = 13;
constexpr int kDisplay = 0;

// The two pad lists, so that loading writes nothing into config.ini by itself.
const std::string kPadLists = "[GamepadMap]\r\nControls = A\r\nControlsP2 = B\r\n";

// Makes the parent folders first, so a nested name needs just one call. The file stays empty,
// which is enough for the scan tests because they check only names and paths.
void touch(const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    write_file(path, "");
}

// Copies the count labels into strings, so that lists compare by text and not by pointer.
std::vector<std::string> labels_of(const MenuSetting* setting) {
    return std::vector<std::string>(setting->choice_labels,
                                    setting->choice_labels + setting->count);
}

std::vector<std::string> values_of(const MenuSetting* setting) {
    return std::vector<std::string>(setting->choice_values,
                                    setting->choice_values + setting->count);
}
} // namespace

TEST(MenuSettings, VolumeSliderLoadsAndStoresInFivePercentSteps) {
    struct Case {
        const char* text;
        int current;
    };
    // The stored percent goes to the nearest step of 5 and is held within 0 to 20: 97 / 5 = 19.4
    // gives 19, 3 / 5 = 0.6 gives 1, 150 gives 20 and -5 gives 0. A key without a value, or no key
    // at all, gives step 20. The first case has lower-case names and no line end after its last
    // line.
    const Case cases[] = {{"[sound]\r\nvolume = 55", 11},      {"[Sound]\r\nVolume = 100\r\n", 20},
                          {"[Sound]\r\nVolume = 97\r\n", 19},  {"[Sound]\r\nVolume = 3\r\n", 1},
                          {"[Sound]\r\nVolume = 150\r\n", 20}, {"[Sound]\r\nVolume = -5\r\n", 0},
                          {"[Sound]\r\nVolume =\r\n", 20},     {"[Sound]\r\n", 20}};
    menu_mode(true, false);
    for (const Case& c : cases) {
        MenuFolder folder;
        folder.write("config.ini", c.text);
        // No case expects 5, so a load that left the row untouched would fail in every one.
        menu_setting(kVolume)->current = 5;
        folder.load();
        EXPECT_EQ(menu_setting(kVolume)->current, c.current) << c.text;
    }
    menu_mode(false, false);
    MenuFolder folder;
    folder.write("config.ini", "[sound]\r\nvolume = 55" + std::string("\r\n") + kPadLists);
    folder.load();
    // Step 12 is stored as 12 * 5 = 60. The line is changed in place and keeps the lower-case
    // spelling of its section and key.
    menu_setting(kVolume)->current = 12;
    menu_setting_store(menu_setting(kVolume));
    EXPECT_EQ(folder.read("config.ini"), "[sound]\r\nvolume = 60\r\n" + kPadLists);
}

TEST(MenuSettings, ShaderScanLabelsSkipsAndSorts) {
    menu_mode(true, false);
    MenuFolder folder;
    const std::string shaders = folder.file("assets/shaders/");
    // A leading dot or underscore hides a file, or everything below a folder of that name. The
    // extension matches in any case, and other files are passed over. A label is the file name
    // without folder and last extension, in capitals, with dashes and underscores as spaces:
    // smooth-upscale.v2.glsl becomes SMOOTH UPSCALE.V2.
    for (const char* name : {"zfast_crt.glslp", "crt/crt-royale.GLSLP", "crt/_draft.glslp",
                             "Scanlines.glsl", ".hidden.glsl", "_wip/lcd.glsl", ".git/x.glsl",
                             "readme.txt", "noextension", "deep/a/b/smooth-upscale.v2.glsl"})
        touch(shaders + name);
    // A linked file counts; a linked folder (here one back up) is not entered.
    std::filesystem::create_symlink("Scanlines.glsl", shaders + "link.glsl");
    // The target is resolved from crt/, so this link leads back to the shader folder itself.
    // Following it would meet the same files again, and the link once more.
    std::filesystem::create_directory_symlink("..", shaders + "crt/up");
    folder.write("config.ini", kPadLists);
    folder.load();
    const MenuSetting* filter = menu_setting(4);
    // OFF comes first, then the files ordered by their path and not by their label, without regard
    // to case: crt/, deep/, link, Scanlines, zfast_crt.
    EXPECT_EQ(labels_of(filter), (std::vector<std::string>{"OFF", "CRT ROYALE", "SMOOTH UPSCALE.V2",
                                                           "LINK", "SCANLINES", "ZFAST CRT"}));
    EXPECT_EQ(values_of(filter),
              (std::vector<std::string>{"", "assets/shaders/crt/crt-royale.GLSLP",
                                        "assets/shaders/deep/a/b/smooth-upscale.v2.glsl",
                                        "assets/shaders/link.glsl", "assets/shaders/Scanlines.glsl",
                                        "assets/shaders/zfast_crt.glslp"}));
}

// 45 files in three folders: 38 are offered, in order, each once; hidden names never.
TEST(MenuSettings, ShaderScanOffersAtMost38Files) {
    menu_mode(true, false);
    MenuFolder folder;
    std::set<std::string> made;
    // Files 0 to 19 lie at the top, 20 to 34 in crt/ and 35 to 44 in more/deep/, so the limit is
    // reached across folders and not within a single one.
    for (int i = 0; i < 45; ++i) {
        const char* sub = i < 20 ? "" : i < 35 ? "crt/" : "more/deep/";
        const std::string name = std::string(sub) + "shader_" + std::to_string(i) + ".glslp";
        touch(folder.file("assets/shaders/") + name);
        made.insert("assets/shaders/" + name);
    }
    // These names sort ahead of all the offered ones, so they would show up in the list if the
    // scan took them.
    for (const char* skipped : {".early.glsl", "_early.glslp", "_a/early.glsl", ".a/early.glsl"})
        touch(folder.file("assets/shaders/") + skipped);
    folder.write("config.ini", kPadLists);
    folder.load();
    const MenuSetting* filter = menu_setting(4);
    // OFF and 38 files make 39. The assertion also ends the test before erase() could run on an
    // empty list.
    ASSERT_EQ(filter->count, 39);
    std::vector<std::string> values = values_of(filter);
    values.erase(values.begin());
    // This accepts equal neighbours, so the set's size below is what rules out a file offered
    // twice.
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end(), [](const auto& a, const auto& b) {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    }));
    EXPECT_EQ(std::set<std::string>(values.begin(), values.end()).size(), 38u);
    // Which seven of the 45 files are left out is not pinned; each offered path only has to be one
    // that was made.
    for (const std::string& value : values)
        EXPECT_TRUE(made.count(value)) << value;
}

TEST(MenuSettings, StoredShaderAndRendererValues) {
    struct Case {
        const char* shader;
        const char* renderer;
        const char* filter_label; // of the current choice
        int filter_count;
        const char* renderer_label;
        int renderer_count;
    };
    // The folder holds crt/crt.glslp; the renderer list here is AUTO, OPENGL, SOFTWARE.
    const Case cases[] = {
        {"assets\\shaders\\crt\\CRT.glslp", "OpenGL", "CRT", 2, "OPENGL", 3},
        {"C:\\Users\\me\\mine.glsl", "software", "OWN FILE", 3, "SOFTWARE", 3},
        {"", "direct3d11", "OFF", 2, "direct3d11", 4},
    };
    menu_mode(false, false);
    // The lists are built anew by each load: the third choice, OWN FILE, that the second case adds
    // is gone in the last case, where the filter has two again.
    for (const Case& c : cases) {
        MenuFolder folder;
        touch(folder.file("assets/shaders/crt/crt.glslp"));
        // The first path differs from the file in slashes and case, yet selects it. The second
        // lies outside the scanned folder and gets a choice of its own. The last renderer is in no
        // list, so it is added as a fourth choice, spelled as stored.
        const std::string config = "[Graphics]\r\nShader = " + std::string(c.shader) +
                                   "\r\nRenderer = " + c.renderer + "\r\n" + kPadLists;
        folder.write("config.ini", config);
        // Index 0 is OFF, so CRT and OWN FILE can be current only if the load selected them.
        menu_setting(4)->current = 0;
        folder.load();
        const MenuSetting* filter = menu_setting(4);
        const MenuSetting* renderer = menu_setting(3);
        EXPECT_STREQ(filter->choice_labels[filter->current], c.filter_label) << c.shader;
        EXPECT_EQ(filter->count, c.filter_count) << c.shader;
        EXPECT_STREQ(renderer->choice_labels[renderer->current], c.renderer_label) << c.renderer;
        EXPECT_EQ(renderer->count, c.renderer_count) << c.renderer;
        EXPECT_EQ(folder.read("config.ini"), config) << "loading writes nothing";
    }
    // The table still holds the lists of the last case, with the added renderer at the end. Its
    // label and its value are the same text, while the built-in ones have labels in capitals and
    // lower-case values.
    EXPECT_EQ(labels_of(menu_setting(3)),
              (std::vector<std::string>{"AUTO", "OPENGL", "SOFTWARE", "direct3d11"}));
    EXPECT_EQ(values_of(menu_setting(3)),
              (std::vector<std::string>{"auto", "opengl", "software", "direct3d11"}));
}

TEST(MenuSettings, FiltersNeedOpenGl) {
    menu_mode(false, false);
    MenuFolder folder;
    touch(folder.file("assets/shaders/crt.glslp"));
    folder.write("config.ini", "[Graphics]\r\nRenderer = auto\r\n" + kPadLists);
    folder.load();
    MenuSetting* filter = menu_setting(4);
    MenuSetting* renderer = menu_setting(3);

    // The toast is cleared before each step, so the text read afterwards was set by that step.
    menu_toast("");
    filter->current = 1;
    menu_setting_store(filter);
    // The argument is the row that was just changed, and it decides the outcome. A filter switched
    // on moves the renderer to OpenGL and stores that, while a renderer that cannot show the
    // filter brings only a message.
    menu_check_filter_renderer(filter);
    EXPECT_STREQ(menu_toast_text(), "FILTERS NEED OPENGL: THE RENDERER IS NOW OPENGL.");
    EXPECT_STREQ(renderer->choice_values[renderer->current], "opengl");
    // Shader had no line yet and is added directly under its section's heading; the existing
    // Renderer line is changed where it stands.
    EXPECT_EQ(folder.read("config.ini"),
              "[Graphics]\r\nShader = assets/shaders/crt.glslp\r\nRenderer = opengl\r\n" +
                  kPadLists);

    menu_toast("");
    renderer->current = 2;
    menu_setting_store(renderer);
    menu_check_filter_renderer(renderer);
    EXPECT_STREQ(menu_toast_text(), "THE FILTER ONLY SHOWS WITH OPENGL.");
    EXPECT_STREQ(renderer->choice_values[renderer->current], "software") << "the choice stays";

    menu_toast("");
    // The renderer is still SOFTWARE here, so the filter being off is what keeps both calls
    // silent.
    filter->current = 0;
    menu_check_filter_renderer(renderer);
    menu_check_filter_renderer(filter);
    EXPECT_STREQ(menu_toast_text(), "") << "no filter, nothing to say";
}

TEST(MenuSettings, UnknownStoredValueKeepsTheRowAndTheFile) {
    menu_mode(false, false);
    MenuFolder folder;
    const std::string config = "[Graphics]\r\nFullscreen = 7\r\nVSync = ADAPTIVE\r\n" + kPadLists;
    folder.write("config.ini", config);
    MenuSetting* display = menu_setting(kDisplay);
    // Fullscreen = 7 matches no choice, so the row must keep this 2. A load that fell back to the
    // first choice would show 0.
    display->current = 2;
    folder.load();
    EXPECT_EQ(display->current, 2);
    EXPECT_EQ(menu_setting(8)->current, 2) << "choice values match in any case";
    EXPECT_EQ(display->count, 3) << "only Shader and Renderer take new choices";
    EXPECT_EQ(folder.read("config.ini"), config);
    // Only a store replaces the unknown 7. The VSync line keeps its capitals, because storing one
    // row does not rewrite the others.
    display->current = 1;
    menu_setting_store(display);
    EXPECT_EQ(folder.read("config.ini"),
              "[Graphics]\r\nFullscreen = 1\r\nVSync = ADAPTIVE\r\n" + kPadLists);
}

TEST(MenuSettings, TableSectionsAndSectionList) {
    struct Rows {
        int section;
        int count;
        const char* first;
    };
    const Rows rows[] = {{kMenuSectionVideo, 10, "DISPLAY"},
                         {kMenuSectionSound, 3, "AUDIO"},
                         {kMenuSectionSystem, 6, "START GAME DIRECTLY"},
                         {kMenuSectionSaves, 3, "IMPORT A SAVE"},
                         {kMenuSectionUpdates, 3, "CHECK ON START"},
                         {kMenuSectionAssist, 0, nullptr},
                         {kMenuSectionControls, 0, nullptr}};
    for (const Rows& r : rows) {
        // No section has -1 rows, so a call that never wrote the count would be noticed.
        int count = -1;
        const MenuSetting* first = menu_section_settings(r.section, &count);
        EXPECT_EQ(count, r.count) << menu_section_name(r.section);
        // For a section without rows only the count is checked, and the returned pointer is not
        // followed.
        if (r.first) {
            EXPECT_STREQ(first->label, r.first);
        }
    }
    // What RESTORE DEFAULTS goes back to, row by row; the slider's step 20 is 100 percent.
    std::vector<std::string> defaults;
    // Choices are listed by label and sliders by step number. A row of any other kind has no
    // default to list and must not be tied to a file.
    for (int i = 0; i < kMenuSettingCount; ++i) {
        const MenuSetting* s = menu_setting(i);
        if (s->kind == kMenuSettingChoice)
            defaults.push_back(s->choice_labels[s->default_index]);
        else if (s->kind == kMenuSettingSlider)
            defaults.push_back(std::to_string(s->default_index));
        else
            EXPECT_EQ(s->file, nullptr) << s->label;
    }
    EXPECT_EQ(defaults, (std::vector<std::string>{"WINDOW", "3X", "4:3 TV", "OPENGL", "OFF", "OFF",
                                                  "ON", "OFF", "ON", "32000 HZ", "20", "OFF", "OFF",
                                                  "ON", "OFF", "ON"}));
    EXPECT_EQ(menu_setting(23)->file, menu_update_ini());
    EXPECT_STREQ(menu_setting(10)->label, "WIDESCREEN");

    struct List {
        bool mods, wayfarer;
        std::vector<std::string> names;
    };
    // With mods off and wayfarer on, both MODS and UPDATES are missing. The two flags change
    // together here, so these lists do not tell which flag removes which section.
    const List lists[] = {
        {true,
         false,
         {"CONTROLS", "VIDEO", "SOUND", "HOTKEYS", "SYSTEM", "SAVES", "MODS", "UPDATES", "ABOUT"}},
        {false, true, {"CONTROLS", "VIDEO", "SOUND", "HOTKEYS", "SYSTEM", "SAVES", "ABOUT"}}};
    for (const List& list : lists) {
        menu_build_section_list(list.mods, list.wayfarer);
        std::vector<std::string> names;
        // A place in the visible list is not a section number, because left-out sections shift the
        // later ones; menu_visible_section() translates it.
        for (int i = 0; i < menu_visible_section_count(); ++i)
            names.push_back(menu_section_name(menu_visible_section(i)));
        EXPECT_EQ(names, list.names);
    }
    EXPECT_STREQ(menu_setting(17)->description,
                 "YOUR GLIMMERFEN (USA) ROM. PRESS A TO CHOOSE ANOTHER COPY OF IT.");
}
