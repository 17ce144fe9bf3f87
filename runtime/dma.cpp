#include "runtime/dma.h"

#include "chips/ppu.h"
#include "chips/ppu_raster.h"
#include "coprocessors/sdd1.h"
#include "runtime/bus.h"
#include "runtime/cartridge.h"
#include "runtime/env.h"
#include "runtime/save_state.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

DmaController* g_dma = nullptr;
void (*g_dma_vram_hook)(u8, u16, u16, u16) = nullptr;
void (*g_dma_oam_hook)(u8, u16, u8) = nullptr;

namespace {

// B-address offset of each byte of a transfer unit, by mode.
constexpr u8 kUnitOffsets[8][4] = {
    {0, 0, 0, 0}, {0, 1, 0, 1}, {0, 0, 0, 0}, {0, 0, 1, 1},
    {0, 1, 2, 3}, {0, 1, 0, 1}, {0, 0, 0, 0}, {0, 0, 1, 1},
};
constexpr u8 kHdmaUnitLength[8] = {1, 2, 2, 4, 4, 4, 2, 4};

// A diagnostic kind that stops after its cap; true when this line may print.
struct LineCap {
    int cap;
    int printed = 0;
    bool take() {
        if (!dma_debug_on() || printed >= cap) return false;
        ++printed;
        return true;
    }
};

u32 byte_count(const DmaChannel& ch) { return ch.size ? ch.size : 0x10000; }

bool sdd1_board(const Machine* m) {
    return m->cart && m->cart->chip_type == CHIP_SDD1 && m->cart->sdd1;
}

// A general DMA out of the system area of a LoROM board usually means a wrong source bank.
void warn_source_not_rom(DmaController* c, u8 mask) {
    static bool warned = false;
    const Cartridge* cart = c->machine->cart;
    if (warned || !cart || (cart->chip_type != CHIP_LOROM && cart->chip_type != CHIP_DSP1_LOROM))
        return;
    for (int i = 0; i < 8; ++i) {
        const DmaChannel& ch = c->channels[i];
        if (!(mask & (1 << i)) || ch.direction || ch.a_bank < 0x80 || ch.a_address >= 0x8000)
            continue;
        warned = true;
        std::fprintf(stderr,
                     "[dma] channel %d armed from $%02X:%04X, which is not ROM on this cartridge "
                     "(%u bytes to $21%02X)\n",
                     i, ch.a_bank, ch.a_address, byte_count(ch), ch.b_address);
        return;
    }
}

void arm_general(DmaController* c, u8 mask) {
    Machine* m = c->machine;
    warn_source_not_rom(c, mask);
    for (int i = 0; i < 8; ++i)
        c->channels[i].dma_enabled = (mask >> i) & 1;
    c->transfer_active = mask != 0;
    if (mask) c->cycle_counter += 16;

    if (m->cart && m->cart->chip_type == CHIP_SDD1) {
        static int sdd1_lines = 0;
        if (dma_debug_on() && sdd1_lines < 20) {
            Sdd1* sdd1 = m->cart->sdd1;
            for (int i = 0; i < 8; ++i) {
                const DmaChannel& ch = c->channels[i];
                if (!ch.dma_enabled) continue;
                ++sdd1_lines;
                std::fprintf(stderr,
                             "[DMA_SDD1_ARM] ch%d mode=%d bAdr=$%02X src=%02X:%04X size=$%04X "
                             "r4800=$%02X r4801=$%02X\n",
                             i, ch.mode, ch.b_address, ch.a_bank, ch.a_address, ch.size,
                             sdd1 ? sdd1_read_register(sdd1, 0x4800) : 0,
                             sdd1 ? sdd1_read_register(sdd1, 0x4801) : 0);
            }
        }
    }
    if (sdd1_board(m)) {
        for (int i = 0; i < 8; ++i) {
            const DmaChannel& ch = c->channels[i];
            if (ch.dma_enabled && !ch.direction && ch.a_bank >= 0xC0)
                sdd1_dma_arm(m->cart->sdd1, u8(i), u32(ch.a_bank) << 16 | ch.a_address, ch.size);
        }
    }
    if (!mask || !m->ppu) return;
    static LineCap ppu_lines{50};
    for (int i = 0; i < 8; ++i) {
        const DmaChannel& ch = c->channels[i];
        if (!ch.dma_enabled) continue;
        const u8 b = ch.b_address;
        if ((b == 0x18 || b == 0x19) && g_dma_vram_hook)
            g_dma_vram_hook(ch.a_bank, ch.a_address, m->ppu->vram_address, ch.size);
        if ((b == 0x18 || b == 0x19 || b == 0x21 || b == 0x22) && ppu_lines.take())
            std::fprintf(stderr,
                         "[DMA_CH%d] mode=%d bAdr=$%02X src=%02X:%04X size=$%04X vmadd=$%04X "
                         "fixed=%d dec=%d fromB=%d\n",
                         i, ch.mode, b, ch.a_bank, ch.a_address, ch.size, m->ppu->vram_address,
                         ch.fixed, ch.decrement, ch.direction);
    }
}

void arm_hdma(DmaController* c, u8 mask) {
    for (int i = 0; i < 8; ++i) {
        DmaChannel& ch = c->channels[i];
        const u8 bit = u8(1 << i);
        if (!(mask & bit))
            c->hdma_init_pending &= u8(~bit);
        else if (!ch.hdma_enabled)
            c->hdma_init_pending |= bit;
        ch.hdma_enabled = (mask & bit) ? 1 : 0;
    }
}

u8 read_table_byte(DmaController* c, DmaChannel& ch) {
    return snes_read(c->machine, u32(ch.a_bank) << 16 | ch.table_address++);
}

// Loads a table entry; returns the table bytes it read.
u32 load_entry(DmaController* c, DmaChannel& ch) {
    ch.line_counter = read_table_byte(c, ch);
    ch.hdma_terminated = ch.line_counter == 0;
    u32 bytes = 1;
    if (ch.indirect && !ch.hdma_terminated) {
        const u8 low = read_table_byte(c, ch);
        ch.size = u16(low | read_table_byte(c, ch) << 8);
        bytes += 2;
    }
    ch.hdma_transfer = !ch.hdma_terminated;
    return bytes;
}

u32 hdma_start_table(DmaController* c, DmaChannel& ch) {
    ch.table_address = ch.a_address;
    ch.unit_index = 0;
    return load_entry(c, ch);
}

// What HDMA holds the CPU for: 18 master cycles when any channel takes part, then 8 per
// active channel and 8 per byte read from a table or moved.
u32 hdma_cost(bool any, u32 units) { return any ? 18 + 8 * units : 0; }

u32 hdma_init(DmaController* c) {
    u32 units = 0;
    bool any = false;
    for (int i = 0; i < 8; ++i) {
        DmaChannel& ch = c->channels[i];
        if (!ch.hdma_enabled) continue;
        c->hdma_init_pending &= u8(~(1 << i));
        units += hdma_start_table(c, ch);
        any = true;
    }
    return hdma_cost(any, units);
}

// One HDMA point.  Without move the tables step as usual but no byte reaches the B bus.
u32 hdma_line(DmaController* c, bool move) {
    u32 units = 0;
    bool any = false;
    for (int i = 0; i < 8; ++i) {
        DmaChannel& ch = c->channels[i];
        if (!ch.hdma_enabled) continue;
        const u8 bit = u8(1 << i);
        if (c->hdma_init_pending & bit) {
            // Enabled mid-frame: this point only loads the first entry.
            c->hdma_init_pending &= u8(~bit);
            units += hdma_start_table(c, ch);
            any = true;
            continue;
        }
        if (ch.hdma_terminated) continue;
        any = true;
        ++units;
        if (ch.hdma_transfer) {
            // Known difference from the console: the direction bit is ignored here, and HDMA
            // always writes the B bus.
            for (u8 k = 0; k < kHdmaUnitLength[ch.mode]; ++k) {
                u16& source = ch.indirect ? ch.size : ch.table_address;
                const u8 bank = ch.indirect ? ch.indirect_bank : ch.a_bank;
                const u16 a = source++;
                ++units;
                if (!move) continue;
                g_ppu_write_source = 2;
                dma_transfer_unit(c, a, bank, u8(ch.b_address + kUnitOffsets[ch.mode][k]), false,
                                  u8(i));
                g_ppu_write_source = 0;
            }
        }
        --ch.line_counter;
        ch.hdma_transfer = ch.line_counter >> 7;
        if ((ch.line_counter & 0x7F) == 0) units += load_entry(c, ch);
    }
    return hdma_cost(any, units);
}

// The save-state block: 8 channel records, then the counter and active flag where the layout
// puts them; every other byte is reserved (0).
struct BlockLayout {
    u32 size, counter_at, active_at;
};
constexpr BlockLayout kBlock{222, 210, 214};
constexpr BlockLayout kOlderBlock{216, 208, 212};
constexpr u32 kRecordBytes = sizeof(DmaChannel) * 8;

// True when a load committed.  A record whose mode or unit index is out of range would index
// past the unit tables, so such a block is refused whole.
bool stream_block(DmaController* c, StateStream* s, const BlockLayout& layout) {
    u8 block[kBlock.size] = {};
    if (s->writing) {
        std::memcpy(block, c->channels, kRecordBytes);
        std::memcpy(block + layout.counter_at, &c->cycle_counter, 4);
        block[layout.active_at] = c->transfer_active;
    }
    state_scratch(s, block, layout.size);
    if (s->writing || s->error) return false;
    DmaChannel channels[8];
    std::memcpy(channels, block, kRecordBytes);
    for (const DmaChannel& ch : channels) {
        if (ch.mode > 7 || ch.unit_index > 3) {
            s->error = 1;
            return false;
        }
    }
    if (s->checking) return false;
    std::memcpy(c->channels, channels, kRecordBytes);
    std::memcpy(&c->cycle_counter, block + layout.counter_at, 4);
    c->transfer_active = block[layout.active_at] != 0;
    return true;
}

} // namespace

