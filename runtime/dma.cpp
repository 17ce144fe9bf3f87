#include "runtime/dma.h"

#include "runtime/save_state.h"

DmaController* g_dma = nullptr;

// The register file is kept; transfers are the transfer engine's work, which arms nothing
// here yet, so an armed general DMA finishes at once.
u8 dma_read_reg(DmaController* dma, u16 address) {
    return dma->channels[(address >> 4) & 7].regs[address & 0x0F];
}

void dma_write_reg(DmaController* dma, u16 address, u8 value) {
    dma->channels[(address >> 4) & 7].regs[address & 0x0F] = value;
}

void dma_arm(DmaController* dma, u8 channels, bool hdma) {
    if (hdma)
        dma->hdma_enabled = channels;
    else
        dma->pending_gdma = 0;
}

bool dma_step(DmaController*) { return false; }
void dma_hdma_line(DmaController*) {}
void dma_hdma_init(DmaController*) {}

void dma_reset(DmaController* dma) {
    for (DmaChannel& ch : dma->channels)
        for (u8& r : ch.regs)
            r = 0xFF;
    dma->pending_gdma = 0;
    dma->hdma_enabled = 0;
}

void dma_sync_state(DmaController* dma, StateStream* s) {
    for (DmaChannel& ch : dma->channels)
        state_bytes(s, ch.regs, sizeof ch.regs);
    state_value(s, dma->hdma_enabled);
}

// The transfer engine's records are not kept yet, so an old block is read past and the
// controller starts from its reset values.
void dma_load_legacy_block(DmaController* dma, StateStream* s) {
    u8 block[216];
    state_scratch(s, block, sizeof block);
    if (state_commits(s)) dma_reset(dma);
}
