// The first-run setup wizard of a build-pipeline host: the toolchain page, the selection
// page (BIOS, game or discs, the generate step) and the "Setup progress" overlay drawn while
// a background job runs.  It keeps nothing of its own: all it shows lives in the model, and
// every action is one call into the launcher core.
#pragma once

struct LumoModel;
struct LumoTheme;

// Once per frame, from the main view (no mod job running) and from the frame loop while
// job_busy is set; decides by itself whether anything is drawn.
void lumo_page_setup_wizard(LumoModel* model, const LumoTheme* theme);
// The rows of a multi-disc set on the selection page.
void lumo_page_setup_discs(LumoModel* model, const LumoTheme* theme, const char* const* patterns,
                           int pattern_count, const char* description, const char* help);
void lumo_page_working_overlay(LumoModel* model, const LumoTheme* theme);
// 1 PlayStation, 2 Game Boy Advance, 3 Super Nintendo, 0 anything else; from the host's
// console name, searched without regard to case.
int lumo_console_kind(const char* system_name);
