/*
 * Moves state bytes between components and a memory buffer or a file, in the direction the stream
 * was opened for. The factories fill in the function pointers, and component code calls through
 * them. An error is sticky: later transfers return at once, so a caller can run a whole sequence
 * and look at error once at the end.
 */
#include "runtime/save_state.h"

#include <cstring>

namespace {
u64 (*g_host_extra_size_hook)() = nullptr;
}

void rt_set_host_extra_size_hook(u64 (*hook)()) { g_host_extra_size_hook = hook; }
u64 rt_host_extra_size() { return g_host_extra_size_hook ? g_host_extra_size_hook() : 0; }

void state_stream_mem_io(StateStream* s, u8* data, u64 length) {
    if (s->error) return;
    if (!s->buffer) {
        // A writing stream without a buffer only measures the size.
        if (!s->writing || s->position + length < s->position) {
            s->error = 1;
            return;
        }
        s->position += length;
        return;
    }
    // Subtracting avoids overflow: with capacity 100, position 90 and length 20, 90 > 80 is
    // refused and nothing moves. The first test keeps the subtraction from wrapping.
    if (length > s->capacity || s->position > s->capacity - length) {
        s->error = 1;
        return;
    }
    if (s->writing)
        std::memcpy(s->buffer + s->position, data, length);
    else if (!s->checking)
        std::memcpy(data, s->buffer + s->position, length);
    s->position += length;
}

bool state_stream_mem_peek(StateStream* s, u64 offset, u8* out, u64 length) {
    if (s->writing || s->error || !s->buffer) return false;
    const u64 start = s->position + offset;
    // The first test catches a wrapped sum. A failed peek leaves error alone.
    if (start < s->position || start > s->capacity || length > s->capacity - start) return false;
    std::memcpy(out, s->buffer + start, length);
    return true;
}

StateStream state_stream_memory(u8* buffer, u64 capacity, bool writing) {
    StateStream s{};
    s.serialize = state_stream_mem_io;
    s.peek = state_stream_mem_peek;
    s.buffer = buffer;
    s.capacity = capacity;
    s.writing = writing ? 1 : 0;
    return s;
}

StateStream state_stream_checking(const u8* buffer, u64 capacity) {
    StateStream s = state_stream_memory(const_cast<u8*>(buffer), capacity, false);
    s.checking = 1;
    return s;
}

void state_stream_file_io(StateStream* s, u8* data, u64 length) {
    if (s->error || length == 0) return;
    const size_t moved =
        s->writing ? std::fwrite(data, 1, length, s->file) : std::fread(data, 1, length, s->file);
    if (moved != length) s->error = 1;
    s->position += moved;
}

StateStream state_stream_file(std::FILE* file, bool writing) {
    StateStream s{};
    s.serialize = state_stream_file_io;
    s.file = file;
    s.writing = writing ? 1 : 0;
    // A null file starts in error, so no transfer reaches it.
    s.error = file ? 0 : 1;
    return s;
}

void state_scratch(StateStream* s, void* scratch, u64 length) {
    // A checking stream would skip the copy and leave scratch unfilled; the flag is put back for
    // the values that follow.
    const u8 checking = s->checking;
    s->checking = 0;
    s->serialize(s, static_cast<u8*>(scratch), length);
    s->checking = checking;
}
