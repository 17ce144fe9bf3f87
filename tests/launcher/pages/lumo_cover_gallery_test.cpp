/*
 * Covers the path of cover art from disk to screen: scanning a game's folder, ordering the images
 * by kind, loading them within a pixel budget, and drawing the gallery with its fallbacks. The
 * budget test passes in its own load and release functions, so no image is decoded and the
 * releases can be read from a global log. The last test changes the shared texture table and has
 * to restore it and release the gallery's covers before it ends.
 */
#include "launcher/pages/lumo_cover_gallery.h"

#include "launcher/lumo_textures.h"
#include "launcher/pages/lumo_frame_loop.h"
#include "tests/launcher/pages/page_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace {
// The scan returns full paths under a temporary folder that differs from run to run, so the
// comparison uses the file names, in the order given.
std::vector<std::string> names(const std::vector<std::string>& paths) {
    std::vector<std::string> out;
    for (const std::string& path : paths)
        out.push_back(std::filesystem::path(path).filename().string());
    return out;
}
} // namespace

TEST(LumoCoverGallery, ScanFindsImagesInKindOrder) {
    TempDir dir;
    const std::string folder = dir.file("SLUS-01234");
    std::filesystem::create_directory(folder);
    // "Front_2.PNG" checks that kind and extension ignore case, "aback.png" that the kind word may
    // stand inside the name, and "notes.txt" that other extensions are dropped.
    for (const char* name : {"back.png", "front.jpg", "disc.tga", "inlay.png", "Front_2.PNG",
                             "notes.txt", "cover.jpeg", "aback.png"})
        write_file(folder + "/" + name, "img");
    // A folder and a symbolic link, both with image names, must stay out of the result: regular
    // files alone count.
    std::filesystem::create_directory(folder + "/front_folder.png");
    std::filesystem::create_symlink(folder + "/front.jpg", folder + "/front_link.jpg");
    // A 40 MB file is passed over by its size, before anything reads it.
    const std::string big = folder + "/front_big.png";
    write_file(big, "");
    ASSERT_EQ(truncate(big.c_str(), 40 * 1024 * 1024), 0);
    // Kinds come as front, back, disc, then the rest, and names sort by byte within a kind.
    // "Front_2.PNG" precedes "front.jpg" because 'F' is below 'f'; ignoring case would reverse
    // them, as '.' is below '_'.
    EXPECT_EQ(names(lumo_cover_scan_folder(dir.path(), "SLUS-01234")),
              (std::vector<std::string>{"Front_2.PNG", "front.jpg", "aback.png", "back.png",
                                        "disc.tga", "cover.jpeg", "inlay.png"}));
    EXPECT_TRUE(lumo_cover_scan_folder(dir.path(), "SLUS-99999").empty()); // no folder
}

TEST(LumoCoverGallery, NamesAndKinds) {
    // 64 characters is the longest name accepted; the 65 below are one too many.
    const std::string longest(64, 'a');
    const struct {
        const char* name;
        bool valid;
    } names[] = {{"SLUS-01234", true}, {"a.b_c-9", true}, {"", false}, {".hidden", false},
                 {"two words", false}, {"../up", false}, {"x/y", false},
                 {longest.c_str(), true}};
    for (const auto& c : names)
        EXPECT_EQ(lumo_cover_name_valid(c.name), c.valid) << c.name;
    EXPECT_FALSE(lumo_cover_name_valid(std::string(65, 'a')));
    EXPECT_EQ(lumo_cover_classify("/art/SLUS/FrontCover.png"), 0);
    EXPECT_EQ(lumo_cover_classify("/front/back.png"), 1); // the file name alone counts
    EXPECT_EQ(lumo_cover_classify("disc-art.tga"), 2);
    EXPECT_EQ(lumo_cover_classify("inlay.png"), 3);
    // Kind outranks name, so a front picture goes first even with a later letter. Within a kind a
    // prefix is the smaller one, and equal paths are not less than each other, as std::sort
    // requires of its comparison.
    EXPECT_TRUE(lumo_path_less("z_front.png", "a_back.png"));
    EXPECT_TRUE(lumo_path_less("back.png", "back.png.png"));
    EXPECT_FALSE(lumo_path_less("back.png", "back.png"));
}

namespace {
// Pictures by name: "<width>x<height>.png"; "broken.png" does not load.
std::vector<std::string> g_released;
// The size is read from the file name. "broken.png" yields no numbers and returns an empty
// texture, which is how a failed load is reported; loaded ones get ids from 1 up.
LumoTexture fake_load(const char* path) {
    static uint32_t next = 1;
    int w = 0, h = 0;
    if (std::sscanf(std::filesystem::path(path).filename().c_str(), "%dx%d", &w, &h) != 2)
        return LumoTexture{};
    return LumoTexture{next++, w, h};
}
void fake_release(LumoTexture* texture) {
    g_released.push_back(std::to_string(texture->width) + "x" + std::to_string(texture->height));
    texture->id = 0;
}
} // namespace

TEST(LumoCoverGallery, PixelBudgetKeepsWhatFits) {
    g_released.clear();
    const std::vector<std::string> paths = {"4096x4096.png", "broken.png", "4096x4096.png",
                                            "4096x4096.png", "1x1.png"};
    const std::vector<LumoTexture> kept = lumo_cover_load_within_budget(paths, fake_load, fake_release);
    // Two 4096 x 4096 pictures fill the 32 Mi pixels exactly; the third and the 1 x 1 go.
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].width, 4096);
    EXPECT_EQ(kept[1].height, 4096);
    // The 1 x 1 was loaded and released after the third large picture, so loading goes on once the
    // budget is full. The broken picture is in neither list: it takes no budget and leaves nothing
    // to release.
    EXPECT_EQ(g_released, (std::vector<std::string>{"4096x4096", "1x1"}));
}

TEST(LumoCoverGallery, FallsBackToTheBoxArtThenToANotice) {
    PageFixture f;
    f.desc.console_id = "psx";
    f.desc.system_name = "PLAYSTATION";
    f.desc.cover_path = f.dir.path().c_str();
    f.build();
    // The temporary cover folder has no subfolder with this serial, so the gallery finds no
    // pictures.
    std::snprintf(f.model->disc_serial, sizeof f.model->disc_serial, "SLUS-01234");
    auto gallery = [&] { lumo_page_cover_gallery(f.model.get(), 300, 400); };
    f.draw(gallery);
    EXPECT_TRUE(has(f.draw(gallery), "No readable cover images in this folder."));

    g_lumo_textures.boxart = LumoTexture{55, 10, 14};
    const std::string text = f.draw(gallery);
    EXPECT_TRUE(drew_texture(55));
    EXPECT_FALSE(has(text, "No readable")) << text;
    EXPECT_FALSE(has(text, "1 / 1")) << text; // one picture: no arrows, no counter
    // The texture table is global and id 55 belongs to no real texture, so it must not stay for a
    // later test to draw.
    g_lumo_textures.boxart = LumoTexture{};
    lumo_cover_release();
}
