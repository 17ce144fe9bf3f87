/*
 * Turns byte accesses to the picture registers into changes of the register block, the port
 * latches, VRAM, CGRAM and OAM, and carries that state through reset, save and load. A write
 * enters at ppu_write_register, which logs it first and applies it second, so the logs run against
 * the state before the write. Reads have side effects too: they can advance addresses, flip byte
 * selectors and clear flags. Registers and memories travel in the PPU0 chunk and the latches in a
 * separate record, so a full restore needs both. The generation counters rise with VRAM and OAM
 * changes so that copies can be recognised as stale.
 */
#include "chips/ppu.h"

#include "chips/ppu_bg_canvas.h"
#include "chips/ppu_mode7_capture.h"
#include "chips/ppu_raster.h"
#include "mods/hooks.h"
#include "runtime/bus.h"
#include "runtime/env.h"
#include "runtime/frame.h"
#include "runtime/save_state.h"

#include <algorithm>
#include <cstring>

Ppu* g_ppu = nullptr;
u8 g_ppu_layer_mask = 0xFF;
void (*g_ppu_vram_write_hook)(u32, u8) = nullptr;

PpuWriteLogEntry g_ppu_write_log[kPpuWriteLogSize];
u32 g_ppu_write_log_count = 0;
u16 g_ppu_write_log_line = 225;
i64 g_ppu_write_log_frame = -1;

