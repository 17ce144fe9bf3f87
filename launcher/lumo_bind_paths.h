// The host's config.ini as it named it when the launcher opened, for the binding stores.
#pragma once

// An absent or empty path falls back to "config.ini" at each use.
void lumo_binds_remember_config_path(const char* path);
const char* lumo_binds_config_path();
