/*
 * Loads settings from small files written to a scratch folder, then checks what a load leaves
 * behind: the text on standard error, the values in g_config, and the commands that key and pad
 * lookups return. The larger tests are tables whose rows hold the input, the exact messages and a
 * check to run afterwards. Settings and bindings are process-wide, so a check has to run after its
 * own load and before the next one. Other tests fill the binding tables directly to reach their
 * growth and limits. The last test changes the built-in default keys, which outlive a load, and so
 * has to put them back.
 */
#include "host/config.h"

#include "host/command_table.h"
#include "host/title_descriptor.h"
#include "platform/sdl3_compat.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <unistd.h>

namespace {

// Keys without a character are their SDL scancode with this mask set, while keys such as 'w' or
// '\r' are passed as the plain character.
constexpr u32 kMask = kSdlKeyScancodeMask;
constexpr u32 F(int n) { return kMask | static_cast<u32>(57 + n); } // F1 = scancode 58
constexpr u32 kUp = kMask | 82, kKeypadPlus = kMask | 87, kKeypadMinus = kMask | 86;
constexpr u32 kLShift = kMask | 225, kRShift = kMask | 229;
// These are the left-hand modifiers, but a binding accepts either side: LookupsWithModifiers finds
// Shift+t with the right Shift held.
constexpr u16 kShift = kSdlKmodLShift, kCtrl = kSdlKmodLCtrl, kAlt = kSdlKmodLAlt;

// Pad buttons by SDL number; slot = player * 17 + button.
constexpr int kPadA = 0, kPadB = 1, kPadBack = 4, kPadGuide = 5, kPadStart = 6, kPadDpadUp = 11;
// The result is what config_joypad_lookup takes as its first argument, for example slot(1, kPadA)
// = 17 and slot(2, kPadDpadUp) = 45.
int slot(int player, int button) { return player * kPadButtons + button; }

using Files = std::map<std::string, std::string>;

// Writes the files into a scratch working folder and loads the settings from there; the
// reader's messages come back.
class ConfigDir {
  public:
    // Creates the parent folder first, so that names like "cfg/other.ini" can be written. A bare
    // name has an empty parent path, which names no folder, so "." stands in for it.
    void write(const Files& files) {
        for (const auto& [name, text] : files) {
            std::filesystem::create_directories(std::filesystem::path(name).parent_path().empty()
                                                    ? "."
                                                    : std::filesystem::path(name).parent_path());
            write_file(name, text);
        }
    }
    // A null path makes the reader look for config.ini in the working folder. The capture
    // surrounds just the load, so the returned text can be compared whole.
    std::string load(const char* path = nullptr) {
        testing::internal::CaptureStderr();
        config_load(path);
        return testing::internal::GetCapturedStderr();
    }

