/*
 * Decompresses graphics data from cartridge ROM as DMA or the CPU reads it, and maps console
 * addresses to ROM offsets through four bank registers. Register writes set the banks and two
 * enable masks; a channel decodes while its bit is set in both. DMA goes through sdd1_dma_arm and
 * then sdd1_dma_read. CPU reads are matched against channel source addresses gathered by
 * sdd1_watch_dma_register. Either path unpacks a whole transfer with sdd1_decompress on the first
 * read, keeps it in a buffer of its own, and hands out one byte a read. The last byte clears the
 * channel's decompression bit.
 */
#include "coprocessors/sdd1.h"

#include "runtime/env.h"
#include "runtime/save_state.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

// A 16-bit transfer size of 0 stands for this many bytes; a loaded state may not claim more.
constexpr u32 kMaxStream = 0x10000;
// 2 enable bytes, 4 bank bytes and 8 channel records of 14 bytes: 2 + 4 + 112.
constexpr u64 kStateSize = 118;

// Probability state machine: the Golomb code each state uses and where a finished run leads.
struct Evolution {
    u8 code, next_mps, next_lps;
};
// State 0 is the start and no row leads back to it. Unbroken MPS runs then climb quickly through
// 25 to 32 and settle in 24; an LPS on the way drops into the slower ladder of states 1 to 24.
constexpr Evolution kEvolution[33] = {
    {0, 25, 25}, {0, 2, 1},   {0, 3, 1},   {0, 4, 2},   {0, 5, 3},   {1, 6, 4},   {1, 7, 5},
    {1, 8, 6},   {1, 9, 7},   {2, 10, 8},  {2, 11, 9},  {2, 12, 10}, {2, 13, 11}, {3, 14, 12},
    {3, 15, 13}, {3, 16, 14}, {3, 17, 15}, {4, 18, 16}, {4, 19, 17}, {5, 20, 18}, {5, 21, 19},
    {6, 22, 20}, {6, 23, 21}, {7, 24, 22}, {7, 24, 23}, {0, 26, 1},  {1, 27, 2},  {2, 28, 4},
    {3, 29, 8},  {4, 30, 12}, {5, 31, 16}, {6, 32, 18}, {7, 24, 22},
};

// MPS run length before the LPS, indexed by the codeword's leading 1 and its n further
// bits: those bits inverted and read back to front.
constexpr std::array<u8, 256> make_run_table() {
    // Entries 0 and 1 keep the value 0. Entry 1 is the one-bit codeword of code 0: an LPS with no
    // MPS before it.
    std::array<u8, 256> table{};
    for (u32 i = 2; i < 256; ++i) {
        u32 k = 0;
        while ((i >> (k + 1)) != 0)
            ++k;
        // For i = 6 (binary 110) k is 2, the inverted low bits are 01 and reversed they read 10,
        // so the run is 2 long. For i = 4 (100) it is 3, for i = 7 (111) it is 0.
        const u32 low = ~i & ((1u << k) - 1);
        u32 reversed = 0;
        for (u32 b = 0; b < k; ++b)
            reversed |= ((low >> b) & 1) << (k - 1 - b);
        table[i] = u8(reversed);
    }
    return table;
}
constexpr std::array<u8, 256> kRunTable = make_run_table();

// The environment is asked once; a later change to the variable has no effect on the running
// process.
bool sdd1_debug_enabled() {
    static const bool on = rt_env_set("KORVATH_SDD1_DEBUG");
    return on;
}

bool mmc_map_debug() {
    // Off when the variable is unset or begins with 0. The first call fixes the answer.
    static const bool on = [] {
        const char* v = std::getenv("KORVATH_MMC_MAP");
        return v && v[0] != '0';
    }();
    return on;
}

// One debug line on standard error, while the kind's count stays below its cap (-1: none).
[[gnu::format(printf, 3, 4)]] void debug_line(int* count, int cap, const char* format, ...) {
    if (!sdd1_debug_enabled()) return;
    // A null count prints without limit and leaves cap unused.
    if (count) {
        if (*count >= cap) return;
        ++*count;
    }
    std::va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}