namespace {

constexpr u32 kChunkMagic = 0x30555050; // "PPU0"
// CGRAM, OAM, the OAM high table and VRAM in struct order: 66592 bytes. With the 64 register bytes
// the payload is 66656, and changing either size makes older chunks fail the header check on load.
constexpr u32 kMemoryBytes = 512 + 512 + 32 + 65536;
constexpr u32 kChunkPayload = sizeof(PpuRegs) + kMemoryBytes;

static_assert(offsetof(Ppu, regs) == 0);
static_assert(offsetof(Ppu, oam) == offsetof(Ppu, cgram) + 512 &&
                  offsetof(Ppu, oam_high) == offsetof(Ppu, oam) + 512 &&
                  offsetof(Ppu, vram) == offsetof(Ppu, oam_high) + 32 &&
                  sizeof(Ppu) >= offsetof(Ppu, cgram) + kMemoryBytes,
              "the memories stream as one block");

// The returned pointer is used for kMemoryBytes, well past the end of cgram, so the four arrays
// must stay adjacent and in this order; the assertion above holds them there.
u8* memory_block(Ppu* ppu) { return reinterpret_cast<u8*>(ppu->cgram); }

void write_log_append(u16 address, u8 value) {
    // The count runs freely and the mask picks the slot, which needs a power-of-two log size.
    // Entry 131072 overwrites slot 0, so only the latest 131072 entries survive.
    PpuWriteLogEntry& e = g_ppu_write_log[g_ppu_write_log_count & (kPpuWriteLogSize - 1)];
    e.frame = g_frame_counter;
    // The stored line belongs to the frame that last drew one. Until the current frame has drawn a
    // line the entry gets 0, so a write in early blanking is not tagged with the previous frame's
    // last line.
    e.line = g_ppu_write_log_frame == i64(g_frame_counter) ? g_ppu_write_log_line : 0;
    e.address = address;
    e.value = value;
    e.source = g_ppu_write_source;
    ++g_ppu_write_log_count;
}

bool machine_ppu(const Ppu* ppu) { return g_machine && g_machine->ppu == ppu; }

// Replaces one half of the addressed word and keeps the other. The mask drops bit 15 of the
// address, so 0x8000 lands on word 0 while the latch itself keeps all 16 bits.
void vram_write_byte(Ppu* ppu, bool high, u8 value) {
    const u16 w = ppu_vram_remap_address(ppu) & 0x7FFF;
    u16& word = ppu->vram[w];
    word = high ? u16((word & 0x00FF) | value << 8) : u16((word & 0xFF00) | value);
    ++ppu->vram_generation;
    // The hook takes a byte address: the high half of word 0x1234 is reported as 0x2469. The
    // observers run after the word is merged, so the canvas receives its final value.
    if (g_ppu_vram_write_hook) g_ppu_vram_write_hook(u32(w) * 2 + (high ? 1 : 0), value);
    mods_note_vram_write(w);
    ppu_bg_canvas_vram_write(w, word);
    // Only the half chosen by VMAIN bit 7 moves the address. With the bit set, a $2118 write stays
    // on the word and the $2119 write then steps on. The step applies to the plain address, not
    // the remapped one.
    if (high == (ppu->increment_after_high != 0)) ppu->vram_address += ppu->address_step;
}

void vram_prefetch(Ppu* ppu) {
    ppu->vram_read_buffer = ppu->vram[ppu_vram_remap_address(ppu) & 0x7FFF];
}

// The low table is written a word at a time, the first byte only being latched, while the high
// table takes each byte at once. The 8-bit address and oam_high_table act together as a 9-bit
// address, so a wrap from 255 to 0 switches tables.
void oam_write(Ppu* ppu, u8 value) {
    if (ppu->oam_high_table) {
        // Only four address bits count here, so the 32 bytes repeat through the upper half of the
        // address range. Address 0x13 with the flip-flop set reaches byte 7.
        ppu->oam_high[((ppu->oam_address & 0x0F) << 1) | ppu->oam_flipflop] = value;
        ++ppu->oam_generation;
        if (ppu->oam_flipflop) {
            if (++ppu->oam_address == 0) ppu->oam_high_table = 0;
            ppu->oam_flipflop = 0;
        } else {
            ppu->oam_flipflop = 1;
        }
        return;
    }
    if (!ppu->oam_flipflop) {
        ppu->oam_latch = value;
        ppu->oam_flipflop = 1;
        return;
    }
    // Taken before the increment below. Even words hold X, and word a belongs to OBJ a / 2: a =
    // 0x26 is OBJ 19, whose override is bit 3 of byte 2. Odd words hold tile and attributes and
    // leave the override alone.
    const u8 a = ppu->oam_address;
    // A game moving an OBJ itself takes over from a title-side X override.
    if ((a & 1) == 0) ppu->ws.obj_x_override_valid[a >> 4] &= u8(~(1u << ((a >> 1) & 7)));
    ppu->oam[a] = u16(value << 8 | ppu->oam_latch);
    ++ppu->oam_generation;
    if (++ppu->oam_address == 0) ppu->oam_high_table = 1;
    ppu->oam_flipflop = 0;
}

// Shares the address and flip-flop with oam_write, so mixing reads and writes advances one common
// position. The address moves after the second byte of a word in both tables.
u8 oam_read(Ppu* ppu) {
    u8 v;
    const bool second = ppu->oam_flipflop != 0;
    if (ppu->oam_high_table) {
        v = ppu->oam_high[((ppu->oam_address & 0x0F) << 1) | ppu->oam_flipflop];
        if (second && ++ppu->oam_address == 0) ppu->oam_high_table = 0;
    } else {
        const u16 w = ppu->oam[ppu->oam_address];
        v = second ? u8(w >> 8) : u8(w);
        if (second && ++ppu->oam_address == 0) ppu->oam_high_table = 1;
    }
    ppu->oam_flipflop ^= 1;
    return v;
}

// A lone first byte changes only the latch; the colour is stored whole on the second. The 8-bit
// address wraps from colour 255 to colour 0.
void cgram_write(Ppu* ppu, u8 value) {
    if (!ppu->cgram_flipflop) {
        ppu->cgram_latch = value;
        ppu->cgram_flipflop = 1;
        return;
    }
    ppu->cgram[ppu->cgram_address++] = u16(value << 8 | ppu->cgram_latch);
    ppu->cgram_flipflop = 0;
}

u8 cgram_read(Ppu* ppu) {
    const u16 w = ppu->cgram[ppu->cgram_address];
    u8 v;
    if (ppu->cgram_flipflop) {
        // Colours have 15 bits, so bit 15 is hidden on reading although cgram_write stores it as
        // given.
        v = u8(w >> 8) & 0x7F;
        ++ppu->cgram_address;
    } else {
        v = u8(w);
    }
    ppu->cgram_flipflop ^= 1;
    return v;
}

// The new byte gives bits 8-9, the last byte to any scroll port bits 3-7, and the last byte to a
// horizontal port bits 0-2. Writing 0x34 then 0x01 gives 0x134. A vertical write in between would
// change bits 3-7 but not bits 0-2.
void write_hofs(Ppu* ppu, int n, u8 v) {
    ppu->regs.hofs[n] =
        u16((((v << 8) | (ppu->scroll_latch & 0xF8)) & 0x3FF) | (ppu->hscroll_latch & 7));
    ppu->scroll_latch = ppu->hscroll_latch = v;
}

// Uses the whole previous scroll byte and leaves hscroll_latch alone, so the fine bits of a later
// horizontal write still come from the last horizontal one.
void write_vofs(Ppu* ppu, int n, u8 v) {
    ppu->regs.vofs[n] = u16(((v << 8) | ppu->scroll_latch) & 0x3FF);
    ppu->scroll_latch = v;
}

// Each write updates its register at once from the new byte and the previous one, so the value is
// complete only after the second write: 0x34 then 0x12 gives 0x1234. The latch is shared by all
// Mode 7 registers, so a write to another one between the two bytes changes the result.
u16 mode7_word(Ppu* ppu, u8 v, u16 mask) {
    const u16 w = u16(((v << 8) | ppu->mode7_latch) & mask);
    ppu->mode7_latch = v;
    return w;
}

void latch_counters(Ppu* ppu) {
    // Without a machine, or with WRIO bit 7 clear, the old latches stay and counter_latched is not
    // set.
    if (!g_bus_latch_machine || !g_bus_latch_machine->regs.wrio_bit7) return;
    // The hook, when present, supplies both positions in place of the machine's own beam counters;
    // the latched flag is set either way.
    if (g_hv_latch_hook) {
        g_hv_latch_hook(&ppu->h_latch, &ppu->v_latch);
    } else {
        ppu->h_latch = u16(g_bus_latch_machine->regs.h / 4);
        ppu->v_latch = g_bus_latch_machine->regs.v;
    }
    ppu->counter_latched = 1;
}

// Gives the low byte first, then bit 8 alone: a latch of 0x104 reads as 0x04 and then 0x01. The
// caller's flip-flop changes on each read, and a $213F read puts both counters back to the low
// byte.
u8 counter_read(u16 latch, u8& flipflop) {
    const u8 v = flipflop ? u8((latch >> 8) & 1) : u8(latch);
    flipflop ^= 1;
    return v;
}

// The register effect of a write; the write log and raster capture have seen it already.
void register_effect(Ppu* ppu, u8 r, u8 v) {
    PpuRegs& g = ppu->regs;
    switch (r) {
    case 0x00: g.inidisp = v; break;
    case 0x01: g.obsel = v; break;
    // Writing either OAM address register reloads the whole internal address from the stored
    // register pair. Any advance made by data accesses is lost and the next byte counts as the
    // first of a word.
    case 0x02:
        g.oamaddl = v;
        ppu->oam_address = v;
        ppu->oam_high_table = g.oamaddh & 1;
        ppu->oam_flipflop = 0;
        break;
    case 0x03:
        g.oamaddh = v;
        ppu->oam_high_table = v & 1;
        ppu->oam_address = g.oamaddl;
        ppu->oam_flipflop = 0;
        break;
    case 0x04: oam_write(ppu, v); break;
    case 0x05: g.bgmode = v; break;
    case 0x06:
        g.mosaic = v;
        ppu->mosaic_origin = 0;
        break;
    case 0x07:
    case 0x08:
    case 0x09:
    case 0x0A: g.bgsc[r - 0x07] = v; break;
    case 0x0B: g.bgnba = u16((g.bgnba & 0xFF00) | v); break;
    case 0x0C: g.bgnba = u16((g.bgnba & 0x00FF) | v << 8); break;
    // This port feeds both the Mode 7 scroll and BG1's ordinary scroll. The two use separate
    // latches, so neither update disturbs the other.
    case 0x0D:
        g.m7hofs = mode7_word(ppu, v, 0x1FFF);
        write_hofs(ppu, 0, v);
        break;
    case 0x0E:
        g.m7vofs = mode7_word(ppu, v, 0x1FFF);
        write_vofs(ppu, 0, v);
        break;
    case 0x0F:
    case 0x11:
    case 0x13: write_hofs(ppu, (r - 0x0D) >> 1, v); break;
    case 0x10:
    case 0x12:
    case 0x14: write_vofs(ppu, (r - 0x0E) >> 1, v); break;
    // For example 0x81 selects a step of 32, increment after the high byte and no remapping. Step
    // codes 2 and 3 both mean 128.
    case 0x15: {
        static constexpr u8 kSteps[4] = {1, 32, 128, 128};
        ppu->address_step = kSteps[v & 3];
        ppu->increment_after_high = v >> 7;
        ppu->remap_mode = (v >> 2) & 3;
        break;
    }
    case 0x16:
    case 0x17:
        ppu->vram_address = r == 0x16 ? u16((ppu->vram_address & 0xFF00) | v)
                                      : u16((ppu->vram_address & 0x00FF) | v << 8);
        // Each half refills the read buffer from the address as it stands, so after both halves
        // the buffer holds the word at the new address, ready for the first read.
        vram_prefetch(ppu);
        break;
    case 0x18:
    case 0x19: vram_write_byte(ppu, r == 0x19, v); break;
    case 0x1A: g.m7sel = v; break;
    case 0x1B: g.m7a = mode7_word(ppu, v, 0xFFFF); break;
    case 0x1C: g.m7b = mode7_word(ppu, v, 0xFFFF); break;
    case 0x1D: g.m7c = mode7_word(ppu, v, 0xFFFF); break;
    case 0x1E: g.m7d = mode7_word(ppu, v, 0xFFFF); break;
    case 0x1F: g.m7x = mode7_word(ppu, v, 0x1FFF); break;
    case 0x20: g.m7y = mode7_word(ppu, v, 0x1FFF); break;
    case 0x21:
        ppu->cgram_address = v;
        ppu->cgram_flipflop = 0;
        break;
    case 0x22: cgram_write(ppu, v); break;
    case 0x23: g.w12sel = v; break;
    case 0x24: g.w34sel = v; break;
    case 0x25: g.wobjsel = v; break;
    case 0x26:
    case 0x27:
    case 0x28:
    case 0x29: g.wh[r - 0x26] = v; break;
    case 0x2A: g.wbglog = v; break;
    case 0x2B: g.wobjlog = v; break;
    case 0x2C: g.tm = v; break;
    case 0x2D: g.ts = v; break;
    case 0x2E: g.tmw = v; break;
    case 0x2F: g.tsw = v; break;
    case 0x30: g.cgwsel = v; break;
    case 0x31: g.cgadsub = v; break;
    // Bits 5, 6 and 7 choose which of red, green and blue take the 5-bit intensity, and several
    // may be set at once. 0x3F sets red to 31 and keeps the other two.
    case 0x32: {
        const u16 i = v & 0x1F;
        u16 c = g.coldata;
        if (v & 0x80) c = u16((c & ~0x7C00) | i << 10);
        if (v & 0x40) c = u16((c & ~0x03E0) | i << 5);
        if (v & 0x20) c = u16((c & ~0x001F) | i);
        g.coldata = c;
        break;
    }
    case 0x33: g.setini = v; break;
    default: break;
    }
}

} // namespace

