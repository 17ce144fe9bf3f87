/*
 * Turns CPU bank and address pairs into cartridge accesses, choosing ROM, save RAM or a
 * coprocessor by the board's chip_type. cart_map finds plain ROM bytes, and the LoROM and HiROM
 * helpers try save RAM before asking it. On coprocessor boards cart_read and cart_write first call
 * cart_run_to, so the chip has reached the machine's clock before the CPU sees or changes its
 * state. Reset and state streaming walk the same chip pointers. cart_parse_header works on a raw
 * image alone and yields the chip type and save RAM size that this dispatch is built around.
 */
#include "runtime/cartridge.h"

#include "coprocessors/cx4.h"
#include "coprocessors/dsp1.h"
#include "coprocessors/gsu.h"
#include "coprocessors/sa1.h"
#include "coprocessors/sdd1.h"
#include "runtime/bus.h"
#include "runtime/cpu_state.h"
#include "runtime/save_state.h"

#include <cstdio>
#include <cstring>

namespace {

// True for banks $00-$3F and $80-$BF, whose low half is not plain ROM on these boards.
bool bit6_clear(u8 bank) { return (bank & 0x40) == 0; }
bool dsp1_register_bank(u8 bank) { return (bank & 0x60) == 0; } // $00-$1F, $80-$9F
bool dsp1_sram_bank(u8 bank) { return (bank & 0x60) == 0x20; }  // $20-$3F, $A0-$BF
bool in_6000_7fff(u16 a) { return a >= 0x6000 && a <= 0x7FFF; }
// The lower range stops at $7D because $7E and $7F are work RAM; the upper one runs through $FF,
// as there is no work RAM there.
bool lorom_sram_window(u8 bank, u16 a) {
    return a < 0x8000 && ((bank >= 0x70 && bank <= 0x7D) || bank >= 0xF0);
}

// Wraps an offset so that a small ROM repeats through the address space. A power-of-two size uses
// a mask; other sizes use a remainder, so with 0x180000 bytes offset 0x1A0000 reads 0x20000. The
// size must not be zero, since the mask would then let the offset through unchanged; cart_map
// rejects that case.
u8* rom_at(Cartridge* cart, u32 offset) {
    const u32 size = cart->rom_size;
    offset = (size & (size - 1)) == 0 ? offset & (size - 1) : offset % size;
    return cart->rom + offset;
}

// Each bank supplies 32 KB and address bit 15 is dropped: $81:8123 gives 0x8123.
u8* map_lo(Cartridge* cart, u8 bank, u16 a) {
    return rom_at(cart, (u32(bank & 0x7F) << 15) | (a & 0x7FFF));
}
// Each bank supplies 64 KB: $C1:2345 gives 0x12345.
u8* map_hi(Cartridge* cart, u8 bank, u16 a) { return rom_at(cart, (u32(bank & 0x3F) << 16) | a); }

// The Cx4 board maps ROM like LoROM but leaves the low half of banks $00-$3F/$80-$BF to
// the chip; DSP-1 and S-DD1 boards fall back on the same rule.
u8* map_cx4_style(Cartridge* cart, u8 bank, u16 a) {
    if (a < 0x8000 && bit6_clear(bank)) return nullptr;
    return map_lo(cart, bank, a);
}

// Without a clock attached, chips are asked to run to time 0.
u64 cart_clock(const Cartridge* cart) { return cart->clock ? *cart->clock : 0; }

} // namespace

