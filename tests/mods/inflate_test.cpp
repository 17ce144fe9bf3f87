/*
 * Checks mods_inflate from three sides: streams made by zlib must decode to the original bytes,
 * hand-built malformed streams must be refused, and on damaged or random input the result must
 * match a slow reference decoder. BitWriter lays down the hand-built streams bit by bit, and
 * WalkInflater is the reference. The reference takes its tables from mods_inflate_build_table, so
 * the last test checks that builder on its own. Random data comes from fixed seeds, so a failing
 * case comes back on the next run.
 */
#include "mods/inflate.h"

#include "zip_builder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <cstring>

namespace {

std::vector<uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

std::vector<std::pair<std::string, std::vector<uint8_t>>> corpora() {
    std::mt19937 rng(5);
    std::vector<uint8_t> random(200000);
    for (uint8_t& b : random) b = uint8_t(rng());
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "the quick brown fox " + std::to_string(i % 97) + "\n";
    std::vector<uint8_t> runs;
    // Run lengths grow from 1000 to 15700 bytes, far past the 258 bytes one match can cover.
    for (int i = 0; i < 50; ++i) runs.insert(runs.end(), size_t(1000 + i * 300), uint8_t(i));
    std::ostringstream source;
    // A file that cannot be opened adds nothing here instead of failing; the caller's size check
    // on "sources" catches it.
    source << std::ifstream(ORRIN_SOURCE_DIR "/mods/inflate.cpp").rdbuf()
           << std::ifstream(ORRIN_SOURCE_DIR "/mods/manifest.cpp").rdbuf();
    return {{"random", random}, {"text", bytes_of(text)}, {"runs", runs},
            {"sources", bytes_of(source.str())}, {"empty", {}}};
}

TEST(ModInflate, DecodesWhatZlibDeflates) {
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
    for (const auto& [name, data] : corpora()) {
        ASSERT_FALSE(name == "sources" && data.size() < 10000) << "sources not found";
        for (int level = 0; level <= 9; ++level) {
            for (int strategy : strategies) {
                // The default strategy runs at every level, the other four at level 6 only: 9 + 5
                // = 14 streams per corpus.
                if (level != 6 && strategy != Z_DEFAULT_STRATEGY) continue;
                const std::vector<uint8_t> stream = zlib_deflate_raw(data, level, strategy);
                std::vector<uint8_t> out;
                ASSERT_TRUE(mods_inflate(stream.data(), stream.size(), data.size(), out))
                    << name << " level " << level << " strategy " << strategy;
                EXPECT_EQ(out, data) << name << " level " << level;
            }
        }
    }
}

TEST(ModInflate, TheSizeGuardPassesTheDensestStreams) {
    // Long zero runs are as dense as DEFLATE gets, a little under 1032 bytes per input byte.
    const std::vector<uint8_t> zeros(size_t(4) << 20, 0);
    const std::vector<uint8_t> stream = zlib_deflate_raw(zeros, 9);
    // Confirms that the input is near the limit. A match covers up to 258 bytes and costs at least
    // 2 bits, one for the length and one for the distance, so an input byte holds at most four: 4
    // * 258 = 1032.
    ASSERT_GT(zeros.size(), stream.size() * 1000);
    std::vector<uint8_t> out;
    EXPECT_TRUE(mods_inflate(stream.data(), stream.size(), zeros.size(), out));
    EXPECT_EQ(out, zeros);
    // More than even the densest stream of this length could produce.
    EXPECT_FALSE(mods_inflate(stream.data(), stream.size(), (stream.size() + 1) * 1032, out));
}

// Writes a stream bit by bit: fields least significant bit first, Huffman codes from their
// first bit.
struct BitWriter {
    std::vector<uint8_t> out;
    // Starting at 8 makes the first put append a byte, so out.back() always has something to refer
    // to.
    int used = 8;
    void put(uint32_t value, int bits) {
        for (int i = 0; i < bits; ++i) {
            if (used == 8) out.push_back(0), used = 0;
            // Fields may share or straddle bytes: put(1, 1) then put(2, 2) sets bits 1, 0, 1 from
            // the bottom up, a first byte of 5.
            out.back() |= uint8_t(((value >> i) & 1) << used++);
        }
    }
    void code(uint32_t code, int bits) {
        // Sends the top bit first, the reverse of put: code(2, 2) writes 1 then 0, where put(2, 2)
        // writes 0 then 1.
        for (int i = bits - 1; i >= 0; --i) put((code >> i) & 1, 1);
    }
    // Fixed-code literal/length symbols.
    void fixed(int symbol) {
        // Each range starts at its first canonical code: 'a' is 97, so it goes out as 0x30 + 0x61
        // = 0x91 in 8 bits. Symbols 286 and 287 have codes as well, which lets the tests send them
        // although no valid stream may.
        if (symbol < 144) code(0x30 + uint32_t(symbol), 8);
        else if (symbol < 256) code(0x190 + uint32_t(symbol - 144), 9);
        else if (symbol < 280) code(uint32_t(symbol - 256), 7);
        else code(0xC0 + uint32_t(symbol - 280), 8);
    }
};

// Wraps the symbols in one final block of type 1 and adds the end-of-block symbol, so callers pass
// just the data.
std::vector<uint8_t> fixed_stream(const std::vector<int>& symbols) {
    BitWriter w;
    w.put(1, 1);
    w.put(1, 2);
    for (int s : symbols) w.fixed(s);
    w.fixed(256);
    return w.out;
}

// A dynamic block: the code-length code has symbols 0, 1, 16 and 18 at length 2 (codes 00,
// 01, 10, 11 by symbol order); `body` writes the length sequence and the data.
std::vector<uint8_t> dynamic_stream(uint32_t hlit, uint32_t hdist, const uint8_t cl_lengths[19],
                                    const std::function<void(BitWriter&)>& body) {
    static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    BitWriter w;
    w.put(1, 1);
    w.put(2, 2);
    // Both counts are stored less their minimum, so hlit must be at least 257 and hdist at least
    // 1.
    w.put(hlit - 257, 5);
    w.put(hdist - 1, 5);
    // The one entry left out is the last in the order, symbol 15, which then counts as length 0.
    w.put(18 - 4, 4); // through symbol 1's place in the order
    for (int i = 0; i < 18; ++i) w.put(cl_lengths[order[i]], 3);
    body(w);
    return w.out;
}

TEST(ModInflate, RefusesMalformedStreams) {
    uint8_t cl[19] = {};
    cl[0] = cl[1] = cl[16] = cl[18] = 2; // 0:00 1:01 16:10 18:11
    // Lengths: literal 0 and end-of-block at 1 bit, the 255 between and `dist` after them.
    auto lengths = [](BitWriter& w, int dist_code) {
        // 1 + 138 + 117 + 1 fills the 257 literal/length entries, and the last code supplies the
        // distance entry. Symbol 18 stores its repeat count less 11, so 138 is sent as 127.
        w.code(1, 2);                         // literal 0: length 1
        w.code(3, 2), w.put(138 - 11, 7);     // 138 zeros
        w.code(3, 2), w.put(117 - 11, 7);     // 117 zeros
        w.code(1, 2);                         // 256: length 1
        w.code(uint32_t(dist_code), 2);       // the one distance length
    };
    struct Row {
        const char* what;
        std::vector<uint8_t> stream;
        size_t expected;
    };
    uint8_t over[19] = {};
    // Three codes of length 1, where only two can exist.
    over[0] = over[1] = over[18] = 1;
    const Row rows[] = {
        {"block type 3", [] { BitWriter w; w.put(1, 1); w.put(3, 2); return w.out; }(), 0},
        {"LEN/NLEN mismatch", [] { BitWriter w; w.put(1, 1); w.put(0, 2); w.put(5, 5);
                                   // NLEN must be the complement of LEN, and for 3 that is 0xFFFC.
                                   // The 5 bits put before LEN fill up the header byte, as stored
                                   // lengths begin on a byte boundary.
                                   w.put(3, 16); w.put(0xFFFF, 16); w.put(0x61626300, 32);
                                   return w.out; }(), 3},
        {"all-zero distance set", dynamic_stream(257, 1, cl, [&](BitWriter& w) { lengths(w, 0); }), 1},
        {"over-subscribed code-length set",
         dynamic_stream(257, 1, over, [](BitWriter& w) { w.put(0, 8); }), 1},
        {"repeat 16 first", dynamic_stream(257, 1, cl, [](BitWriter& w) { w.code(2, 2); w.put(0, 2); }), 1},
        {"repeats past the count",
         dynamic_stream(257, 1, cl, [](BitWriter& w) {
             // Two runs of 127 + 11 = 138 zeros make 276, past the 257 + 1 = 258 entries
             // announced.
             w.code(3, 2), w.put(127, 7);
             w.code(3, 2), w.put(127, 7);
         }), 1},
        {"literal symbol 286", fixed_stream({'a', 286}), 1},
        {"literal symbol 287", fixed_stream({'a', 287}), 1},
        {"distance symbol 30", [] { BitWriter w; w.put(1, 1); w.put(1, 2); w.fixed('a');
                                    // Symbol 257 copies 3 bytes, so with 'a' the size would come
                                    // to exactly the 4 expected; the refusal has to come from the
                                    // distance symbol.
                                    w.fixed(257); w.code(30, 5); w.fixed(256); return w.out; }(), 4},
        {"distance symbol 31", [] { BitWriter w; w.put(1, 1); w.put(1, 2); w.fixed('a');
                                    w.fixed(257); w.code(31, 5); w.fixed(256); return w.out; }(), 4},
        {"distance beyond the output", [] { BitWriter w; w.put(1, 1); w.put(1, 2); w.fixed('a');
                                            // Distance symbol 1 means 2 bytes back, but only one
                                            // byte has been written.
                                            w.fixed(257); w.code(1, 5); w.fixed(256); return w.out; }(), 4},
        {"one byte short of expected", fixed_stream({'a', 'b'}), 3},
        {"one byte over expected", fixed_stream({'a', 'b'}), 1},
        {"no final block", [] { BitWriter w; w.put(0, 1); w.put(1, 2); w.fixed('a'); w.fixed(256);
                                // The block gives the one byte expected, yet its final bit is 0,
                                // so the decoder must look for another block and finds just
                                // padding.
                                return w.out; }(), 1},
    };
    for (const Row& row : rows) {
        std::vector<uint8_t> out;
        EXPECT_FALSE(mods_inflate(row.stream.data(), row.stream.size(), row.expected, out)) << row.what;
    }

    // The same shapes decode when they are right: an incomplete set, and trailing bytes.
    std::vector<uint8_t> ok = dynamic_stream(257, 1, cl, [&](BitWriter& w) {
        // One distance code of length 1 leaves half the code space unused, which is allowed.
        // Literal 0 and symbol 256 share the two 1-bit codes in symbol order.
        lengths(w, 1);
        w.code(0, 1); // literal 0
        w.code(1, 1); // end of block
    });
    std::vector<uint8_t> out;
    EXPECT_TRUE(mods_inflate(ok.data(), ok.size(), 1, out));
    EXPECT_EQ(out, std::vector<uint8_t>{0});
    ok.insert(ok.end(), {0xFF, 0x00, 0x13});
    EXPECT_TRUE(mods_inflate(ok.data(), ok.size(), 1, out));
    const std::vector<uint8_t> copy = [] { BitWriter w; w.put(1, 1); w.put(1, 2); w.fixed('a');
                                           w.fixed(257); w.code(0, 5); w.fixed(256); return w.out; }();
    EXPECT_TRUE(mods_inflate(copy.data(), copy.size(), 4, out));
    EXPECT_EQ(out, bytes_of("aaaa")); // an overlapping copy repeats the byte
}

TEST(ModInflate, EveryCutOfAStreamIsRefused) {
    std::string text;
    for (int i = 0; i < 300; ++i) text += "cut " + std::to_string(i * 7919 % 1000) + ", ";
    const std::vector<uint8_t> data = bytes_of(text);
    for (int level : {0, 6}) {
        const std::vector<uint8_t> stream = zlib_deflate_raw(data, level);
        std::vector<uint8_t> out;
        // The last byte is needed in both forms: in a stored block it is data, in a compressed one
        // it holds the end of the end-of-block code.
        for (size_t cut = 0; cut < stream.size(); ++cut)
            EXPECT_FALSE(mods_inflate(stream.data(), cut, data.size(), out)) << level << " " << cut;
        EXPECT_TRUE(mods_inflate(stream.data(), stream.size(), data.size(), out));
    }
}

// The decoder as the plain bit-by-bit walk over the canonical counts: every code is read one
// bit at a time from its first bit, with no lookup table.  The product's decoder must agree
// with it on every stream, accepted or refused.
struct WalkInflater {
    WalkInflater(const uint8_t* data, size_t length, size_t expected_size)
        : in(data), size(length), expected(expected_size) {}
    // Borrowed, so the input must outlive the walker.
    const uint8_t* in;
    size_t size;
    size_t expected;
    // Counted from the start of the input: bit >> 3 is the byte, bit & 7 the place in it.
    size_t bit = 0;
    std::vector<uint8_t> out;

