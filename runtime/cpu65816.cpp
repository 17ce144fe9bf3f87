/*
 * Interprets 65816 machine code one instruction at a time against memory reached through the
 * callbacks in Cpu65816. cpu65816_step first settles stop, wait, NMI and IRQ, then fetches an
 * opcode and hands it to cpu65816_step_fetched, which runs the big switch in execute. Each case
 * there is built from small parts: an address helper consumes the operand bytes and yields an
 * Operand, a width-aware read or write moves the data, and an op function updates registers and
 * flags. The cycle count starts from a table and grows as those parts meet penalties, so the
 * helpers have side effects on PC and cycles and must run once per operand. Processor state is
 * held in the caller's struct, while the totals, the last opcode address and the BRK message count
 * are shared by all processors that run here.
 */
#include "runtime/cpu65816.h"

#include "platform/system_facts.h"

#include <cstdio>
#include <ctime>

// The 24-bit address (bank in bits 16 to 23) of the opcode most recently started by
// cpu65816_step_fetched. Interrupt entry and direct calls to cpu65816_execute leave it alone.
uint32_t g_interp_last_opcode_pc = 0;

namespace {

// Both totals grow in cpu65816_step_fetched, so interrupt entries and the idle cycles of a waiting
// or stopped processor are not in them. No function here resets them.
uint64_t g_insn_total = 0;
uint64_t g_cycle_total = 0;
int g_brk_messages = 0; // the BRK message is printed for the first 8 only

// Cycles for 8-bit memory and index, native mode, direct page aligned, no page crossing;
// the penalties are added while the instruction runs.
constexpr uint8_t k_base_cycles[256] = {
    // 0 1  2  3  4  5  6  7  8  9  A  B  C  D  E  F
    7, 6, 7, 4, 5, 3, 5, 6, 3, 2, 2, 4, 6, 4, 6, 5, // 0x
    2, 5, 5, 7, 5, 4, 6, 6, 2, 4, 2, 2, 6, 4, 7, 5, // 1x
    6, 6, 8, 4, 3, 3, 5, 6, 4, 2, 2, 5, 4, 4, 6, 5, // 2x
    2, 5, 5, 7, 4, 4, 6, 6, 2, 4, 2, 2, 4, 4, 7, 5, // 3x
    6, 6, 2, 4, 7, 3, 5, 6, 3, 2, 2, 3, 3, 4, 6, 5, // 4x
    2, 5, 5, 7, 7, 4, 6, 6, 2, 4, 3, 2, 4, 4, 7, 5, // 5x
    6, 6, 6, 4, 3, 3, 5, 6, 4, 2, 2, 6, 5, 4, 6, 5, // 6x
    2, 5, 5, 7, 4, 4, 6, 6, 2, 4, 4, 2, 6, 4, 7, 5, // 7x
    2, 6, 4, 4, 3, 3, 3, 6, 2, 2, 2, 3, 4, 4, 4, 5, // 8x
    2, 6, 5, 7, 4, 4, 4, 6, 2, 5, 2, 2, 4, 5, 5, 5, // 9x
    2, 6, 2, 4, 3, 3, 3, 6, 2, 2, 2, 4, 4, 4, 4, 5, // Ax
    2, 5, 5, 7, 4, 4, 4, 6, 2, 4, 2, 2, 4, 4, 4, 5, // Bx
    2, 6, 3, 4, 3, 3, 5, 6, 2, 2, 2, 3, 4, 4, 6, 5, // Cx
    2, 5, 5, 7, 6, 4, 6, 6, 2, 4, 3, 3, 6, 4, 7, 5, // Dx
    2, 6, 3, 4, 3, 3, 5, 6, 2, 2, 2, 3, 4, 4, 6, 5, // Ex
    2, 5, 5, 7, 5, 4, 6, 6, 2, 4, 4, 2, 8, 4, 7, 5, // Fx
};

// The two byte addresses of an operand: the second is where a 16-bit operand's high byte
// lives (bank 0 forms wrap within 16 bits, the others carry into the next bank).
struct Operand {
    uint32_t lo, hi;
};

// For direct-page and stack operands. The high byte wraps inside bank 0: an operand at $FFFF has
// its high byte at $0000.
inline Operand in_bank0(uint32_t a) {
    a &= 0xFFFF;
    return {a, (a + 1) & 0xFFFF};
}

// For operands in a data bank or at a long address. The high byte may cross into the next bank:
// $7EFFFF is followed by $7F0000, and $FFFFFF by $000000.
inline Operand in_24(uint32_t a) {
    a &= 0xFFFFFF;
    return {a, (a + 1) & 0xFFFFFF};
}

inline uint8_t rd(Cpu65816* cpu, uint32_t a) { return cpu->read8(cpu->context, a); }
inline void wr(Cpu65816* cpu, uint32_t a, uint8_t v) { cpu->write8(cpu->context, a, v); }

// Fetches pointers and bank 0 words as two byte reads, low first, without offering them to the
// read16 hook. The address may exceed 16 bits, as D plus operand plus index can; both bytes are
// wrapped.
inline uint16_t rd_bank0_word(Cpu65816* cpu, uint32_t a) {
    uint16_t lo = rd(cpu, a & 0xFFFF);
    uint16_t hi = rd(cpu, (a + 1) & 0xFFFF);
    return uint16_t(lo | hi << 8);
}

// PC is 16 bits wide, so code running past $FFFF continues at $0000 of the same bank; PB does not
// change.
inline uint8_t fetch8(Cpu65816* cpu) {
    uint8_t v = rd(cpu, uint32_t(cpu->PB) << 16 | cpu->PC);
    cpu->PC++;
    return v;
}

inline uint16_t fetch16(Cpu65816* cpu) {
    uint16_t lo = fetch8(cpu);
    uint16_t hi = fetch8(cpu);
    return uint16_t(lo | hi << 8);
}

// The flags are shifted in without masking, so each flag field must hold exactly 0 or 1. A larger
// value would spill into its neighbours' bits; the state loader rejects such bytes for this
// reason.
inline uint8_t pack_p(const Cpu65816* cpu) {
    return uint8_t(cpu->flag_n << 7 | cpu->flag_v << 6 | cpu->flag_m << 5 | cpu->flag_x << 4 |
                   cpu->flag_d << 3 | cpu->flag_i << 2 | cpu->flag_z << 1 | cpu->flag_c);
}

// For 8 bits the upper byte of v is ignored, so callers may pass a wider intermediate result:
// $0100 sets Z and clears N.
inline void zn(Cpu65816* cpu, uint16_t v, bool eight_bit) {
    if (eight_bit) {
        cpu->flag_z = (v & 0xFF) == 0;
        cpu->flag_n = (v >> 7) & 1;
    } else {
        cpu->flag_z = v == 0;
        cpu->flag_n = v >> 15;
    }
}

// --- stack (bank 0; emulation mode keeps S in page 1) ---

inline void push8(Cpu65816* cpu, uint8_t v) {
    wr(cpu, cpu->S, v);
    cpu->S--;
    if (cpu->flag_e) cpu->S = uint16_t(0x0100 | (cpu->S & 0xFF));
}

// The mirror of push8: S moves up first and then addresses the byte last pushed. In emulation mode
// $01FF steps round to $0100.
inline uint8_t pull8(Cpu65816* cpu) {
    cpu->S++;
    if (cpu->flag_e) cpu->S = uint16_t(0x0100 | (cpu->S & 0xFF));
    return rd(cpu, cpu->S);
}

// High byte first, so the low byte ends up at the lower address and the word lies in memory in the
// usual little-endian order.
inline void push16(Cpu65816* cpu, uint16_t v) {
    push8(cpu, uint8_t(v >> 8));
    push8(cpu, uint8_t(v));
}

inline uint16_t pull16(Cpu65816* cpu) {
    uint16_t lo = pull8(cpu);
    uint16_t hi = pull8(cpu);
    return uint16_t(lo | hi << 8);
}

// --- effective addresses ---

inline Operand imm_m(Cpu65816* cpu) {
    uint32_t bank = uint32_t(cpu->PB) << 16;
    Operand o{bank | cpu->PC, bank | uint16_t(cpu->PC + 1)};
    cpu->PC = uint16_t(cpu->PC + (cpu->flag_m ? 1 : 2));
    return o;
}

// Same as imm_m, with the operand length taken from the index width flag X.
inline Operand imm_x(Cpu65816* cpu) {
    uint32_t bank = uint32_t(cpu->PB) << 16;
    Operand o{bank | cpu->PC, bank | uint16_t(cpu->PC + 1)};
    cpu->PC = uint16_t(cpu->PC + (cpu->flag_x ? 1 : 2));
    return o;
}

// D + operand, unwrapped; every direct-page form pays a cycle when D is not page aligned.
inline uint32_t dp_base(Cpu65816* cpu) {
    uint8_t op = fetch8(cpu);
    if (cpu->D & 0xFF) cpu->cycles++;
    return uint32_t(cpu->D) + op;
}

inline uint32_t data_bank(const Cpu65816* cpu) { return uint32_t(cpu->DB) << 16; }

// Indexed reads pay a cycle for a 16-bit index or a page crossing.
inline void index_penalty(Cpu65816* cpu, uint16_t base, uint16_t index) {
    if (!cpu->flag_x || (base & 0xFF) + index > 0xFF) cpu->cycles++;
}

inline Operand ea_dp(Cpu65816* cpu) { return in_bank0(dp_base(cpu)); }
inline Operand ea_dp_x(Cpu65816* cpu) { return in_bank0(dp_base(cpu) + cpu->X); }
inline Operand ea_dp_y(Cpu65816* cpu) { return in_bank0(dp_base(cpu) + cpu->Y); }

// The pointer is read from bank 0, while the data it points to lies in the bank given by DB.
inline Operand ea_dp_ind(Cpu65816* cpu) {
    return in_24(data_bank(cpu) | rd_bank0_word(cpu, dp_base(cpu)));
}

// X is added before the pointer is fetched, so it selects a pointer; in ea_dp_ind_y, Y is added to
// the pointer's value instead.
inline Operand ea_dp_x_ind(Cpu65816* cpu) {
    return in_24(data_bank(cpu) | rd_bank0_word(cpu, dp_base(cpu) + cpu->X));
}

// Y is added to the full 24-bit address, so the result can run into the next bank: DB $7E, pointer
// $FFFF and Y = 2 give $7F0001. Stores pass read as false and are not charged the index penalty.
inline Operand ea_dp_ind_y(Cpu65816* cpu, bool read) {
    uint16_t ptr = rd_bank0_word(cpu, dp_base(cpu));
    if (read) index_penalty(cpu, ptr, cpu->Y);
    return in_24((data_bank(cpu) | ptr) + cpu->Y);
}

// Reads a three-byte pointer from bank 0 whose last byte is the bank, so DB plays no part. All
// three byte addresses wrap within 16 bits.
inline uint32_t dp_long_ptr(Cpu65816* cpu) {
    uint32_t p = dp_base(cpu);
    uint32_t word = rd_bank0_word(cpu, p);
    return uint32_t(rd(cpu, (p + 2) & 0xFFFF)) << 16 | word;
}

inline Operand ea_dp_long(Cpu65816* cpu) { return in_24(dp_long_ptr(cpu)); }
inline Operand ea_dp_long_y(Cpu65816* cpu) { return in_24(dp_long_ptr(cpu) + cpu->Y); }

inline Operand ea_abs(Cpu65816* cpu) { return in_24(data_bank(cpu) | fetch16(cpu)); }

// The index is a parameter because X and Y forms share this code. Loads and compares pass read as
// true; stores and read-modify-writes pass false and skip the penalty.
inline Operand ea_abs_idx(Cpu65816* cpu, uint16_t index, bool read) {
    uint16_t base = fetch16(cpu);
    if (read) index_penalty(cpu, base, index);
    return in_24((data_bank(cpu) | base) + index);
}

// The word has to be fetched before the bank byte, since each fetch advances PC. Keeping them in
// separate statements fixes that order.
inline uint32_t long_operand(Cpu65816* cpu) {
    uint32_t word = fetch16(cpu);
    return uint32_t(fetch8(cpu)) << 16 | word;
}

inline Operand ea_long(Cpu65816* cpu) { return in_24(long_operand(cpu)); }
inline Operand ea_long_x(Cpu65816* cpu) { return in_24(long_operand(cpu) + cpu->X); }

// The operand byte is an unsigned offset from S. As S points at the free byte below the stack's
// top, offset 1 names the byte pushed last.
inline Operand ea_sr(Cpu65816* cpu) { return in_bank0(uint32_t(cpu->S) + fetch8(cpu)); }

// The pointer sits on the stack in bank 0, the data in bank DB. Y may carry the address into the
// following bank.
inline Operand ea_sr_y(Cpu65816* cpu) {
    uint16_t ptr = rd_bank0_word(cpu, uint32_t(cpu->S) + fetch8(cpu));
    return in_24((data_bank(cpu) | ptr) + cpu->Y);
}

// --- data access by width ---

inline uint16_t read_word(Cpu65816* cpu, Operand o) {
    uint16_t v;
    if (cpu->read16 && cpu->read16(cpu->context, o.lo, o.hi, &v)) return v;
    uint16_t lo = rd(cpu, o.lo);
    uint16_t hi = rd(cpu, o.hi);
    return uint16_t(lo | hi << 8);
}

// The write16 hook may take the whole word. Its last argument is false here and true in modify,
// which tells the hook which byte order the plain writes would have used. Here the fallback goes
// low byte first.
inline void write_word(Cpu65816* cpu, Operand o, uint16_t v) {
    if (cpu->write16 && cpu->write16(cpu->context, o.lo, o.hi, v, false)) return;
    wr(cpu, o.lo, uint8_t(v));
    wr(cpu, o.hi, uint8_t(v >> 8));
}

// Returns 8 bits zero-extended when M is set, which the accumulator operations rely on. A 16-bit
// access pays one cycle for its second byte.
inline uint16_t read_m(Cpu65816* cpu, Operand o) {
    if (cpu->flag_m) return rd(cpu, o.lo);
    cpu->cycles++;
    return read_word(cpu, o);
}

// The index-register twin of read_m, with the width decided by flag X.
inline uint16_t read_x(Cpu65816* cpu, Operand o) {
    if (cpu->flag_x) return rd(cpu, o.lo);
    cpu->cycles++;
    return read_word(cpu, o);
}

// The 8-bit case writes just the low byte, so callers pass A whole without masking it.
inline void write_m(Cpu65816* cpu, Operand o, uint16_t v) {
    if (cpu->flag_m) return wr(cpu, o.lo, uint8_t(v));
    cpu->cycles++;
    write_word(cpu, o, v);
}

inline void write_x(Cpu65816* cpu, Operand o, uint16_t v) {
    if (cpu->flag_x) return wr(cpu, o.lo, uint8_t(v));
    cpu->cycles++;
    write_word(cpu, o, v);
}

// Read-modify-write on memory.  A 16-bit result is written high byte first, as the
// processor does, unless the write16 hook takes it.
template <typename Op> inline void modify(Cpu65816* cpu, Operand o, Op op) {
    if (cpu->flag_m) {
        wr(cpu, o.lo, uint8_t(op(cpu, rd(cpu, o.lo))));
        return;
    }
    // One extra cycle for the second byte read and one for the second byte written.
    cpu->cycles += 2;
    uint16_t r = op(cpu, read_word(cpu, o));
    if (cpu->write16 && cpu->write16(cpu->context, o.lo, o.hi, r, true)) return;
    wr(cpu, o.hi, uint8_t(r >> 8));
    wr(cpu, o.lo, uint8_t(r));
}

// --- accumulator operations (width from M) ---

inline uint16_t m_mask(const Cpu65816* cpu) { return cpu->flag_m ? 0xFF : 0xFFFF; }
inline uint16_t m_sign(const Cpu65816* cpu) { return cpu->flag_m ? 0x80 : 0x8000; }
inline uint16_t x_mask(const Cpu65816* cpu) { return cpu->flag_x ? 0xFF : 0xFFFF; }

// In 8-bit mode the upper half of A survives and can be brought back by opcode 0xEB; the flags
// then look at the low byte alone. v may carry stray upper bits, as op_ora passes the whole of A
// combined with the operand.
inline void set_a(Cpu65816* cpu, uint16_t v) {
    if (cpu->flag_m)
        cpu->A = uint16_t((cpu->A & 0xFF00) | (v & 0xFF));
    else
        cpu->A = v;
    zn(cpu, v, cpu->flag_m);
}

// Unlike A, an index register has no hidden half: with 8-bit indexes the upper byte is cleared.
inline void set_x(Cpu65816* cpu, uint16_t v) {
    cpu->X = v & x_mask(cpu);
    zn(cpu, cpu->X, cpu->flag_x);
}

inline void set_y(Cpu65816* cpu, uint16_t v) {
    cpu->Y = v & x_mask(cpu);
    zn(cpu, cpu->Y, cpu->flag_x);
}

inline void op_ora(Cpu65816* cpu, uint16_t v) { set_a(cpu, cpu->A | v); }
inline void op_and(Cpu65816* cpu, uint16_t v) { set_a(cpu, cpu->A & v); }
inline void op_eor(Cpu65816* cpu, uint16_t v) { set_a(cpu, cpu->A ^ v); }
inline void op_lda(Cpu65816* cpu, uint16_t v) { set_a(cpu, v); }

// Decimal add digit by digit from the lowest nibble; v is already complemented for SBC.
// V comes from the sum before the top digit's correction.
uint32_t decimal_add(Cpu65816* cpu, uint32_t a, uint32_t v, bool subtract) {
    const int digits = cpu->flag_m ? 2 : 4;
    const uint32_t sign = m_sign(cpu);
    int carry = cpu->flag_c;
    uint32_t r = 0;
    for (int i = 0; i < digits; i++) {
        const int shift = 4 * i;
        int d = int((a >> shift) & 0xF) + int((v >> shift) & 0xF) + carry;
        if (i == digits - 1) {
            // At the top digit the lower digits in r are already corrected, while d is still the
            // plain sum. Its bits above the digit do not matter, because only the sign bit is
            // tested.
            uint32_t raw = r | uint32_t(d) << shift;
            cpu->flag_v = (~(a ^ v) & (a ^ raw) & sign) != 0;
        }
        // For subtraction a digit without a carry out has borrowed and loses 6. $42 - $17 with C
        // set adds the complement $E8: 2 + 8 + 1 = 11 becomes 5 without a carry, then 4 + 14 = 18
        // keeps digit 2 and sets C, giving $25.
        if (subtract) {
            if (d <= 0xF) d -= 6;
        } else if (d > 9) {
            d += 6;
        }
        carry = d > 0xF;
        r |= uint32_t(d & 0xF) << shift;
    }
    cpu->flag_c = uint8_t(carry);
    return r;
}

// Expects v already cut to M's width, and a is cut likewise, so that comparing r with the mask
// reveals the carry. The flags C and V are settled before set_a derives N and Z from the masked
// result.
inline void add_with_carry(Cpu65816* cpu, uint32_t v, bool subtract) {
    const uint32_t mask = m_mask(cpu);
    const uint32_t a = cpu->A & mask;
    uint32_t r;
    if (cpu->flag_d) {
        r = decimal_add(cpu, a, v, subtract);
    } else {
        r = a + v + cpu->flag_c;
        // Overflow means that both inputs have the same sign and the result has the other. In 8
        // bits, $50 + $50 = $A0 sets V and leaves C clear.
        cpu->flag_v = (~(a ^ v) & (a ^ r) & m_sign(cpu)) != 0;
        cpu->flag_c = r > mask;
    }
    set_a(cpu, uint16_t(r & mask));
}

inline void op_adc(Cpu65816* cpu, uint16_t v) { add_with_carry(cpu, v, false); }
// Subtracts by adding the one's complement, with C as the missing 1, so C set means no borrow. $10
// - $20 with C set is $10 + $DF + 1 = $F0, which leaves C clear. The mask keeps the complement
// within 8 bits when M is set.
inline void op_sbc(Cpu65816* cpu, uint16_t v) { add_with_carry(cpu, ~v & m_mask(cpu), true); }

// An unsigned comparison that stores no result and leaves V alone. C is set when the register is
// at least v, so equal values set both C and Z. It ignores the incoming carry and decimal mode,
// unlike op_sbc.
inline void compare(Cpu65816* cpu, uint16_t reg, uint16_t v, bool eight_bit) {
    const uint16_t mask = eight_bit ? 0xFF : 0xFFFF;
    reg &= mask;
    cpu->flag_c = reg >= v;
    zn(cpu, uint16_t(reg - v), eight_bit);
}

inline void op_cmp(Cpu65816* cpu, uint16_t v) { compare(cpu, cpu->A, v, cpu->flag_m); }
inline void op_cpx(Cpu65816* cpu, uint16_t v) { compare(cpu, cpu->X, v, cpu->flag_x); }
inline void op_cpy(Cpu65816* cpu, uint16_t v) { compare(cpu, cpu->Y, v, cpu->flag_x); }

// N and V are copied from the operand's top two bits and do not depend on A; Z alone reflects the
// AND. With M set, those are bits 7 and 6, otherwise 15 and 14.
inline void op_bit(Cpu65816* cpu, uint16_t v) {
    const uint16_t sign = m_sign(cpu);
    cpu->flag_z = (cpu->A & v & m_mask(cpu)) == 0;
    cpu->flag_n = (v & sign) != 0;
    cpu->flag_v = (v & (sign >> 1)) != 0;
}

// The immediate form changes Z and leaves N and V as they were, so it cannot share op_bit.
inline void op_bit_imm(Cpu65816* cpu, uint16_t v) { cpu->flag_z = (cpu->A & v & m_mask(cpu)) == 0; }

// Shifts, rotates, increments and decrements return the new value at M's width.
inline uint16_t op_asl(Cpu65816* cpu, uint16_t v) {
    // The bit about to be shifted out has to be taken from v, since masking the result removes it.
    cpu->flag_c = (v & m_sign(cpu)) != 0;
    uint16_t r = uint16_t(v << 1) & m_mask(cpu);
    zn(cpu, r, cpu->flag_m);
    return r;
}

inline uint16_t op_lsr(Cpu65816* cpu, uint16_t v) {
    cpu->flag_c = v & 1;
    uint16_t r = (v & m_mask(cpu)) >> 1;
    zn(cpu, r, cpu->flag_m);
    return r;
}

// The old carry enters at bit 0 before C is overwritten with the bit that leaves. In 8 bits, $80
// with C set gives $01 and C set again; swapping the two steps would feed the outgoing bit back
// in.
inline uint16_t op_rol(Cpu65816* cpu, uint16_t v) {
    uint16_t r = uint16_t(v << 1 | cpu->flag_c) & m_mask(cpu);
    cpu->flag_c = (v & m_sign(cpu)) != 0;
    zn(cpu, r, cpu->flag_m);
    return r;
}

// The old carry goes into the top bit for the current width, and again must be used before C takes
// bit 0. In 8 bits, $01 with C clear gives $00 with C and Z set.
inline uint16_t op_ror(Cpu65816* cpu, uint16_t v) {
    uint16_t r = uint16_t((v & m_mask(cpu)) >> 1 | (cpu->flag_c ? m_sign(cpu) : 0));
    cpu->flag_c = v & 1;
    zn(cpu, r, cpu->flag_m);
    return r;
}

// C and V are untouched. The value wraps at M's width: $FF becomes $00 with Z set when M is set.
inline uint16_t op_inc(Cpu65816* cpu, uint16_t v) {
    uint16_t r = uint16_t(v + 1) & m_mask(cpu);
    zn(cpu, r, cpu->flag_m);
    return r;
}

inline uint16_t op_dec(Cpu65816* cpu, uint16_t v) {
    uint16_t r = uint16_t(v - 1) & m_mask(cpu);
    zn(cpu, r, cpu->flag_m);
    return r;
}

// Z reports whether A and the old memory value share bits, tested before those bits are set in
// memory. N is left alone, which is why zn is not used.
inline uint16_t op_tsb(Cpu65816* cpu, uint16_t v) {
    cpu->flag_z = (cpu->A & v & m_mask(cpu)) == 0;
    return (v | cpu->A) & m_mask(cpu);
}

// Z is found as in op_tsb, from the memory value before the bits of A are cleared from it.
inline uint16_t op_trb(Cpu65816* cpu, uint16_t v) {
    cpu->flag_z = (cpu->A & v & m_mask(cpu)) == 0;
    return v & ~cpu->A & m_mask(cpu);
}

// Lets the memory operations work on A as well. The op has already set the flags, so A is stored
// directly rather than through set_a, keeping the upper half in 8-bit mode.
inline void accumulator(Cpu65816* cpu, uint16_t (*op)(Cpu65816*, uint16_t)) {
    uint16_t r = op(cpu, cpu->A & m_mask(cpu));
    if (cpu->flag_m)
        cpu->A = uint16_t((cpu->A & 0xFF00) | r);
    else
        cpu->A = r;
}

// --- control flow ---

inline void branch(Cpu65816* cpu, bool taken) {
    int8_t disp = int8_t(fetch8(cpu));
    if (!taken) return;
    cpu->PC = uint16_t(cpu->PC + disp);
    cpu->cycles++;
}

// Vectors are read from bank 0 whatever PB holds.
inline uint16_t read_vector(Cpu65816* cpu, uint16_t vector) {
    uint16_t lo = rd(cpu, vector);
    uint16_t hi = rd(cpu, uint16_t(vector + 1));
    return uint16_t(lo | hi << 8);
}

// The return frame of BRK, COP and interrupts: native mode pushes PB and pays a cycle for
// it; emulation mode pushes PC and P only, as the processor does.
inline void push_return_frame(Cpu65816* cpu, uint8_t p) {
    if (!cpu->flag_e) {
        push8(cpu, cpu->PB);
        cpu->cycles++;
    }
    push16(cpu, cpu->PC);
    push8(cpu, p);
    cpu->flag_i = 1;
    cpu->flag_d = 0;
    cpu->PB = 0;
}

void op_brk(Cpu65816* cpu) {
    // The limit is one count for all processors together, not one for each. It affects the message
    // and has no effect on the instruction itself.
    if (cpu->brk_warning && g_brk_messages < 8) {
        g_brk_messages++;
        std::fprintf(stderr,
                     "[brk] architectural BRK at $%02X:%04X (m=%d x=%d e=%d sp=$%04X) -- "
                     "vectoring; a guest that reaches BRK is off the rails\n",
                     cpu->PB, uint16_t(cpu->PC - 1), cpu->flag_m, cpu->flag_x, cpu->flag_e, cpu->S);
    }
    // PC already stands past the opcode; stepping over one more byte makes op_rti resume two bytes
    // after the BRK opcode.
    cpu->PC++; // signature byte
    // In emulation mode bit 4 of the pushed P marks a BRK. In native mode that bit is the index
    // width flag and is pushed as it stands; BRK has its own vector there.
    push_return_frame(cpu, uint8_t(pack_p(cpu) | (cpu->flag_e ? 0x10 : 0)));
    cpu->PC = read_vector(cpu, cpu->flag_e ? 0xFFFE : 0xFFE6);
}

// Follows the same path as op_brk with different vectors and no break mark.
void op_cop(Cpu65816* cpu) {
    cpu->PC++; // signature byte
    push_return_frame(cpu, pack_p(cpu));
    cpu->PC = read_vector(cpu, cpu->flag_e ? 0xFFF4 : 0xFFE4);
}

// Pulls in the reverse order of push_return_frame: P, PC, then PB in native mode. P holds no E
// bit, so the mode tested below is still the one the processor was in. Restoring P may also narrow
// the index registers.
void op_rti(Cpu65816* cpu) {
    cpu65816_set_p(cpu, pull8(cpu));
    cpu->PC = pull16(cpu);
    if (!cpu->flag_e) {
        cpu->PB = pull8(cpu);
        cpu->cycles++;
    }
}

// Moves one byte per call and then sets PC back onto its own opcode while bytes remain, so an
// interrupt can come in between and the move resumes afterwards. A holds the count less one: A = 2
// moves three bytes and ends at $FFFF. The destination bank comes first in the code and stays in
// DB.
void op_block_move(Cpu65816* cpu, int step) {
    const uint8_t dst = fetch8(cpu);
    const uint8_t src = fetch8(cpu);
    cpu->DB = dst;
    wr(cpu, uint32_t(dst) << 16 | cpu->Y, rd(cpu, uint32_t(src) << 16 | cpu->X));
    // Has to be read before the decrement: A = 0 means that this byte is the last, and after the
    // decrement it would look like $FFFF.
    const bool more = cpu->A != 0;
    // The full 16-bit A counts down regardless of M.
    cpu->A--;
    cpu->X = uint16_t(cpu->X + step);
    cpu->Y = uint16_t(cpu->Y + step);
    if (cpu->flag_x) {
        cpu->X &= 0xFF;
        cpu->Y &= 0xFF;
    }
    // Three bytes back: the opcode and the two bank bytes.
    if (more) cpu->PC = uint16_t(cpu->PC - 3);
}

// Serves X and Y alike, and like pull_reg_x takes its width and the extra cycle from flag X, so a
// push and its pull must run with the same X setting to keep the stack balanced.
inline void push_reg_x(Cpu65816* cpu, uint16_t v) {
    if (cpu->flag_x) return push8(cpu, uint8_t(v));
    cpu->cycles++;
    push16(cpu, v);
}

inline uint16_t pull_reg_x(Cpu65816* cpu) {
    if (cpu->flag_x) return pull8(cpu);
    cpu->cycles++;
    return pull16(cpu);
}

// Expects PC to stand just past the opcode already. The base count is assigned, not added, so it
// has to come first; the helpers called below then add their penalties to it.
inline void execute(Cpu65816* cpu, uint8_t opcode) {
    cpu->cycles = k_base_cycles[opcode];
    switch (opcode) {
    // ORA
    case 0x01: op_ora(cpu, read_m(cpu, ea_dp_x_ind(cpu))); break;
    // In these cases the address helper runs first, as the innermost argument, then the read, then
    // the operation. Reads that trigger effects on the bus therefore happen once.
    case 0x03: op_ora(cpu, read_m(cpu, ea_sr(cpu))); break;
    case 0x05: op_ora(cpu, read_m(cpu, ea_dp(cpu))); break;
    case 0x07: op_ora(cpu, read_m(cpu, ea_dp_long(cpu))); break;
    case 0x09: op_ora(cpu, read_m(cpu, imm_m(cpu))); break;
    case 0x0D: op_ora(cpu, read_m(cpu, ea_abs(cpu))); break;
    case 0x0F: op_ora(cpu, read_m(cpu, ea_long(cpu))); break;
    case 0x11: op_ora(cpu, read_m(cpu, ea_dp_ind_y(cpu, true))); break;
    case 0x12: op_ora(cpu, read_m(cpu, ea_dp_ind(cpu))); break;
    case 0x13: op_ora(cpu, read_m(cpu, ea_sr_y(cpu))); break;
    case 0x15: op_ora(cpu, read_m(cpu, ea_dp_x(cpu))); break;
    case 0x17: op_ora(cpu, read_m(cpu, ea_dp_long_y(cpu))); break;
    case 0x19: op_ora(cpu, read_m(cpu, ea_abs_idx(cpu, cpu->Y, true))); break;
    case 0x1D: op_ora(cpu, read_m(cpu, ea_abs_idx(cpu, cpu->X, true))); break;
    case 0x1F: op_ora(cpu, read_m(cpu, ea_long_x(cpu))); break;
    // AND
    case 0x21: op_and(cpu, read_m(cpu, ea_dp_x_ind(cpu))); break;
    case 0x23: op_and(cpu, read_m(cpu, ea_sr(cpu))); break;
    case 0x25: op_and(cpu, read_m(cpu, ea_dp(cpu))); break;
    case 0x27: op_and(cpu, read_m(cpu, ea_dp_long(cpu))); break;
    case 0x29: op_and(cpu, read_m(cpu, imm_m(cpu))); break;
    case 0x2D: op_and(cpu, read_m(cpu, ea_abs(cpu))); break;
    case 0x2F: op_and(cpu, read_m(cpu, ea_long(cpu))); break;
    case 0x31: op_and(cpu, read_m(cpu, ea_dp_ind_y(cpu, true))); break;
    case 0x32: op_and(cpu, read_m(cpu, ea_dp_ind(cpu))); break;
    case 0x33: op_and(cpu, read_m(cpu, ea_sr_y(cpu))); break;
    case 0x35: op_and(cpu, read_m(cpu, ea_dp_x(cpu))); break;
    case 0x37: op_and(cpu, read_m(cpu, ea_dp_long_y(cpu))); break;
    case 0x39: op_and(cpu, read_m(cpu, ea_abs_idx(cpu, cpu->Y, true))); break;
    case 0x3D: op_and(cpu, read_m(cpu, ea_abs_idx(cpu, cpu->X, true))); break;
    case 0x3F: op_and(cpu, read_m(cpu, ea_long_x(cpu))); break;
    // EOR
    case 0x41: op_eor(cpu, read_m(cpu, ea_dp_x_ind(cpu))); break;
    case 0x43: op_eor(cpu, read_m(cpu, ea_sr(cpu))); break;
    case 0x45: op_eor(cpu, read_m(cpu, ea_dp(cpu))); break;
    case 0x47: op_eor(cpu, read_m(cpu, ea_dp_long(cpu))); break;
    case 0x49: op_eor(cpu, read_m(cpu, imm_m(cpu))); break;
    case 0x4D: op_eor(cpu, read_m(cpu, ea_abs(cpu))); break;
    case 0x4F: op_eor(cpu, read_m(cpu, ea_long(cpu))); break;
    case 0x51: op_eor(cpu, read_m(cpu, ea_dp_ind_y(cpu, true))); break;
    case 0x52: op_eor(cpu, read_m(cpu, ea_dp_ind(cpu))); break;
    case 0x53: op_eor(cpu, read_m(cpu, ea_sr_y(cpu))); break;
    case 0x55: op_eor(cpu, read_m(cpu, ea_dp_x(cpu))); break;
    case 0x57: op_eor(cpu, read_m(cpu, ea_dp_long_y(cpu))); break;
    case 0x59: op_eor(cpu, read_m(cpu, ea_abs_idx(cpu, cpu->Y, true))); break;
    case 0x5D: op_eor(cpu, read_m(cpu, ea_abs_idx(cpu, cpu->X, true))); break;
    case 0x5F: op_eor(cpu, read_m(cpu, ea_long_x(cpu))); break;
    // ADC
    case 0x61: op_adc(cpu, read_m(cpu, ea_dp_x_ind(cpu))); break;
    case 0x63: op_adc(cpu, read_m(cpu, ea_sr(cpu))); break;
    case 0x65: op_adc(cpu, read_m(cpu, ea_dp(cpu))); break;
    case 0x67: op_adc(cpu, read_m(cpu, ea_dp_long(cpu))); break;
    case 0x69: op_adc(cpu, read_m(cpu, imm_m(cpu))); break;
    case 0x6D: op_adc(cpu, read_m(cpu, ea_abs(cpu))); break;
    case 0x6F: op_adc(cpu, read_m(cpu, ea_long(cpu))); break;
    case 0x71: op_adc(cpu, read_m(cpu, ea_dp_ind_y(cpu, true))); break;
    case 0x72: op_adc(cpu, read_m(cpu, ea_dp_ind(cpu))); break;
    case 0x73: op_adc(cpu, read_m(cpu, ea_sr_y(cpu))); break;
    case 0x75: op_adc(cpu, read_m(cpu, ea_dp_x(cpu))); break;
    case 0x77: op_adc(cpu, read_m(cpu, ea_dp_long_y(cpu))); break;
    case 0x79: op_adc(cpu, read_m(cpu, ea_abs_idx(cpu, cpu->Y, true))); break;
    case 0x7D: op_adc(cpu, read_m(cpu, ea_abs_idx(cpu, cpu->X, true))); break;
    case 0x7F: op_adc(cpu, read_m(cpu, ea_long_x(cpu))); break;
    // STA
    case 0x81: write_m(cpu, ea_dp_x_ind(cpu), cpu->A); break;
    case 0x83: write_m(cpu, ea_sr(cpu), cpu->A); break;
    case 0x85: write_m(cpu, ea_dp(cpu), cpu->A); break;
    case 0x87: write_m(cpu, ea_dp_long(cpu), cpu->A); break;
    case 0x8D: write_m(cpu, ea_abs(cpu), cpu->A); break;
    case 0x8F: write_m(cpu, ea_long(cpu), cpu->A); break;
    // Stores pass false here and in the indexed absolute forms, so crossing a page adds nothing to
    // their count.
    case 0x91: write_m(cpu, ea_dp_ind_y(cpu, false), cpu->A); break;
    case 0x92: write_m(cpu, ea_dp_ind(cpu), cpu->A); break;
    case 0x93: write_m(cpu, ea_sr_y(cpu), cpu->A); break;
    case 0x95: write_m(cpu, ea_dp_x(cpu), cpu->A); break;
    case 0x97: write_m(cpu, ea_dp_long_y(cpu), cpu->A); break;
    case 0x99: write_m(cpu, ea_abs_idx(cpu, cpu->Y, false), cpu->A); break;
    case 0x9D: write_m(cpu, ea_abs_idx(cpu, cpu->X, false), cpu->A); break;
    case 0x9F: write_m(cpu, ea_long_x(cpu), cpu->A); break;
    // LDA
    case 0xA1: op_lda(cpu, read_m(cpu, ea_dp_x_ind(cpu))); break;
    case 0xA3: op_lda(cpu, read_m(cpu, ea_sr(cpu))); break;
    case 0xA5: op_lda(cpu, read_m(cpu, ea_dp(cpu))); break;
    case 0xA7: op_lda(cpu, read_m(cpu, ea_dp_long(cpu))); break;
    case 0xA9: op_lda(cpu, read_m(cpu, imm_m(cpu))); break;
    case 0xAD: op_lda(cpu, read_m(cpu, ea_abs(cpu))); break;
    case 0xAF: op_lda(cpu, read_m(cpu, ea_long(cpu))); break;
    case 0xB1: op_lda(cpu, read_m(cpu, ea_dp_ind_y(cpu, true))); break;
    case 0xB2: op_lda(cpu, read_m(cpu, ea_dp_ind(cpu))); break;
    case 0xB3: op_lda(cpu, read_m(cpu, ea_sr_y(cpu))); break;
    case 0xB5: op_lda(cpu, read_m(cpu, ea_dp_x(cpu))); break;
    case 0xB7: op_lda(cpu, read_m(cpu, ea_dp_long_y(cpu))); break;
    case 0xB9: op_lda(cpu, read_m(cpu, ea_abs_idx(cpu, cpu->Y, true))); break;
    case 0xBD: op_lda(cpu, read_m(cpu, ea_abs_idx(cpu, cpu->X, true))); break;
    case 0xBF: op_lda(cpu, read_m(cpu, ea_long_x(cpu))); break;
    // CMP
    case 0xC1: op_cmp(cpu, read_m(cpu, ea_dp_x_ind(cpu))); break;
    case 0xC3: op_cmp(cpu, read_m(cpu, ea_sr(cpu))); break;
    case 0xC5: op_cmp(cpu, read_m(cpu, ea_dp(cpu))); break;
    case 0xC7: op_cmp(cpu, read_m(cpu, ea_dp_long(cpu))); break;
    case 0xC9: op_cmp(cpu, read_m(cpu, imm_m(cpu))); break;
    case 0xCD: op_cmp(cpu, read_m(cpu, ea_abs(cpu))); break;
    case 0xCF: op_cmp(cpu, read_m(cpu, ea_long(cpu))); break;
    case 0xD1: op_cmp(cpu, read_m(cpu, ea_dp_ind_y(cpu, true))); break;
    case 0xD2: op_cmp(cpu, read_m(cpu, ea_dp_ind(cpu))); break;
    case 0xD3: op_cmp(cpu, read_m(cpu, ea_sr_y(cpu))); break;
    case 0xD5: op_cmp(cpu, read_m(cpu, ea_dp_x(cpu))); break;
    case 0xD7: op_cmp(cpu, read_m(cpu, ea_dp_long_y(cpu))); break;
    case 0xD9: op_cmp(cpu, read_m(cpu, ea_abs_idx(cpu, cpu->Y, true))); break;
    case 0xDD: op_cmp(cpu, read_m(cpu, ea_abs_idx(cpu, cpu->X, true))); break;
    case 0xDF: op_cmp(cpu, read_m(cpu, ea_long_x(cpu))); break;
    // SBC
    case 0xE1: op_sbc(cpu, read_m(cpu, ea_dp_x_ind(cpu))); break;
    case 0xE3: op_sbc(cpu, read_m(cpu, ea_sr(cpu))); break;
    case 0xE5: op_sbc(cpu, read_m(cpu, ea_dp(cpu))); break;
    case 0xE7: op_sbc(cpu, read_m(cpu, ea_dp_long(cpu))); break;
    case 0xE9: op_sbc(cpu, read_m(cpu, imm_m(cpu))); break;
    case 0xED: op_sbc(cpu, read_m(cpu, ea_abs(cpu))); break;
    case 0xEF: op_sbc(cpu, read_m(cpu, ea_long(cpu))); break;
    case 0xF1: op_sbc(cpu, read_m(cpu, ea_dp_ind_y(cpu, true))); break;
    case 0xF2: op_sbc(cpu, read_m(cpu, ea_dp_ind(cpu))); break;
    case 0xF3: op_sbc(cpu, read_m(cpu, ea_sr_y(cpu))); break;
    case 0xF5: op_sbc(cpu, read_m(cpu, ea_dp_x(cpu))); break;
    case 0xF7: op_sbc(cpu, read_m(cpu, ea_dp_long_y(cpu))); break;
    case 0xF9: op_sbc(cpu, read_m(cpu, ea_abs_idx(cpu, cpu->Y, true))); break;
    case 0xFD: op_sbc(cpu, read_m(cpu, ea_abs_idx(cpu, cpu->X, true))); break;
    case 0xFF: op_sbc(cpu, read_m(cpu, ea_long_x(cpu))); break;

    // Shifts, rotates, increments and decrements.
    case 0x0A: accumulator(cpu, op_asl); break;
    case 0x06: modify(cpu, ea_dp(cpu), op_asl); break;
    case 0x0E: modify(cpu, ea_abs(cpu), op_asl); break;
    case 0x16: modify(cpu, ea_dp_x(cpu), op_asl); break;
    case 0x1E: modify(cpu, ea_abs_idx(cpu, cpu->X, false), op_asl); break;
    case 0x2A: accumulator(cpu, op_rol); break;
    case 0x26: modify(cpu, ea_dp(cpu), op_rol); break;
    case 0x2E: modify(cpu, ea_abs(cpu), op_rol); break;
    case 0x36: modify(cpu, ea_dp_x(cpu), op_rol); break;
    case 0x3E: modify(cpu, ea_abs_idx(cpu, cpu->X, false), op_rol); break;
    case 0x4A: accumulator(cpu, op_lsr); break;
    case 0x46: modify(cpu, ea_dp(cpu), op_lsr); break;
    case 0x4E: modify(cpu, ea_abs(cpu), op_lsr); break;
    case 0x56: modify(cpu, ea_dp_x(cpu), op_lsr); break;
    case 0x5E: modify(cpu, ea_abs_idx(cpu, cpu->X, false), op_lsr); break;
    case 0x6A: accumulator(cpu, op_ror); break;
    case 0x66: modify(cpu, ea_dp(cpu), op_ror); break;
    case 0x6E: modify(cpu, ea_abs(cpu), op_ror); break;
    case 0x76: modify(cpu, ea_dp_x(cpu), op_ror); break;
    case 0x7E: modify(cpu, ea_abs_idx(cpu, cpu->X, false), op_ror); break;
    case 0x1A: accumulator(cpu, op_inc); break;
    case 0xE6: modify(cpu, ea_dp(cpu), op_inc); break;
    case 0xEE: modify(cpu, ea_abs(cpu), op_inc); break;
    case 0xF6: modify(cpu, ea_dp_x(cpu), op_inc); break;
    case 0xFE: modify(cpu, ea_abs_idx(cpu, cpu->X, false), op_inc); break;
    case 0x3A: accumulator(cpu, op_dec); break;
    case 0xC6: modify(cpu, ea_dp(cpu), op_dec); break;
    case 0xCE: modify(cpu, ea_abs(cpu), op_dec); break;
    case 0xD6: modify(cpu, ea_dp_x(cpu), op_dec); break;
    case 0xDE: modify(cpu, ea_abs_idx(cpu, cpu->X, false), op_dec); break;
    case 0x04: modify(cpu, ea_dp(cpu), op_tsb); break;
    case 0x0C: modify(cpu, ea_abs(cpu), op_tsb); break;
    case 0x14: modify(cpu, ea_dp(cpu), op_trb); break;
    case 0x1C: modify(cpu, ea_abs(cpu), op_trb); break;

    // BIT and STZ
    case 0x24: op_bit(cpu, read_m(cpu, ea_dp(cpu))); break;
    case 0x2C: op_bit(cpu, read_m(cpu, ea_abs(cpu))); break;
    case 0x34: op_bit(cpu, read_m(cpu, ea_dp_x(cpu))); break;
    case 0x3C: op_bit(cpu, read_m(cpu, ea_abs_idx(cpu, cpu->X, true))); break;
    case 0x89: op_bit_imm(cpu, read_m(cpu, imm_m(cpu))); break;
    // Storing zero uses the ordinary width-aware write and touches neither A nor the flags.
    case 0x64: write_m(cpu, ea_dp(cpu), 0); break;
    case 0x74: write_m(cpu, ea_dp_x(cpu), 0); break;
    case 0x9C: write_m(cpu, ea_abs(cpu), 0); break;
    case 0x9E: write_m(cpu, ea_abs_idx(cpu, cpu->X, false), 0); break;

    // Index registers.
    case 0xA0: set_y(cpu, read_x(cpu, imm_x(cpu))); break;
    case 0xA4: set_y(cpu, read_x(cpu, ea_dp(cpu))); break;
    case 0xAC: set_y(cpu, read_x(cpu, ea_abs(cpu))); break;
    case 0xB4: set_y(cpu, read_x(cpu, ea_dp_x(cpu))); break;
    case 0xBC: set_y(cpu, read_x(cpu, ea_abs_idx(cpu, cpu->X, true))); break;
    case 0xA2: set_x(cpu, read_x(cpu, imm_x(cpu))); break;
    case 0xA6: set_x(cpu, read_x(cpu, ea_dp(cpu))); break;
    case 0xAE: set_x(cpu, read_x(cpu, ea_abs(cpu))); break;
    case 0xB6: set_x(cpu, read_x(cpu, ea_dp_y(cpu))); break;
    case 0xBE: set_x(cpu, read_x(cpu, ea_abs_idx(cpu, cpu->Y, true))); break;
    case 0x84: write_x(cpu, ea_dp(cpu), cpu->Y); break;
    case 0x8C: write_x(cpu, ea_abs(cpu), cpu->Y); break;
    case 0x94: write_x(cpu, ea_dp_x(cpu), cpu->Y); break;
    case 0x86: write_x(cpu, ea_dp(cpu), cpu->X); break;
    case 0x8E: write_x(cpu, ea_abs(cpu), cpu->X); break;
    case 0x96: write_x(cpu, ea_dp_y(cpu), cpu->X); break;
    case 0xC0: op_cpy(cpu, read_x(cpu, imm_x(cpu))); break;
    case 0xC4: op_cpy(cpu, read_x(cpu, ea_dp(cpu))); break;
    case 0xCC: op_cpy(cpu, read_x(cpu, ea_abs(cpu))); break;
    case 0xE0: op_cpx(cpu, read_x(cpu, imm_x(cpu))); break;
    case 0xE4: op_cpx(cpu, read_x(cpu, ea_dp(cpu))); break;
    case 0xEC: op_cpx(cpu, read_x(cpu, ea_abs(cpu))); break;
    // The steps by one go through set_x and set_y to wrap at the index width: an 8-bit X of $FF
    // becomes $00 and sets Z.
    case 0xE8: set_x(cpu, uint16_t(cpu->X + 1)); break;
    case 0xC8: set_y(cpu, uint16_t(cpu->Y + 1)); break;
    case 0xCA: set_x(cpu, uint16_t(cpu->X - 1)); break;
    case 0x88: set_y(cpu, uint16_t(cpu->Y - 1)); break;

    // Branches.
    case 0x10: branch(cpu, !cpu->flag_n); break;
    case 0x30: branch(cpu, cpu->flag_n); break;
    case 0x50: branch(cpu, !cpu->flag_v); break;
    case 0x70: branch(cpu, cpu->flag_v); break;
    case 0x90: branch(cpu, !cpu->flag_c); break;
    case 0xB0: branch(cpu, cpu->flag_c); break;
    case 0xD0: branch(cpu, !cpu->flag_z); break;
    case 0xF0: branch(cpu, cpu->flag_z); break;
    case 0x80: branch(cpu, true); break;
    // The long branch has a 16-bit displacement, so unsigned addition with wrapping reaches both
    // directions within the bank. It does not use branch and adds no cycle.
    case 0x82: {
        uint16_t disp = fetch16(cpu);
        cpu->PC = uint16_t(cpu->PC + disp);
        break;
    }

    // Jumps, calls and returns.
    case 0x4C: cpu->PC = fetch16(cpu); break;
    // All three operand bytes are fetched before PB changes, since the fetches themselves go
    // through PB.
    case 0x5C: {
        uint32_t target = long_operand(cpu);
        cpu->PC = uint16_t(target);
        cpu->PB = uint8_t(target >> 16);
        break;
    }
    // This pointer is read from bank 0, whereas the indexed form below reads its table from the
    // program bank.
    case 0x6C: cpu->PC = rd_bank0_word(cpu, fetch16(cpu)); break;
    // X is added to the table address with 16-bit wrapping, and the pointer's second byte wraps
    // too, so the lookup stays within bank PB.
    case 0x7C: {
        uint16_t ptr = uint16_t(fetch16(cpu) + cpu->X);
        uint32_t bank = uint32_t(cpu->PB) << 16;
        uint16_t lo = rd(cpu, bank | ptr);
        uint16_t hi = rd(cpu, bank | uint16_t(ptr + 1));
        cpu->PC = uint16_t(lo | hi << 8);
        break;
    }
    // The three-byte pointer lies in bank 0: two bytes for PC, then one for PB, with addresses
    // wrapping at 16 bits.
    case 0xDC: {
        uint16_t ptr = fetch16(cpu);
        uint16_t word = rd_bank0_word(cpu, ptr);
        cpu->PB = rd(cpu, uint16_t(ptr + 2));
        cpu->PC = word;
        break;
    }
    case 0x20: {
        uint16_t target = fetch16(cpu);
        // Pushes the address of the instruction's last byte, and opcode 0x60 adds the 1 back. A
        // call at $8000 has PC at $8003, pushes $8002 and returns to $8003.
        push16(cpu, uint16_t(cpu->PC - 1));
        cpu->PC = target;
        break;
    }
    case 0xFC: {
        uint16_t ptr = uint16_t(fetch16(cpu) + cpu->X);
        uint32_t bank = uint32_t(cpu->PB) << 16;
        uint16_t lo = rd(cpu, bank | ptr);
        uint16_t hi = rd(cpu, bank | uint16_t(ptr + 1));
        push16(cpu, uint16_t(cpu->PC - 1));
        cpu->PC = uint16_t(lo | hi << 8);
        break;
    }
    // The bank goes on the stack before the address, so the long return at 0x6B finds the address
    // first. Both old values must be pushed before PB and PC are replaced.
    case 0x22: {
        uint32_t target = long_operand(cpu);
        push8(cpu, cpu->PB);
        push16(cpu, uint16_t(cpu->PC - 1));
        cpu->PB = uint8_t(target >> 16);
        cpu->PC = uint16_t(target);
        break;
    }
    case 0x60: cpu->PC = uint16_t(pull16(cpu) + 1); break;
    // Undoes the long call at 0x22. The 1 is added to PC alone, so it cannot carry into the bank.
    case 0x6B:
        cpu->PC = uint16_t(pull16(cpu) + 1);
        cpu->PB = pull8(cpu);
        break;
    case 0x40: op_rti(cpu); break;
    case 0x00: op_brk(cpu); break;
    case 0x02: op_cop(cpu); break;

    // Stack.
    case 0x48:
        // The width follows M, so a push and its pull need the same M setting to move S by equal
        // amounts.
        if (cpu->flag_m) {
            push8(cpu, uint8_t(cpu->A));
        } else {
            cpu->cycles++;
            push16(cpu, cpu->A);
        }
        break;
    case 0x68:
        if (cpu->flag_m) {
            set_a(cpu, pull8(cpu));
        } else {
            cpu->cycles++;
            set_a(cpu, pull16(cpu));
        }
        break;
    case 0xDA: push_reg_x(cpu, cpu->X); break;
    case 0x5A: push_reg_x(cpu, cpu->Y); break;
    case 0xFA: set_x(cpu, pull_reg_x(cpu)); break;
    case 0x7A: set_y(cpu, pull_reg_x(cpu)); break;
    case 0x08: push8(cpu, pack_p(cpu)); break;
    // Goes through cpu65816_set_p so that a change to 8-bit indexes also cuts X and Y, and
    // emulation mode keeps M and X set.
    case 0x28: cpu65816_set_p(cpu, pull8(cpu)); break;
    case 0x8B: push8(cpu, cpu->DB); break;
    case 0xAB:
        cpu->DB = pull8(cpu);
        // DB is a byte register, so N and Z are taken at 8 bits whatever M says.
        zn(cpu, cpu->DB, true);
        break;
    case 0x4B: push8(cpu, cpu->PB); break;
    case 0x0B: push16(cpu, cpu->D); break;
    case 0x2B:
        cpu->D = pull16(cpu);
        // D is 16 bits wide, and so are its flags, whatever M says.
        zn(cpu, cpu->D, false);
        break;
    case 0xF4: {
        uint16_t v = fetch16(cpu);
        // The title's own rule for its main CPU.
        if (cpu->main_cpu && v == 0xC2AE) cpu->Y = 0;
        push16(cpu, v);
        break;
    }
    // Pushes the word found at a direct-page address, not the address itself. It is 16 bits
    // regardless of M.
    case 0xD4: push16(cpu, rd_bank0_word(cpu, dp_base(cpu))); break;
    case 0x62: {
        uint16_t disp = fetch16(cpu);
        // The displacement counts from the next instruction, as for the long branch; the resulting
        // address is pushed instead of jumped to.
        push16(cpu, uint16_t(cpu->PC + disp));
        break;
    }

    // Transfers.
    case 0xAA: set_x(cpu, cpu->A); break;
    case 0xA8: set_y(cpu, cpu->A); break;
    // The destination register decides the width in these transfers. With 16-bit A and 8-bit X,
    // the upper half of A becomes 0, because X holds no upper byte.
    case 0x8A: set_a(cpu, cpu->X); break;
    case 0x98: set_a(cpu, cpu->Y); break;
    case 0x9B: set_y(cpu, cpu->X); break;
    case 0xBB: set_x(cpu, cpu->Y); break;
    // With 8-bit indexes set_x keeps just the low byte of S.
    case 0xBA: set_x(cpu, cpu->S); break;
    case 0x9A: cpu->S = cpu->X; break; // all 16 bits, also in emulation mode
    case 0x1B: cpu->S = cpu->A; break; // all 16 bits, also in emulation mode
    // The transfers between A and S or D move 16 bits even when M is set, so they write A directly
    // instead of using set_a.
    case 0x3B:
        cpu->A = cpu->S;
        zn(cpu, cpu->A, false);
        break;
    case 0x5B:
        cpu->D = cpu->A;
        zn(cpu, cpu->D, false);
        break;
    case 0x7B:
        cpu->A = cpu->D;
        zn(cpu, cpu->A, false);
        break;
    case 0xEB:
        cpu->A = uint16_t(cpu->A >> 8 | cpu->A << 8);
        // The flags describe the new low byte, even when M selects a 16-bit A.
        zn(cpu, cpu->A, true);
        break;

    // Status.
    case 0x18: cpu->flag_c = 0; break;
    case 0x38: cpu->flag_c = 1; break;
    case 0x58: cpu->flag_i = 0; break;
    case 0x78: cpu->flag_i = 1; break;
    case 0xD8: cpu->flag_d = 0; break;
    case 0xF8: cpu->flag_d = 1; break;
    case 0xB8: cpu->flag_v = 0; break;
    // Clears the P bits named by the operand; 0xE2 sets them. Both rebuild P through
    // cpu65816_set_p, which applies the effects of a width change and, in emulation mode, puts M
    // and X back to 1.
    case 0xC2: cpu65816_set_p(cpu, uint8_t(pack_p(cpu) & ~fetch8(cpu))); break;
    case 0xE2: cpu65816_set_p(cpu, uint8_t(pack_p(cpu) | fetch8(cpu))); break;
    // Swaps C and E. E must be in place before cpu65816_set_p runs, since that call then forces M
    // and X to 1, moves S to page 1 and cuts X and Y when emulation mode was entered. On leaving
    // it, M and X stay at 1 until code clears them.
    case 0xFB: {
        uint8_t carry = cpu->flag_c;
        cpu->flag_c = cpu->flag_e;
        cpu->flag_e = carry;
        cpu65816_set_p(cpu, pack_p(cpu));
        break;
    }

    // Block moves, waiting and the rest.
    case 0x54: op_block_move(cpu, 1); break;
    case 0x44: op_block_move(cpu, -1); break;
    // The instruction just sets the flag; cpu65816_step does the waiting on its next calls.
    case 0xCB: cpu->waiting = 1; break;
    case 0xDB: cpu->stopped = 1; break;
    // Steps over the operand byte and does nothing else.
    case 0x42: cpu->PC++; break;
    case 0xEA: break;
    }
}

} // namespace