// Rotates the low 8, 9 or 10 bits left by three and keeps the bits above. In mode 1, address 0x21
// becomes 0x09. Data writes and prefetches both use it, so they agree on the word reached.
u16 ppu_vram_remap_address(const Ppu* ppu) {
    const u16 a = ppu->vram_address;
    switch (ppu->remap_mode) {
    case 1: return u16((a & 0xFF00) | ((a & 0x1F) << 3) | ((a >> 5) & 7));
    case 2: return u16((a & 0xFE00) | ((a & 0x3F) << 3) | ((a >> 6) & 7));
    case 3: return u16((a & 0xFC00) | ((a & 0x7F) << 3) | ((a >> 7) & 7));
    default: return a;
    }
}

// Leaves out OAM data ($2104) and the VRAM control, address and data ports ($2115-$2119), but
// includes CGRAM data and the HDMA enable register $420C.
bool ppu_raster_logged_register(u16 a) {
    return (a >= 0x2100 && a <= 0x2103) || (a >= 0x2105 && a <= 0x2114) ||
           (a >= 0x211A && a <= 0x2133) || a == 0x420C;
}

void ppu_write_register(Ppu* ppu, u8 r, u8 v) {
    // The data ports stay out of the write log, which would otherwise fill with memory uploads.
    // The raster log below does receive them.
    const bool data_port = r == 0x04 || r == 0x18 || r == 0x19 || r == 0x22;
    if (r <= 0x33 && !data_port && !g_ppu_capture_suppressed) write_log_append(0x2100 | r, v);
    // The raster log follows only the running machine's PPU; writes to another instance still
    // reach the write log. OAM data has its own call, made before the write so that it sees the
    // old OAM state.
    if (machine_ppu(ppu) && !g_ppu_capture_suppressed) {
        if (r == 0x04)
            ppu_raster_log_oam_write(ppu);
        else if (r <= 0x33)
            ppu_raster_log_write(u16(0x2100 | r), ppu_raster_current_line(), v);
    }
    register_effect(ppu, r, v);
}

