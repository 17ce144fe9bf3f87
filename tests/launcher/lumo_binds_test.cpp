/*
 * Drives the launcher's binding calls against real files in a scratch folder and checks both what
 * lands on disk and what the model's text buffers show afterwards. Bindings owns the folder and a
 * model for one console; a test seeds files through file(), calls open() to load them, then runs
 * operations on model(). The loading route depends on the profile id: consoles with a layout of
 * their own go through lumo_binds_init, the others through the default key tables. Those tables
 * belong to the process and not to a model, so open() resets them before loading. The binding
 * calls number players from 1, while the model's arrays are indexed from 0.
 */
#include "launcher/lumo_binds.h"

#include "launcher/binds_fixture.h"
#include "launcher/lumo_bind_paths.h"
#include "launcher/lumo_default_keybinds.h"
#include "launcher/lumo_input_capture.h"
#include "launcher/lumo_ini.h"
#include "launcher/lumo_pad_binds.h"
#include "launcher/lumo_pad_info.h"
#include "launcher/lumo_profiles.h"
#include "launcher/lumo_psx_binds.h"
#include "platform/sdl3_compat.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace {
// Holds each name bindings_name() can return, plus config.ini and input.ini, so a write that lands
// in another console's store shows up when two snapshots are compared.
const char* const kFiles[] = {"config.ini",    "keybinds.ini",      "input.cfg",
                              "settings.ini", "runtime_prefs.ini", "input.ini"};

// The launcher's binding files for one console, all in a scratch folder.
class Bindings {
  public:
    // Builds the model but loads nothing, which leaves a test time to write its own files before
    // open(). The tweak goes to binds_model to adjust the host description.
    explicit Bindings(const char* system, int players = 2,
                      const std::function<void(LumoHostDesc&)>& tweak = {})
        : model_(binds_model(system, players, tweak)) {}

    LumoModel* model() { return model_.get(); }
    std::string file(const char* name) const { return dir_.file(name); }

    // The console's bindings path as the host would give it; the consoles of the default
    // layout read keybinds.ini from this folder instead of the program's.
    const char* bindings_name() const {
        // Has to agree with uses_default_layout(). The two-letter compare takes in "gb", "gbc" and
        // "gba", and the third character then sorts out "gba", which stays on keybinds.ini. For
        // plain "gb" that character is the terminating zero, so reading it is within the string.
        const char* id = model_->profile->id;
        return std::strcmp(id, "n64") == 0                        ? "input.cfg"
               : std::strcmp(id, "genesis") == 0                  ? "settings.ini"
               : std::strncmp(id, "gb", 2) == 0 && id[2] != 'a' ? "runtime_prefs.ini"
                                                                  : "keybinds.ini";
    }

    // Call after seeding files and after any change of model()->profile, since both the file name
    // and the loading route are worked out from the profile id here.
    void open() {
        const std::string config = file("config.ini"), bindings = file(bindings_name());
        if (uses_default_layout()) {
            lumo_binds_remember_config_path(config.c_str());
            lumo_binds_remember_bindings_path(bindings.c_str());
            // Loading lays the file's rows over whatever the tables already hold, so without this
            // reset a key bound by an earlier Bindings would survive wherever the new file has no
            // row for it.
            for (int player = 1; player <= 8; ++player)
                binds_default_reset_player(player);
            // Takes the path of config.ini but reads the keybinds.ini in the same folder, creating
            // it with the defaults if it is missing. The refresh calls come after it because they
            // copy the loaded state into the model's texts.
            binds_default_init(config.c_str());
            lumo_binds_refresh_all(model());
            lumo_binds_refresh_hotkeys(model());
        } else {
            lumo_binds_init(model(), config.c_str(), bindings.c_str());
        }
    }

    // Maps each name in kFiles to its whole content. A missing file gets the marker "(none)" and
    // not an absent entry, so creating a file counts as a change and at() finds the name on both
    // sides.
    std::map<std::string, std::string> snapshot() const {
        std::map<std::string, std::string> files;
        for (const char* name : kFiles)
            files[name] = std::filesystem::exists(file(name)) ? read_file(file(name)) : "(none)";
        return files;
    }

  private:
    // Compares whole ids, so "gba" and a made-up "psx2" count as default layout even though they
    // begin like a console that has its own.
    bool uses_default_layout() const {
        for (const char* own : {"psx", "n64", "nes", "genesis", "gb", "gbc"})
            if (std::strcmp(model_->profile->id, own) == 0) return false;
        return true;
    }

    // Declared before model_, so the model is destroyed first and the folder goes last.
    TempDir dir_;
    std::unique_ptr<LumoModel> model_;
};

// Hotkeys are given as SDL key codes, where P is its lower-case letter. The binding calls below
// take SDL scancodes instead, so the two kinds of constant can't be swapped.
constexpr uint32_t kKeyP = 'p';
constexpr int32_t kScanA = 4, kScanK = 14;

