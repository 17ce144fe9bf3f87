// "Is Shift held down right now", asked before any window exists: the X server's keymap when
// there is a display, else "not held".
#pragma once

bool platform_shift_held();
// Replaces the answer (tests); null restores the X server's.
void platform_set_shift_probe(bool (*probe)());
