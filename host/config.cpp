/*
 * Reads the INI settings into g_config and builds the two tables that turn keys and pad buttons
 * into command ids. config_load resets everything, reads the main file and then config.local.ini,
 * and fills in defaults last, for the key rows and players that neither file gave.
 * config_read_file splits the lines and config_handle_key passes each pair to the handler of its
 * section. The reload functions rebuild one table from its own section and leave the other table
 * alone. The title's switches, such as config_use_key_variant, have to be set before loading
 * because parsing and the defaults consult them.
 */
#include "host/config.h"

#include "host/command_table.h"
#include "host/title_descriptor.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/sdl3_compat.h"
#include "runtime/host_link.h"
#include "services/text.h"
#include "services/text_heap.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

HostConfig g_config;
u8 g_settings_changed = 0;

namespace {

constexpr int kKeyBuckets = 255;
constexpr int kKeyGrowth = 256;
constexpr int kPadGrowth = 64;
constexpr int kPadSlots = kConfigPlayers * kPadButtons;

// Entries link by index and not by pointer, because the array moves when it grows. Counting from 1
// lets zeroed heads mean empty chains.
struct KeyBinding {
    u16 key;
    u16 command;
    u16 next; // 1-based; 0 ends the chain
};

// One pad binding, kept in the chain of its trigger button; mask holds the other buttons that must
// be down.
struct PadBinding {
    u32 mask;
    u16 command;
    u16 next;
};

struct Bindings {
    u16 key_heads[kKeyBuckets];
    KeyBinding* keys;
    int key_count, key_capacity;
    // One chain for each player and trigger button, at player * kPadButtons + button.
    u16 pad_heads[kPadSlots];
    PadBinding* pads;
    int pad_count, pad_capacity;
    // A row marked here gets no default keys, even when none of its entries could be bound. That
    // is how `Turbo = None` leaves the command without a key.
    bool row_given[kHotkeyRowCount];
    u32 players_given; // bit p: the per-player [GamepadMap] row of player p was read
};

Bindings g_bind;
// Tells a source written in the file from the default, which may be the same number.
bool g_source_given[kConfigPlayers];
int g_players = 2;
bool g_key_variant = false;
bool g_volume_migrated = false;
bool g_deadzone_migrated = false;
bool g_rewind_rows = false;

const char kDefaultConfigText[] =
    "[General]\n"
    "# Automatically save state on quit and reload on start\n"
    "Autosave = 0\n"
    "\n"
    "# Disable the SDL_Delay that happens each frame (slightly better\n"
    "# perf if your display is set to exactly 60hz)\n"
    "DisableFrameDelay = 0\n"
    "\n"
    "[Graphics]\n"
    "# Window size (Auto or WidthxHeight)\n"
    "WindowSize = Auto\n"
    "\n"
    "# Fullscreen mode (0=windowed, 1=desktop fullscreen, 2=fullscreen w/mode change)\n"
    "Fullscreen = 0\n"
    "\n"
    "# Window scale (1=100%, 2=200%, 3=300%, etc.)\n"
    "WindowScale = 3\n"
    "\n"
    "# Use the optimized SNES PPU implementation\n"
    "NewRenderer = 1\n"
    "\n"
    "# Don't keep the aspect ratio\n"
    "IgnoreAspectRatio = 0\n"
    "\n"
    "# Remove the sprite limits per scan line\n"
    "NoSpriteLimits = 1\n"
    "\n"
    "[Sound]\n"
    "EnableAudio = 1\n"
    "# 0..100; VolumeUp / VolumeDown move it in 5% steps and show a bar.\n"
    "Volume = 100\n"
    "AudioFreq = 32000\n"
    "AudioChannels = 2\n"
    "AudioSamples = 512\n"
    "\n"
    "[KeyMap]\n"
    "# This section is for system-level shortcuts (save/load state,\n"
    "# fullscreen, pause, etc.). The 12 SNES controller buttons live\n"
    "# in keybinds.ini next to the executable.\n"
    "Fullscreen = Alt+Return\n"
    "Reset = Ctrl+r\n"
    "Pause = Shift+p\n"
    "PauseDimmed = p\n"
    "Turbo = Tab\n"
    "WindowBigger = Ctrl+Up\n"
    "WindowSmaller = Ctrl+Down\n"
    "VolumeUp = Keypad +\n"
    "VolumeDown = Keypad -\n"
    "DisplayPerf = f\n"
    "ToggleRenderer = r\n"
    "SaveStateMenu = F11\n"
    "Rewind = F12\n"
    "Load =      F1,     F2,     F3,     F4,     F5,     F6,     F7,     F8,     F9,     F10\n"
    "Save = Shift+F1,Shift+F2,Shift+F3,Shift+F4,Shift+F5,Shift+F6,Shift+F7,Shift+F8,Shift+F9,"
    "Shift+F10\n"
    "\n"
    "[GamepadMap]\n"
    "# Enable each player's gamepad slot. SDL_GameController-compatible\n"
    "# controllers (Xbox, PlayStation, Switch Pro, etc.) auto-detect\n"
    "# when plugged in. Set to false to force keyboard-only.\n"
    "EnableGamepad1 = true\n"
    "EnableGamepad2 = true\n"
    "\n"
    "# Default Xbox-layout mapping. Order matches kKeys_Controls:\n"
    "#   Up, Down, Left, Right, Select, Start, A, B, X, Y, L, R\n"
    "# Edit + restart to rebind. Shoulder = L1/Lb (top), trigger = L2.\n"
    "Controls =   DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, Y, X, Lb, Rb\n"
    "ControlsP2 = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, Y, X, Lb, Rb\n"
    "\n";

// These must match lines of kDefaultConfigText character for character and stand in the same
// order, since key_variant_text searches on from the end of the previous match and uses what it
// finds directly.
const char* const kStandardVariantLines[3] = {
    "SaveStateMenu = F11\n", "Rewind = F12\n",
    "Load =      F1,     F2,     F3,     F4,     F5,     F6,     F7,     F8,     F9,     F10\n"};
const char* const kKeyVariantLines[3] = {"SaveStateMenu = F7\n", "Rewind = F8\n",
                                         "Load = F1,F2,F3,F4,F5,F6,F11,F12,F9,F10\n"};

// The key-variant text: the standard one with its three slot-key lines replaced.
const char* key_variant_text() {
    static char text[2112];
    // The text is built on the first call; its first character being set marks it as done.
    if (text[0]) return text;
    const char* from = kDefaultConfigText;
    for (int i = 0; i < 3; ++i) {
        const char* at = std::strstr(from, kStandardVariantLines[i]);
        // The precision limits the copy to the span between the previous match and this one, and
        // the replacement line follows it.
        text_appendf(text, sizeof text, "%.*s%s", static_cast<int>(at - from), from,
                     kKeyVariantLines[i]);
        from = at + std::strlen(kStandardVariantLines[i]);
    }
    text_appendf(text, sizeof text, "%s", from);
    return text;
}

void copy_text(char* out, size_t capacity, const char* text) {
    // text_appendf adds to the text already there, so the old content is cut off first.
    out[0] = '\0';
    text_appendf(out, capacity, "%s", text);
}

// Reading stops at the first character that is not part of the number, so "640x480" gives 640, and
// text without a number gives 0.
long to_long(const char* value) { return std::strtol(value, nullptr, 10); }

// Integers are stored in the field's width without further checks.
template <typename T> bool store_int(T* field, const char* value) {
    *field = static_cast<T>(to_long(value));
    // Success even for text without a number, which stores 0; no message is printed for it.
    return true;
}

bool store_text(char* out, size_t capacity, const char* value) {
    copy_text(out, capacity, value);
    return true;
}

// The shader path gets storage of its own, so no settings text has to outlive the read.
bool store_shader(const char* value) {
    // An empty value clears the path to null.
    text_set_owned(&g_config.Shader, *value ? value : nullptr);
    return true;
}

bool parse_bool8(const char* value, u8* out) {
    bool b = false;
    // On failure the field is left untouched, so the earlier value stays in force and the reader
    // prints its message.
    if (!text_parse_bool(value, &b)) return false;
    *out = b ? 1 : 0;
    return true;
}

// Decimal digits only, the running value never above 64, the result within lo..hi.
bool parse_small_digits(const char* value, u32 lo, u32 hi, u32* out) {
    if (!*value) return false;
    u32 n = 0;
    for (const char* p = value; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        n = n * 10 + static_cast<u32>(*p - '0');
        // Checking inside the loop bounds n at 649 before it is rejected, so a long run of digits
        // cannot overflow. Leading zeros pass: "08" gives 8.
        if (n > 64) return false;
    }
    if (n < lo || n > hi) return false;
    *out = n;
    return true;
}

// The player (0..7) of a key that is the name followed by exactly one digit 1..8; -1 else.
int player_suffix(const char* key, const char* name) {
    const char* rest = text_skip_prefix_nocase(key, name);
    // "EnableGamepad3" with the name "EnableGamepad" gives 2; a missing digit, a 9 or a second
    // digit gives -1.
    if (!rest || rest[0] < '1' || rest[0] > '8' || rest[1] != '\0') return -1;
    return rest[0] - '1';
}

bool parse_window_size(const char* value) {
    // Both at 0 stand for Auto, and a zero width also tells the loop that the next number is the
    // width.
    g_config.WindowWidth = g_config.WindowHeight = 0;
    if (text_equal_nocase(value, "Auto")) return true;
    const char* piece = value;
    for (;;) {
        // "1280x720" takes two rounds: 1280 becomes the width, the search finds the x, and 720
        // becomes the height. A lone "1280" has no x and is reported as an error.
        const long n = to_long(piece);
        if (g_config.WindowWidth == 0) {
            g_config.WindowWidth = static_cast<i32>(n);
        } else {
            g_config.WindowHeight = static_cast<i32>(n);
            return true;
        }
        const char* x = std::strchr(piece, 'x');
        if (!x) return false;
        piece = x + 1;
    }
}

bool parse_display_aspect(const char* value) {
    static const char* const kNames[3][3] = {
        {"4:3", "CRT", "0"}, {"8:7", "SquarePixels", "1"}, {"1:1", "SquareFrame", "2"}};
    // The row index is the stored value, so "8:7", "SquarePixels" and "1" each give 1.
    for (u8 aspect = 0; aspect < 3; ++aspect)
        for (const char* name : kNames[aspect])
            if (text_equal_nocase(value, name)) {
                g_config.DisplayAspect = aspect;
                return true;
            }
    return false;
}

// False covers both an unknown key and a value that does not parse; config_read_file prints the
// same message for either.
bool handle_graphics(const char* key, const char* value) {
    HostConfig& c = g_config;
    if (text_equal_nocase(key, "WindowSize")) return parse_window_size(value);
    if (text_equal_nocase(key, "Fullscreen")) return store_int(&c.Fullscreen, value);
    if (text_equal_nocase(key, "WindowScale")) return store_int(&c.WindowScale, value);
    if (text_equal_nocase(key, "NewRenderer")) return parse_bool8(value, &c.NewRenderer);
    if (text_equal_nocase(key, "IgnoreAspectRatio"))
        return parse_bool8(value, &c.IgnoreAspectRatio);
    if (text_equal_nocase(key, "DisplayAspect")) return parse_display_aspect(value);
    if (text_equal_nocase(key, "NoSpriteLimits")) return parse_bool8(value, &c.NoSpriteLimits);
    if (text_equal_nocase(key, "OutputMethod")) {
        // Any other text selects 0 and still counts as handled.
        c.OutputMethod = text_equal_nocase(value, "SDL-Software") ? 1
                         : text_equal_nocase(value, "OpenGL")     ? 2
                                                                  : 0;
        return true;
    }
    if (text_equal_nocase(key, "Renderer")) return store_text(c.Renderer, sizeof c.Renderer, value);
    if (text_equal_nocase(key, "LinearFiltering")) return parse_bool8(value, &c.LinearFiltering);
    if (text_equal_nocase(key, "Shader")) return store_shader(value);
    // This one has three values, so it does not go through parse_bool8 directly.
    if (text_equal_nocase(key, "VSync")) return config_parse_vsync(value, &c.VSync);
    if (text_equal_nocase(key, "FrameBlend")) return parse_bool8(value, &c.FrameBlend);
    if (text_equal_nocase(key, "Mode7Enabled")) return parse_bool8(value, &c.Mode7Enabled);
    if (text_equal_nocase(key, "Mode7Scale"))
        return parse_small_digits(value, 1, 64, &c.Mode7Scale);
    if (text_equal_nocase(key, "Mode7Supersample"))
        return parse_small_digits(value, 1, 4, &c.Mode7Supersample);
    if (text_equal_nocase(key, "Widescreen")) return parse_bool8(value, &c.Widescreen);
    return false;
}

bool handle_sound(const char* key, const char* value) {
    HostConfig& c = g_config;
    if (text_equal_nocase(key, "EnableAudio")) return parse_bool8(value, &c.EnableAudio);
    if (text_equal_nocase(key, "Volume")) {
        const long v = to_long(value);
        // Clamped while still a long: a huge number becomes 100 instead of being cut to the
        // field's width first.
        c.Volume = v < 0 ? 0 : v > 100 ? 100 : static_cast<i32>(v);
        return true;
    }
    if (text_equal_nocase(key, "AudioFreq")) return store_int(&c.AudioFreq, value);
    if (text_equal_nocase(key, "AudioChannels")) return store_int(&c.AudioChannels, value);
    if (text_equal_nocase(key, "AudioSamples")) return store_int(&c.AudioSamples, value);
    return false;
}

bool handle_general(const char* key, const char* value) {
    HostConfig& c = g_config;
    if (text_equal_nocase(key, "Autosave")) return store_int(&c.Autosave, value);
    if (text_equal_nocase(key, "DisableFrameDelay"))
        return parse_bool8(value, &c.DisableFrameDelay);
    if (text_equal_nocase(key, "DisplayPerfInTitle"))
        return parse_bool8(value, &c.DisplayPerfInTitle);
    if (text_equal_nocase(key, "SkipLauncher")) return parse_bool8(value, &c.SkipLauncher);
    if (text_equal_nocase(key, "BackgroundInput")) return parse_bool8(value, &c.BackgroundInput);
    if (text_equal_nocase(key, "RunAhead")) return store_int(&c.RunAhead, value);
    if (text_equal_nocase(key, "EnableSnes9xOracle"))
        return parse_bool8(value, &c.EnableSnes9xOracle);
    return false;
}

// [Video] and [Emulation]: the older names of five keys; anything else is accepted.
bool handle_video(const char* key, const char* value) {
    // Forwarded under the name the current handler knows, so both spellings share one parser and
    // one field; whichever line is read later wins.
    if (text_equal_nocase(key, "FrameBlend")) return handle_graphics("FrameBlend", value);
    if (text_equal_nocase(key, "Vsync")) return handle_graphics("VSync", value);
    if (text_equal_nocase(key, "Renderer")) return handle_graphics("Renderer", value);
    if (text_equal_nocase(key, "LinearFilter")) return handle_graphics("LinearFiltering", value);
    if (text_equal_nocase(key, "RunAhead")) return handle_general("RunAhead", value);
    return true;
}

bool handle_controller(const char* key, const char* value) {
    HostConfig& c = g_config;
    if (text_equal_nocase(key, "RewindGesture"))
        return store_text(c.RewindGesture, sizeof c.RewindGesture, value);
    if (text_equal_nocase(key, "LauncherGesture"))
        return store_text(c.LauncherGesture, sizeof c.LauncherGesture, value);
    if (text_skip_prefix_nocase(key, "SourceP")) {
        const int player = player_suffix(key, "SourceP");
        // A key such as "SourceP9" is passed over without a message, while a source outside 0..2
        // for a real player is reported.
        if (player < 0) return true;
        const long source = to_long(value);
        if (source < 0 || source > 2) return false;
        c.SourceP[player] = static_cast<i32>(source);
        // Set only after the value is accepted, so a rejected line leaves the player looking as if
        // no source was given.
        g_source_given[player] = true;
        return true;
    }
    const int guid_player = player_suffix(key, "GuidP");
    // A key that matches nothing in this section is still accepted, so the reader stays quiet
    // about it.
    if (guid_player >= 0) copy_text(c.GuidP[guid_player], sizeof c.GuidP[0], value);
    return true;
}

bool handle_rewind(const char* key, const char* value) {
    HostConfig& c = g_config;
    if (text_equal_nocase(key, "Enabled")) return parse_bool8(value, &c.RewindEnabled);
    if (text_equal_nocase(key, "Depth")) return store_int(&c.RewindDepth, value);
    if (text_equal_nocase(key, "Interval")) return store_int(&c.RewindInterval, value);
    return true;
}

bool handle_diagnostics(const char* key, const char* value) {
    u8 flag = 0;
    if (text_equal_nocase(key, "ExposeCoverageMod"))
        return parse_bool8(value, &g_config.ExposeCoverageMod);
    // Parsed into a local first: the field starts at -1 and keeps that unless the file gives a
    // valid value, so "not given" stays distinct from 0 and 1.
    if (text_equal_nocase(key, "CoverageCapture") && parse_bool8(value, &flag)) {
        g_config.CoverageCapture = flag;
        return true;
    }
    return false;
}

bool handle_key_map(const char* key, const char* value) {
    const int row = hotkey_row_find(key);
    if (row < 0) return false;
    // Marked before the list is parsed, so a row of unknown names still loses its defaults.
    g_bind.row_given[row] = true;
    config_parse_key_list(value, kHotkeyRows[row].first, kHotkeyRows[row].count);
    return true;
}

// Pad button names, tried in this order as case-insensitive prefixes.
struct PadButtonName {
    const char* name;
    int button;
};
// The prefix alone does not decide a match: parse_chord also wants the end, a plus or a blank
// after the name, so "B" does not take "Back". Two names may share a number, as L1 and Lb do with
// 9.
constexpr PadButtonName kPadButtonNames[] = {
    {"Back", 4},       {"Guide", 5}, {"Start", 6},   {"L3", 7},        {"R3", 8},
    {"L1", 9},         {"R1", 10},   {"DpadUp", 11}, {"DpadDown", 12}, {"DpadLeft", 13},
    {"DpadRight", 14}, {"L2", 15},   {"R2", 16},     {"Lb", 9},        {"Rb", 10},
    {"A", 0},          {"B", 1},     {"X", 2},       {"Y", 3}};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// One chord: the last button is the trigger, the ones before it must be held.
bool parse_chord(const char* entry, int* trigger, u32* held) {
    const char* p = entry;
    *trigger = -1;
    *held = 0;
    for (;;) {
        while (is_blank(*p))
            ++p;
        const char* after = nullptr;
        int button = -1;
        for (const PadButtonName& b : kPadButtonNames) {
            const char* rest = text_skip_prefix_nocase(p, b.name);
            if (rest && (*rest == '\0' || *rest == '+' || is_blank(*rest))) {
                after = rest;
                button = b.button;
                break;
            }
        }
        if (!after) return false;
        // The previous trigger moves into the held mask when another name follows. "L1+R1+A" ends
        // with trigger 0 and held bits 9 and 10, which is 0x600.
        if (*trigger >= 0) *held |= 1u << *trigger;
        *trigger = button;
        p = after;
        while (is_blank(*p))
            ++p;
        if (*p == '\0') return true;
        ++p; // '+'
    }
}

void bind_pad_row(int player, const char* value, int first, int count) {
    char* text = nullptr;
    // The list is split in place, so this works on a copy of its own and leaves value unchanged.
    text_set_owned(&text, value);
    char* cursor = text;
    for (int i = 0; i < count; ++i) {
        char* entry = text_split_at(&cursor, ',');
        if (!entry) break;
        // An empty entry still uses up its position: in "DpadUp,,DpadLeft" the third name gets
        // first + 2 and the second command stays unbound.
        if (*entry == '\0') continue;
        int trigger = 0;
        u32 held = 0;
        if (!parse_chord(entry, &trigger, &held)) {
            // A bad name costs its own entry only; the rest of the row is still bound.
            std::fprintf(stderr, "Unknown gamepad button: '%s'\n", entry);
            continue;
        }
        // The Null row gives command 0 to each entry, which a lookup cannot tell from an unbound
        // button.
        const u16 command = first == 0 ? 0 : static_cast<u16>(first + i);
        config_add_joypad_binding(player * kPadButtons + trigger, held, command);
    }
    text_free_ptr(&text);
}

bool handle_pad_row(const char* key, const char* value) {
    const int row = hotkey_row_find(key);
    if (row < 0) return false;
    int player = 0;
    // The player rows follow Null directly, so ControlsP3, at row 3, is player 2 counted from 0.
    // The remaining rows, such as Load or Turbo, bind to the first player's pad.
    if (row >= 1 && row <= kConfigPlayers) {
        player = row - 1;
        // Keeps config_default_pad_bindings from adding the standard layout on top of this
        // player's row.
        g_bind.players_given |= 1u << player;
    }
    bind_pad_row(player, value, kHotkeyRows[row].first, kHotkeyRows[row].count);
    return true;
}

bool handle_gamepad_map(const char* key, const char* value) {
    // Tried first, because these names are not rows of the hotkey table and handle_pad_row would
    // refuse them.
    const int player = player_suffix(key, "EnableGamepad");
    if (player >= 0) return parse_bool8(value, &g_config.EnableGamepad[player]);
    if (text_equal_nocase(key, "GamepadDeadzone")) {
        const i32 zone = static_cast<i32>(to_long(value));
        // A deadzone of exactly 10000 is replaced by 3277, and the flag lets the caller find out
        // through config_deadzone_migrated. Other numbers are stored as they are.
        if (zone == 10000) g_deadzone_migrated = true;
        g_config.GamepadDeadzone = zone == 10000 ? 3277 : zone;
        return true;
    }
    return handle_pad_row(key, value);
}

struct SectionName {
    const char* header;
    ConfigSection section;
};
constexpr SectionName kSectionNames[] = {
    {"[KeyMap]", kSectionKeyMap},     {"[Graphics]", kSectionGraphics},
    {"[Sound]", kSectionSound},       {"[General]", kSectionGeneral},
    {"[Features]", kSectionFeatures}, {"[GamepadMap]", kSectionGamepadMap},
    {"[Netplay]", kSectionNetplay},   {"[Controller]", kSectionController},
    {"[Video]", kSectionVideo},       {"[Emulation]", kSectionVideo},
    {"[Rewind]", kSectionRewind},     {"[Diagnostics]", kSectionDiagnostics}};

ConfigSection section_of(const char* header) {
    // Matches headers that go on after a dot; plain "[Controller]" has a bracket there and is
    // found in the table below.
    if (text_skip_prefix_nocase(header, "[Controller.")) return kSectionControllerDevice;
    for (const SectionName& s : kSectionNames)
        if (text_equal_nocase(header, s.header)) return s.section;
    return kSectionInvalid;
}

// Works for types that may be moved as raw bytes, since realloc runs no constructors. Pointers
// into the array are stale afterwards.
template <typename T> void grow(T** array, int* capacity, int step) {
    void* grown = std::realloc(*array, static_cast<size_t>(*capacity + step) * sizeof(T));
    if (!grown) host_fatal_error("realloc failure");
    *array = static_cast<T*>(grown);
    *capacity += step;
}

// Clearing the heads makes the old entries unreachable, and the array keeps its capacity for the
// next fill. The row marks go too, so that a row removed from the file gets its defaults back.
void clear_key_table() {
    std::memset(g_bind.key_heads, 0, sizeof g_bind.key_heads);
    g_bind.key_count = 0;
    std::memset(g_bind.row_given, 0, sizeof g_bind.row_given);
}

void clear_pad_table() {
    std::memset(g_bind.pad_heads, 0, sizeof g_bind.pad_heads);
    g_bind.pad_count = 0;
    // Cleared with the table, otherwise a player whose row is gone would end up with no buttons
    // after a reload.
    g_bind.players_given = 0;
}

void bind_default_keys() {
    // Row 0 is left out: Null has no default keys, and its count runs far past the table.
    for (int row = 1; row < kHotkeyRowCount; ++row) {
        if (g_bind.row_given[row]) continue;
        for (int i = 0; i < kHotkeyRows[row].count; ++i) {
            const int command = kHotkeyRows[row].first + i;
            // A command without a default passes key 0, which is refused. A key that the files
            // already bound is normally refused as well, so the user's choice stands;
            // config_add_key_binding holds the exception for slots and menus.
            config_add_key_binding(hotkey_default_key(command), static_cast<u16>(command));
        }
    }
}

const char* path_or_default(const char* path) { return path && *path ? path : "config.ini"; }

// Hands every key line of one section of a file to the handler, without includes and
// without the reader's line messages.
void walk_section(const char* path, ConfigSection wanted,
                  void (*handle)(const char* key, const char* value)) {
    char* text = text_read_file(path, nullptr);
    // A file that cannot be read is passed over silently, which makes config.local.ini optional.
    if (!text) return;
    char* cursor = text + ini_bom_length(text);
    bool inside = false;
    while (char* line = text_next_line(&cursor)) {
        if (line[0] == '[') {
            // Set anew at each header, so a section that appears twice in the file is read both
            // times.
            inside = section_of(line) == wanted;
        } else if (inside && line[0] != '!') {
            if (const char* value = text_split_key_value(line)) handle(line, value);
        }
    }
    std::free(text);
}

// Fits the handler to walk_section's signature; the result is dropped because a reload prints no
// line messages.
void reload_key(const char* key, const char* value) { handle_key_map(key, value); }

void reload_pad_key(const char* key, const char* value) {
    // A reload of the bindings leaves these three settings as they are in the running program.
    if (text_equal_nocase(key, "EnableGamepad1") || text_equal_nocase(key, "EnableGamepad2") ||
        text_equal_nocase(key, "GamepadDeadzone"))
        return;
    handle_gamepad_map(key, value);
}

} // namespace

