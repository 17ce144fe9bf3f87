// Orrin: the game host's program.
#include "host/entry.h"
#include "host/title.h"

int main(int argc, char** argv) { return host_program_main(&g_glimmerfen_title, argc, argv); }
