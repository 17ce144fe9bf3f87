// The program-wide hashes: CRC-32 (IEEE 802.3), SHA-1 and SHA-256 (FIPS 180-4).  Pure
// functions over memory; digests are bytes in the standards' order.
#pragma once

#include <cstddef>
#include <cstdint>

// CRC-32 of a buffer: reflected polynomial 0xEDB88320, initial value 0xFFFFFFFF, final
// complement.
uint32_t crc32_compute(const void* data, size_t length);

// Continues a CRC-32 from a raw running value; the caller applies the initial value and
// the final complement (or neither, as the frame checksums do).
uint32_t crc32_update(uint32_t running, const void* data, size_t length);

// One 64-byte block into a SHA-1 state of five words.
void sha1_block(uint32_t state[5], const uint8_t block[64]);
void sha1_digest(const void* data, size_t length, uint8_t out[20]);

// One 64-byte block into a SHA-256 state of eight words.
void sha256_block(uint32_t state[8], const uint8_t block[64]);
void sha256_digest(const void* data, size_t length, uint8_t out[32]);