  private:
    // The relative names in write() and load() resolve against this folder, so it has to live as
    // long as a test still loads or reloads from it.
    WorkingTempDir dir_;
};

// The folder object is gone when this returns. Callers can then check just the global settings and
// bindings; a test that reloads needs a ConfigDir of its own.
std::string load_files(const Files& files, const char* path = nullptr) {
    ConfigDir dir;
    dir.write(files);
    return dir.load(path);
}

// One row of the reader table. The messages are compared exactly, so an unexpected extra warning
// fails the row just as a missing one does.
struct ReaderCase {
    const char* name;
    Files files;
    const char* messages; // the whole of standard error
    // Takes no arguments because it reads the global state, which the next row's load replaces.
    std::function<void()> check;
};

// The rows share one process, so they also show that a load starts again from the built-in values:
// the second table row below sets AudioFreq to 32000, and the row after the refusals reads Volume
// as 100 although the refusals left it at 0.
TEST(ConfigReader, ValuesRefusalsSectionsAndIncludes) {
    const ReaderCase cases[] = {
        {"no file: built-in values, default keys and pads for two players",
         {},
         "Warning: Unable to read config file config.ini\n",
         [] {
             EXPECT_EQ(g_config.AudioFreq, 32040);
             EXPECT_EQ(g_config.AudioSamples, 512);
             EXPECT_EQ(g_config.Volume, 100);
             EXPECT_EQ(g_config.VSync, 1);
             EXPECT_EQ(g_config.Mode7Scale, 8u);
             EXPECT_EQ(g_config.GamepadDeadzone, 3277);
             EXPECT_EQ(g_config.CoverageCapture, -1);
             EXPECT_EQ(g_config.SourceP[0], 1);
             EXPECT_EQ(g_config.EnableGamepad[1], 1);
             EXPECT_EQ(g_config.EnableGamepad[2], 0);
             EXPECT_EQ(g_config.Shader, nullptr);
             // A command number is the first number of its row plus the position in the row. Load
             // starts at 25, so F1 gives 25, F2 gives 26 and F5 gives 29.
             EXPECT_EQ(config_key_lookup(F(1), 0), 25);
             EXPECT_EQ(config_key_lookup(F(10), kShift), 54);
             EXPECT_EQ(config_key_lookup('\r', kAlt), 65);
             EXPECT_EQ(config_key_lookup('\t', 0), 69);
             EXPECT_EQ(config_key_lookup('w', kAlt), 74);
             EXPECT_EQ(config_key_lookup(kUp, kCtrl), 0) << "WindowBigger has no built-in key";
             EXPECT_EQ(config_joypad_lookup(slot(0, kPadDpadUp), 1u << kPadDpadUp), 1);
             // Player two's controls start at 13, twelve after player one's 1. The offset 7 is the
             // eighth control of the row, so the result is 20.
             EXPECT_EQ(config_joypad_lookup(slot(1, kPadA), 1u << kPadA), 13 + 7);
             // The third pad has no default map, so its buttons give 0 until the file has a row
             // such as ControlsP3.
             EXPECT_EQ(config_joypad_lookup(slot(2, kPadA), 1u << kPadA), 0);
         }},
        {"the default text reads without a message and binds its keys",
         {{"config.ini", host_default_config_text()}},
         "",
         [] {
             // The default text and the built-in values are separate sources: the text sets 32000
             // here, while a missing file leaves 32040.
             EXPECT_EQ(g_config.AudioFreq, 32000);
             EXPECT_EQ(g_config.NoSpriteLimits, 1);
             EXPECT_EQ(g_config.WindowScale, 3);
             EXPECT_EQ(config_key_lookup(kUp, kCtrl), 70);
             // Scancode 81 is the Down arrow, the partner of the Up arrow above.
             EXPECT_EQ(config_key_lookup(kMask | 81, kCtrl), 71);
             EXPECT_EQ(config_key_lookup(kKeypadPlus, 0), kCmdVolumeUp);
             EXPECT_EQ(config_key_lookup(F(11), 0), kCmdSaveStateMenu);
             EXPECT_EQ(config_joypad_lookup(slot(0, kPadB), 1u << kPadB), 1 + 6) << "A on B";
         }},
        {"values and refusals",
         {{"config.ini", "[Graphics]\n"
                         "Mode7Scale = 0\nMode7Scale = 65\nMode7Scale = 8x\nMode7Scale = 12\n"
                         "Mode7Supersample = 4\nMode7Supersample = 5\n"
                         "DisplayAspect = squarepixels\nOutputMethod = 2\n"
                         "WindowSize = 1280x720\nWindowSize = 640\n"
                         "Renderer = abcdefghijklmnopqrstuvwxyz0123456789\n"
                         "Shader = shaders/crt.glslp # after the hash\n"
                         "VSync = adaptive\nNewRenderer = maybe\n"
                         "[Sound]\nVolume = -3\nAudioFreq = 70000\n"
                         "[General]\nAutosave = true\nRunAhead = 2\n"
                         "[Controller]\nSourceP3 = 5\nSourceP2 = 2\nSourceP9 = 1\nGuidP4 = abc\n"
                         "[GamepadMap]\nEnableGamepad9 = true\nEnableGamepad3 = yes\n"
                         "GamepadDeadzone = 10000\n"
                         "[Diagnostics]\nCoverageCapture = on\nExposeCoverageMod = 2\n"}},
         "config.ini:2: Can't parse 'Mode7Scale'\n"
         "config.ini:3: Can't parse 'Mode7Scale'\n"
         "config.ini:4: Can't parse 'Mode7Scale'\n"
         "config.ini:7: Can't parse 'Mode7Supersample'\n"
         "config.ini:11: Can't parse 'WindowSize'\n"
         "config.ini:15: Can't parse 'NewRenderer'\n"
         "config.ini:23: Can't parse 'SourceP3'\n"
         "config.ini:28: Can't parse 'EnableGamepad9'\n"
         "config.ini:33: Can't parse 'ExposeCoverageMod'\n",
         [] {
             // The values 0, 65 and 8x are each refused and leave the setting as it was, and
             // reading goes on, so the later 12 takes effect. In the same way the refused 5 for
             // Mode7Supersample leaves the 4 from the line before.
             EXPECT_EQ(g_config.Mode7Scale, 12u);
             EXPECT_EQ(g_config.Mode7Supersample, 4u);
             EXPECT_EQ(g_config.DisplayAspect, 1);
             EXPECT_EQ(g_config.OutputMethod, 0) << "only the names select a method";
             EXPECT_EQ(g_config.WindowWidth, 640) << "a second line replaces both numbers";
             EXPECT_EQ(g_config.WindowHeight, 0);
             // The 36 characters are cut to 31 without a message.
             EXPECT_STREQ(g_config.Renderer, "abcdefghijklmnopqrstuvwxyz01234");
             // The hash, the text after it and the space in front of it are not part of the value.
             EXPECT_STREQ(g_config.Shader, "shaders/crt.glslp");
             EXPECT_EQ(g_config.VSync, 2);
             EXPECT_EQ(g_config.NewRenderer, 1);
             // A negative volume is raised to 0 without a message, where an out-of-range
             // Mode7Scale is refused.
             EXPECT_EQ(g_config.Volume, 0);
             // 70000 - 65536 = 4464 is what remains, and no message is printed.
             EXPECT_EQ(g_config.AudioFreq, static_cast<u16>(70000)) << "kept in 16 bits";
             EXPECT_EQ(g_config.Autosave, 0) << "a word reads as 0";
             EXPECT_EQ(g_config.RunAhead, 2);
             EXPECT_EQ(g_config.SourceP[1], 2);
             // SourceP3 = 5 is refused, so the value stays 0 and the player does not count as
             // given below. SourceP9 is different: it is ignored without a message.
             EXPECT_EQ(g_config.SourceP[2], 0);
             EXPECT_TRUE(config_source_given(1));
             EXPECT_FALSE(config_source_given(2));
             EXPECT_FALSE(config_source_given(8));
             EXPECT_STREQ(g_config.GuidP[3], "abc");
             EXPECT_EQ(g_config.EnableGamepad[2], 1);
             // The 10000 in the file is not kept. The load ends with the built-in 3277, and the
             // flag checked next tells the host that this replacement took place.
             EXPECT_EQ(g_config.GamepadDeadzone, 3277);
             EXPECT_TRUE(config_deadzone_migrated());
             EXPECT_EQ(g_config.CoverageCapture, 1);
         }},
        {"sections: unknown, [Features], per-device and the older names",
         {{"config.ini", "Volume = 1\n[Bogus]\nVolume = 2\n[Features]\nAnything = 1\n"
                         "[Controller.03000000]\nWhatever = 1\n[Controller]\nOther = 1\n"
                         "[Sound]\nno equals sign\nVolume = 250\n"
                         "[Video]\nFrameBlend = 1\nVsync = 0\nLinearFilter = 1\nOther = x\n"
                         "[Emulation]\nRunAhead = 3\nRenderer = software\n"
                         "[Netplay]\nPlayerName = Pat\nColour = red\n"}},
         "config.ini:1: Expecting [section]\n"
         "config.ini:2: Invalid .ini section [Bogus]\n"
         "config.ini:5: Can't parse 'Anything'\n"
         "config.ini:11: Expecting 'key=value'\n"
         "config.ini:23: Can't parse 'Colour'\n",
         [] {
             // Three lines try to change the volume. The first stands before any section and is
             // refused, the second is skipped along with [Bogus], whose header alone is reported,
             // and the 250 under [Sound] ends as 100.
             EXPECT_EQ(g_config.Volume, 100);
             EXPECT_EQ(g_config.FrameBlend, 1);
             EXPECT_EQ(g_config.VSync, 0);
             // [Video] is read under its older names: LinearFilter sets LinearFiltering and Vsync
             // sets VSync. Its unknown key Other passes without a message, while unknown keys in
             // [Features] and [Netplay] are reported.
             EXPECT_EQ(g_config.LinearFiltering, 1);
             EXPECT_EQ(g_config.RunAhead, 3);
             EXPECT_STREQ(g_config.Renderer, "software");
             EXPECT_STREQ(g_config.PlayerName, "Pat");
         }},
        {"CRLF lines and a hash inside a value",
         {{"config.ini", "[Sound]\r\nVolume = 40\r\nAudioSamples = 1024 # device buffer\r\n"}},
         "",
         [] {
             // The carriage return must not become part of the value, the section name or the
             // message text; the expected output is empty.
             EXPECT_EQ(g_config.Volume, 40);
             EXPECT_EQ(g_config.AudioSamples, 1024);
         }},
        {"config.local.ini replaces one key only",
         {{"config.ini", "[Sound]\nVolume = 70\nAudioFreq = 48000\n"},
          {"config.local.ini", "[Sound]\nVolume = 40\n"}},
         "",
         [] {
             // config.local.ini is applied over config.ini key by key, so the AudioFreq it does
             // not name survives.
             EXPECT_EQ(g_config.Volume, 40);
             EXPECT_EQ(g_config.AudioFreq, 48000);
         }},
        {"includes are relative to the including file and keep the section",
         {{"cfg/config.ini", "[Sound]\n!include other.ini\nAudioFreq = 22050\n"
                             "!include \"with space.ini\"\n!include missing.ini\n"},
          {"cfg/other.ini", "Volume = 5\n[Graphics]\nFullscreen = 2\n"},
          {"cfg/with space.ini", "[General]\nRunAhead = 4\n"},
          {"other.ini", "[Sound]\nVolume = 99\n"}},
         "cfg/other.ini:1: Expecting [section]\n"
         "Warning: Unable to read cfg/missing.ini\n",
         [] {
             // Section state belongs to each file. Volume = 5 comes before any header in
             // cfg/other.ini and is refused, and the 99 in the other.ini of the working folder is
             // not read, because the name is resolved from cfg.
             EXPECT_EQ(g_config.Volume, 100) << "the included file starts outside any section";
             EXPECT_EQ(g_config.Fullscreen, 2);
             EXPECT_EQ(g_config.AudioFreq, 22050) << "the including file is still in [Sound]";
             // Quotes allow a space in the included name. The missing file after it costs a
             // warning and nothing else.
             EXPECT_EQ(g_config.RunAhead, 4);
         }},
    };
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The include row starts from a file in a subfolder; the others use the default name.
        const char* path = c.files.count("cfg/config.ini") ? "cfg/config.ini" : nullptr;
        // The load has to come before check(), which looks at the state it leaves.
        EXPECT_EQ(load_files(c.files, path), c.messages);
        c.check();
    }
}