bool dma_debug_on() {
    static const bool on = rt_env_set("KORVATH_DMA_DEBUG");
    return on;
}

u8 dma_read_reg(DmaController* c, u8 reg) {
    const DmaChannel& ch = c->channels[(reg >> 4) & 7];
    switch (reg & 0x0F) {
    case 0x0:
        return u8(ch.direction << 7 | ch.indirect << 6 | ch.bit5 << 5 | ch.decrement << 4 |
                  ch.fixed << 3 | ch.mode);
    case 0x1: return ch.b_address;
    case 0x2: return u8(ch.a_address);
    case 0x3: return u8(ch.a_address >> 8);
    case 0x4: return ch.a_bank;
    case 0x5: return u8(ch.size);
    case 0x6: return u8(ch.size >> 8);
    case 0x7: return ch.indirect_bank;
    case 0x8: return u8(ch.table_address);
    case 0x9: return u8(ch.table_address >> 8);
    case 0xA: return ch.line_counter;
    case 0xB:
    case 0xF: return ch.spare;
    default: return 0;
    }
}

void dma_write_reg(DmaController* c, u8 reg, u8 v) {
    static LineCap lo_lines{40}, hi_lines{40}, bank_lines{40};
    const int index = (reg >> 4) & 7;
    DmaChannel& ch = c->channels[index];
    switch (reg & 0x0F) {
    case 0x0:
        ch.mode = v & 7;
        ch.fixed = (v >> 3) & 1;
        ch.decrement = (v >> 4) & 1;
        ch.bit5 = (v >> 5) & 1;
        ch.indirect = (v >> 6) & 1;
        ch.direction = v >> 7;
        break;
    case 0x1: ch.b_address = v; break;
    case 0x2:
        ch.a_address = u16((ch.a_address & 0xFF00) | v);
        if (lo_lines.take())
            std::fprintf(stderr, "[DMA_CFG] ch%d $43%01X(aAdr_lo)=$%02X -> aAdr=$%04X\n", index,
                         reg, v, ch.a_address);
        break;
    case 0x3:
        ch.a_address = u16((ch.a_address & 0x00FF) | v << 8);
        if (hi_lines.take())
            std::fprintf(stderr, "[DMA_CFG] ch%d $43%01X(aAdr_hi)=$%02X -> aAdr=$%04X\n", index,
                         reg, v, ch.a_address);
        break;
    case 0x4:
        if (bank_lines.take())
            std::fprintf(stderr, "[DMA_CFG] ch%d $43%01X(bank)=$%02X (was $%02X) src=$%02X:%04X\n",
                         index, reg, v, ch.a_bank, v, ch.a_address);
        ch.a_bank = v;
        break;
    case 0x5: ch.size = u16((ch.size & 0xFF00) | v); break;
    case 0x6: ch.size = u16((ch.size & 0x00FF) | v << 8); break;
    case 0x7: ch.indirect_bank = v; break;
    case 0x8: ch.table_address = u16((ch.table_address & 0xFF00) | v); break;
    case 0x9: ch.table_address = u16((ch.table_address & 0x00FF) | v << 8); break;
    case 0xA: ch.line_counter = v; break;
    case 0xB:
    case 0xF: ch.spare = v; break;
    default: break;
    }
}

