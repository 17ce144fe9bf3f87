// The Memory Card Manager: the modal window in which the user edits the two card drafts.  It
// keeps no state of its own; it draws the drafts' state every frame and calls their
// operations.
#pragma once

struct LumoModel;

// Drawn by the frame loop each frame; shows nothing unless the manager is open.
void lumo_page_card_manager(LumoModel* model);
