/*
 * Runs the chip on a credit of its own cycles: cx4_sync turns elapsed master time into pending,
 * then calls step until less than one cycle is left. A step does one thing, chosen by priority:
 * wait, fill a cache page, run a DMA or execute an instruction. Costs go through cx4_wait, which
 * also completes the one delayed bus access when its wait ends. The main CPU's entry points share
 * the register file and data RAM with the chip but do not sync, so they see the state left by the
 * last cx4_sync. cx4_init supplies the memories and the data ROM, and cx4_reset the running state.
 */
#include "coprocessors/cx4.h"

#include "coprocessors/firmware.h"
#include "coprocessors/state_block.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr u32 kMask24 = 0xFFFFFF;
// Some steps cost no cycle, such as a requested fill of a page already held or a DMA of length 0.
// They leave pending unchanged, so cx4_sync allows about this many steps beyond the credit before
// it gives up.
constexpr u32 kStepSlack = 4096;
// Far more than the longest DMA can cost (65536 bytes at 16 cycles each).
constexpr i64 kMaxDebt = i64(1) << 32;

u32 sign_extend24(u32 v) { return (v & 0x800000) ? (v | 0xFF000000u) : v; }

// ---------------------------------------------------------------------------------------
// Bus

bool bus_is_rom(u32 a) { return (a & 0x408000) == 0x8000 || (a >> 16) >= 0xC0; }

bool bus_is_sram(const Cx4* c, u32 a) {
    return c->mapping_mode ? (a & 0x70E000) == 0x306000 : (a & 0xF88000) == 0x700000;
}

// Packs the banked save RAM windows into one linear range. In mode 0, $710123 gives 0x8000 |
// 0x0123 = 0x8123; in mode 1, $316123 gives 0x2000 | 0x0123 = 0x2123. The modulo repeats a smaller
// RAM over the range and needs a nonzero sram_size, which callers test first.
u32 sram_offset(const Cx4* c, u32 a) {
    const u32 o =
        c->mapping_mode ? ((a >> 3) & 0x1E000) | (a & 0x1FFF) : ((a >> 1) & 0x38000) | (a & 0x7FFF);
    return o % c->sram_size;
}

// Data RAM and registers sit in the low halves of banks $00-$3F/$80-$BF; in mode 1 banks
// $30-$3F belong to save RAM, which the order of the tests below already gives.
bool bus_is_data_ram(u32 a) { return (a & 0x40E000) == 0x6000 && (a & 0xC00) != 0xC00; }
bool bus_is_registers(u32 a) { return (a & 0x40EC00) == 0x6C00; }

// The wait states an access to an area costs.
u32 access_cost(const Cx4* c, u32 a) {
    if (bus_is_rom(a)) return c->rom_wait + 1u;
    if (bus_is_sram(c, a)) return c->ram_wait + 1u;
    return 1;
}

u8 cx4_read_register_file(Cx4* c, u32 offset);
void cx4_write_register_file(Cx4* c, u32 offset, u8 value);

// RDRAM and WRRAM fold $C00-$FFF onto $800-$BFF.
u32 fold_ram_index(u32 address) {
    // The result stays below 0xC00, the size of data_ram, for any address: 0xC10 becomes 0x810.
    // Without the fold, the top quarter of the 12-bit range would index past the array.
    const u32 k = address & 0xFFF;
    return k >= 0xC00 ? k - 0x400 : k;
}

// Byte writes from the main CPU, from DMA and from the chip's bus accesses all arrive here, and
// the hook gets -1 as address for each of them. WRRAM instructions go through cx4_ram_store
// instead.
void cx4_data_ram_write(Cx4* c, u32 offset, u8 value) {
    if (offset >= kCx4DataRamSize) return;
    c->data_ram[offset] = value;
    if (c->ram_write_hook) c->ram_write_hook(c->hook_context, -1, offset, 0, value);
}

// Decodes an address without charging time; the caller pays through cx4_wait. An address in no
// area, or in a ROM or save RAM that is absent, reads as 0.
u8 cx4_bus_read(Cx4* c, u32 a) {
    a &= kMask24;
    if (bus_is_rom(a)) {
        if (!c->rom_bytes || c->rom_size == 0) return 0;
        // Mode 0 drops address bit 15, so the 32 KB upper halves of the banks join up: $018000
        // gives offset 0x8000. The modulo below mirrors a smaller ROM.
        const u32 o = c->mapping_mode ? a & 0x3FFFFF : ((a >> 1) & 0x1F8000) | (a & 0x7FFF);
        return c->rom_bytes[o % c->rom_size];
    }
    if (bus_is_sram(c, a)) return c->sram && c->sram_size ? c->sram[sram_offset(c, a)] : 0;
    if (bus_is_data_ram(a)) return c->data_ram[a & 0xFFF];
    if (bus_is_registers(a)) return cx4_read_register_file(c, a & 0x3FF);
    return 0;
}

void cx4_bus_write(Cx4* c, u32 a, u8 value) {
    a &= kMask24;
    if (bus_is_rom(a)) return;
    if (bus_is_sram(c, a)) {
        if (c->sram && c->sram_size) c->sram[sram_offset(c, a)] = value;
    } else if (bus_is_data_ram(a)) {
        cx4_data_ram_write(c, a & 0xFFF, value);
    } else if (bus_is_registers(a)) {
        cx4_write_register_file(c, a & 0x3FF, value);
    }
}

