// StateStream: the visitor every component's one sync function takes.  The same function
// saves and loads: serialize moves bytes in the stream's direction.
#pragma once

#include "runtime/types.h"

#include <cstdio>
#include <type_traits>

struct StateStream {
    void (*serialize)(StateStream* stream, u8* data, u64 length);
    // Reads ahead of the position without consuming it (reading memory streams only).
    bool (*peek)(StateStream* stream, u64 offset, u8* out, u64 length);
    u8* buffer; // memory form; null with writing = 1 only counts the size
    u64 capacity;
    u64 position;
    u8 writing;
    u8 error;
    // A reading stream that only checks: bytes are consumed but nothing is stored into the
    // machine.  Components that judge what they read take it through state_scratch.
    u8 checking;
    std::FILE* file; // file form
};

// Extra bytes the host adds to every in-memory state (null: none).
void rt_set_host_extra_size_hook(u64 (*hook)());
u64 rt_host_extra_size();

void state_stream_mem_io(StateStream* stream, u8* data, u64 length);
bool state_stream_mem_peek(StateStream* stream, u64 offset, u8* out, u64 length);
StateStream state_stream_memory(u8* buffer, u64 capacity, bool writing);
// The checking form of a reading memory stream.
StateStream state_stream_checking(const u8* buffer, u64 capacity);
void state_stream_file_io(StateStream* stream, u8* data, u64 length);
StateStream state_stream_file(std::FILE* file, bool writing);

inline void state_bytes(StateStream* s, void* data, u64 length) {
    s->serialize(s, static_cast<u8*>(data), length);
}

// Moves bytes through a caller's scratch buffer: saving writes it, loading (checking too)
// fills it, so a component can judge a block before it commits any of it.
void state_scratch(StateStream* s, void* scratch, u64 length);
inline bool state_loading(const StateStream* s) { return !s->writing; }
// A load that should change the machine: reading, not checking, no error so far.
inline bool state_commits(const StateStream* s) { return !s->writing && !s->checking && !s->error; }

// Streams a plain value as its little-endian bytes.
template <typename T> void state_value(StateStream* s, T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    state_bytes(s, &value, sizeof value);
}
