// Disc sets and the BIOS of disc consoles: the disc paths, finding the other discs of a set
// by their numbered names, identification through the host, and the BIOS check, choice and
// switch with its prompts.  The SNES host describes none of these; the paths stay off.
#pragma once

#include <cstddef>
#include <cstdint>

struct LumoModel;

// What the host's disc_identify hook fills.
struct LumoDiscIdentity {
    char serial[16];
    char region[8];
    int32_t known;
    int32_t verdict; // 0 not identified, 1 accepted, 3 refused
    int32_t netplay_ok;
    char title[65];
    char detail[160];
    int32_t extra;
    int32_t leave; // close the launcher at once, writing nothing back
};

// What the host's BIOS hooks fill.
struct LumoBiosCheck {
    int32_t usable;
    int32_t warning;
    char message[160];
    int32_t needs_prepare; // a retail BIOS that must be compiled into the build
    int32_t builtin;
};

int lumo_disc_count(const LumoModel* model);
int lumo_disc_current(const LumoModel* model);
const char* lumo_disc_label(LumoModel* model, int index);
int lumo_disc_number(const LumoModel* model, int index);
const char* lumo_disc_path(const LumoModel* model, int index);
bool lumo_disc_present(const LumoModel* model, int index);
int lumo_discs_present_count(const LumoModel* model);
const char* lumo_disc_file_name(const LumoModel* model, int index);
void lumo_disc_switch(LumoModel* model, int index);
void lumo_disc_set_path(LumoModel* model, int index, const char* path);
int lumo_discs_find_others(LumoModel* model);
void lumo_discs_match_cached(LumoModel* model);
void lumo_disc_identify(LumoModel* model);
bool lumo_is_sbi_path(const char* path);
int lumo_disc_name_swap(const char* name, const char* word, bool with_space, int from, int to,
                        char* out, size_t size);
// A set of two or more discs.
bool lumo_disc_set_active(const LumoModel* model);
// The console's media is a disc (its profile says so).
bool lumo_disc_media(const LumoModel* model);
// The disc verdict allows use (neither 0 nor 3).
bool lumo_disc_accepted(const LumoModel* model);

void lumo_bios_check(LumoModel* model);
void lumo_bios_select(LumoModel* model, const char* path);
void lumo_bios_set_path(LumoModel* model, const char* path);
void lumo_bios_restore_saved(LumoModel* model);
bool lumo_bios_external_in_use(const LumoModel* model);
bool lumo_bios_unusable(const LumoModel* model);
bool lumo_bios_needs_attention(const LumoModel* model);
bool lumo_bios_needs_prepare(const LumoModel* model);
bool lumo_bios_prepare_available(const LumoModel* model);
const char* lumo_bios_button_label(const LumoModel* model);
const char* lumo_bios_prepare_hint(const LumoModel* model);
const char* lumo_bios_prepare_label(const LumoModel* model);
void lumo_bios_prompt_open(LumoModel* model);
void lumo_bios_prompt_close(LumoModel* model);
void lumo_bios_prompt_generate(LumoModel* model);
void lumo_bios_prompt_use_builtin(LumoModel* model);
void lumo_bios_switch_confirm(LumoModel* model);
void lumo_bios_switch_cancel(LumoModel* model);
// Closes "Switch BIOS?" and "BIOS not ready to Play".
void lumo_bios_close_prompts(LumoModel* model);
