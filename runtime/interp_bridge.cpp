#include "runtime/interp_bridge.h"

// Nothing is interpreted until the bridge takes over: no instruction is ever executing.
bool interp_bridge_running() { return false; }
u32 interp_access_offset(u16, u32 fallback) { return fallback; }
u32 interp_current_pc() { return 0; }
