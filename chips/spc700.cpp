/*
 * Interprets the sound processor's instruction set one whole instruction at a time and reports the
 * clocks used. spc_step fetches the opcode, loads its base clocks and calls spc_execute, where
 * operand fetchers resolve an address and an operation then works on it. Instruction accesses pass
 * through spc_read and spc_write, which number them with access_count and look up their cycle in
 * kAccessCycles, so the order of accesses in the code must match that table. spc_peek_port_access
 * runs the same code with lookahead set, then restores the core. The bus pointer must be set
 * before spc_reset.
 */
#include "chips/spc700.h"

#include "chips/apu.h"
#include "runtime/bus.h"
#include "runtime/env.h"
#include "runtime/save_state.h"

#include <cstdio>
#include <cstring>

SpcTraceRing spc_trace_ring;

namespace {

// Clocks per opcode: the instruction set's published counts but for EI and DI (see
// spc_execute).  A taken conditional branch adds 2 (BRA's 4 already includes it).
constexpr u8 kCycles[256] = {
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 5, 4, 5, 4, 6,  8, // 0x
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 6, 5, 2, 2, 4,  6, // 1x
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 5, 4, 5, 4, 5,  4, // 2x
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 6, 5, 2, 2, 3,  8, // 3x
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 4, 4, 5, 4, 6,  6, // 4x
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 4, 5, 2, 2, 4,  3, // 5x
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 4, 4, 5, 4, 5,  5, // 6x
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 5, 5, 2, 2, 3,  6, // 7x
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 5, 4, 5, 2, 4,  5, // 8x
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 5, 5, 2, 2, 12, 5, // 9x
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 4, 4, 5, 2, 4,  4, // Ax
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 5, 5, 2, 2, 3,  4, // Bx
    2, 8, 4, 5, 4, 5, 4, 7, 2, 5, 6, 4, 5, 2, 4,  9, // Cx
    2, 8, 4, 5, 5, 6, 6, 7, 4, 5, 5, 5, 2, 2, 6,  3, // Dx
    2, 8, 4, 5, 3, 4, 3, 6, 2, 4, 5, 3, 4, 3, 4,  3, // Ex
    2, 8, 4, 5, 4, 5, 5, 6, 3, 4, 5, 4, 2, 2, 4,  3, // Fx
};

// The environment is asked once, on the first call; a later change of the variable has no effect
// on a running process.
bool trace_on() {
    static const bool on = rt_env_set("KORVATH_SPC_TRACE");
    return on;
}

bool is_port(u16 address) { return address >= 0xF4 && address <= 0xF7; }

// The bus cycle of each counted access, by opcode: digit n is the cycle of the
// instruction's n-th access in the order this core makes them (the opcode fetch is 0).
// Idle cycles and the processor's dummy reads sit between them; the table is checked
// against the published cycle-by-cycle bus activity of every opcode (tools/spc700-vectors).
constexpr char kAccessCycles[256][7] = {
    "012345", "067345", "012345", "012445", "012345", "012345", "022345", "013455", // 00
    "012345", "013245", "012345", "012345", "012345", "022345", "012355", "023467", // 08
    "012345", "067345", "012345", "012445", "013345", "012445", "012445", "013455", // 10
    "021345", "023445", "012345", "013445", "012345", "012345", "012345", "012455", // 18
    "012345", "067345", "012345", "012445", "012345", "012345", "022345", "013455", // 20
    "012345", "013245", "012345", "012345", "012345", "022345", "012445", "012345", // 28
    "012345", "067345", "012345", "012445", "013345", "012445", "012445", "013455", // 30
    "021345", "023445", "012345", "013445", "012345", "012345", "012345", "012455", // 38
    "012345", "067345", "012345", "012445", "012345", "012345", "022345", "013455", // 40
    "012345", "013245", "012345", "012345", "012345", "022345", "012355", "013445", // 48
    "012345", "067345", "012345", "012445", "013345", "012445", "012445", "013455", // 50
    "021345", "023445", "012345", "013445", "012345", "012345", "012345", "012345", // 58
    "012345", "067345", "012345", "012445", "012345", "012345", "022345", "013455", // 60
    "012345", "013245", "012345", "012345", "012345", "022345", "012345", "034345", // 68
    "012345", "067345", "012345", "012445", "013345", "012445", "012445", "013455", // 70
    "021345", "023345", "012445", "013445", "012345", "012345", "012345", "034545", // 78
    "012345", "067345", "012345", "012445", "012345", "012345", "022345", "013455", // 80
    "012345", "013245", "012345", "012345", "012345", "012345", "032345", "021345", // 88
    "012345", "067345", "012345", "012445", "013345", "012445", "012445", "013455", // 90
    "021345", "023445", "012445", "013445", "012345", "012345", "012345", "012345", // 98
    "012345", "067345", "012345", "012445", "012345", "012345", "022345", "013455", // A0
    "012345", "013245", "012345", "012345", "012345", "012345", "032345", "032345", // A8
    "012345", "067345", "012345", "012445", "013345", "012445", "012445", "013455", // B0
    "021345", "023445", "012445", "013445", "012345", "012345", "012345", "022345", // B8
    "012345", "067345", "012345", "012445", "012345", "012345", "023345", "013456", // C0
    "012345", "012345", "012355", "012345", "012345", "012345", "032345", "012345", // C8
    "012345", "067345", "012345", "012445", "013445", "012455", "012455", "012356", // D0
    "012345", "013445", "012345", "013445", "012345", "012345", "013545", "012345", // D8
    "012345", "067345", "012345", "012445", "012345", "012345", "022345", "013455", // E0
    "012345", "012345", "012345", "012345", "012345", "012345", "032345", "012345", // E8
    "012345", "067345", "012345", "012445", "013345", "012445", "012445", "013455", // F0
    "012345", "013345", "013245", "013345", "012345", "012345", "012345", "012345", // F8
};

// The row's digits cover accesses 0 to 5; from 6 on the access number itself is the cycle, which
// also keeps the index off the string's terminator. Example: opcode $C7 has "013456", so its
// fourth access (n = 3), the pointer's high byte, falls on cycle 4.
u8 access_cycle(u8 opcode, u8 n) { return n < 6 ? u8(kAccessCycles[opcode][n] - '0') : n; }

// --- flags and ALU on values ---

void set_nz(Spc700* s, u8 v) {
    // The shift yields exactly 0 or 1. Flags must keep to those values because adc adds flag_c as
    // a number and spc_psw shifts the flags into place without masking.
    s->flag_n = v >> 7;
    s->flag_z = v == 0;
}

void set_nz16(Spc700* s, u16 v) {
    s->flag_n = v >> 15;
    s->flag_z = v == 0;
}

// V is set when both operands have the same sign and the result has the other; H is the carry out
// of bit 3. Example: $7F + $01 with C clear gives $80, so V = 1, H = 1, N = 1 and C = 0. The old
// carry enters the sum before flag_c is replaced.
u8 adc(Spc700* s, u8 a, u8 b) {
    const unsigned r = unsigned(a) + b + s->flag_c;
    s->flag_v = ((~(a ^ b) & (a ^ r)) >> 7) & 1;
    s->flag_h = ((a ^ b ^ r) >> 4) & 1;
    s->flag_c = r > 0xFF;
    set_nz(s, u8(r));
    return u8(r);
}

// Subtraction as a + ~b + C, so a set carry means "no borrow", on entry and on exit. Example: $10
// - $01 with C set is $10 + $FE + 1 = $10F: the result is $0F with C = 1, and H = 0 shows the
// borrow from the high nibble.
u8 sbc(Spc700* s, u8 a, u8 b) { return adc(s, a, u8(~b)); }

// Unlike sbc, this ignores the incoming carry and leaves V and H alone. C is the unsigned a >= b.
// The returned left operand gives it the same shape as the other binary operations.
u8 compare(Spc700* s, u8 a, u8 b) {
    s->flag_c = a >= b;
    set_nz(s, u8(a - b));
    return a;
}

u8 logic_or(Spc700* s, u8 a, u8 b) {
    set_nz(s, a | b);
    return a | b;
}
u8 logic_and(Spc700* s, u8 a, u8 b) {
    set_nz(s, a & b);
    return a & b;
}
u8 logic_eor(Spc700* s, u8 a, u8 b) {
    set_nz(s, a ^ b);
    return a ^ b;
}

u8 shift_asl(Spc700* s, u8 v) {
    s->flag_c = v >> 7;
    set_nz(s, u8(v << 1));
    return u8(v << 1);
}
u8 shift_lsr(Spc700* s, u8 v) {
    s->flag_c = v & 1;
    set_nz(s, v >> 1);
    return v >> 1;
}
u8 shift_rol(Spc700* s, u8 v) {
    // The old carry must be shifted in before the next line replaces it with the bit shifted out.
    const u8 r = u8(v << 1 | s->flag_c);
    s->flag_c = v >> 7;
    set_nz(s, r);
    return r;
}
u8 shift_ror(Spc700* s, u8 v) {
    const u8 r = u8(v >> 1 | s->flag_c << 7);
    s->flag_c = v & 1;
    set_nz(s, r);
    return r;
}
u8 load(Spc700* s, u8 v) {
    set_nz(s, v);
    return v;
}
// Increments and decrements wrap at 8 bits and touch N and Z alone, so a carry kept across a loop
// counter survives.
u8 step_inc(Spc700* s, u8 v) {
    set_nz(s, u8(v + 1));
    return u8(v + 1);
}
u8 step_dec(Spc700* s, u8 v) {
    set_nz(s, u8(v - 1));
    return u8(v - 1);
}

using BinaryOp = u8 (*)(Spc700*, u8, u8);
using UnaryOp = u8 (*)(Spc700*, u8);

// --- operand fetchers ---

u8 fetch(Spc700* s) { return spc_read(s, s->pc++); }

u16 dp_base(const Spc700* s) { return s->flag_p ? 0x100 : 0; }
// The offset is 8 bits wide, so OR-ing in the base cannot leave the page: with P set, offset $34
// is $0134.
u16 dp(const Spc700* s, u8 offset) { return u16(dp_base(s) | offset); }

u16 spc_fetch_dp(Spc700* s) { return dp(s, fetch(s)); }
// The indexed sum is cut to 8 bits before the page is added, so it wraps within the direct page:
// operand $F0 with X = $20 addresses offset $10, not $110.
u16 spc_fetch_dp_x(Spc700* s) { return dp(s, u8(fetch(s) + s->x)); }
u16 spc_fetch_dp_y(Spc700* s) { return dp(s, u8(fetch(s) + s->y)); }
u16 spc_fetch_abs(Spc700* s) {
    // The low byte is read in a statement of its own because C++ does not fix the order in which
    // the two sides of | are evaluated; two fetches in one expression could swap the bytes and
    // their cycle numbers.
    const u8 lo = fetch(s);
    return u16(lo | fetch(s) << 8);
}
// Absolute indexing carries into the high byte and wraps at 16 bits, in contrast to the
// direct-page forms.
u16 spc_fetch_abs_x(Spc700* s) { return u16(spc_fetch_abs(s) + s->x); }
u16 spc_fetch_abs_y(Spc700* s) { return u16(spc_fetch_abs(s) + s->y); }

// A pointer in the direct page, its two bytes read within the page.
u16 dp_pointer(Spc700* s, u8 offset) {
    // For offset $FF the high byte comes from offset $00 of the same page.
    const u8 lo = spc_read(s, dp(s, offset));
    return u16(lo | spc_read(s, dp(s, u8(offset + 1))) << 8);
}
// X is added to the operand before the pointer is read; in the Y form below, Y is added to the
// pointer after it is read, with a 16-bit wrap.
u16 spc_fetch_dp_x_ind(Spc700* s) { return dp_pointer(s, u8(fetch(s) + s->x)); }
u16 spc_fetch_dp_ind_y(Spc700* s) { return u16(dp_pointer(s, fetch(s)) + s->y); }

// 13-bit address and bit number of the memory-bit instructions.
struct BitOperand {
    u16 address;
    u8 bit;
};
BitOperand fetch_bit_operand(Spc700* s) {
    const u16 w = spc_fetch_abs(s);
    // The low 13 bits are the address and the top 3 the bit number: the operand $A123 means bit 5
    // of $0123.
    return {u16(w & 0x1FFF), u8(w >> 13)};
}

// --- shared operations on memory ---

void op_a(Spc700* s, BinaryOp op, u16 address) { s->a = op(s, s->a, spc_read(s, address)); }
// The source is read before the destination. Both may be registers whose reads have effects, and
// kAccessCycles numbers the accesses in this order, so the two reads must not be swapped.
void op_mem(Spc700* s, BinaryOp op, u16 dst, u16 src) {
    const u8 b = spc_read(s, src);
    const u8 r = op(s, spc_read(s, dst), b);
    spc_write(s, dst, r);
}
void op_rmw(Spc700* s, UnaryOp op, u16 address) {
    spc_write(s, address, op(s, spc_read(s, address)));
}

// These wrappers expect a resolved address. The caller's operand fetches run while the argument is
// evaluated, so they are counted before the data access made here.
void spc_op_adc(Spc700* s, u16 address) { op_a(s, adc, address); }
void spc_op_sbc(Spc700* s, u16 address) { op_a(s, sbc, address); }
void spc_op_and(Spc700* s, u16 address) { op_a(s, logic_and, address); }
void spc_op_or(Spc700* s, u16 address) { op_a(s, logic_or, address); }
void spc_op_eor(Spc700* s, u16 address) { op_a(s, logic_eor, address); }
void spc_op_cmp_a(Spc700* s, u16 address) { compare(s, s->a, spc_read(s, address)); }
void spc_op_cmp_x(Spc700* s, u16 address) { compare(s, s->x, spc_read(s, address)); }
void spc_op_cmp_y(Spc700* s, u16 address) { compare(s, s->y, spc_read(s, address)); }

void spc_op_adc_mem(Spc700* s, u16 dst, u16 src) { op_mem(s, adc, dst, src); }
void spc_op_sbc_mem(Spc700* s, u16 dst, u16 src) { op_mem(s, sbc, dst, src); }
void spc_op_and_mem(Spc700* s, u16 dst, u16 src) { op_mem(s, logic_and, dst, src); }
void spc_op_or_mem(Spc700* s, u16 dst, u16 src) { op_mem(s, logic_or, dst, src); }
void spc_op_eor_mem(Spc700* s, u16 dst, u16 src) { op_mem(s, logic_eor, dst, src); }
// Compares without writing back.
void spc_op_cmp_mem(Spc700* s, u16 dst, u16 src) {
    const u8 b = spc_read(s, src);
    compare(s, spc_read(s, dst), b);
}

void spc_op_asl_mem(Spc700* s, u16 address) { op_rmw(s, shift_asl, address); }
void spc_op_lsr_mem(Spc700* s, u16 address) { op_rmw(s, shift_lsr, address); }
void spc_op_rol_mem(Spc700* s, u16 address) { op_rmw(s, shift_rol, address); }
void spc_op_ror_mem(Spc700* s, u16 address) { op_rmw(s, shift_ror, address); }
void spc_op_inc_mem(Spc700* s, u16 address) { op_rmw(s, step_inc, address); }
void spc_op_dec_mem(Spc700* s, u16 address) { op_rmw(s, step_dec, address); }

// Stores read their target first, as the processor does: a timer output stored to is
// cleared by that read.
void store(Spc700* s, u16 address, u8 value) {
    // The read's value is dropped, but the access also uses up one digit of kAccessCycles. For $C4
    // (MOV dp,A) the read is cycle 2 and the write cycle 3; without the read the write would be
    // booked one cycle early.
    spc_read(s, address);
    spc_write(s, address, value);
}
void spc_op_store_a(Spc700* s, u16 address) { store(s, address, s->a); }
void spc_op_store_x(Spc700* s, u16 address) { store(s, address, s->x); }
void spc_op_store_y(Spc700* s, u16 address) { store(s, address, s->y); }

u8 pop(Spc700* s) {
    // sp names the next free byte, so it moves up before the read. It is 8 bits wide and wraps
    // from $FF to $00, which keeps the stack in page 1.
    ++s->sp;
    return spc_read(s, u16(0x100 | s->sp));
}

void branch(Spc700* s, bool taken) {
    // The displacement is fetched even when the branch is not taken, so that pc moves past it. It
    // counts from the following instruction: a branch at $0200 with displacement $FE leaves pc at
    // $0202 and then jumps back to $0200.
    const i8 offset = i8(fetch(s));
    if (!taken) return;
    s->pc = u16(s->pc + offset);
    s->cycles += 2;
}

u16 read_dp_word(Spc700* s, u16 address) {
    const u8 lo = spc_read(s, address);
    // Narrowing address + 1 to 8 bits drops the page, and dp() puts it back, so a word at offset
    // $FF takes its high byte from offset $00 of the same page.
    return u16(lo | spc_read(s, dp(s, u8(address + 1))) << 8);
}

// Word read-modify-write within the direct page: low byte out before the high byte in.
void step_word(Spc700* s, u16 address, int delta) {
    const u8 lo = spc_read(s, address);
    const u8 new_lo = u8(lo + delta);
    spc_write(s, address, new_lo);
    const u16 high_address = dp(s, u8(address + 1));
    // A delta of +1 or -1 is assumed: the low byte then carried if it became $00 and borrowed if
    // it became $FF. INCW on $12FF writes $00, sees the carry and writes $13. The high byte is
    // read and written even without a carry.
    const int carry = delta > 0 ? (new_lo == 0x00) : (new_lo == 0xFF);
    const u8 hi = u8(spc_read(s, high_address) + (carry ? delta : 0));
    spc_write(s, high_address, hi);
    set_nz16(s, u16(new_lo | hi << 8));
}

u16 ya(const Spc700* s) { return u16(s->y << 8 | s->a); }
void set_ya(Spc700* s, u16 v) {
    s->a = u8(v);
    s->y = u8(v >> 8);
}

// The carry flag is not an input here; subtraction supplies its own +1 to the complement. H is the
// carry out of bit 11: $0FFF + $0001 sets it, while $1000 - $0001 = $0FFF leaves H clear (a
// borrow) and C set (none).
void addw(Spc700* s, u16 w, bool subtract) {
    const u16 l = ya(s);
    const u16 r16 = subtract ? u16(~w) : w;
    const unsigned r = unsigned(l) + r16 + (subtract ? 1 : 0);
    s->flag_c = r > 0xFFFF;
    s->flag_v = ((~(l ^ r16) & (l ^ r)) >> 15) & 1;
    s->flag_h = ((l & 0xFFF) + (r16 & 0xFFF) + (subtract ? 1 : 0)) > 0xFFF;
    set_ya(s, u16(r));
    set_nz16(s, u16(r));
}

// DIV as this core defines it (see spc_execute).  V tells the quotient did not fit.
void divide(Spc700* s) {
    const u16 dividend = ya(s);
    // The remainder is about to replace Y, while H still needs its old low nibble. Example: YA =
    // $0203 and X = 2 give a quotient of $101, so A = $01, Y = $01, V = 1, and H = 1 because 2 >=
    // 2.
    const u8 old_y = s->y;
    unsigned quotient;
    if (s->x != 0) {
        quotient = dividend / s->x;
        s->y = u8(dividend % s->x);
    } else {
        quotient = 0xFFFF;
        // This must run before A is overwritten below. The $FFFF quotient then makes A = $FF and
        // sets V.
        s->y = s->a;
    }
    s->a = u8(quotient);
    s->flag_v = quotient > 0xFF;
    s->flag_h = (old_y & 15) >= (s->x & 15);
    set_nz(s, s->a);
}

// Expects the C and H left by the preceding addition. $45 + $38 gives $7D with both clear; the low
// nibble is above 9, so 6 is added and A becomes $83. The high digit is tested first, on the
// unadjusted value: $9A becomes $FA with C set, then $00. A carry that is already set stays set.
void decimal_adjust_add(Spc700* s) {
    if (s->flag_c || s->a > 0x99) {
        s->a = u8(s->a + 0x60);
        s->flag_c = 1;
    }
    if (s->flag_h || (s->a & 15) > 9) s->a = u8(s->a + 6);
    set_nz(s, s->a);
}

// The mirror image for subtraction, where a clear C or H means a borrow. $42 - $15 leaves $2D with
// C set and H clear, so only 6 is taken off and A becomes $27.
void decimal_adjust_subtract(Spc700* s) {
    if (!s->flag_c || s->a > 0x99) {
        s->a = u8(s->a - 0x60);
        s->flag_c = 0;
    }
    if (!s->flag_h || (s->a & 15) > 9) s->a = u8(s->a - 6);
    set_nz(s, s->a);
}

void call(Spc700* s, u16 target) {
    // The pushed pc is the next instruction's address, provided the caller has fetched all operand
    // bytes; resolving the target as an argument ensures that. RET loads the address back without
    // adjustment.
    spc_push_word(s, s->pc);
    s->pc = target;
}

// OR, AND, EOR, CMP, ADC and SBC share rows 0-B of columns 4-9, one pair of rows each.
struct AluRow {
    void (*to_a)(Spc700*, u16 address);
    void (*to_mem)(Spc700*, u16 dst, u16 src);
};
// Indexed by the top three opcode bits, so the order is fixed by the encoding. Six entries are
// enough because spc_execute sends only opcodes below $C0 here.
constexpr AluRow kAluRows[6] = {
    {spc_op_or, spc_op_or_mem},     {spc_op_and, spc_op_and_mem}, {spc_op_eor, spc_op_eor_mem},
    {spc_op_cmp_a, spc_op_cmp_mem}, {spc_op_adc, spc_op_adc_mem}, {spc_op_sbc, spc_op_sbc_mem},
};

void alu_group(Spc700* s, u8 op) {
    const AluRow& row = kAluRows[op >> 5];
    // Bit 4 picks the second addressing mode of each column. Opcode $95 gives row 4 (ADC), odd,
    // column 5: ADC A,!abs+X; $85 is the same without X.
    const bool odd = op & 0x10;
    switch (op & 0x0F) {
    case 0x4: row.to_a(s, odd ? spc_fetch_dp_x(s) : spc_fetch_dp(s)); break;
    case 0x5: row.to_a(s, odd ? spc_fetch_abs_x(s) : spc_fetch_abs(s)); break;
    case 0x6: row.to_a(s, odd ? spc_fetch_abs_y(s) : dp(s, s->x)); break;
    case 0x7: row.to_a(s, odd ? spc_fetch_dp_ind_y(s) : spc_fetch_dp_x_ind(s)); break;
    case 0x8:
        if (!odd) {
            // An immediate is handled as a memory operand at pc, so its read is counted and timed
            // like the others.
            row.to_a(s, s->pc++);
        } else {
            // dp,#imm: the destination operand is fetched before the immediate is read.
            const u16 imm = s->pc++;
            // The immediate byte comes first in the code, but here the destination operand is
            // fetched first. The table makes up for it: row $18 is "021345", which books the
            // destination fetch on cycle 2 and the immediate read on cycle 1.
            row.to_mem(s, spc_fetch_dp(s), imm);
        }
        break;
    case 0x9:
        if (!odd) {
            // The source operand precedes the destination in the code stream. Both are fetched
            // before the source is read, and the digits "013245" for $09 put that read on cycle 2,
            // between the two fetches.
            const u16 src = spc_fetch_dp(s);
            row.to_mem(s, spc_fetch_dp(s), src);
        } else {
            row.to_mem(s, dp(s, s->x), dp(s, s->y));
        }
        break;
    }
}

// The choice goes by address alone: $F0-$FF and $FFC0 upward take wait_io, the rest wait_ram.
u8 access_wait(const Spc700* s, u16 address) {
    return (address >= 0xF0 && address <= 0xFF) || address >= 0xFFC0 ? s->wait_io : s->wait_ram;
}

// Waits are the rare case: TEST at its reset value sets none.
bool waits_set(const Spc700* s) { return (s->wait_ram | s->wait_io) != 0; }

void add_access_wait(Spc700* s, u16 address) {
    if (waits_set(s)) s->waited = u8(s->waited + access_wait(s, address));
}

} // namespace

