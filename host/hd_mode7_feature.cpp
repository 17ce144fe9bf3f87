/*
 * Adds one built-in package with one feature to the end of a mod provider's lists, and lets its
 * switch and two options edit g_config directly. Decorating copies the given table into g_inner
 * and swaps wrapper functions into a second copy. Each wrapper answers for the built-in ids or the
 * index just past the inner entries, and passes the rest on to g_inner with the same ctx.
 * Decorating has to come first, since until then g_inner holds no table to forward to. An accepted
 * change also raises g_settings_changed.
 */
#include "host/hd_mode7_feature.h"

#include "host/config.h"

#include <cstdio>
#include <cstring>

namespace {

ModProvider g_inner;
ModProvider g_decorated;

constexpr const char* kName = "High-resolution Mode 7";
constexpr const char* kAuthor = "korvath contributors";
constexpr const char* kDescription =
    "Render rotating and perspective backgrounds with finer detail and optional edge "
    "smoothing. Window size and display filtering are separate. Sprites and text keep their "
    "original detail. Unsupported scenes or devices keep native rendering.";
// Has to equal the number of rows in hdmode7_option_info: with a larger count the extra rows would
// hold null strings and a null value pointer.
constexpr int kOptionCount = 2;

// N comes from the array type, so longer text is cut to N - 1 characters plus the terminator, and
// passing a plain pointer as the field does not compile. The text must not be null.
template <size_t N> void put(char (&field)[N], const char* text) {
    std::snprintf(field, N, "%s", text);
}

bool is_builtin_package(const char* package_id) {
    return package_id && std::strcmp(package_id, kHdMode7PackageId) == 0;
}

// The feature slots take the built-in feature by its package and by its id, or with no id.
bool is_builtin_feature(const char* package_id, const char* feature_id) {
    // A null feature id is accepted, but another id under the built-in package is not, and such a
    // call goes on to the inner table.
    return is_builtin_package(package_id) &&
           (!feature_id || std::strcmp(feature_id, kHdMode7FeatureId) == 0);
}

// The result is also the index of the built-in package. It is asked for again on each call, so
// that index moves along when the inner list grows or shrinks.
int inner_package_count(void* ctx) {
    return g_inner.provider_package_count ? g_inner.provider_package_count(ctx) : 0;
}

int inner_feature_count(void* ctx) {
    return g_inner.provider_feature_count ? g_inner.provider_feature_count(ctx) : 0;
}

// The flag is raised even when the switch already had this value.
void set_enabled(int enable) {
    g_config.Mode7Enabled = enable != 0;
    g_settings_changed = 1;
}

// Decimal digits only, never past 64 on the way, and not 0.
bool parse_small(const char* value, u32* out) {
    if (!value || !*value) return false;
    u32 n = 0;
    for (const char* p = value; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        n = n * 10 + static_cast<u32>(*p - '0');
        // Testing after each digit keeps n at 649 or less (64 * 10 + 9) before the refusal, so a
        // long digit string cannot overflow. "65" fails on its second digit, while "008" still
        // gives 8.
        if (n > 64) return false;
    }
    if (n == 0) return false;
    *out = n;
    return true;
}

// Returns 1 once the value is stored. An unknown id or a refused value returns 0 and leaves both
// the configuration and the changed flag as they were.
int set_option(const char* option_id, const char* value) {
    if (!option_id) return 0;
    u32 n = 0;
    if (std::strcmp(option_id, "scale") == 0) {
        if (!parse_small(value, &n)) return 0;
        g_config.Mode7Scale = n;
    } else if (std::strcmp(option_id, "supersample") == 0) {
        // parse_small lets through up to 64, so the tighter limit is tested here: "4" is stored
        // and "5" is refused.
        if (!parse_small(value, &n) || n > 4) return 0;
        g_config.Mode7Supersample = n;
    } else {
        return 0;
    }
    g_settings_changed = 1;
    return 1;
}

} // namespace

const ModProvider* hdmode7_provider_decorate(const ModProvider* source) {
    // The source must not be g_decorated itself: g_inner would then hold the wrappers, and they
    // would call themselves without end.
    g_inner = source ? *source : ModProvider{};
    // Starting from a full copy keeps the members that are not replaced below as the source had
    // them.
    g_decorated = g_inner;
    g_decorated.provider_package_count = hdmode7_provider_package_count;
    g_decorated.provider_package_get = hdmode7_provider_package_get;
    g_decorated.provider_option_get = hdmode7_provider_option_get;
    g_decorated.provider_enable = hdmode7_provider_enable;
    g_decorated.provider_set_option = hdmode7_provider_set_option;
    g_decorated.provider_commit = hdmode7_provider_commit;
    g_decorated.provider_feature_count = hdmode7_provider_feature_count;
    g_decorated.provider_feature_get = hdmode7_provider_feature_get;
    g_decorated.provider_feature_option_get = hdmode7_provider_feature_option_get;
    g_decorated.provider_feature_enable = hdmode7_provider_feature_enable;
    g_decorated.provider_feature_set_option = hdmode7_provider_feature_set_option;
    return &g_decorated;
}

