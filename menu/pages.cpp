/*
 * Takes over input while the user renames a controller, picks a hotkey or rebinds a button, runs
 * the two-player input picker, and draws the controls and hotkeys pages. Everything works on the
 * shared state from menu_ui(): rename_active, hotkey_capture and key_capture say which capture is
 * open, where -1 means none for the last two. Events enter through menu_capture_event, and a
 * finished capture stores its result through the menu_capture_ functions or menu_pad_rename, then
 * closes itself. The draw functions read the same state each frame, register the clickable cells
 * and return the hint line that fits the current focus.
 */
#include "menu/pages.h"

#include "menu/draw.h"
#include "menu/hotkeys.h"
#include "menu/launch.h"
#include "menu/screen_state.h"
#include "menu/test_mode.h"
#include "menu/toast.h"
#include "menu/ui_sound.h"
#include "platform/sdl3_compat.h"
#include "services/text.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

namespace {
// SDL keycodes (the same in SDL2 and SDL3).
constexpr uint32_t kKeyBackspace = 8, kKeyReturn = 13, kKeyEscape = 27, kKeyDelete = 127;
// SDL builds the keycode of a key without a character from its scancode and this mask bit, so
// these values are scancodes with the mask added.
constexpr uint32_t kKeyKeypadEnter = 88 | kSdlKeyScancodeMask;
constexpr uint32_t kFirstModifier = 224 | kSdlKeyScancodeMask, kLastModifier = 231 | kSdlKeyScancodeMask;
constexpr int kTriggerLeft = 4, kTriggerRight = 5;

// Indexed by button number. The controls page puts the first six in its left half and the last six
// in its right half, so the order here is also the layout.
const char* const kButtonLabels[kMenuButtons] = {"UP", "DOWN", "LEFT", "RIGHT", "A",     "B",
                                                 "X",  "Y",    "L",    "R",     "START", "SELECT"};

struct Label {
    const char* name;
    const char* shown;
};
// Short forms for key names that would be cut or unclear in a narrow cell. "Keypad Enter" has to
// be listed because the general keypad rule in shown_label keeps only five characters after the
// prefix and runs after this table.
constexpr Label kKeyLabels[] = {{"Right Shift", "RSHIFT"}, {"Left Shift", "LSHIFT"},
                                {"Return", "ENTER"},       {"Right Ctrl", "RCTRL"},
                                {"Left Ctrl", "LCTRL"},    {"Right Alt", "RALT"},
                                {"Left Alt", "LALT"},      {"Backspace", "BKSP"},
                                {"Keypad Enter", "KPENTER"}, {"Space", "SPACE"}};
// Both "Lb" and "L1" lead to LB, and "Rb" and "R1" to RB, so either spelling in a stored list
// looks the same on the page. Names not listed, such as "A" or "X", are shown upper-cased as they
// are.
constexpr Label kPadLabels[] = {{"DpadUp", "D-UP"},    {"DpadDown", "D-DOWN"}, {"DpadLeft", "D-LEFT"},
                                {"DpadRight", "D-RIGHT"}, {"Lb", "LB"},        {"Rb", "RB"},
                                {"L1", "LB"},          {"R1", "RB"},           {"L2", "LT"},
                                {"R2", "RT"},          {"L3", "L STICK"},      {"R3", "R STICK"},
                                {"Back", "BACK"},      {"Start", "START"},     {"Guide", "GUIDE"}};
// SDL gamepad buttons South .. d-pad right, as the pad lists name them.
constexpr const char* kPadButtonNames[15] = {"A",  "B",  "X",  "Y",      "Back",     "Guide",    "Start", "L3",
                                             "R3", "Lb", "Rb", "DpadUp", "DpadDown", "DpadLeft", "DpadRight"};

// Copies at most limit bytes, or fewer when out is smaller, and upper-cases the copy in place. The
// cast to unsigned char is needed because toupper is undefined for negative char values.
void upper_copy(const char* text, size_t limit, char* out, size_t size) {
    std::snprintf(out, size, "%.*s", static_cast<int>(limit), text);
    for (char* c = out; *c; ++c)
        *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
}

// Turns a stored binding name into cell text. The tests run from specific to general: empty or
// "None" gives "-", then the table, then the keypad prefix, then the first seven characters in
// upper case. With keypad set, "Keypad 5" is not in the table, so its "5" is copied and the result
// is "KP5".
void shown_label(const char* name, const Label* table, size_t count, bool keypad, char* out,
                 size_t size) {
    if (!*name || text_equal_nocase(name, "None")) {
        std::snprintf(out, size, "-");
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        if (text_equal_nocase(name, table[i].name)) {
            std::snprintf(out, size, "%s", table[i].shown);
            return;
        }
    }
    if (keypad && std::strncmp(name, "Keypad ", 7) == 0) {
        char rest[8];
        upper_copy(name + 7, 5, rest, sizeof rest);
        std::snprintf(out, size, "KP%s", rest);
        return;
    }
    upper_copy(name, 7, out, size);
}

// uses_pad compares by order, so the source kinds that take a controller must stay at or after
// kMenuSourceAnyPad in the enum. The combined keyboard and pad kind has to answer true to both
// tests.
bool uses_keyboard(int kind) { return kind == kMenuSourceKeyboard || kind == kMenuSourceKeysAndPad; }
bool uses_pad(int kind) { return kind >= kMenuSourceAnyPad; }

// Test mode never starts SDL text input in menu_rename_begin, so it is not stopped here either.
void end_text_input() {
    MenuUiState& ui = menu_ui();
    ui.rename_active = 0;
    if (!menu_test_mode()) sdl3_stop_text_input(ui.window);
}

void end_key_capture(const MenuBlip& sound) {
    menu_ui().key_capture = -1;
    menu_play(sound);
}

// Returns true for the events it uses up. Characters arrive as text input events, while key-down
// events only edit or finish the name; other key presses are swallowed so they don't move the menu
// behind the field. Key repeats are not filtered, so holding Backspace keeps deleting.
bool rename_event(const SdlEvent& e) {
    MenuUiState& ui = menu_ui();
    char* text = ui.rename_text;
    if (e.type == kSdlEventTextInput) {
        for (const char* c = e.text; *c; ++c) {
            const size_t length = std::strlen(text);
            // Only printable ASCII is taken, and only while the name is shorter than 20. A name
            // that starts out longer can still be shortened: one of 24 characters needs five
            // Backspaces before a new letter fits.
            if (*c >= 32 && *c <= 126 && length < 20) {
                text[length] = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
                text[length + 1] = '\0';
            }
        }
        return true;
    }
    if (e.type != kSdlEventKeyDown) return false;
    if (e.key == kKeyBackspace) {
        if (*text) text[std::strlen(text) - 1] = '\0';
    } else if (e.key == kKeyReturn || e.key == kKeyKeypadEnter || e.key == kKeyEscape) {
        // Enter on an empty field counts as a cancel, so a controller never gets an empty name
        // from here.
        const bool rename = e.key != kKeyEscape && *text;
        if (rename) menu_pad_rename(ui.controls_player, text);
        menu_play(rename ? kMenuSoundAccept : kMenuSoundBack);
        end_text_input();
    }
    return true;
}

// Swallows every event until the capture ends, including key-up and controller events, so nothing
// reaches the menu meanwhile.
bool hotkey_event(const SdlEvent& e) {
    MenuUiState& ui = menu_ui();
    if (e.type != kSdlEventKeyDown || e.repeat) return true;
    // A modifier pressed alone must not finish the capture. It is skipped here and read from e.mod
    // when the main key comes down.
    if (e.key >= kFirstModifier && e.key <= kLastModifier) return true;
    if (e.key == kKeyEscape) {
        ui.hotkey_capture = -1;
        menu_play(kMenuSoundBack);
        return true;
    }
    // Backspace leaves the string empty, which clears the shortcut. Otherwise the modifiers come
    // in the fixed order Ctrl, Shift, Alt, with left and right treated alike: F5 with right Ctrl
    // and left Shift held becomes "Ctrl+Shift+F5".
    char shortcut[64] = "";
    if (e.key != kKeyBackspace) {
        std::snprintf(shortcut, sizeof shortcut, "%s%s%s%s",
                      e.mod & (kSdlKmodLCtrl | kSdlKmodRCtrl) ? "Ctrl+" : "",
                      e.mod & (kSdlKmodLShift | kSdlKmodRShift) ? "Shift+" : "",
                      e.mod & (kSdlKmodLAlt | kSdlKmodRAlt) ? "Alt+" : "", sdl3_key_name(e.key));
    }
    menu_capture_hotkey(shortcut);
    return true;
}

// The keyboard can cancel or clear a capture of either kind, so Escape and Backspace also work
// while a controller button is awaited. Other keys are swallowed then, and controller events are
// swallowed while a key is awaited. Events of other types return false and stay with the caller.
bool key_capture_event(const SdlEvent& e) {
    MenuUiState& ui = menu_ui();
    const bool pad = ui.key_capture_pad != 0;
    if (e.type == kSdlEventKeyDown) {
        if (e.repeat) return true;
        if (e.key == kKeyBackspace || e.key == kKeyDelete) {
            menu_capture_assign("None");
        } else if (e.key == kKeyEscape) {
            end_key_capture(kMenuSoundBack);
        } else if (!pad) {
            // The binding is stored by scancode name, so it follows the key's position rather than
            // the character it types. A key without a name is ignored and the capture stays open.
            const char* name = sdl3_scancode_name(e.scancode);
            if (*name) menu_capture_assign(name);
        }
        return true;
    }
    const bool pad_event = e.type == kSdlEventGamepadButtonDown || e.type == kSdlEventGamepadButtonUp ||
                           e.type == kSdlEventGamepadAxis;
    if (!pad_event) return false;
    if (!pad) return true;
    // The range check guards the index into the 15 names; a button beyond them is swallowed and
    // the capture goes on.
    if (e.type == kSdlEventGamepadButtonDown && e.button >= 0 && e.button < 15)
        menu_capture_assign(kPadButtonNames[e.button]);
    // Triggers report as axes, so one counts as pressed only past roughly three quarters of the
    // 32767 maximum. Light touches and stick movement don't bind anything.
    if (e.type == kSdlEventGamepadAxis && e.value >= 24001 &&
        (e.axis == kTriggerLeft || e.axis == kTriggerRight))
        menu_capture_assign(e.axis == kTriggerLeft ? "L2" : "R2");
    return true;
}
} // namespace

