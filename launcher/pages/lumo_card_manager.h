// The Memory Card Manager: the modal window in which the user edits the two card drafts.  It
// keeps no state of its own; it draws the drafts' state every frame and calls their
// operations.
#pragma once

#include <cstddef>
#include <cstdint>

struct LumoModel;

// What a dragged save carries, written whole (the padding is zero).
struct LumoCardDragPayload {
    int32_t card;
    uint32_t zero;
    uint64_t index;
    uint64_t revision; // the source card's when the drag began
};
static_assert(sizeof(LumoCardDragPayload) == 24);

inline constexpr const char kLumoCardPayloadType[] = "PS1_CARD_SAVE";

// Drawn by the frame loop each frame; shows nothing unless the manager is open.
void lumo_page_card_manager(LumoModel* model);

// A payload delivered onto card's pane: copies that save there when it is a whole payload
// from one of the two cards.
void lumo_card_drop_payload(int32_t card, const void* data, int size);
