/*
 * Tests a decompression chip on a cartridge by packing bytes with a model of its coding and having
 * the chip unpack them. sdd1_pack asks evolution for run orders, gathers codewords and lets
 * BitWriter lay them out as a stream. The Sdd1Board fixture attaches a chip to a test machine; its
 * helpers put a stream in ROM, program a DMA channel, and run the transfer into WRAM. The tests
 * share that path but also call the chip's functions directly for registers, address mapping,
 * arming, early stream ends and saved state.
 */
#include "machine_fixture.h"

#include "coprocessors/sdd1.h"
#include "runtime/save_state.h"
#include "runtime/state_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------
// A small packer of our own: it runs the chip's context model forward over the plain bytes
// and writes, for each Golomb run, the codeword the decoder will read back.

struct Step {
    // `code` is the run order n: a run closes after 2^n MPS or at the first LPS. The next states
    // apply when a run closes, not after each bit.
    u8 code, next_mps, next_lps;
};

// The probability ladder written out from its pattern: a slow climb (states 1-24) and a fast
// start (0, 25-32) that falls back onto it.
Step evolution(u8 s) {
    static const u8 ladder_code[25] = {0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
                                       3, 3, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7};
    static const u8 fast_lps[8] = {1, 2, 4, 8, 12, 16, 18, 22};
    if (s == 0) return {0, 25, 25};
    // The clamps hold the slow ladder at its ends: 24 stays 24 on an MPS and 1 stays 1 on an LPS.
    // State 0 is therefore a starting state that is not entered again.
    if (s <= 24) return {ladder_code[s], u8(std::min(s + 1, 24)), u8(std::max(s - 1, 1))};
    // Here the order is s - 25, so state 25 codes runs of 1 and state 32 runs of 128. An LPS in
    // state 28 (order 3) falls to state 8, whose order is 1.
    return {u8(s - 25), u8(s == 32 ? 24 : s + 1), fast_lps[s - 25]};
}

// With an LPS, `count` is at most 2^n - 1 and so fits in n bits. A full run counts to 2^n, at most
// 128, which still fits a u8.
struct Codeword {
    u8 n;
    bool lps; // a run that ends in an LPS after `count` MPS
    u8 count;
};

class BitWriter {
  public:
    explicit BitWriter(u8 header) : bytes_{u8(header & 0xF0)} {}
    void put(bool bit) {
        // A new byte is added when a bit needs it, not when the last one fills, so a stream ending
        // on a byte boundary gains no extra byte here.
        if (used_ == 8) {
            bytes_.push_back(0);
            used_ = 0;
        }
        if (bit) bytes_.back() |= u8(0x80 >> used_);
        ++used_;
    }
    // The padding goes into the stored bytes themselves, so call this once, after the last put.
    std::vector<u8> finish() {
        bytes_.insert(bytes_.end(), 4, 0); // the decoder looks a byte ahead
        return bytes_;
    }

  private:
    std::vector<u8> bytes_;
    int used_ = 4; // the header's low nibble starts the code bits
};