const char* host_default_config_text() {
    // The title's own text comes first, then the key variant, then the standard text.
    if (g_title && g_title->default_config_text && *g_title->default_config_text)
        return g_title->default_config_text;
    if (g_title && g_title->key_variant) return key_variant_text();
    return kDefaultConfigText;
}

void config_set_max_players(int players) {
    // Limits how many players config_default_pad_bindings serves, so it has to be set before the
    // pad table is built.
    g_players = players < 2 ? 2 : players > 8 ? 8 : players;
}

void config_use_key_variant() {
    // The flag also changes how config_parse_key_list treats F7 and F8 in the Load row. F7 and F8
    // go to the menu and rewind here, and slots 7 and 8 move to F11 and F12, so that no two
    // defaults share a key.
    g_key_variant = true;
    hotkey_set_default_key(kCmdLoadFirst + 6, kPackScancode | 68); // F11
    hotkey_set_default_key(kCmdLoadFirst + 7, kPackScancode | 69); // F12
    hotkey_set_default_key(kCmdSaveStateMenu, kPackScancode | 64); // F7
    hotkey_set_default_key(kCmdRewind, kPackScancode | 65);        // F8
}

void config_default_open_launcher_key() {
    // A letter's keycode is its ASCII value, so this is 0x1000 | 0x6C = 0x106C, with no scancode
    // flag.
    hotkey_set_default_key(kCmdOpenLauncher, kPackCtrl | 'l');
}