int hdmode7_option_info(int index, ModOptionInfo* out) {
    struct OptionRow {
        const char* id;
        const char* label;
        const u32* value;
        const char* default_value;
        int64_t max;
        const char* description;
    };
    // The rows point at the live configuration, so a call reports the values of that moment,
    // including one just set through set_option.
    const OptionRow rows[kOptionCount] = {
        {"scale", "HD detail", &g_config.Mode7Scale, "8", 64,
         "Samples the Mode 7 background at finer positions. This adds track detail; window size "
         "and display filtering are separate. Sprites and text keep their original detail. "
         "Device limits can reduce the effective setting."},
        {"supersample", "Edge smoothing", &g_config.Mode7Supersample, "1", 4,
         "1 is off. 2, 3 or 4 samples per axis average 4, 9 or 16 track samples per HD pixel. "
         "Higher values reduce jagged edges at greater rendering cost."},
    };
    if (!out || index < 0 || index >= kOptionCount) return 0;
    const OptionRow& row = rows[index];
    *out = ModOptionInfo{};
    put(out->id, row.id);
    put(out->label, row.label);
    put(out->description, row.description);
    std::snprintf(out->value, sizeof out->value, "%u", *row.value);
    put(out->default_value, row.default_value);
    out->type = 2;
    out->min = 1;
    // These limits repeat the ones set_option enforces, 64 through parse_small and 4 for
    // "supersample", so the two places have to change together.
    out->max = row.max;
    out->step = 1;
    return 1;
}

int hdmode7_provider_package_count(void* ctx) { return inner_package_count(ctx) + 1; }

int hdmode7_provider_package_get(void* ctx, int index, ModPackageInfo* out) {
    // With three inner packages the count is 4: indexes 0 to 2 go to the inner table and 3 is
    // answered here. Indexes out of range also go to the inner table, or give 0 when it has no
    // such slot.
    if (index == inner_package_count(ctx)) {
        if (!out) return 0;
        *out = ModPackageInfo{};
        put(out->id, kHdMode7PackageId);
        put(out->version, "1");
        put(out->name, kName);
        put(out->author, kAuthor);
        put(out->description, kDescription);
        out->enabled = g_config.Mode7Enabled != 0;
        out->option_count = kOptionCount;
        return 1;
    }
    return g_inner.provider_package_get ? g_inner.provider_package_get(ctx, index, out) : 0;
}

int hdmode7_provider_option_get(void* ctx, const char* package_id, int index, ModOptionInfo* out) {
    if (is_builtin_package(package_id)) return hdmode7_option_info(index, out);
    return g_inner.provider_option_get ? g_inner.provider_option_get(ctx, package_id, index, out)
                                       : 0;
}

int hdmode7_provider_enable(void* ctx, const char* package_id, int enable) {
    if (is_builtin_package(package_id)) {
        set_enabled(enable);
        return 1;
    }
    return g_inner.provider_enable ? g_inner.provider_enable(ctx, package_id, enable) : 0;
}

int hdmode7_provider_set_option(void* ctx, const char* package_id, const char* option_id,
                                const char* value) {
    if (is_builtin_package(package_id)) return set_option(option_id, value);
    return g_inner.provider_set_option
               ? g_inner.provider_set_option(ctx, package_id, option_id, value)
               : 0;
}

int hdmode7_provider_commit(void* ctx, const char* rom_path) {
    // The built-in options are already in g_config when they are set, so just the inner table has
    // something to commit. A missing slot counts as success here, where the other wrappers return
    // 0.
    return g_inner.provider_commit ? g_inner.provider_commit(ctx, rom_path) : 1;
}

int hdmode7_provider_feature_count(void* ctx) { return inner_feature_count(ctx) + 1; }

int hdmode7_provider_feature_get(void* ctx, int index, ModFeatureInfo* out) {
    if (index == inner_feature_count(ctx)) {
        if (!out) return 0;
        *out = ModFeatureInfo{};
        put(out->feature_id, kHdMode7FeatureId);
        put(out->package_id, kHdMode7PackageId);
        put(out->version, "1");
        put(out->package_name, kName);
        put(out->name, kName);
        put(out->author, kAuthor);
        put(out->description, kDescription);
        put(out->group, "Presentation");
        // The text follows the setting alone and does not tell whether the HD picture is really
        // being drawn.
        put(out->status, g_config.Mode7Enabled ? "Enabled" : "Native resolution");
        out->enabled = g_config.Mode7Enabled != 0;
        out->option_count = kOptionCount;
        return 1;
    }
    return g_inner.provider_feature_get ? g_inner.provider_feature_get(ctx, index, out) : 0;
}

int hdmode7_provider_feature_option_get(void* ctx, const char* package_id, const char* feature_id,
                                        int index, ModOptionInfo* out) {
    // The same records serve the package slots, so both views show and edit one set of values.
    if (is_builtin_feature(package_id, feature_id)) return hdmode7_option_info(index, out);
    return g_inner.provider_feature_option_get
               ? g_inner.provider_feature_option_get(ctx, package_id, feature_id, index, out)
               : 0;
}

int hdmode7_provider_feature_enable(void* ctx, const char* package_id, const char* feature_id,
                                    int enable) {
    if (is_builtin_feature(package_id, feature_id)) {
        set_enabled(enable);
        return 1;
    }
    return g_inner.provider_feature_enable
               ? g_inner.provider_feature_enable(ctx, package_id, feature_id, enable)
               : 0;
}

int hdmode7_provider_feature_set_option(void* ctx, const char* package_id,
                                        const char* feature_id, const char* option_id,
                                        const char* value) {
    if (is_builtin_feature(package_id, feature_id)) return set_option(option_id, value);
    return g_inner.provider_feature_set_option
               ? g_inner.provider_feature_set_option(ctx, package_id, feature_id, option_id, value)
               : 0;
}
