/*
 * Keeps two bindings for each N64 input on keyboard and pad in one process-wide table, and mirrors
 * that table to a text file. The first get, set or reset fills the table from the built-in
 * defaults with the file's lines laid over them; later calls work on the table in memory. A set or
 * reset changes the table and then rewrites the whole file. Separately, it supplies the names and
 * default sources for the pad mapping in input.ini, and turns a binding into text for display.
 */
#include "launcher/lumo_n64_binds.h"

#include "launcher/lumo_bind_file.h"
#include "launcher/lumo_bind_paths.h"
#include "launcher/lumo_pad_binds.h"
#include "platform/sdl3_compat.h"
#include "services/text.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
struct Binding {
    int32_t type;
    int32_t code;
};
using DeviceTable = Binding[kN64Inputs][2];

// The position in this list is the device index throughout: 0 keyboard, 1 pad.
constexpr const char* kDevices[2] = {"kb", "pad"};
// Input names in the cfg file, matched case-sensitively. The order is the input index, so
// kIniNames, kIniSources and both default tables must keep the same order.
constexpr const char* kCfgNames[kN64Inputs] = {
    "A",       "B",         "Z",      "START",   "DPAD_UP",  "DPAD_DOWN",
    "DPAD_LEFT", "DPAD_RIGHT", "L",   "R",       "C_UP",     "C_DOWN",
    "C_LEFT",  "C_RIGHT",   "STICK_UP", "STICK_DOWN", "STICK_LEFT", "STICK_RIGHT"};
constexpr const char* kIniNames[kN64Inputs] = {
    "a",       "b",         "z",      "start",   "dpad_up",  "dpad_down",
    "dpad_left", "dpad_right", "l",   "r",       "c_up",     "c_down",
    "c_left",  "c_right",   "stick_up", "stick_down", "stick_left", "stick_right"};
// Up is the minus direction on both sticks because SDL's Y axes grow downwards; kPad follows the
// same rule, with minus(3) for C_UP.
constexpr const char* kIniSources[kN64Inputs] = {
    "a",       "b",        "lefttrigger+", "start",   "dpup",    "dpdown",
    "dpleft",  "dpright",  "leftshoulder", "rightshoulder", "righty-", "righty+",
    "rightx-", "rightx+",  "lefty-",  "lefty+",  "leftx-",  "leftx+"};

constexpr Binding kNone = {kN64None, -1};
constexpr Binding key(int32_t code) { return {kN64Key, code}; }
constexpr Binding button(int32_t code) { return {kN64Button, code}; }
constexpr Binding plus(int32_t code) { return {kN64AxisPlus, code}; }
constexpr Binding minus(int32_t code) { return {kN64AxisMinus, code}; }

// X, Z, Left Shift / Space, Return / Keypad Enter, the arrows, Q E, I K J L, W S A D.
constexpr DeviceTable kKeyboard = {
    {key(27), kNone},  {key(29), kNone},  {key(225), key(44)}, {key(40), key(88)},
    {key(82), kNone},  {key(81), kNone},  {key(80), kNone},    {key(79), kNone},
    {key(20), kNone},  {key(8), kNone},   {key(12), kNone},    {key(14), kNone},
    {key(13), kNone},  {key(15), kNone},  {key(26), kNone},    {key(22), kNone},
    {key(4), kNone},   {key(7), kNone}};
constexpr DeviceTable kPad = {
    {button(0), kNone},  {button(1), kNone},  {plus(4), plus(5)},  {button(6), kNone},
    {button(11), kNone}, {button(12), kNone}, {button(13), kNone}, {button(14), kNone},
    {button(9), kNone},  {button(10), kNone}, {minus(3), kNone},   {plus(3), kNone},
    {minus(2), kNone},   {plus(2), kNone},    {minus(1), kNone},   {plus(1), kNone},
    {minus(0), kNone},   {plus(0), kNone}};

// Indexed by binding type: parsing stores the position found here as the type, and saving looks
// the word up by type. The order must therefore match the kN64 type constants.
constexpr const char* kFields[8] = {"none",   "key",      "button",  "axis+",
                                    "axis-", "joybtn", "joyaxis+", "joyaxis-"};

const char* const kHeader =
    "# Tarrowby input bindings - managed by the launcher's\n"
    "# per-controller rebinding menu. Format: <dev>.<input>.<idx>=<field>\n"
    "#   dev:   kb (keyboard) | pad (controller, shared by all gamepads)\n"
    "#   field: key:<scancode> | button:<n> | axis+:<n> | axis-:<n> | none\n";

