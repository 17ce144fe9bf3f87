/*
 * Checks SHA-1, SHA-256 and CRC-32 against known vectors, against a reference result over many
 * lengths, and against their own piecewise forms. The one-shot functions take a pointer and a
 * length, and small helpers turn the digests into lowercase hex so that they compare as strings.
 * The last two tests go below that level: one carries a raw CRC register across calls, the other
 * feeds a hand-padded block to the compression functions. The tests share no state.
 */
#include "services/hashes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {
std::string hex(const uint8_t* bytes, size_t count) {
    std::string text;
    // Two digits and the terminating NUL; an unsigned byte never needs more.
    char digits[3];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
        text += digits;
    }
    return text;
}

std::string sha1_hex(const std::string& message) {
    uint8_t digest[20];
    sha1_digest(message.data(), message.size(), digest);
    return hex(digest, 20);
}

std::string sha256_hex(const std::string& message) {
    uint8_t digest[32];
    sha256_digest(message.data(), message.size(), digest);
    return hex(digest, 32);
}
} // namespace

TEST(Hashes, StandardVectors) {
    struct Case {
        std::string message, sha1, sha256;
    };
    const Case cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d",
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 448 bits: the padding needs a second block.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqr"
         "lmnopqrsmnopqrstnopqrstu",
         "a49b2446a02c645bf419f995b67091253a04a259",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        // The message is cut to 16 characters because one case is a million bytes long.
        SCOPED_TRACE(c.message.substr(0, 16) + " (" + std::to_string(c.message.size()) + " bytes)");
        EXPECT_EQ(sha1_hex(c.message), c.sha1);
        EXPECT_EQ(sha256_hex(c.message), c.sha256);
    }
    // The usual CRC-32 check value. The CRC of nothing is 0, as the initial and final inversions
    // cancel, and a null pointer is accepted with length zero.
    EXPECT_EQ(crc32_compute("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(crc32_compute(nullptr, 0), 0u);
}

// Every message length from 0 to 200 bytes, across each padding boundary: the digests of all
// prefixes, folded into one SHA-256, against a reference implementation's result.
TEST(Hashes, EveryLengthAgreesWithReference) {
    // Padding adds at least 9 bytes, so 55 bytes fit one block and 56 need two; up to 200 bytes
    // the same step returns at 120 and 184.
    std::vector<uint8_t> data(300);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 7 + 3);
    std::vector<uint8_t> sha1_all, sha256_all, crc_all;
    for (size_t n = 0; n <= 200; ++n) {
        // Room for either digest: SHA-1 fills only the first 20 bytes, and just those are
        // appended.
        uint8_t digest[32];
        sha1_digest(data.data(), n, digest);
        sha1_all.insert(sha1_all.end(), digest, digest + 20);
        sha256_digest(data.data(), n, digest);
        sha256_all.insert(sha256_all.end(), digest, digest + 32);
        const uint32_t crc = crc32_compute(data.data(), n);
        // Least significant byte first by shifting, so the folded result does not depend on the
        // host's byte order.
        for (int b = 0; b < 4; ++b)
            crc_all.push_back(static_cast<uint8_t>(crc >> (8 * b)));
    }
    uint8_t folded[32];
    sha256_digest(sha1_all.data(), sha1_all.size(), folded);
    EXPECT_EQ(hex(folded, 32), "99e1f3d15c4ff99212f978691134165b8e55514ad79aa42c636e55240713191d");
    sha256_digest(sha256_all.data(), sha256_all.size(), folded);
    EXPECT_EQ(hex(folded, 32), "3275febb4612d86d586eb9f11cd21e648a9fc7d95e0f6b8d362786e28c9c5b79");
    sha256_digest(crc_all.data(), crc_all.size(), folded);
    EXPECT_EQ(hex(folded, 32), "7e226ec191ffb53b9081509df6135bc2f9938aaf7aa7d80f05d9e9426aebb5aa");
}

// A CRC carried across calls, split anywhere and starting at any alignment, is the one-shot
// CRC: slicing-by-8 must not care where its 8-byte steps fall.
TEST(Hashes, Crc32UpdateAtEverySplitPoint) {
    std::vector<uint8_t> data(80);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 13 + 5);
    for (size_t offset = 0; offset < 8; ++offset) {
        const uint8_t* p = data.data() + offset;
        const size_t n = data.size() - offset;
        const uint32_t whole = crc32_compute(p, n);
        // The split runs up to n itself, so an empty first part and an empty second part are both
        // tried.
        for (size_t split = 0; split <= n; ++split) {
            // crc32_update works on the raw register: the caller supplies the all-ones start and
            // inverts once at the end. Inverting between the two parts would break the chain.
            const uint32_t first = crc32_update(0xFFFFFFFFu, p, split);
            ASSERT_EQ(~crc32_update(first, p + split, n - split), whole)
                << "offset " << offset << " split " << split;
        }
    }
}

// The block functions alone, as the launcher drives them: one padded block of "abc".
TEST(Hashes, BlockFunctionsOnAPaddedBlock) {
    uint8_t block[64] = {'a', 'b', 'c', 0x80};
    // The padding ends in a 64-bit big-endian bit count. Three bytes are 24 bits, which fit the
    // last byte; the initialiser leaves the others zero.
    block[63] = 24; // bit length
    uint32_t sha1_state[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    sha1_block(sha1_state, block);
    // State words compare as plain numbers: these are the first and last eight hex digits of the
    // "abc" digest in StandardVectors.
    EXPECT_EQ(sha1_state[0], 0xa9993e36u);
    EXPECT_EQ(sha1_state[4], 0x9cd0d89du);
    uint32_t sha256_state[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    sha256_block(sha256_state, block);
    EXPECT_EQ(sha256_state[0], 0xba7816bfu);
    EXPECT_EQ(sha256_state[7], 0xf20015adu);
}
