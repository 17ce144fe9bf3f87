// The one way a launcher page asks for a path: the native dialog first, the built-in
// browser when no native dialog can run.  The page only learns the path (or null) through
// its completion.  UI thread only.
#pragma once

#include "launcher/lumo_pickers.h"

#include <string>
#include <vector>

struct LumoModel;
struct LumoTheme;

struct LumoPickRequest {
    int32_t mode = kLumoPickOpenFile; // LumoPickMode
    std::string title;                // empty: the mode's default
    std::vector<std::string> patterns;
    std::string description;
    std::string start_path; // built-in browser and folder dialogs only
    bool embedded = false;  // drawn inside the first-run wizard
    LumoPickDone on_done;
};

// Where the native dialogs write the chosen path.
extern char g_lumo_pick_result[512];
// Set, for as long as the launcher runs, once a native dialog could not run.
extern bool g_lumo_native_picker_failed;

// Runs the request: the completion fires at once for a native dialog, from a later frame
// for the built-in browser.
void lumo_ui_pick(LumoModel* model, LumoPickRequest&& request);
void lumo_ui_pick_file(LumoModel* model, const char* title, std::vector<std::string> patterns,
                       const char* description, LumoPickDone completion);
void lumo_ui_pick_save_file(LumoModel* model, const char* title, std::vector<std::string> patterns,
                            const char* description, LumoPickDone completion);
void lumo_ui_pick_folder(LumoModel* model, const char* title, LumoPickDone completion);
// Opens the built-in browser for the request without trying a native dialog; a completion
// still pending from an earlier built-in request is dropped uncalled.
void lumo_picker_builtin_open(LumoModel* model, LumoPickRequest&& request);
// The BIOS-image request of the SYSTEM section and the wizard.
void lumo_pick_bios(LumoModel* model, const char* title);
// Draws the built-in browser as the centred 720-unit modal "##builtin_picker_modal" while a
// request that is not embedded is open.
void lumo_ui_builtin_picker_modal(LumoModel* model, const LumoTheme* theme);
