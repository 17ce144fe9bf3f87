// The widgets of mod options: a check box, a choice combo, an integer field or slider, a text
// field and a row of three binding buttons.  Values always cross as text ("true"/"false", a
// choice value, a decimal integer, free text, or up to three binding tokens joined by ",").
// UI thread only; the integer and text edit states and the capture record are launcher-wide.
#pragma once

#include "mods/snes_mod_runtime.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct LumoModel;

// Fetches choice index of the option into a zeroed record; false when it cannot.
using LumoModChoiceFetch = bool (*)(const LumoModel* model, const char* package_id,
                                    const char* feature_id, const char* option_id, int index,
                                    ModChoiceInfo* out);

// One feature option: draws its widget and hands a change to the provider.
void lumo_page_mod_option(LumoModel* model, const ModFeatureInfo* feature,
                          const ModOptionInfo* option);
// The widget of one option by kind, the value text in and out; true when it changed.  A
// null feature id draws a package option (no audio-buffer form).
bool lumo_page_mod_option_widget(const LumoModel* model, const ModOptionInfo* option,
                                 const char* package_id, const char* feature_id,
                                 LumoModChoiceFetch choices, char* value, size_t size);
bool lumo_page_mod_number(const ModOptionInfo* option, char* value, size_t size,
                          bool audio_buffer);
bool lumo_page_mod_text(const ModOptionInfo* option, char* value, size_t size);
bool lumo_page_mod_binding(const ModOptionInfo* option, char* value, size_t size);

// Sends a feature option's new value; a refusal leaves the status rule's text in
// mods_status.  The BIOS check runs again either way.
void lumo_mods_feature_option_set(LumoModel* model, const ModFeatureInfo* feature,
                                  const char* option_id, const char* value);
// A tooltip of manifest text, drawn unformatted and wrapped at 420 units.
void lumo_mods_tooltip(const char* text);
// The BIOS check again, when the host has one: mods can change what it reports.
void lumo_mods_recheck_bios(LumoModel* model);

// The integer an option's value text stands for: empty is 0, anything that is not wholly a
// decimal number (blanks and a sign in front allowed) or is out of range is min; then
// clamped into min..max.
int64_t lumo_mods_integer_value(const ModOptionInfo* option, const char* text);
// An edited integer clamped into min..max and moved down onto the grid min + k * step
// (a step below 1 counts as 1).
int64_t lumo_mods_integer_snap(const ModOptionInfo* option, int64_t edit);
// Decimal places shown for a display scale of 2 or more: how often it divides by 10 before
// it is 1 or less, at least once.
int lumo_mods_scale_decimals(int64_t scale);
// A binding token's button text ("Add..." for "none" or empty).
std::string lumo_mods_binding_label(const char* token);
// Three slots joined up to the last that is not "none" (slot 0 always kept).
std::string lumo_mods_binding_join(const std::string slots[3]);
