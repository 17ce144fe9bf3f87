/*
 * Runs single instructions of a 65816 interpreter against a flat memory and compares registers,
 * flags, memory, stack and cycle counts with worked expectations. The fixture wires the core's
 * memory callbacks to that memory; a test then sets registers, plants guest bytes at the current
 * program address and steps the core, whose return value is the cycle cost. Most groups are driven
 * by tables whose rows share one CPU, so a loop sets again whatever the previous row could have
 * changed. Order matters when planting code, because it goes wherever the program bank and counter
 * point at that moment. An access beyond 24 bits during a fixture test is remembered by the bus
 * and fails that test at teardown.
 */
#include "runtime/cpu65816.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Poke = std::pair<uint32_t, Bytes>;

// Flat 16 MB memory that records every write in order, and flags any address the core
// hands out beyond 24 bits.
struct FlatBus {
    // Held in a vector because 16 MB would be too large for the stack. It starts zeroed, so
    // unplanted memory reads as 0, which executes as BRK.
    std::vector<uint8_t> mem = std::vector<uint8_t>(1u << 24);
    // Keeps the address exactly as the core passed it, before masking, and grows until a test
    // clears it.
    std::vector<std::pair<uint32_t, uint8_t>> writes;
    // Sticky: nothing sets it back to false, so one bad access anywhere in a test is still visible
    // at the end.
    bool bad_address = false;
};

// Masking after noting the bad address keeps the index inside the vector, so an out-of-range
// access ends as a reported failure and not as a crash of the test program.
uint8_t flat_read(void* context, uint32_t a) {
    auto* bus = static_cast<FlatBus*>(context);
    if (a > 0xFFFFFF) bus->bad_address = true;
    return bus->mem[a & 0xFFFFFF];
}

void flat_write(void* context, uint32_t a, uint8_t v) {
    auto* bus = static_cast<FlatBus*>(context);
    if (a > 0xFFFFFF) bus->bad_address = true;
    bus->mem[a & 0xFFFFFF] = v;
    bus->writes.emplace_back(a, v);
}

// GoogleTest builds a new fixture object for each test, so neither memory contents nor CPU state
// pass from one test to the next. Within a test, both persist across steps and table rows.
class Cpu65816Test : public ::testing::Test {
  protected:
    // The common starting point is native mode with 8-bit A and index registers, code at $00:8000
    // and the stack at the top of page 1. Tests state only what differs from this, so changing a
    // value here shifts expectations in many of them.
    void SetUp() override {
        cpu.context = &bus;
        cpu.read8 = flat_read;
        cpu.write8 = flat_write;
        cpu.S = 0x01FF;
        cpu.PC = 0x8000;
        mode(0, 1, 1);
    }

    // Runs even when an ASSERT has ended the test body early, so the address check is not lost.
    void TearDown() override { EXPECT_FALSE(bus.bad_address) << "address beyond 24 bits"; }

    // Writes the flags directly, with none of the side effects an instruction would have: high
    // bytes of X and Y are not cleared and S is not moved into page 1. Tests rely on this to set
    // up a wide register before the instruction that should narrow it.
    void mode(int e, int m, int x) {
        cpu.flag_e = uint8_t(e);
        cpu.flag_m = uint8_t(m);
        cpu.flag_x = uint8_t(x);
    }

    // Goes straight to memory, so planted bytes never show up in the write log. The address wraps
    // at 16 MB but not at a bank end: bytes put at $05:FFFF continue at $06:0000.
    void put(uint32_t a, const Bytes& bytes) {
        for (uint8_t b : bytes)
            bus.mem[a++ & 0xFFFFFF] = b;
    }

    // Call this after setting PB and PC, since it uses their current values. It does not move PC,
    // so the next step executes the first byte given here.
    void code(const Bytes& bytes) { put(pc24(), bytes); }
    uint32_t pc24() const { return uint32_t(cpu.PB) << 16 | cpu.PC; }
    // Little-endian read of two neighbouring bytes with no wrapping, so the address must be below
    // $FFFFFF.
    uint16_t word(uint32_t a) const { return uint16_t(bus.mem[a] | bus.mem[a + 1] << 8); }
    uint32_t step() { return cpu65816_step(&cpu); }

    uint8_t p() const {
        return uint8_t(cpu.flag_n << 7 | cpu.flag_v << 6 | cpu.flag_m << 5 | cpu.flag_x << 4 |
                       cpu.flag_d << 3 | cpu.flag_i << 2 | cpu.flag_z << 1 | cpu.flag_c);
    }

    FlatBus bus;
    Cpu65816 cpu{};
};

// Everything is first set to a value the reset must change, so a field it forgets would stand out.
// The vector bytes $34, $92 are stored low byte first and give PC $9234.
TEST_F(Cpu65816Test, ResetEntersEmulationModeAtTheResetVector) {
    put(0x00FFFC, {0x34, 0x92});
    cpu.A = cpu.X = cpu.Y = cpu.D = 0x5555;
    cpu.PB = cpu.DB = 0x77;
    cpu.flag_c = cpu.flag_z = cpu.flag_v = cpu.flag_n = cpu.flag_d = 1;
    mode(0, 0, 0);
    cpu.flag_i = 0;
    cpu.irq_line = cpu.nmi_pending = cpu.waiting = cpu.stopped = 1;
    // These two are settings which the reset has to leave alone, unlike the lines and halt states
    // set just above; both are expected to be 1 still at the end.
    cpu.brk_warning = 1;
    cpu.main_cpu = 1;
    cpu65816_reset(&cpu);
    EXPECT_EQ(cpu.PC, 0x9234);
    EXPECT_EQ(cpu.S, 0x0100);
    // An OR of all the registers is zero only if every one of them is zero.
    EXPECT_EQ(cpu.A | cpu.X | cpu.Y | cpu.D | cpu.PB | cpu.DB, 0);
    EXPECT_EQ(p(), 0x34); // M X I
    EXPECT_EQ(cpu.flag_e, 1);
    EXPECT_EQ(cpu.irq_line | cpu.nmi_pending | cpu.waiting | cpu.stopped, 0);
    EXPECT_EQ(cpu.brk_warning, 1);
    EXPECT_EQ(cpu.main_cpu, 1);
}

// Every load form: the operand must come from the right bytes and cost the right cycles.
struct LoadCase {
    const char* name;
    // For the immediate forms this holds the opcode alone, because the operand bytes are the ones
    // planted at lo and hi.
    Bytes code;
    int e, m, x;
    uint16_t d, s, xr, yr;
    // Pointers the addressing mode has to follow; empty for modes that need none.
    std::vector<Poke> memory;
    uint32_t lo, hi; // where the operand's bytes must come from (hi only when 16-bit)
    uint32_t cycles;
    // The register being loaded. It also decides which width flag counts: M for A, X for the index
    // registers.
    char reg = 'A';
    uint16_t pc = 0x8000;
};

