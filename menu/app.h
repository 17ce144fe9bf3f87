// Pellam's program: the start-up in its fixed order, then one loop that turns input into
// actions, draws the current screen and presents, until something asks it to end.
#pragma once

// 1 when SDL cannot start, else 0.
int menu_main(int argc, char** argv);

// One frame's picture on the menu's renderer: the background, the screen, the toast, the
// fade; the regions recorded become the ones the mouse hits.
void menu_draw_frame();
