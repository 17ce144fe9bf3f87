// Until the update check lands there is nothing to look for and nothing to restart.
#include "host/update_check.h"

void host_update_check_on_start(const char*) {}
bool host_relaunch(const char* const*, int) { return false; }
