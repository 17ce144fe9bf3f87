// The inserted game: mapper type, ROM image, save RAM and coprocessor objects, with the
// address mapping and the cartridge side of the bus.
#pragma once

#include "runtime/types.h"

#include <string>

struct Gsu;
struct Cx4;
struct Dsp1;
struct Sa1;
struct Sdd1;
struct StateStream;

enum ChipType : u8 {
    CHIP_NONE = 0,
    CHIP_LOROM = 1,
    CHIP_HIROM = 2,
    CHIP_SUPERFX = 3,
    CHIP_CX4 = 4,
    CHIP_DSP1_LOROM = 5,
    CHIP_DSP1_HIROM = 6,
    CHIP_SA1 = 7,
    CHIP_SDD1 = 8,
};

struct Cartridge {
    u8 chip_type;
    u8* rom;      // copier header removed; the buffer holds at least one byte past rom_size
    u32 rom_size; // 0 means no ROM
    u8* sram;
    u32 sram_size; // 0 means none
    u64* clock;    // the CPU master clock; null reads as time 0
    u32 last_bus_address;
    Gsu* gsu;
    Cx4* cx4;
    Dsp1* dsp1;
    Sa1* sa1;
    Sdd1* sdd1;
};

u8* cart_map(Cartridge* cart, u8 bank, u16 address);
inline void cart_note_address(Cartridge* cart, u8 bank, u16 address) {
    if (cart) cart->last_bus_address = (u32(bank) << 16) | address;
}
u8 cart_read(Cartridge* cart, u8 bank, u16 address);
void cart_write(Cartridge* cart, u8 bank, u16 address, u8 value);
u8 cart_read_lorom(Cartridge* cart, u8 bank, u16 address);
u8 cart_read_hirom(Cartridge* cart, u8 bank, u16 address);
void cart_write_lorom_sram(Cartridge* cart, u8 bank, u16 address, u8 value);
void cart_write_hirom_sram(Cartridge* cart, u8 bank, u16 address, u8 value);
void cart_run_to(Cartridge* cart, u64 master_time);
// Whether the cartridge has a chip that cart_run_to brings along.
inline bool cart_has_clocked_chip(const Cartridge* cart) {
    return cart && (cart->gsu || cart->cx4 || cart->dsp1 || cart->sa1);
}
// The DSP-1 register an address selects on the cartridge's board: 0 the data register, 1 the
// status register, -1 none (or no DSP-1 board).
int cart_dsp1_port(const Cartridge* cart, u8 bank, u16 address);
void cart_reset(Cartridge* cart);
void cart_sync_state(Cartridge* cart, StateStream* stream);

// What the internal header says about the board.  The header is looked for at $7FC0
// (LoROM) and $FFC0 (HiROM) of the image; the likelier one wins by its checksum pair and
// map byte.
struct CartHeader {
    bool found;
    u32 offset;        // image offset of the header
    u8 map_mode;       // $FFD5
    u8 cart_type;      // $FFD6
    u8 chip_type;      // ChipType the board maps as; CHIP_NONE when unsupported
    u32 sram_size;     // bytes, a power of two, 0 for none
    char title[22];    // trailing blanks removed
    std::string error; // why the header names no supported board
};
CartHeader cart_parse_header(const u8* image, u32 size);