bool has_rom(const Sdd1* s) { return s->rom && s->rom_size; }

// Address bits 20-21 pick the bank register and its low four bits pick the megabyte of ROM:
// $D12345 with bank[1] = 5 gives offset $512345. The result can lie past the end of the ROM, so
// callers compare it with rom_size.
u32 sdd1_mmc_offset(const Sdd1* s, u32 address24) {
    const u8 window = (address24 >> 20) & 3;
    return u32(s->bank[window] & 0x0F) << 20 | (address24 & 0xFFFFF);
}

u8 sdd1_rom_byte(const Sdd1* s, u32 offset) { return offset < s->rom_size ? s->rom[offset] : 0; }

// Returns null when memory runs out instead of throwing, so the readers can give up on the stream.
// The trailing parentheses zero the bytes.
std::unique_ptr<u8[]> zeroed_buffer(u32 length) {
    return std::unique_ptr<u8[]>(new (std::nothrow) u8[length]());
}

// Working state of one decompression run; it lives on the stack of sdd1_decompress and nothing of
// it survives except the returned input address.
struct Sdd1Decoder {
    Sdd1* sdd1;
    u32 input;
    u8 bit_position;
    // Runs are kept per Golomb code number, not per context: contexts whose states use the same
    // code draw their bits from the same pending run.
    u8 mps_count[8];
    u8 lps_index[8];
    // Probability state and current most probable bit of each of the 32 contexts.
    u8 state[32];
    u8 mps[32];
    u8 plane_type;           // header & $C0
    u8 context_kind;         // header & $30
    u16 high_bits, low_bits; // the earlier bits of the plane that pick the context
    u8 plane;
    // Bit history of each plane, newest bit in bit 0. With rows of eight pixels, bit 7 is the
    // pixel directly above the one being decoded.
    u16 previous[8];
    u32 bit_number;
    bool debug; // the per-bit lines, looked up once per run
};

// The address wraps at 24 bits and goes through the bank registers for each byte, so a stream that
// runs past $DFFFFF continues at $E00000 in whatever megabyte the next register selects. With
// debugging on, the byte takes the logging route.
u8 sdd1_input_byte(Sdd1Decoder& d, u32 address) {
    address &= 0xFFFFFF;
    return d.debug ? sdd1_rom_read(d.sdd1, address)
                   : sdd1_rom_byte(d.sdd1, sdd1_mmc_offset(d.sdd1, address));
}

void sdd1_decoder_start(Sdd1Decoder& d, Sdd1* sdd1, u32 input) {
    // Clearing everything empties the pending runs and puts every context in state 0 with 0 as its
    // probable bit. The debug flag must be set before the header is fetched, because
    // sdd1_input_byte consults it.
    d = Sdd1Decoder{};
    d.sdd1 = sdd1;
    d.debug = sdd1_debug_enabled();
    d.input = input;
    d.bit_position = 4; // the header's low nibble already carries code bits
    const u8 header = sdd1_input_byte(d, input);
    d.plane_type = header & 0xC0;
    d.context_kind = header & 0x30;
    constexpr u16 kHighBits[4] = {0x1C0, 0x180, 0xC0, 0x180};
    constexpr u16 kLowBits[4] = {1, 1, 1, 3};
    d.high_bits = kHighBits[d.context_kind >> 4];
    d.low_bits = kLowBits[d.context_kind >> 4];
    // Each start value steps onto plane 0 at the first bit.
    constexpr u8 kFirstPlane[4] = {1, 7, 3, 0};
    // For type $40 the first step turns 7 into 6, and the pair advance at bit 0 makes it (6 + 2) &
    // 7 = 0. Type $C0 takes its plane from the bit number and ignores the start value.
    d.plane = kFirstPlane[d.plane_type >> 6];
}

