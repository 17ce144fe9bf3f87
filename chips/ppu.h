// The picture processor: registers, VRAM/CGRAM/OAM and their ports.  This unit holds the
// register file and the VRAM port the CPU side needs; the renderer grows around it.
#pragma once

#include "runtime/types.h"

struct StateStream;

struct Ppu {
    u16 vram[32768];
    u16 vram_address;        // VMADD
    u8 increment_after_high; // VMAIN bit 7
    u8 remap_mode;           // VMAIN bits 2-3
    u8 address_step;         // 1, 32 or 128
    u16 vram_read_buffer;
    u32 vram_generation; // grows on every VRAM change
    u16 h_latch, v_latch;
    u8 counter_latched;
    u8 open_bus;
};

extern Ppu* g_ppu;

u8 ppu_read_register(Ppu* ppu, u8 reg);
void ppu_write_register(Ppu* ppu, u8 reg, u8 value);
// A 16-bit write to $2118: the same result as the two byte writes $2118, $2119.
void ppu_write_vram_word(Ppu* ppu, u16 value);
u16 ppu_vram_remap_address(const Ppu* ppu);
void ppu_write_log_add(u16 address, u8 value);
// Where lines are drawn: rows of 0x00RRGGBB pixels, pitch in bytes (the host's frame buffer).
void ppu_set_output(Ppu* ppu, u32* pixels, u32 pitch, u32 render_flags);
// Draws one visible line (1-224) into the output.
void ppu_render_line(Ppu* ppu, int line);
void ppu_reset(Ppu* ppu);
void ppu_serialize(Ppu* ppu, StateStream* stream);