// The caller must have set the memory callback and its context beforehand, because the start
// address is read through them. The callbacks and the BRK warning setting are left as they are.
void cpu65816_reset(Cpu65816* cpu) {
    cpu->A = cpu->X = cpu->Y = 0;
    cpu->S = 0x0100;
    cpu->D = 0;
    cpu->PB = cpu->DB = 0;
    cpu->flag_c = cpu->flag_z = cpu->flag_v = cpu->flag_n = cpu->flag_d = 0;
    cpu->flag_i = cpu->flag_x = cpu->flag_m = cpu->flag_e = 1;
    cpu->irq_line = cpu->nmi_pending = cpu->waiting = cpu->stopped = 0;
    cpu->cycles = 0;
    // Comes last, through the bus, so execution starts where the vector at $FFFC in bank 0 points.
    cpu->PC = read_vector(cpu, 0xFFFC);
}

// Runs one instruction or enters one interrupt and returns the cycles used, at least 1 for an idle
// processor so the caller's clock keeps moving.
uint32_t cpu65816_step(Cpu65816* cpu) {
    cpu->cycles = 0;
    // One combined test keeps the usual path short: with none of the four set, the detailed checks
    // are skipped.
    if (cpu->stopped | cpu->waiting | cpu->nmi_pending | cpu->irq_line) {
        // Comes before the interrupt checks, so NMI and IRQ cannot wake a stopped processor. In
        // this code a reset or a state load clears the flag.
        if (cpu->stopped) return 1;
        if (cpu->waiting) {
            if (!cpu->nmi_pending && !cpu->irq_line) return 1;
            cpu->waiting = 0; // wakes even with I set; the IRQ itself is then not taken
        }
        if (cpu->nmi_pending) {
            cpu->nmi_pending = 0;
            // Has to be set before the call, because push_return_frame adds the native-mode cycle
            // to it: 7 in emulation mode, 8 in native mode.
            cpu->cycles = 7;
            cpu65816_interrupt(cpu, false);
            return cpu->cycles;
        }
        if (cpu->irq_line && !cpu->flag_i) {
            cpu->irq_line = 0;
            cpu->cycles = 7;
            cpu65816_interrupt(cpu, true);
            return cpu->cycles;
        }
    }
    // Only reads the opcode; PC is advanced in cpu65816_step_fetched, which needs the old value.
    return cpu65816_step_fetched(cpu, rd(cpu, uint32_t(cpu->PB) << 16 | cpu->PC));
}