// ---------------------------------------------------------------------------------------
// Time

void cx4_wait(Cx4* c, u32 n) {
    // The credit may go below zero, because a step is not cut short when it runs out. Later syncs
    // pay the debt before another step runs.
    c->pending -= n;
    if (!c->bus_enable) return;
    // With a wait setting of 3, bus_pending starts at 4. Three one-cycle waits bring it to 1, and
    // the fourth completes the access, so the fourth following one-cycle instruction already finds
    // the byte in mdr.
    if (c->bus_pending > n) {
        c->bus_pending = u8(c->bus_pending - n);
        return;
    }
    c->bus_pending = 0;
    // The access is marked finished before it is carried out, because it may read the status
    // register, whose busy bit includes bus_enable.
    c->bus_enable = 0;
    if (c->bus_reading) c->mdr = cx4_bus_read(c, c->bus_address);
    if (c->bus_writing) cx4_bus_write(c, c->bus_address, u8(c->mdr));
    c->bus_reading = c->bus_writing = 0;
}

// The address is latched here, so the program may change mar at once. The data of a write is not:
// cx4_wait takes the low byte of mdr on completion, so mdr must hold until then. A second access
// started early replaces the first.
void start_bus_access(Cx4* c, bool reading, u8 wait_states) {
    c->bus_enable = 1;
    c->bus_reading = reading;
    c->bus_writing = !reading;
    c->bus_pending = u8(wait_states + 1);
    c->bus_address = c->mar & kMask24;
}

// With irq_disable set the chip stops silently; otherwise both the i flag and the line to the main
// CPU go up.
void raise_halt(Cx4* c) {
    c->halt = 1;
    if (!c->irq_disable) c->i = c->irq_line = 1;
}

bool busy(const Cx4* c) { return c->cache_enable || c->dma_enable || c->bus_enable; }

// ---------------------------------------------------------------------------------------
// Cache and DMA

// Where the code of the running page base starts in the chip's address space.
u32 code_address(const Cx4* c) { return (u32(c->pb) * 512 + c->cache_base) & kMask24; }

// The common case of every instruction fetch: the running page already holds the code.
bool current_page_holds_code(const Cx4* c) {
    return c->page_address[c->cache_page] == code_address(c);
}

// Makes cache_page point at the code for the current pb and cache_base. A page that already holds
// it is used at no cost. False means that neither page holds it and both are locked.
bool cx4_cache_fill(Cx4* c) {
    const u32 address = code_address(c);
    c->cache_enable = 0;
    if (c->page_address[c->cache_page] == address) return true;
    if (c->page_address[c->cache_page ^ 1] == address) {
        c->cache_page ^= 1;
        return true;
    }
    // The page not in use is overwritten first, which keeps the running code cached; a lock on it
    // diverts the fill to the running page.
    u8 target = c->cache_page ^ 1;
    if (c->page_lock[target]) target = c->cache_page;
    if (c->page_lock[target]) return false;
    c->cache_page = target;
    u32 a = address;
    for (u16& word : c->cache[target]) {
        // One access cost is charged per 16-bit word, so a page from ROM with rom_wait 3 takes 256
        // * 4 = 1024 cycles. A bus access still under way can finish during these waits.
        cx4_wait(c, access_cost(c, a));
        word = u16(cx4_bus_read(c, a) | cx4_bus_read(c, a + 1) << 8);
        a = (a + 2) & kMask24;
    }
    c->page_address[target] = address;
    return true;
}

// Moves past one instruction. When pc wraps from 255 to 0, code on page 0 continues at the page
// base in p, so a program must load p before it runs off the end. From page 1, or with page 1
// locked, the chip halts.
void cx4_advance(Cx4* c) {
    c->pc = u8(c->pc + 1);
    if (c->pc != 0) return;
    if (c->cache_page == 1 || c->page_lock[1]) {
        raise_halt(c);
        return;
    }
    c->cache_page = 1;
    c->pb = c->p;
    if (!cx4_cache_fill(c)) raise_halt(c);
}

// Copies the whole block in a single step, so a long transfer can drive pending far below zero.
// The source and target registers keep their values.
void cx4_dma_run(Cx4* c) {
    for (u32 k = 0; k < c->dma_length; ++k) {
        const u32 source = (c->dma_source + k) & kMask24;
        const u32 target = (c->dma_target + k) & kMask24;
        // A transfer within ROM or within save RAM locks the chip. The test is made for every
        // byte, as a range can run into another area, and bytes before the conflict are already
        // copied.
        if ((bus_is_rom(source) && bus_is_rom(target)) ||
            (bus_is_sram(c, source) && bus_is_sram(c, target))) {
            c->lock = 1;
            return;
        }
        cx4_wait(c, access_cost(c, source));
        const u8 v = cx4_bus_read(c, source);
        cx4_wait(c, access_cost(c, target));
        cx4_bus_write(c, target, v);
    }
    c->dma_enable = 0;
}

// ---------------------------------------------------------------------------------------
// Register file, as the main CPU sees it at $7F40-$7FFF (offset = address & $3FF)