void config_enable_rewind_rows(bool enabled) { g_rewind_rows = enabled; }
int config_max_players() { return g_players; }
bool config_rewind_rows_enabled() { return g_rewind_rows; }

void config_reset() {
    // The path is owned by g_config, and the assignment below overwrites the pointer. Keeping it
    // here lets the storage be freed once nothing in g_config refers to it.
    char* shader = g_config.Shader;
    g_config = HostConfig{};
    text_free_ptr(&shader);
    HostConfig& c = g_config;
    c.NewRenderer = 1;
    c.VSync = 1;
    c.Mode7Enabled = 1;
    c.Mode7Scale = 8;
    c.Mode7Supersample = 1;
    c.EnableAudio = 1;
    c.Volume = 100;
    c.AudioFreq = 32040;
    c.AudioChannels = 2;
    c.AudioSamples = 512;
    c.EnableSnes9xOracle = 1;
    c.EnableGamepad[0] = c.EnableGamepad[1] = 1;
    c.GamepadDeadzone = 3277;
    c.SourceP[0] = 1;
    c.RewindEnabled = 1;
    c.RewindDepth = 60;
    c.RewindInterval = 6;
    // Means that no file has given a value; see handle_diagnostics.
    c.CoverageCapture = -1;
    std::memset(g_source_given, 0, sizeof g_source_given);
    clear_key_table();
    clear_pad_table();
    g_volume_migrated = g_deadzone_migrated = false;
}