// Returns the next 8 bits of the stream left-aligned but consumes only the codeword: one bit if it
// starts with 0, 1 + n bits if it starts with 1.
u8 sdd1_golomb_codeword(Sdd1Decoder& d, u8 n) {
    const u8 b0 = sdd1_input_byte(d, d.input);
    // On a byte boundary all 8 bits come from b0, so the second byte is not fetched.
    const u8 b1 = d.bit_position ? sdd1_input_byte(d, d.input + 1) : 0;
    const u8 codeword = u8(b0 << d.bit_position | b1 >> (8 - d.bit_position));
    if (d.debug) {
        debug_line(nullptr, 0,
                   "[SDD1_GCR_DEBUG] byte_ptr=%u byte0=%02X bit_count=%u code_len=%u "
                   "codeword_partial=%02X",
                   unsigned(d.input), b0, d.bit_position, n, u8(b0 << d.bit_position));
        if (codeword & 0x80)
            debug_line(nullptr, 0,
                       "[SDD1_GCR] byte0=%02X byte1=%02X bit_count=%u code_len=%u codeword=%02X "
                       "ESCAPE",
                       b0, b1, d.bit_position, n, codeword);
        else
            debug_line(nullptr, 0, "[SDD1_GCR] byte0=%02X bit_count=%u code_len=%u codeword=%02X",
                       b0, d.bit_position, n, codeword);
    }
    d.bit_position = u8(d.bit_position + ((codeword & 0x80) ? 1 + n : 1));
    // The position is at most 7 and a codeword at most 8 bits, so the sum stays at or below 15 and
    // one byte step is enough.
    if (d.bit_position >= 8) {
        ++d.input;
        d.bit_position = u8(d.bit_position - 8);
    }
    return codeword;
}

// Yields 0 for the probable symbol and 1 for the improbable one, fetching a codeword when the run
// of code n is used up. With n = 2, codeword bits 101 give a run of 1 and an LPS, thus 0 then 1; a
// single 0 bit gives four 0s. end_of_run is set with the last symbol of either.
u8 sdd1_bit_generator(Sdd1Decoder& d, u8 n, bool* end_of_run) {
    u8& count = d.mps_count[n];
    u8& lps = d.lps_index[n];
    const bool refill = !count && !lps;
    if (d.debug)
        debug_line(nullptr, 0,
                   "[SDD1_BG_PRE] code_num=%u MPScount(BEFORE)=%u LPSind(BEFORE)=%u "
                   "will_call_getRunCount=%u",
                   n, count, lps, refill);
    if (refill) {
        const u8 codeword = sdd1_golomb_codeword(d, n);
        // Keeps the leading 1 and the n bits after it, the form kRunTable is indexed by.
        const u8 index = u8(codeword >> (7 - n));
        lps = codeword >> 7;
        count = lps ? kRunTable[index] : u8(1 << n);
        if (d.debug) {
            if (lps)
                debug_line(nullptr, 0,
                           "[SDD1_GRC] code_num=%u codeword=%02X -> LPSind=1 MPScount=%u "
                           "(table_idx=%u)",
                           n, codeword, count, index);
            else
                debug_line(nullptr, 0,
                           "[SDD1_GRC] code_num=%u codeword=%02X -> LPSind=0 MPScount=%u", n,
                           codeword, count);
            debug_line(nullptr, 0, "[SDD1_BG_MID] code_num=%u MPScount(AFTER)=%u LPSind(AFTER)=%u",
                       n, count, lps);
        }
    }
    u8 bit;
    if (count) {
        --count;
        // The refill leaves a count or a pending LPS, so reaching the other branch means the LPS
        // is due.
        bit = 0;
    } else {
        lps = 0;
        bit = 1;
    }
    *end_of_run = !count && !lps;
    if (d.debug) {
        debug_line(nullptr, 0, "[SDD1_BG_POST] code_num=%u MPScount=%u LPSind=%u -> bit=%u", n,
                   count, lps, bit);
        debug_line(nullptr, 0, "[SDD1_BG] code_num=%u MPScount=%u LPSind=%u -> bit=%u endOfRun=%u",
                   n, count, lps, bit, *end_of_run);
    }
    return bit;
}

