/*
 * Emulates the SA-1 coprocessor of SNES cartridges: a second 65816 core with its own bus, banked
 * ROM, I-RAM, BW-RAM, DMA, character conversion, timer, arithmetic unit and bit reader. The main
 * CPU enters through the sa1_cpu_* functions and the SA-1's core through sa1_bus_read and
 * sa1_bus_write; both sides meet in one Sa1 object, whose registers carry the messages, pending
 * flags and write enables between them. sa1_run_to moves the chip forward to a master clock time,
 * raising interrupt lines before each instruction and ticking the timer after it. sa1_init must
 * come first, since it wires the memories, the clock and the bus callbacks and then resets.
 * sa1_serialize stores or restores the state, and changes the live chip only after a loaded block
 * has passed its checks.
 */
#include "coprocessors/sa1.h"

#include "runtime/save_state.h"
#include "services/coverage.h"

#include <algorithm>
#include <cstring>

namespace {

// s->time and the timer count master cycles while the core counts its own, so each core cycle is
// scaled by this before it is added to either.
constexpr u64 kMasterPerCycle = 2;

// True for banks $00-$3F and $80-$BF, the ones that show registers, I-RAM and the BW-RAM window in
// their lower half.
bool bit6_clear(u8 bank) { return (bank & 0x40) == 0; }
bool in_range(u16 a, u16 first, u16 last) { return a >= first && a <= last; }

// An offset reduced to a memory of the given size (a mask when it is a power of two).
u32 reduce(u32 offset, u32 size) {
    // Sizes that are not a power of two wrap by remainder: with 0x180000 bytes, offset 0x200000
    // lands on 0x080000.
    return (size & (size - 1)) == 0 ? offset & (size - 1) : offset % size;
}

u16 set_low(u16 word, u8 v) { return u16((word & 0xFF00) | v); }
u16 set_high(u16 word, u8 v) { return u16((word & 0x00FF) | v << 8); }
u32 set_byte(u32 value, int index, u8 v) {
    const int shift = 8 * index;
    return (value & ~(0xFFu << shift)) | u32(v) << shift;
}

// ---------------------------------------------------------------------------------------
// Memories

bool has_bwram(const Sa1* s) { return s->bwram && s->bwram_size; }

// The offset wraps over the installed size, so a small BW-RAM repeats through its address range.
// Without BW-RAM the caller's open bus value comes back.
u8 bwram_read(const Sa1* s, u32 offset, u8 open_bus) {
    return has_bwram(s) ? s->bwram[reduce(offset, s->bwram_size)] : open_bus;
}

// The protected area at the start of BW-RAM takes writes only while either side enables them.
bool bwram_writable(const Sa1* s, u32 offset) {
    const Sa1Registers& r = s->regs;
    // One enable from either side lifts the protection for both. With bwram_protect at 2 the
    // guarded area is 256 << 2 = 1024 bytes, so offset 0x3FF is refused and 0x400 accepted. The
    // mask makes the guarded area repeat every 256 KB.
    return r.main_bwram_write || r.sa1_bwram_write ||
           (offset & 0x3FFFF) >= (256u << r.bwram_protect);
}

void bwram_write(Sa1* s, u32 offset, u8 v) {
    if (has_bwram(s) && bwram_writable(s, offset)) s->bwram[reduce(offset, s->bwram_size)] = v;
}

// The window at $6000-$7FFF shows one 8 KB block: with block 5, address $6123 becomes 5 * 0x2000 +
// 0x123 = 0xA123.
u32 main_window_offset(const Sa1* s, u16 a) {
    return u32(s->regs.main_bwram_block) << 13 | (a & 0x1FFF);
}

// ROM offset through the Super MMC, -1 where the address shows no ROM.
i64 rom_offset(const Sa1* s, u8 bank, u16 a) {
    // A missing ROM has to be caught here, because callers index s->rom with any result that is
    // not negative.
    if (!s->rom || s->rom_size == 0) return -1;
    u32 linear, window;
    bool banked;
    if (bank >= 0xC0) {
        linear = u32(bank) << 16 | a;
        // Banks $C0-$CF, $D0-$DF, $E0-$EF and $F0-$FF are windows 0 to 3, and these always follow
        // their block register.
        window = (bank >> 4) & 3;
        banked = true;
    } else if (bit6_clear(bank) && a >= 0x8000) {
        // $00-$1F, $20-$3F, $80-$9F, $A0-$BF: one megabyte per window, LoROM style.
        linear = u32((bank & 0x80) | (bank & 0x7F) * 2) << 14 | (a & 0x7FFF);
        // Bank $20 doubles to 0x40, which shifted by 14 is 0x100000 and so window 1; bank $80
        // keeps its top bit and gives 0x200000, window 2.
        window = linear >> 20;
        // With the projection bit clear, a LoROM window shows its own fixed megabyte and ignores
        // the block register.
        banked = s->regs.mmc_projection[window] != 0;
    } else {
        return -1;
    }
    // The block number replaces the megabyte and the low 20 bits stay. With mmc_block[1] at 5,
    // bank $D2 address $1234 gives 0x500000 | 0x21234 = 0x521234.
    if (banked) linear = ((u32(s->regs.mmc_block[window]) << 20) & 0x7FFFFF) | (linear & 0xFFFFF);
    return reduce(linear, s->rom_size);
}

// The main CPU's NMI and IRQ vectors as the SA-1 replaces them.
bool main_vector_override(const Sa1* s, u8 bank, u16 a, u8* out) {
    // Bank $80 mirrors bank $00 here, so the vectors are replaced in both.
    if ((bank & 0x7F) != 0) return false;
    const Sa1Registers& r = s->regs;
    u16 vector;
    // Setting bit 0 folds the two bytes of a vector into one test: $FFEA and $FFEB both match, and
    // the real low bit then picks the low or high byte.
    if ((a | 1) == 0xFFEB && r.main_nmi_override)
        vector = r.main_nmi_vector;
    else if ((a | 1) == 0xFFEF && r.main_irq_override)
        vector = r.main_irq_vector;
    else
        return false;
    *out = u8(a & 1 ? vector >> 8 : vector);
    return true;
}

// Yields a pointer only where the bytes seen are plain ROM. An overridden vector lives in a
// register, so a pointer there would show the cartridge's own vector instead.
u8* sa1_rom_pointer(Sa1* s, u8 bank, u16 a) {
    u8 replaced;
    if (main_vector_override(s, bank, a, &replaced))
        return nullptr; // callers fall back to the read
    const i64 offset = rom_offset(s, bank, a);
    return offset < 0 ? nullptr : s->rom + offset;
}

u8 sa1_rom_read(Sa1* s, u8 bank, u16 a, u8 open_bus) {
    u8 replaced;
    if (main_vector_override(s, bank, a, &replaced)) return replaced;
    const i64 offset = rom_offset(s, bank, a);
    return offset < 0 ? open_bus : s->rom[offset];
}

// ---------------------------------------------------------------------------------------
// Character conversion: bitmap pixels into the bitplanes of SNES characters in I-RAM

// One row of a character at `base`: pixel p (0 leftmost) in bits p*bpp.. of `pixels`; bit k
// of pixel p becomes bit 7-p of plane k, planes in pairs 16 bytes apart.
void store_row_planes(Sa1* s, u64 pixels, u32 bpp, u32 base, u32 row) {
    // Example for the address below: plane 5 of row 3 goes to base + 2 * 16 + 2 * 3 + 1 = base +
    // 39. The final mask wraps the character inside the 2 KB I-RAM.
    for (u32 plane = 0; plane < bpp; ++plane) {
        u8 bits = 0;
        for (u32 p = 0; p < 8; ++p)
            bits |= u8(((pixels >> (p * bpp + plane)) & 1) << (7 - p));
        s->iram[(base + ((plane >> 1) & 3) * 16 + 2 * row + (plane & 1)) & 0x7FF] = bits;
    }
}

// Type 1: the character of the BW-RAM bitmap at the DMA source that `offset` falls in.
void convert_character(Sa1* s, u32 offset) {
    const Sa1Registers& r = s->regs;
    // The depth code runs backwards: 0 is 8 bits a pixel, 1 is 4 and 2 is 2. The width code is the
    // power of two of characters per bitmap row, up to 32.
    const u32 depth = r.chconv_depth, width = r.chconv_width;
    const u32 bpp = 8u >> depth;
    const u32 size = s->bwram_size;
    // Distance from the DMA source within BW-RAM. Adding size before subtracting keeps the
    // unsigned value from going below zero when the offset has wrapped past the end.
    const u32 rel = reduce(reduce(offset, size) + size - reduce(r.dma_source_address, size), size);
    // Example at 4 bits a pixel and 32 characters a row: rel 1120 is character 1120 / 32 = 35, so
    // column 3 of row 1. Lines are 128 bytes, and reading starts at source + 1 * 8 * 128 + 3 * 4 =
    // source + 1036.
    const u32 character = rel / (8 * bpp);
    const u32 column = character & ((1u << width) - 1), row = character >> width;
    const u32 line_bytes = (8u << width) >> depth;
    u32 g = r.dma_source_address + row * 8 * line_bytes + column * bpp;
    // The eight rows of a character lie a whole bitmap line apart, so g steps by line_bytes and
    // not by the bpp bytes just read.
    for (u32 i = 0; i < 8; ++i, g += line_bytes) {
        u64 pixels = 0;
        for (u32 b = 0; b < bpp; ++b)
            pixels |= u64(bwram_read(s, g + b, s->open_bus)) << (8 * b);
        store_row_planes(s, pixels, bpp, r.dma_dest_address, i);
    }
}

// Type 2: the SA-1 wrote a row of 8 pixels, one a byte, into a half of $2240-$224F.  Rows
// fill a buffer of two characters at the DMA destination, one after the other.
void convert_register_row(Sa1* s, const u8* row) {
    Sa1Registers& r = s->regs;
    const u32 depth = r.chconv_depth, bpp = 8u >> depth;
    u64 pixels = 0;
    // Bits above the pixel depth are dropped, as they would otherwise spill into the neighbouring
    // pixel of the packed row.
    for (u32 p = 0; p < 8; ++p)
        pixels |= u64(row[p] & ((1u << bpp) - 1)) << (p * bpp);
    const u32 base = r.dma_dest_address + ((r.chconv_line >> 3) & 1) * (64u >> depth);
    store_row_planes(s, pixels, bpp, base, r.chconv_line & 7);
    // Wraps after 16 rows, so the two characters are refilled in turn. A write of $2230 sets the
    // counter back to row 0.
    r.chconv_line = (r.chconv_line + 1) & 15;
}

// Reading the first byte of a character converts all of it into I-RAM, and the other bytes are
// then fetched from there. This depends on the reader taking each character from its first byte
// on; starting in the middle returns whatever the I-RAM buffer held before.
u8 sa1_projection_read(Sa1* s, u32 offset) {
    const u32 character_bytes = 64u >> s->regs.chconv_depth;
    const u32 n = offset & (character_bytes - 1);
    if (n == 0) convert_character(s, offset);
    return s->iram[(s->regs.dma_dest_address + n) & 0x7FF];
}

// A BW-RAM read from the main CPU, converted while type 1 runs.
u8 main_bwram_read(Sa1* s, u32 offset) {
    if (!has_bwram(s)) return s->open_bus;
    return s->projection ? sa1_projection_read(s, offset) : bwram_read(s, offset, s->open_bus);
}

// No direct pointer while the conversion runs: the read itself must see the access.
u8* main_bwram_pointer(Sa1* s, u32 offset) {
    // A pointer handed out during conversion would bypass the n == 0 test in sa1_projection_read
    // and expose the raw bitmap.
    if (!has_bwram(s) || s->projection) return nullptr;
    return s->bwram + reduce(offset, s->bwram_size);
}

// ---------------------------------------------------------------------------------------
// DMA

void sa1_run_dma(Sa1* s) {
    // The whole block moves at once inside the register write that starts it. The address
    // registers are advanced as it goes, so they end up just past the last byte.
    Sa1Registers& r = s->regs;
    // A length of 0 stands for 65536 bytes, the count that does not fit the 16-bit register.
    const u32 count = r.dma_length ? r.dma_length : 65536;
    // Only ROM to I-RAM moves a byte per cycle; a transfer that has I-RAM or BW-RAM as its source,
    // or BW-RAM as its destination, is charged two.
    const u32 cost = (r.dma_source != 0 || r.dma_dest == 1) ? 2 : 1;
    for (u32 k = 0; k < count; ++k) {
        const u32 source = r.dma_source_address & 0xFFFFFF;
        u8 v;
        switch (r.dma_source) {
        case 0: v = sa1_rom_read(s, u8(source >> 16), u16(source), s->open_bus); break;
        case 1: v = bwram_read(s, source, s->open_bus); break;
        case 2: v = s->iram[source & 0x7FF]; break;
        default: v = s->open_bus; break;
        }
        r.dma_source_address = (source + 1) & 0xFFFFFF;
        const u32 dest = r.dma_dest_address & 0xFFFFFF;
        if (r.dma_dest == 0)
            s->iram[dest & 0x7FF] = v;
        else
            bwram_write(s, dest, v);
        r.dma_dest_address = (dest + 1) & 0xFFFFFF;
        // For a transfer started by an SA-1 instruction, sa1_run_to adds this to that
        // instruction's time, so the core appears to stall for the length of the copy.
        s->extra_cycles += cost;
    }
    r.dma_length = 0;
    r.dma_irq_pending = 1;
}

// $2231-$2237, written by either processor.
void sa1_write_dma_register(Sa1* s, u16 a, u8 v) {
    Sa1Registers& r = s->regs;
    switch (a) {
    case 0x2231:
        // Codes are clamped to 2 bits a pixel and 32 characters a row, so the shifts in the
        // conversion code stay within their ranges.
        r.chconv_depth = std::min<u8>(v & 3, 2);
        r.chconv_width = std::min<u8>((v >> 2) & 7, 5);
        r.chconv_end = v >> 7;
        // Writing bit 7 ends a type 1 conversion; main CPU reads of BW-RAM then return the raw
        // bytes again.
        if (v & 0x80) s->projection = 0;
        break;
    case 0x2232:
    case 0x2233:
    case 0x2234: r.dma_source_address = set_byte(r.dma_source_address, a - 0x2232, v); break;
    case 0x2235: r.dma_dest_address = set_byte(r.dma_dest_address, 0, v); break;
    case 0x2236:
        r.dma_dest_address = set_byte(r.dma_dest_address, 1, v);
        // For an I-RAM destination the middle address byte is the trigger, because 11 bits are
        // enough to address it. Source, length and the low destination byte must therefore be
        // written before this one.
        if (!r.dma_enable) break;
        if (r.chconv_dma && r.chconv_type1) {
            // Type 1 copies nothing yet: it switches main CPU reads of BW-RAM to converted data
            // and raises the flag that tells the main CPU it may start fetching.
            s->projection = 1;
            r.chconv_irq_pending = 1;
        } else if (!r.chconv_dma && r.dma_dest == 0) {
            sa1_run_dma(s);
        }
        break;
    case 0x2237:
        r.dma_dest_address = set_byte(r.dma_dest_address, 2, v);
        // BW-RAM needs the upper address byte too, so such a transfer waits for this last write
        // and $2236 leaves it alone.
        if (r.dma_enable && !r.chconv_dma && r.dma_dest == 1) sa1_run_dma(s);
        break;
    default: break;
    }
}

// ---------------------------------------------------------------------------------------
// H/V timer, in master cycles: 1364 per line and 262 lines, or 2048 by 512 when linear

u32 timer_line_length(const Sa1* s) { return s->regs.timer_linear ? 2048 : 1364; }
u32 timer_line_count(const Sa1* s) { return s->regs.timer_linear ? 512 : 262; }

// The horizontal compare counts in units of four master cycles, hence the factor. With only the
// vertical compare enabled, the match comes once, at the start of the chosen line.
bool timer_matches(const Sa1* s) {
    const Sa1Registers& r = s->regs;
    if (r.timer_h_enable)
        return s->timer_h == u32(r.timer_h_compare) * 4 &&
               (!r.timer_v_enable || s->timer_v == r.timer_v_compare);
    return r.timer_v_enable && s->timer_h == 0 && s->timer_v == r.timer_v_compare;
}

void timer_tick_one(Sa1* s) {
    if (++s->timer_h >= timer_line_length(s)) {
        s->timer_h = 0;
        ++s->timer_v;
        if (s->timer_v >= timer_line_count(s)) s->timer_v = 0;
    }
    if (timer_matches(s)) s->regs.timer_irq_pending = 1;
}

// Ticks from now to the next compare match, 0 when none can come.  The counters are in range.
u64 timer_ticks_to_match(const Sa1* s) {
    const Sa1Registers& r = s->regs;
    const u64 line = timer_line_length(s), lines = timer_line_count(s);
    const u64 h_match = r.timer_h_enable ? u64(r.timer_h_compare) * 4 : 0;
    // A compare value past the end of the line or frame is never reached. In the normal mode a
    // horizontal compare of 400 means 1600, which lies beyond 1364.
    if ((!r.timer_h_enable && !r.timer_v_enable) || h_match >= line ||
        (r.timer_v_enable && r.timer_v_compare >= lines))
        return 0;
    // With the vertical compare off, a match recurs on every line, so positions are taken within
    // one line; otherwise within the whole frame.
    const u64 period = r.timer_v_enable ? line * lines : line;
    const u64 now = r.timer_v_enable ? s->timer_v * line + s->timer_h : s->timer_h;
    const u64 target = r.timer_v_enable ? r.timer_v_compare * line + h_match : h_match;
    // Example with only the horizontal compare, set to 100, and timer_h at 500: (400 + 1364 - 500)
    // % 1364 = 1264 cycles.
    const u64 d = (target + period - now) % period;
    // Standing on the match means it has already been reported, so the next one is a full period
    // away. It also keeps 0 free to mean that none can come.
    return d == 0 ? period : d;
}

// n master cycles of the timer at once; a match on the way sets the timer IRQ pending.
void sa1_tick_timer(Sa1* s, u64 n) {
    // After a mode switch the counters may stand past the line: walk to its end first.
    while (n && (s->timer_h >= timer_line_length(s) || s->timer_v >= timer_line_count(s))) {
        timer_tick_one(s);
        --n;
    }
    if (n == 0) return;
    const u64 d = timer_ticks_to_match(s);
    // Several matches inside n leave the same single flag, so looking for the first is enough.
    if (d && d <= n) s->regs.timer_irq_pending = 1;
    const u64 line = timer_line_length(s), period = line * timer_line_count(s);
    const u64 at = (s->timer_v * line + s->timer_h + n) % period;
    s->timer_h = u32(at % line);
    s->timer_v = u16(at / line);
}

// ---------------------------------------------------------------------------------------
// The arithmetic unit, started by the write of $2254

void run_arithmetic(Sa1Registers& r) {
    const i32 a = i16(r.math_a);
    if (r.math_control & 2) { // cumulative sum of signed products, 40 bits
        const u64 raw = u64(r.math_result_top) << 32 | r.math_result;
        // The shift pair sign-extends the 40-bit accumulator: bit 39 is moved to bit 63 and
        // brought back down by an arithmetic shift.
        const i64 sum = (i64(raw << 24) >> 24) + i64(a) * i16(r.math_b);
        // The flag describes this step alone and is rewritten on the next one. The stored sum
        // wraps to its low 40 bits either way.
        r.math_overflow = sum < -(i64(1) << 39) || sum >= (i64(1) << 39);
        r.math_result = u32(sum);
        r.math_result_top = u8(u64(sum) >> 32);
    } else if (r.math_control & 1) { // signed dividend, unsigned divisor, remainder >= 0
        const i32 b = r.math_b;
        i32 quotient = 0, remainder = 0;
        if (b != 0) {
            quotient = a / b;
            remainder = a % b;
            // C++ division truncates toward zero, so the result is moved to the floor. For -7 / 3
            // it gives -2 remainder -1, which becomes -3 remainder 2 and is stored as 0x0002FFFD.
            // A divisor of 0 leaves both at 0.
            if (remainder < 0) {
                remainder += b;
                --quotient;
            }
        }
        r.math_result = u32(u16(remainder)) << 16 | u16(quotient);
        r.math_result_top = 0;
    } else {
        r.math_result = u32(a * i16(r.math_b));
        r.math_result_top = 0;
    }
    r.math_b = 0; // the multiplicand stays, the multiplier is written again each time
}

// ---------------------------------------------------------------------------------------
// Variable-length bit reader: a ROM bit stream, lowest bit first

u8 rom_byte(const Sa1* s, u32 address24) {
    const i64 offset = rom_offset(s, u8(address24 >> 16), u16(address24));
    return offset < 0 ? s->regs.sa1_open_bus : s->rom[offset];
}

// The next 16 bits of the stream.
u16 varlen_peek(const Sa1* s) {
    const Sa1Registers& r = s->regs;
    u32 bits = 0;
    // Sixteen bits that start at bit 7 of a byte end in the third byte, so three are gathered
    // before shifting. Peeking does not move the stream.
    for (u32 k = 0; k < 3; ++k)
        bits |= u32(rom_byte(s, (r.varlen_address + k) & 0xFFFFFF)) << (8 * k);
    return u16(bits >> r.varlen_bit);
}

// Moves on by varlen_width bits: from bit 5 with a width of 6, the sum 11 advances the address by
// one byte and leaves bit 3.
void varlen_step(Sa1Registers& r) {
    const u32 bit = r.varlen_bit + r.varlen_width;
    r.varlen_address = (r.varlen_address + (bit >> 3)) & 0xFFFFFF;
    r.varlen_bit = bit & 7;
}

// ---------------------------------------------------------------------------------------
// Register files

void start_core(Sa1* s) {
    Cpu65816& c = s->core;
    cpu65816_reset(&c);
    // The start address comes straight from the register, so the main CPU has to write $2203 and
    // $2204 before it releases the reset.
    c.PC = s->regs.reset_vector;
    c.PB = c.DB = 0;
    c.waiting = c.stopped = 0;
    // The SA-1 starts with its I-RAM writes locked and has to open the pages itself through $222A.
    s->regs.sa1_iram_write = 0;
}

// $2200-$2237 from the main CPU.
void sa1_write_register(Sa1* s, u16 a, u8 v) {
    Sa1Registers& r = s->regs;
    switch (a) {
    case 0x2200:
        // Only the change from held to released starts the core; writing $2200 again while it runs
        // passes a message without restarting it. The old r.reset must be tested before the next
        // line replaces it.
        if (r.reset && !(v & 0x20)) start_core(s);
        r.reset = (v >> 5) & 1;
        r.message_to_sa1 = v & 0x0F;
        r.nmi_to_sa1 = (v >> 4) & 1;
        r.wait = (v >> 6) & 1;
        r.irq_to_sa1 = v >> 7;
        // Requests are latched: a later write with the bit clear does not withdraw them. The SA-1
        // acknowledges them through $220B.
        if (v & 0x80) r.sa1_irq_pending = 1;
        if (v & 0x10) r.sa1_nmi_pending = 1;
        break;
    case 0x2201:
        r.main_irq_enable = v >> 7;
        r.chconv_irq_enable = (v >> 5) & 1;
        break;
    case 0x2202:
        if (v & 0x20) r.chconv_irq_pending = 0;
        if (v & 0x80) r.main_irq_pending = 0;
        break;
    case 0x2203: r.reset_vector = set_low(r.reset_vector, v); break;
    case 0x2204: r.reset_vector = set_high(r.reset_vector, v); break;
    case 0x2205: r.nmi_vector = set_low(r.nmi_vector, v); break;
    case 0x2206: r.nmi_vector = set_high(r.nmi_vector, v); break;
    case 0x2207: r.irq_vector = set_low(r.irq_vector, v); break;
    case 0x2208: r.irq_vector = set_high(r.irq_vector, v); break;
    case 0x2220:
    case 0x2221:
    case 0x2222:
    case 0x2223:
        r.mmc_projection[a - 0x2220] = v >> 7;
        r.mmc_block[a - 0x2220] = v & 7;
        break;
    case 0x2224: r.main_bwram_block = v & 0x1F; break;
    case 0x2226: r.main_bwram_write = v >> 7; break;
    case 0x2228: r.bwram_protect = v & 0x0F; break;
    // One enable bit per 256-byte page of I-RAM; $2229 covers the main CPU's writes and $222A
    // those of the SA-1.
    case 0x2229: r.main_iram_write = v; break;
    default: sa1_write_dma_register(s, a, v); break;
    }
}

// $2209-$225B from the SA-1.
void sa1_side_write(Sa1* s, u16 a, u8 v) {
    Sa1Registers& r = s->regs;
    if (in_range(a, 0x2240, 0x224F)) { // type 2 pixels; the eighth of a row converts it
        u8* row = a & 8 ? r.brf_high : r.brf_low;
        row[a & 7] = v;
        // The other seven pixels must already be in the row, so a row is written in ascending
        // order. Filling one half while the other is converted is possible because each has its
        // own buffer.
        if ((a & 7) == 7 && r.dma_enable && r.chconv_dma && !r.chconv_type1)
            convert_register_row(s, row);
        return;
    }
    switch (a) {
    case 0x2209:
        if (v & 0x80) r.main_irq_pending = 1;
        r.main_irq_override = (v >> 6) & 1;
        r.main_nmi_override = (v >> 4) & 1;
        r.message_to_main = v & 0x0F;
        break;
    case 0x220A:
        r.sa1_irq_enable = v >> 7;
        r.timer_irq_enable = (v >> 6) & 1;
        r.dma_irq_enable = (v >> 5) & 1;
        r.sa1_nmi_enable = (v >> 4) & 1;
        // Disabling the NMI also forgets the remembered level. Enabling it again while the source
        // is still pending then counts as a new rise and enters the handler once more.
        r.nmi_line &= r.sa1_nmi_enable & r.sa1_nmi_pending;
        break;
    case 0x220B:
        if (v & 0x80) r.sa1_irq_pending = 0;
        if (v & 0x40) r.timer_irq_pending = 0;
        if (v & 0x20) r.dma_irq_pending = 0;
        if (v & 0x10) r.sa1_nmi_pending = 0;
        r.nmi_line &= r.sa1_nmi_enable & r.sa1_nmi_pending; // a fall lets the next rise enter
        break;
    case 0x220C: r.main_nmi_vector = set_low(r.main_nmi_vector, v); break;
    case 0x220D: r.main_nmi_vector = set_high(r.main_nmi_vector, v); break;
    case 0x220E: r.main_irq_vector = set_low(r.main_irq_vector, v); break;
    case 0x220F: r.main_irq_vector = set_high(r.main_irq_vector, v); break;
    case 0x2210:
        r.timer_linear = v >> 7;
        r.timer_v_enable = (v >> 1) & 1;
        r.timer_h_enable = v & 1;
        break;
    case 0x2211:
        // Any value written restarts both counters at the top of the frame.
        s->timer_h = 0;
        s->timer_v = 0;
        break;
    case 0x2212: r.timer_h_compare = set_low(r.timer_h_compare, v); break;
    case 0x2213: r.timer_h_compare = set_high(r.timer_h_compare, v & 1); break;
    case 0x2214: r.timer_v_compare = set_low(r.timer_v_compare, v); break;
    case 0x2215: r.timer_v_compare = set_high(r.timer_v_compare, v & 1); break;
    case 0x2225:
        r.sa1_bitmap_window = v >> 7;
        r.sa1_bwram_block = v & 0x7F;
        break;
    case 0x2227: r.sa1_bwram_write = v >> 7; break;
    case 0x222A: r.sa1_iram_write = v; break;
    case 0x2230:
        r.dma_enable = v >> 7;
        r.dma_priority = (v >> 6) & 1;
        r.chconv_dma = (v >> 5) & 1;
        r.chconv_type1 = (v >> 4) & 1;
        r.dma_dest = (v >> 2) & 1;
        r.dma_source = v & 3;
        // Each write of the control register begins a fresh pair of type 2 characters.
        r.chconv_line = 0;
        break;
    case 0x2238: r.dma_length = set_low(r.dma_length, v); break;
    case 0x2239: r.dma_length = set_high(r.dma_length, v); break;
    case 0x223F: r.bitmap_2bpp = v >> 7; break;
    case 0x2250:
        r.math_control = v & 3;
        if (v & 2) { // a new cumulative sum starts from 0
            r.math_result = 0;
            r.math_result_top = 0;
            r.math_overflow = 0;
        }
        break;
    case 0x2251: r.math_a = set_low(r.math_a, v); break;
    case 0x2252: r.math_a = set_high(r.math_a, v); break;
    case 0x2253: r.math_b = set_low(r.math_b, v); break;
    case 0x2254:
        r.math_b = set_high(r.math_b, v);
        // The high byte of the multiplier starts the operation, so it must be written last. The
        // result is ready at once, and the cumulative mode adds one product per write.
        run_arithmetic(r);
        break;
    case 0x2258:
        r.varlen_auto = v >> 7;
        r.varlen_width = (v & 0x0F) ? v & 0x0F : 16;
        // The step uses the width set just above, so in fixed mode the write both chooses how many
        // bits to consume and consumes them.
        if (!r.varlen_auto) varlen_step(r); // fixed mode steps on this write
        break;
    case 0x2259:
    case 0x225A: r.varlen_address = set_byte(r.varlen_address, a - 0x2259, v); break;
    case 0x225B: // the stream starts here
        r.varlen_address = set_byte(r.varlen_address, 2, v);
        r.varlen_bit = 0;
        break;
    default: sa1_write_dma_register(s, a, v); break;
    }
}

u8 sa1_side_read(Sa1* s, u16 a) {
    Sa1Registers& r = s->regs;
    switch (a) {
    case 0x2301:
        return u8(r.sa1_irq_pending << 7 | r.timer_irq_pending << 6 | r.dma_irq_pending << 5 |
                  r.sa1_nmi_pending << 4 | r.message_to_sa1);
    case 0x2302:
        // Reading $2302 freezes both counters, and $2303-$2305 return that copy. The four bytes
        // thus belong to one moment, provided $2302 is read first. The horizontal value is given
        // in units of four master cycles, like its compare.
        r.timer_h_latch = u16(s->timer_h >> 2);
        r.timer_v_latch = s->timer_v;
        return u8(r.timer_h_latch);
    case 0x2303: return u8(r.timer_h_latch >> 8);
    case 0x2304: return u8(r.timer_v_latch);
    case 0x2305: return u8(r.timer_v_latch >> 8);
    case 0x2306:
    case 0x2307:
    case 0x2308:
    case 0x2309: return u8(r.math_result >> (8 * (a - 0x2306)));
    case 0x230A: return r.math_result_top;
    case 0x230B: return u8(r.math_overflow << 7);
    case 0x230C: return u8(varlen_peek(s));
    case 0x230D: {
        const u8 high = u8(varlen_peek(s) >> 8);
        // In automatic mode the high byte moves the stream on, so the low byte at $230C has to be
        // read before it.
        if (r.varlen_auto) varlen_step(r);
        return high;
    }
    default: return r.sa1_open_bus;
    }
}

u8 main_status(const Sa1* s) {
    const Sa1Registers& r = s->regs;
    return u8(r.main_irq_pending << 7 | r.main_irq_override << 6 | r.chconv_irq_pending << 5 |
              r.main_nmi_override << 4 | r.message_to_main);
}

// ---------------------------------------------------------------------------------------
// The SA-1's own bus

// The bitmap view of BW-RAM: one 4- or 2-bit pixel per address.
struct BitmapPixel {
    u32 offset;
    u8 shift, mask;
};
// Lower pixel indices take the lower bits: at 4 bits a pixel, index 5 is byte 2, shift 4; at 2
// bits, index 7 is byte 1, shift 6.
BitmapPixel bitmap_pixel(const Sa1* s, u32 index) {
    if (s->regs.bitmap_2bpp) return {index >> 2, u8((index & 3) * 2), 0x03};
    return {index >> 1, u8((index & 1) * 4), 0x0F};
}

u8 bitmap_read(const Sa1* s, u32 index) {
    const BitmapPixel p = bitmap_pixel(s, index);
    return u8((bwram_read(s, p.offset, 0) >> p.shift) & p.mask);
}

void bitmap_write(Sa1* s, u32 index, u8 v) {
    const BitmapPixel p = bitmap_pixel(s, index);
    if (!has_bwram(s) || !bwram_writable(s, p.offset)) return;
    u8& byte = s->bwram[reduce(p.offset, s->bwram_size)];
    // Pixels sharing the byte are kept; only the masked field is replaced, and extra high bits of
    // v are dropped.
    byte = u8((byte & ~(p.mask << p.shift)) | (v & p.mask) << p.shift);
}

u32 sa1_window_index(const Sa1* s, u16 a) {
    // The bitmap window uses all seven block bits because its index counts pixels, and there are
    // two or four times as many of those as bytes. The byte window uses five.
    const u32 block =
        s->regs.sa1_bitmap_window ? s->regs.sa1_bwram_block : s->regs.sa1_bwram_block & 0x1F;
    return block << 13 | (a & 0x1FFF);
}

// BW-RAM runs at half the SA-1's clock: each access of the SA-1 waits one cycle.  The
// bitmap view counts pixels instead of bytes.
u8 sa1_bwram_read(Sa1* s, bool bitmap, u32 index, u8 open_bus) {
    ++s->extra_cycles;
    return bitmap ? bitmap_read(s, index) : bwram_read(s, index, open_bus);
}

void sa1_bwram_write(Sa1* s, bool bitmap, u32 index, u8 v) {
    ++s->extra_cycles;
    if (bitmap)
        bitmap_write(s, index, v);
    else
        bwram_write(s, index, v);
}

bool is_iram(u16 a) { return a < 0x0800 || in_range(a, 0x3000, 0x37FF); }

// The SA-1 takes its reset, NMI and IRQ vectors from the main CPU's registers.
bool sa1_vector(const Sa1* s, u16 a, u8* out) {
    u16 vector;
    // The native and emulation mode vectors share a register: $FFEA and $FFFA for the NMI, $FFEE
    // and $FFFE for the IRQ.
    switch (a | 1) {
    case 0xFFFD: vector = s->regs.reset_vector; break;
    case 0xFFEB:
    case 0xFFFB: vector = s->regs.nmi_vector; break;
    case 0xFFEF:
    case 0xFFFF: vector = s->regs.irq_vector; break;
    default: return false;
    }
    *out = u8(a & 1 ? vector >> 8 : vector);
    return true;
}

u8 sa1_bus_read(void* context, u32 address24) {
    Sa1* s = static_cast<Sa1*>(context);
    const u8 bank = u8(address24 >> 16);
    const u16 a = u16(address24);
    Sa1Registers& r = s->regs;
    // Addresses that nothing answers return the last value on the SA-1's bus, so v starts from it
    // and is stored back at the end.
    u8 v = r.sa1_open_bus;
    if (bit6_clear(bank)) {
        if (is_iram(a)) {
            v = s->iram[a & 0x7FF];
        } else if (in_range(a, 0x2200, 0x23FF)) {
            v = sa1_side_read(s, a);
        } else if (in_range(a, 0x6000, 0x7FFF)) {
            v = sa1_bwram_read(s, r.sa1_bitmap_window, sa1_window_index(s, a), v);
        } else if (a >= 0x8000 && !(bank == 0 && sa1_vector(s, a, &v))) {
            // Reached only when no vector register answered; otherwise sa1_vector has already put
            // the vector byte into v as part of the condition above.
            if (const i64 offset = rom_offset(s, bank, a); offset >= 0) v = s->rom[offset];
        }
    } else if (bank <= 0x4F) {
        v = sa1_bwram_read(s, false, u32(bank - 0x40) << 16 | a, v);
    } else if (bank >= 0x60 && bank <= 0x6F) {
        v = sa1_bwram_read(s, true, u32(bank - 0x60) << 16 | a, v);
    } else if (bank >= 0xC0) {
        if (const i64 offset = rom_offset(s, bank, a); offset >= 0) v = s->rom[offset];
    }
    r.sa1_open_bus = v;
    return v;
}

void sa1_bus_write(void* context, u32 address24, u8 v) {
    Sa1* s = static_cast<Sa1*>(context);
    const u8 bank = u8(address24 >> 16);
    const u16 a = u16(address24);
    Sa1Registers& r = s->regs;
    r.sa1_open_bus = v;
    if (bit6_clear(bank)) {
        if (is_iram(a)) {
            // Address bits 8-10 choose the page: a write to $3400, or to its mirror $0400, needs
            // bit 4 of the enable register.
            if ((r.sa1_iram_write >> ((a >> 8) & 7)) & 1) s->iram[a & 0x7FF] = v;
        } else if (in_range(a, 0x2200, 0x23FF)) {
            sa1_side_write(s, a, v);
        } else if (in_range(a, 0x6000, 0x7FFF)) {
            sa1_bwram_write(s, r.sa1_bitmap_window, sa1_window_index(s, a), v);
        }
    } else if (bank <= 0x4F) {
        sa1_bwram_write(s, false, u32(bank - 0x40) << 16 | a, v);
    } else if (bank >= 0x60 && bank <= 0x6F) {
        sa1_bwram_write(s, true, u32(bank - 0x60) << 16 | a, v);
    }
}

// ---------------------------------------------------------------------------------------
// Running

// Interrupt lines into the core from the SA-1's sources.  IRQs are levels; the NMI enters
// once per rise of its source, so a handler runs before the source is cleared.
void raise_lines(Sa1* s) {
    Sa1Registers& r = s->regs;
    Cpu65816& c = s->core;
    s->interrupt_entry = 0;
    const u8 nmi = r.sa1_nmi_enable && r.sa1_nmi_pending;
    // The NMI is recognised by its edge: nmi_line holds the level of the previous call, so a
    // source left pending does not enter again before $220A or $220B has dropped it.
    if (nmi && !r.nmi_line) {
        c.nmi_pending = 1;
        s->interrupt_entry = 1;
    }
    r.nmi_line = nmi;
    const bool irq = (r.timer_irq_enable && r.timer_irq_pending) ||
                     (r.dma_irq_enable && r.dma_irq_pending) ||
                     (r.sa1_irq_enable && r.sa1_irq_pending);
    c.irq_line = irq;
    // The code is 1 for an NMI and 2 for an IRQ, with the NMI winning when both are due.
    if (irq && !s->interrupt_entry) s->interrupt_entry = 2;
}

// Time passes in whole SA-1 cycles up to `until` with no instruction run.
void idle_to(Sa1* s, u64 until) {
    // Rounds up to whole cycles: from 100 to 105 takes 3 steps and ends at 106. The subtraction is
    // unsigned, so until must not lie before s->time.
    const u64 steps = (until - s->time + kMasterPerCycle - 1) / kMasterPerCycle;
    s->time += steps * kMasterPerCycle;
    sa1_tick_timer(s, steps * kMasterPerCycle);
}

// A core that runs nothing until a line rises (after WAI), or ever again (after STP).
bool core_idle(const Sa1* s) {
    const Cpu65816& c = s->core;
    return c.stopped || (c.waiting && !c.irq_line && !c.nmi_pending);
}

} // namespace

