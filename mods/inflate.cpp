/*
 * Unpacks a raw deflate stream into a buffer whose exact size the caller already knows.
 * mods_inflate sizes the output and hands it to an Inflater, whose run loop takes one block at a
 * time and passes it to stored, codes or dynamic. Bits feeds them from a 64-bit buffer, and both
 * compressed kinds decode with a literal/length table and a distance table. A failed read, table
 * or bound check ends the whole run.
 */
#include "mods/inflate.h"

#include <cstring>

namespace {

// Indexed by symbol - 257; the extra bits are added to the base. Symbol 266 gives index 9: base 13
// and one extra bit, so a length of 13 or 14.
constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistBase[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                    33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Codes of up to kFastBits bits are found by one lookup; longer ones continue the canonical
// walk from there, so the table accepts and refuses exactly what the bit-by-bit walk does.
constexpr int kFastBits = 10;

struct Code {
    HuffmanTable table;
    // Entry: symbol << 4 | length, or 0 when no code of at most kFastBits bits matches.
    uint16_t fast[1 << kFastBits];
};

bool build(const uint8_t* lengths, size_t count, Code& code) {
    if (!mods_inflate_build_table(lengths, count, code.table)) return false;
    std::memset(code.fast, 0, sizeof code.fast);
    // Canonical codes, handed out by length and then by symbol, reversed into the LSB-first
    // order in which the stream delivers them.
    uint32_t next = 0;
    size_t index = 0;
    for (int len = 1; len <= 15; ++len) {
        for (uint16_t k = 0; k < code.table.counts[len]; ++k, ++next, ++index) {
            if (len > kFastBits) continue;
            uint32_t reversed = 0;
            for (int b = 0; b < len; ++b) reversed |= ((next >> b) & 1u) << (len - 1 - b);
            const uint16_t entry = uint16_t(code.table.symbols[index] << 4 | len);
            // A short code leaves the higher index bits free, so it fills every slot that ends in
            // its bits. The 3-bit code 110 reverses to 011 and takes slots 3, 11, 19 and so on,
            // 128 in all.
            for (uint32_t fill = reversed; fill < (1u << kFastBits); fill += 1u << len)
                code.fast[fill] = entry;
        }
        next <<= 1;
    }
    return true;
}

struct Bits {
    const uint8_t* in;
    size_t size;
    size_t pos = 0;
    uint64_t buffer = 0;
    int count = 0;

    void refill() {
        // At 56 bits held one more byte still fits. Only whole bytes enter, so count modulo 8 is
        // the rest of a partly read byte, which stored relies on.
        while (count <= 56 && pos < size) {
            buffer |= uint64_t(in[pos++]) << count;
            count += 8;
        }
    }
    bool need(int n) {
        if (count < n) refill();
        return count >= n;
    }
    uint32_t take(int n) {
        // Makes no check of its own: n bits must already be held, or count would go negative.
        const uint32_t v = uint32_t(buffer & ((uint64_t(1) << n) - 1));
        buffer >>= n;
        count -= n;
        return v;
    }
    bool read(int n, uint32_t& v) {
        if (n == 0) return v = 0, true;
        if (!need(n)) return false;
        v = take(n);
        return true;
    }

    // The canonical walk from the first bit; used where the lookup cannot decide.
    int walk(const HuffmanTable& t) {
        // first is the lowest code of the current length and index the place of its symbol. With
        // lengths 1, 2, 2 for symbols 0 to 2 and the bits 1, 1: code 1 is past the only 1-bit
        // code, so first becomes 2 and index 1; then code 3 picks symbols[1 + 1], symbol 2.
        int code = 0, first = 0, index = 0;
        for (int len = 1; len <= 15; ++len) {
            if (!need(1)) return -1;
            code |= int(take(1));
            const int n = t.counts[len];
            if (code - n < first) return t.symbols[size_t(index + (code - first))];
            index += n;
            first = (first + n) << 1;
            code <<= 1;
        }
        return -1;
    }

    int decode(const Code& c) {
        if (count < kFastBits) refill();
        // Near the end of the input fewer bits may be left. The lookup would take the absent ones
        // for zeros, so walk reads the last codes bit by bit.
        if (count >= kFastBits) {
            const uint16_t entry = c.fast[buffer & ((1u << kFastBits) - 1)];
            if (entry) {
                take(entry & 15);
                return entry >> 4;
            }
        }
        return walk(c.table);
    }
};

struct Inflater {
    Bits bits;
    uint8_t* out;
    size_t expected;
    size_t produced = 0;

    bool stored() {
        bits.take(bits.count & 7); // to the byte boundary
        uint32_t len, nlen;
        if (!bits.read(16, len) || !bits.read(16, nlen) || (len ^ 0xFFFF) != nlen) return false;
        if (len > expected - produced) return false;
        // Whole bytes still held in the bit buffer come first.
        while (len > 0 && bits.count >= 8) {
            out[produced++] = uint8_t(bits.take(8));
            --len;
        }
        // If bytes are still wanted here, the loop has emptied the bit buffer and bits.pos is the
        // next unread byte.
        if (len > bits.size - bits.pos) return false;
        if (len) std::memcpy(out + produced, bits.in + bits.pos, len);
        bits.pos += len;
        produced += len;
        return true;
    }

    bool codes(const Code& lit, const Code& dist) {
        for (;;) {
            const int symbol = bits.decode(lit);
            if (symbol < 0) return false;
            if (symbol < 256) {
                if (produced == expected) return false;
                out[produced++] = uint8_t(symbol);
                continue;
            }
            if (symbol == 256) return true;
            const int li = symbol - 257;
            if (li >= 29) return false; // 286 and 287
            uint32_t extra;
            if (!bits.read(kLengthExtra[li], extra)) return false;
            const size_t length = kLengthBase[li] + extra;
            const int di = bits.decode(dist);
            if (di < 0 || di >= 30) return false; // 30 and 31
            if (!bits.read(kDistExtra[di], extra)) return false;
            const size_t distance = kDistBase[di] + extra;
            // Keeps the copy from reaching before the output's start or past its end. produced
            // never exceeds expected, so the subtraction cannot wrap.
            if (distance > produced || length > expected - produced) return false;
            uint8_t* to = out + produced;
            const uint8_t* from = to - distance;
            if (distance >= length) {
                std::memcpy(to, from, length);
            } else {
                // Distance 1 and length 5 after an "a" writes "aaaaa"; memcpy does not allow such
                // overlap.
                for (size_t i = 0; i < length; ++i) to[i] = from[i]; // overlap repeats bytes
            }
            produced += length;
        }
    }

    static const Code& fixed_lit();
    static const Code& fixed_dist();

    bool dynamic() {
        uint32_t hlit, hdist, hclen;
        if (!bits.read(5, hlit) || !bits.read(5, hdist) || !bits.read(4, hclen)) return false;
        hlit += 257;
        hdist += 1;
        hclen += 4;
        uint8_t cl_lengths[19] = {};
        for (uint32_t i = 0; i < hclen; ++i) {
            uint32_t v;
            if (!bits.read(3, v)) return false;
            cl_lengths[kCodeLengthOrder[i]] = uint8_t(v);
        }
        Code cl;
        if (!build(cl_lengths, 19, cl)) return false;
        // Room for the header's largest request, 288 + 32. Both sets are read as one sequence
        // because a repeat may run from the first into the second.
        uint8_t lengths[320];
        uint32_t n = 0;
        while (n < hlit + hdist) {
            const int symbol = bits.decode(cl);
            if (symbol < 0) return false;
            if (symbol < 16) {
                lengths[n++] = uint8_t(symbol);
                continue;
            }
            uint8_t value = 0;
            uint32_t repeat;
            if (symbol == 16) {
                if (n == 0) return false;
                value = lengths[n - 1];
                if (!bits.read(2, repeat)) return false;
                repeat += 3;
            } else if (symbol == 17) {
                if (!bits.read(3, repeat)) return false;
                repeat += 3;
            } else {
                if (!bits.read(7, repeat)) return false;
                repeat += 11;
            }
            if (n + repeat > hlit + hdist) return false;
            std::memset(lengths + n, value, repeat);
            n += repeat;
        }
        // One pair per thread, so concurrent calls do not share them. build resets each table, and
        // the && chain keeps codes from using one that failed.
        static thread_local Code lit, dist;
        return build(lengths, hlit, lit) && build(lengths + hlit, hdist, dist) && codes(lit, dist);
    }

    bool run() {
        for (;;) {
            uint32_t final_block, type;
            if (!bits.read(1, final_block) || !bits.read(2, type)) return false;
            bool ok;
            switch (type) {
            case 0: ok = stored(); break;
            case 1: ok = codes(fixed_lit(), fixed_dist()); break;
            case 2: ok = dynamic(); break;
            default: return false;
            }
            if (!ok) return false;
            // A stream that stops short of the expected size fails; input after the final block is
            // not looked at.
            if (final_block) return produced == expected;
        }
    }
};

const Code& Inflater::fixed_lit() {
    static const Code code = [] {
        Code c;
        uint8_t lengths[288];
        // Symbols 286 and 287 get lengths only to complete the code; codes refuses them when met.
        std::memset(lengths, 8, 144);
        std::memset(lengths + 144, 9, 112);
        std::memset(lengths + 256, 7, 24);
        std::memset(lengths + 280, 8, 8);
        build(lengths, 288, c);
        return c;
    }();
    return code;
}

const Code& Inflater::fixed_dist() {
    static const Code code = [] {
        Code c;
        uint8_t lengths[32]; // 30 and 31 have codes but are refused when met
        std::memset(lengths, 5, 32);
        build(lengths, 32, c);
        return c;
    }();
    return code;
}

} // namespace

bool mods_inflate_build_table(const uint8_t* lengths, size_t count, HuffmanTable& table) {
    std::memset(table.counts, 0, sizeof table.counts);
    for (size_t i = 0; i < count; ++i) {
        if (lengths[i] > 15) return false;
        ++table.counts[lengths[i]];
    }
    if (table.counts[0] == count) return false;
    // Codes still free: doubled with each added bit, less those used. Three codes of length 1 give
    // 2 - 3 = -1 and are refused. A set with codes left over passes, and walk returns -1 if the
    // stream uses one.
    int left = 1;
    for (int len = 1; len <= 15; ++len) {
        left = left * 2 - table.counts[len];
        if (left < 0) return false;
    }
    uint16_t offsets[16] = {};
    // Each length's first place in symbols. Filling in symbol order then sorts them by length and
    // by symbol, the order that build and walk count on.
    for (int len = 1; len < 15; ++len) offsets[len + 1] = uint16_t(offsets[len] + table.counts[len]);
    table.symbols.assign(count - table.counts[0], 0);
    for (size_t i = 0; i < count; ++i)
        if (lengths[i]) table.symbols[offsets[lengths[i]]++] = uint16_t(i);
    return true;
}

bool mods_inflate(const uint8_t* data, size_t size, size_t expected_size,
                  std::vector<uint8_t>& out) {
    // No stream gives more than 258 bytes for every two bits it holds, so a larger claim
    // fails without reserving what it names.
    if (expected_size / 1032 > size) {
        out.clear();
        return false;
    }
    out.assign(expected_size, 0);
    // The Inflater writes through a raw pointer, so out must keep its size until run returns.
    // After a failure there it still holds expected_size bytes, perhaps partly written; only the
    // return value tells.
    Inflater inflater{Bits{data, size}, out.data(), expected_size};
    return inflater.run();
}
