// The bridge between recompiled and interpreted guest code.  It runs guest code from a
// 24-bit PC on the 65816 core over the CPU side, charges every instruction to the master
// clock, keeps the machine, the coprocessors and the APU in step, and hands calls whose
// target has a recompiled function to the generated code.  Three ways in: plain (until the
// code returns past its entry level), handler (until RTI) and scheduler (until a deadline,
// an IRQ, a WAI or a detected wait loop, leaving a resume PC).
#pragma once

#include "runtime/cpu65816.h"
#include "runtime/types.h"
#include "runtime/wait_loops.h"

#include <cstddef>
#include <cstdio>

struct CpuState;

// The bridge's share of a save state, "KVIB", little-endian.
struct InterpCacheEntry {
    u32 address;
    u8 value;
    u8 valid;
    u8 zero[2];
};
struct InterpBridgeBlock {
    u32 magic;
    u32 zero;
    u64 pending_master_cycles;
    u64 write_count;
    u64 volatile_read_count;
    u64 volatile_change_count;
    u64 access_master_sum;
    u32 access_count;
    u32 accounting_on;
    u32 resume_pc;
    u32 wai_stop;
    u64 deadline;
    InterpCacheEntry cache[64];
};
static_assert(sizeof(InterpBridgeBlock) == 584);
static_assert(offsetof(InterpBridgeBlock, resume_pc) == 56 &&
              offsetof(InterpBridgeBlock, deadline) == 64 &&
              offsetof(InterpBridgeBlock, cache) == 72);
constexpr u32 kInterpBridgeMagic = 0x4249564Bu; // "KVIB"

// Why the resume PC changed (the resume ring keeps the last 1024 changes).
enum InterpResumeReason : u8 {
    kResumeIrqPending = 0,
    kResumeDeadline = 1,
    kResumeD9Irq = 2,
    kResumeD9Deadline = 3,
    kResumeQuiescent = 4,
    kResumeStablePoll = 5,
    kResumeJoypadWait = 6,
    kResumeNestedHandoff = 7,
    kResumeYieldFlag = 8,
    kResumeWai = 9,
    kResumeDeadlineUnwind = 10,
    kResumeYieldUnwind = 11,
    kResumeYieldPrimitive = 12,
    kResumeStepCap = 13,
    kResumeExternal = 14,
    kResumeRollback = 15,
};

// The general entry.  yield_pc: 0 = plain (or handler when handler is set), -2 = scheduler,
// anything else = yield mode with the descriptor (the yield primitive's PC, its flag byte in
// bank $00 and the wanted value).  Result: 1 for an ordinary end (every scheduler yield
// included), 0 at the step cap or a contained bail, status + 2 when a nested plain run
// passes a recompiled function's status out.
i32 interp_enter(CpuState* cpu, u32 pc24, u16 exit_level, u32* out_pc, u32* out_resume,
                 i32 yield_pc, u16 yield_flag_address, u8 yield_value,
                 i32 restart_steps_after_calls, const u32* stop_pcs, i32 stop_count, i32 handler);
i32 interp_run_handler(CpuState* cpu, u32 pc24);
i32 interp_run_scheduled(CpuState* cpu, u32 pc24);

void interp_set_deadline(u64 master_time); // 0 = none
u64 interp_deadline();
u32 interp_resume_pc();
// The WAI-stop flag, cleared by the read.
u32 interp_take_wai();
// Forgets where the program was: resume PC, WAI stop and any armed unwind.
void interp_clear_resume();

void interp_state_save(InterpBridgeBlock* block);
void interp_state_apply(const InterpBridgeBlock* block);

// The diagnostic rings; a null stream is standard error.
void interp_dump_recent(i32 count, std::FILE* out);
void interp_dump_edges(i32 count, std::FILE* out);
void interp_dump_resume(i32 count, std::FILE* out);

// True while interpreted code runs (not during its calls into recompiled functions).
bool interp_bridge_running();
// Restored with a save state.
void interp_set_bridge_running(bool running);
// The cycle offset of the running instruction's latest I/O access at this address (address
// + 1: of the following byte); otherwise the fallback.
u32 interp_access_offset(u16 address, u32 fallback);
// CPU cycle of the running instruction's latest access, counted from its opcode fetch (0
// outside an instruction).
u32 interp_access_cycle();
// PC of the instruction being executed, 0 outside.
u32 interp_current_pc();

// The runtime hooks the bridge installs: the cycle hook and the flush hook.
void interp_add_pending(void* context, u64 master_cycles);
void interp_flush_pending(CpuState* cpu);