void sa1_init(Sa1* s, u8* rom, u32 rom_size, u8* bwram, u32 bwram_size, const u64* clock) {
    s->rom = rom;
    // A null memory gets size 0, whatever the caller passed, which the presence tests rely on.
    s->rom_size = rom ? rom_size : 0;
    s->bwram = bwram;
    s->bwram_size = bwram ? bwram_size : 0;
    s->clock = clock;
    s->core = Cpu65816{};
    // The core calls back with this address, so the Sa1 object must stay where it is after this.
    // The ROM, BW-RAM and clock pointers are likewise kept, not copied, and must outlive it.
    s->core.context = s;
    s->core.read8 = sa1_bus_read;
    s->core.write8 = sa1_bus_write;
    // Has to come last, as the reset reads *clock to set the chip's starting time.
    sa1_reset(s);
}

// Null means that the access must go through sa1_cpu_read: registers, replaced vectors, BW-RAM
// under conversion and unmapped addresses. The pointers know nothing of write protection, which is
// applied in sa1_cpu_write.
u8* sa1_cpu_map(Sa1* s, u8 bank, u16 a) {
    if (!s) return nullptr;
    if (bit6_clear(bank)) {
        if (in_range(a, 0x3000, 0x37FF)) return s->iram + (a & 0x7FF);
        if (in_range(a, 0x6000, 0x7FFF)) return main_bwram_pointer(s, main_window_offset(s, a));
    } else if (bank <= 0x4F) {
        return main_bwram_pointer(s, u32(bank - 0x40) << 16 | a);
    }
    return sa1_rom_pointer(s, bank, a);
}

