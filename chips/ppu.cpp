#include "chips/ppu.h"

#include "chips/ppu_bg_canvas.h"
#include "mods/hooks.h"
#include "runtime/bus.h"
#include "runtime/save_state.h"

#include <cstring>

Ppu* g_ppu = nullptr;

namespace {

void vram_write_byte(Ppu* ppu, bool high, u8 value) {
    const u16 w = ppu_vram_remap_address(ppu) & 0x7FFF;
    u16& word = ppu->vram[w];
    word = high ? u16((word & 0x00FF) | value << 8) : u16((word & 0xFF00) | value);
    ++ppu->vram_generation;
    mods_note_vram_write(w);
    ppu_bg_canvas_vram_write(w, word);
    if (high == (ppu->increment_after_high != 0)) ppu->vram_address += ppu->address_step;
}

void latch_counters(Ppu* ppu) {
    if (!g_bus_latch_machine || !g_bus_latch_machine->regs.wrio_bit7) return;
    if (g_hv_latch_hook) {
        g_hv_latch_hook(&ppu->h_latch, &ppu->v_latch);
    } else {
        ppu->h_latch = u16(g_bus_latch_machine->regs.h / 4);
        ppu->v_latch = g_bus_latch_machine->regs.v;
    }
    ppu->counter_latched = 1;
}

} // namespace

u16 ppu_vram_remap_address(const Ppu* ppu) {
    const u16 a = ppu->vram_address;
    switch (ppu->remap_mode) {
    case 1: return u16((a & 0xFF00) | ((a & 0x1F) << 3) | ((a >> 5) & 7));
    case 2: return u16((a & 0xFE00) | ((a & 0x3F) << 3) | ((a >> 6) & 7));
    case 3: return u16((a & 0xFC00) | ((a & 0x7F) << 3) | ((a >> 7) & 7));
    default: return a;
    }
}

u8 ppu_read_register(Ppu* ppu, u8 reg) {
    switch (reg) {
    case 0x37: latch_counters(ppu); return ppu->open_bus;
    case 0x39:
    case 0x3A: {
        const bool high = reg == 0x3A;
        const u8 value = high ? u8(ppu->vram_read_buffer >> 8) : u8(ppu->vram_read_buffer);
        if (high == (ppu->increment_after_high != 0)) {
            ppu->vram_read_buffer = ppu->vram[ppu_vram_remap_address(ppu) & 0x7FFF];
            ppu->vram_address += ppu->address_step;
        }
        return value;
    }
    default: return ppu->open_bus;
    }
}

void ppu_write_register(Ppu* ppu, u8 reg, u8 value) {
    switch (reg) {
    case 0x15: {
        static constexpr u8 steps[4] = {1, 32, 128, 128};
        ppu->address_step = steps[value & 3];
        ppu->increment_after_high = value >> 7;
        ppu->remap_mode = (value >> 2) & 3;
        break;
    }
    case 0x16:
    case 0x17:
        ppu->vram_address = reg == 0x16 ? u16((ppu->vram_address & 0xFF00) | value)
                                        : u16((ppu->vram_address & 0x00FF) | value << 8);
        ppu->vram_read_buffer = ppu->vram[ppu_vram_remap_address(ppu) & 0x7FFF];
        break;
    case 0x18:
    case 0x19: vram_write_byte(ppu, reg == 0x19, value); break;
    default: break;
    }
}

void ppu_write_vram_word(Ppu* ppu, u16 value) {
    vram_write_byte(ppu, false, u8(value));
    vram_write_byte(ppu, true, u8(value >> 8));
}

void ppu_write_log_add(u16, u8) {}

// Nothing is drawn until the renderer exists: the output stays as the host left it.
void ppu_set_output(Ppu*, u32*, u32, u32) {}
void ppu_render_line(Ppu*, int) {}

void ppu_reset(Ppu* ppu) {
    std::memset(ppu, 0, sizeof *ppu);
    ppu->address_step = 1;
}

void ppu_serialize(Ppu* ppu, StateStream* s) {
    state_value(s, ppu->vram_address);
    state_value(s, ppu->vram_read_buffer);
    state_value(s, ppu->increment_after_high);
    state_value(s, ppu->remap_mode);
    state_value(s, ppu->address_step);
    state_bytes(s, ppu->vram, sizeof ppu->vram);
}