// The rows differ in how the address is formed and what that costs. With DB = $12, a pointer of
// $34F0 plus Y = $20 gives $12:3510, which leaves page $34 and costs 6 cycles, while Y = 5 stays
// at $12:34F5 for 5. A 16-bit index pays the extra cycle even without a crossing. Data addresses
// carry from $FFFF into the next bank, whereas direct page, stack and pointer reads wrap inside
// bank 0.
TEST_F(Cpu65816Test, LoadsReachTheirOperandInEveryAddressingMode) {
    // clang-format off
    const LoadCase cases[] = {
        {"dp", {0xA5, 0x10}, 0, 1, 1, 0x0000, 0x1FF, 0, 0, {}, 0x000010, 0, 3},
        {"dp, D not page aligned", {0xA5, 0x10}, 0, 1, 1, 0x0001, 0x1FF, 0, 0, {}, 0x000011, 0, 4},
        {"dp, D page aligned", {0xA5, 0x10}, 0, 1, 1, 0x0100, 0x1FF, 0, 0, {}, 0x000110, 0, 3},
        {"dp 16-bit wraps in bank 0",
         {0xA5, 0xFF}, 0, 0, 1, 0xFF00, 0x1FF, 0, 0, {}, 0x00FFFF, 0x000000, 4},
        {"dp,X in emulation mode leaves the page",
         {0xB5, 0xF0}, 1, 1, 1, 0x0000, 0x1FF, 0x20, 0, {}, 0x000110, 0, 4},
        {"dp,X wraps in bank 0",
         {0xB5, 0x20}, 0, 1, 0, 0xFFF0, 0x1FF, 0x0010, 0, {}, 0x000020, 0, 5},
        {"dp,Y", {0xB6, 0xF0}, 0, 1, 1, 0x0000, 0x1FF, 0, 0x20, {}, 0x000110, 0, 4, 'X'},
        {"(dp)", {0xB2, 0x20}, 0, 1, 1, 0, 0x1FF, 0, 0, {{0x20, {0x56, 0x34}}}, 0x123456, 0, 5},
        {"(dp) 16-bit carries into the next bank",
         {0xB2, 0x20}, 0, 0, 1, 0, 0x1FF, 0, 0, {{0x20, {0xFF, 0xFF}}}, 0x12FFFF, 0x130000, 6},
        {"(dp,X)", {0xA1, 0x20}, 0, 1, 1, 0, 0x1FF, 4, 0, {{0x24, {0x00, 0x90}}}, 0x129000, 0, 6},
        {"(dp),Y same page",
         {0xB1, 0x20}, 0, 1, 1, 0, 0x1FF, 0, 5, {{0x20, {0xF0, 0x34}}}, 0x1234F5, 0, 5},
        {"(dp),Y page crossed",
         {0xB1, 0x20}, 0, 1, 1, 0, 0x1FF, 0, 0x20, {{0x20, {0xF0, 0x34}}}, 0x123510, 0, 6},
        {"(dp),Y 16-bit index",
         {0xB1, 0x20}, 0, 1, 0, 0, 0x1FF, 0, 5, {{0x20, {0xF0, 0x34}}}, 0x1234F5, 0, 6},
        {"(dp),Y carries into the next bank",
         {0xB1, 0x20}, 0, 1, 1, 0, 0x1FF, 0, 0x20, {{0x20, {0xF0, 0xFF}}}, 0x130010, 0, 6},
        {"[dp]",
         {0xA7, 0x20}, 0, 1, 1, 0, 0x1FF, 0, 0, {{0x20, {0x56, 0x34, 0x7E}}}, 0x7E3456, 0, 6},
        {"[dp] pointer wraps in bank 0",
         {0xA7, 0xFE}, 0, 1, 1, 0xFF00, 0x1FF, 0, 0,
         {{0xFFFE, {0x56, 0x34}}, {0x0000, {0x7E}}}, 0x7E3456, 0, 6},
        {"[dp],Y carries into the next bank",
         {0xB7, 0x20}, 0, 1, 1, 0, 0x1FF, 0, 0x20, {{0x20, {0xF0, 0xFF, 0x7E}}}, 0x7F0010, 0, 6},
        {"abs", {0xAD, 0x34, 0x12}, 0, 1, 1, 0, 0x1FF, 0, 0, {}, 0x121234, 0, 4},
        {"abs 16-bit carries into the next bank",
         {0xAD, 0xFF, 0xFF}, 0, 0, 1, 0, 0x1FF, 0, 0, {}, 0x12FFFF, 0x130000, 5},
        {"abs,X same page", {0xBD, 0x00, 0x01}, 0, 1, 1, 0, 0x1FF, 1, 0, {}, 0x120101, 0, 4},
        {"abs,X page crossed", {0xBD, 0xFF, 0x00}, 0, 1, 1, 0, 0x1FF, 1, 0, {}, 0x120100, 0, 5},
        {"abs,X 16-bit index and A",
         {0xBD, 0xFF, 0x00}, 0, 0, 0, 0, 0x1FF, 1, 0, {}, 0x120100, 0x120101, 6},
        {"abs,X carries into the next bank",
         {0xBD, 0xFF, 0xFF}, 0, 1, 1, 0, 0x1FF, 2, 0, {}, 0x130001, 0, 5},
        {"abs,Y page crossed", {0xB9, 0xF0, 0x10}, 0, 1, 1, 0, 0x1FF, 0, 0x10, {}, 0x121100, 0, 5},
        {"abs,Y 16-bit index into X",
         {0xBE, 0xF0, 0x10}, 0, 1, 0, 0, 0x1FF, 0, 0x0001, {}, 0x1210F1, 0x1210F2, 6, 'X'},
        {"long", {0xAF, 0x56, 0x34, 0x7E}, 0, 1, 1, 0, 0x1FF, 0, 0, {}, 0x7E3456, 0, 5},
        {"long,X carries into the next bank",
         {0xBF, 0xF0, 0xFF, 0x7E}, 0, 1, 1, 0, 0x1FF, 0x20, 0, {}, 0x7F0010, 0, 5},
        {"sr", {0xA3, 0x03}, 0, 1, 1, 0, 0x01F0, 0, 0, {}, 0x0001F3, 0, 4},
        {"sr 16-bit wraps in bank 0",
         {0xA3, 0x01}, 0, 0, 1, 0, 0xFFFE, 0, 0, {}, 0x00FFFF, 0x000000, 5},
        {"(sr),Y carries into the next bank",
         {0xB3, 0x02}, 0, 1, 1, 0, 0x01F0, 0, 0x20, {{0x01F2, {0xF0, 0xFF}}}, 0x130010, 0, 7},
        {"immediate 16-bit wraps in the program bank",
         {0xA9}, 0, 0, 1, 0, 0x1FF, 0, 0, {}, 0x050000, 0x050001, 3, 'A', 0xFFFF},
        {"immediate 16-bit index", {0xA0}, 0, 1, 0, 0, 0x1FF, 0, 0, {}, 0x058001, 0x058002, 3, 'Y'},
    };
    // clang-format on
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous row's markers, so a load from a wrong address finds 0 and not a
        // leftover byte that happens to match.
        bus.mem.assign(bus.mem.size(), 0);
        mode(c.e, c.m, c.x);
        // PB and DB differ from each other and from 0, so taking the operand from the wrong bank
        // changes the result.
        cpu.PB = 0x05;
        cpu.DB = 0x12;
        cpu.PC = c.pc;
        cpu.D = c.d;
        cpu.S = c.s;
        cpu.X = c.xr;
        cpu.Y = c.yr;
        // The high byte $EE is a marker: an 8-bit load must leave it in place, a 16-bit load must
        // replace it.
        cpu.A = 0xEE00;
        code(c.code);
        for (const Poke& poke : c.memory)
            put(poke.first, poke.second);
        const bool wide = c.reg == 'A' ? !c.m : !c.x;
        // Planted after the code and the pointers because an immediate operand lies directly
        // behind its opcode. The low byte has bit 7 set and the high byte has bit 15 clear, so N
        // comes out as 1 for an 8-bit load and 0 for a 16-bit one, which exposes a wrong width.
        bus.mem[c.lo] = 0xA5;
        // A narrow row leaves hi at 0, and writing there regardless would overwrite address
        // $000000, where the row with the wrapping [dp] pointer keeps its bank byte.
        if (wide) bus.mem[c.hi] = 0x7C;
        EXPECT_EQ(step(), c.cycles);
        const uint16_t got = c.reg == 'A' ? cpu.A : c.reg == 'X' ? cpu.X : cpu.Y;
        // An 8-bit load gives $EEA5 in A, with the old high byte kept, but $00A5 in X or Y, whose
        // high byte is zero at that width.
        const uint16_t want = wide ? 0x7CA5 : c.reg == 'A' ? 0xEEA5 : 0x00A5;
        EXPECT_EQ(got, want);
        EXPECT_EQ(cpu.flag_n, wide ? 0 : 1);
    }
    // The wrapped immediate leaves PC past its operand within the bank.
    cpu.PC = 0xFFFF;
    mode(0, 0, 1);
    code({0xA9});
    step();
    EXPECT_EQ(cpu.PC, 0x0002);
    EXPECT_EQ(cpu.PB, 0x05);
}