// Decodes one pixel bit: picks the plane, forms the context from that plane's history, and turns
// the generator's symbol into a bit value. Calls must follow stream order, since each one moves
// the plane, the history and the models.
u8 sdd1_context_bit(Sdd1Decoder& d) {
    switch (d.plane_type) {
    case 0x00: d.plane ^= 1; break;
    case 0x40:
        d.plane ^= 1;
        // 128 bits are eight rows of two planes, after which the next pair begins: planes 0/1,
        // 2/3, 4/5, 6/7, then 0/1 again.
        if ((d.bit_number & 0x7F) == 0) d.plane = (d.plane + 2) & 7;
        break;
    case 0x80:
        d.plane ^= 1;
        // Same 128-bit step, but switching between the pairs 0/1 and 2/3.
        if ((d.bit_number & 0x7F) == 0) d.plane ^= 2;
        break;
    default: d.plane = d.bit_number & 7; break;
    }
    u16& p = d.previous[d.plane];
    // The masks fill bits 0-3 and the plane's parity bit 4, so the context stays below 32. With
    // high_bits $1C0, plane 1 and history $0041 it is 16 + 2 + 1 = 19.
    const u8 context = u8((d.plane & 1) << 4 | (p & d.high_bits) >> 5 | (p & d.low_bits));

    const u8 s = d.state[context];
    const u8 mps = d.mps[context];
    const Evolution& e = kEvolution[s];
    bool end_of_run = false;
    const u8 b = sdd1_bit_generator(d, e.code, &end_of_run);
    // The model learns once per finished run, not per bit. An LPS closing a run in state 0 or 1
    // also swaps the probable bit; the test uses the state from before the update.
    if (end_of_run) {
        d.state[context] = b ? e.next_lps : e.next_mps;
        d.mps[context] ^= u8(b & (s < 2));
    }
    // The symbol says whether the bit matches the probable one; the exclusive or uses the value
    // read before a possible swap.
    const u8 bit = b ^ mps;
    if (d.debug) {
        debug_line(nullptr, 0,
                   "[SDD1_PEM] context=%u currStatus=%u code_num=%u currentMPS=%u bit=%u "
                   "endOfRun=%u",
                   context, s, e.code, mps, b, end_of_run);
        debug_line(nullptr, 0,
                   "[SDD1_CM] bitplane_type=%02X contextBitsInfo=%02X bit_number=%u "
                   "currBitplane=%u currContext=%u -> bit=%u",
                   d.plane_type, d.context_kind, unsigned(d.bit_number & 0xFFFF), d.plane, context,
                   bit);
    }
    // Must follow the context calculation, which looks at earlier bits only.
    p = u16(p << 1 | bit);
    ++d.bit_number;
    return bit;
}

// Fills out[0..length) from the packed data at input; returns where reading stopped.
u32 sdd1_decompress(Sdd1* sdd1, u32 input, u8* out, u32 length) {
    Sdd1Decoder d;
    sdd1_decoder_start(d, sdd1, input);
    if (d.plane_type == 0xC0) {
        // One byte per pixel, with plane 0 arriving first in bit 0.
        for (u32 i = 0; i < length; ++i) {
            u8 value = 0;
            for (u32 mask = 1; mask < 0x100; mask <<= 1)
                if (sdd1_context_bit(d)) value |= u8(mask);
            out[i] = value;
        }
    } else {
        // Two planes' rows at a time, bit by bit from the left, interleaved.
        for (u32 i = 0; i < length; i += 2) {
            u8 r1 = 0, r2 = 0;
            for (u32 mask = 0x80; mask; mask >>= 1) {
                if (sdd1_context_bit(d)) r1 |= u8(mask);
                if (sdd1_context_bit(d)) r2 |= u8(mask);
            }
            out[i] = r1;
            // With an odd length the last row of the second plane is decoded but dropped.
            if (i + 1 < length) out[i + 1] = r2;
        }
    }
    return d.input & 0xFFFFFF;
}

void log_first_bytes(int* runs, const char* head, const u8* data, u32 length) {
    if (!sdd1_debug_enabled() || *runs >= 10) return;
    ++*runs;
    std::fputs(head, stderr);
    for (u32 i = 0; i < std::min<u32>(length, 16); ++i)
        std::fprintf(stderr, "%02X ", data[i]);
    std::fputc('\n', stderr);
}

// Frees the data but keeps the channel's source and size, which mirror its DMA registers.
void release(Sdd1CpuStream& c) {
    c.buffer.reset();
    c.length = c.position = 0;
}

