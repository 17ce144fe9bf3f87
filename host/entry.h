// Orrin's program entry: the log files when there is no terminal, the hand-off to the menu
// program, and the start of this executable again with new arguments.
#pragma once

#include "host/title_descriptor.h"

// The program main: rotates the logs when standard error is not open, then ends with 0 when
// the menu was started, else runs the desktop main with the title and the arguments.
int host_program_main(const TitleDescriptor* title, int argc, char** argv);

// Offers the start to Pellam ("pellam/Pellam" in the executable's folder or the one above):
// 1 when it was started (the process then ends with 0), 0 to go on in-process.  Runs the
// update check for the version first, unless an external launcher started the game.
int host_menu_handoff(const char* version, int argc, char** argv);

// Starts this executable again with the arguments (without a program name); 1 when it
// started, 0 when the path is unknown, an argument is null, the line would pass 8191
// characters or the start failed.
int host_relaunch(const char* const* args, int count);