// Stores and read-modify-write forms: no page penalty (their counts already hold it), the
// right address, and 16-bit results written high byte first.
struct WriteCase {
    const char* name;
    Bytes code;
    int m, x;
    uint16_t d, xr, yr;
    std::vector<Poke> memory;
    // Address of the low byte. The high byte is expected at lo + 1, so a row whose operand wraps
    // would not fit this table.
    uint32_t lo;
    uint32_t cycles;
};

// A store through an index costs the same whether or not it crosses a page: STA abs,X at $00FF + 1
// takes 5 cycles, the price a load pays only when it crosses. Going to 16 bits adds one cycle to a
// store, for one more byte, but two to a read-modify-write, which reads and writes that extra
// byte: ASL abs,X goes from 7 to 9.
TEST_F(Cpu65816Test, StoresAndModifiesWriteTheirOperandWithoutPagePenalty) {
    // clang-format off
    const WriteCase cases[] = {
        {"STA abs,X page crossed", {0x9D, 0xFF, 0x00}, 1, 1, 0, 1, 0, {}, 0x120100, 5},
        {"STA abs,X 16-bit", {0x9D, 0xFF, 0x00}, 0, 0, 0, 1, 0, {}, 0x120100, 6},
        {"STA (dp),Y page crossed",
         {0x91, 0x20}, 1, 1, 0, 0, 0x20, {{0x20, {0xF0, 0x34}}}, 0x123510, 6},
        {"STA long,X", {0x9F, 0x00, 0x10, 0x7E}, 1, 1, 0, 3, 0, {}, 0x7E1003, 5},
        {"STA (sr),Y", {0x93, 0x02}, 1, 1, 0, 0, 1, {{0x01F2, {0x00, 0x20}}}, 0x122001, 7},
        {"STZ abs 16-bit", {0x9C, 0x34, 0x12}, 0, 1, 0, 0, 0, {}, 0x121234, 5},
        {"STX dp,Y 16-bit", {0x96, 0x10}, 1, 0, 0, 0, 2, {}, 0x000012, 5},
        {"STY abs 16-bit", {0x8C, 0x00, 0x30}, 1, 0, 0, 0, 0, {}, 0x123000, 5},
        {"ASL abs,X", {0x1E, 0x00, 0x20}, 1, 1, 0, 1, 0, {}, 0x122001, 7},
        {"ASL abs,X 16-bit", {0x1E, 0x00, 0x20}, 0, 1, 0, 1, 0, {}, 0x122001, 9},
        {"INC dp 16-bit, D not page aligned", {0xE6, 0x10}, 0, 1, 0x0001, 0, 0, {}, 0x000011, 8},
        {"DEC dp,X 16-bit", {0xD6, 0x10}, 0, 1, 0, 2, 0, {}, 0x000012, 8},
        {"TSB abs 16-bit", {0x0C, 0x00, 0x40}, 0, 1, 0, 0, 0, {}, 0x124000, 8},
        {"TRB dp", {0x14, 0x40}, 1, 1, 0, 0, 0, {}, 0x000040, 5},
        {"ROR abs", {0x6E, 0x00, 0x40}, 1, 1, 0, 0, 0, {}, 0x124000, 6},
    };
    // clang-format on
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        bus.mem.assign(bus.mem.size(), 0);
        // The log outlives a row, so without this the count and the indexes below would include
        // earlier writes.
        bus.writes.clear();
        mode(0, c.m, c.x);
        cpu.PC = 0x8000;
        cpu.DB = 0x12;
        cpu.S = 0x01F0;
        cpu.D = c.d;
        cpu.X = c.xr;
        cpu.Y = c.yr;
        cpu.A = 0x0F0F;
        code(c.code);
        for (const Poke& poke : c.memory)
            put(poke.first, poke.second);
        bus.mem[c.lo] = 0x81;
        bus.mem[c.lo + 1] = 0x42;
        // Identified by exclusion: the seven opcodes listed are the plain stores in the table. A
        // row with another store opcode has to be added here too, or its 16-bit form would be
        // expected to write its high byte first.
        const bool modify = c.code[0] != 0x9D && c.code[0] != 0x91 && c.code[0] != 0x9F &&
                            c.code[0] != 0x93 && c.code[0] != 0x9C && c.code[0] != 0x96 &&
                            c.code[0] != 0x8C;
        // STX and STY take their width from X; the other rows, STZ among them, follow M.
        const bool wide = (c.code[0] == 0x96 || c.code[0] == 0x8C) ? !c.x : !c.m;
        EXPECT_EQ(step(), c.cycles);
        // ASSERT and not EXPECT, because the lines below index into the log. A failure here ends
        // the test and skips the remaining rows.
        ASSERT_EQ(bus.writes.size(), wide ? 2u : 1u);
        // The two kinds of instruction write in opposite order: a modified word goes out high byte
        // first, a plain store low byte first.
        if (wide && modify) {
            EXPECT_EQ(bus.writes[0].first, c.lo + 1);
            EXPECT_EQ(bus.writes[1].first, c.lo);
        } else {
            EXPECT_EQ(bus.writes[0].first, c.lo);
            if (wide) {
                EXPECT_EQ(bus.writes[1].first, c.lo + 1);
            }
        }
    }
}

// The 16-bit hooks: offered every word access with both addresses; declining falls back to
// bytes, accepting replaces them.  Byte accesses never reach them.
struct HookLog {
    // Not owned. It lets the byte callbacks reach the flat memory while the CPU's single context
    // pointer refers to this log.
    FlatBus* bus;
    bool accept;
    std::vector<std::string> calls;
};

// Logs before it decides, so a declined offer is recorded as well. On declining it leaves the
// output untouched; the value is set only together with a true result.
bool hook_read16(void* context, uint32_t a, uint32_t b, uint16_t* value) {
    auto* log = static_cast<HookLog*>(context);
    log->calls.push_back("r " + std::to_string(a) + " " + std::to_string(b));
    if (!log->accept) return false;
    *value = 0xBEEF;
    return true;
}

// Accepting only reports success and stores nothing, so a byte write that still arrives in the bus
// log must have come from the core itself.
bool hook_write16(void* context, uint32_t a, uint32_t b, uint16_t value, bool rmw) {
    auto* log = static_cast<HookLog*>(context);
    log->calls.push_back("w " + std::to_string(a) + " " + std::to_string(b) + " " +
                         std::to_string(value) + (rmw ? " rmw" : ""));
    return log->accept;
}

// The context is now the log and not the bus, so these adapters unwrap it and pass the call on.
// The 24-bit address check therefore still applies to byte accesses.
uint8_t log_read8(void* context, uint32_t a) {
    return flat_read(static_cast<HookLog*>(context)->bus, a);
}
void log_write8(void* context, uint32_t a, uint8_t v) {
    flat_write(static_cast<HookLog*>(context)->bus, a, v);
}

