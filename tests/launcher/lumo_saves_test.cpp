/*
 * Drives the parts of the launcher model that deal with saves and cartridge extras: the save file,
 * memory cards, a password record, paks and the solar sensor settings. Each fixture has its own
 * temporary folder, host description and model, and the tests compare the files on disk and the
 * model's fields after a call. The description decides what a model can do, through paths, hooks
 * and flags, so it is filled in before lumo_model_init runs.
 */
#include "launcher/lumo_saves.h"

#include "launcher/lumo_model.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

namespace fs = std::filesystem;

namespace {
// desc.save_path points into the save string, so save must not be changed after construction, and
// the description is usable only while the fixture lives.
struct SaveFixture {
    TempDir dir;
    std::string save;
    LumoHostDesc desc{};
    std::unique_ptr<LumoModel> model = std::make_unique<LumoModel>();
    // adjust runs after the defaults and before the model is built, so a test can add a hook or
    // path in time for the init call to see it. An empty function is skipped.
    explicit SaveFixture(const std::function<void(LumoHostDesc&, SaveFixture&)>& adjust = {}) {
        save = dir.file("saves/save.srm");
        fs::create_directories(dir.file("saves"));
        desc.system_name = "SUPER NINTENDO";
        desc.save_path = save.c_str();
        if (adjust) adjust(desc, *this);
        lumo_model_init(model.get(), nullptr, &desc, nullptr);
    }
};
} // namespace

TEST(LumoSaves, ClearAndImportKeepABackup) {
    SaveFixture f;
    write_file(f.save, std::string("OLD"));
    write_file(f.dir.file("other.srm"), std::string("NEW"));
    EXPECT_TRUE(lumo_save_import(f.model.get(), f.dir.file("other.srm").c_str()));
    EXPECT_EQ(read_file(f.save), "NEW");
    // A change first puts the current content in .bak, so the backup is one step behind: OLD after
    // the import, NEW after the clear.
    EXPECT_EQ(read_file(f.save + ".bak"), "OLD");
    EXPECT_FALSE(fs::exists(f.save + ".tmp"));

    EXPECT_TRUE(lumo_save_clear(f.model.get()));
    EXPECT_FALSE(fs::exists(f.save));
    EXPECT_EQ(read_file(f.save + ".bak"), "NEW");

    // Importing the save onto itself is refused, also by another name for it.
    write_file(f.save, std::string("SELF"));
    // The link has another name but leads to the same file, so comparing the two path texts would
    // not catch it.
    fs::create_symlink(f.save, f.dir.file("alias.srm"));
    for (const std::string& chosen : {f.save, f.dir.file("alias.srm")}) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(lumo_save_import(f.model.get(), chosen.c_str()));
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "[launcher] " + chosen + " is the save file itself; nothing imported\n");
        EXPECT_EQ(read_file(f.save), "SELF");
    }
    EXPECT_FALSE(lumo_save_import(f.model.get(), ""));
}

TEST(LumoSaves, AReadOnlyFolderLosesNothing) {
    // This style runs the test again from the start in a fresh process, so the child builds its
    // own fixture and can give up root without affecting the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    SaveFixture f;
    // The unprivileged user must be able to enter the folder and read both files, or the calls
    // would fail for the wrong reason.
    chmod(f.dir.path().c_str(), 0755);
    write_file(f.save, std::string("GOOD"));
    write_file(f.dir.file("new.srm"), std::string("NEW"));
    chmod(f.save.c_str(), 0644);
    chmod(f.dir.file("new.srm").c_str(), 0644);
    // Without write permission on the folder, an ordinary user can create no .bak or .tmp there.
    // It comes last because the save had to be written first.
    chmod(f.dir.file("saves").c_str(), 0555);
    // Root ignores folder permissions, so this runs as an ordinary user when we are root.
    EXPECT_EXIT(
        {
            if (geteuid() == 0 && setuid(65534) != 0) _exit(3);
            const bool cleared = lumo_save_clear(f.model.get());
            const bool imported = lumo_save_import(f.model.get(), f.dir.file("new.srm").c_str());
            _exit(!cleared && !imported && read_file(f.save) == "GOOD" && !fs::exists(f.save + ".bak") &&
                          !fs::exists(f.save + ".tmp")
                      ? 0
                      : 1);
        },
        ::testing::ExitedWithCode(0), "\\[launcher\\] could not back up .*save.srm; the save was left as it was\n");
}

