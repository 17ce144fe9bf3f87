/*
 * Turns SDL events into menu actions. menu_handle_event deals with the mouse, quitting and pad
 * connections itself, offers the rest to the captures, and passes what they leave to the picker
 * or, on other screens, through the key and button tables to menu_dispatch_action. Mouse events
 * are matched against hit rectangles, and a click on a row sets the focus before it acts. The held
 * d-pad direction and the stick's position live between events; menu_dpad_repeat must be called
 * regularly for the repeats to come.
 */
#include "menu/input.h"

#include "menu/controls.h"
#include "menu/dispatch.h"
#include "menu/draw.h"
#include "menu/pages.h"
#include "menu/screen_state.h"
#include "menu/settings.h"
#include "menu/setup_state.h"
#include "menu/toast.h"
#include "menu/ui_sound.h"
#include "platform/sdl3_compat.h"

namespace {
// SDL keycodes (the same in SDL2 and SDL3).
constexpr uint32_t kKeyBackspace = 8, kKeyReturn = 13, kKeyEscape = 27, kKeySpace = 32;
constexpr uint32_t kKeyQ = 'q', kKeyW = 'w', kKeyX = 'x', kKeyZ = 'z';
// Keys without a character have a keycode made of their scancode and the mask bit.
constexpr uint32_t kKeyPageUp = 75 | kSdlKeyScancodeMask, kKeyPageDown = 78 | kSdlKeyScancodeMask;
constexpr uint32_t kKeyRight = 79 | kSdlKeyScancodeMask, kKeyLeft = 80 | kSdlKeyScancodeMask;
constexpr uint32_t kKeyDown = 81 | kSdlKeyScancodeMask, kKeyUp = 82 | kSdlKeyScancodeMask;
constexpr uint32_t kKeyKeypadEnter = 88 | kSdlKeyScancodeMask;
// SDL gamepad buttons, positional: South is the bottom face button.
enum PadButton {
    kPadSouth,
    kPadEast,
    kPadWest,
    kPadNorth,
    kPadBack,
    kPadGuide,
    kPadStart,
    kPadLeftStick,
    kPadRightStick,
    kPadLeftShoulder,
    kPadRightShoulder,
    kPadUp,
    kPadDown,
    kPadLeft,
    kPadRight,
};
// Axis values run from -32768 to 32767, so a direction counts from about 61 percent of the way
// out.
constexpr int kStickThreshold = 20000;

struct Key {
    uint32_t key;
    int action;
    // False makes a held key act once per press, so holding Escape does not walk back through
    // several pages.
    bool repeats;
};
constexpr Key kKeys[] = {{kKeyBackspace, kMenuB, false}, {kKeyEscape, kMenuB, false},
                         {kKeyX, kMenuB, false},         {kKeyReturn, kMenuA, true},
                         {kKeyZ, kMenuA, true},          {kKeySpace, kMenuStart, false},
                         {kKeyQ, kMenuL, true},          {kKeyPageUp, kMenuL, true},
                         {kKeyW, kMenuR, true},          {kKeyPageDown, kMenuR, true},
                         {kKeyUp, kMenuUp, true},        {kKeyDown, kMenuDown, true},
                         {kKeyLeft, kMenuLeft, true},    {kKeyRight, kMenuRight, true}};

struct PadAction {
    int button;
    int action;
};
constexpr PadAction kPadButtons[] = {{kPadSouth, kMenuA},        {kPadEast, kMenuB},
                                     {kPadBack, kMenuSelect},    {kPadStart, kMenuStart},
                                     {kPadLeftShoulder, kMenuL}, {kPadRightShoulder, kMenuR},
                                     {kPadUp, kMenuUp},          {kPadDown, kMenuDown},
                                     {kPadLeft, kMenuLeft},      {kPadRight, kMenuRight}};
} // namespace

// -1 while no direction is held; otherwise the action that g_menu_repeat_at, a frame number, is
// due to fire again.
static int g_menu_repeat_action = -1;
static uint64_t g_menu_repeat_at;
// Last position of the horizontal (0) and vertical (1) axis, as -1, 0 or 1.
static int g_menu_stick[2];