TEST(ConfigReader, IncludesNestElevenLevelsBelowTheTopFile) {
    Files files = {{"config.ini", "[Sound]\n!include 1.ini\n"}};
    // Each file sets Volume to its own level before including the next, and nothing sets it again
    // on the way back. The final Volume therefore names the deepest file that was read. Each file
    // needs its own [Sound] header, since an included file starts outside any section.
    for (int level = 1; level <= 12; ++level) {
        std::string text = "[Sound]\nVolume = " + std::to_string(level) + "\n";
        if (level < 12) text += "!include " + std::to_string(level + 1) + ".ini\n";
        files[std::to_string(level) + ".ini"] = text;
    }
    // 12.ini does exist; the warning comes from the nesting limit and has the same wording as for
    // a missing file.
    EXPECT_EQ(load_files(files), "Warning: Unable to read 12.ini\n");
    EXPECT_EQ(g_config.Volume, 11) << "the eleventh level is read, the twelfth is not";
}

struct BindingCase {
    const char* name;
    const char* key_map; // the [KeyMap] lines
    const char* messages;
    std::function<void()> check;
};

TEST(ConfigBindings, KeyListsDuplicatesAndMigrations) {
    const BindingCase cases[] = {
        {"a duplicate keeps the first binding, in either order",
         "Reset = F5\nLoad = F1,F2,F3,F4,F5\n", "Duplicate key: 'F5'\n",
         [] { EXPECT_EQ(config_key_lookup(F(5), 0), 66); }},
        {"the same the other way round", "Load = F1,F2,F3,F4,F5\nReset = F5\n",
         "Duplicate key: 'F5'\n", [] { EXPECT_EQ(config_key_lookup(F(5), 0), 29); }},
        {"SaveStateMenu takes a slot key", "Load = F1,F2\nSaveStateMenu = F1\n", "",
         [] { EXPECT_EQ(config_key_lookup(F(1), 0), kCmdSaveStateMenu); }},
        {"and keeps it against a later slot", "Rewind = F1\nLoad = F1,F2\n", "",
         [] {
             // A slot key gives way to SaveStateMenu and Rewind without a "Duplicate key" message,
             // whichever row comes first. F2 still gets 26, so the lost F1 does not shift the
             // slots after it.
             EXPECT_EQ(config_key_lookup(F(1), 0), kCmdRewind);
             EXPECT_EQ(config_key_lookup(F(2), 0), 26);
         }},
        {"the Null row takes a key away", "Null = F1\nLoad = F1,F2\n", "Duplicate key: 'F1'\n",
         [] {
             // The key is held by a binding whose command is 0, so the lookup reads like an
             // unbound key, yet the later Load row still meets it as a duplicate.
             EXPECT_EQ(config_key_lookup(F(1), 0), 0);
             EXPECT_EQ(config_key_lookup(F(2), 0), 26);
         }},
        {"a row of count 1 binds every entry", "Fullscreen = Alt+Return, F9\nLoad = None\n", "",
         [] {
             // For keys, extra entries of a one-command row all lead to that command. Pad rows
             // differ: there a one-command row takes just the first chord.
             EXPECT_EQ(config_key_lookup('\r', kAlt), 65);
             EXPECT_EQ(config_key_lookup(F(9), 0), 65);
         }},
        {"an empty entry uses up its slot", "Load = , F2\n", "",
         [] {
             // F2 is the second entry, so it gives 25 + 1 = 26. F1 has no command because naming
             // the row in the file replaces the row's default keys.
             EXPECT_EQ(config_key_lookup(F(1), 0), 0);
             EXPECT_EQ(config_key_lookup(F(2), 0), 26);
         }},
        {"None binds nothing and keeps the defaults away", "Save = None\n", "",
         [] { EXPECT_EQ(config_key_lookup(F(1), kShift), 0); }},
        {"a row takes at most its count", "Controls = Up,Down,Left,Right,a,b,c,d,e,f,g,h,i,j\n", "",
         [] {
             // Up is entry 1 and h is entry 12, the last control of a player. The entries i and j
             // are dropped without a message.
             EXPECT_EQ(config_key_lookup('h', 0), 12);
             EXPECT_EQ(config_key_lookup('i', 0), 0);
         }},
        {"modifiers in any order and case, unknown names",
         "Reset = ctrl+ALT+shift+r, Nokey\nPause = (unbound)\n", "Unknown key: 'Nokey'\n",
         [] {
             // An unknown name costs a message and is skipped; the other entry of the row is still
             // bound.
             EXPECT_EQ(config_key_lookup('r', kCtrl | kAlt | kShift), 66);
             // "(unbound)" acts like None: it is not reported as an unknown key, and it keeps the
             // row's default away.
             EXPECT_EQ(config_key_lookup('p', kShift), 0);
         }},
        {"the volume keys move to the keypad", "VolumeUp = Shift+=\nVolumeDown = Shift+-\n", "",
         [] {
             // Shift+= and Shift+- are not bound as written. They are replaced by keypad plus and
             // minus, and the flag records that this happened.
             EXPECT_TRUE(config_volume_keys_migrated());
             EXPECT_EQ(config_key_lookup(kKeypadPlus, 0), kCmdVolumeUp);
             EXPECT_EQ(config_key_lookup(kKeypadMinus, 0), kCmdVolumeDown);
             EXPECT_EQ(config_key_lookup('=', kShift), 0);
         }},
        {"an unknown row is refused", "Teleport = F1\n", "config.ini:2: Can't parse 'Teleport'\n",
         [] { EXPECT_FALSE(config_volume_keys_migrated()); }},
    };
    for (const BindingCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(load_files({{"config.ini", std::string("[KeyMap]\n") + c.key_map}}), c.messages);
        c.check();
    }
}

