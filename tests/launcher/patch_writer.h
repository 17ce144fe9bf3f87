// Writes IPS, IPS32 and BPS patches for the tests, including the malformed ones.
#pragma once

#include "services/hashes.h"

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// Copies the characters one byte each with no terminating zero, so text and signatures go into a
// patch exactly as spelled.
inline Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The signature goes in at construction and the other calls append, so records stand in the patch
// in call order.
struct IpsWriter {
    bool wide = false; // IPS32
    Bytes out;
    explicit IpsWriter(bool ips32 = false) : wide(ips32), out(bytes_of(ips32 ? "IPS32" : "PATCH")) {}
    // Big-endian, three bytes or four when wide: offset 0x012345 gives 01 23 45. Higher bits are
    // dropped, so a larger offset wraps silently.
    IpsWriter& offset(uint64_t at) {
        for (int shift = wide ? 24 : 16; shift >= 0; shift -= 8)
            out.push_back(static_cast<uint8_t>(at >> shift));
        return *this;
    }
    IpsWriter& word(unsigned value) {
        out.push_back(static_cast<uint8_t>(value >> 8));
        out.push_back(static_cast<uint8_t>(value));
        return *this;
    }
    // The size field has 16 bits: data of 65536 bytes or more would be written with a truncated
    // size.
    IpsWriter& record(uint64_t at, const std::string& data) {
        offset(at).word(static_cast<unsigned>(data.size()));
        out.insert(out.end(), data.begin(), data.end());
        return *this;
    }
    // A size of zero marks a run; the repeat count and the single fill byte follow it.
    IpsWriter& run(uint64_t at, unsigned count, uint8_t value) {
        offset(at).word(0).word(count);
        out.push_back(value);
        return *this;
    }
    // Appends the terminator to the writer's own buffer, so a second call would return a patch
    // with two.
    Bytes end() {
        const std::string terminator = wide ? "EEOF" : "EOF";
        out.insert(out.end(), terminator.begin(), terminator.end());
        return out;
    }
};

struct BpsWriter {
    Bytes body; // everything between the header numbers and the footer

    // Seven bits a byte, lowest first, with the high bit set on the last. The decrement gives each
    // value one encoding only: 127 is FF, 128 is 00 80 and 300 is 2C 81.
    static void number(Bytes& to, uint64_t value) {
        while (true) {
            const uint8_t x = value & 0x7f;
            value >>= 7;
            if (value == 0) {
                to.push_back(0x80 | x);
                return;
            }
            to.push_back(x);
            --value;
        }
    }
    // The sign sits in bit 0 and the magnitude above it: 3 becomes 6 and -3 becomes 7.
    static uint64_t relative(int64_t step) {
        return step < 0 ? (static_cast<uint64_t>(-step) << 1) | 1 : static_cast<uint64_t>(step) << 1;
    }
    // Each action packs length - 1 above a two-bit kind, so 5 bytes of source read give 16,
    // written as 90. A length of 0 would wrap.
    BpsWriter& source_read(uint64_t length) {
        number(body, (length - 1) << 2 | 0);
        return *this;
    }
    BpsWriter& target_read(const std::string& data) {
        number(body, (data.size() - 1) << 2 | 1);
        body.insert(body.end(), data.begin(), data.end());
        return *this;
    }
    // The step moves the source cursor from where the previous source copy ended, not from the
    // start of the file.
    BpsWriter& source_copy(uint64_t length, int64_t step) {
        number(body, (length - 1) << 2 | 2);
        number(body, relative(step));
        return *this;
    }
    // Uses a cursor of its own into the output. It may overlap bytes this same copy is producing,
    // which repeats a pattern.
    BpsWriter& target_copy(uint64_t length, int64_t step) {
        number(body, (length - 1) << 2 | 3);
        number(body, relative(step));
        return *this;
    }
    BpsWriter& raw(const Bytes& bytes) {
        body.insert(body.end(), bytes.begin(), bytes.end());
        return *this;
    }

    // The whole patch: header numbers, metadata, the actions and the three CRCs.
    Bytes finish(const Bytes& source, uint64_t target_size, uint32_t target_crc,
                 uint64_t metadata_size = 0, const std::string& metadata = "") const {
        // The body is copied, not consumed, so one writer can finish several patches. Target size
        // and CRC are written as given, without a check against the actions.
        Bytes out = bytes_of("BPS1");
        number(out, source.size());
        number(out, target_size);
        number(out, metadata_size);
        out.insert(out.end(), metadata.begin(), metadata.end());
        out.insert(out.end(), body.begin(), body.end());
        put32(out, crc32_compute(source.data(), source.size()));
        put32(out, target_crc);
        // Must come last: this CRC covers all bytes before it, the source and target CRCs
        // included.
        put32(out, crc32_compute(out.data(), out.size()));
        return out;
    }
    Bytes finish(const Bytes& source, const Bytes& target) const {
        return finish(source, target.size(), crc32_compute(target.data(), target.size()));
    }
    static void put32(Bytes& to, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            to.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    // Rewrites the patch's own CRC after a test changed its bytes.
    static void reseal(Bytes& patch) {
        // The last four bytes are left out of the sum and then overwritten, low byte first. The
        // patch must hold at least four bytes, or the subtraction wraps.
        const uint32_t own = crc32_compute(patch.data(), patch.size() - 4);
        for (int i = 0; i < 4; ++i)
            patch[patch.size() - 4 + i] = static_cast<uint8_t>(own >> (8 * i));
    }
};
