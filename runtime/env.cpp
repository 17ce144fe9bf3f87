/*
 * Reads the process environment anew on every call and caches nothing; rt_env_int accepts trailing
 * text, so "12ms" gives 12 and "ms" gives the fallback.
 */
#include "runtime/env.h"

#include <cstdlib>

bool rt_env_on(const char* name) {
    const char* v = std::getenv(name);
    return v && v[0] != '\0' && v[0] != '0';
}

bool rt_env_set(const char* name) { return std::getenv(name) != nullptr; }

long long rt_env_int(const char* name, long long fallback) {
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    char* end = nullptr;
    const long long parsed = std::strtoll(v, &end, 0);
    return end == v ? fallback : parsed;
}
