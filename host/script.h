// The automation script (--script).
#pragma once

bool host_script_load(const char* path);
// An `until` timed out or a line was malformed: the run ends with 3.
bool host_script_failed();