// Header bits 7-6 pick the plane layout and bits 5-4 the context kind. Codewords are gathered
// first and written afterwards, because a codeword's place is fixed when its run starts but its
// content is known only when the run ends.
std::vector<u8> sdd1_pack(const std::vector<u8>& plain, u8 header) {
    const u8 type = header & 0xC0, kind = header & 0x30;
    std::vector<bool> bits;
    if (type == 0xC0) {
        // In this layout a byte goes out lowest bit first, and the bit's position is its plane.
        for (u8 v : plain)
            for (int b = 0; b < 8; ++b)
                bits.push_back((v >> b) & 1);
    } else {
        // Bytes pair up as two planes of one row, with bits alternating from the top: 0x80, 0x00
        // gives 1, 0, 0, 0 and so on. An odd last byte is paired with 0, and the reader simply
        // does not ask for that extra byte.
        for (size_t i = 0; i < plain.size(); i += 2) {
            const u8 r2 = i + 1 < plain.size() ? plain[i + 1] : 0;
            for (int b = 7; b >= 0; --b) {
                bits.push_back((plain[i] >> b) & 1);
                bits.push_back((r2 >> b) & 1);
            }
        }
    }

    u8 state[32] = {}, mps[32] = {};
    u16 previous[8] = {};
    std::vector<Codeword> words;
    // One open run per order, shared by the contexts whose state currently has that order. -1
    // means none is open.
    int open_run[8];
    std::fill(open_run, open_run + 8, -1);
    // These starting values make the first step land on plane 0: 1 ^ 1 = 0; 7 ^ 1 = 6, then (6 +
    // 2) & 7 = 0; 3 ^ 1 = 2, then 2 ^ 2 = 0.
    u8 plane = type == 0x00 ? 1 : type == 0x40 ? 7 : type == 0x80 ? 3 : 0;
    for (u32 number = 0; number < bits.size(); ++number) {
        if (type == 0xC0) {
            plane = number & 7;
        } else {
            plane ^= 1;
            // 128 bits are 16 bytes, or eight rows of one plane pair. At bit 128 the plane flips
            // from 1 to 0, and adding 2 moves on to planes 2 and 3.
            if (number % 128 == 0 && type == 0x40) plane = (plane + 2) & 7;
            if (number % 128 == 0 && type == 0x80) plane ^= 2;
        }
        // Which earlier bits of the plane pick the context, per kind: a field and the low bits.
        struct Pick {
            int from, mask, at, low;
        };
        // Kind 0 takes history bits 6-8 and bit 0. A history of 0x1C1 gives 7 << 1 | 1 = 15, and
        // an odd plane adds 16, making 31, the last slot of the state and mps arrays.
        static const Pick picks[4] = {{6, 7, 1, 1}, {7, 3, 2, 1}, {6, 3, 1, 1}, {7, 3, 2, 3}};
        const Pick& k = picks[kind >> 4];
        const u16 p = previous[plane];
        const int context = (plane & 1) << 4 | ((p >> k.from) & k.mask) << k.at | (p & k.low);
        const bool bit = bits[number];
        const Step step = evolution(state[context]);
        const u8 n = step.code;
        // The codeword is queued as its run opens, since a decoder has to fetch it before
        // producing the run's first bit.
        if (open_run[n] < 0) {
            open_run[n] = int(words.size());
            words.push_back({n, false, 0});
        }
        // Looked up by index after the push_back above, which may move the vector's storage.
        Codeword& w = words[size_t(open_run[n])];
        const bool lps = bit != bool(mps[context]);
        bool run_ended = true;
        if (lps)
            w.lps = true;
        else if (++w.count < (1u << n))
            run_ended = false;
        // The context whose bit closes the run is the one that changes state, even if other
        // contexts of the same order supplied earlier bits of it.
        if (run_ended) {
            open_run[n] = -1;
            // This tests the state before the update on the next line. In states 0 and 1 an LPS
            // also swaps which symbol counts as probable.
            if (lps && state[context] < 2) mps[context] ^= 1;
            state[context] = lps ? step.next_lps : step.next_mps;
        }
        // History keeps the real bit, not whether it was the MPS, and changes only after the
        // context has been taken from it.
        previous[plane] = u16(p << 1 | bit);
    }

    BitWriter out(header);
    for (const Codeword& w : words) {
        // A run still open when the input ends has `lps` false and goes out as a full run. The
        // decoder may then hold spare MPS, which the requested length cuts off.
        out.put(w.lps);
        if (!w.lps) continue;
        // The run length travels as its bits inverted, lowest first.
        for (int b = 0; b < w.n; ++b)
            out.put(!((w.count >> b) & 1));
    }
    return out.finish();
}

// ---------------------------------------------------------------------------------------

constexpr u32 kRomSize = 0x200000;

