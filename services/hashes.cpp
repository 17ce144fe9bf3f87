/*
 * Computes a table-driven CRC-32 and the SHA-1 and SHA-256 digests, keeping no state between
 * calls. For the digests, md_digest cuts the input into 64-byte blocks and folds them in order
 * into the caller's state through the block function it is given. The digest functions set the
 * starting words before that and store the state big-endian afterwards. The CRC takes eight bytes
 * a turn and finishes the remainder singly, so a buffer may be fed in pieces of any size.
 */
#include "services/hashes.h"

#include <array>
#include <cstring>

namespace {
using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

// Slicing-by-8: table k advances a byte through k further zero bytes.
constexpr CrcTables make_crc_tables() {
    CrcTables t{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][n] = c;
    }
    // Built in rising k because each table is derived from the one before: the extra zero byte
    // shifts the value down and replaces the byte that falls out by its entry in table 0.
    for (int k = 1; k < 8; ++k) {
        for (uint32_t n = 0; n < 256; ++n)
            t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
    }
    return t;
}
constexpr CrcTables kCrc = make_crc_tables();

// Assembled byte by byte, so the pointer needs no alignment and the result does not depend on the
// host's byte order. The casts come before the shifts because a byte would otherwise promote to
// signed int, where a shift by 24 can overflow.
uint32_t load_le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint32_t load_be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
void store_be32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
// n must lie between 1 and 31: with 0 the other shift would be by the full 32 bits, which is
// undefined.
constexpr uint32_t rotl(uint32_t v, int n) {
    return (v << n) | (v >> (32 - n));
}
constexpr uint32_t rotr(uint32_t v, int n) {
    return (v >> n) | (v << (32 - n));
}

// The whole blocks, then the tail with the padding: 0x80, zeros and the bit length, in one
// final block or two when more than 55 bytes remain.
template <typename Block, size_t Words>
void md_digest(Block block, uint32_t (&state)[Words], const void* data, size_t length) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    size_t left = length;
    while (left >= 64) {
        block(state, p);
        p += 64;
        left -= 64;
    }
    uint8_t tail[128] = {};
    // The guard lets an empty input come with a null pointer, which memcpy must not be given even
    // for zero bytes.
    if (left > 0) std::memcpy(tail, p, left);
    tail[left] = 0x80;
    // The 0x80 byte and the length need nine bytes of room. With 55 left they end exactly at 64;
    // with 56 the length no longer fits, so it moves to the end of a second block.
    const size_t tail_size = left > 55 ? 128 : 64;
    const uint64_t bits = uint64_t(length) * 8;
    for (int i = 0; i < 8; ++i)
        tail[tail_size - 1 - i] = uint8_t(bits >> (8 * i));
    block(state, tail);
    if (tail_size == 128) block(state, tail + 64);
}
} // namespace

uint32_t crc32_update(uint32_t crc, const void* data, size_t length) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (length >= 8) {
        // The running value overlaps the first four bytes only. The byte at p has seven more
        // behind it in this group, so it uses table 7, and p[7] uses table 0.
        const uint32_t lo = crc ^ load_le32(p);
        const uint32_t hi = load_le32(p + 4);
        crc = kCrc[7][lo & 0xFF] ^ kCrc[6][(lo >> 8) & 0xFF] ^ kCrc[5][(lo >> 16) & 0xFF] ^
              kCrc[4][lo >> 24] ^ kCrc[3][hi & 0xFF] ^ kCrc[2][(hi >> 8) & 0xFF] ^
              kCrc[1][(hi >> 16) & 0xFF] ^ kCrc[0][hi >> 24];
        p += 8;
        length -= 8;
    }
    while (length-- > 0)
        crc = kCrc[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    return crc;
}

uint32_t crc32_compute(const void* data, size_t length) {
    return ~crc32_update(0xFFFFFFFFu, data, length);
}

void sha1_block(uint32_t state[5], const uint8_t block[64]) {
    // The schedule is made as the steps go, in a ring of 16 words: expanded ahead in a loop
    // of its own, it gets vectorised into stores that the next loads cannot forward from.
    uint32_t w[16];
    for (int i = 0; i < 16; ++i)
        w[i] = load_be32(block + 4 * i);
    // Must be called once for each step in rising order, since from step 16 on it overwrites the
    // oldest word. Step 16 combines slots 13, 8, 2 and 0, the words 3, 8, 14 and 16 steps back,
    // and stores into slot 0.
    auto word = [&w](int i) {
        if (i < 16) return w[i];
        w[i & 15] = rotl(w[(i + 13) & 15] ^ w[(i + 8) & 15] ^ w[(i + 2) & 15] ^ w[i & 15], 1);
        return w[i & 15];
    };
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    // Four rounds of twenty steps, each with its own function, so the steps carry no branch.
    auto step = [&](uint32_t f, uint32_t k, uint32_t word) {
        // t is formed first because it needs the old a and e; the moves then start at e so that no
        // value is overwritten before it is copied.
        const uint32_t t = rotl(a, 5) + f + e + k + word;
        e = d;
        d = c;
        c = rotl(b, 30);
        b = a;
        a = t;
    };
    for (int i = 0; i < 20; ++i)
        step((b & c) | (~b & d), 0x5A827999, word(i));
    for (int i = 20; i < 40; ++i)
        step(b ^ c ^ d, 0x6ED9EBA1, word(i));
    for (int i = 40; i < 60; ++i)
        step((b & c) | (b & d) | (c & d), 0x8F1BBCDC, word(i));
    for (int i = 60; i < 80; ++i)
        step(b ^ c ^ d, 0xCA62C1D6, word(i));
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

void sha1_digest(const void* data, size_t length, uint8_t out[20]) {
    uint32_t state[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    md_digest(sha1_block, state, data, length);
    for (int i = 0; i < 5; ++i)
        store_be32(out + 4 * i, state[i]);
}

void sha256_block(uint32_t state[8], const uint8_t block[64]) {
    static constexpr uint32_t k[64] = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
        0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
        0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
        0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
        0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
        0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
        0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
        0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
        0xc67178f2};
    uint32_t w[64];
    for (int i = 0; i < 16; ++i)
        w[i] = load_be32(block + 4 * i);
    for (int i = 16; i < 64; ++i) {
        const uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; ++i) {
        const uint32_t t1 =
            h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
        const uint32_t t2 =
            (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // Adding to the incoming state, not replacing it, chains this block to the earlier ones.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

void sha256_digest(const void* data, size_t length, uint8_t out[32]) {
    uint32_t state[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                         0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    md_digest(sha256_block, state, data, length);
    for (int i = 0; i < 8; ++i)
        store_be32(out + 4 * i, state[i]);
}