// Copies both texts with snprintf, which cuts a long one to the field and still ends it with a
// zero. A caller may therefore pass a temporary string or one longer than the field.
LumoPadInfo pad(uint32_t instance, const char* name, const char* guid) {
    LumoPadInfo info{};
    info.instance_id = instance;
    std::snprintf(info.name, sizeof info.name, "%s", name);
    std::snprintf(info.guid, sizeof info.guid, "%s", guid);
    return info;
}

// A copy of the PlayStation profile under an id that only begins with "psx".
LumoConsoleProfile g_psx_like = g_lumo_profiles[1];
} // namespace

// Runs one operation per row on a freshly opened console and compares the files before and after.
// The named file must change and hold the given text while the others stay byte for byte the same;
// a null name means that no file may change.
TEST(BindsFront, DispatchesOnTheExactProfileId) {
    using Op = std::function<void(LumoModel*)>;
    struct Row {
        // A system name for binds_model, except "psx-like", which the loop turns into the
        // PlayStation model with the copied profile.
        const char* system;
        const char* what;
        Op op;
        const char* changed; // file name, or null when the operation is refused
        const char* holds;   // text the changed file then holds
    } rows[] = {
        {"PLAYSTATION", "key p1", [](LumoModel* m) { lumo_binds_set_key(m, 1, 6, kScanK); },
         "keybinds.ini", "cross     = K\n"},
        {"PLAYSTATION", "key p6", [](LumoModel* m) { lumo_binds_set_key(m, 6, 6, kScanK); }, nullptr, ""},
        {"PLAYSTATION", "key input 24", [](LumoModel* m) { lumo_binds_set_key(m, 1, 24, kScanK); },
         nullptr, ""},
        {"PLAYSTATION", "second key", [](LumoModel* m) { lumo_binds_psx_set_key(m, 2, 0, 1, kScanK); },
         "keybinds.ini", "up        = Up, K\n"},
        {"PLAYSTATION", "pad without GUID",
         [](LumoModel* m) { lumo_binds_set_pad_source(m, 1, 0, 1, 0, 0); }, nullptr, ""},
        {"PLAYSTATION", "pad",
         [](LumoModel* m) {
             // The input source call counts players from 0 and the binding call after it from 1,
             // so both lines mean the first player. Without this line the player has no GUID to
             // file the mapping under, which is the refused row just above.
             lumo_set_input_source(m, 0, 2, 3, "Pad", "0300abcd");
             lumo_binds_set_pad_source(m, 1, 4, 2, 5, 1);
         },
         "input.ini", "triangle  = righttrigger+\n"},
        {"psx-like", "key p1", [](LumoModel* m) { lumo_binds_set_key(m, 1, 4, kScanK); },
         "keybinds.ini", "a       = K\n"},
        {"NINTENDO 64", "key", [](LumoModel* m) { lumo_binds_set_key(m, 8, 17, kScanK); },
         "input.cfg", "kb.STICK_RIGHT.0=key:14\n"},
        {"NINTENDO 64", "key input 18", [](LumoModel* m) { lumo_binds_set_key(m, 1, 18, kScanK); },
         nullptr, ""},
        {"NINTENDO 64", "source of a pad player",
         [](LumoModel* m) {
             // Index 1 here and player 2 in the next call are the same player, whose pad rows in
             // input.cfg carry the suffix .1.
             lumo_set_input_source(m, 1, 2, 3, "Pad", "0300abcd");
             lumo_binds_n64_set_source(m, 2, 0, 1, 2, 7);
         },
         "input.cfg", "pad.A.1=button:7\n"},
        {"NINTENDO", "key p1", [](LumoModel* m) { lumo_binds_set_key(m, 1, 0, kScanK); },
         "keybinds.ini", "up = K\n"},
        {"NINTENDO", "key p5", [](LumoModel* m) { lumo_binds_set_key(m, 5, 0, kScanK); }, nullptr, ""},
        {"NINTENDO", "camera key", [](LumoModel* m) { lumo_binds_nes_set_key(m, 11, kScanK); },
         "keybinds.ini", "toggle = K\n"},
        {"NINTENDO", "pad", [](LumoModel* m) { lumo_binds_set_pad_source(m, 1, 0, 1, 0, 0); },
         nullptr, ""},
        {"GENESIS", "key p2", [](LumoModel* m) { lumo_binds_set_key(m, 2, 11, kScanK); },
         "settings.ini", "key.Mode = 14\n"},
        {"GENESIS", "key p3", [](LumoModel* m) { lumo_binds_set_key(m, 3, 0, kScanK); }, nullptr, ""},
        {"GENESIS", "pad", [](LumoModel* m) { lumo_binds_set_pad_source(m, 1, 0, 2, 1, -1); },
         "settings.ini", "pad.Up = axis:1:-\n"},
        {"GAME BOY", "key p1", [](LumoModel* m) { lumo_binds_set_key(m, 1, 7, kScanK); },
         "runtime_prefs.ini", "keyboard.select.0=key:14\n"},
        {"GAME BOY COLOR", "key p2", [](LumoModel* m) { lumo_binds_set_key(m, 2, 7, kScanK); },
         nullptr, ""},
        {"SUPER NINTENDO", "key", [](LumoModel* m) { lumo_binds_set_key(m, 1, 11, kScanK); },
         "keybinds.ini", "select  = K\n"},
        {"SUPER NINTENDO", "key input 12", [](LumoModel* m) { lumo_binds_set_key(m, 1, 12, kScanK); },
         nullptr, ""},
        {"SUPER NINTENDO", "pad", [](LumoModel* m) { lumo_binds_set_pad_source(m, 2, 10, 1, 9, 0); },
         "config.ini", "ControlsP2 = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Lb, B, A, Y, X, Lb, Rb"},
        {"SUPER NINTENDO", "stick axis", [](LumoModel* m) { lumo_binds_set_pad_source(m, 1, 0, 2, 0, 1); },
         nullptr, ""},
        {"SUPER NINTENDO", "hotkey", [](LumoModel* m) { lumo_binds_set_hotkey(m, 16, kKeyP, 0); },
         "config.ini", "[KeyMap]\nOpenLauncher = P\n"},
        {"SUPER NINTENDO", "hotkey 20", [](LumoModel* m) { lumo_binds_set_hotkey(m, 20, kKeyP, 0); },
         nullptr, ""},
        {"GAME BOY ADVANCE", "key input 9", [](LumoModel* m) { lumo_binds_set_key(m, 1, 9, kScanK); },
         "keybinds.ini", "select  = K\n"},
        {"GAME BOY ADVANCE", "key input 10", [](LumoModel* m) { lumo_binds_set_key(m, 1, 10, kScanK); },
         nullptr, ""},
        {"GAME BOY ADVANCE", "pad", [](LumoModel* m) { lumo_binds_set_pad_source(m, 1, 0, 1, 0, 0); },
         nullptr, ""},
    };
    // With this id the exact compare fails and the default layout answers: key input 4 lands on
    // the "a" row, whereas input 4 of the real PlayStation profile is triangle.
    g_psx_like.id = "psx2";
    for (const Row& row : rows) {
        const bool psx_like = std::strcmp(row.system, "psx-like") == 0;
        // Eight players for each row, so a refusal such as PlayStation player 6 comes from the
        // console's own limit and not from a model with too few players.
        Bindings b(psx_like ? "PLAYSTATION" : row.system, 8);
        // Must happen before open(), which picks the store from the profile id.
        if (psx_like) b.model()->profile = &g_psx_like;
        b.open();
        // Taken after open(), because opening can itself create files, such as a keybinds.ini full
        // of defaults, and those must not count as the operation's work.
        const auto before = b.snapshot();
        row.op(b.model());
        const auto after = b.snapshot();
        for (const char* name : kFiles) {
            // The null test comes first, so strcmp never sees a refused row's null name.
            const bool expected = row.changed && std::strcmp(name, row.changed) == 0;
            EXPECT_EQ(before.at(name) != after.at(name), expected)
                << row.system << " " << row.what << ": " << name;
        }
        // A refused row has no file name to look up, and building the map's string key from a null
        // pointer would be undefined.
        if (row.changed) {
            // The text also pins where a value sits in its line. For the SNES pad row, input 10 is
            // start, and start is the sixth entry of the Controls list, so button 9 turns "Start"
            // into "Lb" there while the "Lb" further along stays.
            EXPECT_NE(after.at(row.changed).find(row.holds), std::string::npos)
                << row.system << " " << row.what << ":\n" << after.at(row.changed);
        }
    }
}

