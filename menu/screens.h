// The four screens, one drawn per frame after the background: title, setup (the first-time
// setup, the build and its result), the who-plays picker and OPTIONS with its pages.
#pragma once

void menu_draw_screen();