TEST_F(Cpu65816Test, WordAccessesGoThroughTheHooksFirst) {
    HookLog log{&bus, false, {}};
    cpu.context = &log;
    cpu.read8 = log_read8;
    cpu.write8 = log_write8;
    cpu.read16 = hook_read16;
    cpu.write16 = hook_write16;
    mode(0, 0, 1);
    cpu.DB = 0x7E;
    cpu.A = 0x1234;
    // $00FF becomes $0100 when incremented, so both bytes change and a write that is missing or
    // misplaced shows in the word.
    put(0x7E2000, {0xFF, 0x00});
    code({0xEE, 0x00, 0x20,   // INC $2000 (declined: bytes, high first)
          0xAD, 0xFF, 0xFF,   // LDA $FFFF (accepted)
          0x8D, 0x10, 0x20}); // STA $2010 (accepted: no byte writes)
    step();
    EXPECT_EQ(word(0x7E2000), 0x0100);
    ASSERT_EQ(bus.writes.size(), 2u);
    EXPECT_EQ(bus.writes[0].first, 0x7E2001u);
    // Switched between two steps so that the same program shows the fallback first and the
    // replacement afterwards.
    log.accept = true;
    step();
    EXPECT_EQ(cpu.A, 0xBEEF);
    step();
    EXPECT_EQ(bus.writes.size(), 2u);
    // The addresses are in decimal: 8265728 is $7E2000, 8323071 and 8323072 are $7EFFFF and
    // $7F0000, and 8265744 is $7E2010. The second address is thus a full one that has already
    // carried into the next bank. 48879 is $BEEF, the value the accepted read supplied, and only
    // the INC write carries the rmw mark.
    const std::vector<std::string> want = {"r 8265728 8265729", "w 8265728 8265729 256 rmw",
                                           "r 8323071 8323072", "w 8265744 8265745 48879"};
    // The immediate-free program only makes these word accesses.
    EXPECT_EQ(log.calls, want);
    // The hooks are still installed and would accept, so an empty log shows that 8-bit accesses
    // were not offered to them.
    mode(0, 1, 1);
    log.calls.clear();
    code({0xAD, 0x00, 0x20, 0x8D, 0x00, 0x20});
    step();
    step();
    EXPECT_TRUE(log.calls.empty());
}

// Results and flags of the operations at both widths, with the operand at $12:1000.
struct OperationCase {
    const char* name;
    Bytes code;
    // Status before the instruction, which also selects the widths: $20 makes A and memory 8-bit,
    // $10 makes the index registers 8-bit, and $01 is the incoming carry.
    uint8_t p_in;
    uint16_t a, x, y, mem;
    uint16_t a_out, x_out, y_out, mem_out;
    uint8_t p_out;
};

// Each row gives A, X, Y and the memory word before and after, then P. For the 8-bit SBC, P = $21
// means M and C are set, so $80 - $01 = $7F with no borrow. C stays set, V is set because -128 - 1
// does not fit, and the untouched high byte makes A $127F; P becomes $20 + $40 + $01 = $61.
TEST_F(Cpu65816Test, OperationsGiveTheirResultsAndFlags) {
    // clang-format off
    const OperationCase cases[] = {
        {"ADC 16-bit carries out",
         {0x6D, 0x00, 0x10}, 0x00, 0xFFFF, 0, 0, 0x0001, 0x0000, 0, 0, 0x0001, 0x03},
        {"ADC 16-bit overflows",
         {0x6D, 0x00, 0x10}, 0x00, 0x7FFF, 0, 0, 0x0001, 0x8000, 0, 0, 0x0001, 0xC0},
        {"SBC 16-bit borrows",
         {0xED, 0x00, 0x10}, 0x01, 0x0000, 0, 0, 0x0001, 0xFFFF, 0, 0, 0x0001, 0x80},
        {"SBC 8-bit overflows and keeps B",
         {0xED, 0x00, 0x10}, 0x21, 0x1280, 0, 0, 0x0001, 0x127F, 0, 0, 0x0001, 0x61},
        {"CMP 16-bit equal",
         {0xCD, 0x00, 0x10}, 0x00, 0x1234, 0, 0, 0x1234, 0x1234, 0, 0, 0x1234, 0x03},
        {"CMP 16-bit less",
         {0xCD, 0x00, 0x10}, 0x01, 0x1233, 0, 0, 0x1234, 0x1233, 0, 0, 0x1234, 0x80},
        {"CMP 8-bit uses the low byte",
         {0xCD, 0x00, 0x10}, 0x20, 0xFF10, 0, 0, 0x0010, 0xFF10, 0, 0, 0x0010, 0x23},
        {"CPX 8-bit greater",
         {0xEC, 0x00, 0x10}, 0x10, 0, 0x35, 0, 0x0034, 0, 0x35, 0, 0x0034, 0x11},
        {"CPY 16-bit equal",
         {0xCC, 0x00, 0x10}, 0x00, 0, 0, 0x8000, 0x8000, 0, 0, 0x8000, 0x8000, 0x03},
        {"BIT 16-bit takes N and V from bits 15 and 14",
         {0x2C, 0x00, 0x10}, 0x00, 0x0001, 0, 0, 0xC000, 0x0001, 0, 0, 0xC000, 0xC2},
        {"BIT 8-bit takes N and V from bits 7 and 6",
         {0x2C, 0x00, 0x10}, 0x20, 0x0001, 0, 0, 0x0040, 0x0001, 0, 0, 0x0040, 0x62},
        {"BIT immediate sets only Z",
         {0x89, 0x00, 0xC0}, 0x00, 0x0001, 0, 0, 0, 0x0001, 0, 0, 0, 0x02},
        {"TSB 16-bit", {0x0C, 0x00, 0x10}, 0x00, 0x00F0, 0, 0, 0x0F0F, 0x00F0, 0, 0, 0x0FFF, 0x02},
        {"TRB 8-bit", {0x1C, 0x00, 0x10}, 0x20, 0x000F, 0, 0, 0x00FF, 0x000F, 0, 0, 0x00F0, 0x20},
        {"ASL 16-bit", {0x0E, 0x00, 0x10}, 0x00, 0, 0, 0, 0x8001, 0, 0, 0, 0x0002, 0x01},
        {"ROR 16-bit rotates C into bit 15",
         {0x6E, 0x00, 0x10}, 0x01, 0, 0, 0, 0x0002, 0, 0, 0, 0x8001, 0x80},
        {"ROL 8-bit", {0x2E, 0x00, 0x10}, 0x21, 0, 0, 0, 0x0080, 0, 0, 0, 0x0001, 0x21},
        {"LSR A 16-bit", {0x4A}, 0x00, 0x0001, 0, 0, 0, 0x0000, 0, 0, 0, 0x03},
        {"DEC 8-bit wraps", {0xCE, 0x00, 0x10}, 0x20, 0, 0, 0, 0x0000, 0, 0, 0, 0x00FF, 0xA0},
        {"INC A 16-bit wraps", {0x1A}, 0x00, 0xFFFF, 0, 0, 0, 0x0000, 0, 0, 0, 0x02},
        {"AND 16-bit", {0x2D, 0x00, 0x10}, 0x00, 0xF0F0, 0, 0, 0x8F0F, 0x8000, 0, 0, 0x8F0F, 0x80},
        {"ORA 8-bit keeps B",
         {0x0D, 0x00, 0x10}, 0x20, 0x1200, 0, 0, 0x0000, 0x1200, 0, 0, 0x0000, 0x22},
        {"EOR 16-bit", {0x4D, 0x00, 0x10}, 0x00, 0xFFFF, 0, 0, 0xFFFF, 0x0000, 0, 0, 0xFFFF, 0x02},
        {"TXA 8-bit keeps B", {0x8A}, 0x30, 0x1234, 0x56, 0, 0, 0x1256, 0x56, 0, 0, 0x30},
        {"TAY 16-bit index takes all of A",
         {0xA8}, 0x20, 0x8034, 0, 0, 0, 0x8034, 0, 0x8034, 0, 0xA0},
        {"TSX 8-bit", {0xBA}, 0x10, 0, 0, 0, 0, 0, 0xF0, 0, 0, 0x90},
        {"DEX 8-bit wraps", {0xCA}, 0x10, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0x90},
        {"INY 16-bit", {0xC8}, 0x00, 0, 0, 0x7FFF, 0, 0, 0, 0x8000, 0, 0x80},
    };
    // clang-format on
    for (const OperationCase& c : cases) {
        SCOPED_TRACE(c.name);
        cpu.PC = 0x8000;
        cpu.DB = 0x12;
        // The TSX row reads this value: with an 8-bit index it expects X = $F0 and N set.
        cpu.S = 0x01F0;
        cpu.A = c.a;
        cpu.X = c.x;
        cpu.Y = c.y;
        cpu65816_set_p(&cpu, c.p_in);
        // Stored as a full word even for 8-bit rows, so the comparison after the step also catches
        // an 8-bit operation that disturbs the high byte.
        put(0x121000, {uint8_t(c.mem), uint8_t(c.mem >> 8)});
        code(c.code);
        step();
        EXPECT_EQ(cpu.A, c.a_out);
        EXPECT_EQ(cpu.X, c.x_out);
        EXPECT_EQ(cpu.Y, c.y_out);
        EXPECT_EQ(word(0x121000), c.mem_out);
        EXPECT_EQ(p(), c.p_out);
    }
}

