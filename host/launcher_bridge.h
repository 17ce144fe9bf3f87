// The host's side of the launcher: its settings and description, and the in-game restart.
#pragma once

// Copies the launcher's settings into the host's and writes config.ini.
void host_launcher_write_settings(const char* config_path);
// The in-game launcher asked for the game to start again.
bool host_relaunch_requested();
// The in-game launcher over the running game; may end the run through *running and *reason.
void host_ingame_launcher(bool* running, const char** reason);