u8 byte_of(u32 v, u32 n) { return u8(v >> (8 * n)); }
template <typename T> void set_byte(T* v, u32 n, u8 b) {
    *v = T((*v & ~(T(0xFF) << (8 * n))) | T(b) << (8 * n));
}

// Bit 7 is busy, bit 6 busy or running, bit 1 the i flag and bit 0 suspended. A halted idle chip
// with i set reads 0x02; one with a DMA waiting reads at least 0xC0.
u8 status(const Cx4* c) {
    return u8((busy(c) ? 0x80 : 0) | (busy(c) || !c->halt ? 0x40 : 0) | (c->i ? 0x02 : 0) |
              (c->suspend_enable ? 0x01 : 0));
}

u8 cx4_read_register_file(Cx4* c, u32 offset) {
    const u32 r = offset & 0x3FF;
    // Each general register takes three bytes, low byte first: 0x384 is 4 bytes in, so it is byte
    // 1 of gpr[1]. The same sixteen registers appear again from 0x3C0.
    if (r >= 0x380 && r < 0x3B0) return byte_of(c->gpr[(r - 0x380) / 3], (r - 0x380) % 3);
    if (r >= 0x3C0 && r < 0x3F0) return byte_of(c->gpr[(r - 0x3C0) / 3], (r - 0x3C0) % 3);
    if (r >= 0x360 && r < 0x380) return c->vectors[r - 0x360];
    switch (r) {
    case 0x340:
    case 0x341:
    case 0x342: return byte_of(c->dma_source, r - 0x340);
    case 0x343:
    case 0x344: return byte_of(c->dma_length, r - 0x343);
    case 0x345:
    case 0x346:
    case 0x347: return byte_of(c->dma_target, r - 0x345);
    case 0x348: return c->cache_page;
    case 0x349:
    case 0x34A:
    case 0x34B: return byte_of(c->cache_base, r - 0x349);
    case 0x34C: return u8(c->page_lock[1] << 1 | c->page_lock[0]);
    case 0x34D:
    case 0x34E: return byte_of(c->cache_pb, r - 0x34D);
    case 0x34F: return c->cache_pc;
    case 0x350: return u8(c->rom_wait << 4 | c->ram_wait);
    case 0x351: return c->irq_disable;
    case 0x352: return c->rom_mode;
    case 0x358:
    case 0x35A: return 0;
    default: return r >= 0x353 && r <= 0x35F ? status(c) : 0;
    }
}

void cx4_write_register_file(Cx4* c, u32 offset, u8 v) {
    const u32 r = offset & 0x3FF;
    if ((r >= 0x380 && r < 0x3B0) || (r >= 0x3C0 && r < 0x3F0)) {
        const u32 k = r - (r >= 0x3C0 ? 0x3C0 : 0x380);
        set_byte(&c->gpr[k / 3], k % 3, v);
        c->gpr[k / 3] &= kMask24;
        return;
    }
    if (r >= 0x360 && r < 0x380) {
        c->vectors[r - 0x360] = v;
        return;
    }
    switch (r) {
    case 0x340:
    case 0x341:
    case 0x342:
        set_byte(&c->dma_source, r - 0x340, v);
        c->dma_source &= kMask24;
        return;
    case 0x343:
    case 0x344: set_byte(&c->dma_length, r - 0x343, v); return;
    case 0x345:
    case 0x346:
    case 0x347:
        set_byte(&c->dma_target, r - 0x345, v);
        // Writing the high byte of the target is what starts a DMA, and only on a halted chip, so
        // source, length and the lower target bytes must be written before it.
        if (r == 0x347 && c->halt) c->dma_enable = 1;
        return;
    case 0x348:
        c->cache_page = v & 1;
        // Only requests the fill; step performs it at the next sync with credit.
        if (c->halt) c->cache_enable = 1;
        return;
    case 0x349:
    case 0x34A:
    case 0x34B: set_byte(&c->cache_base, r - 0x349, v); return;
    case 0x34C:
        c->page_lock[0] = v & 1;
        c->page_lock[1] = (v >> 1) & 1;
        return;
    case 0x34D: c->cache_pb = u16((c->cache_pb & 0xFF00) | v); return;
    case 0x34E: c->cache_pb = u16((c->cache_pb & 0x00FF) | (v & 0x7F) << 8); return;
    case 0x34F:
        c->cache_pc = v;
        // On a halted chip this write starts the program, so the page base at 0x34D and 0x34E must
        // come first. On a running chip it changes cache_pc alone.
        if (c->halt) {
            c->pb = c->cache_pb;
            c->pc = v;
            c->halt = 0;
            // The log is a ring of the last 4096 starts; sequence keeps the running number after
            // the slots wrap.
            c->starts[c->start_count % 4096] = {c->start_count, c->pb, c->pc, c->cache_base};
            ++c->start_count;
        }
        return;
    case 0x350:
        c->ram_wait = v & 7;
        c->rom_wait = (v >> 4) & 7;
        return;
    case 0x351:
        c->irq_disable = v & 1;
        // Disabling the interrupt also withdraws one that is already raised.
        if (c->irq_disable) c->i = c->irq_line = 0;
        return;
    case 0x352: c->rom_mode = v & 1; return;
    case 0x353:
        // Stops the chip without an interrupt, unlike raise_halt, and releases the lock left by a
        // refused DMA.
        c->halt = 1;
        c->lock = 0;
        return;
    case 0x355:
        c->suspend_enable = 1;
        // Duration 0 means no time limit: step lets all credit pass until a write to 0x35D ends
        // the suspension.
        c->suspend_duration = 0;
        return;
    case 0x356:
    case 0x357:
    case 0x358:
    case 0x359:
    case 0x35A:
    case 0x35B:
    case 0x35C:
        c->suspend_enable = 1;
        // Gives 32 cycles for 0x356 up to 7 * 32 = 224 for 0x35C, which still fits the u8.
        c->suspend_duration = u8((r - 0x355) * 32);
        return;
    case 0x35D: c->suspend_enable = 0; return;
    case 0x35E: c->i = 0; return;
    default: return;
    }
}

