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

// One save on a card as the host's card service shows it; 3,128 bytes.
struct LumoCardSave {
    const char* file_name;
    const char* title;
    const char* region;
    const char* game_id;
    const char* raw_title; // the title's Shift-JIS bytes as stored on the card
    uint64_t size;
    uint32_t blocks;
    uint32_t icon_frames; // 0..3
    uint8_t icons[3][1024]; // 16 x 16 RGBA each
};
static_assert(sizeof(LumoCardSave) == 3128);

// What the card service shows of one card's draft; copied at once by its caller.
struct LumoCardView {
    const char* path;
    const char* status; // non-empty: the card cannot be shown
    const char* notice;
    int32_t loaded;
    int32_t valid;
    int32_t editable;
    int32_t writable;
    int32_t unsaved;
    int32_t free_blocks; // of 15
    uint16_t block_used; // bit i for block i
    uint64_t revision;   // carried back by requests as expected_revision
    uint64_t save_count;
    const LumoCardSave* saves;
};

// One change asked of the card service.  Ops: 0 load a card file into the draft, 1 open a
// chosen card file, 2 copy a save to the other card, 3 remove a save, 4 import a save, 5
// export a save, 6 save the card, 7 save it under a new name, 8 and 9 set the primary and
// secondary backup folder.
struct LumoCardRequest {
    int32_t op;
    int32_t card; // 0 or 1
    int32_t value;
    int32_t flag;
    void* data;
    uint64_t expected_revision;
    const char* path;
};

// The host's memory-card service (used only when kind is 1); every operation runs on the
// launcher's thread and returns promptly.
struct LumoCardService {
    int32_t kind;
    void* (*open)();
    void (*close)(void* handle);
    const LumoCardView* (*card_view)(void* handle, int card);
    int (*request)(void* handle, LumoCardRequest* request, char* error, size_t error_size);
    const char* (*backup_folder)(void* handle, int secondary);
};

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