// Checks the readable texts in the model after loading and after edits, then the two formatting
// helpers on their own. The first index of the text arrays is the player from 0, so key_text[3]
// belongs to player 4.
TEST(BindsFront, TextsFollowTheStores) {
    Bindings psx("PLAYSTATION");
    psx.open();
    EXPECT_STREQ(psx.model()->key_text[0][6], "X");
    EXPECT_STREQ(psx.model()->alt_key_text[0][6], "(unbound)");
    EXPECT_STREQ(psx.model()->pad_source_text[0][6], "a");
    EXPECT_STREQ(psx.model()->key_text[6][0], "(unbound)"); // players 6..8 have no keys
    // The fourth argument picks the key slot: 1 is the alternative key, so alt_key_text changes.
    // Codes above 512 are mouse buttons, and 514 - 512 gives Mouse2.
    lumo_binds_psx_set_key(psx.model(), 1, 6, 1, 514);
    EXPECT_STREQ(psx.model()->alt_key_text[0][6], "Mouse2");

    Bindings snes("SUPER NINTENDO");
    snes.open();
    EXPECT_STREQ(snes.model()->key_text[0][4], "X");
    EXPECT_STREQ(snes.model()->pad_source_text[0][4], "B");
    EXPECT_STREQ(snes.model()->pad_source_text[0][11], "Back");
    EXPECT_STREQ(snes.model()->hotkey_text[0], "Alt+Return");

    Bindings n64("NINTENDO 64");
    n64.open();
    // Player 4 has a key here, unlike the later PlayStation players above, because the N64 keys
    // are not kept per player.
    EXPECT_STREQ(n64.model()->key_text[3][2], "Left Shift");
    EXPECT_STREQ(n64.model()->pad_source_text[3][2], "lefttrigger+");

    Bindings genesis("GENESIS");
    genesis.open();
    // Axis 1 with sign -1 reads "lefty-". Input 0 is checked afterwards to show that the
    // neighbouring binding was left alone.
    lumo_binds_set_pad_source(genesis.model(), 1, 1, 2, 1, -1);
    EXPECT_STREQ(genesis.model()->pad_source_text[0][1], "lefty-");
    EXPECT_STREQ(genesis.model()->pad_source_text[0][0], "dpup");

    Bindings nes("NINTENDO");
    nes.open();
    EXPECT_STREQ(nes.model()->camera_key_text[0], "Keypad 8");
    // The key has to differ from the default before the reset, or the check that "Keypad 8" is
    // back would pass without any reset.
    lumo_binds_nes_set_key(nes.model(), 0, kScanA);
    lumo_binds_nes_reset_keys(nes.model());
    EXPECT_STREQ(nes.model()->camera_key_text[0], "Keypad 8");
    EXPECT_TRUE(nes.model()->zapper_mouse_on);

    // Covers the edges of the ranges: 513 and 517 are the first and last mouse buttons, 518 is one
    // past them, and zero or a negative code reads as unbound.
    struct Key {
        int32_t code;
        const char* want;
    } keys[] = {{0, "(unbound)"}, {513, "Mouse1"}, {517, "Mouse5"}, {518, "(unbound)"},
                {-4, "(unbound)"}, {kScanA, "A"},  {229, "Right Shift"}};
    for (const Key& k : keys) {
        char out[32];
        lumo_binds_key_text(k.code, out, sizeof out);
        EXPECT_STREQ(out, k.want) << k.code;
    }
    // Type 1 is a button and type 2 an axis; types 0 and 3 give "(unbound)". An unknown button
    // such as 99 is unbound too, but an unknown axis such as 9 keeps its sign and reads "axis-".
    struct Source {
        int type, code, sign;
        const char* want;
    } sources[] = {{1, 0, 0, "a"},          {1, 20, 0, "touchpad"}, {1, 99, 0, "(unbound)"},
                   {2, 5, 1, "righttrigger+"}, {2, 1, -1, "lefty-"}, {2, 9, -1, "axis-"},
                   {0, 0, 0, "(unbound)"},  {3, 0, 0, "(unbound)"}};
    for (const Source& s : sources) {
        char out[32];
        lumo_binds_describe_source(s.type, s.code, s.sign, out, sizeof out);
        EXPECT_STREQ(out, s.want) << s.type << " " << s.code;
    }
}