// ---------------------------------------------------------------------------------------
// The chip's own register numbers (instruction operands)

u32 cx4_register_read(Cx4* c, u8 reg) {
    static constexpr u32 kConstants[16] = {
        0x000000, 0xFFFFFF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFFFF00, 0x800000, 0x7FFFFF,
        0x008000, 0x007FFF, 0xFF7FFF, 0xFFFF7F, 0x010000, 0xFEFFFF, 0x000100, 0x00FEFF};
    if (reg >= 0x60) return c->gpr[reg & 15];
    if (reg >= 0x50 && reg <= 0x5F) return kConstants[reg - 0x50];
    switch (reg) {
    case 0x01: return u32(c->mul >> 24) & kMask24;
    case 0x02: return u32(c->mul) & kMask24;
    case 0x03: return c->mdr;
    case 0x08: return c->rom;
    case 0x0C: return c->ram;
    case 0x13: return c->mar;
    case 0x1C: return c->dpr;
    case 0x20: return c->pc;
    case 0x28: return c->p;
    // Reading this number or the next starts a bus read and yields 0; the byte reaches mdr later.
    // Because of that side effect, cx4_execute must fetch its operand no more than once per
    // instruction.
    case 0x2E: start_bus_access(c, true, c->rom_wait); return 0;
    case 0x2F: start_bus_access(c, true, c->ram_wait); return 0;
    default: return 0;
    }
}

void cx4_register_write(Cx4* c, u8 reg, u32 v) {
    v &= kMask24;
    if (reg >= 0x60) {
        c->gpr[reg & 15] = v;
        return;
    }
    switch (reg) {
    // The two halves of the 48-bit product are replaced separately, so writing one keeps the
    // other.
    case 0x01: c->mul = (c->mul & kMask24) | u64(v) << 24; return;
    case 0x02: c->mul = (c->mul & 0xFFFFFF000000ull) | v; return;
    case 0x03: c->mdr = v; return;
    case 0x08: c->rom = v; return;
    case 0x0C: c->ram = v; return;
    case 0x13: c->mar = v; return;
    case 0x1C: c->dpr = v; return;
    case 0x20: c->pc = u8(v); return;
    case 0x28: c->p = u16(v & 0x7FFF); return;
    case 0x2E: start_bus_access(c, false, c->rom_wait); return;
    case 0x2F: start_bus_access(c, false, c->ram_wait); return;
    default: return;
    }
}

// ---------------------------------------------------------------------------------------
// Arithmetic

void set_nz(Cx4* c, u32 r) {
    c->n = (r >> 23) & 1;
    c->z = (r & kMask24) == 0;
}

u32 cx4_alu_sub(Cx4* c, u32 x, u32 y) {
    const u32 r = (x - y) & kMask24;
    set_nz(c, r);
    // Carry means no borrow: 5 - 3 sets it, 3 - 5 clears it and gives 0xFFFFFE.
    c->c = x >= y;
    c->v = ((~(x ^ y) & (x ^ r)) >> 23) & 1;
    return r;
}

u32 cx4_alu_asr(u32 a, u32 shift) {
    // Counts of 25 to 31 leave the value alone, while 24 leaves only copies of the sign. For
    // smaller counts, 0x800000 shifted by 4 gives 0xF80000.
    if (shift > 24) return a;
    if (shift == 24) return (a & 0x800000) ? kMask24 : 0;
    return u32(i32(sign_extend24(a)) >> shift) & kMask24;
}

u32 cx4_alu_ror(u32 a, u32 shift) {
    // Counts of 24 and more are not reduced modulo 24 but return the value as it is. Rotating
    // 0x000003 by 1 gives 0x800001.
    if (shift >= 24 || shift == 0) return a;
    return ((a >> shift) | (a << (24 - shift))) & kMask24;
}

u64 cx4_alu_mul(u32 x, u32 y) {
    // Both factors are signed 24-bit values and the product is kept as 48-bit two's complement: 2
    // * 0xFFFFFD (-3) gives 0xFFFFFFFFFFFA, read back as high half 0xFFFFFF and low half 0xFFFFFA.
    return u64(i64(i32(sign_extend24(x))) * i64(i32(sign_extend24(y)))) & 0xFFFFFFFFFFFFull;
}

