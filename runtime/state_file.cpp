/*
 * Turns the running machine into a byte buffer and back, for slot files and for in-memory
 * snapshots. A save writes a header, the machine body, the title's data and a tagged MSU-1 block,
 * then wraps them in an identity envelope when the title names one. A load peels those layers off,
 * runs the reader once over a checking stream, and lets a second pass change the machine only if
 * the first found no error. Snapshots put more blocks behind that state and restore through the
 * ordinary load with g_keep_ring set. The state version is global, so it is set under the machine
 * lock before the body is streamed.
 */
#include "runtime/state_file.h"

#include "chips/apu.h"
#include "chips/ppu.h"
#include "chips/ppu_raster.h"
#include "chips/sdsp.h"
#include "coprocessors/msu1.h"
#include "platform/atomic_file.h"
#include "runtime/apu_sync.h"
#include "runtime/bus.h"
#include "runtime/cartridge.h"
#include "runtime/cpu_state.h"
#include "runtime/frame.h"
#include "runtime/host_block.h"
#include "runtime/host_link.h"
#include "runtime/save_ram.h"
#include "runtime/save_state.h"
#include "services/crash_report.h"
#include "services/hashes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

const char* g_quick_save_dir = "";

namespace {

// Wrapper layout: this magic at 0, the payload length at 8, the identity in 32 zero-padded bytes
// at 16, the payload at 48, and a CRC in the last four bytes. Header plus CRC make the overhead of
// 52.
constexpr u8 kGuardMagic[8] = {'K', 'V', 'G', 'U', 'A', 'R', 'D', 0x01};
constexpr u64 kGuardHeader = 48, kGuardOverhead = 52;

// The loader compares with the magic of the machine running now, so a state made with a DSP-1
// cartridge is refused on a machine without one, and the other way round.
const char* state_magic() {
    return (g_machine && g_machine->cart && g_machine->cart->dsp1) ? "KVS1" : "KVSV";
}

// A title without the hook, or no title at all, counts as permission.
bool title_allows_states() {
    return !g_rt_game_info || !g_rt_game_info->can_save_load || g_rt_game_info->can_save_load();
}

const char* title_identity() {
    return (g_rt_game_info && g_rt_game_info->state_identity) ? g_rt_game_info->state_identity()
                                                              : nullptr;
}

// These go through memcpy because the fields can stand at unaligned addresses, such as right
// behind a payload of odd length. The bytes keep the host's own order.
void put_u32(u8* p, u32 v) { std::memcpy(p, &v, 4); }
void put_u64(u8* p, u64 v) { std::memcpy(p, &v, 8); }
u32 get_u32(const u8* p) {
    u32 v;
    std::memcpy(&v, p, 4);
    return v;
}
u64 get_u64(const u8* p) {
    u64 v;
    std::memcpy(&v, p, 8);
    return v;
}

// The MSU-1 block rides behind the body with its length and this tag, found from the end:
// states of sessions without the device keep their old form, and older readers skip it.
constexpr u8 kMsu1Tag[8] = {'K', 'V', 'M', 'S', 'U', '1', 0, 1};
// Four bytes of length and eight of tag. The length does not count the footer itself.
constexpr u64 kMsu1Footer = 12;

// The length is taken from how far the stream moved, so it is known only after the block is
// written. That is why it stands behind the data and the reader starts from the end.
void write_msu1_block(StateStream* s) {
    if (!msu1_active()) return;
    const u64 start = s->position;
    msu1_serialize(s, false);
    u32 length = u32(s->position - start);
    state_value(s, length);
    state_bytes(s, const_cast<u8*>(kMsu1Tag), sizeof kMsu1Tag);
}

// Takes the MSU-1 block off the end of a body; false when there is none.
bool split_msu1_block(const u8* body, u64* body_length, const u8** block, u64* block_length) {
    // With a body of 1000 bytes and a stored length of 100, the block starts at 1000 - 12 - 100 =
    // 888 and the body shrinks to 888. When the result is false, none of the three outputs has
    // been changed.
    const u64 n = *body_length;
    if (n < kMsu1Footer || std::memcmp(body + n - 8, kMsu1Tag, 8) != 0) return false;
    const u64 length = get_u32(body + n - kMsu1Footer);
    // The test above guarantees n >= 12, so this subtraction cannot wrap. A length that does not
    // fit means the tag is taken for ordinary body bytes.
    if (length > n - kMsu1Footer) return false;
    *block_length = length;
    *body_length = n - kMsu1Footer - length;
    *block = body + *body_length;
    return true;
}

// The header and the body, into a stream standing where the state begins.
void write_state_body(StateStream* s) {
    u8 header[8];
    std::memcpy(header, state_magic(), 4);
    put_u32(header + 4, STATE_VERSION);
    state_bytes(s, header, sizeof header);
    // Held until the function returns, so the version, the machine body, the title's data and the
    // MSU-1 block all belong to one moment.
    MachineLockGuard lock;
    rt_set_state_version(STATE_VERSION);
    bus_sync_state(g_machine, s);
    if (g_rt_game_info && g_rt_game_info->write_state) g_rt_game_info->write_state(s);
    write_msu1_block(s);
}

// The machine body and then the title's extra state, as the writer put them.  The trial
// pass runs it with a checking stream, so a state that is short anywhere, the title's part
// included, is refused before any of it reaches the machine.
void read_state_body(StateStream* s, u32 version, u64 body_length) {
    bus_sync_state(g_machine, s);
    // Version 10 lacks the pipeline state; it is derived from the per-sample state.
    SDsp* dsp = g_machine->apu ? g_machine->apu->dsp : nullptr;
    // Only the pass that really writes to the machine may rebuild the clock state; the trial pass
    // must leave the DSP as it is.
    if (state_commits(s) && version == 10 && dsp) dsp_rebuild_clock_state(dsp);
    // body_length no longer includes the MSU-1 block. A body that ends with the machine part
    // therefore has no title data, and the hook is not called.
    if (!s->error && version > 4 && g_rt_game_info && g_rt_game_info->read_state &&
        s->position < body_length)
        g_rt_game_info->read_state(s, version);
}

} // namespace