// --- bus accessors ---

u8 spc_read(Spc700* s, u16 address) {
    // The index includes the waits of earlier accesses but not this access's own, which is added
    // afterwards and so delays the accesses that follow. With wait_ram = 2, an opcode fetched from
    // RAM leaves waited = 2, and an access with digit 1 is reported on cycle 3.
    const u8 n = u8(access_cycle(s->opcode, s->access_count++) + s->waited);
    add_access_wait(s, address);
    if (s->lookahead) {
        if (is_port(address)) {
            // The highest cycle is kept rather than the latest call, because the digits of some
            // opcodes do not rise in call order.
            if (i8(n) > s->la_last_port_read) s->la_last_port_read = i8(n);
            return s->bus->input[address - 0xF4];
        }
        if (address >= 0xFD && address <= 0xFF) return 0; // never clear a timer here
        return apu_io_read(s->bus, address);
    }
    // Set before the APU is called, so the index already belongs to this access while the APU
    // handles it.
    s->access_index = n;
    return apu_io_read(s->bus, address);
}

void spc_write(Spc700* s, u16 address, u8 value) {
    s->access_index = u8(access_cycle(s->opcode, s->access_count++) + s->waited);
    add_access_wait(s, address);
    if (!s->lookahead) {
        apu_io_write(s->bus, address, value);
        return;
    }
    // In look-ahead the value goes nowhere; just the cycle of a port write is noted. The count
    // check keeps the index within the four-entry array.
    if (is_port(address) && s->la_port_write_count < 4)
        s->la_port_writes[s->la_port_write_count++] = s->access_index;
}