void cx4_ram_store(Cx4* c, u32 address, u32 n) {
    const u32 offset = fold_ram_index(address);
    const u8 value = u8(c->ram >> (8 * n));
    c->data_ram[offset] = value;
    // The hook receives the whole ram register and n names the byte stored, whereas
    // cx4_data_ram_write passes just the byte.
    if (c->ram_write_hook)
        c->ram_write_hook(c->hook_context, i32(c->instruction_address), offset, n, c->ram);
}

void ram_load(Cx4* c, u32 address, u32 n) {
    set_byte(&c->ram, n, c->data_ram[fold_ram_index(address)]);
}

void cx4_data_rom_read(Cx4* c, u32 index) {
    index &= kCx4DataRomEntries - 1;
    ++c->rdrom_count;
    // One bit per entry: index 10 sets bit 2 of byte 1.
    c->rom_entries_read[index / 8] = u8(c->rom_entries_read[index / 8] | 1 << (index % 8));
    ++c->rom_reads_by_quarter[index / 256];
    // The first read seeds both bounds; otherwise a zeroed lowest_entry_read would stay 0 whatever
    // entries were used.
    if (!c->entry_read_seen) c->lowest_entry_read = c->highest_entry_read = index;
    c->lowest_entry_read = std::min(c->lowest_entry_read, index);
    c->highest_entry_read = std::max(c->highest_entry_read, index);
    c->entry_read_seen = 1;
    if (!c->data_rom_loaded && !c->rdrom_warned) {
        c->rdrom_warned = 1;
        std::fprintf(stderr,
                     "[cx4] RDROM executed before the HG51B S169 data ROM was initialized —\n"
                     "[cx4] every result derived from it will be wrong (reading zeros).\n"
                     "[cx4] Call cx4_load_firmware() during cartridge initialization.\n");
    }
    c->rom = c->data_rom[index] & kMask24;
}

void jump(Cx4* c, u16 op, bool taken) {
    if (!taken) return;
    // Bit 9 marks a far jump, which takes its page base from p. The new page is not filled here;
    // step notices at the next fetch that the cached page no longer matches.
    if (op & 0x200) c->pb = c->p;
    c->pc = u8(op);
    // Comes on top of the cycle step charges, so a taken jump costs 3 cycles and an untaken one 1.
    cx4_wait(c, 2);
}

void cx4_jsr(Cx4* c, u16 op, bool taken) {
    if (!taken) return;
    // Runs from the top down so that no entry is overwritten before it is copied. The stack has
    // eight levels, and a ninth nested call loses the oldest return address.
    for (int k = 7; k > 0; --k)
        c->stack[k] = c->stack[k - 1];
    // Must be saved before jump changes pb and pc. As step has already advanced pc, this is the
    // address after the call.
    c->stack[0] = (u32(c->pb) << 8 | c->pc) & 0x7FFFFF;
    jump(c, op, true);
}

bool condition(const Cx4* c, u32 which) {
    switch (which) {
    case 0: return c->z;
    case 1: return c->c;
    case 2: return c->n;
    default: return c->v;
    }
}

// Lets the rest of the credit pass: nothing but the main CPU can end this wait.
void wait_out(Cx4* c) { cx4_wait(c, u32(std::clamp<i64>(c->pending, 1, 0xFFFFFFFF))); }