TEST(ConfigBindings, LookupsWithModifiers) {
    load_files({{"config.ini", "[KeyMap]\nReset = Right Shift\nPause = Shift+Left Shift\n"
                               "Turbo = Shift+t\n"}});
    // Pressing a modifier key reports that same modifier as held, so its own bit must not count
    // against a binding that names the key alone.
    EXPECT_EQ(config_key_lookup(kRShift, kSdlKmodRShift), 66) << "a modifier key alone";
    // For the same reason Shift+Left Shift cannot match: the only Shift held is the key itself.
    EXPECT_EQ(config_key_lookup(kLShift, kSdlKmodLShift), 0);
    EXPECT_EQ(config_key_lookup('t', kSdlKmodRShift), 69) << "either Shift";
    // The held modifiers must match exactly; the extra Ctrl rules out Shift+t.
    EXPECT_EQ(config_key_lookup('t', kSdlKmodLShift | kSdlKmodRCtrl), 0);
    EXPECT_EQ(config_key_lookup('t', 0), 0);
    // 0x200 is 512, the first value that does not fit in nine bits. It has to give 0 and not the
    // command of a key that shares its low bits.
    EXPECT_EQ(config_key_lookup(0x200, 0), 0) << "keycodes past nine bits are never bound";
    EXPECT_EQ(config_key_lookup(kMask | 0x200, 0), 0);
}