namespace {
// Events carry a pad's id, not its place in the list, so it is searched for; null when no listed
// pad has it.
const MenuPad* pad_by_id(int id) {
    for (int i = 0; i < menu_pad_count(); ++i) {
        if (menu_pad(i)->id == id) return menu_pad(i);
    }
    return nullptr;
}

// The keyboard chooses with null and a pad with its own record. Key repeats are ignored, so a key
// still held from the screen before does not choose at once.
void picker_event(const SdlEvent& e) {
    if (e.type == kSdlEventKeyDown && !e.repeat) {
        if (e.key == kKeyBackspace || e.key == kKeyEscape || e.key == kKeyX)
            menu_picker_back();
        else if (e.key == kKeyReturn || e.key == kKeySpace || e.key == kKeyZ || e.key == kKeyKeypadEnter)
            menu_picker_choose(nullptr);
    } else if (e.type == kSdlEventGamepadButtonDown) {
        if (e.button == kPadSouth || e.button == kPadStart) {
            // A pad that is not listed is ignored here, because passing its null on would count as
            // the keyboard.
            if (const MenuPad* pad = pad_by_id(e.pad_id)) menu_picker_choose(pad);
        } else if (e.button == kPadEast || e.button == kPadBack) {
            menu_picker_back();
        }
    }
}

void stick_event(const SdlEvent& e) {
    // Lets only the left stick through and keeps the index inside g_menu_stick.
    if (e.axis != 0 && e.axis != 1) return;
    const int position = e.value > kStickThreshold ? 1 : e.value < -kStickThreshold ? -1 : 0;
    const int before = g_menu_stick[e.axis];
    g_menu_stick[e.axis] = position;
    // Only leaving the centre acts. Values of 5000, 21000 and 30000 give one action, and a jump
    // from 21000 to -21000 gives none until the stick has been back in the centre.
    if (before != 0 || position == 0) return;
    if (e.axis == 1)
        menu_dispatch_action(position < 0 ? kMenuUp : kMenuDown);
    else
        menu_dispatch_action(position < 0 ? kMenuLeft : kMenuRight);
}

void table_event(const SdlEvent& e) {
    switch (e.type) {
    case kSdlEventKeyDown:
        for (const Key& k : kKeys) {
            if (k.key == e.key && (!e.repeat || k.repeats)) menu_dispatch_action(k.action);
        }
        break;
    case kSdlEventGamepadButtonDown:
        for (const PadAction& p : kPadButtons) {
            if (p.button != e.button) continue;
            menu_dispatch_action(p.action);
            // Depends on the order of PadButton, where the four d-pad directions come last. Keys
            // need no such timer, since the system sends their repeats as events.
            if (p.button >= kPadUp) {
                g_menu_repeat_action = p.action;
                // The first repeat waits 24 frames and later ones 6: a press at frame 100 fires
                // again at 124, 130 and 136 while held.
                g_menu_repeat_at = menu_ui().frame + 24;
            }
        }
        break;
    // The release of any button ends the repeat, not just that of the held direction.
    case kSdlEventGamepadButtonUp: g_menu_repeat_action = -1; break;
    case kSdlEventGamepadAxis: stick_event(e); break;
    default: break;
    }
}

void focus_settings_row(int row) {
    MenuUiState& ui = menu_ui();
    // The hit rectangle counts rows on the screen, so the mods page adds its scroll: screen row 2
    // at scroll 3 is row 5.
    const int target = row + (menu_visible_section(ui.section_index) == kMenuSectionMods ? ui.mods_scroll : 0);
    // Motion events keep coming while the pointer rests on a row; without this each would play the
    // sound and drop a pending confirm.
    if (ui.page_active && ui.page_row == target) return;
    if (!ui.page_active) {
        ui.controls_row = 1;
        ui.hotkey_row = 0;
    }
    ui.page_active = 1;
    ui.page_row = target;
    ui.confirm = 0;
    menu_play(kMenuSoundMove);
}

void focus_page_row(int row) {
    MenuUiState& ui = menu_ui();
    const int section = menu_visible_section(ui.section_index);
    // A reference to the field that holds this section's focus, so the comparison and the
    // assignment below use the same one.
    int& focus = section == kMenuSectionControls  ? ui.controls_row
                 : section == kMenuSectionHotkeys ? ui.hotkey_row
                                                  : ui.page_row;
    if (ui.page_active && focus == row) return;
    ui.page_active = 1;
    focus = row;
    menu_play(kMenuSoundMove);
}

void focus_cell(int& row_field, int row, int& column_field, int column) {
    MenuUiState& ui = menu_ui();
    if (ui.page_active && row_field == row && column_field == column) return;
    ui.page_active = 1;
    row_field = row;
    column_field = column;
    menu_play(kMenuSoundMove);
}

// Motion and clicks both come here. Where a case moves the focus it does so first, so that the
// dispatched action finds the item under the pointer. For arrows the sign of delta gives the
// direction; for a controls cell delta is the column.
void region_pointer(const MenuHitRect& r, bool click) {
    MenuUiState& ui = menu_ui();
    const int arrow = r.delta >= 0 ? kMenuRight : kMenuLeft;
    switch (r.kind) {
    case kMenuHitTitleItem:
        if (ui.title_focus != r.index) {
            // Motion plays the move sound; a click leaves the sound to the action it dispatches.
            ui.title_focus = r.index;
            if (!click) menu_play(kMenuSoundMove);
        }
        if (click) menu_dispatch_action(kMenuA);
        break;
    case kMenuHitSetupItem: {
        // The focus stays put while a build runs and after it is done, though a click is still
        // dispatched.
        const bool idle = menu_setup().build_state.load() != kMenuBuildRunning &&
                          menu_setup().build_state.load() != kMenuBuildDone;
        if (idle && ui.setup_focus != r.index) {
            ui.setup_focus = r.index;
            if (!click) menu_play(kMenuSoundMove);
        }
        if (click) menu_dispatch_action(kMenuA);
        break;
    }
    case kMenuHitSectionTab:
        if (!click) break;
        // A click on another tab, or on the current one while its page has the focus, selects the
        // tab and leaves the page. Only a click on the current tab with the page inactive acts as
        // A.
        if (r.index != ui.section_index || ui.page_active) {
            ui.section_index = r.index;
            ui.page_active = 0;
            menu_reset_page();
            ui.bg_angle_target = static_cast<float>(r.index) * 0.35f;
            menu_play(kMenuSoundMove);
        } else {
            menu_dispatch_action(kMenuA);
        }
        break;
    case kMenuHitSettingsRow:
    case kMenuHitSettingsArrow:
        focus_settings_row(r.index);
        if (click) menu_dispatch_action(r.kind == kMenuHitSettingsRow ? kMenuA : arrow);
        break;
    case kMenuHitPageRow:
    case kMenuHitPageArrow:
        focus_page_row(r.index);
        if (click) menu_dispatch_action(r.kind == kMenuHitPageRow ? kMenuA : arrow);
        break;
    case kMenuHitControlsCell:
        // Cells begin at focus row 2, so the first cell row, index 0, becomes row 2.
        focus_cell(ui.controls_row, r.index + 2, ui.controls_column, r.delta);
        if (click) menu_dispatch_action(kMenuA);
        break;
    case kMenuHitHotkeyCell:
        // Cells are numbered down columns of seven: index 9 is row 2 of column 1.
        focus_cell(ui.hotkey_row, r.index % 7, ui.hotkey_column, r.index / 7);
        if (click) menu_dispatch_action(kMenuA);
        break;
    case kMenuHitHintButton:
        if (click) menu_dispatch_action(r.index);
        break;
    case kMenuHitPickerRow:
        // A negative index is the row without a pad and chooses with null, as the keyboard does.
        if (click) menu_picker_choose(r.index < 0 ? nullptr : menu_pad(r.index));
        break;
    default: break;
    }
}
} // namespace