// At most 31 characters, so that the 32-byte field keeps at least one zero at its end. An empty
// identity is refused like a missing one.
bool state_guard_identity_fits(const char* identity) {
    if (!identity) return false;
    const size_t n = std::strlen(identity);
    return n >= 1 && n <= 31;
}

// Adds the envelope around a payload that already stands at buffer + 48; nothing is moved. With a
// null buffer it only reports the size needed, and 0 means failure. A payload of 1000 bytes gives
// a size of 1052 with the CRC at 1048.
u64 state_guard_wrap(u8* buffer, u64 capacity, u64 payload_length, const char* identity) {
    if (!state_guard_identity_fits(identity)) return 0;
    const u64 size = payload_length + kGuardOverhead;
    if (!buffer) return size;
    if (capacity < size) return 0;
    std::memcpy(buffer, kGuardMagic, 8);
    put_u64(buffer + 8, payload_length);
    std::memset(buffer + 16, 0, 32);
    std::memcpy(buffer + 16, identity, std::strlen(identity));
    // Computed last, because it covers the header fields as well as the payload.
    put_u32(buffer + kGuardHeader + payload_length,
            crc32_compute(buffer, kGuardHeader + payload_length));
    return size;
}

// On success the payload points into data, so it lives no longer than that buffer. Wrapped bytes
// are also refused when the title has no identity, since a null identity never fits.
bool state_guard_unwrap(const u8* data, u64 length, const char* identity, const u8** payload,
                        u64* payload_length) {
    const bool guarded = length >= 8 && std::memcmp(data, kGuardMagic, 8) == 0;
    if (!guarded) {
        if (identity) return false; // the title expects its own states only
        *payload = data;
        *payload_length = length;
        return true;
    }
    // Fewer than 52 bytes cannot hold an empty payload, and the subtraction below would wrap.
    if (!state_guard_identity_fits(identity) || length <= 51) return false;
    const u64 inner = get_u64(data + 8);
    if (inner != length - kGuardOverhead) return false;
    char expected[32] = {};
    std::memcpy(expected, identity, std::strlen(identity));
    // All 32 bytes count, padding included, so "AB" does not match a state made for "ABC".
    if (std::memcmp(data + 16, expected, 32) != 0) return false;
    if (get_u32(data + length - 4) != crc32_compute(data, length - 4)) return false;
    *payload = data + kGuardHeader;
    *payload_length = inner;
    return true;
}