// The bus adapters the core runs on.
u8 interp_read8(CpuState* cpu, u32 address24);
bool interp_read16(CpuState* cpu, u32 address24, u32 next_address24, u16* value);
void interp_write8(CpuState* cpu, u32 address24, u8 value);
bool interp_write16(CpuState* cpu, u32 address24, u32 next_address24, u16 value,
                    bool read_modify_write);

bool interp_is_volatile_addr(u32 address24);
u64 interp_apu_flush_threshold();
void interp_flush_apu(CpuState* cpu);

// What the generated code may fill in; nothing in the runtime does.
// PCs whose polls the wait-loop shortcuts may fast-forward (compared on the low 23 bits).
extern u32 g_interp_poll_sites[8];
extern i32 g_interp_poll_site_count;
// Native replacements of single instructions: the handler gets the registers in CpuState
// and V and N as 0/$FF masks; true with *redirect set continues there without executing.
struct InterpNativePrimitive {
    u32 pc;
    bool (*handler)(CpuState* cpu, u32 pc24, u8 v_mask, u8 n_mask, u32* redirect);
};
extern const InterpNativePrimitive* g_interp_native_primitives;
extern i32 g_interp_native_primitive_count;
extern void (*g_interp_pre_instruction_hook)(u32 pc24, u8 m, u8 x);
extern void (*g_interp_pre_call_hook)(u32 target, u8 m, u8 x);
// Set by the generated code to make the next consumed unwind end at the scheduler.
extern u32 g_interp_deadline_unwind_request;
// Call targets that are always interpreted (sorted, compared on the low 23 bits).
extern const u32* g_interp_always_interpret;
extern i32 g_interp_always_interpret_count;

// --- shared with the wait-loop shortcuts ---

// Counters of interpreted bus traffic (process-wide).
struct InterpCounters {
    u64 pending;                     // master time not yet given to the APU
    u64 writes;                      // every interp_write8 and handled interp_write16
    u64 volatile_reads;              // reads of volatile addresses
    u64 volatile_reads_outside_poll; // the same, not at a poll site
    u64 volatile_changes;            // volatile reads that missed the last-read cache
    u64 non_rom_reads;               // reads neither of work RAM nor of cartridge ROM
};
extern InterpCounters g_interp_counters;

struct InterpCycleRecord {
    u64 master_cycles; // what the instruction cost
    u8 cycles;         // its CPU cycles
    u8 open_bus;       // the open-bus byte after it
};

struct InterpPathEntry {
    u32 pc;
    u8 opcode;
};

// One run of the loop: the core, the entry's arguments and the per-entry working tables.
struct InterpRun {
    CpuState* cpu;
    Cpu65816 core;
    u32 entry_pc;
    u16 exit_level;
    u32* out_pc;
    u32* out_resume;
    i32 yield_pc;
    u16 yield_flag;
    u8 yield_value;
    i32 restart_steps_after_calls;
    const u32* stop_pcs;
    i32 stop_count;
    bool handler, scheduler, yield_mode, plain;
    bool handler_frame_left;
    bool trace; // the "[ibr]" lines of this entry
    u32 pc24;   // PC of the step in progress
    u32 step;   // restarts on progress in scheduler mode
    u64 total_steps;
    u32 prev_pc;
    u8 prev_opcode;
    bool has_prev;
    u32 expected_next;
    InterpCycleRecord cycle_ring[64]; // slot = step & 63
    InterpPathEntry head[8];          // the first instructions of the run
    InterpPathEntry trace_ring[256];  // with KORVATH_INTERP_TRACE
    u32 trace_count;
    WaitLoopTables wait;
};

u32 interp_step_cap();
void interp_copy_regs_out(const Cpu65816* core, CpuState* cpu);
// Ends a run at pc for the scheduler: in scheduler and yield mode (flag not 0) the resume PC
// becomes pc; otherwise an unwind to pc is armed for the owning scheduler entry.
i32 interp_exit_to_scheduler(CpuState* cpu, const Cpu65816* core, u32 pc, u32 flag, u8 reason);
// Records a change of the resume PC to pc and makes it the resume PC.
void interp_set_resume(u32 pc, u8 reason, u16 s);
void interp_record_resume(u32 pc, u8 reason, u16 s);
// The step-cap end of a run: reports, leaves the resume PC (outside handler mode), returns 0.
i32 interp_bail(InterpRun* run);
// An ordinary end: registers back, APU flushed, result 1.
i32 interp_finish(InterpRun* run);