// Covers reading the [KeyMap] section in its odd forms, then writing hotkeys and reading them back
// from the file.
TEST(BindsFront, HotkeysAreWrittenInModifierOrder) {
    Bindings b("SUPER NINTENDO");
    // Mixes the forms a user may type: "none" in lower case, "(unbound)" followed by a comment, a
    // key name in lower case, and an empty value. The Alt+Return hotkey has no line at all, which
    // yields its default and not an unbound key.
    write_file(b.file("config.ini"), "[KeyMap]\nReset = none\nPause = (unbound) # off\n"
                                     "turbo = Ctrl+Tab\nQuickSave =\n");
    b.open();
    LumoModel* m = b.model();
    EXPECT_STREQ(m->hotkey_text[0], "Alt+Return"); // missing: the default
    EXPECT_STREQ(m->hotkey_text[1], "(unbound)");
    EXPECT_STREQ(m->hotkey_text[2], "(unbound)");
    EXPECT_STREQ(m->hotkey_text[4], "Ctrl+Tab");
    EXPECT_STREQ(m->hotkey_text[18], "(unbound)");

    // Left and right modifiers fold into one name, and the output order is fixed. The second mask
    // holds both Shift keys, yet "Shift" appears once and still after "Ctrl".
    for (const uint16_t mods : {uint16_t(kSdlKmodLCtrl | kSdlKmodRShift),
                                uint16_t(kSdlKmodRShift | kSdlKmodLCtrl | kSdlKmodLShift)}) {
        lumo_binds_set_hotkey(m, 3, kKeyP, mods);
        EXPECT_STREQ(m->hotkey_text[3], "Ctrl+Shift+P");
    }
    // Key code 0 clears the hotkey whatever modifiers come with it; Alt alone is not kept. The
    // file then says "None" while the model shows "(unbound)".
    lumo_binds_set_hotkey(m, 9, 0, kSdlKmodLAlt);
    EXPECT_STREQ(m->hotkey_text[9], "(unbound)");
    std::string value;
    ASSERT_TRUE(lumo_ini_get(b.file("config.ini").c_str(), "KeyMap", "PauseDimmed", &value));
    EXPECT_EQ(value, "Ctrl+Shift+P");
    ASSERT_TRUE(lumo_ini_get(b.file("config.ini").c_str(), "KeyMap", "DisplayPerf", &value));
    EXPECT_EQ(value, "None");
    // Reads the texts again from config.ini, which proves that the written forms, "None" included,
    // parse back to what the model showed before.
    lumo_binds_refresh_hotkeys(m);
    EXPECT_STREQ(m->hotkey_text[3], "Ctrl+Shift+P");
    EXPECT_STREQ(m->hotkey_text[9], "(unbound)");
}