void menu_pointer_event(int kind, float x, float y) {
    MenuUiState& ui = menu_ui();
    // While a capture runs the mouse is ignored, so the focus cannot move away from what is being
    // captured.
    if (menu_capture_running()) return;
    const bool picker = ui.screen == kMenuScreenPicker;
    if (kind == kMenuPointerRightClick) {
        if (picker)
            menu_picker_back();
        else
            menu_dispatch_action(kMenuB);
        return;
    }
    if (kind == kMenuPointerWheelUp || kind == kMenuPointerWheelDown) {
        if (!picker) menu_dispatch_action(kind == kMenuPointerWheelUp ? kMenuUp : kMenuDown);
        return;
    }
    if (const MenuHitRect* hit = menu_hit_test(x, y)) region_pointer(*hit, kind == kMenuPointerClick);
}

void menu_handle_event(const SdlEvent& e) {
    switch (e.type) {
    case kSdlEventMouseMotion: menu_pointer_event(kMenuPointerMotion, e.x, e.y); return;
    case kSdlEventMouseButtonDown:
        if (e.button == 1) menu_pointer_event(kMenuPointerClick, e.x, e.y);
        if (e.button == 3) menu_pointer_event(kMenuPointerRightClick, e.x, e.y);
        return;
    case kSdlEventMouseWheel:
        if (e.wheel_y != 0)
            menu_pointer_event(e.wheel_y > 0 ? kMenuPointerWheelUp : kMenuPointerWheelDown, e.x, e.y);
        return;
    case kSdlEventQuit:
        if (menu_setup().build_state.load() == kMenuBuildRunning)
            menu_toast("PLEASE WAIT: THE GAME IS STILL BUILDING.");
        else
            menu_ui().quit = 1;
        return;
    case kSdlEventGamepadAdded:
        // SDL sends button and axis events only for gamepads that have been opened.
        sdl3_open_gamepad(e.which);
        menu_enumerate_pads();
        return;
    case kSdlEventGamepadRemoved: menu_enumerate_pads(); return;
    default: break;
    }
    // The captures come before the tables, so a key being assigned does not also move the menu.
    // Mouse and quit events have returned above and do not reach them here.
    if (menu_capture_event(e)) return;
    if (menu_ui().screen == kMenuScreenPicker)
        picker_event(e);
    else
        table_event(e);
}

void menu_dpad_repeat() {
    if (g_menu_repeat_action < 0 || menu_ui().frame < g_menu_repeat_at) return;
    menu_dispatch_action(g_menu_repeat_action);
    g_menu_repeat_at = menu_ui().frame + 6;
}

// A stick still pushed after this counts as newly pushed at its next event, because its position
// starts from the centre again.
void menu_input_reset() {
    g_menu_repeat_action = -1;
    g_menu_stick[0] = g_menu_stick[1] = 0;
}