class Sdd1Board : public ::testing::Test {
  protected:
    // The members below are built before this body runs. The cartridge borrows the fixture's chip
    // by pointer, so register writes and sdd1 fields refer to the same object.
    Sdd1Board() {
        sdd1.rom = tm.cart.rom;
        sdd1.rom_size = tm.cart.rom_size;
        sdd1_reset(&sdd1);
        tm.cart.sdd1 = &sdd1;
    }
    TestMachine tm{CHIP_SDD1, patterned_rom(kRomSize)};
    Machine* m = &tm.m;
    Sdd1 sdd1{};

    // Overwrites ROM bytes without a bounds check; offset plus length must stay inside kRomSize.
    void place(u32 offset, const std::vector<u8>& bytes) {
        std::copy(bytes.begin(), bytes.end(), tm.rom.begin() + offset);
    }
    // Writes the channel's source address and byte count, then its bit in both enable registers.
    // The CPU-read tests stop here and start no DMA.
    void watch_and_enable(int ch, u32 a24, u16 size) {
        const u16 base = u16(0x4300 | ch << 4);
        snes_write(m, base + 2, u8(a24));
        snes_write(m, base + 3, u8(a24 >> 8));
        snes_write(m, base + 4, u8(a24 >> 16));
        snes_write(m, base + 5, u8(size));
        snes_write(m, base + 6, u8(size >> 8));
        snes_write(m, 0x4800, u8(1 << ch));
        snes_write(m, 0x4801, u8(1 << ch));
    }
    // One general DMA from ROM into WRAM at $7E:2000 through the WRAM port.
    std::vector<u8> dma_to_wram(int ch, u32 a24, u16 size) {
        snes_write(m, u16(0x4300 | ch << 4), 0x00);
        // B-bus register $80 is the WRAM data port, whose address is set through $2181-$2183
        // below.
        snes_write(m, u16(0x4301 | ch << 4), 0x80);
        watch_and_enable(ch, a24, size);
        bus_write_b(m, 0x81, 0x00);
        bus_write_b(m, 0x82, 0x20);
        bus_write_b(m, 0x83, 0x00);
        // The 0xEE fill makes bytes the transfer fails to write show up in the comparison. A size
        // of 0 means 65536, as it does for the DMA hardware.
        std::fill(g_ram + 0x2000, g_ram + 0x2000 + (size ? size : 0x10000), u8(0xEE));
        bus_write_cpu_reg(m, 0x420B, u8(1 << ch));
        return std::vector<u8>(g_ram + 0x2000, g_ram + 0x2000 + (size ? size : 0x10000));
    }
};

TEST_F(Sdd1Board, RegistersThroughTheCartridge) {
    EXPECT_EQ(cart_read(&tm.cart, 0x00, 0x4804), 0);
    EXPECT_EQ(cart_read(&tm.cart, 0x80, 0x4807), 3) << "windows start on blocks 0-3";
    struct Case {
        u8 bank;
        u16 address;
        u8 value, read_back;
        u16 read_at;
    };
    // Window registers keep the bits in 0x8F, so 0xFF reads back as 0x8F and 0x7C as 0x0C. $4802
    // and $4803 read as 0 whatever was written.
    const Case cases[] = {
        {0x00, 0x4800, 0x5A, 0x5A, 0x4800}, {0x80, 0x4801, 0xA5, 0xA5, 0x4801},
        {0x3F, 0x4804, 0xFF, 0x8F, 0x4804}, {0xBF, 0x4805, 0x83, 0x83, 0x4805},
        {0x00, 0x4806, 0x7C, 0x0C, 0x4806}, {0x00, 0x4807, 0x05, 0x05, 0x4807},
        {0x00, 0x4802, 0x77, 0x00, 0x4802}, {0x00, 0x4803, 0x77, 0x00, 0x4803},
    };
    for (const Case& c : cases) {
        cart_write(&tm.cart, c.bank, c.address, c.value);
        EXPECT_EQ(cart_read(&tm.cart, c.bank, c.read_at), c.read_back) << std::hex << c.address;
    }
    sdd1_write_register(&sdd1, 0x480C, 0x01); // address bit 3 set: not a register
    // Decoding just the low three address bits would have turned this into a write of 1 to $4804.
    EXPECT_EQ(sdd1.bank[0], 0x8F);
    EXPECT_EQ(sdd1_read_register(&sdd1, 0x480C), 0);
    EXPECT_EQ(sdd1_read_register(nullptr, 0x4800), 0);
    sdd1_reset(&sdd1);
    EXPECT_EQ(cart_read(&tm.cart, 0x00, 0x4800), 0);
    EXPECT_EQ(cart_read(&tm.cart, 0x00, 0x4805), 1);
}

