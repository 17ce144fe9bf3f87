// The MODS section: the mod runtime Orrin runs, started on the built game's mods folder, and
// worked only through its provider table.  Every change is committed at once, so the game
// sees it on its next start.
#pragma once

#include "mods/snes_mod_runtime.h"

#include <cstddef>
#include <cstdint>

constexpr int kMenuModsMaxListed = 256;
constexpr int kMenuModsVisibleRows = 9;

// Starts the runtime once: when the game id of rom_identity.txt is not empty and the built
// game is in the game folder.  True when the provider is there (now or before).
bool menu_mods_start();
// The table the section works on; null until the runtime has started.
ModProvider* menu_mods_provider();
// Tests hand in their own table; null goes back to the state at start.
void menu_mods_set_provider(ModProvider* provider);
// "<game folder>mods/preloaded".
const char* menu_mods_root();

// The listed features, rebuilt from the provider: the count, and a listed feature's record
// read again (false when that read fails).
int menu_mods_list_features();
bool menu_mods_feature(int listed, ModFeatureInfo* out);

// One MenuInput on the MODS page, the list or a mod's page.
void menu_mods_page_action(int action);
// The dialog's answer for ADD A MOD.
void menu_mods_install(const char* path);

// Steps the option (0-based among the feature's) by -1 or +1 and commits.
void menu_mods_cycle_option(const ModFeatureInfo& feature, const ModOptionInfo& option, int step);
void menu_mods_format_option(const ModFeatureInfo& feature, const ModOptionInfo& option, char* out,
                             size_t capacity);
// The feature's package is installed and may be removed.
bool menu_mods_feature_package(const ModFeatureInfo& feature);
// False on failure, after its toast.  In test mode without PELLAM_SAVE nothing is written.
bool menu_mods_commit();
// The runtime's last error, folded and upper-cased, with the back sound.
void menu_show_mods_error();
// 1 while the second A on REMOVE THE MOD is awaited.
bool menu_mods_remove_pending();

// The page title while a mod's page is open: its name folded and upper-cased, "MODS" when it
// cannot be read.  False on the list.
bool menu_mods_page_title(char* out, size_t capacity);
void menu_draw_mods_page(uint64_t frame);