u16 spc_read_word(Spc700* s, u16 address) {
    // The address wraps from $FFFF to $0000 but otherwise crosses pages, unlike read_dp_word.
    const u8 lo = spc_read(s, address);
    return u16(lo | spc_read(s, u16(address + 1)) << 8);
}

// Writes at the current sp and then decrements it, the counterpart of pop. The 8-bit sp wraps
// within page 1.
void spc_push(Spc700* s, u8 value) { spc_write(s, u16(0x100 | s->sp--), value); }

void spc_push_word(Spc700* s, u16 value) {
    // Pushing the high byte first puts the low byte at the lower address, which spc_pop_word reads
    // first.
    spc_push(s, u8(value >> 8));
    spc_push(s, u8(value));
}

u16 spc_pop_word(Spc700* s) {
    const u8 lo = pop(s);
    return u16(lo | pop(s) << 8);
}

u8 spc_psw(const Spc700* s) {
    // From bit 7 down the order is N V P B H I Z C; with N, P and C set the result is $A1.
    // spc_set_psw must use the same layout.
    return u8(s->flag_n << 7 | s->flag_v << 6 | s->flag_p << 5 | s->flag_b << 4 | s->flag_h << 3 |
              s->flag_i << 2 | s->flag_z << 1 | s->flag_c);
}

