/*
 * Covers saved machine states from the byte format up to the numbered slot files. A state taken
 * from a TestMachine is changed, cut or relabelled and offered back; a refused one must leave
 * memory, registers and the epoch counter untouched, while an accepted one raises the epoch by
 * one. When the attached GameInfo names an identity, the state is wrapped in a guard that ties it
 * to that title. GameInfo, the save folders and the working folder are process-wide, so tests that
 * change them put them back before they end.
 */
#include "machine_fixture.h"

#include "runtime/frame.h"
#include "runtime/save_ram.h"
#include "runtime/state_file.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// Asks for the size with a null buffer, then fills a buffer of exactly that size. Both calls must
// report the same length, so nothing may run the machine between them.
std::vector<u8> save_state() {
    std::vector<u8> state(rt_save_state(nullptr, 0));
    EXPECT_GT(state.size(), 0u);
    EXPECT_EQ(rt_save_state(state.data(), state.size()), state.size());
    return state;
}

TEST(StateGuard, WrapAndUnwrap) {
    EXPECT_FALSE(state_guard_identity_fits(""));
    // An identity takes 1 to 31 characters; with 32 it no longer fits, and wrapping returns 0.
    EXPECT_TRUE(state_guard_identity_fits(std::string(31, 'i').c_str()));
    EXPECT_FALSE(state_guard_identity_fits(std::string(32, 'i').c_str()));
    EXPECT_EQ(state_guard_wrap(nullptr, 0, 10, std::string(32, 'i').c_str()), 0u);

    // The payload is placed by the caller at offset 48, and wrapping fills in the space around it:
    // 48 bytes ahead, 10 of payload and 4 behind make the 62 returned below.
    std::vector<u8> buffer(48 + 10 + 4, 0);
    for (int i = 0; i < 10; ++i)
        buffer[48 + i] = u8(i + 1);
    ASSERT_EQ(state_guard_wrap(buffer.data(), buffer.size(), 10, "glimmerfen-1"), 62u);
    EXPECT_EQ(std::memcmp(buffer.data(), "KVGUARD\x01", 8), 0);

    const u8* payload = nullptr;
    u64 length = 0;
    ASSERT_TRUE(
        state_guard_unwrap(buffer.data(), buffer.size(), "glimmerfen-1", &payload, &length));
    EXPECT_EQ(length, 10u);
    // Unwrapping copies nothing: the payload pointer leads into the caller's buffer and is good
    // only as long as that buffer is.
    EXPECT_EQ(payload, buffer.data() + 48);

    EXPECT_FALSE(
        state_guard_unwrap(buffer.data(), buffer.size(), "glimmerfen-2", &payload, &length));
    EXPECT_FALSE(
        state_guard_unwrap(buffer.data(), buffer.size() - 1, "glimmerfen-1", &payload, &length));
    EXPECT_FALSE(state_guard_unwrap(buffer.data(), buffer.size(), nullptr, &payload, &length))
        << "a guarded state needs the identity it was made for";
    std::vector<u8> bad_crc = buffer;
    // Byte 50 is the third payload byte; flipping its lowest bit turns 3 into 2 while header and
    // length stay valid, so only the checksum can notice.
    bad_crc[50] ^= 1;
    EXPECT_FALSE(
        state_guard_unwrap(bad_crc.data(), bad_crc.size(), "glimmerfen-1", &payload, &length));
    const u8 plain[12] = {'K', 'V', 'S', 'V', 11};
    EXPECT_FALSE(state_guard_unwrap(plain, sizeof plain, "glimmerfen-1", &payload, &length))
        << "a plain state is refused while the title names an identity";
    EXPECT_TRUE(state_guard_unwrap(plain, sizeof plain, nullptr, &payload, &length));
}

TEST(SaveState, RoundTripBumpsTheEpoch) {
    TestMachine tm(CHIP_LOROM, patterned_rom(0x8000), 0x800);
    g_ram[0x1234] = 0x42;
    tm.sram[7] = 0x77;
    bus_write_cpu_reg(&tm.m, 0x4200, 0x81);
    tm.run(5000);
    const std::vector<u8> state = save_state();
    // Four letters of magic, then the version in four bytes, low byte first: 0x0B is version 11.
    EXPECT_EQ(std::memcmp(state.data(), "KVSV\x0B\0\0\0", 8), 0);
    const BusRegisters regs = tm.m.regs;

    g_ram[0x1234] = 0;
    tm.sram[7] = 0;
    // Time goes on after the save, so the registers and both clocks have to be brought back, not
    // merely left alone.
    tm.run(100000);
    const u64 epoch = rt_state_epoch();
    ASSERT_TRUE(rt_load_state(state.data(), state.size()));
    EXPECT_EQ(g_ram[0x1234], 0x42);
    EXPECT_EQ(tm.sram[7], 0x77);
    // Compares the whole struct byte for byte, any padding included.
    EXPECT_EQ(std::memcmp(&tm.m.regs, &regs, sizeof regs), 0);
    EXPECT_EQ(tm.m.master_clock, g_cpu.master_cycles);
    EXPECT_EQ(rt_state_epoch(), epoch + 1);
}