// For a caller that has already read the opcode byte. PC must still point at that opcode; it is
// recorded and then advanced here. Interrupts, waiting and stopping are not checked on this path.
uint32_t cpu65816_step_fetched(Cpu65816* cpu, uint8_t opcode) {
    cpu->cycles = 0;
    g_interp_last_opcode_pc = uint32_t(cpu->PB) << 16 | cpu->PC;
    cpu->PC++;
    execute(cpu, opcode);
    g_insn_total++;
    g_cycle_total += cpu->cycles;
    return cpu->cycles;
}

void cpu65816_interrupt(Cpu65816* cpu, bool irq) {
    // Emulation mode pushes P with the break bit clear, so a handler on the shared
    // $FFFE vector can tell an IRQ from a BRK.
    push_return_frame(cpu, uint8_t(pack_p(cpu) & (cpu->flag_e ? ~0x10 : 0xFF)));
    // Emulation and native mode have separate vectors. This function does not set a base cycle
    // count, so a direct caller has to do that itself.
    uint16_t vector = cpu->flag_e ? (irq ? 0xFFFE : 0xFFFA) : (irq ? 0xFFEE : 0xFFEA);
    cpu->PC = read_vector(cpu, vector);
}

// Differs from cpu65816_step_fetched in that PC must already be past the opcode, and neither the
// totals nor the last opcode address are updated.
void cpu65816_execute(Cpu65816* cpu, uint8_t opcode) { execute(cpu, opcode); }