void spc_set_psw(Spc700* s, u8 psw) {
    s->flag_n = (psw >> 7) & 1;
    s->flag_v = (psw >> 6) & 1;
    s->flag_p = (psw >> 5) & 1;
    s->flag_b = (psw >> 4) & 1;
    s->flag_h = (psw >> 3) & 1;
    s->flag_i = (psw >> 2) & 1;
    s->flag_z = (psw >> 1) & 1;
    s->flag_c = psw & 1;
}

// --- lifecycle ---

void spc_reset(Spc700* s) {
    // The assignment below clears the whole struct, bus pointer included, and the vector read
    // needs the bus again straight after it.
    Apu* bus = s->bus;
    *s = Spc700{};
    s->bus = bus;
    s->pc = spc_read_word(s, 0xFFFE);
    // Reading the vector counted two accesses that belong to no instruction.
    s->access_count = 0;
    s->access_index = 0;
    s->la_last_port_read = -1;
}

u8 spc_step(Spc700* s) {
    s->cycles = 0;
    s->access_count = 0;
    s->access_index = 0;
    s->waited = 0;
    // A halted core still costs one clock, so time keeps passing for a caller that adds up the
    // results. The cycles field stays 0 here; the return value carries the 1.
    if (s->halted) return 1;
    s->instr_pc = s->pc;
    // The opcode must be known before the first counted access: it decides the numbering.
    // Outside $F0-$FF a read has no effect, so the counted fetch (cycle 0 of every opcode)
    // is only booked there instead of made again.
    s->opcode = apu_io_read(s->bus, s->pc);
    ++s->pc;
    if (s->instr_pc >= 0xF0 && s->instr_pc <= 0xFF) {
        spc_read(s, s->instr_pc);
    } else {
        // Leaves the state a counted fetch would leave: one access made, its wait taken, and
        // access_index still 0 from above.
        s->access_count = 1;
        s->waited = access_wait(s, s->instr_pc);
    }
    const bool trace = trace_on();
    if (trace) {
        SpcTraceRing& t = spc_trace_ring;
        t.pc[t.position] = s->instr_pc;
        t.opcode[t.position] = s->opcode;
        // The 16-bit position wraps by itself at the ring's 65536 entries, while count stops
        // there.
        ++t.position;
        if (t.count < 65536) ++t.count;
    }
    // Loaded before execution because a taken branch adds its 2 clocks to this value.
    s->cycles = kCycles[s->opcode];
    spc_execute(s, s->opcode);
    if (s->halted && trace) {
        SpcTraceRing& t = spc_trace_ring;
        std::fprintf(stderr, "[spc] HALT at pc=%04x opcode=%02x (%s) after %u traced insns\n",
                     s->instr_pc, s->opcode, s->opcode == 0xEF ? "SLEEP" : "STOP", t.count);
        for (u32 i = 0; i < t.count; ++i) {
            // Walks from the oldest entry to the newest, with the subtraction wrapping at 16 bits.
            // With position 10 and a full ring, the first slot is 10, the one that would be
            // overwritten next; with 3 entries and position 3 it is 0.
            const u16 slot = u16(t.position - t.count + i);
            std::fprintf(stderr, "[spc] %04x: %02x\n", t.pc[slot], t.opcode[slot]);
        }
        t.count = 0;
    }
    // The cycles without an access wait as RAM cycles do.
    if (s->wait_ram) {
        // The counted accesses already have their waits in waited, so just the remaining cycles
        // are charged here. NOP in RAM with wait_ram = 1 has 2 cycles and 1 access: 2 + 1 idle
        // wait + 1 access wait = 4 clocks. The test keeps a negative difference from wrapping to a
        // large u8.
        const u8 idle = u8(s->cycles > s->access_count ? s->cycles - s->access_count : 0);
        s->cycles = u8(s->cycles + idle * s->wait_ram);
    }
    // Outside the condition above because wait_io can be set while wait_ram is 0.
    s->cycles = u8(s->cycles + s->waited);
    return s->cycles;
}

