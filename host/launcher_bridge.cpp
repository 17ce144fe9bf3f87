// Until the launcher bridge lands there are no launcher settings to copy and no restart.
#include "host/launcher_bridge.h"

void host_launcher_write_settings(const char*) {}
bool host_relaunch_requested() { return false; }
// The launcher window does not open yet, so the game resumes at once.
void host_ingame_launcher(bool*, const char**) {}
