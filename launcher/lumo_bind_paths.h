// The host's binding files as it named them when the launcher opened, for the binding
// stores: config.ini and the console's own bindings file.
#pragma once

#include <cstddef>

// An absent or empty path falls back to "config.ini" at each use.
void lumo_binds_remember_config_path(const char* path);
const char* lumo_binds_config_path();

// An absent or empty path falls back to the console's default name at each use.
void lumo_binds_remember_bindings_path(const char* path);
const char* lumo_binds_bindings_path(const char* fallback);
// The file of that name in the folder of the bindings path (or of the fallback).
const char* lumo_binds_bindings_sibling(const char* fallback, const char* name);