TEST(SaveState, ABadStateLeavesTheMachineAsItWas) {
    TestMachine tm(CHIP_LOROM, patterned_rom(0x8000));
    g_ram[0x100] = 0x11;
    const std::vector<u8> state = save_state();
    // From here the live machine differs from the saved state in work RAM, registers, sound RAM
    // and video RAM. A loader that applied even one part before finding the damage would show up
    // in the comparisons below.
    g_ram[0x100] = 0x22;
    bus_write_cpu_reg(&tm.m, 0x4207, 0x55);
    tm.apu.aram[0x300] = 0x5A;
    tm.ppu->vram[0x100] = 0x1234;
    const std::vector<u8> wram_before(g_ram, g_ram + kWramSize);
    const std::vector<u8> aram_before(tm.apu.aram, tm.apu.aram + 65536);
    const std::vector<u16> vram_before(tm.ppu->vram, tm.ppu->vram + 32768);
    const BusRegisters regs_before = tm.m.regs;
    const u64 epoch = rt_state_epoch();

    // Cut short anywhere in the body: nothing of it may reach the machine.
    for (size_t cut : {size_t(9), size_t(40), state.size() / 2, state.size() - 1}) {
        // Cut 9 leaves one byte after the 8 of magic and version; the last cut lacks just the
        // final byte, so everything before it reads well and still must not be applied.
        EXPECT_FALSE(rt_load_state(state.data(), cut)) << cut;
        EXPECT_TRUE(std::equal(wram_before.begin(), wram_before.end(), g_ram)) << cut;
        EXPECT_EQ(std::memcmp(&tm.m.regs, &regs_before, sizeof regs_before), 0) << cut;
        EXPECT_TRUE(std::equal(aram_before.begin(), aram_before.end(), tm.apu.aram)) << cut;
        EXPECT_TRUE(std::equal(vram_before.begin(), vram_before.end(), tm.ppu->vram)) << cut;
    }
    std::vector<u8> other = state;
    other[4] = 9; // version 9 is too old
    EXPECT_FALSE(rt_load_state(other.data(), other.size()));
    // Starts again from the good copy, so that each refusal has a single cause.
    other = state;
    std::memcpy(other.data(), "KVS1", 4); // another cartridge's magic
    EXPECT_FALSE(rt_load_state(other.data(), other.size()));
    EXPECT_FALSE(rt_load_state(nullptr, 0));
    EXPECT_EQ(rt_state_epoch(), epoch);
    EXPECT_EQ(g_ram[0x100], 0x22);
}

TEST(SaveState, ADamagedPictureChunkHeaderIsRefused) {
    TestMachine tm(CHIP_LOROM, patterned_rom(0x8000));
    tm.ppu->vram[0x40] = 0xABCD;
    const std::vector<u8> state = save_state();
    // The length is stored low byte first: 0x00010460 is 65536 + 1120 = 66656. Searching for name
    // and length together makes a chance match elsewhere in the state unlikely.
    const u8 header[8] = {'P', 'P', 'U', '0', 0x60, 0x04, 0x01, 0x00}; // "PPU0", 66656
    const auto found = std::search(state.begin(), state.end(), header, header + 8);
    ASSERT_NE(found, state.end());
    const size_t at = size_t(found - state.begin());
    tm.ppu->vram[0x40] = 0;
    const u64 epoch = rt_state_epoch();
    for (size_t damaged : {at, at + 3, at + 4, at + 6}) {
        std::vector<u8> bad = state;
        // Offsets 0 and 3 spoil the name, 4 and 6 the length. At offset 4, for example, 0x60
        // becomes 0x40 and the chunk claims 66624 bytes.
        bad[damaged] ^= 0x20;
        EXPECT_FALSE(rt_load_state(bad.data(), bad.size())) << damaged - at;
        EXPECT_EQ(tm.ppu->vram[0x40], 0) << damaged - at;
    }
    EXPECT_EQ(rt_state_epoch(), epoch);
    // The undamaged state still loads, which shows that the refusals came from the flipped bits.
    ASSERT_TRUE(rt_load_state(state.data(), state.size()));
    EXPECT_EQ(tm.ppu->vram[0x40], 0xABCD);
}

TEST(SaveState, TitleIdentityGuardsItsStates) {
    TestMachine tm(CHIP_LOROM, patterned_rom(0x8000));
    GameInfo info{};
    info.state_identity = [] { return "glimmerfen-us"; };
    rt_attach_game_info(&info);
    const std::vector<u8> guarded = save_state();
    EXPECT_EQ(std::memcmp(guarded.data(), "KVGUARD\x01", 8), 0);
    EXPECT_TRUE(rt_load_state(guarded.data(), guarded.size()));
    // The attached info is consulted at each call, so changing it here takes effect without
    // attaching it again.
    info.state_identity = [] { return "glimmerfen-jp"; };
    EXPECT_FALSE(rt_load_state(guarded.data(), guarded.size()));
    info.state_identity = nullptr;
    EXPECT_FALSE(rt_load_state(guarded.data(), guarded.size()));
    // A title that forbids saving gets 0 even for the size query.
    info.can_save_load = [] { return false; };
    EXPECT_EQ(rt_save_state(nullptr, 0), 0u);
    rt_attach_game_info(nullptr);
}