TEST_F(Sdd1Board, WindowsAndLoRomView) {
    auto rom = [&](u32 offset) { return tm.rom[offset]; };
    sdd1_write_register(&sdd1, 0x4804, 0x01);
    sdd1_write_register(&sdd1, 0x4805, 0x80); // block 0, and banks $20-$3F fold onto $00-$1F
    struct Case {
        u32 a24;
        i32 offset;
    };
    // A window spans 16 banks, or 1 MB. $D1:2345 is bank 1 of the second window, now on block 0,
    // hence 0x012345. The 2 MB ROM has blocks 0 and 1, so the last two windows map to -1 and read
    // as 0.
    const Case mmc[] = {
        {0xC00000, 0x100000},
        {0xCFFFFF, 0x1FFFFF},
        {0xD12345, 0x012345},
        {0xE00000, 0x200000 < kRomSize ? 0x200000 : -1}, // block 2 is past the ROM
        {0xF0ABCD, -1},
    };
    for (const Case& c : mmc) {
        EXPECT_EQ(sdd1_map_mmc(&sdd1, c.a24), c.offset) << std::hex << c.a24;
        EXPECT_EQ(sdd1_rom_read(&sdd1, c.a24), c.offset < 0 ? 0 : rom(u32(c.offset)));
        EXPECT_EQ(cart_read(&tm.cart, u8(c.a24 >> 16), u16(c.a24)),
                  c.offset < 0 ? 0 : rom(u32(c.offset)));
    }
    struct LoCase {
        u8 bank;
        u16 address;
        i32 offset;
    };
    // Each bank shows 32 KB from $8000 up: bank $3F folds to $1F, and 0x1F * 0x8000 + 0x1234 =
    // 0x0F9234. $A0 is not folded yet and reaches 0x100000.
    const LoCase lo[] = {
        {0x00, 0x8000, 0x000000}, {0x1F, 0xFFFF, 0x0FFFFF}, {0x20, 0x8000, 0x000000},
        {0x3F, 0x9234, 0x0F9234}, {0xA0, 0x8000, 0x100000}, {0x80, 0x8001, 0x000001},
        {0x00, 0x7FFF, -1},       {0x40, 0x8000, -1},
    };
    for (const LoCase& c : lo)
        EXPECT_EQ(sdd1_map_lorom(&sdd1, c.bank, c.address), c.offset)
            << std::hex << int(c.bank) << ":" << c.address;
    EXPECT_EQ(cart_read(&tm.cart, 0x3F, 0x8010), rom(0x0F8010));
    sdd1_write_register(&sdd1, 0x4807, 0x80);
    EXPECT_EQ(sdd1_map_lorom(&sdd1, 0xA0, 0x8000), 0x000000) << "$4807 bit 7 folds $A0-$BF";

    Sdd1 empty{};
    EXPECT_EQ(sdd1_map_mmc(&empty, 0xC00000), -1);
    EXPECT_EQ(sdd1_map_lorom(&empty, 0x00, 0x8000), -1);
    EXPECT_EQ(sdd1_rom_read(&empty, 0xC00000), 0);
}

