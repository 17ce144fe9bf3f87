// The ROM identity the install expects, the check by CRC-32 and rom.cfg as Orrin reads it.
#include "menu/rom_check.h"

#include "menu/dispatch.h"
#include "menu/file_dialog.h"
#include "menu/setup_state.h"
#include "menu_screen.h"
#include "services/hashes.h"
#include "support/process_run.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {
// Repeatable contents without a data file: each byte is 31 more than the one before, modulo 256.
// With seed 1 they begin 1, 32, 63, and the tenth is 280 - 256 = 24.
std::string bytes(size_t size, unsigned seed) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>((i * 31 + seed) & 0xFF);
    return data;
}

// Passing 512 as from leaves out a copier header. It must not exceed the size, or the unsigned
// subtraction would wrap to a huge length.
uint32_t crc_of(const std::string& data, size_t from = 0) {
    return crc32_compute(data.data() + from, data.size() - from);
}

// Eight capital digits with leading zeros, as in the status line: 0x0BADF00D gives 0BADF00D, not
// BADF00D.
std::string hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}
} // namespace

TEST(MenuRomCheck, TheIdentityFileReplacesTheBuiltInCrcOnlyWithAWholeHexNumber) {
    MenuFolder folder;
    menu_reset_state(folder.path());
    menu_read_rom_identity();
    // Taken from a folder without an identity file, so the test does not repeat the built-in
    // number and stays valid when that changes.
    const uint32_t builtin = menu_expected_crc32();
    struct Case {
        const char* text;
        uint32_t expected;
    };
    // Quotes and missing spaces are accepted, and 0 is a value of its own, not a missing one.
    // "12zz" is refused whole instead of being read as 12. An empty value or a line without "="
    // must not borrow the number from the next line. The refused rows return to the built-in
    // value, so nothing stays from the row before.
    const Case cases[] = {
        {"expected_crc32 = 1a2b3c4d\r\n", 0x1A2B3C4D},
        {"game_id = x\nexpected_crc32=\"0BADF00D\"\n", 0x0BADF00D},
        {"expected_crc32 = 0\r\n", 0},
        {"expected_crc32 =\r\ngame_id = 12\r\n", builtin},
        {"expected_crc32 = zz\r\n", builtin},
        {"expected_crc32 = 12zz\r\n", builtin},
        {"expected_crc32 1234\r\ngame_id = 5678\r\n", builtin},
        {"", builtin},
    };
    for (const Case& c : cases) {
        folder.write("rom_identity.txt", c.text);
        menu_read_rom_identity();
        EXPECT_EQ(menu_expected_crc32(), c.expected) << c.text;
    }
    std::filesystem::remove(folder.file("rom_identity.txt"));
    menu_read_rom_identity();
    EXPECT_EQ(menu_expected_crc32(), builtin) << "no file keeps the built-in value";

    // The checksum is read without its quotes, and the id ends at the first space, so " extra" is
    // dropped.
    folder.write("rom_identity.txt", "expected_sha256 = \"" + std::string(64, 'a') +
                                         "\"\r\ngame_id=glimmerfen-usa extra\r\n");
    menu_read_rom_identity();
    EXPECT_EQ(menu_expected_sha256(), std::string(64, 'a'));
    EXPECT_STREQ(menu_game_id(), "glimmerfen-usa");
}