// A channel's CPU stream lives only while both of its enable bits are set.
void update_cpu_streams(Sdd1* s) {
    const u8 en = s->dma_enable & s->decomp_enable;
    for (int i = 0; i < 8; ++i) {
        Sdd1CpuStream& c = s->cpu[i];
        if (en & (1 << i)) {
            c.active = 1;
        } else if (c.active) {
            release(c);
            c.active = 0;
        }
    }
}

// Writes the low byte first whatever the host's byte order, so states match between machines.
void put32(u8* p, u32 v) {
    for (int i = 0; i < 4; ++i)
        p[i] = u8(v >> (8 * i));
}
u32 get32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }

} // namespace

i32 sdd1_map_mmc(Sdd1* s, u32 address24) {
    if (!s || !has_rom(s)) return -1;
    const u32 offset = sdd1_mmc_offset(s, address24);
    if (mmc_map_debug()) {
        const u32 page = address24 & 0xFFF000;
        if ((address24 >= 0xC20000 && address24 <= 0xC20FFF) || page == 0xC2D000 ||
            page == 0xCA6000)
            std::fprintf(stderr, "[MMC_MAP] addr24=%06X off=%06X p4=%02X p5=%02X p6=%02X p7=%02X\n",
                         address24, offset, s->bank[0], s->bank[1], s->bank[2], s->bank[3]);
    }
    return offset < s->rom_size ? i32(offset) : -1;
}

// Maps the upper half of banks $00-$3F and $80-$BF, 32 KB a bank; -1 means no ROM there. Bit 7 of
// bank[1] folds $20-$3F onto the first 32 banks, and bank[3] does so for $A0-$BF: $25:8010 is
// offset $128010, or $28010 when folded.
i32 sdd1_map_lorom(Sdd1* s, u8 bank, u16 address) {
    if (!s || !has_rom(s) || address < 0x8000 || (bank & 0x40)) return -1;
    u32 n = bank & 0x7F;
    if ((bank & 0xE0) == 0x20 && (s->bank[1] & 0x80)) n = bank & 0x1F;
    if ((bank & 0xE0) == 0xA0 && (s->bank[3] & 0x80)) n = bank & 0x1F;
    const u32 offset = n << 15 | (address & 0x7FFF);
    return offset < s->rom_size ? i32(offset) : -1;
}

u8 sdd1_rom_read(Sdd1* s, u32 address24) {
    if (!s || !has_rom(s)) return 0;
    const u32 offset = sdd1_mmc_offset(s, address24);
    const u8 value = sdd1_rom_byte(s, offset);
    static int lines = 0;
    debug_line(&lines, 50,
               "[SDD1_MMC_READ] addr24=%06X -> linear_off=%06X rom_size=%u byte=%02X (r4804=%02X "
               "r4805=%02X r4806=%02X r4807=%02X)",
               address24, offset, s->rom_size, offset < s->rom_size ? value : 0xFF, s->bank[0],
               s->bank[1], s->bank[2], s->bank[3]);
    return value;
}

// Decodes the low four address bits only, so the caller has to have matched the register range
// already.
u8 sdd1_read_register(Sdd1* s, u16 address) {
    if (!s || (address & 0x08)) return 0;
    switch (address & 0x0F) {
    case 0: return s->dma_enable;
    case 1: return s->decomp_enable;
    case 4:
    case 5:
    case 6:
    case 7: return s->bank[(address & 0x0F) - 4];
    default: return 0;
    }
}

void sdd1_write_register(Sdd1* s, u16 address, u8 value) {
    if (!s || (address & 0x08)) return;
    const u8 nibble = address & 0x0F;
    if (nibble <= 1) {
        static int lines = 0;
        debug_line(&lines, 30, "[SDD1_WRITE] $480%d=$%02X (raw=$%04X)", nibble, value, address);
    }
    switch (nibble) {
    case 0: s->dma_enable = value; break;
    case 1:
        s->decomp_enable = value;
        // Clearing a channel's bit here drops its unread CPU data.
        update_cpu_streams(s);
        break;
    case 4:
    case 5:
    case 6:
    // Bits 0-3 choose the megabyte and bit 7 the folding in sdd1_map_lorom. The rest are dropped,
    // and sdd1_serialize rejects a state that has them set.
    case 7: s->bank[nibble - 4] = value & 0x8F; break;
    default: break;
    }
}