// Assist keys are plain scancodes kept as text in [KeyMap], so this follows them both ways: F2
// loads as 59, and 43 is saved as "Tab".
TEST(BindsFront, PlayStationAssistKeysComeFromKeyMap) {
    Bindings b("PLAYSTATION", 2, [](LumoHostDesc& d) {
        // Three assists make slots 0 to 2 live. Slot 3 stays 0 on loading, and the call for it
        // below must do nothing.
        d.assist_count = 3;
        d.has_assist_actions = 1;
    });
    // F3 would be scancode 60, and none of the slots checked below shows it. Ctrl+Tab cannot be
    // held as a plain scancode, so Turbo loads as 0 even though its default is Tab, 43.
    write_file(b.file("config.ini"), "[KeyMap]\nTurbo = Ctrl+Tab\nRewind = F2\nTurboToggle = F3\n");
    b.open();
    LumoModel* m = b.model();
    EXPECT_EQ(m->settings.assist_key[0], 59);  // F2
    EXPECT_EQ(m->settings.assist_key[1], 64);  // F7, the default
    EXPECT_EQ(m->settings.assist_key[2], 0);   // a modifier prefix
    EXPECT_EQ(m->settings.assist_key[3], 0);   // beyond the actions
    EXPECT_EQ(m->assist_default_key[2], 43);
    // Saving replaces the whole value, so the "Ctrl+" that stood in the file goes as well.
    lumo_binds_psx_set_assist_key(m, 2, 43);
    lumo_binds_psx_set_assist_key(m, 3, 43); // beyond the actions: nothing
    std::string value;
    ASSERT_TRUE(lumo_ini_get(b.file("config.ini").c_str(), "KeyMap", "Turbo", &value));
    EXPECT_EQ(value, "Tab");
    lumo_binds_psx_set_assist_key(m, 0, 0);
    ASSERT_TRUE(lumo_ini_get(b.file("config.ini").c_str(), "KeyMap", "Rewind", &value));
    EXPECT_EQ(value, "None");
}

// Follows one config through several syncs: matching a pad by GUID, loading its profile, claiming
// it, getting it back under a new instance id, and choosing the name to show.
TEST(BindsFront, SnesPadsAreAssignedClaimedAndNamed) {
    Bindings b("SUPER NINTENDO", 2);
    // The first profile has no dead zone and the second has nothing else, so each fallback can be
    // seen separately.
    write_file(b.file("config.ini"),
               "[GamepadMap]\nControls = DpadUp\n\n[Controller.0300aaaa]\n"
               "Controls = A, B, X, Y, Back, Start, Lb, Rb, L2, R2, L3, R3\nName = Blue Pad\n"
               "[Controller.0300bbbb]\nDeadzone = 140\n");
    b.open();
    LumoModel* m = b.model();
    m->settings.input_source[0] = m->settings.input_source[1] = 2;
    // Differs from the fallback of 10, so the later check shows that loading the profile really
    // replaced it.
    m->settings.deadzone[0] = 55;

    // The first entry has no GUID and must be passed over, although it comes first in the list.
    LumoPadInfo one[] = {pad(0, "Unnamed", ""), pad(5, "Pad Name", "0300aaaa")};
    lumo_binds_snes_sync_pads(m, one, 2);
    EXPECT_STREQ(m->settings.pad_guid[0], "0300aaaa");
    // A claim is the instance id plus one: 5 is stored as 6 here, and 9 as 10 further down. Zero
    // can then mean no claim, even though 0 is itself a possible instance id.
    EXPECT_EQ(m->settings.pad_claim[0], 6);
    EXPECT_EQ(m->settings.deadzone[0], 10); // the profile has none
    EXPECT_STREQ(m->pad_name[0], "Blue Pad");
    EXPECT_STREQ(m->pad_source_text[0][0], "A");
    EXPECT_STREQ(m->settings.pad_guid[1], ""); // the one pad is claimed
    // Loading a pad's profile also rewrites the player's live mapping in [GamepadMap], which held
    // just "DpadUp" before the sync.
    std::string controls;
    lumo_ini_get(b.file("config.ini").c_str(), "GamepadMap", "Controls", &controls);
    EXPECT_EQ(controls, "A, B, X, Y, Back, Start, Lb, Rb, L2, R2, L3, R3");

    // The pad comes back under another instance id; a second player on the same GUID waits.
    lumo_set_input_source(m, 1, 2, 77, "Twin", "0300aaaa");
    // Starts the second player without a claim, so the zero checked after the sync shows that the
    // pad went to the first player alone.
    m->settings.pad_claim[1] = 0;
    LumoPadInfo again[] = {pad(9, "Pad Name", "0300aaaa")};
    lumo_binds_snes_sync_pads(m, again, 1);
    // The old claim, 6, matches no listed pad, so the player is matched again by GUID and claims 9
    // + 1.
    EXPECT_EQ(m->settings.pad_claim[0], 10);
    EXPECT_EQ(m->pad_instance[0], 9);
    EXPECT_EQ(m->settings.pad_claim[1], 0);
    // Names are looked up by GUID, claim or not, so the profile's name replaces "Twin" even for
    // the player who is waiting.
    EXPECT_STREQ(m->pad_name[1], "Blue Pad");
    // A claim that a listed pad holds stays.
    lumo_binds_snes_sync_pads(m, again, 1);
    EXPECT_EQ(m->settings.pad_claim[0], 10);
    // Without pads only the names step runs.
    lumo_binds_snes_sync_pads(m, nullptr, 0);
    EXPECT_EQ(m->settings.pad_claim[0], 10);

    // A profile without a name leaves the listed one; the dead zone is clamped.
    lumo_set_input_source(m, 1, 2, 4, "Gamepad", "0300bbbb");
    lumo_binds_snes_apply_pad_profile(m, 2);
    EXPECT_EQ(m->settings.deadzone[1], 100);
    LumoPadInfo other[] = {pad(4, "Red Pad", "0300bbbb")};
    lumo_binds_snes_sync_pads(m, other, 1);
    EXPECT_STREQ(m->pad_name[1], "Red Pad");
}