// Returns the bytes used, or 0 on failure. A null buffer makes it a measuring run: the same writer
// goes through, and only the stream position matters.
u64 rt_save_state(u8* buffer, u64 capacity) {
    if (!g_machine || !title_allows_states()) return 0;
    const char* identity = title_identity();
    if (identity && !state_guard_identity_fits(identity)) return 0;
    const u64 offset = identity ? kGuardHeader : 0;
    StateStream s = buffer ? state_stream_memory(buffer, capacity, true)
                           : state_stream_memory(nullptr, 0, true);
    // Leaves room for the wrapper's header, so the payload is written straight to its final place.
    s.position = offset;
    write_state_body(&s);
    if (s.error) return 0;
    const u64 length = s.position - offset;
    if (!identity) return length;
    return state_guard_wrap(buffer, capacity, length, identity);
}

namespace {
// Snapshot restores keep the sound already made: the ring survives the load.
bool g_keep_ring = false;
} // namespace

bool rt_load_state(const u8* data, u64 length) {
    if (!data || length > kStateMaxSize || !g_machine || !title_allows_states()) return false;
    const u8* payload = nullptr;
    u64 payload_length = 0;
    if (!state_guard_unwrap(data, length, title_identity(), &payload, &payload_length))
        return false;
    // The length test also keeps payload_length - 8 below from wrapping.
    if (payload_length < 8 || std::memcmp(payload, state_magic(), 4) != 0) return false;
    const u32 version = get_u32(payload + 4);
    const u32 minimum = g_rt_game_info ? g_rt_game_info->min_state_version : 0;
    if ((version != 10 && version != 11) || version < minimum) return false;
    // The title's check sees the whole payload, with the header and the MSU-1 block still in it,
    // before anything is changed.
    if (g_rt_game_info && g_rt_game_info->validate_state &&
        !g_rt_game_info->validate_state(payload, payload_length))
        return false;

    const u8* body = payload + 8;
    u64 body_length = payload_length - 8;
    const u8* msu1_block = nullptr;
    u64 msu1_length = 0;
    const bool has_msu1 = split_msu1_block(body, &body_length, &msu1_block, &msu1_length);
    bool loaded = false;
    {
        // One lock spans the trial and the real pass, so the state is applied to the same machine
        // it was checked against.
        MachineLockGuard lock;
        const u32 previous_version = rt_state_version();
        rt_set_state_version(version);
        StateStream check = state_stream_checking(body, body_length);
        read_state_body(&check, version, body_length);
        // The block must be consumed to its last byte. If the device is not active, the block is
        // left unread and does not make the load fail.
        if (has_msu1 && msu1_active()) {
            StateStream msu1_check = state_stream_checking(msu1_block, msu1_length);
            msu1_serialize(&msu1_check, false);
            check.error |= msu1_check.error || msu1_check.position != msu1_length;
        }
        if (check.error) {
            // The trial changed the global version, so a refusal puts the old one back.
            rt_set_state_version(previous_version);
            return false;
        }
        SDsp* dsp = g_machine->apu ? g_machine->apu->dsp : nullptr;
        std::unique_ptr<DspRingSnapshot> ring;
        // The coming pass overwrites the DSP, so the ring is copied aside first and put back
        // afterwards, whether or not the pass succeeded.
        if (g_keep_ring && dsp) {
            ring = std::make_unique<DspRingSnapshot>();
            dsp_ring_save(dsp, ring.get());
        }
        StateStream s = state_stream_memory(const_cast<u8*>(body), body_length, false);
        read_state_body(&s, version, body_length);
        if (ring)
            dsp_ring_restore(dsp, ring.get());
        else if (!s.error)
            rt_audio_reset_resampler();
        loaded = !s.error;
        if (loaded && msu1_active()) {
            if (has_msu1) {
                StateStream msu1 =
                    state_stream_memory(const_cast<u8*>(msu1_block), msu1_length, false);
                msu1_serialize(&msu1, g_keep_ring);
            } else {
                // The state came from a session without the device, so the device is reset instead
                // of keeping what it held before the load.
                msu1_reset();
            }
        }
    }
    if (!loaded) return false;
    // The machine's clock follows the CPU's master count, so both go on from the same time.
    g_machine->master_clock = g_cpu.master_cycles;
    // A snapshot skips this: it brings its own raster block, which rt_snapshot_restore loads
    // afterwards.
    if (!g_keep_ring) {
        rt_pcm_stop_all();
        ppu_raster_reset();
    }
    if (g_ppu) ppu_after_state_load(g_ppu);
    if (g_rt_game_info && g_rt_game_info->after_load) g_rt_game_info->after_load(version);
    rt_bump_state_epoch();
    return true;
}