int spc_peek_port_access(Spc700* s) {
    if (s->halted) return -1;
    // The instruction runs on the live struct, so the full copy is what undoes its changes to
    // registers, flags, pc and counters, and the look-ahead switch itself.
    const Spc700 saved = *s;
    s->lookahead = 1;
    s->la_last_port_read = -1;
    s->access_count = 0;
    s->la_port_write_count = 0;
    s->opcode = spc_read(s, s->pc);
    // The first read ran under the previous opcode, just to learn the new one. The counters start
    // over so that the fetch can be repeated below as access 0 of the right opcode.
    s->access_count = 0;
    s->waited = 0;
    ++s->pc;
    spc_read(s, u16(s->pc - 1));
    s->cycles = kCycles[s->opcode];
    spc_execute(s, s->opcode);
    const int n = s->cycles;
    // Read indexes include wait states but n does not, so a read at or past n is held to n - 1.
    // Port writes then raise the result if they come later. For MOV $F4,A with P clear and no
    // waits, the store's read gives 2 and its write 3, so the answer is 3. With no port access, r
    // stays -1.
    int r = s->la_last_port_read < n ? s->la_last_port_read : n - 1;
    for (u8 i = 0; i < s->la_port_write_count; ++i)
        if (s->la_port_writes[i] > r) r = s->la_port_writes[i];
    *s = saved;
    return r;
}

