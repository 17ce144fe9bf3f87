// The 65816 interpreter core.  It knows nothing of the console: its owner (the interpreter
// bridge for the main CPU, the SA-1 for its own processor) reaches memory through the
// callbacks, raises the interrupt lines and turns the returned CPU cycles into time.
#pragma once

#include <cstddef>
#include <cstdint>

// read8 and write8 must be set before the core runs; the 16-bit hooks may stay null.
struct Cpu65816 {
    void* context; // handed back to every callback
    uint8_t (*read8)(void* context, uint32_t address24);
    void (*write8)(void* context, uint32_t address24, uint8_t value);
    // Optional 16-bit hooks: true = handled (*value holds the word, or no byte writes
    // follow).  Null or false falls back to byte accesses.
    bool (*read16)(void* context, uint32_t address24, uint32_t next_address24, uint16_t* value);
    bool (*write16)(void* context, uint32_t address24, uint32_t next_address24, uint16_t value,
                    bool read_modify_write);

    uint16_t A, X, Y, S, PC, D; // A keeps its high byte in 8-bit mode
    uint8_t PB, DB;
    // Status flags as separate bytes, 0 or 1.
    uint8_t flag_c, flag_z, flag_v, flag_n, flag_i, flag_d, flag_x, flag_m, flag_e;

    uint8_t irq_line;    // set by the owner; cleared when the IRQ is taken
    uint8_t nmi_pending; // set by the owner; cleared when the NMI is taken
    uint8_t waiting;     // WAI executed
    uint8_t stopped;     // STP executed
    uint8_t brk_warning; // print the BRK message (the owner chooses)
    uint8_t cycles;      // CPU cycles of the instruction in progress

    // Set by the owner when this core is the console's main CPU: enables the title's own
    // rule for PEA #$C2AE, which must never reach other processors such as the SA-1.
    uint8_t main_cpu;
};

// A = X = Y = 0, S = $0100, D = 0, PB = DB = 0, emulation mode with M = X = I = 1, lines
// and WAI/STP cleared, PC from the reset vector.  Callbacks, context, BRK warning and
// main_cpu stay as the owner set them.
void cpu65816_reset(Cpu65816* cpu);

// Runs one instruction, or enters a pending interrupt, and returns its CPU cycles.  A
// stopped core, or a waiting one without a pending line, returns 1.
uint32_t cpu65816_step(Cpu65816* cpu);

// The rest of cpu65816_step once its owner has read the opcode at PB:PC itself (through
// read8, so the fetch is one bus access), for an owner that looks at the opcode before it
// runs.  Only for a core that neither waits nor stopped and has no line pending.
uint32_t cpu65816_step_fetched(Cpu65816* cpu, uint8_t opcode);
// Interrupt entry (NMI when irq is false).  The caller has set cycles to the entry's base.
void cpu65816_interrupt(Cpu65816* cpu, bool irq);

// Executes one instruction whose opcode byte has been fetched (PC already past it); sets
// cycles to the instruction's count.
void cpu65816_execute(Cpu65816* cpu, uint8_t opcode);

// The saved registers, flags and lines: A, X, Y, S, PC, D (u16 little-endian each), then
// PB, DB, C, Z, V, N, I, D, X, M, E, IRQ line, NMI pending, waiting, stopped, BRK warning.
inline constexpr size_t CPU65816_STATE_SIZE = 28;

// Saves the block (load = false) or loads it (load = true).  A load checks the block
// first and leaves the core untouched when a flag or line byte is not 0 or 1.
bool cpu65816_sync_state(Cpu65816* cpu, uint8_t block[CPU65816_STATE_SIZE], bool load);

// Unpacks P (N V M X D I Z C from bit 7 down).  In emulation mode M = X = 1 and S stays in
// page 1; with E or the new X set, the high bytes of X and Y become 0.
void cpu65816_set_p(Cpu65816* cpu, uint8_t p);

// Z and N from the low byte (eight_bit) or the whole word.
void cpu65816_set_zn(Cpu65816* cpu, uint16_t value, bool eight_bit);

// No effect on a null core.
void cpu65816_set_brk_warning(Cpu65816* cpu, bool on);

// Process-wide totals over every core: instructions run by cpu65816_step and the sum of
// their cycles (interrupt entries are not counted).
uint64_t cpu65816_insn_total();
uint64_t cpu65816_cycle_total();

// PB << 16 | PC of the last opcode any core fetched.
extern uint32_t g_interp_last_opcode_pc;

// Monotonic clock in nanoseconds; 0 when the clock cannot be read.
uint64_t rt_clock_ns();