u8 sa1_cpu_read(Sa1* s, u8 bank, u16 a, u8 open_bus) {
    if (!s) return open_bus;
    // Set before the access because the BW-RAM helpers take their fallback from s->open_bus and
    // not from the parameter.
    s->open_bus = open_bus;
    u8 v;
    if (bit6_clear(bank) && in_range(a, 0x2200, 0x23FF))
        v = a == 0x2300 ? main_status(s) : open_bus;
    else if (bit6_clear(bank) && in_range(a, 0x3000, 0x37FF))
        v = s->iram[a & 0x7FF];
    else if (bit6_clear(bank) && in_range(a, 0x6000, 0x7FFF))
        v = main_bwram_read(s, main_window_offset(s, a));
    else if (bank >= 0x40 && bank <= 0x4F)
        v = main_bwram_read(s, u32(bank - 0x40) << 16 | a);
    else
        v = sa1_rom_read(s, bank, a, open_bus);
    s->open_bus = v;
    return v;
}

void sa1_cpu_write(Sa1* s, u8 bank, u16 a, u8 v) {
    if (!s) return;
    s->open_bus = v;
    if (bit6_clear(bank)) {
        if (in_range(a, 0x2200, 0x23FF))
            sa1_write_register(s, a, v);
        else if (in_range(a, 0x3000, 0x37FF) && ((s->regs.main_iram_write >> ((a >> 8) & 7)) & 1))
            s->iram[a & 0x7FF] = v;
        else if (in_range(a, 0x6000, 0x7FFF))
            bwram_write(s, main_window_offset(s, a), v);
    } else if (bank >= 0x40 && bank <= 0x4F) {
        bwram_write(s, u32(bank - 0x40) << 16 | a, v);
    }
}