TEST_F(Sdd1Board, ArmingNeedsBothEnableBits) {
    struct Case {
        u8 r4800, r4801, channel;
        u16 size;
        bool armed;
        u32 remaining;
    };
    // Size 0 counts as 0x10000 bytes. Channel 8 stays unarmed even with all enable bits set, and
    // the last row enables channel 1 while arming channel 0.
    const Case cases[] = {
        {0x01, 0x01, 0, 0x0010, true, 0x10}, {0x01, 0x00, 0, 0x0010, false, 0},
        {0x00, 0x01, 0, 0x0010, false, 0},   {0x80, 0x80, 7, 0x0000, true, 0x10000},
        {0xFF, 0xFF, 8, 0x0010, false, 0},   {0x02, 0x02, 0, 0x0010, false, 0},
    };
    for (const Case& c : cases) {
        sdd1_reset(&sdd1);
        sdd1_write_register(&sdd1, 0x4800, c.r4800);
        sdd1_write_register(&sdd1, 0x4801, c.r4801);
        sdd1_dma_arm(&sdd1, c.channel, 0x12C01234, c.size);
        EXPECT_EQ(sdd1_channel_armed(&sdd1, c.channel), c.armed) << int(c.channel);
        if (c.armed) {
            EXPECT_EQ(sdd1.dma[c.channel].source, 0xC01234u) << "24 bits kept";
            EXPECT_EQ(sdd1.dma[c.channel].remaining, c.remaining);
        }
    }
    Sdd1 empty{};
    sdd1_write_register(&empty, 0x4800, 1);
    sdd1_write_register(&empty, 0x4801, 1);
    sdd1_dma_arm(&empty, 0, 0xC00000, 16);
    EXPECT_FALSE(sdd1_channel_armed(&empty, 0)) << "no ROM, nothing to decompress";
    EXPECT_EQ(sdd1_dma_read(nullptr, 0), 0);
}

struct PackCase {
    const char* name;
    u8 header;
    u32 length;
};

// The same seed gives the same bytes on each run. The first 16 cycle through F0, 78, 3C, 1E, 0F;
// the next 32 copy their predecessor except for noise at multiples of 7.
std::vector<u8> sample(u32 length, u32 seed) {
    // Tile-like data: runs, repeats and some noise, so every context sees both symbols.
    std::vector<u8> out(length);
    u32 x = seed;
    for (u32 i = 0; i < length; ++i) {
        x = x * 1103515245u + 12345u;
        const u8 noise = u8(x >> 24);
        out[i] =
            (i / 16) % 3 == 0 ? u8(0xF0 >> (i % 5)) : (i % 7 == 0 ? noise : out[i ? i - 1 : 0]);
    }
    return out;
}

TEST_F(Sdd1Board, PackedDataComesBackThroughDmaAndCpuReads) {
    const PackCase cases[] = {
        {"2bpp, kind 0", 0x00, 64},    {"2bpp, kind 1", 0x10, 33},  {"8bpp, kind 2", 0x40, 256},
        {"8bpp, kind 3", 0x70, 200},   {"4bpp, kind 0", 0x80, 512}, {"4bpp, kind 3", 0xB0, 129},
        {"mode 7, kind 0", 0xC5, 300}, {"mode 7, kind 2", 0xE0, 1}, {"2bpp, one byte", 0x20, 1},
        {"4bpp, long", 0x90, 4000},
    };
    u32 seed = 1;
    for (const PackCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<u8> plain = sample(c.length, seed++);
        const std::vector<u8> packed = sdd1_pack(plain, c.header);
        place(0x12B456, packed); // $D2:B456 with $4805 = 1
        sdd1_reset(&sdd1);
        EXPECT_EQ(dma_to_wram(2, 0xD2B456, u16(c.length)), plain);
        EXPECT_FALSE(sdd1_channel_armed(&sdd1, 2));
        EXPECT_EQ(sdd1.decomp_enable, 0) << "the channel's bit clears at the end";

        sdd1_reset(&sdd1);
        watch_and_enable(5, 0xD2B456, u16(c.length));
        std::vector<u8> read(c.length);
        // The address does not move: repeated reads of the stream's start address return
        // successive unpacked bytes.
        for (u8& v : read)
            v = cart_read(&tm.cart, 0xD2, 0xB456);
        EXPECT_EQ(read, plain);
        EXPECT_EQ(sdd1.decomp_enable, 0);
        EXPECT_EQ(cart_read(&tm.cart, 0xD2, 0xB456), packed[0]) << "plain ROM once it is used up";
    }
}