// HiROM boards decode $6000-$7FFF of banks $00-$1F with address bit 12; LoROM boards decode
// bit 14 in banks $30-$3F above $8000, or with more than 1 MB of ROM in banks $60-$6F below it.
int cart_dsp1_port(const Cartridge* cart, u8 bank, u16 a) {
    // Returns the port number, 0 or 1, or -1 when the address does not reach the DSP-1, so callers
    // must test for >= 0 rather than for nonzero.
    if (!cart || (cart->chip_type != CHIP_DSP1_LOROM && cart->chip_type != CHIP_DSP1_HIROM))
        return -1;
    // $6000-$6FFF selects port 0 and $7000-$7FFF port 1.
    if (cart->chip_type == CHIP_DSP1_HIROM)
        return in_6000_7fff(a) && dsp1_register_bank(bank) ? (a >> 12) & 1 : -1;
    // Dropping bit 7 makes banks $B0-$BF and $E0-$EF answer like $30-$3F and $60-$6F.
    const u8 b = bank & 0x7F;
    const bool window = cart->rom_size <= 0x100000 ? b >= 0x30 && b <= 0x3F && a >= 0x8000
                                                   : b >= 0x60 && b <= 0x6F && a < 0x8000;
    // In the upper window $8000-$BFFF is port 0 and $C000-$FFFF port 1; in the lower one the split
    // falls at $4000.
    return window ? (a >> 14) & 1 : -1;
}

// Gives a pointer to the ROM byte, or null where the address is not directly readable ROM, such as
// work RAM, save RAM or chip registers. The read helpers turn null into 0.
u8* cart_map(Cartridge* cart, u8 bank, u16 a) {
    if (!cart || !cart->rom || cart->rom_size == 0 || bank == 0x7E || bank == 0x7F) return nullptr;
    const bool has_sram = cart->sram_size != 0;
    switch (cart->chip_type) {
    case CHIP_LOROM:
        // Only a board with save RAM hides ROM here; without it, the window falls through to the
        // next test and shows ROM.
        if (lorom_sram_window(bank, a) && has_sram) return nullptr;
        // In banks with bit 6 set, both halves show the same 32 KB, because map_lo ignores address
        // bit 15.
        if (a >= 0x8000 || !bit6_clear(bank)) return map_lo(cart, bank, a);
        return nullptr;
    case CHIP_CX4: return map_cx4_style(cart, bank, a);
    case CHIP_DSP1_LOROM:
        if (cart_dsp1_port(cart, bank, a) >= 0 ||
            (in_6000_7fff(a) && has_sram && dsp1_sram_bank(bank)))
            return nullptr;
        return map_cx4_style(cart, bank, a);
    case CHIP_HIROM:
        if (a < 0x8000 && bit6_clear(bank)) return nullptr;
        return map_hi(cart, bank, a);
    case CHIP_DSP1_HIROM:
        if (in_6000_7fff(a) && (dsp1_register_bank(bank) || (has_sram && dsp1_sram_bank(bank))))
            return nullptr;
        if (a < 0x8000 && bit6_clear(bank)) return nullptr;
        return map_hi(cart, bank, a);
    case CHIP_SA1: return sa1_cpu_map(cart->sa1, bank, a);
    case CHIP_SDD1: {
        // These addresses are the chip's registers, which cart_read and cart_write handle
        // themselves.
        if (bit6_clear(bank) && a >= 0x4800 && a <= 0x4807) return nullptr;
        if (bank >= 0xC0) {
            if (!cart->sdd1) return nullptr;
            // Banks $C0-$FF go through the chip's own bank mapping; a negative offset means
            // nothing is mapped there.
            const i32 offset = sdd1_map_mmc(cart->sdd1, (u32(bank) << 16) | a);
            return offset < 0 ? nullptr : rom_at(cart, u32(offset));
        }
        // A negative offset here is no failure: the address falls back to the plain LoROM rule.
        const i32 offset = sdd1_map_lorom(cart->sdd1, bank, a);
        if (offset >= 0) return rom_at(cart, u32(offset));
        return map_cx4_style(cart, bank, a);
    }
    default: // SuperFX ROM is read through the GSU
        return nullptr;
    }
}