TEST(MenuRomCheck, CountsTheDumpWithoutACopierHeader) {
    MenuFolder folder;
    menu_reset_state(folder.path());
    // 1024 bytes are a whole dump; 1536 are the same size with 512 bytes of header in front.
    const std::string whole = bytes(1024, 1), headed = bytes(1536, 2);
    folder.write("whole.sfc", whole);
    folder.write("headed.smc", headed);
    MenuSetupState& setup = menu_setup();
    struct Case {
        const char* file;
        uint32_t expected;
        bool ok;
        std::string status;
    };
    // The third row expects the checksum of the file with its header and is refused, and its
    // status shows the one counted without it. An expected 0 accepts any dump, but not a missing
    // file or a folder, since neither can be read.
    const Case cases[] = {
        {"whole.sfc", crc_of(whole), true, "RECOGNIZED: GLIMMERFEN (USA)"},
        {"headed.smc", crc_of(headed, 512), true, "RECOGNIZED: GLIMMERFEN (USA)"},
        {"headed.smc", crc_of(headed), false,
         "NOT THE USA ROM (CRC32 " + hex(crc_of(headed, 512)) + ", NEEDS " + hex(crc_of(headed)) + ")"},
        {"whole.sfc", 0x12345678, false, "NOT THE USA ROM (CRC32 " + hex(crc_of(whole)) + ", NEEDS 12345678)"},
        {"whole.sfc", 0, true, "RECOGNIZED: GLIMMERFEN (USA)"},
        {"missing.sfc", 0, false, "THIS FILE CANNOT BE READ."},
        {".", 0, false, "THIS FILE CANNOT BE READ."},
    };
    for (const Case& c : cases) {
        // The expected value is kept in the menu's state, so the file has to be written and read
        // again before each check.
        folder.write("rom_identity.txt", "expected_crc32 = " + hex(c.expected) + "\n");
        menu_read_rom_identity();
        const std::string path = folder.file(c.file);
        menu_check_rom(path.c_str());
        // The path is kept even when the check fails; only rom_ok tells whether it may be used.
        EXPECT_STREQ(setup.rom_path, path.c_str());
        EXPECT_EQ(setup.rom_ok, c.ok) << c.file << " " << hex(c.expected);
        EXPECT_EQ(setup.rom_status, c.status) << c.file;
    }
}

TEST(MenuRomCheck, RomCfgIsThePathAndCrLfAsOrrinReadsIt) {
    MenuFolder folder;
    menu_reset_state(folder.path());
    // Spaces and quotes in the path show that it is stored as it is, with no quoting or escaping.
    const std::string rom = "/roms/my \"odd\" rom.sfc";
    ASSERT_TRUE(menu_remember_rom(rom.c_str()));
    EXPECT_EQ(folder.read("rom.cfg"), rom + "\r\n");
    // Orrin in the game folder reads it beside itself.
    std::filesystem::copy_file(ORRIN_EXE_PROBE, folder.file("orrin"));
    ProcessRequest r;
    r.program = folder.file("orrin");
    r.args = {"romcfg"};
    const ProcessResult run = run_process(r);
    ASSERT_EQ(run.status, 0) << run.err;
    // The line end directly after the path proves that Orrin drops the CR too; a CR left on the
    // name would break the match.
    EXPECT_NE(run.out.find("rom=" + rom + "\n"), std::string::npos) << run.out;

    // A folder under the temporary name makes the write fail before rom.cfg is touched.
    std::filesystem::create_directory(folder.file("rom.cfg.tmp"));
    EXPECT_FALSE(menu_remember_rom("/roms/other.sfc"));
    EXPECT_EQ(folder.read("rom.cfg"), rom + "\r\n") << "a failed write keeps the old one";
}

TEST(MenuRomCheck, AGameRomWhoseRomCfgCannotBeWrittenSaysSo) {
    MenuFolder folder;
    menu_saving_test_mode(folder);
    // Only the check is connected, so the answer of the dialog below runs the real one and then
    // goes on to store the path.
    MenuSetupOps ops{};
    ops.check_rom = menu_check_rom;
    menu_set_setup_ops(ops);
    // With 0 the ROM is accepted, so the only thing that can go wrong is the writing of rom.cfg.
    folder.write("rom_identity.txt", "expected_crc32 = 0\n");
    menu_read_rom_identity();
    folder.write("game.sfc", "rom");
    std::filesystem::create_directory(folder.file("rom.cfg.tmp"));
    menu_dialog_answer(kMenuPickGameRom, folder.file("game.sfc").c_str());
    EXPECT_STREQ(menu_toast_text(), "COULD NOT WRITE ROM.CFG.");
    EXPECT_FALSE(std::filesystem::exists(folder.file("rom.cfg")));
}