const char* const kPadHeader =
    "; marlin input mapping. An N64 input is active when its listed source is\n"
    "; pressed. Per-device overrides live in [mapping.<guid>], keyed by SDL\n"
    "; joystick GUID so each controller keeps its own layout.\n"
    "; [gamepads] lists previously used pads (guid = display name).\n"
    "; Keyboard binds are NOT here \u2014 they stay in the runners' own input.cfg.\n"
    "\n";

// Zeroed at start, which is not a valid set of bindings, so anything that reads or edits the
// tables calls ensure_loaded first.
DeviceTable g_tables[2];
bool g_loaded;

const char* cfg_path(const char* path) { return path && *path ? path : "input.cfg"; }

void defaults() {
    std::memcpy(g_tables[0], kKeyboard, sizeof kKeyboard);
    std::memcpy(g_tables[1], kPad, sizeof kPad);
}

// The path counts only for the first load; after that the tables answer whatever path is passed.
void ensure_loaded(const char* path) {
    if (!g_loaded) binds_n64_reload(path);
}

bool in_range(int device, int input, int binding) {
    return device >= 0 && device < 2 && input >= 0 && input < kN64Inputs && binding >= 0 &&
           binding < 2;
}

// A whole decimal int32; false for anything else.
bool whole_decimal(const std::string& text, int32_t* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but never clears it, so an old ERANGE would otherwise reject
    // a good number.
    errno = 0;
    const long long number = std::strtoll(text.c_str(), &end, 10);
    if (*end || errno == ERANGE || number < INT32_MIN || number > INT32_MAX) return false;
    *value = static_cast<int32_t>(number);
    return true;
}

int index_of(const char* const* names, int count, const std::string& name) {
    for (int i = 0; i < count; ++i)
        if (name == names[i]) return i;
    return -1;
}
} // namespace

// binds_n64_set and binds_n64_reset do not touch this mapping; they change only g_tables and the
// cfg file.
const PadBindSpec g_n64_pad_spec = {kIniNames, kIniSources, kN64Inputs, 4, 15, 0,
                                    kPadHeader, nullptr, 4};

const char* binds_n64_store() { return lumo_binds_bindings_sibling("input.cfg", "input.ini"); }

// Splits at the first colon, so "axis+:4" gives the axis+ type and code 4. On failure out is left
// unwritten.
bool binds_n64_parse_field(const char* text, int32_t out[2]) {
    if (!text) return false;
    const std::string field = text;
    const size_t colon = field.find(':');
    if (colon == std::string::npos) return false;
    const int type = index_of(kFields, 8, field.substr(0, colon));
    int32_t code = 0;
    // Type 0 is refused along with unknown words: "none" carries no code, and binds_n64_load
    // handles it before calling here.
    if (type < 1 || !whole_decimal(field.substr(colon + 1), &code)) return false;
    out[0] = type;
    out[1] = code;
    return true;
}

// Defaults go in first, so a missing file or a skipped line leaves the built-in binding in place.
// It does not set g_loaded; binds_n64_reload does that.
void binds_n64_load(const char* path) {
    defaults();
    std::vector<std::string> lines;
    if (!bind_file_lines(cfg_path(path), 255, &lines)) return;
    for (const std::string& line : lines) {
        if (line.empty() || line[0] == '#') continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string target = line.substr(0, eq);
        // The target needs two separate dots: "kb.DPAD_UP.1" splits into kb, DPAD_UP and 1, while
        // "kb.A" is skipped. Nothing is trimmed, so a space before the equals sign makes the line
        // fail.
        const size_t dot = target.find('.');
        const size_t last = target.rfind('.');
        if (dot == std::string::npos || dot == last) continue;
        const int device = index_of(kDevices, 2, target.substr(0, dot));
        const int input = index_of(kCfgNames, kN64Inputs, target.substr(dot + 1, last - dot - 1));
        const std::string number = target.substr(last + 1);
        if (device < 0 || input < 0 || (number != "0" && number != "1")) continue;
        const std::string field = line.substr(eq + 1);
        int32_t parsed[2] = {kN64None, -1};
        if (field != "none" && !binds_n64_parse_field(field.c_str(), parsed)) continue;
        const int binding = number[0] - '0';
        g_tables[device][input][binding] = {parsed[0], parsed[1]};
        // A first binding drops the default second one. With only "kb.Z.0=key:29" in the file,
        // Space no longer triggers Z. A line for binding 1 must therefore come after the one for
        // binding 0, which is the order binds_n64_save writes.
        if (binding == 0) g_tables[device][input][1] = kNone;
    }
}

void binds_n64_reload(const char* path) {
    binds_n64_load(path);
    // Set even when no file was found, so the defaults then stand without another attempt to read
    // it.
    g_loaded = true;
}

