// The HD mode-7 rendering shown to the launcher as one more mod package with one feature:
// a copy of the mod provider table with the package and feature slots wrapped, while the
// values live in [Graphics] Mode7Enabled, Mode7Scale and Mode7Supersample.
#pragma once

#include "mods/snes_mod_runtime.h"

constexpr const char* kHdMode7PackageId = "snes-hd-mode7";
constexpr const char* kHdMode7FeatureId = "gpu-mode7";

// Copies the table (all null when there is none) as the inner table and returns the
// decorated copy; both live until the next call.
const ModProvider* hdmode7_provider_decorate(const ModProvider* source);

// The option record of an index (0 "scale", 1 "supersample"); 0 for any other or a null
// record.
int hdmode7_option_info(int index, ModOptionInfo* out);

int hdmode7_provider_package_count(void* ctx);
int hdmode7_provider_package_get(void* ctx, int index, ModPackageInfo* out);
int hdmode7_provider_option_get(void* ctx, const char* package_id, int index, ModOptionInfo* out);
int hdmode7_provider_enable(void* ctx, const char* package_id, int enable);
int hdmode7_provider_set_option(void* ctx, const char* package_id, const char* option_id,
                                const char* value);
int hdmode7_provider_commit(void* ctx, const char* rom_path);
int hdmode7_provider_feature_count(void* ctx);
int hdmode7_provider_feature_get(void* ctx, int index, ModFeatureInfo* out);
int hdmode7_provider_feature_option_get(void* ctx, const char* package_id, const char* feature_id,
                                        int index, ModOptionInfo* out);
int hdmode7_provider_feature_enable(void* ctx, const char* package_id, const char* feature_id,
                                    int enable);
int hdmode7_provider_feature_set_option(void* ctx, const char* package_id,
                                        const char* feature_id, const char* option_id,
                                        const char* value);