void config_load(const char* path) {
    config_reset();
    const char* file = path_or_default(path);
    if (!config_read_file(file, 0))
        std::fprintf(stderr, "Warning: Unable to read config file %s\n", file);
    // Plain settings from this second file replace the first file's. Key bindings work the other
    // way round: a key that is already bound normally stays with its first command, and the second
    // file's line is reported as a duplicate.
    if (file_exists("config.local.ini")) config_read_file("config.local.ini", 0);
    // Defaults come after both files because they depend on which rows and players were given.
    bind_default_keys();
    config_default_pad_bindings();
}

// False only when the file itself cannot be read; a bad line is reported on stderr and skipped.
bool config_read_file(const char* path, int depth) {
    char* text = text_read_file(path, nullptr);
    if (!text) return false;
    ConfigSection section = kSectionNone;
    char* cursor = text + ini_bom_length(text);
    // Counts empty lines too, so that the number in a message matches the line in the file.
    for (int number = 1; char* line = text_next_line(&cursor); ++number) {
        if (line[0] == '\0') continue;
        if (line[0] == '[') {
            section = section_of(line);
            if (section == kSectionInvalid)
                std::fprintf(stderr, "%s:%d: Invalid .ini section %s\n", path, number, line);
            continue;
        }
        // Handled before the section check, so an include may stand above the first header. The
        // included file starts without a section of its own, and the section of this file carries
        // on after it.
        if (const char* include = text_skip_prefix(line, "!include ")) {
            char* token_cursor = const_cast<char*>(include);
            // The name is taken relative to the file that holds the include line, not to the
            // working directory.
            char* joined = text_path_sibling(path, text_next_token(&token_cursor));
            // The depth check ends a file that includes itself, directly or through others.
            if (depth > kIncludeDepthLimit || !config_read_file(joined, depth + 1))
                std::fprintf(stderr, "Warning: Unable to read %s\n", joined);
            std::free(joined);
            continue;
        }
        if (section == kSectionNone) {
            std::fprintf(stderr, "%s:%d: Expecting [section]\n", path, number);
            continue;
        }
        const char* value = text_split_key_value(line);
        if (!value) {
            std::fprintf(stderr, "%s:%d: Expecting 'key=value'\n", path, number);
            continue;
        }
        // The bad header has been reported already, so its keys are dropped without a message
        // each.
        if (section == kSectionInvalid) continue;
        // The split has cut the line at its key, so line now holds the key alone.
        if (!config_handle_key(section, line, value))
            std::fprintf(stderr, "%s:%d: Can't parse '%s'\n", path, number, line);
    }
    std::free(text);
    return true;
}

