// Prepare mode (--prepare): generates and builds the playable game from the user's ROM.
#pragma once

// 0 ready, 2 no ROM, 3 ROM refused, 4 not a setup pack or no toolchain, 5 the build failed.
int host_prepare_main(const char* display_name, const char* rom_path);

// The generate-and-rebuild relaunch the launcher asks for; ends the process when it starts.
void host_rebuild_relaunch(const char* rom_path);
