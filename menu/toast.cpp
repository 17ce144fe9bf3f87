/*
 * Holds one message and its frame count: a new toast replaces the old one at once, and the text
 * outlives the count, so menu_toast_frames tells whether it shows.
 */
#include "menu/toast.h"

#include <cstdio>

static char g_menu_toast[160];
static int g_menu_toast_frames;

void menu_toast(const char* text) {
    std::snprintf(g_menu_toast, sizeof g_menu_toast, "%s", text ? text : "");
    g_menu_toast_frames = kMenuToastFrames;
}

const char* menu_toast_text() { return g_menu_toast; }

int menu_toast_frames() { return g_menu_toast_frames; }

void menu_toast_tick() {
    if (g_menu_toast_frames > 0) --g_menu_toast_frames;
}