// At most one capture sees an event, and renaming comes first. True means the event is used up;
// false leaves it for normal menu handling.
bool menu_capture_event(const SdlEvent& event) {
    const MenuUiState& ui = menu_ui();
    if (ui.rename_active) return rename_event(event);
    if (ui.hotkey_capture >= 0) return hotkey_event(event);
    if (ui.key_capture >= 0) return key_capture_event(event);
    return false;
}

// Does nothing unless a key or pad capture is open and no rename is running. The binding is stored
// before end_key_capture, because that resets the button index used here.
void menu_capture_assign(const char* name) {
    MenuUiState& ui = menu_ui();
    if (ui.key_capture < 0 || ui.rename_active) return;
    menu_assign_binding(ui.controls_player, ui.key_capture, ui.key_capture_pad != 0, name);
    end_key_capture(kMenuSoundAccept);
}

// An empty shortcut clears the binding. The index is used before it is reset to -1, and a call
// with no capture open is ignored.
void menu_capture_hotkey(const char* shortcut) {
    MenuUiState& ui = menu_ui();
    if (ui.hotkey_capture < 0) return;
    menu_hotkey_set(ui.hotkey_capture, shortcut);
    ui.hotkey_capture = -1;
    menu_play(kMenuSoundAccept);
}

// Finishes an open rename with a name handed in directly, without the filtering or upper-casing
// done for typed text. An empty name just closes the field.
void menu_capture_rename(const char* name) {
    MenuUiState& ui = menu_ui();
    if (!ui.rename_active) return;
    if (*name) menu_pad_rename(ui.controls_player, name);
    end_text_input();
}