u8 ppu_read_register(Ppu* ppu, u8 r) {
    switch (r) {
    case 0x34:
    case 0x35:
    case 0x36: {
        // A signed 16 by 8 bit product, read one byte per port. The second factor is the last byte
        // written to $211C, since mode7_word puts the newest byte on top. 0x0100 times 0xFF is
        // -256 and reads as 0x00, 0xFF, 0xFF.
        const i32 product = i32(i16(ppu->regs.m7a)) * i32(i8(ppu->regs.m7b >> 8));
        return u8(u32(product) >> (8 * (r - 0x34)));
    }
    case 0x37: latch_counters(ppu); return 0;
    case 0x38: return oam_read(ppu);
    case 0x39:
    case 0x3A: {
        const bool high = r == 0x3A;
        const u8 v = high ? u8(ppu->vram_read_buffer >> 8) : u8(ppu->vram_read_buffer);
        // The value returned was taken from the old buffer, and the refill comes before the step.
        // After setting address N with step 1, word reads therefore return N, N, N + 1; swapping
        // the two lines would lose the repeated word that programs allow for with a dummy read.
        if (high == (ppu->increment_after_high != 0)) {
            vram_prefetch(ppu);
            ppu->vram_address += ppu->address_step;
        }
        return v;
    }
    case 0x3B: return cgram_read(ppu);
    case 0x3C: return counter_read(ppu->h_latch, ppu->ophct_flipflop);
    case 0x3D: return counter_read(ppu->v_latch, ppu->opvct_flipflop);
    case 0x3E: return u8(ppu->time_over << 7 | ppu->range_over << 6 | 1);
    case 0x3F: {
        // Built before the clearing below, so the reader sees whether a latch had happened since
        // the last $213F read.
        const u8 v = u8(ppu->interlace_field << 7 | ppu->counter_latched << 6 | 3);
        ppu->ophct_flipflop = ppu->opvct_flipflop = 0;
        ppu->counter_latched = 0;
        return v;
    }
    default: return 0;
    }
}

