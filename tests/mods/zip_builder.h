// Small hand-made ZIP archives and raw DEFLATE streams for the archive tests; zlib is the
// oracle here, never part of the product.
#pragma once

#include "services/hashes.h"

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

// Builds ZIP archives byte by byte in memory, with zlib making the compressed data. Each add
// appends a local header and its data to one buffer and notes the same values in a member list;
// finish copies that buffer and writes the directory from the list. A test can therefore make the
// two disagree: editing a member after add changes only its directory entry, editing the buffer
// only the local side.
inline std::vector<uint8_t> zlib_deflate_raw(const std::vector<uint8_t>& in, int level,
                                             int strategy = Z_DEFAULT_STRATEGY) {
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy);
    std::vector<uint8_t> out(deflateBound(&z, uLong(in.size())) + 16);
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = uInt(in.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

struct ZipBuilder {
    struct Member {
        std::string name;
        uint16_t flags = 0, method = 0;
        uint32_t crc = 0, compressed = 0, size = 0, offset = 0;
    };
    std::vector<uint8_t> bytes;
    std::vector<Member> members;

    void u16(std::vector<uint8_t>& b, uint32_t v) {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    }
    // Low half first, so 0x04034B50 is laid down as 50 4B 03 04.
    void u32(std::vector<uint8_t>& b, uint32_t v) {
        u16(b, v & 0xFFFF);
        u16(b, v >> 16);
    }

    // Adds a member; deflated when asked.  Returns its index for later tampering.
    size_t add(const std::string& name, const std::string& data, bool deflated = false) {
        const std::vector<uint8_t> raw(data.begin(), data.end());
        const std::vector<uint8_t> stored = deflated ? zlib_deflate_raw(raw, 6) : raw;
        // The checksum and size describe the plain data, compressed what is really stored. The
        // offset is taken before the header is appended, so it points at the signature: after a
        // first member "a" holding "hi", the second starts at 30 + 1 + 2 = 33.
        Member m{name, 0, uint16_t(deflated ? 8 : 0), crc32_compute(raw.data(), raw.size()),
                 uint32_t(stored.size()), uint32_t(raw.size()), uint32_t(bytes.size())};
        u32(bytes, 0x04034B50);
        u16(bytes, 20);
        u16(bytes, 0);
        u16(bytes, m.method);
        u32(bytes, 0);
        u32(bytes, m.crc);
        u32(bytes, m.compressed);
        u32(bytes, m.size);
        u16(bytes, uint32_t(name.size()));
        u16(bytes, 0);
        bytes.insert(bytes.end(), name.begin(), name.end());
        bytes.insert(bytes.end(), stored.begin(), stored.end());
        members.push_back(m);
        return members.size() - 1;
    }

    // The central directory and the end record, with a comment of the given length.
    std::vector<uint8_t> finish(size_t comment = 0) const {
        std::vector<uint8_t> out = bytes;
        // The write helpers are not const, so this const method borrows them from an empty
        // builder; they touch only the vector passed in.
        ZipBuilder w;
        const uint32_t dir_offset = uint32_t(out.size());
        for (const Member& m : members) {
            std::vector<uint8_t>& b = out;
            w.u32(b, 0x02014B50);
            w.u16(b, 20);
            w.u16(b, 20);
            w.u16(b, m.flags);
            w.u16(b, m.method);
            w.u32(b, 0);
            w.u32(b, m.crc);
            w.u32(b, m.compressed);
            w.u32(b, m.size);
            w.u16(b, uint32_t(m.name.size()));
            w.u16(b, 0);
            w.u16(b, 0);
            w.u16(b, 0);
            w.u16(b, 0);
            w.u32(b, 0);
            w.u32(b, m.offset);
            b.insert(b.end(), m.name.begin(), m.name.end());
        }
        // Measured before the end record goes in, so it covers the entries alone: 46 bytes plus
        // the name for each member.
        const uint32_t dir_size = uint32_t(out.size()) - dir_offset;
        w.u32(out, 0x06054B50);
        w.u16(out, 0);
        w.u16(out, 0);
        w.u16(out, uint32_t(members.size()));
        w.u16(out, uint32_t(members.size()));
        w.u32(out, dir_size);
        w.u32(out, dir_offset);
        w.u16(out, uint32_t(comment));
        // The comment pushes the 22-byte end record away from the end of the archive, so a reader
        // has to search backwards for it.
        out.resize(out.size() + comment, 'c');
        return out;
    }
};