// The result is a level: it stays true until the main CPU acknowledges through $2202 or clears the
// enable in $2201.
bool sa1_cpu_irq_pending(Sa1* s) {
    if (!s) return false;
    const Sa1Registers& r = s->regs;
    return (r.main_irq_enable && r.main_irq_pending) ||
           (r.chconv_irq_enable && r.chconv_irq_pending);
}

void sa1_set_last_bus_address(Sa1* s, u32 address24) {
    if (s) s->last_bus_address = address24 & 0xFFFFFF;
}

// An instruction is never split, so s->time may end a little past target; the next call then has
// that much less to do.
void sa1_run_to(Sa1* s, u64 target) {
    if (!s) return;
    while (s->time < target) {
        // While held in reset or wait the core executes nothing, but time and the timer still
        // advance.
        if (s->regs.reset || s->regs.wait) {
            idle_to(s, target);
            break;
        }
        raise_lines(s);
        if (core_idle(s)) {
            // Only the timer can wake the core before the main CPU touches the chip again.
            u64 until = target;
            // Stopping exactly at the match lets the next pass of the loop raise the IRQ and wake
            // the core at the right time. Without the timer IRQ enabled, or after STP, a match
            // changes nothing and the whole gap is skipped.
            if (s->regs.timer_irq_enable && !s->core.stopped)
                if (const u64 d = timer_ticks_to_match(s)) until = std::min(target, s->time + d);
            const u64 before = s->time;
            idle_to(s, until);
            const u64 steps = (s->time - before) / kMasterPerCycle;
            // Idle cycles count as one instruction each.
            s->instructions += steps;
            if (g_coverage_capture_on)
                coverage_add_cost(1, u32(s->core.PB) << 16 | s->core.PC,
                                  u8(s->core.flag_x | s->core.flag_m << 1), s->core.flag_e,
                                  u32(steps));
            continue;
        }
        s->extra_cycles = 0;
        const Cpu65816& c = s->core;
        // Taken before the step, since it changes PC and possibly the flags, and the cost belongs
        // to the instruction that starts here.
        const u32 pc24 = u32(c.PB) << 16 | c.PC;
        const u8 bits = u8(c.flag_x | c.flag_m << 1), emulation = c.flag_e;
        // At least one cycle is charged, so the loop always makes progress.
        const u32 cycles = std::max<u32>(1, cpu65816_step(&s->core));
        if (g_coverage_capture_on) coverage_add_cost(1, pc24, bits, emulation, cycles);
        const u64 spent = u64(cycles + s->extra_cycles) * kMasterPerCycle;
        s->time += spent;
        sa1_tick_timer(s, spent);
        ++s->instructions;
        s->interrupt_entry = 0;
    }
}

