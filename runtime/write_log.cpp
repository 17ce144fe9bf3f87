#include "runtime/write_log.h"

// No write log is configured in this build yet.
bool wlog_active() {
    return false;
}
void wlog_write(u8, u16, u16, int) {}
void wlog_addr_write(u8, u16, u16, int, const char*) {}
