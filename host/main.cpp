// Orrin: the game host's program.
#include "host/desktop_main.h"
#include "host/title.h"

int main(int argc, char** argv) { return korvath_desktop_main(&g_glimmerfen_title, argc, argv); }