// Shadows $43x2-$43x4 (source, low byte first) and $43x5/$43x6 (size). A write to $4333 replaces
// bits 8-15 of channel 3's source.
void sdd1_watch_dma_register(Sdd1* s, u16 address, u8 value) {
    if (!s || address < 0x4300 || address > 0x437F) return;
    Sdd1CpuStream& c = s->cpu[(address >> 4) & 7];
    const u8 reg = address & 0x0F;
    if (reg < 2 || reg > 6) return;
    static int lines = 0;
    debug_line(&lines, 30, "[SDD1_CH_WRITE] ch%d $%04X=$%02X", (address >> 4) & 7, address, value);
    if (reg <= 4) {
        const int shift = 8 * (reg - 2);
        c.source = (c.source & ~(0xFFu << shift)) | u32(value) << shift;
    } else if (reg == 5) {
        c.size = u16((c.size & 0xFF00) | value);
    } else {
        c.size = u16((c.size & 0x00FF) | value << 8);
    }
}

// Only records the transfer; decoding waits for the first sdd1_dma_read and uses the banks as they
// stand then. Does nothing unless both enable bits are set.
void sdd1_dma_arm(Sdd1* s, u8 channel, u32 source24, u16 size) {
    if (!s || channel > 7 || !has_rom(s)) return;
    const u8 bit = u8(1 << channel);
    if (!(s->dma_enable & s->decomp_enable & bit)) return;
    Sdd1DmaStream& d = s->dma[channel];
    d.buffer.reset();
    d.armed = 1;
    d.source = d.input = source24 & 0xFFFFFF;
    d.remaining = size ? size : kMaxStream;
    d.decompressed = 0;
    d.length = d.position = 0;
}

bool sdd1_channel_armed(Sdd1* s, u8 channel) {
    return s && channel <= 7 && s->dma[channel].armed && s->dma[channel].remaining > 0;
}

u8 sdd1_dma_read(Sdd1* s, u8 channel) {
    if (!s || channel > 7) return 0;
    Sdd1DmaStream& d = s->dma[channel];
    if (!d.armed || !d.remaining) return 0;
    const u8 bit = u8(1 << channel);
    if (!d.decompressed) {
        const u32 length = std::min(d.remaining, kMaxStream);
        std::unique_ptr<u8[]> buffer = zeroed_buffer(length);
        // Without memory the transfer is abandoned: the channel is disarmed and reads give 0.
        if (!buffer) {
            d.armed = 0;
            s->decomp_enable &= u8(~bit);
            return 0;
        }
        d.input = sdd1_decompress(s, d.input, buffer.get(), length);
        d.buffer = std::move(buffer);
        d.length = length;
        d.position = 0;
        d.decompressed = 1;
        static int runs = 0;
        char head[80];
        std::snprintf(head, sizeof head,
                      "[SDD1_DECOMP] ch%d src=%06X size=%u decomp=%u first16: ", channel, d.source,
                      d.remaining, length);
        log_first_bytes(&runs, head, d.buffer.get(), length);
    }
    // A stream restored as already decompressed has length 0, so it yields zeros while remaining
    // still counts down.
    const u8 value = d.position < d.length ? d.buffer[d.position++] : 0;
    if (--d.remaining == 0) {
        d.armed = 0;
        // The enable bit falls with the last byte, so the program has to set it again before the
        // next transfer can be armed.
        s->decomp_enable &= u8(~bit);
    }
    return value;
}