// The pad must not be null. The field starts with its current name, cut to 31 bytes, so the user
// edits it rather than typing it anew.
void menu_rename_begin(const MenuPad* pad) {
    MenuUiState& ui = menu_ui();
    std::snprintf(ui.rename_text, sizeof ui.rename_text, "%.31s", pad->name);
    ui.rename_active = 1;
    if (!menu_test_mode()) sdl3_start_text_input(ui.window);
}

// A null pad means the keyboard. Player 1 (index 0) chooses first and moves the picker on; player
// 2's choice then closes it and launches the game.
void menu_picker_choose(const MenuPad* pad) {
    MenuUiState& ui = menu_ui();
    const int player = ui.picker_player;
    if (player == 1) {
        // Only the second player is checked, against what the first one holds. A refusal changes
        // nothing and leaves the picker on player 2, who can choose again.
        const MenuPlayerSource* first = menu_player_source(0);
        const char* refusal = nullptr;
        if (pad && first->kind == kMenuSourceOnePad && first->pad_id == pad->id)
            refusal = "PLAYER 1 HAS THAT CONTROLLER.";
        else if (!pad && uses_keyboard(first->kind))
            refusal = "PLAYER 1 IS ON THE KEYBOARD.";
        if (refusal) {
            menu_toast(refusal);
            menu_play(kMenuSoundBack);
            return;
        }
    }
    if (pad)
        menu_give_pad_to_player(player, pad);
    else
        menu_set_player_kind(player, kMenuSourceKeyboard);
    menu_play(kMenuSoundAccept);
    if (player == 0) {
        ui.picker_player = 1;
        return;
    }
    // The screen is put back before the launch, so a screen set by the launch itself is not
    // overwritten here.
    ui.screen = ui.return_screen;
    menu_launch_game();
}