// Clears I-RAM and the registers but leaves BW-RAM and the memory pointers as they are.
void sa1_reset(Sa1* s) {
    if (!s) return;
    std::memset(s->iram, 0, sizeof s->iram);
    s->regs = Sa1Registers{};
    cpu65816_reset(&s->core);
    cpu65816_set_brk_warning(&s->core, false);
    Sa1Registers& r = s->regs;
    // The SA-1 stays halted until the main CPU writes $2200 with bit 5 clear.
    r.reset = 1;
    // The four windows begin on the first four megabytes in order, so the ROM looks unbanked until
    // the registers are written.
    for (u8 w = 0; w < 4; ++w)
        r.mmc_block[w] = w;
    // 256 << 15 is larger than any masked offset, so all of BW-RAM is write-protected until one
    // side enables writes or shrinks the area.
    r.bwram_protect = 15;
    r.varlen_width = 16;
    r.sa1_open_bus = 0;
    // The chip's clock starts where the console stands, so a reset after a long run does not
    // leave it to catch up from 0.
    s->time = s->clock ? *s->clock : 0;
    s->instructions = 0;
    s->timer_h = 0;
    s->timer_v = 0;
    s->reserved = 0;
    s->projection = 0;
    s->open_bus = 0xFF;
    s->interrupt_entry = 0;
    s->extra_cycles = 0;
    s->last_bus_address = 0;
}