TEST_F(Sdd1Board, DecoderKnownAnswers) {
    // Worked by hand from the model: one LPS codeword at the first bit, then MPS runs.
    place(0x000000, {0x08, 0x00, 0x00, 0x00, 0x00});
    const std::vector<u8> out = dma_to_wram(0, 0xC00000, 2);
    // The set bit after the header is an order-0 LPS, so the first bit is 1 and context 0's MPS
    // becomes 1. From then on a history ending in 0 yields 1 and one ending in 1 yields 0: 10101,
    // or 0xA8.
    EXPECT_EQ(out[0] & 0xF8, 0xA8);
    EXPECT_EQ(out[1] & 0xF0, 0x00);

    // Pinned packings: the chip must unpack them, and the packer must still write them.
    std::vector<u8> tile(16), ramp(8);
    for (int i = 0; i < 16; ++i)
        tile[i] = u8(i & 1 ? 0x0F : 0x3C);
    for (int i = 0; i < 8; ++i)
        ramp[i] = u8(i);
    // Fixed bytes catch a mistake shared by packer and chip, which a round trip would let through.
    struct Vector {
        u8 header;
        std::vector<u8> packed, plain;
    };
    const Vector vectors[] = {
        {0x00, {0x00, 0xD7, 0xA4, 0x29, 0xC4, 0x00, 0x00, 0x00, 0x00, 0x00}, tile},
        {0xC0, {0xC0, 0x41, 0x61, 0xD1, 0x6C, 0xF3, 0x40}, ramp},
    };
    for (const Vector& v : vectors) {
        std::vector<u8> rom = v.packed;
        rom.resize(rom.size() + 4, 0);
        EXPECT_EQ(sdd1_pack(v.plain, v.header), rom);
        place(0x000000, rom);
        EXPECT_EQ(dma_to_wram(0, 0xC00000, u16(v.plain.size())), v.plain);
    }
}

TEST_F(Sdd1Board, StreamsEndWithTheirEnableBits) {
    const std::vector<u8> plain = sample(32, 9);
    place(0x008100, sdd1_pack(plain, 0x00));
    watch_and_enable(1, 0xC08100, 32);
    EXPECT_EQ(cart_read(&tm.cart, 0xC0, 0x8100), plain[0]);
    EXPECT_EQ(cart_read(&tm.cart, 0xC0, 0x8100), plain[1]);
    sdd1_write_register(&sdd1, 0x4800, 0x00);
    EXPECT_TRUE(sdd1.cpu[1].buffer) << "$4800 alone releases nothing";
    sdd1_write_register(&sdd1, 0x4800, 0x02);
    EXPECT_EQ(cart_read(&tm.cart, 0xC0, 0x8100), plain[2]) << "the stream goes on";
    sdd1_write_register(&sdd1, 0x4801, 0x00);
    EXPECT_FALSE(sdd1.cpu[1].buffer);
    // Source and size are not written again, so the restart relies on the chip still holding them.
    sdd1_write_register(&sdd1, 0x4801, 0x02);
    EXPECT_EQ(cart_read(&tm.cart, 0xC0, 0x8100), plain[0]) << "a new stream starts over";

    // A channel armed again before its stream ends starts over from the new source.
    sdd1_reset(&sdd1);
    sdd1_write_register(&sdd1, 0x4800, 1);
    sdd1_write_register(&sdd1, 0x4801, 1);
    sdd1_dma_arm(&sdd1, 0, 0xC08100, 32);
    EXPECT_EQ(sdd1_dma_read(&sdd1, 0), plain[0]);
    const std::vector<u8> other = sample(8, 77);
    place(0x008800, sdd1_pack(other, 0x80));
    // The first stream still has 31 bytes due here, and nothing disarms the channel in between.
    sdd1_dma_arm(&sdd1, 0, 0xC08800, 8);
    for (u8 v : other)
        EXPECT_EQ(sdd1_dma_read(&sdd1, 0), v);
    EXPECT_FALSE(sdd1_channel_armed(&sdd1, 0));
    EXPECT_EQ(sdd1_dma_read(&sdd1, 0), 0) << "a finished channel yields 0";
}