// The two byte writes keep the increment rule: with VMAIN bit 7 clear the address moves after the
// low byte, so the high byte goes to the next address.
void ppu_write_vram_word(Ppu* ppu, u16 value) {
    vram_write_byte(ppu, false, u8(value));
    vram_write_byte(ppu, true, u8(value >> 8));
}

void ppu_write_log_add(u16 address, u8 value) {
    if (!g_ppu_capture_suppressed) write_log_append(address, value);
}

void ppu_reset(Ppu* ppu) {
    u32* const frame_buffer = ppu->frame_buffer;
    const i32 pitch = ppu->pitch;
    const u32 flags = ppu->render_flags;
    Mode7CaptureSession* const session = ppu->mode7_session;
    // The session object outlives the reset, but what it holds is dropped first, while the PPU
    // still has its old contents.
    if (session) ppu_mode7_capture_drop(session);
    PpuExport exports[5];
    std::memcpy(exports, ppu->exports, sizeof exports);
    // Everything not copied aside is cleared, including the widescreen margins and policy, the
    // injected sprites and both generation counters. The caller must set margins again after a
    // reset.
    std::memset(ppu, 0, sizeof *ppu);
    std::memcpy(ppu->exports, exports, sizeof exports);
    ppu->frame_buffer = frame_buffer;
    ppu->pitch = pitch;
    ppu->render_flags = flags;
    ppu->mode7_session = session;
    // Zero is not a usable step, as data accesses would then never leave their word.
    ppu->address_step = 1;
    ppu->obj_tracker.line = -1;
    ppu->obj_tracker.use_motion_counters = 1;
}

