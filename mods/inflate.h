// A raw DEFLATE decoder for mod archives: stored, fixed and dynamic blocks into exactly the
// expected number of bytes, refusing every malformed stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One canonical Huffman code: counts[n] codes of length n (counts[0]: symbols without a
// code), and the coded symbols by length, then by value.
struct HuffmanTable {
    uint16_t counts[16] = {};
    std::vector<uint16_t> symbols;
};

// False for a length above 15, an all-zero set or an over-subscribed one; an incomplete set
// is accepted.
bool mods_inflate_build_table(const uint8_t* lengths, size_t count, HuffmanTable& table);

// Decodes raw DEFLATE data; true only when the final block leaves exactly expected_size
// bytes.  Bytes after the final block are ignored.
bool mods_inflate(const uint8_t* data, size_t size, size_t expected_size,
                  std::vector<uint8_t>& out);