// Takes one pad profile through save, rename and delete. The value string is reused, but each
// expected text differs from the one before it, so a read that found nothing would fail its
// comparison.
TEST(BindsFront, SnesPadProfilesAreKeptInConfig) {
    Bindings b("SUPER NINTENDO", 2);
    b.open();
    LumoModel* m = b.model();
    // A raw line break in the name would split its line in the file. The exact section text
    // compared after the delete leaves no room for such a stray line.
    lumo_set_input_source(m, 0, 2, 1, "Line\nBreak", "0300cccc");
    m->settings.deadzone[0] = 130;
    // Button 1 on input 4 is "B", which that input already has by default, so the saved list
    // equals the default one. Input 4 is the seventh entry there, because the file puts Back and
    // Start ahead of the letter buttons.
    lumo_binds_set_pad_source(m, 1, 4, 1, 1, 0);
    lumo_binds_snes_save_pad_profile(m, 1);
    // Follows the save, so the name read below is the one chosen here, and NameCustom marks it as
    // the user's own.
    lumo_binds_snes_rename_pad(m, 1, "Mine");
    const std::string path = b.file("config.ini");
    std::string value;
    lumo_ini_get(path.c_str(), "Controller.0300cccc", "Controls", &value);
    EXPECT_EQ(value, "DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, Y, X, Lb, Rb");
    lumo_ini_get(path.c_str(), "Controller.0300cccc", "Deadzone", &value);
    EXPECT_EQ(value, "100");
    lumo_ini_get(path.c_str(), "Controller.0300cccc", "Name", &value);
    EXPECT_EQ(value, "Mine");
    lumo_ini_get(path.c_str(), "Controller.0300cccc", "NameCustom", &value);
    EXPECT_EQ(value, "1");
    // Deleting keeps the section and its keys but empties the values and sets NameCustom to 0.
    lumo_binds_snes_delete_pad_profile(m, 1);
    EXPECT_NE(read_file(path).find("[Controller.0300cccc]\nControls = \nDeadzone = \nName = \n"
                                   "NameCustom = 0\n"),
              std::string::npos)
        << read_file(path);
    lumo_binds_reset_player(m, 1);
    lumo_ini_get(path.c_str(), "GamepadMap", "Controls", &value);
    EXPECT_EQ(value, "DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, Y, X, Lb, Rb");
}

