// One connected gamepad as the launcher lists it; the caller owns the array, which every
// poll refills.
#pragma once

#include <cstdint>

struct LumoPadInfo {
    uint32_t instance_id; // SDL joystick instance id
    char name[64];        // SDL's name, "Gamepad" when it has none
    char guid[40];        // SDL's GUID text
    int32_t gyro_valid;   // a gyro reading was taken during this poll
    float gyro_z;
};