TEST(ConfigBindings, PadChordsMostSpecificFirst) {
    EXPECT_EQ(load_files({{"config.ini", "[GamepadMap]\nPause = Back+Start, Start\n"
                                         "Reset = Start\nTurbo = lb + R2\nFullscreen = Bogus\n"
                                         "Screenshot = A+\nControlsP3 = DpadUp\n"}}),
              "Unknown gamepad button: 'Bogus'\nUnknown gamepad button: 'A+'\n");
    const u32 back = 1u << kPadBack, start = 1u << kPadStart;
    // The first argument is the button just pressed and the second is the mask of held buttons,
    // which includes it. Both Back+Start and plain Start fit here; the chord with more buttons
    // wins.
    EXPECT_EQ(config_joypad_lookup(slot(0, kPadStart), back | start), 67) << "the chord first";
    // The file binds plain Start to Reset, and the default controls bind it to 6. The defaults are
    // added after the file's rows, so they are the newer binding.
    EXPECT_EQ(config_joypad_lookup(slot(0, kPadStart), start), 6)
        << "a count-1 row took one chord; the newer of two plain Start bindings comes first";
    EXPECT_EQ(config_joypad_lookup(slot(0, 16), (1u << 9) | (1u << 16)), 69) << "Lb held, R2";
    // Without Lb held the chord does not match, and R2 has no plain binding to fall back on.
    EXPECT_EQ(config_joypad_lookup(slot(0, 16), 1u << 16), 0);
    EXPECT_EQ(config_joypad_lookup(slot(0, kPadDpadUp), 1u << kPadDpadUp), 1) << "default map";
    // The third player's controls start at 81, not right after the second player's.
    EXPECT_EQ(config_joypad_lookup(slot(2, kPadDpadUp), 1u << kPadDpadUp), 81);
    // A slot outside the table, above or below, gives 0 even with all buttons held.
    EXPECT_EQ(config_joypad_lookup(slot(8, 0), ~0u), 0) << "no ninth player";
    EXPECT_EQ(config_joypad_lookup(-1, ~0u), 0);
}

