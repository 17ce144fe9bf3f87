// The named sections the dashboard, the settings page and the controller page are built
// from: a constant table from id to page group, column, visibility test and draw operation,
// the draw wrappers, and the save, accessory-pak, extras and identity sections themselves.
#pragma once

#include <cstdint>

struct LumoModel;
struct LumoTheme;

struct LumoSection {
    const char* id;
    int32_t group;                          // 0 dashboard, 1 settings page, 2 controller page
    int32_t column;                         // 0 left, 1 right, 2 wide
    int (*visible)(const LumoModel* model); // null: always
    void (*draw)(LumoModel* model, const LumoTheme* theme);
};

// The 13 rows, ended by a row without an id.
extern const LumoSection g_lumo_section_table[];

// The row for id when id is in the null-ended list and the row's visibility test passes.
const LumoSection* lumo_section_find(const char* const* ids, const char* id,
                                     const LumoModel* model);

// The bordered frame around a section's rows: a child named child that takes its content's
// height, with the section header.  A short column section ("disp", "audio") of the
// two-column settings page fills its column instead.  Pass the result to the end call.
bool lumo_section_frame_begin(const char* child, const char* title, bool short_column);
void lumo_section_frame_end(bool filled);

int lumo_section_identity_visible(const LumoModel* model);
int lumo_section_save_visible(const LumoModel* model);
int lumo_section_tpak_visible(const LumoModel* model);
int lumo_section_input_visible(const LumoModel* model);
int lumo_section_system_visible(const LumoModel* model);
int lumo_section_solar_visible(const LumoModel* model);
int lumo_section_extras_visible(const LumoModel* model);

void lumo_section_game_draw(LumoModel* model, const LumoTheme* theme);
void lumo_section_controller_draw(LumoModel* model, const LumoTheme* theme);
void lumo_section_controller_config_draw(LumoModel* model, const LumoTheme* theme);
void lumo_section_video_draw(LumoModel* model, const LumoTheme* theme);
void lumo_section_audio_draw(LumoModel* model, const LumoTheme* theme);
void lumo_section_input_draw(LumoModel* model, const LumoTheme* theme);
void lumo_section_system_draw(LumoModel* model, const LumoTheme* theme);
void lumo_section_solar_draw(LumoModel* model, const LumoTheme* theme);
void lumo_section_hotkeys_draw(LumoModel* model, const LumoTheme* theme);
void lumo_section_identity_draw(LumoModel* model, const LumoTheme* theme);
void lumo_section_save_draw(LumoModel* model, const LumoTheme* theme);
void lumo_section_tpak_draw(LumoModel* model, const LumoTheme* theme);
void lumo_section_extras_draw(LumoModel* model, const LumoTheme* theme);
void lumo_tpak_slot_draw(LumoModel* model, const LumoTheme* theme, int port);

// One host option of the extras section; the host owns the array (extras, extras_count).
// Absent hooks are skipped.
struct LumoExtraOption {
    const char* label; // absent: "Option"
    const char* tooltip;
    int32_t browse_folder;
    const char* browse_title;
    const char* const* browse_patterns;
    int32_t browse_pattern_count;
    const char* browse_description;
    int32_t (*get)();
    void (*set)(int32_t on);
    const char* (*value_text)();
    void (*browse)(const char* path);         // its presence shows the Browse button
    const char* (*status)(int32_t* severity); // 1 success, 2 warning, else neutral
    int32_t (*child_count)();
    const char* (*child_label)(int32_t child);
    int32_t (*child_get)(int32_t child);
    void (*child_set)(int32_t child, int32_t on);
    const char* link_label; // absent: the address itself
    const char* link_url;
};

struct LumoPakKindRow {
    int32_t kind;
    const char* label;
    void (*slot_draw)(LumoModel* model, const LumoTheme* theme, int port); // null: none
};
// Kind 0 "None", 1 "Transfer Pak"; any other kind reads as row 0.
const LumoPakKindRow& lumo_pak_kind_row(int32_t kind);

struct LumoVSyncChoice {
    int32_t value; // the vsync setting
    const char* label;
};
// "Off", "On", "Adaptive", "VRR" in display order; VRR only for a host that has it.
extern const LumoVSyncChoice g_lumo_vsync_choices[4];

// Memory-card columns: how many of the given count fit one row of width.
int lumo_save_columns_per_row(int columns, float width, float gap);