// Save RAM comes first, then ROM. The index is masked with size - 1, so the size must be a power
// of two, as those from cart_parse_header are. With 8 KB, $71:0010 forms 0x8010 and wraps to
// 0x0010.
u8 cart_read_lorom(Cartridge* cart, u8 bank, u16 a) {
    if (cart->sram_size && lorom_sram_window(bank, a))
        return cart->sram[((u32(bank & 0x0F) << 15) | a) & (cart->sram_size - 1)];
    const u8* p = cart_map(cart, bank, a);
    return p ? *p : 0;
}

// Each bank contributes an 8 KB slice at $6000-$7FFF. With 32 KB, $31:6004 forms 0x62004 and wraps
// to 0x2004. The size must be a power of two here too.
u8 cart_read_hirom(Cartridge* cart, u8 bank, u16 a) {
    if (cart->sram_size && in_6000_7fff(a) && bit6_clear(bank))
        return cart->sram[((u32(bank & 0x3F) << 13) | (a & 0x1FFF)) & (cart->sram_size - 1)];
    const u8* p = cart_map(cart, bank, a);
    return p ? *p : 0;
}

// The index must match cart_read_lorom exactly, or a byte would not read back where it was
// written. Writes outside the window are dropped.
void cart_write_lorom_sram(Cartridge* cart, u8 bank, u16 a, u8 v) {
    if (cart->sram_size && lorom_sram_window(bank, a))
        cart->sram[((u32(bank & 0x0F) << 15) | a) & (cart->sram_size - 1)] = v;
}

// Uses the same index as cart_read_hirom; anything outside the window is dropped.
void cart_write_hirom_sram(Cartridge* cart, u8 bank, u16 a, u8 v) {
    if (cart->sram_size && in_6000_7fff(a) && bit6_clear(bank))
        cart->sram[((u32(bank & 0x3F) << 13) | (a & 0x1FFF)) & (cart->sram_size - 1)] = v;
}

// The order of tests within a board is its decoding priority: chip registers and ports come before
// save RAM, and save RAM before ROM.
u8 cart_read(Cartridge* cart, u8 bank, u16 a) {
    if (!cart) return 0;
    const u32 lo = (u32(bank & 0x7F) << 15) | (a & 0x7FFF);
    switch (cart->chip_type) {
    case CHIP_LOROM: return cart_read_lorom(cart, bank, a);
    case CHIP_HIROM: return cart_read_hirom(cart, bank, a);
    case CHIP_SUPERFX:
        if (!cart->gsu) return 0;
        // The GSU must catch up first, or the CPU would read registers and RAM from an earlier
        // moment.
        cart_run_to(cart, cart_clock(cart));
        if (bit6_clear(bank) && a >= 0x3000 && a <= 0x32FF)
            return gsu_cpu_read_register(cart->gsu, a);
        // Bank bit 0 picks the 64 KB half, so $71:0000 is RAM offset 0x10000. This test must
        // precede the ROM return below, which would otherwise take these banks.
        if ((bank & 0x7F) == 0x70 || (bank & 0x7F) == 0x71)
            return gsu_cpu_read_ram(cart->gsu, (u32(bank & 1) << 16) | a, g_cpu.open_bus);
        if (bit6_clear(bank)) {
            // The low banks all see the first 8 KB of the same RAM.
            if (in_6000_7fff(a)) return gsu_cpu_read_ram(cart->gsu, a & 0x1FFF, g_cpu.open_bus);
            if (a < 0x6000) return 0;
            return gsu_cpu_read_rom(cart->gsu, lo);
        }
        // Bit 6 is set by now, so the subtraction cannot go negative. ROM is linear here: $41:0000
        // is offset 0x10000.
        return gsu_cpu_read_rom(cart->gsu, (u32((bank & 0x7F) - 0x40) << 16) | a);
    case CHIP_CX4:
        cart_run_to(cart, cart_clock(cart));
        if (in_6000_7fff(a) && bit6_clear(bank)) return cx4_cpu_read(cart->cx4, a);
        // While the chip is busy, the top 64 bytes of banks $00 and $80, where the CPU vectors
        // lie, come from the chip instead of ROM.
        if (cx4_busy(cart->cx4) && (bank & 0x7F) == 0 && a >= 0xFFC0)
            return cx4_cpu_read_vector(cart->cx4, a);
        return cart_read_lorom(cart, bank, a);
    case CHIP_DSP1_LOROM:
    case CHIP_DSP1_HIROM:
        cart_run_to(cart, cart_clock(cart));
        if (const int port = cart_dsp1_port(cart, bank, a); port >= 0)
            return dsp1_read(cart->dsp1, port);
        // The bank takes no part in the index, so these banks share one area of at most 8 KB: with
        // 2 KB, $20:6010 and $21:6810 are both byte 0x10.
        if (cart->sram_size && in_6000_7fff(a) && dsp1_sram_bank(bank))
            return cart->sram[a & (cart->sram_size - 1) & 0x1FFF];
        return cart->chip_type == CHIP_DSP1_HIROM ? cart_read_hirom(cart, bank, a)
                                                  : cart_read_lorom(cart, bank, a);
    case CHIP_SA1:
        cart_run_to(cart, cart_clock(cart));
        return sa1_cpu_read(cart->sa1, bank, a, 0xFF);
    case CHIP_SDD1: {
        cart_run_to(cart, cart_clock(cart));
        if (bit6_clear(bank) && a >= 0x4800 && a <= 0x4807)
            return sdd1_read_register(cart->sdd1, a);
        if (bank >= 0xC0) {
            const u32 a24 = (u32(bank) << 16) | a;
            u8 value = 0;
            // The decompressor gets first refusal in the upper half; when it declines, the raw ROM
            // byte is returned.
            if (a >= 0x8000 && sdd1_cpu_read_decompressed(cart->sdd1, a24, &value)) return value;
            return sdd1_rom_read(cart->sdd1, a24);
        }
        return cart_read_lorom(cart, bank, a);
    }
    default: return 0;
    }
}

