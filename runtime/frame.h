// The runtime's face towards the title and the host: the title's entry record, machine
// construction, reset and the frame runner.
#pragma once

#include "runtime/types.h"

#include <csetjmp>

struct CpuState;
struct Machine;
struct StateStream;

// The title's entries, one machine word each, in this order.  Any entry may be null.
struct GameInfo {
    const char* id;
    const void* reserved2;
    void (*run_frame)();
    void (*render_frame)();
    const void* reserved5;
    const char* save_prefix;
    void (*write_state)(StateStream* stream);
    bool (*read_state)(StateStream* stream, u32 version);
    void (*after_load)(u32 version);
    void (*restart)();
    void (*reset)();
    u32 coverage_default;
    u32 min_state_version;
    u64 (*snapshot_extra_size)();
    u64 (*snapshot_extra_write)(u8* buffer, u64 capacity);
    bool (*snapshot_extra_read)(const u8* data, u64 length);
    const char* (*state_identity)();
    bool (*validate_state)(const u8* state, u64 length);
    bool (*can_save_load)();
    bool (*input_filter)(u32* word);
    void (*end_frame)();
};
static_assert(sizeof(GameInfo) == 20 * sizeof(void*));

extern const GameInfo* g_rt_game_info;
extern u32 g_frame_counter;
extern std::jmp_buf g_rt_frame_jmp;
// Told of every finished frame (the frame dump sets it).
extern void (*g_frame_callback)(u32 frame, const u8* wram);
// The record rt_cpu_reset_regs writes; the machine construction points it at g_cpu.
extern CpuState* g_rt_cpu;

void rt_attach_game_info(const GameInfo* info);
// Builds the console from a loaded ROM image.  Null when the image names no board the
// machine can build ("[machine] ..." says why).  The shipped setup build stops here.
Machine* SnesInit(const u8* rom, u64 size);
void rt_reset(u32 flags); // bit 0 keeps save RAM
int rt_run_frame(u32 word);
void rt_set_pad(u32 seat, u16 buttons);
int rt_seat_count();
void rt_set_hidden_frame(bool hidden);
bool rt_hidden_frame();
bool rt_in_frame();
void rt_set_in_frame(bool in_frame);
u64 rt_state_epoch();
void rt_bump_state_epoch();
void rt_set_state_epoch(u64 epoch);
const char* rt_title_id();
u64 rt_cpu_cycles();
void rt_cpu_reset_regs();

void rt_dram_refresh_account();
void rt_dram_refresh_mark();
void rt_dram_refresh_get(u64* accumulated, u64* mark);
void rt_dram_refresh_set(u64 accumulated, u64 mark);
void rt_dram_refresh_forget(); // no account until the next mark, as at start-up

// A probe of the generated code: counts steps down and jumps back to its start at zero.
extern u32 g_probe_countdown;
extern std::jmp_buf* g_probe_jmp;
void rt_probe_step();