bool config_handle_key(ConfigSection section, const char* key, const char* value) {
    switch (section) {
    case kSectionKeyMap: return handle_key_map(key, value);
    case kSectionGraphics: return handle_graphics(key, value);
    case kSectionSound: return handle_sound(key, value);
    case kSectionGeneral: return handle_general(key, value);
    case kSectionGamepadMap: return handle_gamepad_map(key, value);
    case kSectionNetplay:
        if (!text_equal_nocase(key, "PlayerName")) return false;
        copy_text(g_config.PlayerName, sizeof g_config.PlayerName, value);
        return true;
    case kSectionController: return handle_controller(key, value);
    // Accepted without being read, which keeps the reader from reporting the per-device sections.
    case kSectionControllerDevice: return true;
    case kSectionVideo: return handle_video(key, value);
    case kSectionRewind: return handle_rewind(key, value);
    case kSectionDiagnostics: return handle_diagnostics(key, value);
    case kSectionFeatures:
    case kSectionNone:
    case kSectionInvalid: return false;
    }
    return false;
}

bool config_parse_vsync(const char* text, u8* out) {
    // Tested before the boolean reading, which supplies just 0 or 1.
    if (text_equal_nocase(text, "adaptive") || std::strcmp(text, "2") == 0) {
        *out = 2;
        return true;
    }
    return parse_bool8(text, out);
}