bool rt_save_state_file(const char* path) {
    if (!path || !title_allows_states()) return false;
    // The state is built whole in memory and then put in place the safe way, so a failed
    // save never destroys the state already in the file.
    const u64 size = rt_save_state(nullptr, 0);
    if (size == 0) return false;
    std::vector<u8> buffer(size);
    // The writer runs a second time, and its own count decides how many bytes go to the file.
    const u64 written = rt_save_state(buffer.data(), buffer.size());
    if (written == 0) {
        std::printf("Save write error: %s\n", path);
        return false;
    }
    return atomic_file_write(path, buffer.data(), written);
}

bool rt_load_state_file(const char* path) {
    if (!path || !title_allows_states()) return false;
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    // The size limit is tested before the buffer is allocated. A failed seek or ftell leaves -1
    // and ends here too.
    if (size < 1 || u64(size) > kStateMaxSize || std::fseek(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        return false;
    }
    std::vector<u8> data(static_cast<size_t>(size));
    const bool read_all = std::fread(data.data(), 1, data.size(), f) == data.size();
    // fclose comes first in the condition, so the file is closed even after a short read.
    if (std::fclose(f) != 0 || !read_all) return false;
    return rt_load_state(data.data(), data.size());
}

// The name comes from the title's prefix, else its id, else neither. For slot 3, a prefix "abc"
// gives abc3.sav, an id "abc" gives abc_save3.sav, and with neither it is save3.sav.
bool rt_slot_path(int slot, char* out, u64 size) {
    const char* prefix = g_rt_game_info ? g_rt_game_info->save_prefix : nullptr;
    const char* id = g_rt_game_info ? g_rt_game_info->id : nullptr;
    const bool quick = slot == kQuickSlot;
    const char* folder =
        (quick && g_quick_save_dir && *g_quick_save_dir) ? g_quick_save_dir : g_save_dir;
    int n;
    if (prefix && *prefix) {
        if (quick)
            n = std::snprintf(out, size, "%s/%squick.sav", folder, prefix);
        else
            n = std::snprintf(out, size, "%s/%s%d.sav", folder, prefix, slot);
    } else if (id && *id) {
        if (quick)
            n = std::snprintf(out, size, "%s/%s_quick.sav", folder, id);
        else
            n = std::snprintf(out, size, "%s/%s_save%d.sav", folder, id, slot);
    } else {
        if (quick)
            n = std::snprintf(out, size, "%s/quick.sav", folder);
        else
            n = std::snprintf(out, size, "%s/save%d.sav", folder, slot);
    }
    // A cut path would name another file: none at all instead.
    if (n >= 0 && u64(n) < size) return true;
    // With size 0 there is no byte to write even the terminator to.
    if (size > 0) out[0] = '\0';
    return false;
}

bool rt_slot_path_for(int slot, bool saving, char* out, u64 size) {
    if (rt_slot_path(slot, out, size)) return true;
    std::printf("*** %s slot %d refused: its path in \"%s\" is longer than %llu characters\n",
                saving ? "Saving" : "Loading", slot,
                slot == kQuickSlot && *g_quick_save_dir ? g_quick_save_dir : g_save_dir,
                (unsigned long long)(size - 1));
    breadcrumb_log("savestate %s refused: path too long", saving ? "save" : "load");
    return false;
}

bool rt_slot_save_load(int mode, int slot) {
    // Runs for loads as well, and before the path is built.
    rt_make_save_dirs();
    const bool saving = mode == 1;
    char path[kSlotPathSize];
    if (!rt_slot_path_for(slot, saving, path, sizeof path)) return false;
    std::printf("*** %s slot %d: %s\n", saving ? "Saving" : "Loading", slot, path);
    breadcrumb_log("savestate %s: %s", saving ? "save" : "load", path);
    const bool ok = saving ? rt_save_state_file(path) : rt_load_state_file(path);
    if (!ok) {
        std::printf("*** %s slot %d failed: %s\n", saving ? "Saving" : "Loading", slot, path);
        breadcrumb_log("savestate %s failed: %s", saving ? "save" : "load", path);
    }
    return ok;
}

u64 rt_snapshot_size() {
    const u64 extra = (g_rt_game_info && g_rt_game_info->snapshot_extra_size)
                          ? g_rt_game_info->snapshot_extra_size()
                          : 0;
    const u64 host = rt_host_extra_size();
    const u64 base = kSnapshotBaseSize;
    // Saturates instead of wrapping. The second comparison is reached only when base + extra fits,
    // so its own subtraction cannot wrap.
    if (extra > ~u64(0) - base || host > ~u64(0) - base - extra) return ~u64(0);
    return base + extra + host;
}

// Order in the buffer: state, title data, its length, raster block, its length, host block. Each
// length stands behind its data because the reader walks back from the end.
u64 rt_snapshot_save(u8* buffer, u64 capacity) {
    if (!buffer || !g_machine) return 0;
    const u64 state = rt_save_state(buffer, capacity);
    if (state == 0 || capacity - state < kHostBlockSize + 4) return 0;
    u64 at = state;
    u32 extra = 0;
    if (g_rt_game_info && g_rt_game_info->snapshot_extra_write) {
        const u64 e =
            g_rt_game_info->snapshot_extra_write(buffer + at, capacity - at - (kHostBlockSize + 4));
        // A title with the hook must write something: 0 means failure here, while a title without
        // the hook stores a length of 0.
        if (e == 0 || e > 0xFFFFFFFFu) return 0;
        extra = u32(e);
    }
    at += extra;
    std::memcpy(buffer + at, &extra, 4);
    at += 4;
    // Also keeps the subtraction in the raster call below from wrapping.
    if (capacity - at < kSnapshotTailRoom) return 0;
    const u64 raster = ppu_raster_save_block(
        buffer + at, std::min<u64>(kRasterBlockMax, capacity - at - kHostBlockSize - 4));
    if (raster == 0) return 0;
    at += raster;
    const u32 raster32 = u32(raster);
    std::memcpy(buffer + at, &raster32, 4);
    at += 4;
    auto block = std::make_unique<HostStateBlock>();
    {
        MachineLockGuard lock;
        rt_host_block_build(block.get());
    }
    std::memcpy(buffer + at, block->bytes, kHostBlockSize);
    return at + kHostBlockSize;
}

bool rt_snapshot_restore(const u8* data, u64 length) {
    // Ensures that at, once the host block and the raster length are taken off, is above 4, so at
    // - 4 below stays positive.
    if (!data || !g_machine || length <= kHostBlockSize + 8) return false;
    auto block = std::make_unique<HostStateBlock>();
    std::memcpy(block->bytes, data + length - kHostBlockSize, kHostBlockSize);
    u32 version = 0;
    std::memcpy(&version, block->bytes + 4, 4);
    if (std::memcmp(block->bytes, "KVHB", 4) != 0 || version != kHostBlockVersion) return false;
    // With a state of 1000 bytes, 20 of title data and 300 of raster, at goes from 1324 to 1024,
    // then 1020, then 1000, which is the length handed to rt_load_state.
    u64 at = length - kHostBlockSize - 4;
    u32 raster = 0, extra = 0;
    std::memcpy(&raster, data + at, 4);
    if (raster > at - 4) return false;
    at -= raster;
    const u8* raster_block = data + at;
    at -= 4;
    std::memcpy(&extra, data + at, 4);
    if (extra > at) return false;
    at -= extra;
    const u8* extra_block = data + at;
    const u64 epoch = rt_state_epoch();
    // Set only around this call, so ordinary loads still reset the sound and the raster.
    g_keep_ring = true;
    const bool loaded = rt_load_state(data, at);
    g_keep_ring = false;
    // A snapshot is not a load of its own: holders of cached machine data keep theirs.
    rt_set_state_epoch(epoch);
    if (!loaded || !ppu_raster_load_block(raster_block, raster)) return false;
    if (extra > 0 && (!g_rt_game_info || !g_rt_game_info->snapshot_extra_read ||
                      !g_rt_game_info->snapshot_extra_read(extra_block, extra)))
        return false;
    // Applied last, after the state, the raster block and the title's data have all been accepted.
    rt_host_block_apply(block.get());
    return true;
}