    // The first bit read becomes the lowest. Reading 0 bits succeeds with v = 0, which symbols
    // without extra bits rely on.
    bool read(int n, uint32_t& v) {
        v = 0;
        for (int i = 0; i < n; ++i, ++bit) {
            if (bit >= size * 8) return false;
            v |= uint32_t(in[bit >> 3] >> (bit & 7) & 1) << i;
        }
        return true;
    }
    // `first` is the lowest code of the current length and `index` counts the symbols with shorter
    // codes. With lengths {2, 1, 2} the table's symbols are {1, 0, 2}: bits 1, 1 miss at length 1,
    // then code is 3, first 2 and index 1, giving symbols[1 + 3 - 2] = 2. A pattern that no code
    // uses ends in -1.
    int symbol(const HuffmanTable& t) {
        int code = 0, first = 0, index = 0;
        for (int len = 1; len <= 15; ++len) {
            uint32_t b;
            if (!read(1, b)) return -1;
            code |= int(b);
            if (code - t.counts[len] < first) return t.symbols[size_t(index + code - first)];
            index += t.counts[len];
            first = (first + t.counts[len]) << 1;
            code <<= 1;
        }
        return -1;
    }
    bool codes(const HuffmanTable& lit, const HuffmanTable& dist) {
        static const uint16_t lbase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                           31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
        static const uint16_t dbase[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                           33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                           1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
        for (;;) {
            const int s = symbol(lit);
            if (s < 0) return false;
            if (s < 256) {
                // Checked before the write, so `out` never outgrows `expected` and `expected -
                // out.size()` further down cannot wrap.
                if (out.size() == expected) return false;
                out.push_back(uint8_t(s));
                continue;
            }
            if (s == 256) return true;
            if (s > 285) return false;
            const int li = s - 257;
            // Four symbols share each count of extra bits: symbol 265 gives li 8, one extra bit on
            // base 11, so 11 or 12. Symbol 285 (li 28) breaks the pattern and is a plain 258.
            const int lextra = li < 8 || li == 28 ? 0 : (li - 4) / 4;
            uint32_t e;
            if (!read(lextra, e)) return false;
            const size_t length = lbase[li] + e;
            const int d = symbol(dist);
            if (d < 0 || d > 29) return false;
            // Distance symbols go in pairs: d = 4 has (4 - 2) / 2 = 1 extra bit on base 5, so 5 or
            // 6.
            if (!read(d < 4 ? 0 : (d - 2) / 2, e)) return false;
            const size_t distance = dbase[d] + e;
            if (distance > out.size() || length > expected - out.size()) return false;
            // Goes byte by byte because the source may overlap the bytes being written: at
            // distance 1 each byte read is the one just appended.
            for (size_t i = 0; i < length; ++i) out.push_back(out[out.size() - distance]);
        }
    }
    bool run() {
        static const uint8_t order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        for (;;) {
            uint32_t last, type;
            if (!read(1, last) || !read(2, type)) return false;
            if (type == 0) {
                // Skips to the next byte boundary; after a header at the very start, bit goes from
                // 3 to 8.
                bit = (bit + 7) & ~size_t(7);
                uint32_t len, nlen;
                if (!read(16, len) || !read(16, nlen) || (len ^ 0xFFFF) != nlen) return false;
                if (len > expected - out.size()) return false;
                for (uint32_t i = 0; i < len; ++i) {
                    uint32_t byte;
                    if (!read(8, byte)) return false;
                    out.push_back(uint8_t(byte));
                }
            } else if (type == 1) {
                // 288 literal/length entries, then 32 for distances. The symbols no stream may use
                // get lengths too, which keeps both sets complete; codes() turns them down if they
                // appear.
                uint8_t lengths[320];
                std::memset(lengths, 8, 144);
                std::memset(lengths + 144, 9, 112);
                std::memset(lengths + 256, 7, 24);
                std::memset(lengths + 280, 8, 8);
                std::memset(lengths + 288, 5, 32);
                HuffmanTable lit, dist;
                mods_inflate_build_table(lengths, 288, lit);
                mods_inflate_build_table(lengths + 288, 32, dist);
                if (!codes(lit, dist)) return false;
            } else if (type == 2) {
                uint32_t hlit, hdist, hclen;
                if (!read(5, hlit) || !read(5, hdist) || !read(4, hclen)) return false;
                hlit += 257, hdist += 1, hclen += 4;
                // Zeroed because hclen may stop short of 19, and entries not sent count as unused.
                uint8_t cl[19] = {};
                for (uint32_t i = 0; i < hclen; ++i) {
                    uint32_t v;
                    if (!read(3, v)) return false;
                    cl[order[i]] = uint8_t(v);
                }
                HuffmanTable clt;
                if (!mods_inflate_build_table(cl, 19, clt)) return false;
                // Fits the largest header: hlit reaches 31 + 257 = 288 and hdist 31 + 1 = 32.
                uint8_t lengths[320];
                uint32_t n = 0;
                // Both sets form one sequence, so a repeat may run from the literal lengths into
                // the distance lengths.
                while (n < hlit + hdist) {
                    const int s = symbol(clt);
                    if (s < 0) return false;
                    if (s < 16) {
                        lengths[n++] = uint8_t(s);
                        continue;
                    }
                    // Symbol 16 repeats the previous length, so it cannot come first.
                    if (s == 16 && n == 0) return false;
                    const uint8_t value = s == 16 ? lengths[n - 1] : 0;
                    uint32_t r;
                    if (!read(s == 16 ? 2 : s == 17 ? 3 : 7, r)) return false;
                    // Symbol 16 repeats 3 to 6 times, 17 repeats 3 to 10 and 18 repeats 11 to 138.
                    r += s == 18 ? 11 : 3;
                    // Tested before the fill, which keeps n inside the array.
                    if (n + r > hlit + hdist) return false;
                    while (r--) lengths[n++] = value;
                }
                HuffmanTable lit, dist;
                if (!mods_inflate_build_table(lengths, hlit, lit) ||
                    !mods_inflate_build_table(lengths + hlit, hdist, dist) || !codes(lit, dist))
                    return false;
            } else {
                return false;
            }
            // Input after the final block is not looked at, but the output size must match
            // exactly.
            if (last) return out.size() == expected;
        }
    }
};

TEST(ModInflate, AgreesWithTheBitByBitWalkOnDamagedStreams) {
    std::mt19937 rng(77);
    // Skewed bytes give dynamic codes up to 15 bits, so damage lands past the lookup's reach.
    std::vector<uint8_t> skewed(10000);
    for (uint8_t& b : skewed) {
        int v = 0;
        while (v < 255 && (rng() & 1)) ++v;
        // Each step of v is half as likely as the one before, which spreads the code lengths; 37
        // is odd, so different v give different bytes.
        b = uint8_t(v * 37);
    }
    std::string text;
    for (int i = 0; i < 800; ++i) text += "walk " + std::to_string(i * 31 % 211) + "; ";
    std::vector<std::pair<std::vector<uint8_t>, size_t>> streams;
    for (const std::vector<uint8_t>& data : {skewed, bytes_of(text)})
        for (int level : {0, 1, 6, 9})
            for (int strategy : {Z_DEFAULT_STRATEGY, Z_HUFFMAN_ONLY, Z_FIXED})
                streams.emplace_back(zlib_deflate_raw(data, level, strategy), data.size());
    size_t accepted = 0, cases = 0;
    for (const auto& [clean, full] : streams) {
        for (int round = 0; round < 120; ++round) {
            std::vector<uint8_t> s = clean;
            const int damage = int(rng() % 4);
            // Round 0 keeps the stream intact; later rounds make one to four bit flips.
            for (int i = 0; i <= damage && round > 0; ++i) s[rng() % s.size()] ^= uint8_t(1u << (rng() % 8));
            // Rounds 3, 10, 17 and so on are also cut short, possibly to nothing.
            if (round % 7 == 3) s.resize(rng() % s.size());
            // About one case in three asks for a smaller size, so intact streams are also tried
            // against a size they overrun.
            const size_t expected = rng() % 3 == 0 ? rng() % full : full;
            WalkInflater walk(s.data(), s.size(), expected);
            const bool want = walk.run();
            std::vector<uint8_t> out;
            const bool got = mods_inflate(s.data(), s.size(), expected, out);
            ++cases;
            ASSERT_EQ(got, want) << "stream " << cases;
            if (want) {
                ++accepted;
                ASSERT_EQ(out, walk.out) << "stream " << cases;
            }
        }
    }
    // Random bytes behind each block type's header bits.
    for (int round = 0; round < 20000; ++round) {
        std::vector<uint8_t> s(1 + rng() % 64);
        for (uint8_t& b : s) b = uint8_t(rng());
        // Bits 1 and 2 hold the block type: ~6 clears them and round % 3 picks stored, fixed or
        // dynamic. Bit 0, the final flag, stays random.
        s[0] = uint8_t((s[0] & ~6u) | (uint32_t(round % 3) << 1));
        const size_t expected = rng() % 600;
        WalkInflater walk(s.data(), s.size(), expected);
        const bool want = walk.run();
        std::vector<uint8_t> out;
        ASSERT_EQ(mods_inflate(s.data(), s.size(), expected, out), want) << "random " << round;
        if (want) {
            ASSERT_EQ(out, walk.out);
        }
        accepted += want;
    }
    // Without this, two decoders that refused everything would pass.
    EXPECT_GT(accepted, 0u);
}

TEST(ModInflate, TableBuilderRules) {
    HuffmanTable t;
    const uint8_t zeros[4] = {};
    EXPECT_FALSE(mods_inflate_build_table(zeros, 4, t));
    // DEFLATE codes have at most 15 bits.
    const uint8_t too_long[2] = {16, 1};
    EXPECT_FALSE(mods_inflate_build_table(too_long, 2, t));
    const uint8_t over[3] = {1, 1, 1};
    EXPECT_FALSE(mods_inflate_build_table(over, 3, t));
    // Symbol 2 gets code 0 and symbol 0 gets 10, leaving 11 unused. counts[0] counts symbol 1,
    // which has no code, and `symbols` is sorted by length first, so 2 precedes 0.
    const uint8_t incomplete[3] = {2, 0, 1};
    ASSERT_TRUE(mods_inflate_build_table(incomplete, 3, t));
    EXPECT_EQ(t.counts[0], 1);
    EXPECT_EQ(t.counts[1], 1);
    EXPECT_EQ(t.counts[2], 1);
    EXPECT_EQ(t.symbols, (std::vector<uint16_t>{2, 0}));
}

} // namespace