void config_parse_key_list(const char* value, int first_command, int count) {
    char* text = nullptr;
    text_set_owned(&text, value);
    char* cursor = text;
    // A row with one command takes any number of keys, all for that command, and so does Null. A
    // longer row stops after count entries, one for each command.
    for (int i = 0; count == 1 || first_command == 0 || i < count; ++i) {
        char* entry = text_split_at(&cursor, ',');
        if (!entry) break;
        // Skipped entries still advance i: in "F1,None,F3" the key F3 goes to the third command.
        if (*entry == '\0' || text_equal_nocase(entry, "None") ||
            text_equal_nocase(entry, "(unbound)"))
            continue;
        u16 mods = 0;
        // Modifiers may come in any order and number; what is left after the last one is the key's
        // name.
        for (const char* rest = entry;;) {
            if (const char* p = text_skip_prefix_nocase(rest, "Shift+")) {
                mods |= kPackShift, rest = p;
            } else if (const char* q = text_skip_prefix_nocase(rest, "Ctrl+")) {
                mods |= kPackCtrl, rest = q;
            } else if (const char* r = text_skip_prefix_nocase(rest, "Alt+")) {
                mods |= kPackAlt, rest = r;
            } else {
                entry = const_cast<char*>(rest);
                break;
            }
        }
        const u32 keycode = sdl3_key_from_name(entry);
        const u32 code = keycode & ~kSdlKeyScancodeMask;
        // The key has to fit in nine bits, since 0x200 and up are the flag bits of a packed key.
        // F7 has keycode 0x40000040, so its code is 0x40 and it packs to 0x240.
        if (keycode == 0 || code >= 0x200) {
            std::fprintf(stderr, "Unknown key: '%s'\n", entry);
            continue;
        }
        u16 packed =
            static_cast<u16>(mods | code | (keycode & kSdlKeyScancodeMask ? kPackScancode : 0));
        const u16 command = first_command == 0 ? 0
                            : count == 1       ? static_cast<u16>(first_command)
                                               : static_cast<u16>(first_command + i);
        // In the key variant plain F7 and F8 belong to the menu and rewind. When the Load row
        // names them at positions 7 and 8, commands 31 and 32, the slots get F11 and F12 instead;
        // with a modifier they stay as written.
        if (g_key_variant && mods == 0) {
            if (command == kCmdLoadFirst + 6 && packed == (kPackScancode | 64))
                packed = kPackScancode | 68;
            if (command == kCmdLoadFirst + 7 && packed == (kPackScancode | 65))
                packed = kPackScancode | 69;
        }
        // Shift+= for volume up and Shift+- for volume down become the keypad's plus and minus.
        // The whole packed value is replaced, so Shift is no longer needed, and the flag tells the
        // caller that a change was made.
        if ((command == kCmdVolumeUp || command == kCmdVolumeDown) && mods == kPackShift &&
            (code == (command == kCmdVolumeUp ? '=' : '-')) && !(keycode & kSdlKeyScancodeMask)) {
            packed = kPackScancode | (command == kCmdVolumeUp ? 87 : 86); // the keypad keys
            g_volume_migrated = true;
        }
        if (!config_add_key_binding(packed, command))
            std::fprintf(stderr, "Duplicate key: '%s'\n", entry);
    }
    text_free_ptr(&text);
}