void ppu_serialize(Ppu* ppu, StateStream* s) {
    u32 head[2] = {kChunkMagic, kChunkPayload};
    if (s->writing) {
        state_bytes(s, head, sizeof head);
        state_bytes(s, &ppu->regs, sizeof ppu->regs);
        state_bytes(s, memory_block(ppu), kMemoryBytes);
        return;
    }
    // Loaded whole into scratch first so a short stream leaves the PPU as it was.
    static u8 scratch[kChunkPayload];
    state_scratch(s, head, sizeof head);
    // A chunk that does not begin as this one is written is another layout or damage.
    if (!s->error && (head[0] != kChunkMagic || head[1] != kChunkPayload)) s->error = 1;
    state_scratch(s, scratch, sizeof scratch);
    if (!state_commits(s)) return;
    const u8* mem = scratch + sizeof(PpuRegs);
    // 1056 is the 512 bytes of CGRAM, 512 of OAM and 32 of the high table that come before VRAM.
    const u8* vram = mem + 1056;
    // The comparisons must come before the copies, while the old contents are still there. A load
    // that brings identical memory keeps the generation, so copies made from it stay valid. The
    // OAM check covers both tables, 544 bytes.
    if (std::memcmp(vram, ppu->vram, sizeof ppu->vram) != 0) ++ppu->vram_generation;
    if (std::memcmp(mem + 512, ppu->oam, 544) != 0) ++ppu->oam_generation;
    std::memcpy(&ppu->regs, scratch, sizeof ppu->regs);
    std::memcpy(memory_block(ppu), mem, kMemoryBytes);
}

void ppu_frame_start(Ppu* ppu) {
    ppu->time_over = ppu->range_over = 0;
    ppu->interlace_field ^= 1;
}

void ppu_export_latches(const Ppu* ppu, PpuLatchState* out) {
    if (!ppu || !out) return;
    // Clears the reserved bytes as well, so equal latches give byte-identical records.
    std::memset(out, 0, sizeof *out);
    out->vram_address = ppu->vram_address;
    out->vram_read_buffer = ppu->vram_read_buffer;
    out->increment_after_high = ppu->increment_after_high;
    out->remap_mode = ppu->remap_mode;
    out->address_step = ppu->address_step;
    out->cgram_address = ppu->cgram_address;
    out->cgram_flipflop = ppu->cgram_flipflop;
    out->cgram_latch = ppu->cgram_latch;
    out->scroll_latch = ppu->scroll_latch;
    out->hscroll_latch = ppu->hscroll_latch;
    out->mode7_latch = ppu->mode7_latch;
    out->mosaic_origin = ppu->mosaic_origin;
    out->m7_line_x = ppu->m7_line_x;
    out->m7_line_y = ppu->m7_line_y;
    out->h_latch = ppu->h_latch;
    out->v_latch = ppu->v_latch;
    out->ophct_flipflop = ppu->ophct_flipflop;
    out->opvct_flipflop = ppu->opvct_flipflop;
    out->counter_latched = ppu->counter_latched;
    out->time_over = ppu->time_over;
    out->range_over = ppu->range_over;
    out->interlace_field = ppu->interlace_field;
    out->overscan_latch = ppu->overscan_latch;
    out->interlace_latch = ppu->interlace_latch;
    out->oam_address = ppu->oam_address;
    out->oam_high_table = ppu->oam_high_table;
    out->oam_flipflop = ppu->oam_flipflop;
    out->oam_latch = ppu->oam_latch;
    const PpuObjTracker& t = ppu->obj_tracker;
    out->tracker_line = t.line;
    std::memcpy(out->tracker_x, t.x, sizeof t.x);
    std::memcpy(out->tracker_key, t.key, sizeof t.key);
    std::memcpy(out->tracker_seen, t.seen, sizeof t.seen);
    std::memcpy(out->tracker_motion, t.motion, sizeof t.motion);
}

