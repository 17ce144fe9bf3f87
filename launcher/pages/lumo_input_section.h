// Three small settings blocks only some consoles or hosts need: INPUT (multitap and virtual
// stylus), FAST FORWARD (shown with the host shortcuts) and SOLAR SENSOR.
#pragma once

#include <cstdint>

struct LumoModel;
struct LumoTheme;

// The solar section's open editors; they survive frames and page visits until Save, Cancel
// or Enter, each independent of the other.
struct LumoSolarEdit {
    bool editing_location;
    char location_edit[16];
    bool editing_country;
    char country_edit[8];
};
extern LumoSolarEdit g_lumo_solar_edit;

void lumo_page_input(LumoModel* model, const LumoTheme* theme);
// Only for a host whose fast-forward unit is 2 or more.
void lumo_page_fast_forward(LumoModel* model);
void lumo_page_solar_sensor(LumoModel* model, const LumoTheme* theme);

// The stored speed for a typed or dragged one: clamped to the host's range (the minimum
// wins when the range is upside down), in the host's units, halves away from zero; the
// current value when the entry is not finite.
int32_t lumo_fast_forward_store(const LumoModel* model, double speed);