TEST_F(Sdd1Board, StateBlockRoundTripAndChecks) {
    sdd1_write_register(&sdd1, 0x4800, 0x09);
    sdd1_write_register(&sdd1, 0x4801, 0x08);
    sdd1_write_register(&sdd1, 0x4806, 0x85);
    sdd1_dma_arm(&sdd1, 3, 0xC12345, 0);
    sdd1_dma_read(&sdd1, 3);

    // With no buffer the stream just counts. The 118 bytes are 6 registers plus 14 for each of 8
    // channels.
    StateStream size = state_stream_memory(nullptr, 0, true);
    sdd1_serialize(&sdd1, &size);
    ASSERT_EQ(size.position, 118u);
    std::vector<u8> block(118);
    StateStream out = state_stream_memory(block.data(), block.size(), true);
    sdd1_serialize(&sdd1, &out);
    EXPECT_EQ(block[0], 0x09);
    EXPECT_EQ(block[4], 0x85);
    const u8* ch3 = block.data() + 6 + 14 * 3;
    EXPECT_EQ(ch3[0], 1);
    EXPECT_EQ(ch3[1] | ch3[2] << 8 | ch3[3] << 16, 0xC12345);
    EXPECT_EQ(ch3[9] | ch3[10] << 8 | ch3[11] << 16, 0xFFFF) << "one byte of 65536 taken";
    EXPECT_EQ(ch3[13], 1);

    // The ROM pointer and size are set by hand because the block does not carry them.
    Sdd1 loaded{};
    loaded.rom = sdd1.rom;
    loaded.rom_size = sdd1.rom_size;
    sdd1_reset(&loaded);
    StateStream in = state_stream_memory(block.data(), block.size(), false);
    sdd1_serialize(&loaded, &in);
    EXPECT_FALSE(in.error);
    EXPECT_EQ(loaded.bank[2], 0x85);
    EXPECT_TRUE(sdd1_channel_armed(&loaded, 3));
    EXPECT_EQ(loaded.dma[3].remaining, 0xFFFFu);

    struct Bad {
        size_t offset;
        u8 value;
    };
    // Each entry spoils one byte of a good block. For example, 2 at channel offset 11 turns the
    // remaining count 0xFFFF into 0x2FFFF, above the 65536 limit.
    for (const Bad& b : {Bad{2, 0x10}, Bad{6 + 14 * 3, 2}, Bad{6 + 14 * 3 + 4, 1},
                         Bad{6 + 14 * 3 + 11, 2}, Bad{6 + 14 * 3 + 13, 7}}) {
        std::vector<u8> bad = block;
        bad[b.offset] = b.value;
        sdd1_reset(&loaded);
        StateStream check = state_stream_checking(bad.data(), bad.size());
        sdd1_serialize(&loaded, &check);
        EXPECT_TRUE(check.error) << "offset " << b.offset;
        StateStream real = state_stream_memory(bad.data(), bad.size(), false);
        sdd1_serialize(&loaded, &real);
        // 2 is the reset value; the block itself holds 0x85, so a partial load would show.
        EXPECT_EQ(loaded.bank[2], 2) << "nothing committed from a bad block";
    }

    // The block travels in the machine's save states.
    std::vector<u8> state(rt_save_state(nullptr, 0));
    ASSERT_EQ(rt_save_state(state.data(), state.size()), state.size());
    // Reset puts $4806 back to 2 and disarms channel 3, so the checks below pass only if the load
    // restored them.
    sdd1_reset(&sdd1);
    ASSERT_TRUE(rt_load_state(state.data(), state.size()));
    EXPECT_EQ(sdd1_read_register(&sdd1, 0x4806), 0x85);
    EXPECT_TRUE(sdd1_channel_armed(&sdd1, 3));
}

} // namespace