TEST(LumoCards, BlankImageAndCreation) {
    std::vector<uint8_t> image(kLumoCardBytes);
    lumo_memcard_format_blank(image.data());
    EXPECT_EQ(image[0], 'M');
    EXPECT_EQ(image[1], 'C');
    // The last byte of a 128-byte frame is the XOR of the bytes before it; here M and C give 0x0E.
    EXPECT_EQ(image[127], 0x4D ^ 0x43);
    // The two 0xFF bytes cancel in the XOR, so the check byte equals the first byte, 0xA0.
    for (int frame = 1; frame <= 15; ++frame) {
        const uint8_t* p = &image[128 * frame];
        EXPECT_EQ(p[0], 0xA0);
        EXPECT_EQ(p[8], 0xFF);
        EXPECT_EQ(p[9], 0xFF);
        EXPECT_EQ(p[127], 0xA0) << frame;
    }
    for (int frame = 16; frame <= 35; ++frame) {
        const uint8_t* p = &image[128 * frame];
        EXPECT_EQ(p[0] & p[1] & p[2] & p[3], 0xFF);
        EXPECT_EQ(p[4] | p[5] | p[6] | p[7], 0);
        EXPECT_EQ(p[127], 0x00) << "six 0xFF bytes cancel out";
    }
    for (int i = 128 * 36; i < 128 * 63; ++i)
        ASSERT_EQ(image[i], 0) << i;
    // Frame 63 repeats frame 0 and ends at 128 * 64 = 8192, where the 0xFF filling starts.
    EXPECT_EQ(std::memcmp(&image[128 * 63], &image[0], 128), 0);
    for (size_t i = 8192; i < kLumoCardBytes; ++i)
        ASSERT_EQ(image[i], 0xFF) << i;

    SaveFixture f;
    const std::string card = f.dir.file("card0.mcd");
    lumo_memcard_create(f.model.get(), 0, card.c_str());
    EXPECT_EQ(read_bytes(card), image);
    struct stat st {};
    ASSERT_EQ(stat(card.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(f.model->card_fresh[0]);
    EXPECT_STREQ(f.model->settings.memcard_path[0], card.c_str());

    // An existing card is never overwritten, and the slot keeps its card.
    const std::string taken = f.dir.file("taken.mcd");
    write_file(taken, std::string("mine"));
    EXPECT_EQ(lumo_memcard_create_file(taken.c_str()), -1);
    lumo_memcard_create(f.model.get(), 0, taken.c_str());
    EXPECT_EQ(read_file(taken), "mine");
    EXPECT_STREQ(f.model->settings.memcard_path[0], card.c_str());
    EXPECT_EQ(lumo_memcard_create_file(""), -1);
}

TEST(LumoCards, FlagsShowOnlyWhatAProbeFound) {
    struct Probe {
        static int used(const char*, LumoCardProbe* out) {
            out->has_data = 1;
            // Blocks 0 and 14 become bits 0 and 14 of the flags: 0x0001 + 0x4000 = 0x4001.
            out->block_used[0] = out->block_used[14] = 1;
            return 1;
        }
    };
    SaveFixture plain;
    EXPECT_EQ(lumo_memcard_flags(plain.model.get(), 0), 0) << "no invented blocks";
    EXPECT_EQ(lumo_memcard_flags(plain.model.get(), 1), 0);
    SaveFixture probed([](LumoHostDesc& d, SaveFixture&) { d.card_probe = Probe::used; });
    EXPECT_EQ(lumo_memcard_flags(probed.model.get(), 0), 0);
    lumo_memcard_set_path(probed.model.get(), 0, "card.mcd");
    EXPECT_EQ(lumo_memcard_flags(probed.model.get(), 0), 0x4001);
    EXPECT_TRUE(probed.model->card_has_data[0]);
    EXPECT_EQ(lumo_memcard_flags(probed.model.get(), 2), 0);
    LumoSettings settings{};
    std::snprintf(settings.memcard_path[1], sizeof settings.memcard_path[1], "%s", "other.mcd");
    lumo_model_init(probed.model.get(), &settings, &probed.desc, nullptr); // probed when built
    EXPECT_EQ(lumo_memcard_flags(probed.model.get(), 1), 0x4001);
    lumo_memcard_toggle_slot(probed.model.get(), 1);
    EXPECT_EQ(probed.model->settings.memcard_slot_flag[1], 0);
}

TEST(LumoPassword, RecordsAndTheFile) {
    struct Case {
        const char* text;
        bool saved;
    };
    // Dashes and white space are skipped, then exactly twelve digits must remain. Eleven or
    // thirteen are refused, and so are a letter and the digits 0 and 9.
    const Case cases[] = {
        {"1234-5678-1234", true}, {" 12 34\t56-78 12\n34 ", true}, {"12345678123", false},
        {"1234567812345", false}, {"123456781239", false},         {"123456781230", false},
        {"12345678123a", false},  {"", false},
    };
    for (const Case& c : cases) {
        uint8_t record[kLumoPasswordRecord] = {};
        EXPECT_EQ(lumo_password_encode(c.text, record), c.saved) << c.text;
    }
    uint8_t record[kLumoPasswordRecord];
    ASSERT_TRUE(lumo_password_encode("123456781234", record));
    EXPECT_EQ(std::memcmp(record, "ZETPASS\0", 8), 0);
    EXPECT_EQ(record[8], 1);
    EXPECT_EQ(record[9], 1);
    // The first digit is already mixed in here, which is why the list below begins with the
    // second. Each step multiplies by 33, keeps the low byte and XORs the next digit: 0x9B * 33 =
    // 5115, low byte 0xFB, and with 2 that gives 0xF9.
    uint8_t h = 0x9A ^ 1;
    for (uint8_t d : {2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4})
        h = static_cast<uint8_t>(h * 33) ^ d;
    EXPECT_EQ(record[21], h);
    char shown[32];
    ASSERT_TRUE(lumo_password_decode(record, shown, sizeof shown));
    EXPECT_STREQ(shown, "1234-5678-1234");
    record[21] += 1;
    EXPECT_FALSE(lumo_password_decode(record, shown, sizeof shown));

    struct Size {
        int32_t minimum;
        uintmax_t expected;
    };
    // The record is 22 bytes, so at offset 4000 the file needs 4022; a larger minimum pads it to
    // 8192.
    for (const Size& s : {Size{0, 4022}, Size{8192, 8192}}) {
        SaveFixture f([&](LumoHostDesc& d, SaveFixture& self) {
            // The description keeps a pointer, so the string must outlive the lambda. It is
            // assigned on each call, because a static initialiser would run once and keep the
            // first fixture's folder.
            static std::string path;
            path = self.dir.file("pass.sav");
            write_file(path, std::string(100, 'p'));
            d.password_save_path = path.c_str();
            d.password_offset = 4000;
            d.password_min_size = s.minimum;
        });
        lumo_password_save(f.model.get(), "8765-4321-8765");
        const std::string bytes = read_file(f.desc.password_save_path);
        EXPECT_EQ(bytes.size(), s.expected);
        EXPECT_EQ(bytes.substr(0, 100), std::string(100, 'p'));
        EXPECT_EQ(bytes.substr(100, 3900), std::string(3900, '\0'));
        EXPECT_STREQ(f.model->password_display, "8765-4321-8765");
        auto reopened = std::make_unique<LumoModel>(); // the model shows it when built
        lumo_model_init(reopened.get(), nullptr, &f.desc, nullptr);
        EXPECT_STREQ(reopened->password_display, "8765-4321-8765");
        lumo_password_save(f.model.get(), "9999"); // refused: the old record stays
        EXPECT_STREQ(f.model->password_display, "8765-4321-8765");
        // A damaged check byte shows nothing.
        std::string damaged = bytes;
        // 4000 + 21 is the position of the record's check byte.
        damaged[4021] = static_cast<char>(damaged[4021] + 1);
        write_file(f.desc.password_save_path, damaged);
        lumo_password_load(f.model.get());
        EXPECT_STREQ(f.model->password_display, "");
    }
    SaveFixture text([](LumoHostDesc& d, SaveFixture& self) {
        static std::string path;
        path = self.dir.file("password.txt");
        d.password_text_path = path.c_str();
    });
    // A text path takes the password without the twelve-digit rule and adds a newline in the file.
    lumo_password_save(text.model.get(), "ANY TEXT");
    EXPECT_EQ(read_file(text.desc.password_text_path), "ANY TEXT\n");
    EXPECT_STREQ(text.model->password_display, "ANY TEXT");
}

TEST(LumoPaks, StatesAndQueries) {
    struct Pak {
        // Echoes its arguments: the title is the ROM path, and the colour is 2 once a save path is
        // passed, so the cached values show what the model sent.
        static int info(const char* rom, const char* save, LumoPakInfo* out) {
            std::snprintf(out->title, sizeof out->title, "%s", rom);
            out->colour = save ? 2 : 1;
            return 1;
        }
    };
    SaveFixture f([](LumoHostDesc& d, SaveFixture&) { d.pak_info = Pak::info, d.port_count = 2; });
    LumoModel* m = f.model.get();
    lumo_pak_set_rom(m, 0, "");
    EXPECT_EQ(m->settings.pak_state[0], 0) << "an empty path leaves the state";
    lumo_pak_set_rom(m, 0, "gb.gb");
    EXPECT_EQ(m->settings.pak_state[0], 1);
    EXPECT_TRUE(m->pak_info_valid[0]);
    EXPECT_STREQ(m->pak_info_cache[0].title, "gb.gb");
    lumo_pak_set_save(m, 0, "gb.sav");
    EXPECT_EQ(m->pak_info_cache[0].colour, 2);
    // The stored state is 0 for automatic, 1 for on and -1 for off, while lumo_pak_state returns
    // the effect as 0 or 1. Toggling reverses the effect, so automatic with a cartridge goes to -1
    // and then to 1, not back to 0.
    m->settings.pak_state[0] = 0; // automatic: on while there is a cartridge
    EXPECT_EQ(lumo_pak_state(m, 0), 1);
    lumo_pak_toggle(m, 0);
    EXPECT_EQ(m->settings.pak_state[0], -1);
    EXPECT_EQ(lumo_pak_state(m, 0), 0);
    lumo_pak_toggle(m, 0);
    EXPECT_EQ(m->settings.pak_state[0], 1);
    lumo_pak_clear(m, 0);
    EXPECT_EQ(m->settings.pak_state[0], 0);
    EXPECT_FALSE(m->pak_info_valid[0]);
    lumo_pak_set_rom(m, 2, "gb.gb"); // a port the console does not have
    EXPECT_STREQ(m->settings.pak_rom_path[2], "");
    EXPECT_EQ(lumo_pak_state(m, 4), 0);
}

TEST(LumoSolar, SettersTrimAndClamp) {
    SaveFixture f([](LumoHostDesc& d, SaveFixture&) { d.has_solar_sensor = 1; });
    LumoModel* m = f.model.get();
    // Blanks are trimmed before the text is cut to seven characters, so leading spaces use up no
    // room.
    lumo_solar_set_code(m, "  ABCDEFGHIJ");
    EXPECT_STREQ(m->settings.solar_code, "ABCDEFG");
    lumo_solar_set_location(m, "\tSomewhere quite far away  ");
    EXPECT_STREQ(m->settings.solar_location, "Somewhere quite");
    lumo_solar_set_code(m, nullptr);
    EXPECT_STREQ(m->settings.solar_code, "");
    // Numbers out of range move to the nearest limit and are not refused: 50 rises to 300, and the
    // level of 99 below drops to 8.
    lumo_solar_set_irradiance(m, 50);
    EXPECT_EQ(m->settings.solar_irradiance, 300);
    lumo_solar_set_level(m, 99);
    EXPECT_EQ(m->settings.solar_level, 8);
    lumo_solar_set_fixed(m, 5);
    EXPECT_EQ(m->settings.solar_fixed, 1);
    SaveFixture off;
    lumo_solar_set_level(off.model.get(), 5);
    EXPECT_EQ(off.model->settings.solar_level, 0) << "nothing without the sensor";
}
