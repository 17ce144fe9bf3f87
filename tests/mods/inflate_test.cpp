#include "mods/inflate.h"

#include "zip_builder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <random>
#include <sstream>

namespace {

std::vector<uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

std::vector<std::pair<std::string, std::vector<uint8_t>>> corpora() {
    std::mt19937 rng(5);
    std::vector<uint8_t> random(200000);
    for (uint8_t& b : random) b = uint8_t(rng());
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "the quick brown fox " + std::to_string(i % 97) + "\n";
    std::vector<uint8_t> runs;
    for (int i = 0; i < 50; ++i) runs.insert(runs.end(), size_t(1000 + i * 300), uint8_t(i));
    std::ostringstream source;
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

// Writes a stream bit by bit: fields least significant bit first, Huffman codes from their
// first bit.
struct BitWriter {
    std::vector<uint8_t> out;
    int used = 8;
    void put(uint32_t value, int bits) {
        for (int i = 0; i < bits; ++i) {
            if (used == 8) out.push_back(0), used = 0;
            out.back() |= uint8_t(((value >> i) & 1) << used++);
        }
    }
    void code(uint32_t code, int bits) {
        for (int i = bits - 1; i >= 0; --i) put((code >> i) & 1, 1);
    }
    // Fixed-code literal/length symbols.
    void fixed(int symbol) {
        if (symbol < 144) code(0x30 + uint32_t(symbol), 8);
        else if (symbol < 256) code(0x190 + uint32_t(symbol - 144), 9);
        else if (symbol < 280) code(uint32_t(symbol - 256), 7);
        else code(0xC0 + uint32_t(symbol - 280), 8);
    }
};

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
    w.put(hlit - 257, 5);
    w.put(hdist - 1, 5);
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
    over[0] = over[1] = over[18] = 1;
    const Row rows[] = {
        {"block type 3", [] { BitWriter w; w.put(1, 1); w.put(3, 2); return w.out; }(), 0},
        {"LEN/NLEN mismatch", [] { BitWriter w; w.put(1, 1); w.put(0, 2); w.put(5, 5);
                                   w.put(3, 16); w.put(0xFFFF, 16); w.put(0x61626300, 32);
                                   return w.out; }(), 3},
        {"all-zero distance set", dynamic_stream(257, 1, cl, [&](BitWriter& w) { lengths(w, 0); }), 1},
        {"over-subscribed code-length set",
         dynamic_stream(257, 1, over, [](BitWriter& w) { w.put(0, 8); }), 1},
        {"repeat 16 first", dynamic_stream(257, 1, cl, [](BitWriter& w) { w.code(2, 2); w.put(0, 2); }), 1},
        {"repeats past the count",
         dynamic_stream(257, 1, cl, [](BitWriter& w) {
             w.code(3, 2), w.put(127, 7);
             w.code(3, 2), w.put(127, 7);
         }), 1},
        {"literal symbol 286", fixed_stream({'a', 286}), 1},
        {"literal symbol 287", fixed_stream({'a', 287}), 1},
        {"distance symbol 30", [] { BitWriter w; w.put(1, 1); w.put(1, 2); w.fixed('a');
                                    w.fixed(257); w.code(30, 5); w.fixed(256); return w.out; }(), 4},
        {"distance symbol 31", [] { BitWriter w; w.put(1, 1); w.put(1, 2); w.fixed('a');
                                    w.fixed(257); w.code(31, 5); w.fixed(256); return w.out; }(), 4},
        {"distance beyond the output", [] { BitWriter w; w.put(1, 1); w.put(1, 2); w.fixed('a');
                                            w.fixed(257); w.code(1, 5); w.fixed(256); return w.out; }(), 4},
        {"one byte short of expected", fixed_stream({'a', 'b'}), 3},
        {"one byte over expected", fixed_stream({'a', 'b'}), 1},
        {"no final block", [] { BitWriter w; w.put(0, 1); w.put(1, 2); w.fixed('a'); w.fixed(256);
                                return w.out; }(), 1},
    };
    for (const Row& row : rows) {
        std::vector<uint8_t> out;
        EXPECT_FALSE(mods_inflate(row.stream.data(), row.stream.size(), row.expected, out)) << row.what;
    }

    // The same shapes decode when they are right: an incomplete set, and trailing bytes.
    std::vector<uint8_t> ok = dynamic_stream(257, 1, cl, [&](BitWriter& w) {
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
        for (size_t cut = 0; cut < stream.size(); ++cut)
            EXPECT_FALSE(mods_inflate(stream.data(), cut, data.size(), out)) << level << " " << cut;
        EXPECT_TRUE(mods_inflate(stream.data(), stream.size(), data.size(), out));
    }
}

TEST(ModInflate, TableBuilderRules) {
    HuffmanTable t;
    const uint8_t zeros[4] = {};
    EXPECT_FALSE(mods_inflate_build_table(zeros, 4, t));
    const uint8_t too_long[2] = {16, 1};
    EXPECT_FALSE(mods_inflate_build_table(too_long, 2, t));
    const uint8_t over[3] = {1, 1, 1};
    EXPECT_FALSE(mods_inflate_build_table(over, 3, t));
    const uint8_t incomplete[3] = {2, 0, 1};
    ASSERT_TRUE(mods_inflate_build_table(incomplete, 3, t));
    EXPECT_EQ(t.counts[0], 1);
    EXPECT_EQ(t.counts[1], 1);
    EXPECT_EQ(t.counts[2], 1);
    EXPECT_EQ(t.symbols, (std::vector<uint16_t>{2, 0}));
}

} // namespace