// The order of the tests is the priority. Cache fills and DMA come before the halt test because
// the main CPU requests them while the chip is halted.
void step(Cx4* c) {
    if (c->lock) {
        wait_out(c);
    } else if (c->suspend_enable) {
        if (c->suspend_duration == 0) {
            wait_out(c);
        } else {
            cx4_wait(c, c->suspend_duration);
            c->suspend_enable = 0;
        }
    } else if (c->cache_enable) {
        // The result is ignored: with both pages locked, the request is simply dropped.
        cx4_cache_fill(c);
    } else if (c->dma_enable) {
        cx4_dma_run(c);
    } else if (c->halt) {
        wait_out(c);
    } else if (!current_page_holds_code(c) && !cx4_cache_fill(c)) {
        raise_halt(c);
    } else {
        const u16 op = c->cache[c->cache_page][c->pc];
        // Taken before cx4_advance, which changes pc and may switch the page.
        if (c->ram_write_hook) c->instruction_address = c->page_address[c->cache_page] + c->pc * 2u;
        // Advancing first lets jumps overwrite pc and calls save the return address. If the
        // advance halts the chip at the end of a page, the instruction already fetched still runs.
        cx4_advance(c);
        cx4_wait(c, 1);
        ++c->instruction_count;
        cx4_execute(c, op);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------

void cx4_load_firmware(Cx4* cx4, const u8* bytes) {
    // Needs all kCx4DataRomFileSize bytes, with no length to check against. The bytes 56 34 12
    // (hex) become 0x123456.
    for (u32 k = 0; k < kCx4DataRomEntries; ++k)
        cx4->data_rom[k] = u32(bytes[3 * k] | bytes[3 * k + 1] << 8 | bytes[3 * k + 2] << 16);
    cx4->data_rom_loaded = 1;
}

// Decodes by the top six bits. The base cycle and the pc advance belong to step, so a direct call
// charges only the extra cycles of jumps, skips, returns and bus waits.
void cx4_execute(Cx4* c, u16 op) {
    const u32 family = op >> 10;
    const u8 imm = u8(op);
    const u8 reg = op & 0x7F;
    static constexpr u32 kShift[4] = {0, 1, 8, 16};
    // Bits 8-9 scale the accumulator for compare, add, subtract and logic operations: 0x123456
    // with selector 2 becomes 0x345600.
    const u32 shifted = (c->a << kShift[(op >> 8) & 3]) & kMask24;
    // Even families take a register, odd ones the immediate byte.
    auto operand = [&] { return (family & 1) ? u32(imm) : cx4_register_read(c, reg); };
    auto store = [&](u32 r) {
        c->a = r & kMask24;
        set_nz(c, c->a);
    };
    switch (family) {
    case 2: jump(c, op, true); break;
    case 3:
    case 4:
    case 5:
    case 6: jump(c, op, condition(c, family - 3)); break;
    case 7:
        // Waits exactly as long as the access still needs, so mdr is valid for the next
        // instruction after a bus read.
        if (c->bus_enable) cx4_wait(c, c->bus_pending);
        break;
    case 9: {
        static constexpr u8 kSkipFlag[4] = {3, 1, 0, 2}; // V, C, Z, N
        // Skips the next instruction when the flag equals bit 0: 0x2401 skips if V is set, 0x2400
        // if it is clear. A skip costs one extra cycle and can cross the page end.
        if (condition(c, kSkipFlag[(op >> 8) & 3]) == bool(op & 1)) {
            cx4_advance(c);
            cx4_wait(c, 1);
        }
        break;
    }
    case 10: cx4_jsr(c, op, true); break;
    case 11:
    case 12:
    case 13:
    case 14: cx4_jsr(c, op, condition(c, family - 11)); break;
    case 15: {
        // A return with no call outstanding finds 0 here, unless older entries remain, and goes to
        // page base 0, pc 0.
        const u32 top = c->stack[0];
        for (int k = 0; k < 7; ++k)
            c->stack[k] = c->stack[k + 1];
        c->stack[7] = 0;
        c->pc = u8(top);
        c->pb = u16((top >> 8) & 0x7FFF);
        cx4_wait(c, 2);
        break;
    }
    case 16: c->mar = (c->mar + 1) & kMask24; break;
    case 18:
    case 19: cx4_alu_sub(c, operand(), shifted); break;
    case 20:
    case 21: cx4_alu_sub(c, shifted, operand()); break;
    case 22:
        // The casts extend the sign of the low byte or low 16 bits over the accumulator: 0x000080
        // becomes 0xFFFF80.
        if ((op >> 8) == 0x59) store(u32(i32(i8(c->a))));
        if ((op >> 8) == 0x5A) store(u32(i32(i16(c->a))));
        break;
    case 24:
    case 25: {
        // These loads leave n and z alone, unlike the results that go through store.
        const u32 v = family == 24
                          ? ((op >> 8) == 0x63 ? c->gpr[op & 15] : cx4_register_read(c, reg))
                          : u32(imm);
        switch ((op >> 8) & 3) {
        case 0: c->a = v & kMask24; break;
        case 1: c->mdr = v & kMask24; break;
        case 2: c->mar = v & kMask24; break;
        default: c->p = u16(v & 0x7FFF); break;
        }
        break;
    }
    case 26: // RDRAM and WRRAM: byte n at A (even families) or at DPR + imm (odd)
    case 27:
    case 58:
    case 59: {
        const u32 n = (op >> 8) & 3;
        if (n == 3) break;
        const u32 address = (family & 1) ? c->dpr + imm : c->a;
        if (family < 58)
            ram_load(c, address, n);
        else
            cx4_ram_store(c, address, n);
        break;
    }
    case 28: cx4_data_rom_read(c, c->a & 0x3FF); break;
    case 29: cx4_data_rom_read(c, op & 0x3FF); break;
    case 31:
        if ((op >> 8) == 0x7C) c->p = u16((c->p & 0x7F00) | imm);
        if ((op >> 8) == 0x7D) c->p = u16((c->p & 0x00FF) | (op & 0x7F) << 8);
        break;
    case 32:
    case 33: {
        const u32 x = shifted, y = operand() & kMask24, sum = x + y;
        c->c = sum > kMask24;
        // Signed overflow: both operands have the same sign and the sum a different one. 0x7FFFFF
        // + 1 = 0x800000 sets it.
        c->v = ((~(x ^ y) & (y ^ sum)) >> 23) & 1;
        store(sum);
        break;
    }
    case 34:
    case 35: c->a = cx4_alu_sub(c, operand() & kMask24, shifted); break;
    case 36:
    case 37: c->a = cx4_alu_sub(c, shifted, operand() & kMask24); break;
    case 38:
    case 39: c->mul = cx4_alu_mul(c->a, operand()); break;
    case 40:
    case 41: store(~operand() ^ shifted); break;
    case 42:
    case 43: store(operand() ^ shifted); break;
    case 44:
    case 45: store(operand() & shifted); break;
    case 46:
    case 47: store(operand() | shifted); break;
    case 48:
    case 49: {
        // Counts above 24 leave the accumulator unchanged, while exactly 24 clears it.
        const u32 s = operand() & 31;
        store(s > 24 ? c->a : c->a >> s);
        break;
    }
    case 50:
    case 51: store(cx4_alu_asr(c->a, operand() & 31)); break;
    case 52:
    case 53: store(cx4_alu_ror(c->a, operand() & 31)); break;
    case 54:
    case 55: {
        const u32 s = operand() & 31;
        store(s > 24 ? c->a : c->a << s);
        break;
    }
    case 56:
        if ((op >> 8) == 0xE0) cx4_register_write(c, reg, c->a);
        if ((op >> 8) == 0xE1) cx4_register_write(c, reg, c->mdr);
        break;
    case 60: std::swap(c->a, c->gpr[op & 15]); break;
    // Flags, mdr, mar and the general registers keep their values.
    case 62: c->a = c->p = c->ram = c->dpr = 0; break;
    case 63: raise_halt(c); break;
    default: break; // 0, 1, 8, 17, 23, 30, 57, 61: no operation
    }
}

// Keeps the ROM and save RAM pointers without copying, so both buffers must outlive their use by
// the chip. It does not clear the running state, which is the work of cx4_reset.
void cx4_init(Cx4* cx4, const u8* rom, u32 rom_size, u8* sram, u32 sram_size) {
    cx4->rom_bytes = rom;
    cx4->rom_size = rom_size;
    cx4->sram = sram;
    cx4->sram_size = sram_size;
    cx4->mapping_mode = 0;
    static constexpr FirmwareFile kDataRom{
        "cx4", "KORVATH_CX4_ROM", {"cx4.rom", nullptr}, kCx4DataRomFileSize};
    std::vector<u8> bytes;
    if (firmware_load(kDataRom, &bytes))
        cx4_load_firmware(cx4, bytes.data());
    else
        firmware_report("[cx4] data ROM missing; Cx4 results that use it will be wrong. Set "
                        "KORVATH_CX4_ROM or place cx4.rom nearby.");
}

// Only the low 12 address bits matter: $7F40 has bits 10 and 11 set and reads register 0x340,
// while $6123 reads data RAM at 0x123.
u8 cx4_cpu_read(Cx4* cx4, u16 address) {
    if (!cx4) return 0;
    if ((address & 0x0C00) != 0x0C00) return cx4->data_ram[address & 0xFFF];
    return cx4_read_register_file(cx4, address & 0x3FF);
}

void cx4_cpu_write(Cx4* cx4, u16 address, u8 value) {
    if (!cx4) return;
    if ((address & 0x0C00) != 0x0C00)
        cx4_data_ram_write(cx4, address & 0xFFF, value);
    else
        cx4_write_register_file(cx4, address & 0x3FF, value);
}

bool cx4_busy(Cx4* cx4) { return cx4 && busy(cx4); }

u8 cx4_cpu_read_vector(Cx4* cx4, u16 address) {
    // Maps $FFE0-$FFFF onto the 32 vector bytes: $FFEA gives 0x340 + 0x2A = 0x36A, which is
    // vectors[10].
    return cx4 ? cx4_read_register_file(cx4, 0x340 + (address & 0x3F)) : 0;
}

const u8* cx4_ram_pointer(Cx4* cx4, u16 address) {
    if (!cx4 || address < 0x6000 || (address & 0xC00) == 0xC00) return nullptr;
    const u32 k = address & 0xFFF;
    return k < kCx4DataRamSize ? cx4->data_ram + k : nullptr;
}

u8 cx4_irq_line(Cx4* cx4) { return cx4 ? cx4->irq_line : 0; }

void cx4_sync(Cx4* c, u64 t) {
    // While the loop below runs, a nested call, for instance from the RAM write hook, returns
    // here. It leaves last_master_time alone, so that time is counted by the next sync.
    if (!c || c->guard || t <= c->last_master_time) return;
    // The division's rest carries over, so no time is lost to rounding. Starting from 0, one
    // master cycle gives 0 chip cycles and rest 20000000; the next gives 40000000 / 21477272 = 1,
    // rest 18522728. The 128-bit type keeps a long gap from overflowing.
    const unsigned __int128 x =
        (unsigned __int128)(t - c->last_master_time) * kCx4ChipRatio + c->remainder;
    c->pending += i64(x / kCx4MasterRatio);
    c->remainder = u32(x % kCx4MasterRatio);
    c->last_master_time = t;
    if (c->pending < 1) return;
    // Only a halted chip with nothing requested may drop its credit. If it were saved up, a
    // program started later would race through cycles from before its start.
    if (c->halt && !c->cache_enable && !c->dma_enable && !c->bus_enable && !c->lock &&
        !c->suspend_enable) {
        c->pending = 0; // a stopped chip banks no time
        return;
    }
    c->guard = 1;
    i64 budget = c->pending + kStepSlack;
    while (c->pending >= 1) {
        // Ends the loop when too many steps cost nothing, and drops the remaining credit. The
        // message appears once per process, not per chip.
        if (budget-- <= 1) {
            static bool said = false;
            if (!said) std::fprintf(stderr, "[cx4] sync guard tripped — Cx4 is not converging\n");
            said = true;
            c->pending = 0;
            break;
        }
        step(c);
    }
    c->guard = 0;
}

// Leaves the memories, mapping mode, data ROM, hook and diagnostics as they are.
void cx4_reset(Cx4* c, u64 master_time) {
    if (!c) return;
    c->pb = 0;
    c->pc = 0;
    c->n = c->z = c->c = c->v = c->i = 0;
    c->a = c->mdr = c->rom = c->ram = c->mar = c->dpr = 0;
    c->p = 0;
    c->mul = 0;
    std::fill(std::begin(c->gpr), std::end(c->gpr), 0u);
    c->lock = c->irq_disable = 0;
    std::fill(std::begin(c->vectors), std::end(c->vectors), u8(0));
    c->suspend_enable = c->suspend_duration = 0;
    c->cache_enable = c->cache_page = 0;
    c->page_lock[0] = c->page_lock[1] = 0;
    c->page_address[0] = c->page_address[1] = 0;
    c->cache_base = 0;
    c->cache_pb = 0;
    c->cache_pc = 0;
    c->dma_enable = 0;
    c->dma_source = c->dma_target = 0;
    c->dma_length = 0;
    c->bus_enable = c->bus_reading = c->bus_writing = c->bus_pending = 0;
    c->bus_address = 0;
    std::fill(std::begin(c->stack), std::end(c->stack), 0u);
    std::fill(&c->cache[0][0], &c->cache[0][0] + 512, u16(0));
    std::fill(std::begin(c->data_ram), std::end(c->data_ram), u8(0));
    // The chip waits for the main CPU to start it through register 0x34F.
    c->halt = 1;
    c->rom_mode = 1;
    c->rom_wait = c->ram_wait = 3;
    c->irq_line = 0;
    c->pending = 0;
    c->remainder = 0;
    c->last_master_time = master_time;
}

namespace {

constexpr u32 kCacheAt = 0, kRamAt = 1024, kRegsAt = 4096, kIoAt = 4208, kStackAt = 4292,
              kIrqAt = 4324, kPendingAt = 4325, kRemainderAt = 4333, kBlockSize = 4337;

// Ties each field to a fixed offset, so reordering the struct does not move data in saved blocks.
// ROM, save RAM, data ROM and mapping mode are not included, so a chip must be set up by cx4_init
// before loading. The clock travels through cx4_stream_clock.
void layout(Cx4& c, BlockImage& b) {
    block_array(b, kCacheAt, &c.cache[0][0], 512);
    block_array(b, kRamAt, c.data_ram, kCx4DataRamSize);
    const u32 r = kRegsAt;
    block_field(b, r + 0, c.pb);
    block_field(b, r + 2, c.pc);
    block_field(b, r + 3, c.n);
    block_field(b, r + 4, c.z);
    block_field(b, r + 5, c.c);
    block_field(b, r + 6, c.v);
    block_field(b, r + 7, c.i);
    block_field(b, r + 8, c.a);
    block_field(b, r + 12, c.p);
    block_field(b, r + 16, c.mul);
    block_field(b, r + 24, c.mdr);
    block_field(b, r + 28, c.rom);
    block_field(b, r + 32, c.ram);
    block_field(b, r + 36, c.mar);
    block_field(b, r + 40, c.dpr);
    block_array(b, r + 44, c.gpr, 16);
    const u32 o = kIoAt;
    block_field(b, o + 0, c.lock);
    block_field(b, o + 1, c.halt);
    block_field(b, o + 2, c.irq_disable);
    block_field(b, o + 3, c.rom_mode);
    block_array(b, o + 4, c.vectors, 32);
    block_field(b, o + 36, c.rom_wait);
    block_field(b, o + 37, c.ram_wait);
    block_field(b, o + 38, c.suspend_enable);
    block_field(b, o + 39, c.suspend_duration);
    block_field(b, o + 40, c.cache_enable);
    block_field(b, o + 41, c.cache_page);
    block_array(b, o + 42, c.page_lock, 2);
    block_array(b, o + 44, c.page_address, 2);
    block_field(b, o + 52, c.cache_base);
    block_field(b, o + 56, c.cache_pb);
    block_field(b, o + 58, c.cache_pc);
    block_field(b, o + 60, c.dma_enable);
    block_field(b, o + 64, c.dma_source);
    block_field(b, o + 68, c.dma_target);
    block_field(b, o + 72, c.dma_length);
    block_field(b, o + 76, c.bus_enable);
    block_field(b, o + 77, c.bus_reading);
    block_field(b, o + 78, c.bus_writing);
    block_field(b, o + 79, c.bus_pending);
    block_field(b, o + 80, c.bus_address);
    block_array(b, kStackAt, c.stack, 8);
    block_field(b, kIrqAt, c.irq_line);
    block_field(b, kPendingAt, c.pending);
    block_field(b, kRemainderAt, c.remainder);
}

// The page indexes the cache; the clock remainder must stay below its ratio.  A sync leaves
// less than one cycle of credit (a long DMA can leave a debt), so a block holding more would
// run that many steps at its first sync.
bool acceptable(const Cx4& c) {
    // The lower bound on pending matters too: a huge debt would keep the chip still until that
    // many cycles had passed.
    return c.cache_page <= 1 && c.remainder < kCx4MasterRatio && c.pending < 1 &&
           c.pending > -kMaxDebt;
}

} // namespace

void cx4_serialize(Cx4* cx4, StateStream* s) {
    if (cx4) block_stream(s, cx4, kBlockSize, layout, acceptable);
}

void cx4_stream_clock(Cx4* cx4, StateStream* s) {
    if (cx4) block_stream_clock(s, &cx4->last_master_time);
}
