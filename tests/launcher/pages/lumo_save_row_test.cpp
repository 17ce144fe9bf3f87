/*
 * Draws the launcher's save row and memory card slot without a real window and checks the text
 * they show, the files they leave on disk and the settings they change. SaveRow points the host
 * description at a file in its temporary folder; a test prepares that file and the description,
 * calls build(), then draws and presses buttons by label. File dialogs are answered by
 * FakeDialogs, whose answer stays set from one press to the next until a test changes it.
 */
#include "launcher/pages/lumo_save_row.h"

#include "launcher/lumo_saves.h"

#include "launcher/pages/lumo_widgets.h"
#include "tests/launcher/pages/page_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {
struct SaveRow : PageFixture {
    std::string save = dir.file("save.srm");
    std::function<void()> row = [this] { lumo_page_sram(model.get(), &theme); };

    // The description borrows the string's buffer. A test that assigns a new value to save must
    // set desc.save_path again, or the pointer may refer to the old buffer.
    explicit SaveRow(float width = 1100) : PageFixture(width, 400) { desc.save_path = save.c_str(); }
    // Two frames, with only the second one's text returned: Dear ImGui sizes new content from what
    // it measured in the frame before.
    std::string frame() {
        draw(row);
        return draw(row);
    }
    bool press(const char* label) { return PageFixture::press("##host", label, row); }
};

} // namespace

// A file with no bytes still counts as a save: its name is shown and Clear moves it to an empty
// .bak. With no file at all, Clear can still be pressed but creates no backup.
TEST(LumoSaveRow, PresentAbsentAndEmptySaves) {
    const struct {
        const char* bytes; // null: no file
        const char* shown;
        bool clear;
    } cases[] = {{"battery", "save.srm", true}, {nullptr, "no save yet", false}, {"", "save.srm", true}};
    for (const auto& c : cases) {
        SaveRow f;
        // Tests the pointer, not the length, so the "" case does create a file.
        if (c.bytes) write_file(f.save, c.bytes);
        f.build();
        const std::string text = f.frame();
        EXPECT_TRUE(has(text, c.shown)) << text;
        EXPECT_FALSE(has(text, "Password")) << text;
        ASSERT_TRUE(f.press("Clear"));
        EXPECT_EQ(std::filesystem::exists(f.save + ".bak"), c.clear) << c.shown;
        EXPECT_FALSE(std::filesystem::exists(f.save));
        if (c.clear) {
            EXPECT_EQ(read_file(f.save + ".bak"), c.bytes);
        }
    }
}

TEST(LumoSaveRow, ImportKeepsTheOldSaveAsBak) {
    SaveRow f;
    write_file(f.save, "old bytes");
    const std::string chosen = f.dir.file("other.sav");
    write_file(chosen, "new bytes");
    f.build();
    f.frame();
    // Must be set before the press, because the Import button asks for a file while the press is
    // being drawn.
    FakeDialogs::answer = chosen;
    ASSERT_TRUE(f.press("Import"));
    EXPECT_EQ(FakeDialogs::last_title, "Import SRAM save");
    EXPECT_EQ(read_file(f.save), "new bytes");
    EXPECT_EQ(read_file(f.save + ".bak"), "old bytes");

    FakeDialogs::answer.clear(); // a cancelled pick changes nothing
    ASSERT_TRUE(f.press("Import"));
    EXPECT_EQ(read_file(f.save), "new bytes");
}

TEST(LumoSaveRow, LongNameEndsInAnEllipsisAtACharacterStart) {
    for (const float width : {420.0f, 290.0f}) {
        SaveRow f(width);
        const std::string name = "sauvegarde-évènement-très-très-très-très-longue-de-Glimmerfen.srm";
        // The fixture's path is replaced before build(), and the description is pointed at the new
        // buffer in the next step.
        f.save = f.dir.file(name);
        f.desc.save_path = f.save.c_str();
        write_file(f.save, "x");
        f.build();
        const std::string text = f.frame();
        EXPECT_FALSE(has(text, name.c_str())) << text;
        const size_t at = text.find("…");
        ASSERT_NE(at, std::string::npos) << text;
        // Searches backwards from the ellipsis for the label just before the name, then skips its
        // five characters, so prefix holds only the part of the file name that was kept.
        const size_t start = text.rfind("Save ", at) + 5;
        const std::string prefix = text.substr(start, at - start);
        EXPECT_EQ(name.compare(0, prefix.size(), prefix), 0) << prefix;
        // In the narrow row nothing of the name may be left, which is accepted. Otherwise the
        // first dropped byte must not be a UTF-8 continuation byte: è is C3 A8, so a cut after C3
        // would find A8, and A8 & C0 is 80.
        if (!prefix.empty()) {
            EXPECT_NE(static_cast<unsigned char>(name[prefix.size()]) & 0xC0, 0x80) << prefix;
        }
    }
}

