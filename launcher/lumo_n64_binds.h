// The N64's bindings as its runtime reads them: input.cfg with a keyboard device and one
// pad device that every gamepad shares, and a pad-binds store (input.ini) with the N64
// spec.  Process-wide tables, loaded on first use; every change writes the whole file.  UI
// thread only.  Device 0 "kb", 1 "pad"; inputs 0..17; bindings 0 and 1.
#pragma once

#include <cstddef>
#include <cstdint>

struct PadBindSpec;

constexpr int kN64Inputs = 18;

// Binding types of input.cfg.
enum N64BindType : int32_t {
    kN64None = 0, // code -1
    kN64Key,      // SDL scancode
    kN64Button,   // SDL gamepad button
    kN64AxisPlus,
    kN64AxisMinus, // SDL gamepad axis
    kN64JoyButton,
    kN64JoyAxisPlus,
    kN64JoyAxisMinus, // raw joystick
};

extern const PadBindSpec g_n64_pad_spec;
// input.ini beside the input.cfg path (default "input.cfg").
const char* binds_n64_store();

void binds_n64_reload(const char* path);
void binds_n64_load(const char* path);
void binds_n64_get(const char* path, int device, int input, int binding, int32_t* type,
                   int32_t* code);
void binds_n64_set(const char* path, int device, int input, int binding, int32_t type,
                   int32_t code);
void binds_n64_reset(const char* path, int device);
void binds_n64_save(const char* path);
// "key:<n>", "button:<n>", "axis+:<n>", ... into {type, code}.
bool binds_n64_parse_field(const char* text, int32_t out[2]);
void binds_n64_label(int32_t type, int32_t code, char* out, size_t size);