// A packed key has one command. The first binding holds, except that SaveStateMenu and Rewind take
// a key away from a load or save slot.
bool config_add_key_binding(u16 packed_key, u16 command) {
    if (packed_key == 0) return false;
    const int bucket = packed_key % kKeyBuckets;
    u16 last = 0; // the chain's last entry (1-based); 0 while it is empty
    for (u16 i = g_bind.key_heads[bucket]; i; i = g_bind.keys[i - 1].next) {
        KeyBinding& bound = g_bind.keys[i - 1];
        if (bound.key == packed_key) {
            const bool new_menu = command == kCmdSaveStateMenu || command == kCmdRewind;
            const bool old_menu = bound.command == kCmdSaveStateMenu || bound.command == kCmdRewind;
            const bool new_slot = command >= kCmdLoadFirst && command <= kCmdSaveLast;
            const bool old_slot = bound.command >= kCmdLoadFirst && bound.command <= kCmdSaveLast;
            if (new_menu && old_slot) {
                bound.command = command;
                return true;
            }
            // The mirrored case: the slot came second and loses to the menu, yet this returns true
            // so that no duplicate is reported. Other clashes return false.
            return old_menu && new_slot;
        }
        last = i;
    }
    // The limit has to stay within 16 bits because the links are u16.
    if (g_bind.key_count >= kMaxKeyBindings) host_fatal_error("Too many keys");
    // Growing moves the entries: links are taken only afterwards.
    if (g_bind.key_count == g_bind.key_capacity)
        grow(&g_bind.keys, &g_bind.key_capacity, kKeyGrowth);
    g_bind.keys[g_bind.key_count] = KeyBinding{packed_key, command, 0};
    // Incremented before use, which yields the 1-based index of the entry just written.
    const u16 added = static_cast<u16>(++g_bind.key_count);
    if (last)
        g_bind.keys[last - 1].next = added;
    else
        g_bind.key_heads[bucket] = added;
    return true;
}

