// Run-ahead: hidden frames run ahead of the shown one to cut input latency.
#pragma once

// True while a run-ahead pass is in progress.
bool runahead_active();
