// The modal steps that freeze the guest: the event pump they share, one presentation of the
// last picture at double size with the overlay on top, and the rewind filmstrip.
#pragma once

#include "runtime/types.h"

using ModalKeyHandler = void (*)(int key, int repeat);

// What the players hold now: the slot-0 stick and the players-1-2 pad and keyboard words.
u32 host_modal_held_bits();
// Pumps every pending event; a quit clears *running.
void host_pump_modal_events(bool* running, ModalKeyHandler handler);
void host_overlay_modal_present();
// The rewind filmstrip until it closes; a quit clears *running.
void host_rewind_modal(bool* running);
// The strip's keys: Return or Space commit, Escape cancels, Left and Right scrub.
void host_rewind_key(int key, int repeat);
