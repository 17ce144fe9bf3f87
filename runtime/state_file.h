// Save states as files and buffers: the "KVSV" envelope around the machine body, the
// optional "KVGUARD" identity wrapper, and the numbered and quick slot files.
#pragma once

#include "runtime/types.h"

constexpr u64 kStateMaxSize = 16777216;

extern const char* g_quick_save_dir; // empty: the quick slot lives in the save folder

u64 rt_save_state(u8* buffer, u64 capacity);
bool rt_load_state(const u8* data, u64 length);
bool rt_save_state_file(const char* path);
bool rt_load_state_file(const char* path);

bool state_guard_identity_fits(const char* identity);
u64 state_guard_wrap(u8* buffer, u64 capacity, u64 payload_length, const char* identity);
bool state_guard_unwrap(const u8* data, u64 length, const char* identity, const u8** payload,
                        u64* payload_length);

// In-memory snapshots for run-ahead and rewind: the state, the title's extra data, the PPU
// raster block and the host block, each with its length behind it.
constexpr u64 kSnapshotBaseSize = 1280184;
constexpr u64 kRasterBlockMax = 212992;
constexpr u64 kSnapshotTailRoom = 231608; // the raster block, its length and the host block
u64 rt_snapshot_size();
u64 rt_snapshot_save(u8* buffer, u64 capacity);
bool rt_snapshot_restore(const u8* data, u64 length);

constexpr int kQuickSlot = 12;
constexpr u64 kSlotPathSize = 128; // a slot path has at most 127 characters
// The slot's file name; false, with out empty, when it needs more than size - 1 characters.
bool rt_slot_path(int slot, char* out, u64 size);
// The same for a save or load of the slot, saying on standard output why it is refused.
bool rt_slot_path_for(int slot, bool saving, char* out, u64 size);
// mode 1 saves, anything else loads.  False when the save or load failed (and says so).
bool rt_slot_save_load(int mode, int slot);