// Follows the pads through input.ini, which remembers known pads, their names and their dead zones
// by GUID. Unlike the SNES sync, this one may give the same pad to two players.
TEST(BindsFront, PlayStationPadsFollowTheStore) {
    Bindings b("PLAYSTATION", 2);
    b.open();
    LumoModel* m = b.model();
    m->settings.input_source[0] = m->settings.input_source[1] = 2;
    LumoPadInfo pads[] = {pad(3, "Pad A", "0300aaaa")};
    lumo_binds_psx_sync_pads(m, pads, 1);
    // All pads held: the second player still gets the first one listed.
    EXPECT_STREQ(m->settings.pad_guid[0], "0300aaaa");
    EXPECT_STREQ(m->settings.pad_guid[1], "0300aaaa");
    EXPECT_EQ(m->pad_instance[1], 3);

    // The device now reports another name. No custom name is stored yet, so the sync takes the new
    // one into both the model and the [gamepads] section.
    std::snprintf(pads[0].name, sizeof pads[0].name, "Pad A2");
    lumo_binds_psx_sync_pads(m, pads, 1);
    EXPECT_STREQ(m->pad_name[0], "Pad A2");
    const std::string store = b.file("input.ini");
    EXPECT_NE(read_file(store).find("[gamepads]\n0300aaaa = Pad A2\n"), std::string::npos);

    m->settings.deadzone[0] = m->settings.deadzone[1] = 33; // both hold the pad
    // After this the stored name counts as custom, so storing the pad list, which still says "Pad
    // A2", must not overwrite it.
    lumo_binds_psx_rename_pad(m, 1, "Chosen");
    lumo_binds_psx_store_pads(m, pads, 1);
    EXPECT_TRUE(lumo_binds_psx_pad_name_custom("0300aaaa"));
    EXPECT_STREQ(m->pad_name[0], "Chosen");
    EXPECT_EQ(pad_binds_deadzone(&g_psx_pad_spec, store.c_str(), "0300aaaa"), 33);
    // A pad that is gone shows the stored name and no instance.
    lumo_binds_psx_sync_pads(m, nullptr, 0);
    EXPECT_EQ(m->pad_instance[0], 0);
    EXPECT_STREQ(m->pad_name[1], "Chosen");
    // Two players hold the pad, but it is one GUID and therefore one known pad.
    EXPECT_EQ(lumo_binds_psx_known_pad_count(), 1);

    // Without pads, a player is given a known pad no one else holds.
    pad_binds_note_device(&g_psx_pad_spec, store.c_str(), "0300bbbb", "Known", -1);
    // Keeps player 2 on a pad source but takes the pad away, so the sync has to choose. Player 1
    // still holds 0300aaaa, which leaves 0300bbbb.
    lumo_set_input_source(m, 1, 2, 0, nullptr, nullptr);
    lumo_binds_psx_sync_pads(m, nullptr, 0);
    EXPECT_STREQ(m->settings.pad_guid[1], "0300bbbb");
    EXPECT_STREQ(m->pad_name[1], "Known");
    // A short GUID without a name shows the whole GUID.
    pad_binds_forget(&g_psx_pad_spec, store.c_str(), "0300aaaa");
    // With both earlier pads forgotten, "abc" is the one known pad left, so player 1 is bound to
    // get it.
    pad_binds_forget(&g_psx_pad_spec, store.c_str(), "0300bbbb");
    pad_binds_note_device(&g_psx_pad_spec, store.c_str(), "abc", "", -1);
    lumo_set_input_source(m, 0, 2, 0, nullptr, nullptr);
    lumo_binds_psx_sync_pads(m, nullptr, 0);
    EXPECT_STREQ(m->settings.pad_guid[0], "abc");
    EXPECT_STREQ(m->pad_name[0], "Controller abc");
    lumo_binds_psx_apply_pad_profile(m, 1);
    // The 33 set earlier gives way to 10, the value the SNES test also gets for a profile without
    // a dead zone.
    EXPECT_EQ(m->settings.deadzone[1], 10);
}

// Players 1 and 3 share a pad and player 2 has another. Deleting the shared profile through player
// 1 must also move player 3 to source 1, the keyboard, and leave player 2 on source 2.
TEST(BindsFront, DeletingASharedPadProfileMovesItsPlayersToTheKeyboard) {
    for (const char* system : {"PLAYSTATION", "NINTENDO 64"}) {
        Bindings b(system, 8, [](LumoHostDesc& d) { d.port_count = 4; });
        b.open();
        LumoModel* m = b.model();
        lumo_set_input_source(m, 0, 2, 1, "Shared", "0300aaaa");
        lumo_set_input_source(m, 1, 2, 2, "Other", "0300bbbb");
        lumo_set_input_source(m, 2, 2, 1, "Shared", "0300aaaa");
        if (std::strcmp(system, "PLAYSTATION") == 0)
            lumo_binds_psx_save_pad_profile(m, 1);
        else
            lumo_binds_n64_save_pad_profile(m, 1);
        // Proves the save wrote something; otherwise the final check that the GUID is absent would
        // pass on an empty store.
        EXPECT_NE(read_file(b.file("input.ini")).find("[mapping.0300aaaa]"), std::string::npos);
        if (std::strcmp(system, "PLAYSTATION") == 0)
            lumo_binds_psx_delete_pad_profile(m, 1);
        else
            lumo_binds_n64_delete_pad_profile(m, 1);
        EXPECT_EQ(m->settings.input_source[0], 1) << system;
        EXPECT_EQ(m->settings.input_source[2], 1) << system;
        EXPECT_EQ(m->settings.input_source[1], 2) << system;
        // Looks for the bare GUID and not the section title, so a leftover line in [gamepads]
        // would be caught too.
        EXPECT_EQ(read_file(b.file("input.ini")).find("0300aaaa"), std::string::npos) << system;
    }
}