// Goes back one step: from player 2 to player 1, and from player 1 out of the picker. Player 1's
// stored choice is not undone.
void menu_picker_back() {
    MenuUiState& ui = menu_ui();
    menu_play(kMenuSoundBack);
    if (ui.picker_player == 1)
        ui.picker_player = 0;
    else
        ui.screen = ui.return_screen;
}

// Focus rows are 0 for the player, 1 for the input, 2 to 7 for the button grid, 8 for the dead
// zone, 9 for the profile and 10 for the reset. While the page is not active focus is -1, which
// matches no row.
const char* menu_draw_controls_page(uint64_t frame) {
    const MenuUiState& ui = menu_ui();
    const int player = ui.controls_player;
    const int focus = ui.page_active ? ui.controls_row : -1;
    const MenuPlayerSource* source = menu_player_source(player);
    const MenuPad* pad = menu_player_pad(player);
    char value[64];
    std::snprintf(value, sizeof value, "PLAYER %d", player + 1);
    menu_draw_page_row(0, 204, "PLAYER", value, true, focus == 0, kMenuPale, frame);
    // Indexed by source kind, so the order must match the enum values below kMenuSourceOnePad. A
    // single chosen controller shows its own name, or a fixed text when it is not connected.
    static const char* const kSources[] = {"NONE", "KEYBOARD", "ANY CONTROLLER", "KEYS + PAD"};
    const char* shown = source->kind < kMenuSourceOnePad ? kSources[source->kind]
                        : pad                           ? pad->name
                                                        : "UNPLUGGED PAD";
    menu_draw_page_row(1, 238, "INPUT", shown, true, focus == 1,
                       source->kind == kMenuSourceNone ? kMenuRed : kMenuGreen, frame);

    const bool keys = uses_keyboard(source->kind), pads = uses_pad(source->kind);
    for (float x : {584.0f, 940.0f})
        menu_draw_text("KEY", x, 270, 2, keys ? kMenuLavender : kMenuSlate);
    for (float x : {708.0f, 1064.0f})
        menu_draw_text("PAD", x, 270, 2, pads ? kMenuLavender : kMenuSlate);
    MenuPadList list;
    menu_pad_map_get(player, list);
    for (int button = 0; button < kMenuButtons; ++button) {
        // Button 8, "L", gives half 1 and grid row 2, so it is drawn at x 836, y 350. Its key cell
        // is column 2 at x 940 and its pad cell column 3 at x 1064, right under the KEY and PAD
        // headings.
        const int half = button / 6, grid_row = button % 6;
        const float x = half ? 836.0f : 480.0f;
        const float y = static_cast<float>(294 + 28 * grid_row);
        const bool row_focused = focus == grid_row + 2 && ui.controls_column / 2 == half;
        menu_draw_text(kButtonLabels[button], x, y, 2, row_focused ? kMenuWhite : kMenuDim);
        for (int cell = 0; cell < 2; ++cell) {
            const int column = half * 2 + cell;
            const float cx = x + (cell ? 228.0f : 104.0f);
            // Registered before the capture branch skips the rest, so the cell keeps its click
            // area while it waits for input.
            menu_hit_add(cx - 6, y - 6, 124, 28, kMenuHitControlsCell, grid_row, column);
            const bool focused = focus == grid_row + 2 && ui.controls_column == column;
            const bool captured = ui.key_capture == button && ui.key_capture_pad == cell;
            if (captured) {
                menu_fill(cx - 6, y - 6, 124, 28, {120, 40, 40});
                // The mark is hidden for 15 frames and shown for the next 15.
                if ((frame / 15) % 2) menu_draw_text("?", cx, y, 2, kMenuGold);
                continue;
            }
            if (focused) menu_fill(cx - 6, y - 6, 124, 28, kMenuFocusBar);
            char name[64], label[16];
            if (cell == 0) {
                menu_keybind_get(player, button, name, sizeof name);
                shown_label(name, kKeyLabels, std::size(kKeyLabels), true, label, sizeof label);
            } else {
                // The pad list has its own order, so the button number must go through
                // menu_pad_list_position before it indexes the list.
                shown_label(list[menu_pad_list_position(button)], kPadLabels, std::size(kPadLabels), false,
                            label, sizeof label);
            }
            // A binding for a device the player's source doesn't use is still shown and can be
            // focused, only in a darker colour.
            const bool active = cell ? pads : keys;
            menu_draw_text(label, cx, y, 2, focused ? kMenuWhite : active ? kMenuPale : kMenuSlate);
        }
    }
    std::snprintf(value, sizeof value, "%d%%", menu_deadzone_get_percent());
    menu_draw_page_row(8, 468, "STICK DEADZONE", value, true, focus == 8,
                       pads ? kMenuPale : kMenuSlate, frame);
    const bool saved = menu_pad_profile_exists(player);
    const char* profile_label = saved ? "PAD PROFILE (SAVED)" : "PAD PROFILE";
    if (ui.rename_active) {
        std::snprintf(value, sizeof value, "%s%s", ui.rename_text, (frame / 15) % 2 ? "_" : " ");
        menu_draw_page_row(9, 498, profile_label, value, false, focus == 9, kMenuGold, frame);
    } else if (pad) {
        // The remainder keeps the index inside the three actions. They are offered only when a
        // specific controller is found for the player.
        static const char* const kActions[] = {"SAVE", "RENAME", "DELETE"};
        menu_draw_page_row(9, 498, profile_label, kActions[ui.profile_action % 3], true, focus == 9,
                           kMenuPale, frame);
    } else {
        menu_draw_page_row(9, 498, profile_label, "-", false, focus == 9, kMenuSlate, frame);
    }
    menu_draw_page_row(10, 528, "RESET TO DEFAULTS", "PRESS A", false, focus == 10, kMenuPale, frame);

    // An open rename or capture decides the hint before the focused row does, since the keys mean
    // something else then. The default case below covers grid rows 2 to 7.
    if (ui.rename_active) return "TYPE THE CONTROLLER'S NAME. ENTER: SAVE. ESC: CANCEL.";
    if (ui.key_capture >= 0)
        return ui.key_capture_pad ? "PRESS THE CONTROLLER BUTTON FOR IT. ESC: CANCEL. BACKSPACE: NONE."
                                  : "PRESS THE KEY FOR IT. ESC: CANCEL. BACKSPACE: NONE.";
    switch (focus) {
    case -1: return "WHO PLAYS WITH WHAT, AND WHICH KEY OR BUTTON IS EACH SNES BUTTON.";
    case 0: return "WHICH PLAYER TO SET UP.";
    case 1:
        return source->kind == kMenuSourceOnePad && !pad
                   ? "THAT CONTROLLER IS NOT PLUGGED IN. PLUG IT IN, OR PICK ANOTHER."
                   : "KEYS + PAD: THE KEYBOARD AND ANY CONTROLLER. OR PICK ONE CONTROLLER BY NAME.";
    case 8: return "HOW FAR THE STICK MOVES BEFORE IT COUNTS. RAISE IT IF YOUR CHARACTER DRIFTS.";
    case 9:
        return pad ? "SAVE: THIS PAD GETS THESE BUTTONS BACK WHEN PICKED. ALSO RENAME OR DELETE."
                   : "PROFILES BELONG TO ONE CONTROLLER: PICK IT BY NAME IN INPUT.";
    case 10: return "PUTS THIS PLAYER'S KEYS AND BUTTONS BACK AS THEY CAME.";
    default: return "A: CHANGE IT. LEFT/RIGHT: KEYBOARD OR CONTROLLER COLUMN. A TAKEN KEY SWAPS.";
    }
}

