// DMA and HDMA: eight channels moving data between the A bus and the B bus.
#pragma once

#include "runtime/types.h"

struct StateStream;

struct DmaChannel {
    u8 regs[16]; // $43x0-$43xF as written
};

struct DmaController {
    DmaChannel channels[8];
    u8 pending_gdma; // channels armed by MDMAEN
    u8 hdma_enabled; // channels armed by HDMAEN
};

extern DmaController* g_dma;

u8 dma_read_reg(DmaController* dma, u16 address);
void dma_write_reg(DmaController* dma, u16 address, u8 value);
void dma_arm(DmaController* dma, u8 channels, bool hdma);
// Runs the next piece of an armed general DMA; false when nothing is left.
bool dma_step(DmaController* dma);
void dma_hdma_line(DmaController* dma);
void dma_hdma_init(DmaController* dma);
void dma_reset(DmaController* dma);
void dma_sync_state(DmaController* dma, StateStream* stream);
// Loads the oldest save-state layout of the controller (216 bytes).
void dma_load_legacy_block(DmaController* dma, StateStream* stream);