// Chips run up to the present before the write lands, so the new value cannot affect cycles that
// came before it. Writes to plain ROM have no effect.
void cart_write(Cartridge* cart, u8 bank, u16 a, u8 v) {
    if (!cart) return;
    switch (cart->chip_type) {
    case CHIP_LOROM: cart_write_lorom_sram(cart, bank, a, v); return;
    case CHIP_HIROM: cart_write_hirom_sram(cart, bank, a, v); return;
    case CHIP_SUPERFX:
        if (!cart->gsu) return;
        cart_run_to(cart, cart_clock(cart));
        if (bit6_clear(bank) && a >= 0x3000 && a <= 0x32FF)
            gsu_cpu_write_register(cart->gsu, a, v);
        else if ((bank & 0x7F) == 0x70 || (bank & 0x7F) == 0x71)
            gsu_cpu_write_ram(cart->gsu, (u32(bank & 1) << 16) | a, v);
        else if (bit6_clear(bank) && in_6000_7fff(a))
            gsu_cpu_write_ram(cart->gsu, a & 0x1FFF, v);
        return;
    case CHIP_CX4:
        cart_run_to(cart, cart_clock(cart));
        if (in_6000_7fff(a) && bit6_clear(bank))
            cx4_cpu_write(cart->cx4, a, v);
        else
            cart_write_lorom_sram(cart, bank, a, v);
        return;
    case CHIP_DSP1_LOROM:
    case CHIP_DSP1_HIROM:
        cart_run_to(cart, cart_clock(cart));
        // Same priority as in cart_read, so a port address never reaches save RAM.
        if (const int port = cart_dsp1_port(cart, bank, a); port >= 0)
            dsp1_write(cart->dsp1, port, v);
        else if (cart->sram_size && in_6000_7fff(a) && dsp1_sram_bank(bank))
            cart->sram[a & (cart->sram_size - 1) & 0x1FFF] = v;
        else if (cart->chip_type == CHIP_DSP1_HIROM)
            cart_write_hirom_sram(cart, bank, a, v);
        else
            cart_write_lorom_sram(cart, bank, a, v);
        return;
    case CHIP_SA1:
        cart_run_to(cart, cart_clock(cart));
        sa1_cpu_write(cart->sa1, bank, a, v);
        return;
    case CHIP_SDD1:
        cart_run_to(cart, cart_clock(cart));
        if (bit6_clear(bank) && a >= 0x4800 && a <= 0x4807)
            sdd1_write_register(cart->sdd1, a, v);
        else
            cart_write_lorom_sram(cart, bank, a, v);
        return;
    default: return;
    }
}