// ---------------------------------------------------------------------------------------
// Save state

namespace {

// Register bytes that only hold a flag, and the codes with a smaller range; a block with
// anything else is refused whole.
struct RegisterBound {
    u8 Sa1Registers::*field;
    u8 max;
};
// Registers that may hold any byte, such as the I-RAM write enables, have no entry. The DMA and
// stream addresses need none either, because they are masked or reduced where they are used.
constexpr RegisterBound kRegisterBounds[] = {
    {&Sa1Registers::irq_to_sa1, 1},
    {&Sa1Registers::wait, 1},
    {&Sa1Registers::reset, 1},
    {&Sa1Registers::nmi_to_sa1, 1},
    {&Sa1Registers::message_to_sa1, 15},
    {&Sa1Registers::main_irq_enable, 1},
    {&Sa1Registers::chconv_irq_enable, 1},
    {&Sa1Registers::main_irq_override, 1},
    {&Sa1Registers::main_nmi_override, 1},
    {&Sa1Registers::message_to_main, 15},
    {&Sa1Registers::sa1_irq_enable, 1},
    {&Sa1Registers::timer_irq_enable, 1},
    {&Sa1Registers::dma_irq_enable, 1},
    {&Sa1Registers::sa1_nmi_enable, 1},
    {&Sa1Registers::timer_linear, 1},
    {&Sa1Registers::timer_v_enable, 1},
    {&Sa1Registers::timer_h_enable, 1},
    {&Sa1Registers::main_bwram_block, 31},
    {&Sa1Registers::sa1_bitmap_window, 1},
    {&Sa1Registers::sa1_bwram_block, 127},
    {&Sa1Registers::main_bwram_write, 1},
    {&Sa1Registers::sa1_bwram_write, 1},
    {&Sa1Registers::bwram_protect, 15},
    {&Sa1Registers::dma_enable, 1},
    {&Sa1Registers::dma_priority, 1},
    {&Sa1Registers::chconv_dma, 1},
    {&Sa1Registers::chconv_type1, 1},
    {&Sa1Registers::dma_dest, 1},
    {&Sa1Registers::dma_source, 3},
    {&Sa1Registers::chconv_end, 1},
    {&Sa1Registers::chconv_width, 5},
    {&Sa1Registers::chconv_depth, 2},
    {&Sa1Registers::bitmap_2bpp, 1},
    {&Sa1Registers::math_control, 3},
    {&Sa1Registers::math_overflow, 1},
    {&Sa1Registers::nmi_line, 1},
    {&Sa1Registers::varlen_auto, 1},
    {&Sa1Registers::varlen_bit, 7},
    {&Sa1Registers::chconv_line, 15},
    {&Sa1Registers::varlen_width, 16},
    {&Sa1Registers::main_irq_pending, 1},
    {&Sa1Registers::chconv_irq_pending, 1},
    {&Sa1Registers::sa1_irq_pending, 1},
    {&Sa1Registers::timer_irq_pending, 1},
    {&Sa1Registers::dma_irq_pending, 1},
    {&Sa1Registers::sa1_nmi_pending, 1},
};

bool registers_in_range(const Sa1Registers& r) {
    for (const RegisterBound& b : kRegisterBounds)
        if (r.*b.field > b.max) return false;
    for (int w = 0; w < 4; ++w)
        if (r.mmc_projection[w] > 1 || r.mmc_block[w] > 7) return false;
    // A width of 0 passes the upper bound in the table but would leave the bit reader standing
    // still. The register write never produces it.
    return r.varlen_width != 0;
}

// Everything the chip saves, in stream order.
struct Sa1Image {
    u8 core[CPU65816_STATE_SIZE];
    Sa1Registers regs;
    u8 iram[2048];
    u64 time, instructions;
    u32 timer_h;
    u16 timer_v;
    u8 reserved, projection, open_bus, interrupt_entry;
    u32 extra_cycles, last_bus_address;
};

} // namespace

