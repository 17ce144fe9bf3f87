// The one-line message bar of Pellam: every failure, and a few confirmations, end in it.
#pragma once

constexpr int kMenuToastFrames = 240;

// Shows the text (cut to 159 characters) for kMenuToastFrames frames.
void menu_toast(const char* text);

const char* menu_toast_text();
// Frames the toast stays on screen; 0 when none shows.
int menu_toast_frames();
// One frame of the toast shown: its frames count down.
void menu_toast_tick();
