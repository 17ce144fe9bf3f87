// Wait-loop shortcuts of the interpreter bridge.  Guest code spends much of its time polling
// a flag, HVBJOY or the pads until an interrupt or the beam changes something; these checks
// run before each interpreted instruction and either end the bridge run with a resume point
// for the scheduler or skip the loop's time in one step.
#pragma once

#include "runtime/types.h"

struct InterpRun;

// The interpreter core's registers, in the core's own order (A X Y S PC D PB DB and the nine
// flags), so a record is taken and compared as one block.
struct WaitSpinRegs {
    u16 a, x, y, s, pc, d;
    u8 pb, db;
    u8 c, z, v, n, i, dflag, xflag, m, e;
};

// One state seen by spin detection.  The PC is the step's (regs.pc is its low half).
struct WaitSpinRecord {
    u32 pc;
    WaitSpinRegs regs;
    u64 writes, volatile_reads, volatile_reads_outside_poll, non_rom_reads;
    u32 step;
    u32 repeats;
    u32 poll_repeats;
};

// One loop head seen by the poll gate (step 0 = empty).
struct WaitGateRecord {
    u32 pc;
    u16 a, x, y, s, d;
    u8 db;
    u8 c, z, v, n, i, dflag, m, xflag, e;
    u64 writes, non_rom_reads;
    u32 step;
};

// Per-run working tables, cleared when a bridge run starts.
struct WaitLoopTables {
    WaitSpinRecord spin[64]; // slot = step & 63
    // Bit s of list k: slot s holds a record whose quick key is k.  Empty slots carry key 64,
    // a list that is never read, so a slot is moved between lists without a test.
    u64 key_slots[65];
    u8 slot_key[64];
    WaitGateRecord gate[4];
    u32 gate_next; // round-robin victim
};

void wait_loops_clear(WaitLoopTables* tables);

// Each check returns -1 to let the step go on, or the bridge run's result when it ended the
// run.  Scheduler mode runs the first three, in this order, before every instruction.
// wait_loops_d9 returns kWaitMovedOn when it ran the loop and left it: the PC has moved past it.
constexpr i32 kWaitMovedOn = -2;
i32 wait_loops_d9(InterpRun* run);
i32 wait_loops_vblank(InterpRun* run);
i32 wait_loops_spin(InterpRun* run);
// Yield mode, and plain runs nested inside a yield-mode entry.
i32 wait_loops_poll_gate(InterpRun* run);

bool wait_loops_poll_gate_on();
