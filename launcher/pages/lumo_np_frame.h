// The main view's netplay parts: the player-name button of the header on the lobby browser
// and the mode choice.  UI thread only.
#pragma once

struct LumoModel;

// Left of the Back button, whose left edge is back_left, on the row at top.
void lumo_page_np_name_button(LumoModel* model, float back_left, float top);
