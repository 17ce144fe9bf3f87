// The main view's netplay parts: the player-name button of the header on the lobby browser
// and the mode choice, and the footer's netplay row on the lobby browser and the room's
// action bar.  UI thread only.
#pragma once

struct LumoModel;
struct LumoTheme;

// Left of the Back button, whose left edge is back_left, on the row at top.
void lumo_page_np_name_button(LumoModel* model, float back_left, float top);
// The footer's right side on views 3 and 7; false on every other view.
bool lumo_page_np_footer(LumoModel* model, const LumoTheme* theme, float left, float row_top,
                         float row_height, float width);

// The footer's automatch button: its label, and why it is or is not offered.
struct LumoNpAutomatchState {
    bool has_query = false; // the provider can say whether it offers automatch
    bool supported = false;
    int state = 0; // 1 queued, 2 or 3 a match offer
    int others = 0;
    int seconds = 0;
};
LumoNpAutomatchState lumo_np_automatch_state(const LumoModel* model);
void lumo_np_automatch_label(const LumoNpAutomatchState& state, char* out, int size);
const char* lumo_np_automatch_tip(const LumoNpAutomatchState& state);
