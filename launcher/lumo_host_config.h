// The SNES host's config.ini keys that the launcher reads before it builds its model and
// writes back, one key at a time, when the user changed them.
#pragma once

#include "launcher/lumo_records.h"

enum LumoConfigType : int32_t {
    kConfigInteger = 0,
    kConfigBoolean = 1,
    kConfigText = 2,
    kConfigOutputMethod = 3,
    kConfigVsync = 4,
    kConfigDisplayAspect = 5,
    // The host's stick dead zone in units of 32767, kept as percent in every player's field.
    kConfigStickDeadzone = 6,
};

struct LumoHostConfigKey {
    const char* section;
    const char* key;
    size_t offset;                // of the settings field
    size_t size;                  // of the field, in bytes
    int32_t LumoHostDesc::*needs; // the row counts only with this flag; null: always
    LumoConfigType type;
    int32_t min, max;
};

constexpr int kLumoHostConfigKeyCount = 25;
extern const LumoHostConfigKey g_lumo_host_config_keys[kLumoHostConfigKeyCount];

// Only the SNES host's config.ini is bridged.
bool lumo_host_config_applies(const LumoHostDesc* desc);
// The keys of config_path (else "config.ini") over the settings; values of the wrong form
// or out of range are ignored one by one, and a missing file changes nothing.
void lumo_host_config_read(LumoSettings* settings, const LumoHostDesc* desc);
// Writes each key whose value differs from the snapshot (a text only when the host reads it
// back whole: no line break, no '#'), and the pad switches of a player whose input source
// changed.
void lumo_host_config_write(const LumoSettings* settings, const LumoSettings* snapshot,
                            const LumoHostDesc* desc);
// One value into the row's field; false, with the field unchanged, when it does not fit.
bool lumo_host_config_parse(const LumoHostConfigKey* row, const char* value,
                            LumoSettings* settings);
