// The rows of the settings list pages (VIDEO, SOUND, SYSTEM, SAVES, UPDATES): what each
// shows, where its value lives in the game's files, and loading and storing it.
#pragma once

#include "menu/ini_store.h"

enum MenuSettingKind {
    kMenuSettingChoice,
    kMenuSettingSlider, // 0..20, 5 percent a step
    kMenuSettingAction,
    kMenuSettingUnavailable,
};

enum MenuSettingAction {
    kMenuActionCheckNow = 0,
    kMenuActionSkippedVersion = 1,
    kMenuActionRestoreDefaults = 3,
    kMenuActionFilterFile = 4,
    kMenuActionFilterFolder = 5,
    kMenuActionGameRom = 6,
    kMenuActionImportSave = 7,
    kMenuActionDeleteSave = 8,
    kMenuActionOpenSavesFolder = 9,
};

enum MenuSection {
    kMenuSectionControls,
    kMenuSectionVideo,
    kMenuSectionSound,
    kMenuSectionHotkeys,
    kMenuSectionSystem,
    kMenuSectionSaves,
    kMenuSectionExtras,
    kMenuSectionMods,
    kMenuSectionAssist,
    kMenuSectionUpdates,
    kMenuSectionAbout,
    kMenuSectionCount,
};

constexpr int kMenuMaxChoices = 64;

struct MenuSetting {
    const char* label;
    int kind;          // MenuSettingKind
    MenuIniFile* file; // none for actions and unavailable rows
    const char* section;
    const char* key;
    const char* choice_labels[kMenuMaxChoices];
    const char* choice_values[kMenuMaxChoices];
    int count;   // choices; 21 for the slider
    int current; // choice index, slider step, or the MenuSettingAction of an action row
    const char* description;
    int default_index; // what RESTORE DEFAULTS goes back to: the compiled-in index
};

constexpr int kMenuSettingCount = 26;
constexpr int kMenuSettingRenderer = 3;
constexpr int kMenuSettingFilter = 4;

MenuSetting* menu_setting(int index);
const char* menu_section_name(int section);
// The section's rows and their count; none (count 0) for sections without settings.
MenuSetting* menu_section_settings(int section, int* count);

// The sections shown, in order: CONTROLS, VIDEO, SOUND, HOTKEYS, SYSTEM, SAVES, then MODS
// once the mod runtime runs, UPDATES unless an outside launcher keeps the game up to date,
// ABOUT.  Also words the GAME ROM row's description.
void menu_build_section_list(bool mods_running, bool wayfarer);
int menu_visible_section_count();
int menu_visible_section(int index);

// Reloads config.ini, keybinds.ini, update.ini and cheats.ini of the game folder (which
// ends with '/'), refills the RENDERER and FILTER choices, loads every listed setting and
// then the players' sources.
void menu_load_settings_files(const char* game_folder);

void menu_fill_renderer_and_filter_lists(const char* game_folder);
void menu_setting_load(MenuSetting* setting);
void menu_setting_store(const MenuSetting* setting);

// After a FILTER or RENDERER change (or a FILTER FILE answer): filters need OpenGL.
void menu_check_filter_renderer(const MenuSetting* changed);