TEST(LumoSaveRow, PasswordRowEditsTheHostFile) {
    SaveRow f;
    const std::string password = f.dir.file("password.txt");
    write_file(password, "1234-5678\n");
    f.desc.password_text_path = password.c_str();
    f.desc.save_path = nullptr; // only the password row
    f.build();
    std::string text = f.frame();
    EXPECT_TRUE(has(text, "Password")) << text;
    EXPECT_TRUE(has(text, "1234-5678")) << text;
    EXPECT_FALSE(has(text, "Import")) << text;

    ASSERT_TRUE(f.press("Edit"));
    text = f.frame();
    EXPECT_TRUE(has(text, "Save")) << text;
    EXPECT_TRUE(has(text, "Cancel")) << text;
    ASSERT_TRUE(f.press("##pwedit"));
    // End puts the caret behind the last digit and drops any selection, so the typed 9 is
    // appended: 1234-5678 becomes 1234-56789.
    f.page.key(ImGuiKey_End, [&] { PageFixture::host(f.row); });
    // This only queues the character; the text box receives it in the frame drawn next.
    f.ui.io().AddInputCharactersUTF8("9");
    f.frame();
    f.page.key(ImGuiKey_Enter, [&] { PageFixture::host(f.row); }); // leaves the text box
    ASSERT_TRUE(f.press("Save"));
    // The edited text carries no line break, yet the file still ends in exactly one.
    EXPECT_EQ(read_file(password), "1234-56789\n");
    text = f.frame();
    EXPECT_TRUE(has(text, "1234-56789")) << text;
    EXPECT_TRUE(has(text, "Edit")) << text;
}

TEST(LumoSaveRow, CardSlotBeforeAndAfterAProbe) {
    for (const bool enabled : {true, false}) {
        SaveRow f;
        f.desc.console_id = "psx";
        f.desc.system_name = "PLAYSTATION";
        f.desc.card_probe = [](const char*, LumoCardProbe* out) {
            out->has_data = 1;
            // Two blocks that are not neighbours, so the expected 2 / 15 comes from counting flags
            // and not from the position of the last used one.
            out->block_used[0] = out->block_used[3] = 1;
            return 1;
        };
        f.build();
        f.model->settings.memcard_slot_flag[1] = enabled ? 1 : 0;
        // Slots count from zero here and from one on screen: index 1 is titled Memory Card 2.
        auto slot = [&] { lumo_page_memcard_slot(f.model.get(), &f.theme, 1); };
        f.draw(slot);
        std::string text = f.draw(slot);
        EXPECT_TRUE(has(text, "Memory Card 2")) << text;
        EXPECT_TRUE(has(text, "0 / 15")) << text;
        EXPECT_TRUE(has(text, "Enabled")) << text;

        // Browse works on a disabled slot too; the probe then fills two blocks.
        const std::string card = f.dir.file("slot2.mcd");
        FakeDialogs::answer = card;
        // The base class's press is named explicitly because SaveRow::press hides it and would
        // draw the save row instead of the slot.
        ASSERT_TRUE(f.PageFixture::press("##host", "Browse", slot, 1));
        EXPECT_EQ(FakeDialogs::last_title, "Select memory card image");
        EXPECT_STREQ(f.model->settings.memcard_path[1], card.c_str());
        text = f.draw(slot);
        EXPECT_TRUE(has(text, "slot2.mcd")) << text;
        EXPECT_TRUE(has(text, "2 / 15")) << text;
        // Used blocks (and an enabled slot's name) in colour 7; below the picture a disabled
        // slot draws at 40 % alpha.
        EXPECT_TRUE(drew_colour(f.theme, kLumoColPrimary, enabled ? 1.0f : 0.4f)) << enabled;
        // The opposite strength must be absent as well: an enabled slot has no primary colour at
        // 0.4, and a disabled one has none at 1.0.
        EXPECT_FALSE(drew_colour(f.theme, kLumoColPrimary, enabled ? 0.4f : 1.0f)) << enabled;
    }
}