void sa1_serialize(Sa1* s, StateStream* st) {
    if (!s) return;
    Sa1Image img{};
    if (st->writing) {
        // With false as the last argument the core is packed into the buffer; the load below
        // passes true to unpack it.
        cpu65816_sync_state(&s->core, img.core, false);
        img.regs = s->regs;
        std::memcpy(img.iram, s->iram, sizeof img.iram);
        img.time = s->time;
        img.instructions = s->instructions;
        img.timer_h = s->timer_h;
        img.timer_v = s->timer_v;
        img.reserved = s->reserved;
        img.projection = s->projection;
        img.open_bus = s->open_bus;
        img.interrupt_entry = s->interrupt_entry;
        img.extra_cycles = s->extra_cycles;
        img.last_bus_address = s->last_bus_address;
    }
    state_scratch(st, img.core, sizeof img.core);
    // The registers go out as one raw block, so reordering, adding or resizing fields of
    // Sa1Registers changes the stream format.
    state_scratch(st, &img.regs, sizeof img.regs);
    state_scratch(st, img.iram, sizeof img.iram);
    state_scratch(st, &img.time, 8);
    state_scratch(st, &img.instructions, 8);
    state_scratch(st, &img.timer_h, 4);
    state_scratch(st, &img.timer_v, 2);
    state_scratch(st, &img.reserved, 1);
    state_scratch(st, &img.projection, 1);
    state_scratch(st, &img.open_bus, 1);
    state_scratch(st, &img.interrupt_entry, 1);
    state_scratch(st, &img.extra_cycles, 4);
    state_scratch(st, &img.last_bus_address, 4);
    // When reading, nothing has touched the chip so far: the bytes are only in img, and a failed
    // stream stops here.
    if (st->writing || st->error) return;

    // The core is unpacked into a copy, so a block refused below leaves the running one unchanged.
    Cpu65816 core = s->core;
    if (!cpu65816_sync_state(&core, img.core, true) || !registers_in_range(img.regs) ||
        img.timer_h >= 2048 || img.timer_v >= 512 || img.projection > 1 ||
        img.interrupt_entry > 2) {
        st->error = 1;
        return;
    }
    // A checking pass ends after validation, with the live state untouched.
    if (st->checking) return;
    s->core = core;
    s->regs = img.regs;
    std::memcpy(s->iram, img.iram, sizeof s->iram);
    s->time = img.time;
    s->instructions = img.instructions;
    s->timer_h = img.timer_h;
    s->timer_v = img.timer_v;
    s->reserved = img.reserved;
    s->projection = img.projection;
    s->open_bus = img.open_bus;
    s->interrupt_entry = img.interrupt_entry;
    s->extra_cycles = img.extra_cycles;
    s->last_bus_address = img.last_bus_address;
}
