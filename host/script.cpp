// Until the automation script lands a script is accepted and runs no command.
#include "host/script.h"

bool host_script_load(const char*) { return true; }
bool host_script_failed() { return false; }
u32 host_script_step() { return 0; }
bool host_script_ended() { return false; }
bool host_script_timed_out() { return false; }
u32 host_script_connection_bits() { return 0; }
void host_apply_wram_pokes() {}
