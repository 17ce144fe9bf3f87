// DMA and HDMA: eight channels moving bytes between the A bus (snes_read/snes_write) and
// the B bus ($21xx).  A general DMA runs whole inside its MDMAEN write; HDMA moves one unit
// per channel at each visible line's HDMA point and reloads its tables at the frame start.
#pragma once

#include "runtime/types.h"

#include <cstddef>

struct Machine;
struct StateStream;

// One channel, laid out as its 26-byte save-state record.
struct DmaChannel {
    u8 b_address; // $43x1
    u8 reserved0;
    u16 a_address; // $43x2-$43x3
    u8 a_bank;     // $43x4
    u8 reserved1;
    u16 size;         // $43x5-$43x6, 0 means 65536; the indirect address under HDMA
    u8 indirect_bank; // $43x7
    u8 reserved2;
    u16 table_address; // $43x8-$43x9
    u8 line_counter;   // $43xA
    u8 spare;          // $43xB and $43xF
    u8 dma_enabled;    // takes part in the running general DMA
    u8 hdma_enabled;
    u8 mode; // DMAP bits 0-2
    u8 fixed;
    u8 decrement;
    u8 indirect;
    u8 direction; // 1: B bus to A bus
    u8 bit5;      // kept only to read back
    u8 hdma_transfer;
    u8 hdma_terminated;
    u8 unit_index; // next byte of the transfer unit, 0-3
    u8 reserved3;
};
static_assert(sizeof(DmaChannel) == 26);
static_assert(offsetof(DmaChannel, size) == 6 && offsetof(DmaChannel, table_address) == 10 &&
              offsetof(DmaChannel, dma_enabled) == 14 && offsetof(DmaChannel, mode) == 16 &&
              offsetof(DmaChannel, hdma_transfer) == 22 && offsetof(DmaChannel, unit_index) == 24);

struct DmaController {
    Machine* machine;     // every transfer goes through its buses; set at construction
    u8 hdma_init_pending; // bit i: newly enabled, loads its first entry at its next HDMA point
    DmaChannel channels[8];
    u32 cycle_counter; // pacing of the running general DMA
    u8 transfer_active;
};

extern DmaController* g_dma;

// Told when a general DMA to $2118/$2119 starts, and after an OAM byte that completes a
// sprite's pair.  Nothing in the runtime installs them.
extern void (*g_dma_vram_hook)(u8 a_bank, u16 a_address, u16 vram_address, u16 size);
extern void (*g_dma_oam_hook)(u8 a_bank, u16 a_address, u8 oam_index);

// reg is the low byte of $43xy: channel in bits 4-6, register in bits 0-3.
u8 dma_read_reg(DmaController* dma, u8 reg);
void dma_write_reg(DmaController* dma, u8 reg, u8 value);
// MDMAEN (hdma false) or HDMAEN (hdma true).
void dma_arm(DmaController* dma, u8 mask, bool hdma);
// One tick of the running general DMA; false when none runs.
bool dma_step(DmaController* dma);
void dma_transfer_unit(DmaController* dma, u16 a_address, u8 a_bank, u8 b_address, bool to_a_bus,
                       u8 channel);
void dma_hdma_init(DmaController* dma);
void dma_hdma_line(DmaController* dma);
// The same steps of the tables without moving a byte; they return the master cycles the
// console's HDMA holds the CPU for there.
u32 dma_hdma_init_cycles(DmaController* dma);
u32 dma_hdma_line_cycles(DmaController* dma);
void dma_hdma_next_entry(DmaController* dma, DmaChannel* channel);
void dma_reset(DmaController* dma);
// A loading stream whose DMA block is the 216-byte layout: the "PPU0" chunk follows it.
bool dma_state_is_older_layout(StateStream* stream);
// The 222-byte block; a 216-byte block (the older layout) is recognised and loaded too.
void dma_sync_state(DmaController* dma, StateStream* stream);
// The oldest states' 216-byte block, which the bus recognises by what follows it.
void dma_load_legacy_block(DmaController* dma, StateStream* stream);
// HDMA init pending, which the host block carries; 0 for a null controller.
u8 dma_flag(DmaController* dma);
void dma_set_flag(DmaController* dma, u8 value);
bool dma_debug_on();
