// The eleven built-in console profiles and the choice of one for a host.
#pragma once

#include "launcher/lumo_records.h"

constexpr int kLumoProfileCount = 11;

// The constant table, the snes row first.
extern const LumoConsoleProfile g_lumo_profiles[kLumoProfileCount];
// PlayStation button indexes in the order of the guided "Map All Bindings" capture.
extern const int32_t g_lumo_psx_capture_order[kLumoInputs];

// The profile for a host: by its system name, else by its capabilities; never null.
const LumoConsoleProfile* lumo_profile_for_host(const LumoHostDesc* desc);