struct BranchCase {
    const char* name;
    Bytes code;
    uint8_t p;
    uint16_t pc_after;
    uint32_t cycles;
};

// The offset is signed and counts from the following instruction. $30 $80 at $8000 goes to $8002 -
// $80 = $7F82, and BRL, three bytes long, goes to $8003 + $8000, which wraps to $0003 with the
// bank unchanged. A taken short branch costs 3 cycles, an untaken one 2.
TEST_F(Cpu65816Test, BranchesTakenAndNotTaken) {
    // clang-format off
    const BranchCase cases[] = {
        {"BPL taken", {0x10, 0x10}, 0x00, 0x8012, 3},
        {"BPL not taken", {0x10, 0x10}, 0x80, 0x8002, 2},
        {"BMI taken backwards across a page (no page cycle)", {0x30, 0x80}, 0x80, 0x7F82, 3},
        {"BVC not taken", {0x50, 0x10}, 0x40, 0x8002, 2},
        {"BVS taken", {0x70, 0x10}, 0x40, 0x8012, 3},
        {"BCC taken", {0x90, 0x10}, 0x00, 0x8012, 3},
        {"BCS not taken", {0xB0, 0x10}, 0x00, 0x8002, 2},
        {"BNE not taken", {0xD0, 0x10}, 0x02, 0x8002, 2},
        {"BEQ taken", {0xF0, 0xFE}, 0x02, 0x8000, 3},
        {"BRA", {0x80, 0x7F}, 0x00, 0x8081, 3},
        {"BRL forward", {0x82, 0x00, 0x10}, 0x00, 0x9003, 4},
        {"BRL wraps in the bank", {0x82, 0x00, 0x80}, 0x00, 0x0003, 4},
    };
    // clang-format on
    for (const BranchCase& c : cases) {
        SCOPED_TRACE(c.name);
        cpu.PB = 0x03;
        cpu.PC = 0x8000;
        code(c.code);
        // M and X are forced to 1, so a row's status byte has to name just the condition flags it
        // needs.
        cpu65816_set_p(&cpu, uint8_t(c.p | 0x30));
        EXPECT_EQ(step(), c.cycles);
        EXPECT_EQ(cpu.PC, c.pc_after);
        EXPECT_EQ(cpu.PB, 0x03);
    }
}

// The jumps form a chain: each target is where the next jump is planted, so a wrong landing also
// breaks the steps after it. The 16-bit forms keep the program bank ($03, later $C0), while the
// long forms replace it.
TEST_F(Cpu65816Test, JumpsReadTheirPointersInTheRightBank) {
    cpu.PB = 0x03;
    // Added to the operand of the indexed jump, $1234 + 4, so its pointer lies at $03:1238, clear
    // of the decoy at $03:1234.
    cpu.X = 0x0004;
    put(0x001234, {0x00, 0x90});       // JMP ($1234) reads bank 0
    put(0x031234, {0x11, 0x11});       // ... never the program bank
    put(0x031238, {0x00, 0xA0});       // JMP ($1234,X) reads the program bank
    put(0x00FFFF, {0x56, 0x34, 0x7E}); // JML [$FFFF]: bytes at $FFFF, $0000, $0001
    put(0x000000, {0x34, 0x7E});
    put(0x038000, {0x6C, 0x34, 0x12});
    EXPECT_EQ(step(), 5u);
    EXPECT_EQ(pc24(), 0x039000u);
    put(0x039000, {0x7C, 0x34, 0x12});
    EXPECT_EQ(step(), 6u);
    EXPECT_EQ(pc24(), 0x03A000u);
    put(0x03A000, {0xDC, 0xFF, 0xFF});
    EXPECT_EQ(step(), 6u);
    EXPECT_EQ(pc24(), 0x7E3456u);
    put(0x7E3456, {0x5C, 0x00, 0x80, 0xC0});
    EXPECT_EQ(step(), 4u);
    EXPECT_EQ(pc24(), 0xC08000u);
    put(0xC08000, {0x4C, 0x00, 0x90});
    EXPECT_EQ(step(), 3u);
    EXPECT_EQ(pc24(), 0xC09000u);
}

struct CallCase {
    const char* name;
    int e;
    uint16_t s;
};

// One run does JSR, RTS, JSL and RTL. The pushed address is that of the call's last byte, and the
// return adds one: JSR at $8000 pushes $8002 and comes back to $8003, where the JSL starts; that
// one pushes $8006 and comes back to $8007.
TEST_F(Cpu65816Test, CallsAndReturnsRoundTripInBothModes) {
    // clang-format off
    const CallCase cases[] = {
        {"native", 0, 0x1FF0},
        {"emulation", 1, 0x01F0},
        {"emulation at the bottom of page 1", 1, 0x0101},
    };
    // clang-format on
    for (const CallCase& c : cases) {
        SCOPED_TRACE(c.name);
        bus.mem.assign(bus.mem.size(), 0);
        mode(c.e, 1, 1);
        cpu.S = c.s;
        cpu.PB = 0x02;
        cpu.PC = 0x8000;
        code({0x20, 0x00, 0x90,         // JSR $9000
              0x22, 0x00, 0xA0, 0x04}); // JSL $04:A000
        put(0x029000, {0x60});          // RTS
        put(0x04A000, {0x6B});          // RTL
        // Gives the stack address a number of bytes below the start, and so also the expected S
        // after that many pushes. In emulation mode it wraps in page 1: from $0101, depths 0 to 3
        // are $0101, $0100, $01FF and $01FE.
        auto stack = [&](int depth) {
            uint16_t a = uint16_t(c.s - depth);
            if (c.e) a = uint16_t(0x0100 | (a & 0xFF));
            return a;
        };

        EXPECT_EQ(step(), 6u);
        EXPECT_EQ(pc24(), 0x029000u);
        EXPECT_EQ(cpu.S, stack(2));
        EXPECT_EQ(bus.mem[stack(0)], 0x80); // PC - 1 = $8002, high byte first
        EXPECT_EQ(bus.mem[stack(1)], 0x02);
        EXPECT_EQ(step(), 6u);
        EXPECT_EQ(pc24(), 0x028003u);
        EXPECT_EQ(cpu.S, c.s);

        EXPECT_EQ(step(), 8u);
        EXPECT_EQ(pc24(), 0x04A000u);
        EXPECT_EQ(cpu.S, stack(3));
        EXPECT_EQ(bus.mem[stack(0)], 0x02); // PB, then PC - 1 = $8006
        EXPECT_EQ(bus.mem[stack(1)], 0x80);
        EXPECT_EQ(bus.mem[stack(2)], 0x06);
        EXPECT_EQ(step(), 6u);
        EXPECT_EQ(pc24(), 0x028007u);
        EXPECT_EQ(cpu.S, c.s);
    }
}

// With PB = 0 the pointer table and the stack share bank 0. Two pushes from S = $01FF overwrite
// $01FF and $01FE with $8002, so a core that pushed first would jump to $8002 and not to $9000.
TEST_F(Cpu65816Test, JsrIndirectReadsItsTargetBeforePushing) {
    // The pointer sits where the return address is about to be pushed.
    cpu.S = 0x01FF;
    cpu.X = 0;
    put(0x01FE, {0x00, 0x90});
    code({0xFC, 0xFE, 0x01});
    EXPECT_EQ(step(), 8u);
    EXPECT_EQ(cpu.PC, 0x9000);
    EXPECT_EQ(word(0x01FE), 0x8002);
}