// A prefix wins over the id, and an id alone is joined with an underscore: slot 0 gives
// glimmerfen_save0. Slot 12 is the quick slot and gets a word in place of its number, while 11 is
// still numbered. The quick folder applies to slot 12 alone, so slot 2 stays in saves/ even when
// one is set.
TEST(SlotFiles, PathsByPrefixIdAndQuickFolder) {
    GameInfo info{};
    char path[128];
    struct Case {
        const char* prefix;
        const char* id;
        const char* quick_dir;
        int slot;
        const char* expected;
    };
    const Case cases[] = {
        {"save", "glimmerfen", "", 3, "saves/save3.sav"},
        {"save", "glimmerfen", "", 12, "saves/savequick.sav"},
        {nullptr, "glimmerfen", "", 0, "saves/glimmerfen_save0.sav"},
        {nullptr, "glimmerfen", "", 12, "saves/glimmerfen_quick.sav"},
        {nullptr, nullptr, "", 11, "saves/save11.sav"},
        {nullptr, nullptr, "", 12, "saves/quick.sav"},
        {"save", nullptr, "quick", 12, "quick/savequick.sav"},
        {"save", nullptr, "quick", 2, "saves/save2.sav"},
    };
    for (const Case& c : cases) {
        info.save_prefix = c.prefix;
        info.id = c.id;
        rt_attach_game_info(&info);
        g_quick_save_dir = c.quick_dir;
        rt_slot_path(c.slot, path, sizeof path);
        EXPECT_STREQ(path, c.expected);
    }
    g_quick_save_dir = "";
    rt_attach_game_info(nullptr);
}

// The first argument of rt_slot_save_load chooses the direction: 1 saves, 0 loads.
TEST(SlotFiles, SavesAreWrittenWholeAndFailedLoadsSaySo) {
    TempDir dir;
    const std::string previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    TestMachine tm(CHIP_LOROM, patterned_rom(0x8000));
    g_ram[5] = 1;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(rt_slot_save_load(1, 4));
    g_ram[5] = 2;
    ASSERT_TRUE(rt_slot_save_load(1, 4));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "*** Saving slot 4: saves/save4.sav\n*** Saving slot 4: saves/save4.sav\n");
    EXPECT_TRUE(std::filesystem::exists("saves/save4.sav.bak")) << "the previous state is kept";
    EXPECT_FALSE(std::filesystem::exists("saves/save4.sav.tmp"));
    // The live value 3 matches neither save, so reading 1 afterwards proves that the backup holds
    // the first state and not the second.
    g_ram[5] = 3;
    ASSERT_TRUE(rt_load_state_file("saves/save4.sav.bak"));
    EXPECT_EQ(g_ram[5], 1);

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(rt_slot_save_load(0, 9));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "*** Loading slot 9: saves/save9.sav\n*** Loading slot 9 failed: saves/save9.sav\n");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("savestate load failed: saves/save9.sav"),
              std::string::npos);
    std::filesystem::current_path(previous);
}

TEST(SlotFiles, APathThatDoesNotFitIsRefusedAndNothingIsWritten) {
    TempDir dir;
    const std::string previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    TestMachine tm(CHIP_LOROM, patterned_rom(0x8000));
    // The folder takes 6 + 118 = 124 characters and the file name 10 more. The 134 exceed the 127
    // a slot path may have, but fit the 140-byte buffer below with their terminator.
    const std::string folder = "saves/" + std::string(118, 'f'); // "/save4.sav" makes 134
    g_save_dir = folder.c_str();
    char path[kSlotPathSize];
    EXPECT_FALSE(rt_slot_path(4, path, sizeof path));
    // A refused path comes back as an empty string, not as a shortened one that could name another
    // file.
    EXPECT_STREQ(path, "");
    char roomy[140];
    EXPECT_TRUE(rt_slot_path(4, roomy, sizeof roomy));
    EXPECT_EQ(std::string(roomy), folder + "/save4.sav");
    for (int mode : {1, 0}) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(rt_slot_save_load(mode, 4));
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  std::string("*** ") + (mode ? "Saving" : "Loading") +
                      " slot 4 refused: its path in \"" + folder +
                      "\" is longer than 127 characters\n");
        // Ends the capture and drops the text; only standard output is compared here.
        testing::internal::GetCapturedStderr();
    }
    // The iterator throws if saves/ doesn't exist, so this count relies on the folder being there
    // even after a refusal.
    size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator("saves"))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 0u) << "not even under a cut name";
    g_save_dir = "saves";
    std::filesystem::current_path(previous);
}

} // namespace
