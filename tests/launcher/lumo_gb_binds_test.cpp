/*
 * Loads keyboard bindings from a preferences file, changes them and compares both the bindings
 * read back and the exact text written. Each input has two slots, and a key may sit in only one
 * slot of the whole table. Loading settles duplicates, setting a key takes it from its former
 * holder, and a lookup of 0 means the slot is empty.
 */
#include "launcher/lumo_gb_binds.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace {
constexpr int kUp = 0, kB = 5, kStart = 6, kSelect = 7, kA = 4;
constexpr int32_t kW = 26, kZ = 29;
} // namespace

TEST(GbPrefs, EveryKeyIsHeldByOneSlot) {
    TempDir dir;
    const std::string path = dir.file("runtime_prefs.ini");
    struct Case {
        const char* file;
        int input, slot; // where the key stays
        int other_input, other_slot;
    } cases[] = {
        // A key moved to a new input keeps its new place.
        {"keyboard.a.0=key:26\n", kA, 0, kUp, 1},
        // Neither holds it by default: slots 0 come before slots 1.
        {"keyboard.up.1=key:9\nkeyboard.select.0=key:9\n", kSelect, 0, kUp, 1},
        {"keyboard.b.1=key:9\nkeyboard.start.1=key:9\n", kB, 1, kStart, 1},
    };
    for (const Case& c : cases) {
        // Each row replaces the file and loads it again, so bindings from the row before do not
        // carry over.
        write_file(path, c.file);
        binds_gb_init(path.c_str());
        const int32_t key = binds_gb_get_key(path.c_str(), c.input, c.slot);
        EXPECT_NE(key, 0) << c.file;
        EXPECT_EQ(binds_gb_get_key(path.c_str(), c.other_input, c.other_slot), 0) << c.file;
    }
}

TEST(GbPrefs, SettingAKeyReleasesItAndWritesLinesInPlace) {
    TempDir dir;
    const std::string path = dir.file("runtime_prefs.ini");
    write_file(path, "volume=3\n  keyboard.a.0 = key:29\r\nkeyboard.b.0=junk\n# keyboard.up.0=key:1\n");
    binds_gb_init(path.c_str());
    // W is the default of Up's slot 1, so giving it to A empties that slot.
    binds_gb_set_key(path.c_str(), kA, 0, kW);
    EXPECT_EQ(binds_gb_get_key(path.c_str(), kUp, 1), 0);
    binds_gb_set_key(path.c_str(), kA, 1, 512); // refused
    // Z is free again because W replaced it in A's slot 0.
    binds_gb_set_key(path.c_str(), kA, 1, kZ);
    const std::string written = read_file(path);
    // Lines already present are rewritten where they stand: a.0 loses its spaces and carriage
    // return, and the unreadable b.0 gets its default, 27. The commented line stays and binds
    // nothing. The other 14 slots follow in input order.
    EXPECT_EQ(written,
              "volume=3\nkeyboard.a.0=key:26\nkeyboard.b.0=key:27\n# keyboard.up.0=key:1\n"
              "keyboard.up.0=key:82\nkeyboard.up.1=none\nkeyboard.down.0=key:81\n"
              "keyboard.down.1=key:22\nkeyboard.left.0=key:80\nkeyboard.left.1=key:4\n"
              "keyboard.right.0=key:79\nkeyboard.right.1=key:7\nkeyboard.a.1=key:29\n"
              "keyboard.b.1=key:14\nkeyboard.start.0=key:40\nkeyboard.start.1=none\n"
              "keyboard.select.0=key:42\nkeyboard.select.1=key:229\n");
    binds_gb_init(path.c_str());
    EXPECT_EQ(binds_gb_get_key(path.c_str(), kA, 0), kW);
    // The reset restores W to Up and Z to A.
    binds_gb_reset(path.c_str());
    EXPECT_EQ(binds_gb_get_key(path.c_str(), kUp, 1), kW);
    EXPECT_EQ(binds_gb_get_key(path.c_str(), kA, 0), kZ);
}
