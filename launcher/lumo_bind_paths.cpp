/*
 * Keeps the two paths in static buffers and hands them out, choosing the fallback at read time
 * while a buffer is empty.
 */
#include "launcher/lumo_bind_paths.h"

#include "launcher/lumo_pad_binds.h"

#include <cstdio>

namespace {
// Holds 1023 bytes and a terminator; snprintf cuts a longer path.
char g_config_path[1024];
char g_bindings_path[1024];
} // namespace

void lumo_binds_remember_config_path(const char* path) {
    std::snprintf(g_config_path, sizeof g_config_path, "%s", path ? path : "");
}

const char* lumo_binds_config_path() { return g_config_path[0] ? g_config_path : "config.ini"; }

void lumo_binds_remember_bindings_path(const char* path) {
    std::snprintf(g_bindings_path, sizeof g_bindings_path, "%s", path ? path : "");
}

const char* lumo_binds_bindings_path(const char* fallback) {
    return g_bindings_path[0] ? g_bindings_path : fallback;
}

const char* lumo_binds_bindings_sibling(const char* fallback, const char* name) {
    // Each call overwrites this one buffer, so an earlier result must be copied to outlive the
    // next call.
    static char sibling[1024];
    pad_binds_sibling_path(lumo_binds_bindings_path(fallback), name, sibling, sizeof sibling);
    return sibling;
}