TEST(ConfigBindings, ReloadsReadTheChangedFile) {
    ConfigDir dir;
    dir.write({{"config.ini", "[KeyMap]\nReset = F5\n[GamepadMap]\nReset = Guide\n"
                              "EnableGamepad2 = false\n"}});
    dir.load();
    EXPECT_EQ(config_key_lookup(F(5), 0), 66);
    EXPECT_EQ(config_joypad_lookup(slot(0, kPadGuide), 1u << kPadGuide), 66);
    // The second version holds things a full load would act on: a broken line, an include of a
    // file that does not exist, and changed pad settings. The reloads must pick up just the
    // bindings.
    dir.write({{"config.ini",
                "[Graphics]\nbroken line\n[KeyMap]\nPause = F5\n!include x.ini\n"
                "[GamepadMap]\nPause = Guide\nEnableGamepad2 = true\nGamepadDeadzone = 1\n"},
               {"config.local.ini", "[KeyMap]\nTurbo = F6\n"}});
    testing::internal::CaptureStderr();
    // One capture covers both reloads, so neither of them may print anything.
    config_reload_key_map(nullptr);
    config_reload_gamepad_map(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "no line messages, no includes";
    EXPECT_EQ(config_key_lookup(F(5), 0), 67);
    // F6 comes from config.local.ini, which a reload reads as well.
    EXPECT_EQ(config_key_lookup(F(6), 0), 69);
    EXPECT_EQ(config_key_lookup('r', kCtrl), 66) << "a row no longer named gets its default back";
    EXPECT_EQ(config_joypad_lookup(slot(0, kPadGuide), 1u << kPadGuide), 67);
    // The first load set this to 0 and the file now says true, so a reload that applied the switch
    // would give 1.
    EXPECT_EQ(g_config.EnableGamepad[1], 0) << "the reload leaves the pad switches alone";
    EXPECT_EQ(g_config.GamepadDeadzone, 3277);
}

// Random bytes, a line of 1 MB and ten thousand bindings: every refused line is reported
// once and nothing stops the host.
TEST(ConfigReader, BadInput) {
    std::string noise(65536, '\0');
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    u32 seed = 12345;
    for (char& c : noise) {
        seed = seed * 1103515245 + 12345;
        // Bits 16 to 23 are used because the low bits of such a generator repeat after a short
        // cycle.
        c = static_cast<char>(seed >> 16);
    }
    // The messages are not compared; it is enough that the load returns.
    load_files({{"config.ini", noise}});

    const std::string long_line = "[Sound]\n" + std::string(1 << 20, 'k') + " = 1\n";
    const std::string messages = load_files({{"config.ini", long_line}});
    // The message repeats the whole key of 1048576 characters, with no shortening.
    EXPECT_EQ(messages, "config.ini:2: Can't parse '" + std::string(1 << 20, 'k') + "'\n");

    // The first a is bound to the Null command and each later one is a duplicate, so 10240 entries
    // give 10239 messages.
    std::string many = "[KeyMap]\nNull = ";
    for (int i = 0; i < kMaxKeyBindings; ++i)
        many += i ? ",a" : "a";
    many += "\n";
    const std::string duplicates = load_files({{"config.ini", many}});
    size_t count = 0;
    // Each search starts one character past the start of the last match, so no message is counted
    // twice.
    for (size_t at = 0; (at = duplicates.find("Duplicate key: 'a'\n", at)) != std::string::npos;
         ++at)
        ++count;
    EXPECT_EQ(count, static_cast<size_t>(kMaxKeyBindings - 1));
    EXPECT_EQ(config_key_lookup('a', 0), 0);
}

TEST(ConfigBindings, ChainsSurviveTheTableGrowing) {
    // No file is loaded here, so the bindings of earlier tests have to be cleared first.
    config_reset();
    // Covers the nine-bit range, 1 to 511. The command key % 100 + 1 lies between 1 and 100, for
    // example 12 for key 511, so it cannot be confused with the 0 of a failed lookup.
    for (u16 key = 1; key < 512; ++key)
        ASSERT_TRUE(config_add_key_binding(key, static_cast<u16>(key % 100 + 1)));
    // A separate loop, so that the earliest keys are looked up after the table has grown to its
    // final size.
    for (u16 key = 1; key < 512; ++key)
        ASSERT_EQ(config_key_lookup(key, 0), key % 100 + 1) << key;
}

TEST(ConfigBindingsDeathTest, TooManyKeysOnlyPastTheLimit) {
    // The block runs in a child process, so its exit and its full table do not reach the other
    // tests. The exit codes separate the outcomes: 3 if a key is refused too early, 0 if the one
    // past the limit is accepted, and the expected 1 from the error itself.
    EXPECT_EXIT(
        {
            config_reset();
            for (int key = 1; key <= kMaxKeyBindings; ++key)
                if (!config_add_key_binding(static_cast<u16>(key), 1)) std::exit(3);
            std::fprintf(stderr, "all %d held\n", kMaxKeyBindings);
            config_add_key_binding(static_cast<u16>(kMaxKeyBindings + 1), 1);
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "all 10240 held\n.*Error: Too many keys\n");
    // The remainder keeps the slot number in range however many bindings are added, so the limit
    // being tested is the number of bindings.
    EXPECT_EXIT(
        {
            config_reset();
            for (int i = 0; i < kMaxPadBindings; ++i)
                config_add_joypad_binding(i % (kConfigPlayers * kPadButtons), 0, 1);
            std::fprintf(stderr, "all %d held\n", kMaxPadBindings);
            config_add_joypad_binding(0, 0, 1);
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "all 1024 held\n.*Error: Too many joypad keys\n");
}

// Last: the key variant stays on for the rest of the process.
TEST(ConfigBindings, KeyVariantAndLauncherKey) {
    TitleDescriptor title;
    title.key_variant = 1;
    // The text depends on g_title, which is put back as soon as the text has been made, because it
    // points at a local object.
    const TitleDescriptor* saved = g_title;
    g_title = &title;
    const std::string text = host_default_config_text();
    g_title = saved;
    // SaveStateMenu and Rewind take F7 and F8, so the seventh and eighth Load slots move to F11
    // and F12.
    EXPECT_NE(text.find("SaveStateMenu = F7\nRewind = F8\nLoad = F1,F2,F3,F4,F5,F6,F11,F12,F9,F10\n"
                        "Save = Shift+F1"),
              std::string::npos);
    EXPECT_EQ(text.find("F11\nRewind = F12"), std::string::npos);

    // These calls change the default keys and have to come before the load that applies them.
    config_use_key_variant();
    config_default_open_launcher_key();
    load_files({{"config.ini", "[KeyMap]\nLoad = F1,F2,F3,F4,F5,F6,F7,F8\n"}});
    // The file still lists F7 and F8 for slots 7 and 8. Their commands, 25 + 6 = 31 and 25 + 7 =
    // 32, are moved to F11 and F12, which leaves F7 and F8 free for the two commands checked
    // below.
    EXPECT_EQ(config_key_lookup(F(11), 0), 31) << "F7 for slot 7 becomes F11";
    EXPECT_EQ(config_key_lookup(F(12), 0), 32);
    EXPECT_EQ(config_key_lookup(F(7), 0), kCmdSaveStateMenu) << "its built-in key";
    EXPECT_EQ(config_key_lookup(F(8), 0), kCmdRewind);
    EXPECT_EQ(config_key_lookup('l', kCtrl), kCmdOpenLauncher);
    // Back to the standard defaults for the other tests.
    for (int i = 0; i < 2; ++i)
        hotkey_set_default_key(31 + i, static_cast<u16>(kPackScancode | (64 + i)));
    // With F1 at scancode 58, 68 is F11 and 69 is F12. The loop above gave slots 7 and 8 the
    // scancodes 64 and 65, F7 and F8.
    hotkey_set_default_key(kCmdSaveStateMenu, kPackScancode | 68);
    hotkey_set_default_key(kCmdRewind, kPackScancode | 69);
    // 0 means that the launcher command has no default key.
    hotkey_set_default_key(kCmdOpenLauncher, 0);
}

} // namespace