// Brings the chips that keep time up to master time t. The S-DD1 has no step here, so it changes
// only through its own accesses.
void cart_run_to(Cartridge* cart, u64 t) {
    if (!cart_has_clocked_chip(cart)) return;
    if (cart->gsu) gsu_run_to(cart->gsu, t);
    if (cart->cx4) cx4_sync(cart->cx4, t);
    if (cart->dsp1) dsp1_sync(cart->dsp1, t);
    if (cart->sa1) {
        // Handed over before the run, so the SA-1 starts it with the current address rather than
        // that of the previous run.
        sa1_set_last_bus_address(cart->sa1, cart->last_bus_address);
        sa1_run_to(cart->sa1, t);
    }
}

// Chips that sync to the master clock restart from its current value, not zero, so the next
// catch-up covers only the time since reset. Save RAM is left alone and survives.
void cart_reset(Cartridge* cart) {
    if (!cart) return;
    if (cart->gsu) gsu_reset(cart->gsu, cart_clock(cart));
    if (cart->cx4) cx4_reset(cart->cx4, cart_clock(cart));
    if (cart->dsp1) dsp1_reset(cart->dsp1, cart_clock(cart));
    if (cart->sa1) sa1_reset(cart->sa1);
    if (cart->sdd1) sdd1_reset(cart->sdd1);
}

// The order of these calls is the layout of the stream; moving one breaks existing states.
void cart_sync_state(Cartridge* cart, StateStream* s) {
    if (!cart) return;
    if (cart->sram && cart->sram_size) state_bytes(s, cart->sram, cart->sram_size);
    // States below version 9 carry no GSU block, so reading one here would shift everything after
    // it.
    if (cart->gsu && rt_state_version() >= 9) gsu_serialize(cart->gsu, s);
    if (cart->cx4) cx4_serialize(cart->cx4, s);
    if (cart->dsp1) dsp1_serialize(cart->dsp1, s);
    if (cart->sdd1) sdd1_serialize(cart->sdd1, s);
    if (cart->chip_type == CHIP_SA1 && cart->sa1) {
        state_value(s, cart->last_bus_address);
        sa1_serialize(cart->sa1, s);
    }
}

// ---------------------------------------------------------------------------------------
// Internal header