// The address must equal a channel's source exactly; repeated reads there step through the data,
// and the lowest matching channel answers. False leaves *out untouched.
bool sdd1_cpu_read_decompressed(Sdd1* s, u32 address24, u8* out) {
    if (!s || !out) return false;
    const u8 en = s->dma_enable & s->decomp_enable;
    if (!en) return false;
    static int read_lines = 0;
    debug_line(&read_lines, 20, "[SDD1_CPU_READ] addr=%06X en=$%02X r4800=$%02X r4801=$%02X",
               address24, en, s->dma_enable, s->decomp_enable);
    for (int i = 0; i < 8; ++i) {
        Sdd1CpuStream& c = s->cpu[i];
        if (!(en & (1 << i)) || c.source != address24) continue;
        if (!c.buffer) {
            const u32 length = c.size ? c.size : kMaxStream;
            std::unique_ptr<u8[]> buffer = zeroed_buffer(length);
            // Nothing has changed yet, so the next read tries again.
            if (!buffer) return false;
            sdd1_decompress(s, address24, buffer.get(), length);
            c.buffer = std::move(buffer);
            c.length = length;
            c.position = 0;
            static int runs = 0;
            char head[64];
            std::snprintf(head, sizeof head,
                          "[SDD1_CPU_DECOMP] ch%d addr=%06X size=%u first16: ", i, address24,
                          length);
            log_first_bytes(&runs, head, c.buffer.get(), length);
        }
        if (c.position < c.length) {
            *out = c.buffer[c.position++];
            if (c.position >= c.length) {
                release(c);
                s->decomp_enable &= u8(~(1 << i));
                c.active = 0;
            }
            return true;
        }
    }
    return false;
}

void sdd1_reset(Sdd1* s) {
    if (!s) return;
    s->dma_enable = s->decomp_enable = 0;
    // Windows 0-3 show the first four megabytes in order, with folding off.
    for (int i = 0; i < 4; ++i)
        s->bank[i] = u8(i);
    for (Sdd1DmaStream& d : s->dma)
        d = Sdd1DmaStream{};
    for (Sdd1CpuStream& c : s->cpu)
        c = Sdd1CpuStream{};
}

void sdd1_serialize(Sdd1* s, StateStream* stream) {
    if (!s) return;
    u8 raw[kStateSize];
    if (stream->writing) {
        raw[0] = s->dma_enable;
        raw[1] = s->decomp_enable;
        std::copy(s->bank, s->bank + 4, raw + 2);
        for (int i = 0; i < 8; ++i) {
            // Channel 2's record starts at 6 + 28 = 34; the last ends at byte 118. Buffers and CPU
            // streams are not stored.
            u8* p = raw + 6 + 14 * i;
            const Sdd1DmaStream& d = s->dma[i];
            p[0] = d.armed;
            put32(p + 1, d.source);
            put32(p + 5, d.input);
            put32(p + 9, d.remaining);
            p[13] = d.decompressed;
        }
    }
    state_scratch(stream, raw, kStateSize);
    if (!state_loading(stream) || stream->error) return;

    // All fields are checked before the first assignment, so a bad state leaves the chip as it
    // was.
    bool good = true;
    for (int i = 2; i < 6; ++i)
        good &= (raw[i] & 0x70) == 0;
    for (int i = 0; i < 8; ++i) {
        const u8* p = raw + 6 + 14 * i;
        good &= p[0] <= 1 && p[13] <= 1 && get32(p + 1) <= 0xFFFFFF && get32(p + 5) <= 0xFFFFFF &&
                get32(p + 9) <= kMaxStream;
    }
    if (!good) {
        stream->error = 1;
        return;
    }
    if (!state_commits(stream)) return;
    s->dma_enable = raw[0];
    s->decomp_enable = raw[1];
    std::copy(raw + 2, raw + 6, s->bank);
    for (int i = 0; i < 8; ++i) {
        const u8* p = raw + 6 + 14 * i;
        Sdd1DmaStream& d = s->dma[i];
        // Decompressed data belongs to the timeline the state left: a record still marked
        // decompressed streams zeros for what remains, an undecoded one decodes afresh.
        d = Sdd1DmaStream{};
        d.armed = p[0];
        d.source = get32(p + 1);
        d.input = get32(p + 5);
        d.remaining = get32(p + 9);
        d.decompressed = p[13];
    }
    // The masks were assigned directly, not through sdd1_write_register, so the CPU streams have
    // to be matched to them here.
    update_cpu_streams(s);
}