// An index out of range reads as unbound, code -1, and loads nothing. Either output pointer may be
// null.
void binds_n64_get(const char* path, int device, int input, int binding, int32_t* type,
                   int32_t* code) {
    Binding value = kNone;
    if (in_range(device, input, binding)) {
        ensure_loaded(path);
        value = g_tables[device][input][binding];
    }
    if (type) *type = value.type;
    if (code) *code = value.code;
}

void binds_n64_set(const char* path, int device, int input, int binding, int32_t type,
                   int32_t code) {
    // The type check also protects binds_n64_save, which uses the stored type as an index into
    // kFields.
    if (!in_range(device, input, binding) || type < kN64None || type > kN64JoyAxisMinus) return;
    // Loading must come before the edit, because the save writes both devices in full and would
    // otherwise replace the user's other bindings.
    ensure_loaded(path);
    g_tables[device][input][binding] = type == kN64None ? kNone : Binding{type, code};
    binds_n64_save(path);
}

void binds_n64_reset(const char* path, int device) {
    if (device < 0 || device > 1) return;
    ensure_loaded(path);
    // Both default tables have the same type, so one size serves either. The other device keeps
    // its bindings.
    std::memcpy(g_tables[device], device == 0 ? kKeyboard : kPad, sizeof kKeyboard);
    binds_n64_save(path);
}

// Builds the file afresh from the tables, so hand-written comments and unrecognised lines do not
// survive. Default pad Z becomes "pad.Z.0=axis+:4" and "pad.Z.1=axis+:5". An unbound second
// binding needs no line, since loading binding 0 already clears it.
void binds_n64_save(const char* path) {
    std::string text = kHeader;
    char line[96];
    for (int device = 0; device < 2; ++device) {
        for (int input = 0; input < kN64Inputs; ++input) {
            for (int binding = 0; binding < 2; ++binding) {
                const Binding& b = g_tables[device][input][binding];
                // An unbound first binding is written, or the next load brings the default back.
                if (b.type == kN64None && binding == 1) continue;
                if (b.type == kN64None)
                    std::snprintf(line, sizeof line, "%s.%s.%d=none\n", kDevices[device],
                                  kCfgNames[input], binding);
                else
                    std::snprintf(line, sizeof line, "%s.%s.%d=%s:%d\n", kDevices[device],
                                  kCfgNames[input], binding, kFields[b.type], b.code);
                text += line;
            }
        }
    }
    bind_file_write(cfg_path(path), text);
}

void binds_n64_label(int32_t type, int32_t code, char* out, size_t size) {
    if (!out || size == 0) return;
    static constexpr const char* kButtons[15] = {
        "A",  "B",  "X",        "Y",          "Back",       "Guide",      "Start",      "L3",
        "R3", "LB", "RB",       "D-Pad Up",   "D-Pad Down", "D-Pad Left", "D-Pad Right"};
    // Indexed by axis code. The triggers, 4 and 5, read the same in both directions.
    static constexpr const char* kPlus[6] = {"L-Stick Right", "L-Stick Down", "R-Stick Right",
                                             "R-Stick Down",  "LT",           "RT"};
    static constexpr const char* kMinus[6] = {"L-Stick Left", "L-Stick Up", "R-Stick Left",
                                              "R-Stick Up",   "LT",         "RT"};
    // Bounds the lookups in kPlus and kMinus; other codes get a generic word. For example, axis-
    // with code 3 shows "R-Stick Up", and with code 9 "Axis-".
    const bool axis = code >= 0 && code < 6;
    switch (type) {
    case kN64Key: {
        // Scancode 0 is SDL's unknown key, so it and negative codes take the numbered "Key" text,
        // as do keys without a name.
        const char* name = code > 0 ? sdl3_scancode_name(static_cast<uint32_t>(code)) : "";
        if (*name)
            text_copy_utf8(out, size, name);
        else
            std::snprintf(out, size, "Key %d", code);
        break;
    }
    case kN64Button:
        text_copy_utf8(out, size, code >= 0 && code < 15 ? kButtons[code] : "Button");
        break;
    case kN64AxisPlus: text_copy_utf8(out, size, axis ? kPlus[code] : "Axis+"); break;
    case kN64AxisMinus: text_copy_utf8(out, size, axis ? kMinus[code] : "Axis-"); break;
    case kN64JoyButton: std::snprintf(out, size, "Btn %d", code); break;
    case kN64JoyAxisPlus: std::snprintf(out, size, "Axis %d+", code); break;
    case kN64JoyAxisMinus: std::snprintf(out, size, "Axis %d-", code); break;
    default: text_copy_utf8(out, size, "\u2014"); break;
    }
}
