// The battery save imported and deleted, save.srm.bak keeping the one before, and a step
// that cannot be done leaving everything as it was.
#include "menu/saves.h"

#include "menu/toast.h"
#include "menu_screen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
// The size test also compares these by address to tell an accepted file from a refused one, so its
// rows must use the constants and not a copy of the text.
constexpr const char* kImported = "SAVE IMPORTED. THE OLD ONE IS KEPT AS .BAK.";
constexpr const char* kNotASave = "THAT FILE IS NOT A SAVE THIS GAME CAN USE.";

struct SaveFolder {
    MenuFolder folder;
    // Starts without a saves folder; the first successful import creates it.
    SaveFolder() {
        menu_mode(false, false);
        menu_reset_state(folder.path());
    }
    std::string save() const { return folder.file("saves/save.srm"); }
    std::string backup() const { return folder.file("saves/save.srm.bak"); }
};
} // namespace

TEST(MenuSaves, ImportTakesOneByteTo256KiB) {
    struct Case {
        size_t size;
        const char* toast;
    };
    // Both edges from each side: 0 and 1 byte, then 262144, which is 256 * 1024, and one byte
    // more.
    const Case cases[] = {{0, kNotASave}, {1, kImported}, {262144, kImported}, {262145, kNotASave}};
    for (const Case& c : cases) {
        SaveFolder s;
        const std::string bytes(c.size, 'S');
        s.folder.write("pick.srm", bytes);
        menu_import_save(s.folder.file("pick.srm").c_str());
        EXPECT_STREQ(menu_toast_text(), c.toast) << c.size;
        // Compares pointers, not text: true exactly for the rows that were given kImported.
        EXPECT_EQ(fs::exists(s.save()), c.toast == kImported) << c.size;
        if (c.toast == kImported) {
            EXPECT_EQ(read_file(s.save()), bytes) << c.size;
        }
    }
    // A path that does not exist and a path that is a folder get the same answer as a file of the
    // wrong size.
    SaveFolder s;
    menu_import_save(s.folder.file("missing.srm").c_str());
    EXPECT_STREQ(menu_toast_text(), kNotASave);
    menu_import_save(s.folder.path().c_str());
    EXPECT_STREQ(menu_toast_text(), kNotASave) << "a folder";
}

TEST(MenuSaves, AHugeFileIsRefusedUnread) {
    SaveFolder s;
    const std::string huge = s.folder.file("huge.srm");
    s.folder.write("huge.srm", "");
    // 1 << 30 is 1 GiB, far over the limit, and truncate gives the file that size without any data
    // behind it.
    ASSERT_EQ(truncate(huge.c_str(), 1LL << 30), 0); // sparse: nothing is written to disk
    menu_import_save(huge.c_str());
    EXPECT_STREQ(menu_toast_text(), kNotASave);
    EXPECT_FALSE(fs::exists(s.save()));
}

TEST(MenuSaves, EachStepKeepsTheSaveBefore) {
    SaveFolder s;
    s.folder.write("one.srm", "first");
    s.folder.write("two.srm", "second");
    menu_import_save(s.folder.file("one.srm").c_str());
    EXPECT_EQ(read_file(s.save()), "first");
    // The first import has nothing to replace, so no backup appears.
    EXPECT_FALSE(fs::exists(s.backup()));
    menu_import_save(s.folder.file("two.srm").c_str());
    EXPECT_EQ(read_file(s.save()), "second");
    // The second import moves the save before it into the backup, so "first" is still there.
    EXPECT_EQ(read_file(s.backup()), "first");
    menu_delete_save();
    EXPECT_STREQ(menu_toast_text(), "THE SAVE IS GONE. A COPY IS IN THE SAVES FOLDER AS .BAK.");
    EXPECT_FALSE(fs::exists(s.save()));
    // Deleting puts "second" into the backup, and "first" is gone for good: one earlier save is
    // kept, not a history.
    EXPECT_EQ(read_file(s.backup()), "second");
}

TEST(MenuSaves, AStepThatCannotBeDoneChangesNothing) {
    SaveFolder s;
    s.folder.write("one.srm", "first");
    s.folder.write("two.srm", "second");
    menu_import_save(s.folder.file("one.srm").c_str());
    // Folders where the temporary file and the backup go: refused to root as well.
    fs::create_directory(s.folder.file("saves/save.srm.tmp"));
    menu_import_save(s.folder.file("two.srm").c_str());
    EXPECT_STREQ(menu_toast_text(), "THE SAVE COULD NOT BE IMPORTED. NOTHING WAS CHANGED.");
    EXPECT_EQ(read_file(s.save()), "first");
    fs::create_directory(s.backup());
    // Something inside keeps the backup's folder from being replaced or removed like an empty one,
    // so the copy cannot be made and the save has to stay.
    fs::create_directory(s.backup() + "/inside");
    menu_delete_save();
    EXPECT_STREQ(menu_toast_text(), "THE SAVE COULD NOT BE DELETED. NOTHING WAS CHANGED.");
    EXPECT_EQ(read_file(s.save()), "first");
}

TEST(MenuSaves, TestModeWithoutSavingWritesNothing) {
    MenuFolder folder;
    // The first argument turns the test mode on and the second leaves saving off; the other tests
    // here pass false for both and work on real files.
    menu_mode(true, false);
    menu_reset_state(folder.path());
    folder.write("one.srm", "first");
    menu_import_save(folder.file("one.srm").c_str());
    // The message is that of a real import, so the screens look the same in this mode. Only the
    // missing folder below shows that nothing reached the disk.
    EXPECT_STREQ(menu_toast_text(), kImported);
    EXPECT_FALSE(fs::exists(folder.file("saves")));
}
