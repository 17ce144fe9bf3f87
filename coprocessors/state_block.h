// A chip's save-state block as a fixed little-endian image.  One layout function names each
// field at its offset and runs both ways: it fills the image before a save and reads the
// record back out of it after a load, so the offsets are written once.
#pragma once

#include "runtime/save_state.h"
#include "runtime/types.h"

#include <cstring>
#include <memory>
#include <vector>

struct BlockImage {
    u8* bytes;
    bool to_image;
};

template <typename T> void block_field(BlockImage& b, u32 at, T& field) {
    if (b.to_image)
        std::memcpy(b.bytes + at, &field, sizeof field);
    else
        std::memcpy(&field, b.bytes + at, sizeof field);
}

template <typename T> void block_array(BlockImage& b, u32 at, T* fields, u32 count) {
    for (u32 k = 0; k < count; ++k)
        block_field(b, at + k * u32(sizeof(T)), fields[k]);
}

// Saving lays the record into the image; loading reads the image as scratch, lays it onto a
// copy of the record and keeps the copy only when check accepts it.
template <typename Record>
void block_stream(StateStream* s, Record* record, u32 size, void (*layout)(Record&, BlockImage&),
                  bool (*check)(const Record&)) {
    std::vector<u8> image(size, 0);
    if (s->writing) {
        BlockImage b{image.data(), true};
        layout(*record, b);
        state_bytes(s, image.data(), size);
        return;
    }
    state_scratch(s, image.data(), size);
    if (s->error) return;
    auto copy = std::make_unique<Record>(*record);
    BlockImage b{image.data(), false};
    layout(*copy, b);
    if (!check(*copy)) {
        s->error = 1;
        return;
    }
    if (state_commits(s)) *record = *copy;
}

// A chip's last master time, carried apart from its block.
inline void block_stream_clock(StateStream* s, u64* clock) {
    u64 value = *clock;
    state_scratch(s, &value, sizeof value);
    if (state_commits(s)) *clock = value;
}