// The published instruction set, with two choices of this core that differ from the
// processor: EI and DI take 2 cycles, not 3; DIV puts the low 8 bits of the quotient in A
// and the remainder in Y even when the quotient does not fit, and X = 0 gives A = $FF with
// Y keeping the old A.
void spc_execute(Spc700* s, u8 op) {
    const u8 col = op & 0x0F;
    // Rows C to F use these columns for other instructions, such as loads and stores, so the row
    // limit is part of the decoding.
    if (col >= 0x4 && col <= 0x9 && op < 0xC0) {
        alu_group(s, op);
        return;
    }
    if (col == 0x1) { // TCALL n
        // The vector table runs downward: TCALL 0 uses $FFDE, TCALL 15 uses $FFC0. The vector is
        // read here before call pushes pc, and the digits "067345" restore the processor's timing,
        // with the pushes on cycles 3 and 4 and the vector on 6 and 7.
        call(s, spc_read_word(s, u16(0xFFDE - 2 * (op >> 4))));
        return;
    }
    if (col == 0x2) { // SET1 / CLR1 dp.bit
        const u16 address = spc_fetch_dp(s);
        // The top three opcode bits are the bit number and bit 4 selects clearing: $B2 is CLR1
        // dp.5.
        const u8 mask = u8(1 << (op >> 5));
        const u8 v = spc_read(s, address);
        spc_write(s, address, (op & 0x10) ? u8(v & ~mask) : u8(v | mask));
        return;
    }
    if (col == 0x3) { // BBS / BBC dp.bit, rel
        const u16 address = spc_fetch_dp(s);
        // The tested byte is read before branch fetches the displacement, matching both the code's
        // byte order and the table.
        const bool set = (spc_read(s, address) >> (op >> 5)) & 1;
        branch(s, (op & 0x10) ? !set : set);
        return;
    }

    switch (op) {
    // Branches and flag operations (column 0).
    case 0x00: break; // NOP
    case 0x10: branch(s, !s->flag_n); break;
    case 0x30: branch(s, s->flag_n); break;
    case 0x50: branch(s, !s->flag_v); break;
    case 0x70: branch(s, s->flag_v); break;
    case 0x90: branch(s, !s->flag_c); break;
    case 0xB0: branch(s, s->flag_c); break;
    case 0xD0: branch(s, !s->flag_z); break;
    case 0xF0: branch(s, s->flag_z); break;
    case 0x20: s->flag_p = 0; break;
    case 0x40: s->flag_p = 1; break;
    case 0x60: s->flag_c = 0; break;
    case 0x80: s->flag_c = 1; break;
    case 0xA0: s->flag_i = 1; break;
    case 0xC0: s->flag_i = 0; break;
    // CLRV clears the half carry along with the overflow.
    case 0xE0:
        s->flag_v = 0;
        s->flag_h = 0;
        break;

    // Stores of A, X, Y.
    case 0xC4: spc_op_store_a(s, spc_fetch_dp(s)); break;
    case 0xC5: spc_op_store_a(s, spc_fetch_abs(s)); break;
    case 0xC6: spc_op_store_a(s, dp(s, s->x)); break;
    case 0xC7: spc_op_store_a(s, spc_fetch_dp_x_ind(s)); break;
    case 0xC9: spc_op_store_x(s, spc_fetch_abs(s)); break;
    case 0xCB: spc_op_store_y(s, spc_fetch_dp(s)); break;
    case 0xCC: spc_op_store_y(s, spc_fetch_abs(s)); break;
    case 0xD4: spc_op_store_a(s, spc_fetch_dp_x(s)); break;
    case 0xD5: spc_op_store_a(s, spc_fetch_abs_x(s)); break;
    case 0xD6: spc_op_store_a(s, spc_fetch_abs_y(s)); break;
    case 0xD7: spc_op_store_a(s, spc_fetch_dp_ind_y(s)); break;
    case 0xD8: spc_op_store_x(s, spc_fetch_dp(s)); break;
    case 0xD9: spc_op_store_x(s, spc_fetch_dp_y(s)); break;
    case 0xDB: spc_op_store_y(s, spc_fetch_dp_x(s)); break;
    case 0xAF: // MOV (X)+,A writes without reading first
        spc_write(s, dp(s, s->x), s->a);
        ++s->x;
        break;
    case 0x8F: { // MOV dp,#imm
        const u16 imm = s->pc++;
        // As with the dp,#imm ALU forms, the destination operand is fetched before the immediate
        // is read, and the digits "021345" put the two back on cycles 2 and 1.
        const u16 address = spc_fetch_dp(s);
        const u8 v = spc_read(s, imm);
        store(s, address, v);
        break;
    }
    case 0xFA: { // MOV dp,dp: no read of the destination
        const u16 src = spc_fetch_dp(s);
        const u16 dst = spc_fetch_dp(s);
        // Both operands are already fetched, yet the digits "013245" book this source read on
        // cycle 2, ahead of the second operand's cycle 3.
        spc_write(s, dst, spc_read(s, src));
        break;
    }

    // Loads.
    case 0xE4: s->a = load(s, spc_read(s, spc_fetch_dp(s))); break;
    case 0xE5: s->a = load(s, spc_read(s, spc_fetch_abs(s))); break;
    case 0xE6: s->a = load(s, spc_read(s, dp(s, s->x))); break;
    case 0xE7: s->a = load(s, spc_read(s, spc_fetch_dp_x_ind(s))); break;
    case 0xE8: s->a = load(s, fetch(s)); break;
    case 0xF4: s->a = load(s, spc_read(s, spc_fetch_dp_x(s))); break;
    case 0xF5: s->a = load(s, spc_read(s, spc_fetch_abs_x(s))); break;
    case 0xF6: s->a = load(s, spc_read(s, spc_fetch_abs_y(s))); break;
    case 0xF7: s->a = load(s, spc_read(s, spc_fetch_dp_ind_y(s))); break;
    // The old X forms the address; the increment wraps at 8 bits, so the walk stays in the direct
    // page.
    case 0xBF: s->a = load(s, spc_read(s, dp(s, s->x++))); break;
    case 0xCD: s->x = load(s, fetch(s)); break;
    case 0xE9: s->x = load(s, spc_read(s, spc_fetch_abs(s))); break;
    case 0xF8: s->x = load(s, spc_read(s, spc_fetch_dp(s))); break;
    case 0xF9: s->x = load(s, spc_read(s, spc_fetch_dp_y(s))); break;
    case 0x8D: s->y = load(s, fetch(s)); break;
    case 0xEB: s->y = load(s, spc_read(s, spc_fetch_dp(s))); break;
    case 0xEC: s->y = load(s, spc_read(s, spc_fetch_abs(s))); break;
    case 0xFB: s->y = load(s, spc_read(s, spc_fetch_dp_x(s))); break;

    // Register transfers.
    case 0x5D: s->x = load(s, s->a); break;
    case 0x7D: s->a = load(s, s->x); break;
    case 0xDD: s->a = load(s, s->y); break;
    case 0xFD: s->y = load(s, s->a); break;
    case 0x9D: s->x = load(s, s->sp); break;
    // Unlike the transfers above, this one leaves N and Z alone.
    case 0xBD: s->sp = s->x; break;

    // Compares of X and Y.
    case 0xC8: spc_op_cmp_x(s, s->pc++); break;
    case 0x1E: spc_op_cmp_x(s, spc_fetch_abs(s)); break;
    case 0x3E: spc_op_cmp_x(s, spc_fetch_dp(s)); break;
    case 0xAD: spc_op_cmp_y(s, s->pc++); break;
    case 0x5E: spc_op_cmp_y(s, spc_fetch_abs(s)); break;
    case 0x7E: spc_op_cmp_y(s, spc_fetch_dp(s)); break;

    // Shifts, rotates, increments and decrements.
    case 0x0B: spc_op_asl_mem(s, spc_fetch_dp(s)); break;
    case 0x1B: spc_op_asl_mem(s, spc_fetch_dp_x(s)); break;
    case 0x0C: spc_op_asl_mem(s, spc_fetch_abs(s)); break;
    case 0x1C: s->a = shift_asl(s, s->a); break;
    case 0x2B: spc_op_rol_mem(s, spc_fetch_dp(s)); break;
    case 0x3B: spc_op_rol_mem(s, spc_fetch_dp_x(s)); break;
    case 0x2C: spc_op_rol_mem(s, spc_fetch_abs(s)); break;
    case 0x3C: s->a = shift_rol(s, s->a); break;
    case 0x4B: spc_op_lsr_mem(s, spc_fetch_dp(s)); break;
    case 0x5B: spc_op_lsr_mem(s, spc_fetch_dp_x(s)); break;
    case 0x4C: spc_op_lsr_mem(s, spc_fetch_abs(s)); break;
    case 0x5C: s->a = shift_lsr(s, s->a); break;
    case 0x6B: spc_op_ror_mem(s, spc_fetch_dp(s)); break;
    case 0x7B: spc_op_ror_mem(s, spc_fetch_dp_x(s)); break;
    case 0x6C: spc_op_ror_mem(s, spc_fetch_abs(s)); break;
    case 0x7C: s->a = shift_ror(s, s->a); break;
    case 0x8B: spc_op_dec_mem(s, spc_fetch_dp(s)); break;
    case 0x9B: spc_op_dec_mem(s, spc_fetch_dp_x(s)); break;
    case 0x8C: spc_op_dec_mem(s, spc_fetch_abs(s)); break;
    case 0x9C: s->a = step_dec(s, s->a); break;
    case 0xAB: spc_op_inc_mem(s, spc_fetch_dp(s)); break;
    case 0xBB: spc_op_inc_mem(s, spc_fetch_dp_x(s)); break;
    case 0xAC: spc_op_inc_mem(s, spc_fetch_abs(s)); break;
    case 0xBC: s->a = step_inc(s, s->a); break;
    case 0x1D: s->x = step_dec(s, s->x); break;
    case 0x3D: s->x = step_inc(s, s->x); break;
    case 0xDC: s->y = step_dec(s, s->y); break;
    case 0xFC: s->y = step_inc(s, s->y); break;
    case 0x9F: s->a = load(s, u8(s->a >> 4 | s->a << 4)); break;

    // Memory-bit instructions.
    case 0x0A:
    case 0x2A:
    case 0x4A:
    case 0x6A:
    case 0x8A:
    case 0xAA: {
        const BitOperand m = fetch_bit_operand(s);
        const u8 bit = (spc_read(s, m.address) >> m.bit) & 1;
        switch (op) {
        case 0x0A: s->flag_c |= bit; break;
        // XOR with 1 inverts the bit while keeping it 0 or 1, which a plain complement would not
        // do.
        case 0x2A: s->flag_c |= bit ^ 1; break;
        case 0x4A: s->flag_c &= bit; break;
        case 0x6A: s->flag_c &= bit ^ 1; break;
        case 0x8A: s->flag_c ^= bit; break;
        default: s->flag_c = bit; break;
        }
        break;
    }
    case 0xCA: { // MOV1 m.b,C
        const BitOperand m = fetch_bit_operand(s);
        const u8 mask = u8(1 << m.bit);
        const u8 v = spc_read(s, m.address);
        spc_write(s, m.address, s->flag_c ? u8(v | mask) : u8(v & ~mask));
        break;
    }
    case 0xEA: { // NOT1 m.b
        const BitOperand m = fetch_bit_operand(s);
        spc_write(s, m.address, u8(spc_read(s, m.address) ^ (1 << m.bit)));
        break;
    }
    case 0x0E:
    case 0x4E: { // TSET1 / TCLR1 !abs
        const u16 address = spc_fetch_abs(s);
        const u8 v = spc_read(s, address);
        // N and Z come from A minus the old memory value, as in a compare, but C is left alone.
        // The subtraction uses v, so the result written next plays no part in the flags.
        set_nz(s, u8(s->a - v));
        spc_write(s, address, op == 0x0E ? u8(v | s->a) : u8(v & ~s->a));
        break;
    }
    case 0xED: s->flag_c ^= 1; break;

    // Word operations on YA.
    case 0x1A: step_word(s, spc_fetch_dp(s), -1); break;
    case 0x3A: step_word(s, spc_fetch_dp(s), +1); break;
    case 0x5A: { // CMPW
        const u16 w = read_dp_word(s, spc_fetch_dp(s));
        const u16 l = ya(s);
        s->flag_c = l >= w;
        set_nz16(s, u16(l - w));
        break;
    }
    case 0x7A: addw(s, read_dp_word(s, spc_fetch_dp(s)), false); break;
    case 0x9A: addw(s, read_dp_word(s, spc_fetch_dp(s)), true); break;
    case 0xBA: {
        set_ya(s, read_dp_word(s, spc_fetch_dp(s)));
        set_nz16(s, ya(s));
        break;
    }
    case 0xDA: { // MOVW dp,YA: reads the low byte first, then writes low and high
        const u16 address = spc_fetch_dp(s);
        spc_read(s, address);
        spc_write(s, address, s->a);
        spc_write(s, dp(s, u8(address + 1)), s->y);
        break;
    }
    case 0xCF: { // MUL YA
        // The largest product, $FE01, fits in 16 bits. N and Z reflect the high byte in Y alone: a
        // product of $0080 sets Z although it is not zero.
        const u16 product = u16(s->y * s->a);
        set_ya(s, product);
        set_nz(s, s->y);
        break;
    }
    case 0x9E: divide(s); break;
    case 0xDF: decimal_adjust_add(s); break;
    case 0xBE: decimal_adjust_subtract(s); break;

    // Stack.
    case 0x0D: spc_push(s, spc_psw(s)); break;
    case 0x2D: spc_push(s, s->a); break;
    case 0x4D: spc_push(s, s->x); break;
    case 0x6D: spc_push(s, s->y); break;
    case 0x8E: spc_set_psw(s, pop(s)); break;
    // Pops into A, X and Y do not set N or Z, unlike the loads.
    case 0xAE: s->a = pop(s); break;
    case 0xCE: s->x = pop(s); break;
    case 0xEE: s->y = pop(s); break;

    // Compare-and-branch, decrement-and-branch.
    case 0x2E:
    case 0xDE: {
        const u16 address = op == 0x2E ? spc_fetch_dp(s) : spc_fetch_dp_x(s);
        const u8 v = spc_read(s, address);
        branch(s, s->a != v);
        break;
    }
    case 0x6E: {
        const u16 address = spc_fetch_dp(s);
        // The decrement comes before the test, so a counter of 0 becomes $FF and the branch is
        // taken; a loop entered with 0 runs 256 times. No flags change.
        const u8 v = u8(spc_read(s, address) - 1);
        spc_write(s, address, v);
        branch(s, v != 0);
        break;
    }
    case 0xFE:
        --s->y;
        branch(s, s->y != 0);
        break;

    // Jumps, calls and returns.
    case 0x2F: {
        // Not routed through branch, which would add 2 clocks that the table's count already
        // contains.
        const i8 offset = i8(fetch(s));
        s->pc = u16(s->pc + offset);
        break;
    }
    case 0x5F: s->pc = spc_fetch_abs(s); break;
    case 0x1F: s->pc = spc_read_word(s, spc_fetch_abs_x(s)); break;
    case 0x3F: call(s, spc_fetch_abs(s)); break;
    case 0x4F: call(s, u16(0xFF00 | fetch(s))); break;
    case 0x6F: s->pc = spc_pop_word(s); break;
    case 0x7F:
        // The PSW comes off first because BRK pushed it last, after the return address.
        spc_set_psw(s, pop(s));
        s->pc = spc_pop_word(s);
        break;
    case 0x0F: // BRK
        spc_push_word(s, s->pc);
        spc_push(s, spc_psw(s));
        s->flag_b = 1;
        s->flag_i = 0;
        s->pc = spc_read_word(s, 0xFFDE);
        break;

    case 0xEF: // SLEEP
    case 0xFF: // STOP
        // This instruction still completes with its own clocks; from the next step on, spc_step
        // returns before fetching anything.
        s->halted = 1;
        break;
    }
}