u16 config_key_lookup(u32 keycode, u16 modifiers) {
    // A keycode with other bits set could not have been bound, and cutting it to nine bits would
    // make it look like a different key.
    if (keycode & ~(kSdlKeyScancodeMask | 0x1FFu)) return 0;
    const u32 code = keycode & 0x1FF;
    const bool scancode = (keycode & kSdlKeyScancodeMask) != 0;
    // A modifier key pressed alone is looked up without its own modifier.
    const bool is_shift = scancode && (code == 225 || code == 229);
    // With Right Shift pressed, SDL's modifiers include Shift as well. Leaving that out gives
    // 0x2E5, which is the default stored for command 5; otherwise the binding would not be found.
    const bool is_ctrl = scancode && (code == 224 || code == 228);
    const bool is_alt = scancode && (code == 226 || code == 230);
    u16 packed = static_cast<u16>(code | (scancode ? kPackScancode : 0));
    // Left and right count as the same modifier. The match is exact, so Shift+p finds Pause and p
    // alone finds PauseDimmed.
    if (!is_shift && (modifiers & (kSdlKmodLShift | kSdlKmodRShift))) packed |= kPackShift;
    if (!is_ctrl && (modifiers & (kSdlKmodLCtrl | kSdlKmodRCtrl))) packed |= kPackCtrl;
    if (!is_alt && (modifiers & (kSdlKmodLAlt | kSdlKmodRAlt))) packed |= kPackAlt;
    for (u16 i = g_bind.key_heads[packed % kKeyBuckets]; i; i = g_bind.keys[i - 1].next)
        if (g_bind.keys[i - 1].key == packed) return g_bind.keys[i - 1].command;
    // Also what a key bound to Null returns, so callers see both as no command.
    return 0;
}

void config_add_joypad_binding(int slot, u32 held_mask, u16 command) {
    if (slot < 0 || slot >= kPadSlots) return;
    if (g_bind.pad_count >= kMaxPadBindings) host_fatal_error("Too many joypad keys");
    // Growing comes before link is taken, as link may point into the array.
    if (g_bind.pad_count == g_bind.pad_capacity)
        grow(&g_bind.pads, &g_bind.pad_capacity, kPadGrowth);
    const int bits = __builtin_popcount(held_mask);
    u16* link = &g_bind.pad_heads[slot];
    // Keeps each chain sorted by the number of held buttons, largest first. The walk stops at an
    // equal count, so the newer of two equal bindings comes first and wins the lookup.
    while (*link && __builtin_popcount(g_bind.pads[*link - 1].mask) > bits)
        link = &g_bind.pads[*link - 1].next;
    g_bind.pads[g_bind.pad_count] = PadBinding{held_mask, command, *link};
    *link = static_cast<u16>(++g_bind.pad_count);
}

u16 config_joypad_lookup(int slot, u32 held_buttons) {
    if (slot < 0 || slot >= kPadSlots) return 0;
    for (u16 i = g_bind.pad_heads[slot]; i; i = g_bind.pads[i - 1].next) {
        const PadBinding& b = g_bind.pads[i - 1];
        // All buttons of the mask must be down, and extra ones do no harm. With a chord on L1 and
        // a plain binding on the same trigger, the chord is found first while L1 is held;
        // otherwise the plain one, whose mask 0 fits any state.
        if ((b.mask & held_buttons) == b.mask) return b.command;
    }
    return 0;
}

void config_default_pad_bindings() {
    // Up, Down, Left, Right, Select, Start, A, B, X, Y, L, R on the Xbox layout.
    static const int kButtons[12] = {11, 12, 13, 14, 4, 6, 1, 0, 3, 2, 9, 10};
    for (int player = 0; player < g_players; ++player) {
        // A player's row in the file replaces the whole layout, so buttons it leaves out stay
        // unbound.
        if (g_bind.players_given & (1u << player)) continue;
        // For the third player this is row 3, whose commands start at 81.
        const int first = kHotkeyRows[1 + player].first;
        for (int i = 0; i < 12; ++i)
            config_add_joypad_binding(player * kPadButtons + kButtons[i], 0,
                                      static_cast<u16>(first + i));
    }
}

void config_reload_key_map(const char* path) {
    // The same order as in config_load: clear, main file, local file, defaults. Settings outside
    // the key table keep their values, and the migration flags are cleared by config_reset alone.
    clear_key_table();
    walk_section(path_or_default(path), kSectionKeyMap, reload_key);
    walk_section("config.local.ini", kSectionKeyMap, reload_key);
    bind_default_keys();
}

void config_reload_gamepad_map(const char* path) {
    clear_pad_table();
    walk_section(path_or_default(path), kSectionGamepadMap, reload_pad_key);
    // Since newer pad bindings win over equal ones, a row in the local file overrides the same
    // buttons from the main file.
    walk_section("config.local.ini", kSectionGamepadMap, reload_pad_key);
    config_default_pad_bindings();
}

bool config_volume_keys_migrated() { return g_volume_migrated; }
bool config_deadzone_migrated() { return g_deadzone_migrated; }

bool config_source_given(int player) {
    // The range is tested first, so an invalid player reads as not given.
    return player >= 0 && player < kConfigPlayers && g_source_given[player];
}