// Hotkeys fill two columns of seven: index 9 lands in column 1, row 2, at x 836, y 288. Row 7 is
// the reset row, which no hotkey cell can match because i % 7 ends at 6.
const char* menu_draw_hotkeys_page(uint64_t frame) {
    const MenuUiState& ui = menu_ui();
    for (int i = 0; i < kMenuHotkeyCount; ++i) {
        const float x = i / 7 ? 836.0f : 480.0f;
        const float y = static_cast<float>(216 + 36 * (i % 7));
        const bool focused = ui.page_active && ui.hotkey_row == i % 7 && ui.hotkey_column == i / 7;
        const bool captured = ui.hotkey_capture == i;
        menu_hit_add(x - 8, y - 6, 360, 28, kMenuHitHotkeyCell, i, 0);
        menu_draw_text(g_menu_hotkeys[i].label, x, y, 2, focused ? kMenuWhite : kMenuDim);
        if (captured)
            menu_fill(x + 180, y - 6, 172, 28, {120, 40, 40});
        else if (focused)
            menu_fill(x + 180, y - 6, 172, 28, kMenuFocusBar);
        if (captured) {
            if ((frame / 15) % 2) menu_draw_text("?", x + 186, y, 2, kMenuGold);
            continue;
        }
        char shortcut[64], shown[64] = "";
        menu_hotkey_get(i, shortcut, sizeof shortcut);
        std::string text;
        // The names are replaced wherever they occur, because modifiers may stand before them.
        // "Ctrl+Return" becomes "CTRL+ENTER", which just fits the ten characters kept below, and
        // "Ctrl+Keypad 5" becomes "CTRL+KP 5".
        for (const char* c = shortcut; *c;) {
            if (std::strncmp(c, "Keypad ", 7) == 0) {
                text += "KP ";
                c += 7;
            } else if (std::strncmp(c, "Return", 6) == 0) {
                text += "ENTER";
                c += 6;
            } else {
                text += static_cast<char>(std::toupper(static_cast<unsigned char>(*c++)));
            }
        }
        std::snprintf(shown, sizeof shown, "%.10s", text.empty() ? "-" : text.c_str());
        menu_draw_text(shown, x + 186, y, 2, focused ? kMenuWhite : kMenuPale);
    }
    menu_draw_page_row(7, 484, "RESET HOTKEYS", "PRESS A", false, ui.page_active && ui.hotkey_row == 7,
                       kMenuPale, frame);
    if (ui.hotkey_capture >= 0)
        return "PRESS THE NEW KEY, WITH CTRL, SHIFT OR ALT IF YOU WANT. ESC: CANCEL. BACKSPACE: NONE.";
    if (!ui.page_active)
        return "THE GAME'S KEYBOARD SHORTCUTS: PAUSE, FAST-FORWARD, SAVE STATES AND MORE.";
    if (ui.hotkey_row == 7) return "PUTS EVERY SHORTCUT BACK AS IT CAME.";
    return "A: CHANGE IT. A TAKEN SHORTCUT SWAPS WITH THIS ONE.";
}