// One table of pointers drives both directions, so saving and loading cannot disagree on the
// layout: six words, low byte first, in bytes 0 to 11, then sixteen single bytes in 12 to 27.
// Reordering the tables would change the format. The callbacks, the cycle count and main_cpu are
// not part of it.
bool cpu65816_sync_state(Cpu65816* cpu, uint8_t block[CPU65816_STATE_SIZE], bool load) {
    if (!cpu || !block) return false;
    uint16_t* words[6] = {&cpu->A, &cpu->X, &cpu->Y, &cpu->S, &cpu->PC, &cpu->D};
    uint8_t* bytes[16] = {&cpu->PB,          &cpu->DB,      &cpu->flag_c,  &cpu->flag_z,
                          &cpu->flag_v,      &cpu->flag_n,  &cpu->flag_i,  &cpu->flag_d,
                          &cpu->flag_x,      &cpu->flag_m,  &cpu->flag_e,  &cpu->irq_line,
                          &cpu->nmi_pending, &cpu->waiting, &cpu->stopped, &cpu->brk_warning};
    if (!load) {
        for (int i = 0; i < 6; i++) {
            block[2 * i] = uint8_t(*words[i]);
            block[2 * i + 1] = uint8_t(*words[i] >> 8);
        }
        for (int i = 0; i < 16; i++)
            block[12 + i] = *bytes[i];
        return true;
    }
    // Everything after PB and DB is a 0/1 byte; anything else means a damaged block.
    for (int i = 14; i < 28; i++)
        if (block[i] > 1) return false;
    // Reached after the whole block has passed the check, so a rejected block leaves the processor
    // untouched. The values go straight into the fields, without the adjustments of
    // cpu65816_set_p.
    for (int i = 0; i < 6; i++)
        *words[i] = uint16_t(block[2 * i] | block[2 * i + 1] << 8);
    for (int i = 0; i < 16; i++)
        *bytes[i] = block[12 + i];
    return true;
}

