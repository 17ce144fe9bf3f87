// What a game keeps beside its ROM or disc: the save file, the two memory-card slots, the
// accessory pak of each port, the game password and the solar-sensor values.  Also the two
// formats the launcher writes itself: the blank card image and the password record.
#pragma once

#include <cstddef>
#include <cstdint>

struct LumoModel;

// What the host's card_probe hook fills; 24 bytes, zeroed by the caller.
struct LumoCardProbe {
    int32_t has_data;
    int32_t reserved;
    uint8_t block_used[15];
    uint8_t reserved_byte;
};
static_assert(sizeof(LumoCardProbe) == 24);

constexpr size_t kLumoCardBytes = 131072;
constexpr size_t kLumoPasswordRecord = 22;

// Both answer false, with nothing changed and a "[launcher]" line, when the ".bak" copy of
// the old save could not be written in full or the import could not be put in place.
bool lumo_save_clear(LumoModel* model);
bool lumo_save_import(LumoModel* model, const char* chosen);

void lumo_memcard_set_path(LumoModel* model, int slot, const char* path);
void lumo_memcard_create(LumoModel* model, int slot, const char* path);
// 0, or -1 when the file exists already or could not be written whole.
int lumo_memcard_create_file(const char* path);
void lumo_memcard_format_blank(uint8_t image[kLumoCardBytes]);
void lumo_memcard_probe(LumoModel* model, int slot);
uint16_t lumo_memcard_flags(const LumoModel* model, int slot);
int lumo_memcard_slot_cap(const LumoModel* model, int n);
void lumo_memcard_toggle_slot(LumoModel* model, int slot);

void lumo_pak_query(LumoModel* model, int port);
void lumo_pak_set_rom(LumoModel* model, int port, const char* path);
void lumo_pak_set_save(LumoModel* model, int port, const char* path);
void lumo_pak_clear(LumoModel* model, int port);
void lumo_pak_toggle(LumoModel* model, int port);
int lumo_pak_state(const LumoModel* model, int port);

// Twelve digits 1..8 into the record (gaps, spaces, tabs and '-' allowed); false when the
// text is not such a password.
bool lumo_password_encode(const char* text, uint8_t record[kLumoPasswordRecord]);
// The display form of a valid record; false for a damaged or foreign one.
bool lumo_password_decode(const uint8_t record[kLumoPasswordRecord], char* out, size_t size);
void lumo_password_save(LumoModel* model, const char* text);
void lumo_password_load(LumoModel* model);

void lumo_solar_set_code(LumoModel* model, const char* text);
void lumo_solar_set_location(LumoModel* model, const char* text);
void lumo_solar_set_irradiance(LumoModel* model, int value);
void lumo_solar_set_level(LumoModel* model, int value);
void lumo_solar_set_fixed(LumoModel* model, int flag);