void ppu_import_latches(Ppu* ppu, const PpuLatchState* in) {
    if (!ppu || !in) return;
    // Brings flags back to 0 or 1, because other code uses them as bits: oam_flipflop is merged
    // into a byte index and time_over is shifted into bit 7 of a status read.
    auto flag = [](u8 v) { return u8(v ? 1 : 0); };
    ppu->vram_address = in->vram_address;
    ppu->vram_read_buffer = in->vram_read_buffer;
    ppu->increment_after_high = flag(in->increment_after_high);
    ppu->remap_mode = in->remap_mode;
    ppu->address_step = in->address_step;
    ppu->cgram_address = in->cgram_address;
    ppu->cgram_flipflop = flag(in->cgram_flipflop);
    ppu->cgram_latch = in->cgram_latch;
    ppu->scroll_latch = in->scroll_latch;
    ppu->hscroll_latch = in->hscroll_latch;
    ppu->mode7_latch = in->mode7_latch;
    ppu->mosaic_origin = in->mosaic_origin;
    ppu->m7_line_x = in->m7_line_x;
    ppu->m7_line_y = in->m7_line_y;
    ppu->h_latch = in->h_latch;
    ppu->v_latch = in->v_latch;
    ppu->ophct_flipflop = flag(in->ophct_flipflop);
    ppu->opvct_flipflop = flag(in->opvct_flipflop);
    ppu->counter_latched = flag(in->counter_latched);
    ppu->time_over = flag(in->time_over);
    ppu->range_over = flag(in->range_over);
    ppu->interlace_field = flag(in->interlace_field);
    ppu->overscan_latch = flag(in->overscan_latch);
    ppu->interlace_latch = flag(in->interlace_latch);
    ppu->oam_address = in->oam_address;
    ppu->oam_high_table = flag(in->oam_high_table);
    ppu->oam_flipflop = flag(in->oam_flipflop);
    ppu->oam_latch = in->oam_latch;
    PpuObjTracker& t = ppu->obj_tracker;
    t.line = in->tracker_line;
    std::memcpy(t.x, in->tracker_x, sizeof t.x);
    std::memcpy(t.key, in->tracker_key, sizeof t.key);
    std::memcpy(t.seen, in->tracker_seen, sizeof t.seen);
    std::memcpy(t.motion, in->tracker_motion, sizeof t.motion);
}

void ppu_after_state_load(Ppu* ppu) {
    if (!ppu) return;
    PpuObjTracker& t = ppu->obj_tracker;
    // Forgets the OBJ motion history, so movement is not judged across the jump in time. Calling
    // this after ppu_import_latches discards the tracker that was just imported.
    t = PpuObjTracker{};
    t.line = -1;
    t.use_motion_counters = 1;
}

bool ppu_set_output(Ppu* ppu, u32* frame_buffer, i32 pitch, u32 render_flags) {
    static bool mask_read = false;
    // The environment is read on the first call only and the mask is shared by every PPU. With the
    // variable unset the current mask stays.
    if (!mask_read) {
        mask_read = true;
        g_ppu_layer_mask = u8(rt_env_int("KORVATH_LAYER_MASK", g_ppu_layer_mask));
    }
    // Four bytes per pixel: 1024 without margins, 1280 with 32 columns on each side. Set the
    // margins before the output, because widening them later does not repeat this check. A null
    // buffer passes whatever the pitch.
    const i64 row = (256 + i64(ppu->margin_obj_left) + ppu->margin_obj_right) * 4;
    const bool fits = !frame_buffer || pitch >= row;
    ppu->frame_buffer = fits ? frame_buffer : nullptr;
    ppu->pitch = pitch;
    ppu->render_flags = render_flags;
    return fits;
}

void ppu_set_widescreen_margin(Ppu* ppu, int columns) {
    const u16 m = u16(std::clamp(columns, 0, kPpuMaxMargin));
    ppu->margin_bg_left = ppu->margin_bg_right = m;
    ppu->margin_output = m;
    ppu->margin_obj_left = ppu->margin_obj_right = m;
    // Returns the policy to its defaults even if the margin is unchanged, so policy settings must
    // be applied after this call.
    ppu->ws = PpuWidescreenPolicy{};
}