// The one route by which instructions load P as a whole, so the rules tied to the width flags hold
// afterwards. It reads flag_e but does not change it; that flag must be right before the call.
void cpu65816_set_p(Cpu65816* cpu, uint8_t p) {
    cpu->flag_c = p & 1;
    cpu->flag_z = (p >> 1) & 1;
    cpu->flag_i = (p >> 2) & 1;
    cpu->flag_d = (p >> 3) & 1;
    cpu->flag_x = (p >> 4) & 1;
    cpu->flag_m = (p >> 5) & 1;
    cpu->flag_v = (p >> 6) & 1;
    cpu->flag_n = (p >> 7) & 1;
    // Emulation mode has 8-bit registers and a stack in page 1, whatever p asks for.
    if (cpu->flag_e) {
        cpu->flag_m = cpu->flag_x = 1;
        cpu->S = uint16_t(0x0100 | (cpu->S & 0xFF));
    }
    // The upper bytes of X and Y are lost for good: going back to 16 bits later finds them 0.
    // Nothing similar is done for A, whose upper half survives a change of M.
    if (cpu->flag_x) {
        cpu->X &= 0xFF;
        cpu->Y &= 0xFF;
    }
}

void cpu65816_set_zn(Cpu65816* cpu, uint16_t value, bool eight_bit) { zn(cpu, value, eight_bit); }

void cpu65816_set_brk_warning(Cpu65816* cpu, bool on) {
    if (cpu) cpu->brk_warning = on;
}

uint64_t cpu65816_insn_total() { return g_insn_total; }
uint64_t cpu65816_cycle_total() { return g_cycle_total; }

uint64_t rt_clock_ns() { return platform_monotonic_ns(); }
