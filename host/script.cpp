// Until the automation script lands a script is accepted and runs no command.
#include "host/script.h"

bool host_script_load(const char*) { return true; }
bool host_script_failed() { return false; }
