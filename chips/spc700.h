// The sound unit's processor.  It runs one whole instruction per step and reports its
// clocks; every bus access carries its cycle index within the instruction, so the APU can
// time port, timer and S-DSP accesses although the instruction runs at once.
#pragma once

#include "runtime/types.h"

struct Apu;
struct StateStream;

struct Spc700 {
    Apu* bus;
    u8 a, x, y, sp;
    u16 pc;
    // PSW, one byte each (0 or 1); flag_p selects direct page $01xx.
    u8 flag_c, flag_z, flag_v, flag_n, flag_i, flag_h, flag_p, flag_b;
    u8 halted; // SLEEP or STOP; only a reset or a loaded state clears it
    u8 cycles; // of the running instruction, a taken branch's 2 included
    u8 access_count;
    u8 reserved;
    u16 instr_pc;
    u8 opcode;
    u8 access_index; // cycle index of the latest access
    // Look-ahead: the instruction is run without effects to find its port accesses.
    u8 lookahead;
    i8 la_last_port_read;
    u8 la_port_writes[4]; // cycles of the instruction's port writes
    u8 la_port_write_count;
    // Wait states of the TEST register: extra clocks per RAM cycle and per cycle that
    // reaches $F0-$FF or the boot ROM, and those the running instruction has taken so far.
    u8 wait_ram, wait_io;
    u8 waited;
};

// Instruction trace for the halt dump (KORVATH_SPC_TRACE).
struct SpcTraceRing {
    u16 pc[65536];
    u8 opcode[65536];
    u16 position;
    u32 count; // stops at 65536
};
extern SpcTraceRing spc_trace_ring;

// Registers and flags 0, PC from the reset vector at $FFFE.
void spc_reset(Spc700* spc);
// Runs one instruction and returns its clocks; a halted core costs 1 per step.
u8 spc_step(Spc700* spc);
// The cycle of the next instruction's last CPU-port access, or -1 when it has none.
// Nothing of the APU changes.
int spc_peek_port_access(Spc700* spc);
void spc_execute(Spc700* spc, u8 opcode);
void spc_serialize(Spc700* spc, StateStream* stream);

// Counted bus accesses.
u8 spc_read(Spc700* spc, u16 address);
void spc_write(Spc700* spc, u16 address, u8 value);
u16 spc_read_word(Spc700* spc, u16 address); // low byte first
void spc_push(Spc700* spc, u8 value);
void spc_push_word(Spc700* spc, u16 value); // high byte first
u16 spc_pop_word(Spc700* spc);              // low byte first

u8 spc_psw(const Spc700* spc);
void spc_set_psw(Spc700* spc, u8 psw);
