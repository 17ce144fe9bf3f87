// The start-up update check and the relaunch of the program.
#pragma once

void host_update_check_on_start(const char* version);
// Starts the program again with the arguments; false when it could not be started.
bool host_relaunch(const char* const* args, int count);