// --- save state ---

void spc_serialize(Spc700* s, StateStream* st) {
    // The core is packed into local arrays and copied back only after state_commits agrees, so
    // until then its own fields stay as they were. The order of the entries is the saved layout
    // and must match the unpacking below.
    u8 regs[15] = {s->a,           s->x,      s->y,      s->sp,     u8(s->pc),
                   u8(s->pc >> 8), s->flag_c, s->flag_z, s->flag_v, s->flag_n,
                   s->flag_i,      s->flag_h, s->flag_p, s->flag_b, s->halted};
    u8 timing[7] = {s->cycles, s->access_count, 0, u8(s->instr_pc), u8(s->instr_pc >> 8),
                    s->opcode, s->access_index};
    const bool with_timing = rt_state_version() > 10;
    state_scratch(st, regs, sizeof regs);
    if (with_timing) state_scratch(st, timing, sizeof timing);
    if (!state_commits(st)) return;
    // For older states the timing block was not exchanged, so the array still holds the running
    // core's values; zeroing it keeps them out of the loaded state.
    if (!with_timing) std::memset(timing, 0, sizeof timing);
    s->a = regs[0];
    s->x = regs[1];
    s->y = regs[2];
    s->sp = regs[3];
    s->pc = u16(regs[4] | regs[5] << 8);
    u8* flags[9] = {&s->flag_c, &s->flag_z, &s->flag_v, &s->flag_n, &s->flag_i,
                    &s->flag_h, &s->flag_p, &s->flag_b, &s->halted};
    // Nonzero bytes are reduced to 1, because the flag arithmetic and spc_psw depend on flags of 0
    // or 1. The pointer order must match regs[6] to regs[14], with halted last.
    for (int i = 0; i < 9; ++i)
        *flags[i] = regs[6 + i] != 0;
    s->cycles = timing[0];
    s->access_count = timing[1];
    s->instr_pc = u16(timing[3] | timing[4] << 8);
    s->opcode = timing[5];
    s->access_index = timing[6];
}