// BRK, COP, IRQ and NMI: what each pushes, where it vectors and what it costs, and that
// RTI brings the stack and PC back in both modes.
struct EntryCase {
    const char* name;
    int e;
    uint8_t opcode; // 0 with a line: BRK; 2: COP; 0xFF: IRQ; 0xFE: NMI
    uint16_t vector;
    // Bytes pushed on entry: native mode adds the program bank to PC and P, emulation mode does
    // not.
    int pushed;
    uint32_t cycles;
    // The expected status byte without D; the comparison below adds $08. In emulation mode bit 4
    // of the pushed byte is the break bit, hence $33 for BRK and COP but $23 for the hardware
    // lines.
    uint8_t pushed_p;
};

TEST_F(Cpu65816Test, InterruptEntriesAndRtiInBothModes) {
    // clang-format off
    const EntryCase cases[] = {
        {"BRK native", 0, 0x00, 0xFFE6, 4, 8, 0x33},
        {"BRK emulation", 1, 0x00, 0xFFFE, 3, 7, 0x33},
        {"COP native", 0, 0x02, 0xFFE4, 4, 8, 0x33},
        {"COP emulation", 1, 0x02, 0xFFF4, 3, 7, 0x33},
        {"IRQ native", 0, 0xFF, 0xFFEE, 4, 8, 0x33},
        {"IRQ emulation (break bit clear)", 1, 0xFF, 0xFFFE, 3, 7, 0x23},
        {"NMI native", 0, 0xFE, 0xFFEA, 4, 8, 0x33},
        {"NMI emulation (break bit clear)", 1, 0xFE, 0xFFFA, 3, 7, 0x23},
    };
    // clang-format on
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.name);
        bus.mem.assign(bus.mem.size(), 0);
        mode(c.e, 1, 1);
        cpu.flag_i = 0;
        cpu.flag_d = 0;
        cpu.flag_c = 1;
        cpu.flag_z = 1;
        cpu.S = 0x01F0;
        // Emulation mode pushes no bank and the handler runs in bank 0, so RTI could not bring
        // back any other bank.
        cpu.PB = c.e ? 0x00 : 0x05;
        cpu.PC = 0x8000;
        put(c.vector, {0x00, 0xC0});
        put(0x00C000, {0x40}); // RTI
        // The line rows plant no code: the entry must happen before the opcode at PC is executed,
        // so the return address stays $8000.
        if (c.opcode == 0xFF)
            cpu.irq_line = 1;
        else if (c.opcode == 0xFE)
            cpu.nmi_pending = 1;
        else
            code({c.opcode, 0xEA});
        cpu.flag_d = 1; // entry clears D
        const uint8_t p_before = p();
        const uint16_t s_before = cpu.S;

        EXPECT_EQ(step(), c.cycles);
        EXPECT_EQ(pc24(), 0x00C000u);
        EXPECT_EQ(cpu.S, uint16_t(s_before - c.pushed));
        EXPECT_EQ(cpu.flag_i, 1);
        EXPECT_EQ(cpu.flag_d, 0);
        EXPECT_EQ(cpu.irq_line | cpu.nmi_pending, 0);
        const uint16_t ret = (c.opcode <= 2) ? 0x8002 : 0x8000; // BRK/COP skip the signature
        const int top = s_before;
        if (c.pushed == 4) {
            EXPECT_EQ(bus.mem[top], 0x05);
        }
        // The offsets count up from the lowest pushed byte, so one formula serves both frames: P
        // at +1, PC low at +2, PC high at +3. In the 4-byte native frame the bank lies above them,
        // at the old S.
        EXPECT_EQ(bus.mem[top - c.pushed + 3], ret >> 8);
        EXPECT_EQ(bus.mem[top - c.pushed + 2], ret & 0xFF);
        EXPECT_EQ(bus.mem[top - c.pushed + 1], c.pushed_p | 0x08);

        // Native RTI pulls the bank as a fourth byte and pays one more cycle for it.
        EXPECT_EQ(step(), c.e ? 6u : 7u);
        EXPECT_EQ(cpu.S, s_before);
        EXPECT_EQ(pc24(), uint32_t(c.e ? 0 : 0x05) << 16 | ret);
        // Holds for the emulation IRQ and NMI rows too, although their pushed byte has bit 4
        // clear: RTI must not turn that into X = 0 in this mode.
        EXPECT_EQ(p(), p_before);
    }
}

TEST_F(Cpu65816Test, NmiComesBeforeIrqAndIrqWaitsForI) {
    put(0x00FFEA, {0x00, 0xB0});
    put(0x00FFEE, {0x00, 0xC0});
    code({0xEA});
    cpu.flag_i = 1;
    cpu.irq_line = 1;
    EXPECT_EQ(step(), 2u); // masked: the NOP runs and the line stays up
    EXPECT_EQ(cpu.irq_line, 1);
    cpu.nmi_pending = 1;
    step();
    EXPECT_EQ(cpu.PC, 0xB000);
    EXPECT_EQ(cpu.irq_line, 1);
    // Needed because the NMI entry has set I; otherwise the IRQ would stay masked.
    cpu.flag_i = 0;
    step();
    EXPECT_EQ(cpu.PC, 0xC000);
    EXPECT_EQ(cpu.irq_line, 0);
}

// Each step moves one byte and leaves PC on the instruction until the count runs out, so
// interrupts can be taken between bytes. A holds the count minus one: 2 moves three bytes and ends
// at $FFFF. In the encoding the destination bank precedes the source bank, and DB ends up as the
// destination.
TEST_F(Cpu65816Test, BlockMovesRunOncePerByte) {
    // MVN $7E,$7F: three bytes up from $7F:1000 to $7E:2000.
    put(0x7F1000, {0x11, 0x22, 0x33});
    code({0x54, 0x7E, 0x7F});
    mode(0, 0, 0);
    cpu.A = 2;
    cpu.X = 0x1000;
    cpu.Y = 0x2000;
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pc24(), 0x008000u);
        EXPECT_EQ(step(), 7u);
    }
    EXPECT_EQ(cpu.PC, 0x8003);
    EXPECT_EQ(cpu.A, 0xFFFF);
    EXPECT_EQ(cpu.X, 0x1003);
    EXPECT_EQ(cpu.Y, 0x2003);
    EXPECT_EQ(cpu.DB, 0x7E);
    EXPECT_EQ(bus.mem[0x7E2000], 0x11);
    EXPECT_EQ(bus.mem[0x7E2002], 0x33);

    // MVP with 8-bit indexes walks down and wraps within the low byte.
    cpu.PC = 0x9000;
    code({0x44, 0x01, 0x02});
    mode(0, 1, 1);
    // The count uses all 16 bits of A even with M = 1, so after two bytes A is $FFFF and not
    // $00FF.
    cpu.A = 1;
    cpu.X = 0x0000;
    cpu.Y = 0x0001;
    // X runs $00, $FF, $FE and Y runs $01, $00, $FF, so the second byte comes from $02:00FF and
    // not from the bank below or from $02:FFFF.
    put(0x020000, {0xAA});
    put(0x0200FF, {0xBB});
    step();
    step();
    EXPECT_EQ(cpu.PC, 0x9003);
    EXPECT_EQ(bus.mem[0x010001], 0xAA);
    EXPECT_EQ(bus.mem[0x010000], 0xBB);
    EXPECT_EQ(cpu.X, 0x00FE);
    EXPECT_EQ(cpu.Y, 0x00FF);
    EXPECT_EQ(cpu.A, 0xFFFF);
    EXPECT_EQ(cpu.DB, 0x01);
}

struct DecimalCase {
    bool subtract;
    int m;
    // BCD digits written as hex; 8-bit rows fill just the low byte.
    uint16_t a, operand;
    int carry_in;
    uint16_t result;
    int carry_out;
    int overflow; // -1 = not checked
};