namespace {

// A place where the header may lie; hirom_slot decides which map bytes count as plausible there.
struct HeaderCandidate {
    u32 offset;
    bool hirom_slot;
};

// Rates how much the bytes look like a header, from 0 to 9, or -1 when the 64 bytes do not fit in
// the image. The checksum pair weighs most because chance rarely produces it.
int header_score(const u8* image, u32 size, HeaderCandidate c) {
    if (size < c.offset + 0x40) return -1;
    const u8* h = image + c.offset;
    int score = 0;
    const u16 complement = u16(h[0x1C] | h[0x1D] << 8);
    const u16 checksum = u16(h[0x1E] | h[0x1F] << 8);
    // The two words must be bitwise opposites, such as $1234 and $EDCB. The checksum is not
    // compared with the ROM contents.
    if (u16(complement ^ checksum) == 0xFFFF) score += 4;
    const u8 map = h[0x15] & 0xEF; // ignore the FastROM bit
    if (c.hirom_slot ? (map == 0x21 || map == 0x25) : (map == 0x20 || map == 0x22 || map == 0x23))
        score += 3;
    const u16 reset = u16(h[0x3C] | h[0x3D] << 8);
    // The reset vector is fetched in bank $00, where ROM appears only from $8000 up.
    if (reset >= 0x8000) score += 1;
    bool printable = true;
    for (int i = 0; i < 21; ++i)
        printable &= h[i] >= 0x20 && h[i] < 0x7F;
    if (printable) score += 1;
    return score;
}

// Board from the map byte and the cartridge-type byte.
u8 board_chip_type(u8 map_mode, u8 cart_type) {
    // Only the low nibble matters, so $21 and $31 name the same layout.
    const u8 map = map_mode & 0x0F;
    // A low nibble of 0 to 2 means ROM with or without RAM and battery; from 3 up, the high nibble
    // names the coprocessor.
    const bool has_coprocessor = (cart_type & 0x0F) >= 3;
    if (!has_coprocessor) {
        if (map == 0x0) return CHIP_LOROM;
        if (map == 0x1) return CHIP_HIROM;
        return CHIP_NONE;
    }
    switch (cart_type >> 4) {
    case 0x0: return map == 0x1 ? CHIP_DSP1_HIROM : map == 0x0 ? CHIP_DSP1_LOROM : CHIP_NONE;
    case 0x1: return CHIP_SUPERFX;
    case 0x3: return map == 0x3 ? CHIP_SA1 : CHIP_NONE;
    case 0x4: return map == 0x2 ? CHIP_SDD1 : CHIP_NONE;
    case 0xF: return (cart_type == 0xF3 && map == 0x0) ? CHIP_CX4 : CHIP_NONE;
    default: return CHIP_NONE;
    }
}

} // namespace

// Failures are reported through error, not thrown. found says only that a header was located: it
// stays true for an unsupported board or a bad RAM size, so callers must also look at chip_type or
// error.
CartHeader cart_parse_header(const u8* image, u32 size) {
    CartHeader out{};
    const HeaderCandidate candidates[] = {{0x7FC0, false}, {0xFFC0, true}};
    int best = -1;
    HeaderCandidate chosen{};
    for (const HeaderCandidate& c : candidates) {
        const int score = header_score(image, size, c);
        // The strict comparison lets the LoROM position win a tie, and starting from -1 rules out
        // a position that does not fit.
        if (score > best) {
            best = score;
            chosen = c;
        }
    }
    if (best < 0) {
        out.error = "the image is too small to hold an SNES internal header";
        return out;
    }
    const u8* h = image + chosen.offset;
    out.found = true;
    out.offset = chosen.offset;
    out.map_mode = h[0x15];
    out.cart_type = h[0x16];
    std::memcpy(out.title, h, 21);
    // Strips the padding from the end only; spaces inside the title stay.
    for (int i = 20; i >= 0 && (out.title[i] == ' ' || out.title[i] == '\0'); --i)
        out.title[i] = 0;
    out.chip_type = board_chip_type(out.map_mode, out.cart_type);
    if (out.chip_type == CHIP_NONE) {
        char text[128];
        std::snprintf(text, sizeof text,
                      "the ROM header names no supported cartridge board (map $%02X, type $%02X)",
                      out.map_mode, out.cart_type);
        out.error = text;
        return out;
    }
    const u8 ram_log2 = h[0x18];
    const u8 kind = out.cart_type & 0x0F;
    // Other types leave sram_size at zero even if the size byte is filled in.
    const bool declares_ram = kind == 1 || kind == 2 || kind == 4 || kind == 5;
    if (declares_ram && ram_log2 != 0) {
        // The limit of 8 allows at most 256 KB and keeps the shift below in range.
        if (ram_log2 > 8) {
            char text[96];
            std::snprintf(text, sizeof text,
                          "the ROM header declares an impossible save RAM size ($%02X)", ram_log2);
            out.error = text;
            out.chip_type = CHIP_NONE;
            return out;
        }
        // A size byte of 3 gives 8 KB. The result is a power of two, which the save RAM masks rely
        // on.
        out.sram_size = 1024u << ram_log2;
    }
    return out;
}
