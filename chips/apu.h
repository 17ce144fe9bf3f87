// The sound unit: audio RAM, the SPC700-side registers $F0-$FF with the three timers, the
// queue that delivers CPU port writes at their APU time, and the clock loops that drive
// the SPC700 and the S-DSP.  Time is counted in SMP clocks; 32 make one output sample.
#pragma once

#include "runtime/types.h"

#include <cstddef>

struct Spc700;
struct SDsp;
struct StateStream;

constexpr u32 kApuQueueSize = 1024;

struct ApuTimer {
    u8 divider; // stage 1, counts down
    u8 counter; // stage 2
    u8 target;  // 0 means 256
    u8 output;  // 4 bits, read-and-clear at $FD-$FF
    u8 enable;
};

struct ApuPortQueueEntry {
    u64 time; // APU clock at which the value becomes visible
    u8 port;
    u8 value;
    u8 reserved[6];
};
static_assert(sizeof(ApuPortQueueEntry) == 16);

struct Apu {
    Spc700* core;
    SDsp* dsp;
    u8 aram[65536];
    u8 ipl_enabled; // $F1 bit 7: $FFC0-$FFFF read the boot ROM
    u8 dsp_address; // $F2
    u8 test_flipped; // TEST ($F0) xor its reset value $0A, so that 0 is the reset state
    u8 reserved0;
    u32 phase;    // free-running; phase & 31 is the sample phase
    u8 input[4];  // CPU-to-APU ports, read by the sound program at $F4-$F7
    u8 aux[2];    // $F8, $F9
    u8 output[4]; // APU-to-CPU ports, read by the CPU at $2140-$2143
    ApuTimer timer[3];
    u8 cycles_left; // clocks still owed to the running instruction
    u8 reserved1[6];
    ApuPortQueueEntry queue[kApuQueueSize];
    u32 queue_read, queue_write; // free-running
    u64 clock;                   // SMP clocks since reset
    // Frame-mode mapping of CPU-side APU time onto the APU clock.
    u64 base_cpu_time;
    u64 base_clock;
    u64 last_cpu_time;
    u64 latest_queued;
    u8 mapping_established;
    u8 run_until_armed;
    u8 stopped_at_port;
    u64 run_until_target;
    // Clocks of the running instruction already given to a unit by an access-time catch-up.
    u8 timer_catch_up[3];
    u8 dsp_catch_up;
    // Clocks the timers are behind while a run loop lets them lag; 0 between runs.
    u64 timer_lag;
    // Steps the S-DSP pipeline is behind in the same way; 0 between runs.
    u32 dsp_lag;
};
static_assert(offsetof(Apu, ipl_enabled) - offsetof(Apu, aram) == 65536 &&
                  offsetof(Apu, phase) - offsetof(Apu, aram) == 65540 &&
                  offsetof(Apu, timer) - offsetof(Apu, aram) == 65554 &&
                  offsetof(Apu, cycles_left) - offsetof(Apu, aram) == 65569 &&
                  offsetof(Apu, queue) - offsetof(Apu, aram) == 65576,
              "the save-state block is the RAM and the register bytes as they lie");

// The queue, its indices and the clocks they relate to, carried in the host block.
struct ApuPortQueueSnapshot {
    ApuPortQueueEntry queue[kApuQueueSize];
    u32 queue_read, queue_write;
    u64 clock;
    u64 base_cpu_time;
    u64 base_clock;
    u64 last_cpu_time;
    u64 latest_queued;
    u8 mapping_established;
    u8 reserved[7];
};
static_assert(sizeof(ApuPortQueueSnapshot) == 16440 &&
              offsetof(ApuPortQueueSnapshot, queue_read) == 16384 &&
              offsetof(ApuPortQueueSnapshot, clock) == 16392 &&
              offsetof(ApuPortQueueSnapshot, mapping_established) == 16432);

extern const u8 apu_ipl_rom[64];

// Ties the three parts together: the core's bus, the APU's core and S-DSP, the S-DSP's RAM.
void apu_connect(Apu* apu, Spc700* core, SDsp* dsp);

void apu_reset(Apu* apu);
// Exactly one SMP clock.
void apu_step_clock(Apu* apu);
// A number of clocks in batches.
void apu_run_clocks(Apu* apu, u32 clocks);
// Runs until the clock passes target; false when the budget ran out first.  Stops early
// (true, stopped_at_port set) before an instruction whose port access lies beyond target.
bool apu_run_until(Apu* apu, u64 target, u32 budget);
// Frame mode: runs to the APU clock that a CPU-side APU time maps onto.
bool apu_run_to_cpu_time(Apu* apu, u64 cpu_time, u32 budget);
// The clock that run would aim for; false while no mapping is established or when the time
// lies before the mapping's base (the run then does nothing).
bool apu_cpu_time_target(const Apu* apu, u64 cpu_time, u64* target);

// False when the queue is full (nothing is dropped).
bool apu_port_queue_insert(Apu* apu, u8 port, u8 value, u64 time);
bool apu_port_queue_insert_mapped(Apu* apu, u8 port, u8 value, u64 cpu_time);
// Sets an input port at once, for when the CPU side has caught the APU up itself.
void apu_port_write_now(Apu* apu, u8 port, u8 value);
void apu_port_queue_save(const Apu* apu, ApuPortQueueSnapshot* out);
// False, with nothing changed, for a null pointer or a snapshot whose indices describe
// more entries than the queue holds.
bool apu_port_queue_restore(Apu* apu, const ApuPortQueueSnapshot* in);

void apu_serialize(Apu* apu, StateStream* stream);

// The SPC700 side of the bus.
u8 apu_io_read(Apu* apu, u16 address);
void apu_io_write(Apu* apu, u16 address, u8 value);

// Whether port and timer accesses are timed at their cycle within an instruction
// (KORVATH_SPC_ACCESS_CYCLES, read once).
bool apu_access_model();