// Each digit is corrected separately and carries into the next: $58 + $46 + 1 is 105 in decimal,
// so A gets $05 with C set. For SBC a clear C is a pending borrow, which is why $10 - $00 gives
// $09.
TEST_F(Cpu65816Test, DecimalAdcAndSbcCarryAcrossDigits) {
    // clang-format off
    const DecimalCase cases[] = {
        {false, 1, 0x58, 0x46, 1, 0x05, 1, -1},
        {false, 1, 0x99, 0x01, 0, 0x00, 1, -1},
        {false, 1, 0x12, 0x34, 0, 0x46, 0, 0},
        {false, 1, 0x79, 0x01, 0, 0x80, 0, 1},
        {false, 0, 0x9999, 0x0001, 0, 0x0000, 1, -1},
        {false, 0, 0x1234, 0x8766, 0, 0x0000, 1, -1},
        {false, 0, 0x0999, 0x0001, 0, 0x1000, 0, 0},
        {true, 1, 0x46, 0x12, 1, 0x34, 1, 0},
        {true, 1, 0x00, 0x01, 1, 0x99, 0, -1},
        {true, 1, 0x10, 0x01, 1, 0x09, 1, -1},
        {true, 1, 0x10, 0x00, 0, 0x09, 1, -1},
        {true, 0, 0x1000, 0x0001, 1, 0x0999, 1, -1},
        {true, 0, 0x0000, 0x0001, 1, 0x9999, 0, -1},
    };
    // clang-format on
    for (const DecimalCase& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.subtract ? "SBC " : "ADC ") << std::hex << c.a << ", "
                                        << c.operand << " C=" << c.carry_in);
        mode(0, c.m, 1);
        cpu.PC = 0x8000;
        cpu.flag_d = 1;
        cpu.flag_c = uint8_t(c.carry_in);
        // In 8-bit rows the high byte $AB is a marker that decimal arithmetic must not touch.
        cpu.A = c.m ? uint16_t(0xAB00 | c.a) : c.a;
        const uint8_t op = c.subtract ? 0xE9 : 0x69;
        // Three bytes are planted in either width; with 8-bit A the instruction is two bytes long
        // and the third is not reached in the single step.
        code({op, uint8_t(c.operand), uint8_t(c.operand >> 8)});
        EXPECT_EQ(step(), c.m ? 2u : 3u);
        EXPECT_EQ(cpu.A, c.m ? uint16_t(0xAB00 | c.result) : c.result);
        EXPECT_EQ(cpu.flag_c, c.carry_out);
        EXPECT_EQ(cpu.flag_z, c.result == 0);
        if (c.overflow >= 0) {
            EXPECT_EQ(cpu.flag_v, c.overflow);
        }
    }
}

TEST_F(Cpu65816Test, WaiResumesOnALineAndTakesTheIrqOnlyWhenIIsClear) {
    put(0x00FFEE, {0x00, 0xC0});
    for (int masked = 0; masked < 2; masked++) {
        SCOPED_TRACE(masked ? "I set" : "I clear");
        cpu.PC = 0x8000;
        cpu.S = 0x01F0;
        cpu.flag_i = uint8_t(masked);
        code({0xCB, 0xEA});
        EXPECT_EQ(step(), 3u);
        EXPECT_EQ(cpu.waiting, 1);
        EXPECT_EQ(step(), 1u);
        EXPECT_EQ(step(), 1u);
        EXPECT_EQ(cpu.PC, 0x8001);
        cpu.irq_line = 1;
        if (masked) {
            EXPECT_EQ(step(), 2u); // the NOP after WAI
            EXPECT_EQ(cpu.PC, 0x8002);
            EXPECT_EQ(cpu.irq_line, 1);
            // A masked interrupt is not consumed, so the line has to be lowered by hand.
            cpu.irq_line = 0;
        } else {
            EXPECT_EQ(step(), 8u);
            EXPECT_EQ(cpu.PC, 0xC000);
            // The native entry pushes PB at $01F0 and then PC at $01EF and $01EE, so the return
            // address is the word at $01EE.
            EXPECT_EQ(word(0x01EE), 0x8001); // returns to the instruction after WAI
        }
        EXPECT_EQ(cpu.waiting, 0);
    }
}

TEST_F(Cpu65816Test, StpHoldsUntilReset) {
    put(0x00FFFC, {0x00, 0x90});
    code({0xDB, 0xEA});
    EXPECT_EQ(step(), 3u);
    cpu.irq_line = 1;
    cpu.nmi_pending = 1;
    cpu.flag_i = 0;
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(step(), 1u);
    EXPECT_EQ(cpu.PC, 0x8001);
    cpu65816_reset(&cpu);
    EXPECT_EQ(cpu.stopped, 0);
    put(0x009000, {0xEA});
    EXPECT_EQ(step(), 2u);
    EXPECT_EQ(cpu.PC, 0x9001);
}

TEST_F(Cpu65816Test, WidthsFollowMAndXAndEmulationMode) {
    // SEP #$30 clears the index high bytes; REP #$30 does not bring them back.
    cpu.X = 0x1234;
    cpu.Y = 0xABCD;
    mode(0, 0, 0);
    // The sections below go on from the current PC, so each new program is planted behind the last
    // one.
    code({0xE2, 0x30, 0xC2, 0x30});
    step();
    step();
    EXPECT_EQ(cpu.X, 0x0034);
    EXPECT_EQ(cpu.Y, 0x00CD);
    EXPECT_EQ(cpu.flag_m | cpu.flag_x, 0);

    // Transfers into A keep B when M = 1; into X take all of A when X = 0.
    mode(0, 1, 0);
    cpu.A = 0x1280;
    cpu.X = 0x0005;
    // TAX, TXA, XBA, TSC. The value $1280 has bit 15 clear and bit 7 set, so N shows which width
    // each transfer used.
    code({0xAA, 0x8A, 0xEB, 0x3B});
    step();
    EXPECT_EQ(cpu.X, 0x1280);
    EXPECT_EQ(cpu.flag_n, 0); // 16-bit X: bit 15 clear
    step();
    EXPECT_EQ(cpu.A, 0x1280);
    EXPECT_EQ(cpu.flag_n, 1); // 8-bit A: bit 7 set
    step();
    EXPECT_EQ(cpu.A, 0x8012); // XBA: N and Z from the new low byte
    EXPECT_EQ(cpu.flag_n, 0);
    cpu.S = 0x8001;
    step();
    EXPECT_EQ(cpu.A, 0x8001); // TSC sets N from all 16 bits
    EXPECT_EQ(cpu.flag_n, 1);

    // XCE into emulation forces M = X = 1, S into page 1 and clears the index high bytes.
    mode(0, 0, 0);
    cpu.X = 0x1234;
    cpu.S = 0x1FF0;
    // XCE swaps C with E, so a set carry enters emulation mode and the old E, 0, comes back in C.
    cpu.flag_c = 1;
    code({0xFB});
    step();
    EXPECT_EQ(cpu.flag_e, 1);
    EXPECT_EQ(cpu.flag_c, 0);
    // The AND is 1 only if both flags are 1.
    EXPECT_EQ(cpu.flag_m & cpu.flag_x, 1);
    EXPECT_EQ(cpu.S, 0x01F0);
    EXPECT_EQ(cpu.X, 0x0034);

    // REP cannot clear M or X in emulation mode.
    code({0xC2, 0x30});
    step();
    EXPECT_EQ(cpu.flag_m & cpu.flag_x, 1);
}

// The push at $0100 wraps S to $01FF. TCS then copies all of A, so S can leave page 1 until the
// next stack access: the pull steps the low byte from $34 to $35 and forces the page back, giving
// $0135.
TEST_F(Cpu65816Test, EmulationStackStaysInPageOneButTcsKeepsSixteenBits) {
    mode(1, 1, 1);
    cpu.S = 0x0100;
    cpu.A = 0x0234;
    code({0x48, 0x1B, 0x68});
    EXPECT_EQ(step(), 3u);
    EXPECT_EQ(cpu.S, 0x01FF);
    EXPECT_EQ(bus.mem[0x0100], 0x34);
    step();
    EXPECT_EQ(cpu.S, 0x0234);
    step(); // the next pull goes back into page 1
    EXPECT_EQ(cpu.S, 0x0135);
}

