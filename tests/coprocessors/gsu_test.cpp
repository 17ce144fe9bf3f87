// The GSU run as a SuperFX board runs it: programs in its ROM, started through the register
// window and run against the master clock.  Programs are put together by a tiny assembler.
#include "coprocessors/gsu.h"

#include "picture_runner.h"
#include "runtime/save_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace {

using Code = std::vector<u8>;
// The left side comes by value, so a chain of + appends to its own temporary and the shared
// constants stay unchanged.
Code operator+(Code a, const Code& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// r must be 0-15, as a larger one carries into the next opcode group. Some codes at the ends of a
// group belong to other instructions: and_(0) is MERGE, or_(0) HIB, inc(15) GETC, dec(15) GETB,
// stw(12) LOOP, ldw(12) PLOT and jmp(0) SBK, so those calls do not encode what their names say.
Code rn(u8 base, int r) { return {u8(base + r)}; }
// The immediate follows low byte first: iwt(1, 0x7FFF) is F1 FF 7F.
Code iwt(int r, u16 v) { return {u8(0xF0 + r), u8(v), u8(v >> 8)}; }
// A negative value is cut to a byte here and sign-extended again by the GSU: ibt(1, -3) is A1 FD
// and loads $FFFD.
Code ibt(int r, int v) { return {u8(0xA0 + r), u8(v)}; }
Code to(int r) { return rn(0x10, r); }
Code with(int r) { return rn(0x20, r); }
Code from(int r) { return rn(0xB0, r); }
// Globals in one source file are initialised in the order written, and kCarrySet and kCarryClear
// are built from these, so the constants must stay above them.
const Code STOP{0x00}, NOP{0x01}, CACHE{0x02}, LSR{0x03}, ROL{0x04}, LOOP{0x3C}, ALT1{0x3D},
    ALT2{0x3E}, ALT3{0x3F}, PLOT{0x4C}, SWAP{0x4D}, COLOR{0x4E}, NOT{0x4F}, MERGE{0x70}, SBK{0x90},
    SEX{0x95}, ASR{0x96}, ROR{0x97}, LOB{0x9E}, FMULT{0x9F}, HIB{0xC0}, GETC{0xDF}, GETB{0xEF};
// An ALT prefix changes what the same byte does. With ALT1 the carry is added too, with ALT2 the 4
// bits of r are an immediate, and with ALT3 both hold. For sub, ALT3 makes a compare instead.
Code add(int r) { return rn(0x50, r); }
Code sub(int r) { return rn(0x60, r); }
Code and_(int r) { return rn(0x70, r); }
Code mult(int r) { return rn(0x80, r); }
Code or_(int r) { return rn(0xC0, r); }
Code inc(int r) { return rn(0xD0, r); }
Code dec(int r) { return rn(0xE0, r); }
Code stw(int r) { return rn(0x30, r); }
Code ldw(int r) { return rn(0x40, r); }
Code jmp(int r) { return rn(0x90, r); }
// The offset counts from the byte after the operand, which is the delay slot. Offset 2 therefore
// lands past the delay slot and one more single-byte instruction.
Code branch(u8 op, int offset) { return {op, u8(offset)}; }
Code lm(int r, u16 a) { return ALT1 + iwt(r, a); }
Code sm(int r, u16 a) { return ALT2 + iwt(r, a); }
Code lms(int r, u8 half) { return ALT1 + ibt(r, half); }
Code sms(int r, u8 half) { return ALT2 + ibt(r, half); }

// Bit positions in SFR. kFlags picks the four that arithmetic sets and leaves out GO and R, which
// tell of running and of the ROM buffer.
constexpr u16 kZ = 1 << 1, kCY = 1 << 2, kS = 1 << 3, kOV = 1 << 4, kGO = 1 << 5, kR = 1 << 6;
constexpr u16 kFlags = kZ | kCY | kS | kOV;

// A GSU with 128 KB of ROM (GSU $00:8000 is offset 0) and 128 KB of RAM.
struct GsuRig {
    std::vector<u8> rom = std::vector<u8>(0x20000, 0);
    std::vector<u8> ram = std::vector<u8>(0x20000, 0);
    // Holds pointers into the vectors above, so those are declared first. A rig must not be
    // copied, nor its vectors resized, once the constructor has attached them.
    Gsu g{};
    u64 now = 1000;

    GsuRig() { gsu_attach(&g, rom.data(), u32(rom.size()), ram.data(), u32(ram.size()), now); }

    void write(u16 a, u8 v) { gsu_cpu_write_register(&g, a, v); }
    u8 read(u16 a) { return gsu_cpu_read_register(&g, a); }
    // The low byte goes first because on the SuperFX the write of R15's high byte is what starts
    // the GSU; start relies on this order.
    void set(int r, u16 v) {
        write(u16(0x3000 + 2 * r), u8(v));
        write(u16(0x3001 + 2 * r), u8(v >> 8));
    }
    void start(u16 pc) { set(15, pc); }
    // gsu_run_to takes an absolute time, so now moves on before the call.
    void advance(u64 cycles) { gsu_run_to(&g, now += cycles); }
    // Runs until the GSU stops; false when it does not within a few frames.
    bool finish() {
        // Gives up after 2000 × 1000 = 2,000,000 master cycles. A GSU that is not running counts
        // as finished at once, so callers also check what the run left behind.
        for (int k = 0; k < 2000 && (g.sfr & kGO); ++k)
            advance(1000);
        return !(g.sfr & kGO);
    }
    // Loads the program at $00:8000, runs it to its STOP and tells whether it stopped.
    bool run(const Code& code) {
        // Only the program's own bytes and its tail are replaced. Data placed higher in the ROM,
        // such as at $8100, is still there for a second run.
        std::copy(code.begin(), code.end(), rom.begin());
        // The GSU fetches one byte ahead, so the byte after STOP ends up in the pipeline; a NOP
        // there has no effect on what runs next.
        const Code tail = STOP + NOP;
        std::copy(tail.begin(), tail.end(), rom.begin() + code.size());
        start(0x8000);
        return finish();
    }
    u16 flags() const { return g.sfr & kFlags; }
    // Master cycles of the last run by the start log.
    u64 last_run_cycles() {
        // The log is not tied to a rig, and room for one entry gets the newest run, so call this
        // before another rig runs. An empty log gives 0.
        GsuStartEvent e{};
        return gsu_start_log_copy(&e, 1) == 1 ? e.stop_master - e.start_master : 0;
    }
};

struct AluCase {
    const char* name;
    Code program;
    std::vector<std::pair<int, u16>> regs;
    u16 flags; // Z, CY, S, OV as they end
};

class GsuAlu : public ::testing::TestWithParam<AluCase> {};

// Each program starts in a fresh rig, whose general registers are 0. Only the registers listed are
// compared, but all four flags are.
TEST_P(GsuAlu, ResultAndFlags) {
    const AluCase& c = GetParam();
    GsuRig rig;
    ASSERT_TRUE(rig.run(c.program));
    for (auto [r, v] : c.regs)
        EXPECT_EQ(rig.g.r[r], v) << "R" << r;
    EXPECT_EQ(rig.flags(), c.flags) << "SFR $" << std::hex << rig.g.sfr;
}

// Flags after a compare that leaves CY set (5 - 5) or clear (5 - 7).
const Code kCarrySet = ibt(9, 5) + from(9) + ALT3 + sub(9);
// Leaves S set and Z, CY and OV clear, while kCarrySet leaves Z and CY set. Both overwrite R9 and
// this one R10 too, so a program that starts with them keeps its own values in other registers.
const Code kCarryClear = ibt(9, 5) + ibt(10, 7) + from(9) + ALT3 + sub(10);

// ADC after kCarrySet is 3 + 3 + 1 = 7; SBC after kCarryClear is 10 - 3 - 1 = 6, so a clear CY is
// a borrow. FMULT keeps the high word of $4000 × $6000 = $18000000, with CY from bit 15 of the low
// word: 3 × $5555 = $FFFF sets it beside a result of 0. LMULT also puts the low word in R4. LINK 4
// at $8000 gives $8005 because R15 is already one past the opcode. The BranchKeeps cases use BCC
// with CY set: it falls through, and the prefixes must last until the ADD.
INSTANTIATE_TEST_SUITE_P(
    Instructions, GsuAlu,
    ::testing::Values(
        AluCase{"AddOverflow",
                iwt(1, 0x7FFF) + ibt(2, 1) + from(1) + to(3) + add(2),
                {{3, 0x8000}, {0, 0}},
                kS | kOV},
        AluCase{"AddCarryOut", iwt(1, 0xFFFF) + ibt(2, 1) + with(1) + add(2), {{1, 0}}, kZ | kCY},
        AluCase{"AddImmediate", ibt(1, 3) + with(1) + ALT2 + add(9), {{1, 12}}, 0},
        AluCase{
            "AdcTakesCarry", kCarrySet + ibt(2, 3) + from(2) + to(3) + ALT1 + add(2), {{3, 7}}, 0},
        AluCase{"AdcImmediateWithoutCarry",
                kCarryClear + ibt(2, 3) + with(2) + ALT3 + add(4),
                {{2, 7}},
                0},
        AluCase{"SubBorrows", ibt(1, 5) + ibt(2, 7) + from(1) + to(3) + sub(2), {{3, 0xFFFE}}, kS},
        AluCase{
            "SubOverflow", iwt(1, 0x8000) + ibt(2, 1) + with(1) + sub(2), {{1, 0x7FFF}}, kCY | kOV},
        AluCase{"SubImmediate", ibt(1, 9) + with(1) + ALT2 + sub(9), {{1, 0}}, kZ | kCY},
        AluCase{"SbcTakesBorrow",
                kCarryClear + ibt(3, 10) + ibt(4, 3) + with(3) + ALT1 + sub(4),
                {{3, 6}},
                kCY},
        AluCase{"SbcWithCarry",
                kCarrySet + ibt(3, 10) + ibt(4, 3) + with(3) + ALT1 + sub(4),
                {{3, 7}},
                kCY},
        AluCase{"CmpStoresNothing",
                iwt(0, 0x1234) + ibt(1, 5) + ibt(2, 5) + from(1) + ALT3 + sub(2),
                {{0, 0x1234}, {1, 5}},
                kZ | kCY},
        AluCase{"MergeFlagsFromItsBits",
                iwt(7, 0xF0A0) + iwt(8, 0x1234) + MERGE,
                {{0, 0xF012}},
                kZ | kCY | kS | kOV},
        AluCase{"MergeClearFlags", iwt(7, 0x0000) + iwt(8, 0x0F00) + MERGE, {{0, 0x000F}}, 0},
        AluCase{"FmultHighWord",
                iwt(6, 0x4000) + iwt(1, 0x6000) + from(1) + to(2) + FMULT,
                {{2, 0x1800}},
                0},
        AluCase{"FmultNegative",
                iwt(6, 0x4000) + iwt(1, 0x8000) + from(1) + to(2) + FMULT,
                {{2, 0xE000}},
                kS},
        AluCase{"FmultCarryFromLowWord",
                iwt(6, 3) + iwt(1, 0x5555) + from(1) + to(2) + FMULT,
                {{2, 0}},
                kZ | kCY},
        AluCase{"LmultBothWords",
                iwt(6, 0x1234) + iwt(1, 0x5678) + from(1) + to(2) + ALT1 + FMULT,
                {{2, 0x0626}, {4, 0x0060}},
                0},
        AluCase{"LmultSigned",
                iwt(6, 1) + iwt(1, 0xFFFF) + from(1) + to(2) + ALT1 + FMULT,
                {{2, 0xFFFF}, {4, 0xFFFF}},
                kS | kCY},
        AluCase{
            "Div2OfMinusOne", iwt(1, 0xFFFF) + from(1) + to(2) + ALT1 + ASR, {{2, 0}}, kZ | kCY},
        AluCase{"AsrOfMinusOne", iwt(1, 0xFFFF) + from(1) + to(2) + ASR, {{2, 0xFFFF}}, kS | kCY},
        AluCase{"Div2Halves", iwt(1, 0xFFFC) + from(1) + to(2) + ALT1 + ASR, {{2, 0xFFFE}}, kS},
        AluCase{"LsrShiftsInZero", iwt(1, 0x8001) + from(1) + to(2) + LSR, {{2, 0x4000}}, kCY},
        AluCase{"RolThroughCarry",
                kCarrySet + iwt(1, 0x8000) + from(1) + to(2) + ROL,
                {{2, 0x0001}},
                kCY},
        AluCase{"RorThroughCarry",
                kCarrySet + iwt(1, 0x0002) + from(1) + to(2) + ROR,
                {{2, 0x8001}},
                kS},
        AluCase{
            "MultSigned", ibt(1, -1) + ibt(2, 2) + from(1) + to(3) + mult(2), {{3, 0xFFFE}}, kS},
        AluCase{"UmultUnsigned",
                ibt(1, -1) + ibt(2, 2) + from(1) + to(3) + ALT1 + mult(2),
                {{3, 0x01FE}},
                0},
        AluCase{"MultImmediate", ibt(1, -3) + with(1) + ALT2 + mult(4), {{1, 0xFFF4}}, kS},
        AluCase{"AndBicOrXor",
                iwt(1, 0xF0F0) + iwt(2, 0x3C3C) + from(1) + to(3) + and_(2) + from(1) + to(4) +
                    ALT1 + and_(2) + from(1) + to(5) + or_(2) + from(1) + to(6) + ALT1 + or_(2),
                {{3, 0x3030}, {4, 0xC0C0}, {5, 0xFCFC}, {6, 0xCCCC}},
                kS},
        AluCase{"ImmediateLogic",
                iwt(1, 0x00F3) + from(1) + to(3) + ALT2 + and_(3) + from(1) + to(4) + ALT3 +
                    and_(1) + from(1) + to(5) + ALT2 + or_(12) + from(1) + to(6) + ALT3 + or_(15),
                {{3, 0x0003}, {4, 0x00F2}, {5, 0x00FF}, {6, 0x00FC}},
                0},
        AluCase{
            "MovesSetsOverflowFromBit7", iwt(1, 0x0080) + with(2) + from(1), {{2, 0x0080}}, kOV},
        AluCase{"MoveKeepsFlags",
                kCarrySet + iwt(1, 0x8000) + with(1) + to(2),
                {{2, 0x8000}},
                kZ | kCY},
        AluCase{"AltPrefixesAddUp",
                ibt(1, 5) + from(1) + to(3) + ALT1 + ALT2 + sub(1),
                {{3, 0}},
                kZ | kCY},
        AluCase{"AltClearsWith",
                ibt(1, 4) + ibt(3, 1) + with(1) + ALT2 + to(2) + add(3),
                {{1, 4}, {2, 7}},
                0},
        AluCase{"BranchKeepsWith",
                kCarrySet + ibt(1, 2) + with(1) + branch(0x0C, 5) + add(1),
                {{0, 0}, {1, 4}},
                0},
        AluCase{"BranchKeepsAltAndTo",
                kCarrySet + ibt(1, 2) + from(1) + to(2) + ALT1 + branch(0x0C, 5) + add(1),
                {{0, 0}, {2, 5}},
                0},
        AluCase{"ByteOps",
                iwt(1, 0x12F0) + from(1) + to(2) + SEX + from(1) + to(3) + LOB + from(1) + to(4) +
                    HIB + from(1) + to(5) + SWAP + from(1) + to(6) + NOT,
                {{2, 0xFFF0}, {3, 0x00F0}, {4, 0x0012}, {5, 0xF012}, {6, 0xED0F}},
                kS},
        AluCase{"LobSignFromBit7", iwt(1, 0x1280) + from(1) + to(2) + LOB, {{2, 0x0080}}, kS},
        AluCase{"IncDecWrap", iwt(1, 0xFFFF) + inc(1) + dec(2), {{1, 0}, {2, 0xFFFF}}, kS},
        AluCase{"IbtSignExtends", ibt(3, -2) + ibt(4, 0x7F), {{3, 0xFFFE}, {4, 0x007F}}, 0},
        AluCase{"LinkAddsToR15", rn(0x90, 4), {{11, 0x8005}}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Every branch against three flag states, taken or not: a taken branch still runs the byte
// after it, then skips the INC R3 in front of its target.
struct BranchCase {
    // The entries of taken follow the order of setups in the test below: after 5 - 5, after 5 - 7
    // and after $8000 - 1.
    u8 op;
    bool taken[3];
};

class GsuBranch : public ::testing::TestWithParam<BranchCase> {};

TEST_P(GsuBranch, TakenOrNotAfterItsDelaySlot) {
    const Code setups[3] = {
        kCarrySet,                                              // Z CY
        kCarryClear,                                            // S
        iwt(9, 0x8000) + ibt(10, 1) + from(9) + ALT3 + sub(10), // CY OV
    };
    for (int k = 0; k < 3; ++k) {
        GsuRig rig;
        // The offset counts from INC R2, so a taken branch lands on INC R4 and misses INC R3
        // alone. The setups touch only R9 and R10, so R2 to R4 start at 0.
        ASSERT_TRUE(rig.run(setups[k] + branch(GetParam().op, 2) + inc(2) + inc(3) + inc(4)));
        const bool taken = GetParam().taken[k];
        EXPECT_EQ(rig.g.r[2], 1) << "the delay slot runs";
        EXPECT_EQ(rig.g.r[3], taken ? 0 : 1) << "flag state " << k;
        EXPECT_EQ(rig.g.r[4], 1);
    }
}

std::string branch_name(const ::testing::TestParamInfo<BranchCase>& info) {
    static const char* const kNames[] = {"Bra", "Bge", "Blt", "Bne", "Beq", "Bpl",
                                         "Bmi", "Bcc", "Bcs", "Bvc", "Bvs"};
    // The opcodes run without a gap from $05 to $0F, so op - 5 is the index; any other op would
    // read outside the list.
    return kNames[info.param.op - 5];
}

// The signed pair shows the use of the third state: $8000 - 1 = $7FFF sets OV with S clear. BGE
// wants S equal to OV and is not taken, BLT is, though S alone would say the reverse.
INSTANTIATE_TEST_SUITE_P(
    Instructions, GsuBranch,
    ::testing::Values(BranchCase{0x05, {true, true, true}}, BranchCase{0x06, {true, false, false}},
                      BranchCase{0x07, {false, true, true}}, BranchCase{0x08, {false, true, true}},
                      BranchCase{0x09, {true, false, false}}, BranchCase{0x0A, {true, false, true}},
                      BranchCase{0x0B, {false, true, false}},
                      BranchCase{0x0C, {false, true, false}}, BranchCase{0x0D, {true, false, true}},
                      BranchCase{0x0E, {true, true, false}},
                      BranchCase{0x0F, {false, false, true}}),
    branch_name);

TEST(GsuFlow, BackwardBranchesLoopAndJumps) {
    // IBT takes 2 bytes and IWT 3, so the loop body INC R1 stands at $8005, the address given to
    // R13. LOOP falls through when R12 reaches 0, after five passes.
    GsuRig rig;
    // LOOP jumps to R13 while R12 counts down; its delay slot runs every time.
    ASSERT_TRUE(rig.run(ibt(12, 5) + iwt(13, 0x8005) + inc(1) + LOOP + inc(2)));
    EXPECT_EQ(rig.g.r[1], 5);
    EXPECT_EQ(rig.g.r[2], 5);
    EXPECT_EQ(rig.g.r[12], 0);

    // A backward BNE counts R1 down; JMP lands after its own delay slot.
    GsuRig back;
    // DEC R1 is at $8002 and the branch's delay slot at $8005, hence the offset -3. INC R2 in that
    // slot runs on all three passes, though the last branch is not taken. JMP at $8009 goes to
    // $800C, INC R6, past INC R4.
    ASSERT_TRUE(back.run(ibt(1, 3) + dec(1) + branch(0x08, -3) + inc(2) + iwt(8, 0x800C) + jmp(8) +
                         inc(3) + inc(4) + inc(6)));
    EXPECT_EQ(back.g.r[1], 0);
    EXPECT_EQ(back.g.r[2], 3);
    EXPECT_EQ(back.g.r[3], 1) << "JMP's delay slot";
    EXPECT_EQ(back.g.r[4], 0);
    EXPECT_EQ(back.g.r[6], 1);
}

TEST(GsuMemory, LoadsAndStoresThroughTheRamBanks) {
    GsuRig rig;
    // One program does every step, so that the loads read back what earlier stores left. The
    // second byte of a word goes to the address with bit 0 flipped: $1234 at $201 puts $34 there
    // and $12 at $200.
    ASSERT_TRUE(rig.run(iwt(1, 0x0100) + iwt(0, 0xABCD) + stw(1) + // word at $100
                        iwt(1, 0x0201) + iwt(0, 0x1234) + stw(1) + // odd address: high byte at $200
                        iwt(1, 0x0300) + ALT1 + stw(1) +           // STB
                        iwt(1, 0x0100) + to(2) + ldw(1) + to(3) + ALT1 + ldw(1) + iwt(4, 0x5A5A) +
                        sm(4, 0x0400) + lm(5, 0x0100) + sms(4, 0x40) + lms(6, 0x40) +
                        lm(7, 0x0400) + inc(7) + from(7) + SBK + // SBK to the last address, $400
                        ibt(0, 1) + ALT2 + GETC + iwt(0, 0x7777) + iwt(1, 0x0000) +
                        stw(1))); // RAMB 1
    EXPECT_EQ(rig.ram[0x100], 0xCD);
    EXPECT_EQ(rig.ram[0x101], 0xAB);
    EXPECT_EQ(rig.ram[0x201], 0x34);
    EXPECT_EQ(rig.ram[0x200], 0x12);
    EXPECT_EQ(rig.ram[0x300], 0x34);
    EXPECT_EQ(rig.ram[0x301], 0x00);
    EXPECT_EQ(rig.g.r[2], 0xABCD);
    EXPECT_EQ(rig.g.r[3], 0x00CD);
    EXPECT_EQ(rig.g.r[5], 0xABCD);
    EXPECT_EQ(rig.g.r[6], 0x5A5A) << "SMS/LMS address the operand times two";
    EXPECT_EQ(rig.ram[0x80], 0x5A);
    // LM fetched $5A5A from $400, INC made it $5A5B, and SBK put it back without naming an
    // address.
    EXPECT_EQ(rig.ram[0x400] | rig.ram[0x401] << 8, 0x5A5B);
    EXPECT_EQ(rig.ram[0x10000], 0x77) << "RAMB selects the second bank";
    // The same address in bank 0 stays untouched, so the store did not go to both banks.
    EXPECT_EQ(rig.ram[0x0000], 0x00);
}

TEST(GsuMemory, RomBufferGetbFamilyAndRomBank) {
    GsuRig rig;
    rig.rom[0x0100] = 0x9C;  // $00:8100
    rig.rom[0x10050] = 0x42; // $02:8050 through the LoROM banks
    // Bank $00 shows this byte at $0050. A GETB that ignored ROMB would bring back $11 in place of
    // the $42 from bank $41 or the 0 from bank $60.
    rig.rom[0x0050] = 0x11;
    // ROMB is set before R14 each time, since the write of R14 starts the fetch. Bank $02 and bank
    // $41 reach the same byte by different maps: 2 × $8000 + $50 and 1 × $10000 + $50 are both
    // $10050.
    ASSERT_TRUE(rig.run(iwt(14, 0x8100) + to(1) + GETB + iwt(2, 0x1234) + from(2) + to(3) + ALT1 +
                        GETB + from(2) + to(4) + ALT2 + GETB + to(5) + ALT3 + GETB + ibt(0, 0x02) +
                        ALT3 + GETC + iwt(14, 0x8050) + to(6) + GETB + iwt(0, 0x41) + ALT3 + GETC +
                        iwt(14, 0x0050) + to(7) + GETB + iwt(0, 0x60) + ALT3 + GETC +
                        iwt(14, 0x0050) + to(8) + GETB));
    EXPECT_EQ(rig.g.r[1], 0x009C);
    EXPECT_EQ(rig.g.r[3], 0x9C34) << "GETBH";
    EXPECT_EQ(rig.g.r[4], 0x129C) << "GETBL";
    EXPECT_EQ(rig.g.r[5], 0xFF9C) << "GETBS";
    EXPECT_EQ(rig.g.rombr, 0x60);
    EXPECT_EQ(rig.g.r[6], 0x0042) << "ROMB switches the buffer's bank";
    EXPECT_EQ(rig.g.r[7], 0x0042) << "banks $40-$5F see the ROM whole";
    EXPECT_EQ(rig.g.r[8], 0x0000) << "nothing answers in bank $60";
}

TEST(GsuMemory, ColourRulesOfColorAndGetc) {
    struct Case {
        u8 por, colr_before, value, colr_after;
    };
    // With POR 0 the whole value $AB is taken. Bits 2 and 3 both keep COLR's high nibble, the 1 of
    // $12; bit 2 fills the low nibble from the value's high one ($1A), bit 3 from its low one
    // ($1B).
    for (const Case c : {Case{0x00, 0x12, 0xAB, 0xAB}, Case{0x04, 0x12, 0xAB, 0x1A},
                         Case{0x08, 0x12, 0xAB, 0x1B}}) {
        GsuRig rig;
        rig.rom[0x0100] = c.value;
        rig.g.colr = c.colr_before;
        ASSERT_TRUE(rig.run(ibt(1, c.por) + from(1) + ALT1 + COLOR + ibt(0, c.value) + COLOR));
        EXPECT_EQ(rig.g.por, c.por);
        EXPECT_EQ(rig.g.colr, c.colr_after) << "COLOR under POR $" << int(c.por);
        // POR is still set from the first run, so only COLR has to go back before GETC is tried on
        // the same value.
        rig.g.colr = c.colr_before;
        ASSERT_TRUE(rig.run(iwt(14, 0x8100) + GETC));
        EXPECT_EQ(rig.g.colr, c.colr_after) << "GETC under POR $" << int(c.por);
    }
}

TEST(GsuCache, LinesFilledByTheCpuRunWithoutTheRom) {
    GsuRig rig;
    const Code cached = ibt(1, 1) + STOP + NOP;
    // Same address, different code: R1 ends as 1 if the cache supplied the bytes and as 2 if the
    // ROM did.
    const Code in_rom = ibt(1, 2) + STOP + NOP;
    std::copy(in_rom.begin(), in_rom.end(), rig.rom.begin()); // $00:0000 mirrors $00:8000
    for (u32 i = 0; i < 16; ++i)
        rig.write(u16(0x3100 + i), i < cached.size() ? cached[i] : 0x01);
    EXPECT_EQ(rig.g.line_valid[0], 1) << "writing the line's last byte validates it";
    EXPECT_EQ(rig.read(0x3100), cached[0]);
    rig.start(0x0000);
    ASSERT_TRUE(rig.finish());
    EXPECT_EQ(rig.g.r[1], 1);
}

TEST(GsuCache, CacheInstructionSpeedsALoop) {
    // body is the address of INC R1: $8005 after IBT and IWT, or $8006 with CACHE one byte in
    // front.
    auto loop = [](u16 body) { return ibt(12, 100) + iwt(13, body) + inc(1) + LOOP + NOP; };
    GsuRig plain, cached;
    ASSERT_TRUE(plain.run(loop(0x8005)));
    // Read before the second rig runs, since the log would then hand out that run instead.
    const u64 slow = plain.last_run_cycles();
    ASSERT_TRUE(cached.run(CACHE + loop(0x8006)));
    const u64 fast = cached.last_run_cycles();
    // CACHE stands at $8000, and CBR is the current address rounded down to a multiple of 16.
    EXPECT_EQ(cached.g.cbr, 0x8000);
    EXPECT_EQ(cached.g.r[1], 100);
    EXPECT_GT(slow, 0u);
    EXPECT_LT(fast * 2, slow) << fast << " against " << slow;
    // Clearing GO from the CPU empties the cache and moves it back to 0.
    cached.g.sfr |= kGO;
    // The program has already stopped, so GO is raised by hand above to give this write a running
    // GSU to abort.
    cached.write(0x3030, 0);
    EXPECT_EQ(cached.g.cbr, 0);
    EXPECT_EQ(cached.g.line_valid[0], 0);
}

TEST(GsuStop, RaisesTheIrqUnlessMasked) {
    GsuRig rig;
    ASSERT_TRUE(rig.run(NOP));
    EXPECT_EQ(gsu_irq_line(&rig.g), 1);
    EXPECT_EQ(rig.read(0x3031) & 0x80, 0x80) << "the read returns the flag before clearing it";
    EXPECT_EQ(gsu_irq_line(&rig.g), 0);
    EXPECT_EQ(rig.read(0x3031) & 0x80, 0);
    // The NOP placed behind STOP, fetched while STOP ran.
    EXPECT_EQ(rig.g.pipeline, 0x01);

    GsuRig masked;
    // Bit 7 of CFGR is the mask. It keeps both the line and the flag in SFR down, while the
    // program still reaches its STOP.
    masked.write(0x3037, 0x80);
    ASSERT_TRUE(masked.run(NOP));
    EXPECT_EQ(gsu_irq_line(&masked.g), 0);
    EXPECT_EQ(masked.read(0x3031) & 0x80, 0);
}

// A run the CPU aborts by clearing GO leaves nothing behind: the next start runs from R15.
TEST(GsuStop, CpuAbortLeavesNothingForTheNextStart) {
    GsuRig rig;
    // With one opcode repeated, a byte left over in the pipeline would show up as an extra count
    // in R4.
    std::fill(rig.rom.begin(), rig.rom.begin() + 0x200, u8(0xD4)); // INC R4 all the way
    const Code other = ibt(5, 1) + STOP + NOP;
    std::copy(other.begin(), other.end(), rig.rom.begin() + 0x400);
    rig.start(0x8000);
    rig.advance(300);
    ASSERT_TRUE(rig.g.sfr & kGO);
    rig.write(0x3030, 0);
    // Taken after GO is cleared, when R4 no longer moves, so the comparison after the restart can
    // be exact.
    const u16 counted = rig.g.r[4];
    ASSERT_GT(counted, 0);
    rig.start(0x8400);
    ASSERT_TRUE(rig.finish());
    EXPECT_EQ(rig.g.r[4], counted) << "no INC of the aborted run ran after the restart";
    EXPECT_EQ(rig.g.r[5], 1);
}

TEST(GsuStop, StartLogKeepsEachRun) {
    GsuRig rig;
    std::vector<GsuStartEvent> before(4096);
    // The log outlives a rig, so earlier tests may have filled part of it. The expected count is
    // worked out from what is already there.
    const int earlier = gsu_start_log_copy(before.data(), 4096);
    for (int k = 0; k < 3; ++k)
        ASSERT_TRUE(rig.run(NOP));
    GsuStartEvent events[10];
    const int n = gsu_start_log_copy(events, 10);
    EXPECT_EQ(n, std::min(earlier + 3, 10));
    // Ends the test if there are fewer, as the loop below would then index before the start of
    // events.
    ASSERT_GE(n, 3);
    for (int k = n - 3; k < n; ++k) {
        EXPECT_EQ(events[k].pc24, 0x008000u);
        EXPECT_GT(events[k].stop_master, events[k].start_master);
    }
    EXPECT_LT(events[n - 2].start_master, events[n - 1].start_master) << "oldest first";
    EXPECT_EQ(gsu_start_log_copy(events, -1), 0);
}

// Pixels plotted at every depth and screen height read back through RPIX, and the planes
// land where the PPU's characters expect them.
struct Pixel {
    u16 x, y;
    u8 colour;
};

Code plot_pixels(const std::vector<Pixel>& pixels) {
    Code c;
    // PLOT moves R1 on by one, so x is loaded afresh for every pixel. The colour goes through R0
    // because COLOR reads that register when no FROM comes before it. A caller loses what it had
    // in R0, R1 and R2.
    for (const Pixel& p : pixels)
        c = c + iwt(1, p.x) + iwt(2, p.y) + iwt(0, p.colour) + COLOR + PLOT;
    return c;
}

TEST(GsuPlot, RpixReadsBackEveryDepthAndHeight) {
    const u8 scmr_depths[3] = {0x00, 0x01, 0x03};        // 2, 4, 8 bits
    const u8 scmr_heights[4] = {0x00, 0x04, 0x20, 0x24}; // 128, 160, 192, OBJ layout
    const int heights[4] = {128, 160, 192, 256};
    const u8 kMaxColour[3] = {3, 15, 255};
    for (int d = 0; d < 3; ++d) {
        for (int h = 0; h < 4; ++h) {
            const u8 colours = kMaxColour[d];
            const int bottom = heights[h] - 1;
            // The list aims at edges: a full character row, the right and bottom borders, a
            // transparent redraw, a change to a byte already written out, and both sides of x =
            // 128.
            std::vector<Pixel> pixels;
            for (u16 x = 0; x < 8; ++x) // a whole row of a character: the cache fills
                pixels.push_back({u16(16 + x), 5, u8(1 + x % colours)});
            pixels.push_back({3, 9, 1});
            pixels.push_back({200, u16(bottom), colours});
            pixels.push_back({255, u16(bottom - 1), 2});
            pixels.push_back({3, 9, 0});                // transparent: stays 1
            pixels.push_back({18, 5, u8(colours - 1)}); // over a flushed byte
            pixels.push_back({127, 127, 3});
            // On 128 lines this is y = 2, which keeps the pixel on the screen. On the taller ones
            // it is 130, below the line where the OBJ layout changes block.
            pixels.push_back({128, u16(130 % heights[h]), 1});
            // Later pixels replace earlier ones as on the screen. Colour 0 is left out because
            // with POR 0 it draws nothing.
            std::map<std::pair<int, int>, u8> expect;
            for (const Pixel& p : pixels)
                if (p.colour) expect[{p.x, p.y}] = p.colour;
            Code read;
            u16 slot = 0;
            for (const auto& [xy, c] : expect) {
                // RPIX leaves the colour in R0 and STB stores it through R3 into the next slot.
                // RAMB is 1 by then, so slot 0 is at $10000 + $8000 = $18000, above even the
                // largest screen, 256 × 256 at 8 bits, which ends at $10400.
                read = read + iwt(1, u16(xy.first)) + iwt(2, u16(xy.second)) + ALT1 + PLOT +
                       iwt(3, u16(0x8000 + slot++)) + ALT1 + stw(3);
            }
            GsuRig rig;
            rig.write(0x303A, scmr_depths[d] | scmr_heights[h]);
            rig.write(0x3038, 0x01); // screen at $400
            ASSERT_TRUE(rig.run(plot_pixels(pixels) + ibt(0, 1) + ALT2 + GETC + read));
            slot = 0;
            // The map is walked in the same sorted order as when the program was built, so slot n
            // belongs to the same pixel again.
            for (const auto& [xy, c] : expect)
                EXPECT_EQ(rig.ram[0x18000 + slot++], c)
                    << "depth " << d << " height " << heights[h] << " pixel " << xy.first << ","
                    << xy.second;
        }
    }
}

TEST(GsuPlot, PlanesLandInTheCharacterLayout) {
    struct Case {
        u8 scmr, scbr;
        u16 x, y;
        // For (9, 3) on 128 lines a column holds 16 characters, so the pixel is in character 16:
        // 16 × 32 bytes + 3 lines × 2 = 518, and its bit is 7 - 1 = 6. On 160 lines a column holds
        // 20, so (17, 10) is in character 2 × 20 + 1 = 41, and at 2 bpp 41 × 16 + 2 × 2 = 660. On
        // 192 lines it holds 24.
        u32 plane0; // RAM offset of the pixel's first plane byte
        u8 bit;
        u8 por = 0;
    };
    for (const Case c : {Case{0x01, 0, 9, 3, 518, 6},                // 4 bpp, 128 lines
                         Case{0x04, 0, 17, 10, 660, 6},              // 2 bpp, 160 lines
                         Case{0x23, 0, 8, 190, 3020, 7},             // 8 bpp, 192 lines
                         Case{0x25, 2, 130, 129, 26626, 5},          // 4 bpp, OBJ layout, base 2 KB
                         Case{0x01, 2, 130, 129, 26626, 5, 0x10}}) { // OBJ layout by CMODE
        GsuRig rig;
        rig.write(0x303A, c.scmr);
        rig.write(0x3038, c.scbr);
        const Code cmode = ibt(0, c.por) + ALT1 + COLOR;
        ASSERT_TRUE(rig.run(cmode + plot_pixels({{c.x, c.y, 1}}) + ALT1 + PLOT)); // RPIX flushes
        EXPECT_EQ(rig.ram[c.plane0], 1 << c.bit) << "scmr $" << std::hex << int(c.scmr);
        // Colour 1 sets the first plane alone, so the byte of the second must stay 0.
        EXPECT_EQ(rig.ram[c.plane0 + 1], 0);
    }
}

// What has moved on to the secondary cache is on its way to RAM and lands by the STOP; the
// primary's pixels wait for RPIX or the next move.
TEST(GsuPlot, SecondaryCacheReachesRamByTheStop) {
    std::vector<Pixel> row;
    for (u16 x = 0; x < 8; ++x)
        row.push_back({x, 0, 1});
    GsuRig full; // 2 bpp, 128 lines: (0,0) is character 0, (0,8) character 1, (8,0) character 16
    // The eighth pixel completes the row, which then moves on by itself without an RPIX.
    ASSERT_TRUE(full.run(plot_pixels(row)));
    EXPECT_EQ(full.ram[0], 0xFF) << "a full row";

    GsuRig moved;
    // The pixels lie in different characters, so plotting the second pushes the first out. At 2
    // bpp a character has 16 bytes, which puts characters 1 and 16 at 16 and 256.
    ASSERT_TRUE(moved.run(plot_pixels({{0, 8, 1}, {8, 0, 1}})));
    EXPECT_EQ(moved.ram[16], 0x80) << "the pixel the move pushed out";
    EXPECT_EQ(moved.ram[256], 0x00) << "still in the primary";
    // x = 8 is the leftmost pixel of its character, bit 7.
    EXPECT_EQ(moved.g.primary.mask, 0x80);
}

TEST(GsuPlot, DitherAndTransparencyRules) {
    GsuRig rig;
    rig.write(0x303A, 0x01); // 4 bpp
    ASSERT_TRUE(rig.run(ibt(0, 0x02) + ALT1 + COLOR + iwt(0, 0x5A) + COLOR + iwt(1, 0) + iwt(2, 0) +
                        PLOT + PLOT + iwt(1, 0) + ALT1 + PLOT + inc(1) + to(4) + ALT1 + PLOT));
    EXPECT_EQ(rig.g.r[0], 0x0A) << "even pixel takes the low nibble";
    EXPECT_EQ(rig.g.r[4], 0x05) << "odd pixel the high one";

    GsuRig deep; // 8 bpp: only the low nibble decides under POR bit 3
    deep.write(0x303A, 0x03);
    // The first pixel is drawn before CMODE sets bit 3. After that COLOR with $20 changes only the
    // low nibble, so COLR stays $10. The second PLOT then finds a low nibble of 0 and draws
    // nothing, though the whole byte is not 0.
    ASSERT_TRUE(deep.run(iwt(0, 0x10) + COLOR + iwt(1, 0) + iwt(2, 0) + PLOT + ibt(0, 0x08) + ALT1 +
                         COLOR + iwt(0, 0x20) + COLOR + PLOT + iwt(1, 0) + ALT1 + PLOT + inc(1) +
                         to(4) + ALT1 + PLOT));
    EXPECT_EQ(deep.g.colr, 0x10) << "COLOR keeps a frozen high nibble";
    EXPECT_EQ(deep.g.r[0], 0x10);
    EXPECT_EQ(deep.g.r[4], 0x00) << "a zero low nibble is transparent under POR bit 3";

    GsuRig opaque; // POR bit 0: colour 0 is drawn too
    // The pixel starts as colour 3, so that drawing colour 0 over it makes a difference that RPIX
    // can see.
    ASSERT_TRUE(opaque.run(plot_pixels({{5, 5, 3}}) + ibt(0, 0x01) + ALT1 + COLOR +
                           plot_pixels({{5, 5, 0}, {6, 5, 0}}) + ibt(1, 5) + to(4) + ALT1 + PLOT));
    EXPECT_EQ(opaque.g.r[4], 0) << "the first pixel drawn over with colour 0";
    EXPECT_EQ(opaque.ram[10] | opaque.ram[11], 0);
}

TEST(GsuClock, CreditStepsAtSixAndTimeGoingBackZeroesIt) {
    GsuRig rig;
    std::copy(NOP.begin(), NOP.end(), rig.rom.begin());
    rig.start(0x8000);
    const u16 pc = rig.g.r[15];
    rig.advance(5);
    EXPECT_EQ(rig.g.r[15], pc) << "a credit of 5 does not step";
    // Short advances add up: 5 and 1 make the 6 cycles that a step needs.
    rig.advance(1);
    EXPECT_NE(rig.g.r[15], pc);

    // The mark follows the clock back, so the next advance counts from the earlier time.
    gsu_run_to(&rig.g, rig.now - 100);
    EXPECT_EQ(rig.g.credit, 0);
    EXPECT_EQ(rig.g.last_master_time, rig.now - 100);
}

TEST(GsuClock, ResetRebasesTheClock) {
    GsuRig rig;
    rig.advance(1'000'000);
    gsu_reset(&rig.g, rig.now);
    EXPECT_EQ(rig.g.last_master_time, rig.now);
    EXPECT_EQ(rig.g.vcr, 4);
    // A tag is y × 32 + x / 8, at most $1FFF for a pixel on the screen, so $FFFF matches none of
    // them.
    EXPECT_EQ(rig.g.primary.tag, 0xFFFF);
    std::copy(NOP.begin(), NOP.end(), rig.rom.begin());
    rig.start(0x8000);
    // Enough for one step. Had the million cycles before the reset counted as well, the program
    // would have run on to its STOP.
    rig.advance(6);
    EXPECT_TRUE(rig.g.sfr & kGO) << "no credit for the time before the reset";
    EXPECT_EQ(rig.g.r[15], 0x8001);
}

TEST(GsuClock, RomAndRamBuffersLandOneAccessLater) {
    for (u8 clsr : {0, 1}) {
        // The wait for one access: 6 cycles with CLSR at 0, 5 with it at 1.
        const u32 m = clsr ? 5 : 6;
        GsuRig rig;
        rig.write(0x3039, clsr);
        rig.rom[0x1234] = 0x77;
        // $9234 is ROM offset $1234. The GSU is stopped at this point, so the buffer has to fill
        // during idle time too.
        rig.set(14, 0x9234);
        EXPECT_TRUE(rig.read(0x3030) & kR) << "a write of R14 starts the buffer";
        EXPECT_EQ(rig.g.rom_wait, m);
        rig.advance(6); // one idle step
        EXPECT_FALSE(rig.read(0x3030) & kR);
        EXPECT_EQ(rig.g.rom_value, 0x77);

        // A buffered store is pending for one access after its instruction.
        const Code code = iwt(1, 0x0040) + ibt(0, 0x66) + ALT1 + stw(1) + STOP;
        std::copy(code.begin(), code.end(), rig.rom.begin());
        rig.start(0x8000);
        // STB's opcode is at $8006 and R15 runs one byte ahead of the instruction being run. At
        // $8008 the STB is done and the STOP at $8007 is still to come, so the store can be caught
        // while it is pending. Larger advances could run past that moment.
        while (rig.g.r[15] < 0x8008)
            rig.advance(1);
        EXPECT_EQ(rig.g.ram_wait, m);
        EXPECT_EQ(rig.ram[0x40], 0);
        ASSERT_TRUE(rig.finish());
        EXPECT_EQ(rig.ram[0x40], 0x66);
        EXPECT_EQ(rig.g.ram_wait, 0u);
    }
}

TEST(GsuBus, CpuSideWindowWhileRunningAndStopped) {
    GsuRig rig;
    rig.rom[0x0007] = 0xAB;
    rig.ram[0x0010] = 0xCD;
    rig.write(0x303A, 0x18); // RON and RAN
    EXPECT_EQ(gsu_cpu_read_rom(&rig.g, 0x0007), 0xAB);
    EXPECT_EQ(gsu_cpu_read_ram(&rig.g, 0x0010, 0x5F), 0xCD);
    // GO is set by hand, so the bus rules can be checked without a program running.
    rig.g.sfr |= kGO;
    // The CPU does not see the ROM's contents during a run but fixed vector bytes: 8 and 1 at
    // $FFEA form the address $0108.
    EXPECT_EQ(gsu_cpu_read_rom(&rig.g, 0xFFEA), 8) << "NMI points into WRAM";
    EXPECT_EQ(gsu_cpu_read_rom(&rig.g, 0xFFEB), 1);
    EXPECT_EQ(gsu_cpu_read_ram(&rig.g, 0x0010, 0x5F), 0x5F) << "open bus while the GSU has it";
    rig.g.sfr &= u16(~kGO);
    rig.set(3, 0x1234);
    EXPECT_EQ(rig.g.r[3], 0x1234);
    EXPECT_EQ(rig.read(0x3006), 0x34);
    EXPECT_EQ(rig.read(0x3007), 0x12);
    rig.write(0x3034, 0xFF);
    rig.write(0x3037, 0xFF);
    rig.write(0x303A, 0xFF);
    // Writing $FF shows which bits each register holds: the low 7 here, bits 7 and 5 in CFGR, the
    // low 6 in SCMR.
    EXPECT_EQ(rig.read(0x3034), 0x7F);
    EXPECT_EQ(rig.g.cfgr, 0xA0);
    EXPECT_EQ(rig.g.scmr, 0x3F);
    EXPECT_EQ(rig.read(0x303B), 4);
    EXPECT_EQ(rig.read(0x3032), 0) << "unused addresses read 0";
}

TEST(GsuState, BlockIs696BytesAndRoundTrips) {
    GsuRig rig;
    // CACHE stands at $8003, so CBR becomes $8000. PLOT at (9, 4) gives the tag 4 × 32 + 1 and the
    // bit 7 - 1 = 6, the $40 checked below. No RPIX follows, so that pixel is still pending when
    // the program stops.
    ASSERT_TRUE(rig.run(iwt(3, 0xBEEF) + CACHE + iwt(1, 9) + iwt(2, 4) + ibt(0, 3) + COLOR + PLOT));
    rig.g.r[15] = 0x8123;
    // A negative credit checks that the sign survives the trip through the block.
    rig.g.credit = -3;
    // Larger than the block, so that position tells the block's own size and not just the end of
    // the buffer.
    std::vector<u8> saved(kGsuStateBytes + 8, 0xEE);
    StateStream out = state_stream_memory(saved.data(), saved.size(), true);
    gsu_serialize(&rig.g, &out);
    ASSERT_EQ(out.position, kGsuStateBytes);
    EXPECT_EQ(saved[12] | saved[13] << 8, 0xBEEF) << "R3 at byte 12";
    EXPECT_EQ(saved[60] | saved[61] << 8, 0x8123) << "R15 at byte 60";
    EXPECT_EQ(saved[70] | saved[71] << 8, 0x8000) << "CBR at byte 70";
    EXPECT_EQ(saved[74], 3) << "COLR at byte 74";
    EXPECT_EQ(saved[648] | saved[649] << 8, (4 << 5) | 1) << "the primary pixel cache's tag";
    EXPECT_EQ(saved[650], 0x40) << "its pending pixel";
    EXPECT_EQ(saved[688], 1) << "the IRQ line";
    i64 credit;
    std::memcpy(&credit, &saved[680], 8);
    EXPECT_EQ(credit, -3);

    auto block_of = [](Gsu* g) {
        std::vector<u8> bytes(kGsuStateBytes);
        StateStream s = state_stream_memory(bytes.data(), bytes.size(), true);
        gsu_serialize(g, &s);
        return bytes;
    };
    const std::vector<u8> block(saved.begin(), saved.begin() + kGsuStateBytes);
    // Attached at time 0 and never run, so a block equal to the first one can only come from the
    // load.
    Gsu other{};
    gsu_attach(&other, rig.rom.data(), u32(rig.rom.size()), rig.ram.data(), u32(rig.ram.size()), 0);
    StateStream in = state_stream_memory(saved.data(), saved.size(), false);
    gsu_serialize(&other, &in);
    EXPECT_EQ(in.error, 0);
    EXPECT_EQ(block_of(&other), block);
    EXPECT_EQ(other.ram, rig.ram.data()) << "memory stays the machine's";

    // A block no GSU could have written changes nothing.
    saved[84] = 40; // Sreg
    // Registers are numbered 0-15, so 40 cannot be one. Comparing the whole block afterwards shows
    // that no saved field of other was altered before the refusal.
    StateStream bad = state_stream_memory(saved.data(), saved.size(), false);
    gsu_serialize(&other, &bad);
    EXPECT_EQ(bad.error, 1);
    EXPECT_EQ(block_of(&other), block);
}

// A native hook stands in for the instruction at its address when it says it handled it.
TEST(GsuHooks, HandledHookSkipsItsInstruction) {
    struct Seen {
        int calls = 0;
        bool handle = false;
    };
    for (bool handle : {false, true}) {
        Seen seen{0, handle};
        // Each IBT is 2 bytes, so $8002 is the second one, IBT R6. When the hook sets hook_handled
        // that instruction is left out and the run goes on at hook_resume_pc, $8004. When it does
        // not, the hook has only looked on, though its write of R5 still holds.
        const GsuHook hook{0x008002,
                           [](Gsu* g, u32, void* c) {
                               Seen* s = static_cast<Seen*>(c);
                               ++s->calls;
                               g->r[5] = 0x1234;
                               if (s->handle) {
                                   g->hook_handled = 1;
                                   g->hook_resume_pc = 0x8004;
                               }
                           },
                           &seen};
        GsuRig rig;
        // The GSU is given a pointer, so hook and the seen it refers to must live until the run is
        // over; both are declared ahead of the rig.
        rig.g.hooks = &hook;
        rig.g.hook_count = 1;
        ASSERT_TRUE(rig.run(ibt(1, 1) + ibt(6, 9) + ibt(2, 2)));
        EXPECT_EQ(seen.calls, 1);
        EXPECT_EQ(rig.g.r[5], 0x1234);
        EXPECT_EQ(rig.g.r[6], handle ? 0 : 9) << (handle ? "skipped" : "ran");
        EXPECT_EQ(rig.g.r[2], 2);
        EXPECT_EQ(rig.g.predicted, 0xFFFFFFFFu) << "stopped";
    }
}

// Widescreen replay, set up as a host would: a run that starts at the matching address is
// drawn again with its bounds widened by the margin, into the character buffers.
struct ReplayRig : GsuRig {
    std::vector<u8> chars_a = std::vector<u8>(kGsuReplayChars, 0xEE);
    std::vector<u8> chars_b = std::vector<u8>(kGsuReplayChars, 0xEE);
    Gsu snapshot{};
    std::vector<u8> snapshot_ram = std::vector<u8>(0x20000);

    // A line at y = 2 from the RAM word at $1000 to the one at $1002, colour 5, 4 bpp.
    ReplayRig() {
        // The branch goes back to the PLOT at $800D: its delay slot is at $8013, hence -6. PLOT
        // steps R1, and BGE loops while R3 - R1 is not negative, so the right bound is drawn too
        // and R1 ends one past it. The closing RPIX flushes the pixel cache.
        const Code line = lm(1, 0x1000) + lm(3, 0x1002) + ibt(2, 2) + ibt(0, 5) + COLOR + PLOT +
                          from(3) + ALT3 + sub(1) + branch(0x06, -6) + NOP + ALT1 + PLOT;
        std::copy(line.begin(), line.end(), rom.begin());
        rom[line.size()] = 0x00; // STOP
        write(0x303A, 0x01);
        ram[0x1002] = 15;
    }
    // Call it before the start that is to be replayed. The offsets name the two RAM words from
    // which the program reads its bounds, and match_r15 is the start address that triggers the
    // replay. The buffers belong to the rig and must outlive the run.
    void arm(u32 mode) {
        GsuWidescreen& w = g.ws;
        w.mode = mode;
        w.chars_a = chars_a.data();
        w.chars_b = chars_b.data();
        w.snapshot = &snapshot;
        w.snapshot_ram = snapshot_ram.data();
        w.margin = 8;
        w.height = 16;
        w.match_r15 = 0x8000;
        w.left_offset = 0x1000;
        w.right_offset = 0x1002;
    }
};

TEST(GsuWidescreen, ReplayInPlaceDrawsTheWiderLine) {
    ReplayRig rig;
    rig.arm(1);
    // A pixel drawn by an earlier run reaches the buffer through the snapshot's RAM.
    const Code dot = ibt(1, 3) + ibt(2, 5) + ibt(0, 7) + COLOR + PLOT + ALT1 + PLOT + STOP + NOP;
    // Offset $100 makes it start at $8100, which is not match_r15, so this run is not replayed.
    std::copy(dot.begin(), dot.end(), rig.rom.begin() + 0x100);
    rig.start(0x8100);
    ASSERT_TRUE(rig.finish());
    EXPECT_EQ(rig.g.ws.snapshot_taken, 0) << "no snapshot at another start";
    rig.start(0x8000);
    ASSERT_TRUE(rig.finish());

    const GsuWidescreen& w = rig.g.ws;
    ASSERT_EQ(w.replay_succeeded, 1);
    EXPECT_EQ(w.width, 32) << "margin on both sides of columns 0-15";
    EXPECT_EQ(rig.chars_a[5 * 32 + 3 + 8], 7) << "the earlier pixel, shifted by the margin";
    for (u32 x = 0; x < 32; ++x) {
        // Buffer column x is screen column x - 8. The right bound becomes 15 + 8 = 23 and falls in
        // column 31, the last one. The eight columns left of screen column 0 stay 0.
        const u8 want = x >= 8 ? 5 : 0;
        EXPECT_EQ(rig.chars_a[2 * 32 + x], want) << x;
        // On this row chars_b has 1 where a pixel was drawn and 0 elsewhere, whatever the colour.
        EXPECT_EQ(rig.chars_b[2 * 32 + x], want != 0) << x;
    }
    EXPECT_EQ(rig.chars_a[3 * 32], 0);
    EXPECT_EQ(rig.ram[0x1000] | rig.ram[0x1002] << 8, 15 << 8) << "the game's RAM keeps its bounds";
    EXPECT_EQ(rig.g.r[1], 16) << "the real run drew columns 0-15";

    // w refers to the live settings in rig.g, so the checks below see what the reset did to them:
    // mode, margin and buffers are kept.
    gsu_reset(&rig.g, rig.now);
    EXPECT_EQ(w.mode, 1u);
    EXPECT_EQ(w.margin, 8);
    EXPECT_EQ(w.chars_a, rig.chars_a.data());
    EXPECT_EQ(w.match_r15, 0) << "the match is set again after a reset";
}

TEST(GsuWidescreen, ReplayCopyRunsAfterTheMainStop) {
    struct Calls {
        int armed = 0, done = 0;
        Gsu* stopped = nullptr;
    } calls;
    ReplayRig rig;
    std::vector<u8> copy_ram(0x20000);
    GsuReplayCopy copy{};
    copy.ram = copy_ram.data();
    copy.match_r15 = 0x8000;
    copy.context = &calls;
    // Gives 1 on the first call, and with that answer the copy goes on to run.
    copy.arm = [](void* c, Gsu*, u8*) -> u8 { return u8(++static_cast<Calls*>(c)->armed); };
    copy.done = [](void* c, Gsu* g) {
        ++static_cast<Calls*>(c)->done;
        static_cast<Calls*>(c)->stopped = g;
    };
    rig.arm(2);
    rig.g.ws.copy = &copy;
    rig.start(0x8000);
    ASSERT_TRUE(rig.finish());
    EXPECT_EQ(calls.armed, 1);
    EXPECT_EQ(calls.done, 1);
    EXPECT_EQ(calls.stopped, &copy.gsu);
    EXPECT_EQ(copy.run_pending, 0);
    EXPECT_EQ(copy.gsu.r[1], 16);
    // copy_ram began as zeros and arm wrote nothing to it, so the bound at $1002 must have come
    // over from the main GSU's RAM. The bounds were not widened either, which is why the two lines
    // are equal.
    EXPECT_EQ(copy_ram, rig.ram) << "the copy drew the same line into its own RAM";
    // Mode 0 in the copy, so its own run is not replayed in turn.
    EXPECT_EQ(copy.gsu.ws.mode, 0u);
}

// Our SuperFX ROM: the GSU draws rings and a diagonal into its RAM while the CPU sleeps until
// the GSU's IRQ, then the CPU shows them as BG1.
// Pinned after the picture was looked at (ORRIN_PICTURE_DIR writes it) and every pixel was
// checked against the ROM's formula.
TEST(GsuRom, DrawsThePinnedPicture) {
    PictureRunner run("superfx_plot.sfc");
    ASSERT_TRUE(run.run_until_ready());
    // The pinned CRC belongs to the frame after the ROM reports ready, so this extra frame is part
    // of the result.
    run.frame();
    run.save_png("superfx_plot");
    EXPECT_EQ(run.crc(), 0xA97C2732u) << "CRC 0x" << std::hex << run.crc();
    GsuStartEvent e{};
    // Room for one entry gets the newest run; earlier tests may have left others in the log.
    ASSERT_EQ(gsu_start_log_copy(&e, 1), 1);
    EXPECT_GT(e.stop_master, e.start_master) << "the GSU program ran to its STOP";
    EXPECT_EQ(g_ram[2], 1) << "its IRQ woke the CPU once";
}

} // namespace