TEST(BindsFront, N64PadBindingsReachBothFiles) {
    Bindings b("NINTENDO 64", 2);
    b.open();
    LumoModel* m = b.model();
    lumo_set_input_source(m, 0, 2, 1, "Pad", "0300aaaa");
    // input.cfg carries the direction in the type word: axis 3 with sign -1 is written "axis-:3",
    // while the model shows "righty-".
    lumo_binds_set_pad_source(m, 1, 10, 2, 3, -1);
    EXPECT_STREQ(m->pad_source_text[0][10], "righty-");
    EXPECT_NE(read_file(b.file("input.cfg")).find("pad.C_UP.0=axis-:3\n"), std::string::npos);
    lumo_binds_set_pad_source(m, 1, 0, 1, 2, 0);
    EXPECT_NE(read_file(b.file("input.cfg")).find("pad.A.0=button:2\n"), std::string::npos);
    lumo_binds_reset_player(m, 1);
    EXPECT_NE(read_file(b.file("input.cfg")).find("pad.A.0=button:0\n"), std::string::npos);
    EXPECT_STREQ(m->pad_source_text[0][0], "a");
    // The N64 has one set of keys, written with suffix .0 whichever player is passed: 2 here, 8 in
    // the dispatch table. That is why clearing it through player 2 changes player 1's text, which
    // reads as a dash and not "(unbound)".
    lumo_binds_set_key(m, 2, 0, 0);
    EXPECT_NE(read_file(b.file("input.cfg")).find("kb.A.0=none\n"), std::string::npos);
    EXPECT_STREQ(m->key_text[0][0], "\u2014");
}

// Feeds malformed and oversized files to several consoles and then calls the operations with
// values out of range. Apart from the text lengths, a console passes by getting through without a
// crash.
TEST(BindsFront, BadFilesNeverBreakTheStores) {
    // Mixes unknown sections and keys, duplicates, numbers too large for an int, a 600-character
    // section name, a line with no key, and a carriage return.
    std::string junk;
    while (junk.size() < 2048)
        junk += "[player0]\na = X\n[player9]\ncross = Z\n[player1]\ncross = NoSuch, Key, More\n"
                "up = Up\nup = Down\nkey.Up = -99999999999\npad.Up = button:99999999999\n"
                "kb.A.0=key:-5\nkeyboard.up.0=key:99999\n[mapping]\nup = dpdown\n[" +
                std::string(600, 'x') + "\n=\n\r\n";
    for (const char* system : {"PLAYSTATION", "NINTENDO 64", "NINTENDO", "GENESIS", "GAME BOY",
                               "SUPER NINTENDO"}) {
        Bindings b(system, 8);
        for (const char* name : kFiles)
            write_file(b.file(name), junk);
        // The console's own file at 4 MB.
        std::string big;
        // The shift binds tighter than the compare, so the limit is 4 * 1,048,576 = 4,194,304
        // bytes. The result replaces the small junk file just written under the same name.
        while (big.size() < 4u << 20)
            big += junk;
        write_file(b.file(b.bindings_name()), big);
        b.open();
        LumoModel* m = b.model();
        for (int player = 1; player <= 8; ++player)
            for (int input = 0; input < 24; ++input)
                EXPECT_LT(std::strlen(m->key_text[player - 1][input]), 32u);
        // Eighty characters test the cut to the field size. Both syncs below run on each console,
        // including those whose pads the call does not belong to.
        LumoPadInfo pads[] = {pad(1, std::string(80, 'n').c_str(), "0300aaaa")};
        m->settings.input_source[0] = 2;
        lumo_binds_psx_sync_pads(m, pads, 1);
        lumo_binds_snes_sync_pads(m, pads, 1);
        lumo_binds_set_key(m, 1, 0, -7);
        lumo_binds_set_key(m, 1, 0, 1 << 30);
        lumo_binds_set_pad_source(m, 1, 0, 1, -3, 0);
        lumo_binds_reset_player(m, 1);
    }
    // Junk keeps its place as the default layout reads it: duplicates, the last one wins.
    Bindings snes("SUPER NINTENDO");
    write_file(snes.file("keybinds.ini"), "[player1]\nup = W\nup = K\n");
    snes.open();
    EXPECT_STREQ(snes.model()->key_text[0][0], "K");
}

// Changes config.ini behind the model's back between two syncs, each of which must pick up the new
// name.
TEST(BindsFront, PadProfileReadsSeeEditsBetweenFrames) {
    Bindings b("SUPER NINTENDO", 1);
    const std::string config = b.file("config.ini");
    write_file(config, "[Controller.0300aaaa]\nName = First\n");
    b.open();
    LumoModel* m = b.model();
    lumo_set_input_source(m, 0, 2, 1, "Listed", "0300aaaa");
    lumo_binds_snes_sync_pads(m, nullptr, 0);
    EXPECT_STREQ(m->pad_name[0], "First");
    // "First" and "Other" have the same length, so the file's size alone need not give this edit
    // away.
    lumo_ini_set(config.c_str(), "Controller.0300aaaa", "Name", "Other"); // a new file in place
    lumo_binds_snes_sync_pads(m, nullptr, 0);
    EXPECT_STREQ(m->pad_name[0], "Other");
    write_file(config, "[Controller.0300aaaa]\nName = Edited by hand\n"); // same file, new size
    lumo_binds_snes_sync_pads(m, nullptr, 0);
    EXPECT_STREQ(m->pad_name[0], "Edited by hand");
}