// The pulls are deliberately not matched to the pushes: a word goes back into a different
// register, so a value that was never moved through the stack cannot pass. Five words take S from
// $1FF0 to $1FE6, and each lies low byte first, at the lower address.
TEST_F(Cpu65816Test, StackPushesAndPullsByWidth) {
    mode(0, 0, 0);
    cpu.S = 0x1FF0;
    cpu.A = 0x1234;
    cpu.X = 0x5678;
    cpu.D = 0x9ABC;
    cpu.DB = 0x00;
    code({0x48, 0xDA, 0x0B, 0xF4, 0x22, 0x11, 0x62, 0x10, 0x00, // PHA PHX PHD PEA PER
          0x2B, 0xFA, 0x68, 0xAB});                             // PLD PLX PLA PLB
    EXPECT_EQ(step(), 4u);
    EXPECT_EQ(step(), 4u);
    EXPECT_EQ(step(), 4u);
    EXPECT_EQ(step(), 5u);
    EXPECT_EQ(step(), 6u);
    EXPECT_EQ(cpu.S, 0x1FE6);
    EXPECT_EQ(word(0x1FEF), 0x1234);
    EXPECT_EQ(word(0x1FED), 0x5678);
    EXPECT_EQ(word(0x1FEB), 0x9ABC);
    EXPECT_EQ(word(0x1FE9), 0x1122);
    EXPECT_EQ(word(0x1FE7), 0x8019); // PC after PER + $0010
    EXPECT_EQ(step(), 5u);           // PLD takes PER's word
    EXPECT_EQ(cpu.D, 0x8019);
    EXPECT_EQ(cpu.flag_n, 1);
    EXPECT_EQ(step(), 5u);
    EXPECT_EQ(cpu.X, 0x1122);
    EXPECT_EQ(step(), 5u);
    EXPECT_EQ(cpu.A, 0x9ABC);
    EXPECT_EQ(step(), 4u); // PLB takes the next byte: the low byte PHX left
    EXPECT_EQ(cpu.DB, 0x78);
    EXPECT_EQ(cpu.flag_n, 0);

    // PEI reads its word in bank 0 and pays for an unaligned D.
    cpu.D = 0x0001;
    put(0x000021, {0xCD, 0xAB});
    code({0xD4, 0x20});
    // Six cycles plus one because the low byte of D is not zero; the word is read at $0001 + $20 =
    // $0021.
    EXPECT_EQ(step(), 7u);
    EXPECT_EQ(word(uint16_t(cpu.S + 1)), 0xABCD);
}

// Pushing $C2AE sets Y to 0 when main_cpu is set, in addition to the normal push. The second PEA
// pushes the neighbouring value $C2AF and must leave Y alone on either CPU, so the match has to be
// exact.
TEST_F(Cpu65816Test, PeaC2aeClearsYOnlyOnTheMainCpu) {
    for (int main_cpu = 0; main_cpu < 2; main_cpu++) {
        SCOPED_TRACE(main_cpu);
        cpu.main_cpu = uint8_t(main_cpu);
        cpu.PC = 0x8000;
        cpu.Y = 0x0042;
        code({0xF4, 0xAE, 0xC2, 0xF4, 0xAF, 0xC2});
        step();
        EXPECT_EQ(cpu.Y, main_cpu ? 0 : 0x42);
        EXPECT_EQ(word(uint16_t(cpu.S + 1)), 0xC2AE);
        cpu.Y = 0x0042;
        step();
        EXPECT_EQ(cpu.Y, 0x42);
    }
}

// The last argument picks the direction: false saves the CPU into the block, true loads it back.
TEST_F(Cpu65816Test, StateBlockRoundTripsAndRejectsDamage) {
    cpu.A = 0x1234;
    cpu.X = 0x0056;
    cpu.Y = 0x0078;
    cpu.S = 0x01AB;
    cpu.PC = 0xCDEF;
    cpu.D = 0x2100;
    cpu.PB = 0xC0;
    cpu.DB = 0x7E;
    cpu.flag_c = cpu.flag_n = cpu.flag_e = 1;
    cpu.irq_line = cpu.stopped = cpu.brk_warning = 1;
    uint8_t block[CPU65816_STATE_SIZE];
    ASSERT_TRUE(cpu65816_sync_state(&cpu, block, false));
    // This pins the byte layout: A, X, Y, S, PC and D as little-endian words, then PB and DB, then
    // one byte for each flag or state. Reordering or inserting a field changes the format and
    // fails here.
    const uint8_t want[CPU65816_STATE_SIZE] = {
        0x34, 0x12, 0x56, 0x00, 0x78, 0x00, 0xAB, 0x01, 0xEF, 0xCD, 0x00, 0x21, 0xC0, 0x7E,
        1,    0,    0,    1,    0,    0,    1,    1,    1,    1,    0,    0,    1,    1};
    EXPECT_EQ(std::memcmp(block, want, sizeof block), 0);

    Cpu65816 other{};
    other.read8 = flat_read;
    ASSERT_TRUE(cpu65816_sync_state(&other, block, true));
    uint8_t again[CPU65816_STATE_SIZE];
    cpu65816_sync_state(&other, again, false);
    EXPECT_EQ(std::memcmp(block, again, sizeof block), 0);
    EXPECT_EQ(other.read8, flat_read); // callbacks are not part of the block

    // A flag byte may be only 0 or 1. The load must check the whole block before it changes the
    // CPU: A is set to $9999 first, and a partial load would have replaced it with $1234.
    block[25] = 2; // waiting
    other.A = 0x9999;
    EXPECT_FALSE(cpu65816_sync_state(&other, block, true));
    EXPECT_EQ(other.A, 0x9999);
    EXPECT_FALSE(cpu65816_sync_state(nullptr, block, true));
    EXPECT_FALSE(cpu65816_sync_state(&other, nullptr, false));
    // Passing means returning without a crash; there is no result to check.
    cpu65816_set_brk_warning(nullptr, true);
}

TEST_F(Cpu65816Test, TotalsCountInstructionsButNotInterruptEntries) {
    // The totals run on across CPUs and tests, so only differences from these starting values are
    // meaningful.
    const uint64_t insns = cpu65816_insn_total();
    const uint64_t cycles = cpu65816_cycle_total();
    cpu.PB = 0x01;
    code({0xEA, 0xA9, 0x01});
    step();
    step();
    // The full 24-bit address of the last executed opcode, here the LDA behind the one-byte NOP.
    EXPECT_EQ(g_interp_last_opcode_pc, 0x018001u);
    cpu.nmi_pending = 1;
    step();
    // Two instructions at 2 cycles each. The NMI step adds to neither total, although a native
    // entry itself costs 8 cycles.
    EXPECT_EQ(cpu65816_insn_total() - insns, 2u);
    EXPECT_EQ(cpu65816_cycle_total() - cycles, 4u);
}

TEST_F(Cpu65816Test, BrkWarningNamesTheBrkAndCanBeSwitchedOff) {
    put(0x00FFE6, {0x00, 0xC0});
    cpu.PB = 0x02;
    cpu.S = 0x1FF0;
    code({0x00, 0x00});
    testing::internal::CaptureStderr();
    step();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    cpu65816_set_brk_warning(&cpu, true);
    // The first BRK has moved PB, PC and S into its handler. They are put back because the message
    // is compared exactly and contains the address and the stack pointer from before the push.
    cpu.PB = 0x02;
    cpu.PC = 0x8000;
    cpu.S = 0x1FF0;
    testing::internal::CaptureStderr();
    step();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[brk] architectural BRK at $02:8000 (m=1 x=1 e=0 sp=$1FF0) -- vectoring; a "
              "guest that reaches BRK is off the rails\n");
}

// Uses no fixture, as no CPU is involved. Equal readings are allowed because two calls may fall
// within one tick of the clock.
TEST(RtClock, IsMonotonicNanoseconds) {
    const uint64_t a = rt_clock_ns();
    const uint64_t b = rt_clock_ns();
    EXPECT_GT(a, 0u);
    EXPECT_GE(b, a);
}

} // namespace