void dma_arm(DmaController* c, u8 mask, bool hdma) {
    if (hdma)
        arm_hdma(c, mask);
    else
        arm_general(c, mask);
}

bool dma_step(DmaController* c) {
    if (!c->transfer_active) return false;
    if (c->cycle_counter) {
        // A loaded state may hold an odd count; it must not wrap into an endless run.
        c->cycle_counter -= std::min<u32>(c->cycle_counter, 2);
        return true;
    }
    int index = 0;
    while (index < 8 && !c->channels[index].dma_enabled)
        ++index;
    if (index == 8) {
        c->transfer_active = 0;
        return true;
    }
    DmaChannel& ch = c->channels[index];
    const u8 b = u8(ch.b_address + kUnitOffsets[ch.mode][ch.unit_index]);
    ++ch.unit_index;
    g_ppu_write_source = 1;
    dma_transfer_unit(c, ch.a_address, ch.a_bank, b, ch.direction != 0, u8(index));
    g_ppu_write_source = 0;
    ch.unit_index &= 3;
    c->cycle_counter += 6;
    if (!ch.fixed) ch.a_address = u16(ch.decrement ? ch.a_address - 1 : ch.a_address + 1);
    if (ch.size-- == 1) {
        ch.unit_index = 0;
        ch.dma_enabled = 0;
        c->cycle_counter += 8;
    }
    return true;
}

