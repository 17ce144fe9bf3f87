// How the host's fatal error tells the user: the start-up turns on its message box (with
// the window caption) for runs a person watches; automation runs and tools only log.
#pragma once

void host_fatal_error_show_box(const char* caption);
