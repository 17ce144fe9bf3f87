// The test script of PELLAM_SCRIPT: comma-separated steps "<frame>:<command>", each run in the
// first loop pass whose frame counter has reached its frame.
#pragma once

#include <cstdint>

void menu_script_load(const char* text);
// Runs every step that is due; a step without ':' ends the script.
void menu_script_run(uint64_t frame);
bool menu_script_done();
// A "shot" ran in this pass: the screenshot's number (1, 2, ...), then 0 until the next.
int menu_script_take_shot();
