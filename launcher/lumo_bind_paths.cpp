#include "launcher/lumo_bind_paths.h"

#include <cstdio>

namespace {
char g_config_path[1024];
} // namespace

void lumo_binds_remember_config_path(const char* path) {
    std::snprintf(g_config_path, sizeof g_config_path, "%s", path ? path : "");
}

const char* lumo_binds_config_path() { return g_config_path[0] ? g_config_path : "config.ini"; }
