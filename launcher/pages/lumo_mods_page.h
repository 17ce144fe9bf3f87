// View 4, the Mods page: the ROM PATCH section, the banner for packages that could not be
// loaded, and the Features and Installed packages tabs over the model's mod provider.  Lists
// are rebuilt from the provider every frame; nothing is kept but the model's mods_* fields.
// Every failed provider call leaves the status rule's text in mods_status.
#pragma once

#include "mods/snes_mod_runtime.h"

#include <string>
#include <vector>

struct LumoModel;
struct LumoTheme;

void lumo_page_mods(LumoModel* model, const LumoTheme* theme);
void lumo_page_mod_features(LumoModel* model, const LumoTheme* theme);
// The Installed packages tab: versions, removal and, without the feature API, the package's
// own switch and options.
void lumo_page_mod_packages(LumoModel* model, const LumoTheme* theme);
// Switches one feature on or off; switching on asks for its missing required files.
void lumo_mods_run_op(LumoModel* model, const ModFeatureInfo* feature, bool enable);
// Switches every enabled, unlocked feature off; on a failure switches back on, in reverse
// order, what this run switched off.
bool lumo_mods_disable_all(LumoModel* model);
// The "by: " line, each link's name in the author text drawn as its link.
void lumo_page_mod_credit(const char* author, const ModCredit* links, int count,
                          const LumoTheme* theme);
// The ROM PATCH section, when the host patches ROMs.
void lumo_page_rom_patch(LumoModel* model, const LumoTheme* theme);
// The dashboard's list of features marked for Quick Mods, each with its switch.
void lumo_page_quick_mods(LumoModel* model);
void lumo_page_mod_validation(LumoModel* model, const LumoTheme* theme,
                              const ModFeatureInfo* feature);

// The whole feature API: count, get, option get, enable and set option.
bool lumo_mods_feature_api(const ModProvider* provider);
// Whether the feature matches the search (empty matches; ASCII case ignored; badge words
// count).
bool lumo_mods_feature_matches(const ModFeatureInfo& feature, const char* search);
// The list order: group, name, package id, id.
bool lumo_mods_feature_before(const ModFeatureInfo& a, const ModFeatureInfo& b);

// A manifest's address opens only when it is a web address (http:// or https://).
bool lumo_mods_web_address(const char* url);
// A link to a web address, or the label as plain text; the address shows on hover.
void lumo_page_mod_link(const char* label, const char* url, const LumoTheme* theme);