void dma_transfer_unit(DmaController* c, u16 a, u8 bank, u8 b, bool to_a_bus, u8 channel) {
    Machine* m = c->machine;
    const u32 address = u32(bank) << 16 | a;
    if (to_a_bus) {
        snes_write(m, address, bus_read_b(m, b));
        return;
    }
    u8 value;
    if (sdd1_board(m) && sdd1_channel_armed(m->cart->sdd1, channel)) {
        value = sdd1_dma_read(m->cart->sdd1, channel);
        static LineCap sdd1_lines{30};
        if (sdd1_lines.take())
            std::fprintf(stderr, "[SDD1_DMA] ch%d bAdr=$%02X val=$%02X\n", channel, b, value);
    } else {
        value = snes_read(m, address);
        static LineCap cgram_lines{30};
        if ((b == 0x21 || b == 0x22) && cgram_lines.take())
            std::fprintf(stderr,
                         "[DMA_CGRAM] ch%d bAdr=$%02X val=$%02X src=%02X:%04X fullAddr=%06X\n",
                         channel, b, value, bank, a, address);
    }
    // The hook hears of a sprite once the second byte of its position word lands.
    const Ppu* ppu = m->ppu;
    if (b == 0x04 && g_dma_oam_hook && ppu && !ppu->oam_high_table && ppu->oam_flipflop &&
        !(ppu->oam_address & 1)) {
        const u8 sprite = u8(ppu->oam_address / 2);
        bus_write_b(m, b, value);
        g_dma_oam_hook(bank, a, sprite);
        return;
    }
    bus_write_b(m, b, value);
}

void dma_hdma_init(DmaController* c) { hdma_init(c); }
u32 dma_hdma_init_cycles(DmaController* c) { return hdma_init(c); }

void dma_hdma_next_entry(DmaController* c, DmaChannel* ch) { load_entry(c, *ch); }

void dma_hdma_line(DmaController* c) { hdma_line(c, true); }
u32 dma_hdma_line_cycles(DmaController* c) { return hdma_line(c, false); }

void dma_reset(DmaController* c) {
    for (DmaChannel& ch : c->channels) {
        ch = DmaChannel{};
        ch.b_address = ch.a_bank = ch.indirect_bank = ch.line_counter = ch.spare = 0xFF;
        ch.a_address = ch.size = ch.table_address = 0xFFFF;
        ch.mode = 7;
        ch.fixed = ch.decrement = ch.indirect = ch.direction = ch.bit5 = 1;
    }
    c->hdma_init_pending = 0;
    c->cycle_counter = 0;
    c->transfer_active = 0;
}

void dma_sync_state(DmaController* c, StateStream* s) {
    stream_block(c, s, dma_state_is_older_layout(s) ? kOlderBlock : kBlock);
}

void dma_load_legacy_block(DmaController* c, StateStream* s) {
    if (stream_block(c, s, kOlderBlock)) c->hdma_init_pending = 0;
}

bool dma_state_is_older_layout(StateStream* s) {
    u8 probe[8];
    if (s->writing || !s->peek || !s->peek(s, kOlderBlock.size, probe, sizeof probe)) return false;
    u32 magic, size;
    std::memcpy(&magic, probe, 4);
    std::memcpy(&size, probe + 4, 4);
    return magic == 0x30555050u && size == 66656u; // the "PPU0" chunk right behind
}

u8 dma_flag(DmaController* c) { return c ? c->hdma_init_pending : 0; }

void dma_set_flag(DmaController* c, u8 value) {
    if (c) c->hdma_init_pending = value;
}
