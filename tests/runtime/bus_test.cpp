#include "interp_fixture.h"
#include "machine_fixture.h"

#include "chips/ppu_compose.h"
#include "chips/ppu_raster.h"
#include "runtime/controller.h"
#include "runtime/frame.h"
#include "runtime/save_state.h"
#include "support/saved_state.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class Bus : public ::testing::Test {
  protected:
    TestMachine tm{CHIP_LOROM, patterned_rom(0x40000)};
    Machine* m = &tm.m;
    BusRegisters& r = tm.m.regs;

    void reg(u16 address, u8 value) { bus_write_cpu_reg(m, address, value); }
    u8 read(u16 address) { return bus_read_cpu_reg(m, address); }
    void to(u32 line, u32 h) { tm.run(u64(line) * kMasterCyclesPerLine + h - m->master_clock); }
};

TEST_F(Bus, AFrameComesBackToItsStartWithOneNmiAndOneFieldSwap) {
    ppu_raster_begin_capture(tm.ppu.get());
    to(224, 1363);
    EXPECT_EQ(g_raster_fields.completed, 0);
    EXPECT_EQ(m->nmi_flag, 0);
    EXPECT_EQ(r.in_vblank, 0);
    tm.run(1);
    EXPECT_EQ(m->nmi_flag, 1) << "NMI rises at the end of line 224";
    EXPECT_EQ(r.v, 225);
    EXPECT_EQ(r.in_vblank, 1);
    EXPECT_EQ(g_raster_fields.completed, 1) << "the raster field swaps after line 224";
    EXPECT_EQ(g_raster_fields.current, 1);
    tm.run(kMasterCyclesPerFrame - 225 * kMasterCyclesPerLine);
    EXPECT_EQ(m->master_clock, u64(kMasterCyclesPerFrame));
    EXPECT_EQ(r.h, 0);
    EXPECT_EQ(r.v, 0);
    EXPECT_EQ(m->nmi_flag, 0) << "the frame wrap clears it";
    EXPECT_EQ(g_raster_fields.current, 1);
    ppu_raster_reset();
}

TEST_F(Bus, TheFrameWrapClearsTheObjFlagsAndTogglesTheField) {
    Ppu* ppu = tm.ppu.get();
    for (int n = 0; n < 40; ++n) // 40 OBJs on line 20: range over
        ppu->oam[2 * n] = u16((6 * n) | (20 << 8));
    ppu->regs.inidisp = 0x0F;
    auto stat77 = [&] { return ppu_read_register(ppu, 0x3E); };
    auto field = [&] { return ppu_read_register(ppu, 0x3F) >> 7; };
    const u8 first_field = field();
    for (int frame = 1; frame <= 3; ++frame) {
        ppu_draw_line(ppu, 21, false, false);
        ASSERT_EQ(stat77(), 0x41) << "frame " << frame;
        tm.run(u64(frame) * kMasterCyclesPerFrame - 1 - m->master_clock);
        EXPECT_EQ(r.v, 261);
        EXPECT_EQ(stat77(), 0x41) << "still set through vblank, frame " << frame;
        tm.run(1);
        EXPECT_EQ(r.v, 0);
        EXPECT_EQ(stat77(), 0x01) << "cleared at the frame start, frame " << frame;
        EXPECT_EQ(field(), (first_field + frame) & 1) << "frame " << frame;
    }
}

TEST_F(Bus, RdnmiReadsTheFlagOnce) {
    to(225, 10);
    EXPECT_EQ(read(0x4210), 0x82);
    EXPECT_EQ(read(0x4210), 0x02);
}

TEST(BusRdnmi, AReadInTheFlagsFirstCycleSeesItWithoutClearingIt) {
    // LDA $4210; STA $0100; LDA $4210; STA $0101.  The first read falls 26 master cycles
    // into the code, the second 88.
    struct Case {
        i64 since_rise; // of the first read
        u8 first, second;
    };
    const Case cases[] = {// bit 6 is the open bus of the operand's high byte
                          {-10, 0x42, 0xC2},
                          {0, 0xC2, 0xC2},
                          {5, 0xC2, 0xC2},
                          {6, 0xC2, 0x42},
                          {20, 0xC2, 0x42}};
    for (const Case& c : cases) {
        InterpFixture fx;
        fx.code(0x8000, {0xAD, 0x10, 0x42, 0x8D, 0x00, 0x01, 0xAD, 0x10, 0x42, 0x8D, 0x01, 0x01,
                         0x60});
        fx.tm.run(u64(225 * kMasterCyclesPerLine - 26 + c.since_rise));
        fx.push_return(0x9000);
        fx.plain(0x008000);
        EXPECT_EQ(g_ram[0x100], c.first) << "first read " << c.since_rise << " after the rise";
        EXPECT_EQ(g_ram[0x101], c.second) << "second read, first " << c.since_rise;
        EXPECT_EQ(fx.tm.m.regs.nmi_read_early, 0) << c.since_rise;
    }
}

// The IRQ rises 3.5 dots after the H counter reaches HTIME: master cycle 4 x 100 + 14.
TEST_F(Bus, HIrqFiresEveryLineAndStopsTheBeamAfterTheMatch) {
    reg(0x4207, 100);
    reg(0x4208, 0);
    reg(0x4200, 0x10);
    EXPECT_EQ(bus_cycles_to_irq(m), 414u);
    EXPECT_EQ(bus_run(m, kMasterCyclesPerLine, true), 415u);
    EXPECT_EQ(r.h, 415);
    EXPECT_EQ(r.timeup, 1);
    EXPECT_EQ(read(0x4211), 0x80);
    EXPECT_EQ(read(0x4211), 0x00);
    EXPECT_EQ(bus_cycles_to_irq(m), 1364u - 1u);
    EXPECT_EQ(bus_run(m, 5000, true), 1364u) << "next line, same point";
    EXPECT_EQ(r.v, 1);
    EXPECT_EQ(r.irq_raised_count, 2u);
    reg(0x4200, 0x00);
    EXPECT_EQ(r.timeup, 0) << "disabling both timers clears TIMEUP";
}

TEST_F(Bus, HtimeBeyondTheLineNeverMatches) {
    for (const u16 htime : {u16(340), u16(341)}) { // the H counter ends each line at 339
        TestMachine fresh(CHIP_LOROM, patterned_rom(0x8000));
        Machine* fm = &fresh.m;
        fm->regs.htime = htime;
        bus_write_cpu_reg(fm, 0x4200, 0x10);
        EXPECT_EQ(bus_cycles_to_irq(fm), 0u) << htime;
        fresh.run(kMasterCyclesPerFrame);
        EXPECT_EQ(fm->regs.timeup, 0) << htime;
        EXPECT_EQ(fm->regs.irq_raised_count, 0u) << htime;
        EXPECT_EQ(fm->regs.silent_frames, 1u) << htime;
    }
    reg(0x4207, 339 & 0xFF);
    reg(0x4208, 1);
    reg(0x4200, 0x10);
    EXPECT_EQ(bus_cycles_to_irq(m), 1363u) << "HTIME 339 rises at the line's last cycle";
}

// V-IRQ alone rises 2.5 dots into line VTIME.
TEST_F(Bus, VIrqFiresAtTheStartOfItsLine) {
    reg(0x4209, 100);
    reg(0x420A, 0);
    reg(0x4200, 0x20);
    EXPECT_EQ(bus_cycles_to_irq(m), 100u * 1364u + 10u);
    tm.run(kMasterCyclesPerFrame);
    EXPECT_EQ(r.timeup, 1);
    EXPECT_EQ(m->master_clock, 100u * 1364u + 11u) << "the catch-up stops at the match";
    EXPECT_EQ(r.v, 100);
    EXPECT_EQ(r.h, 11);
}

TEST_F(Bus, VIrqEnabledInsideItsLineCountsOneMissAndAQuietFrame) {
    to(50, 200);
    reg(0x4209, 50);
    reg(0x420A, 0);
    reg(0x4200, 0x20);
    tm.run(300);
    tm.run(300);
    EXPECT_EQ(r.missed_count, 1u) << "further steps in the same line count nothing more";
    EXPECT_EQ(r.missed_line, 50);
    EXPECT_EQ(r.missed_lateness, 190);
    tm.run(kMasterCyclesPerFrame - m->master_clock);
    EXPECT_EQ(r.timeup, 0);
    EXPECT_EQ(r.silent_frames, 1u);
    EXPECT_EQ(r.silent_vtime, 50);
}

TEST_F(Bus, CyclesToIrqAndToLine) {
    struct Case {
        u8 nmitimen;
        u16 htime, vtime;
        u32 line, h;
        u32 to_irq;
    };
    const Case cases[] = {
        {0x00, 100, 100, 0, 0, 0},                             // nothing enabled
        {0x10, 100, 0, 5, 500, 414 - 500 + 1364},              // H only, point already passed
        {0x20, 0, 10, 5, 100, 5 * 1364 + 10 - 100},            // V only, later line
        {0x20, 0, 3, 5, 100, (3 - 5 + 262) * 1364 + 10 - 100}, // V only, next frame
        {0x20, 0, 5, 5, 10, 262 * 1364},                       // on the line, point 10 not ahead
        {0x20, 0, 5, 5, 9, 1},                                 // on the line, one cycle ahead
        {0x30, 10, 5, 5, 20, 54 - 20},                         // H and V on the line, ahead
        {0x30, 10, 5, 5, 60, 262 * 1364 + 54 - 60},            // H and V on the line, passed
        {0x20, 0, 300, 5, 0, 0},                               // VTIME beyond the frame
    };
    for (const Case& c : cases) {
        TestMachine fresh(CHIP_LOROM, patterned_rom(0x8000));
        Machine* fm = &fresh.m;
        fm->regs.htime = c.htime;
        fm->regs.vtime = c.vtime;
        fm->regs.v = u16(c.line);
        fm->regs.h = u16(c.h);
        bus_write_cpu_reg(fm, 0x4200, c.nmitimen);
        EXPECT_EQ(bus_cycles_to_irq(fm), c.to_irq) << "case " << (&c - cases);
    }
    to(10, 100);
    EXPECT_EQ(bus_cycles_to_line(m, 20), 10u * 1364u - 100u);
    EXPECT_EQ(bus_cycles_to_line(m, 10), 262u * 1364u - 100u);
    EXPECT_EQ(bus_cycles_to_line(m, 0), 252u * 1364u - 100u);
    EXPECT_EQ(bus_cycles_to_line(m, 262), 0u);
    to(20, 0);
    EXPECT_EQ(bus_cycles_to_line(m, 20), 0u);
}

TEST_F(Bus, HvbjoyFlagsAndAutoJoypad) {
    m->pad1 = 0x0001 | 0x0008 | 0x0100; // B, Start, A
    reg(0x4200, 0x01);
    to(100, 0);
    m->hvbjoy_catch_up = 1; // keep the poll from moving the beam while we look
    EXPECT_EQ(read(0x4212), 0x00);
    to(100, 1024);
    EXPECT_EQ(read(0x4212), 0x40) << "recompiled code sees hblank from the picture's end on";
    to(225, 0);
    EXPECT_EQ(read(0x4212) & 0x81, 0x80) << "vblank; the read starts on the next step";
    tm.run(100);
    EXPECT_EQ(read(0x4212) & 0x81, 0x81) << "auto-joypad busy";
    EXPECT_EQ(read(0x4218), 0x80) << "A is the top bit of the low byte";
    EXPECT_EQ(read(0x4219), 0x90) << "B and Start in the high byte";
    tm.run(kAutoJoypadCycles - 100);
    EXPECT_EQ(read(0x4212) & 0x01, 0x00);
}

// Interpreted, HVBJOY reads its flags at the read's own cycle: LDA $4212 from slow ROM
// reads 26 cycles in.  H-blank runs from cycle 1096 (dot 274) to the start of dot 1,
// vblank from line 225 to the frame's end (the other bits read the open bus).
TEST(BusHvbjoy, InterpretedReadsSeeTheFlagsAtTheirCycle) {
    struct Case {
        u32 line, h;
        u8 value;
    };
    const Case cases[] = {
        {100, 1069, 0x00}, {100, 1070, 0x40}, {100, 1341, 0x40}, {100, 1342, 0x00},
        {224, 1337, 0x40}, {224, 1338, 0xC0}, {261, 1338, 0x40},
    };
    for (const Case& c : cases) {
        InterpFixture fx;
        fx.code(0x8000, {0xAD, 0x12, 0x42, 0x8D, 0x00, 0x01, 0x60}); // LDA $4212; STA $0100
        fx.tm.run(u64(c.line) * kMasterCyclesPerLine + c.h - fx.tm.m.master_clock);
        fx.push_return(0x9000);
        fx.plain(0x008000);
        EXPECT_EQ(g_ram[0x100] & 0xC1, c.value) << "line " << c.line << " cycle " << c.h;
    }
}

TEST_F(Bus, PollingHvbjoyMovesTheBeamButNotTheClock) {
    to(10, 1300);
    const u64 clock = m->master_clock;
    read(0x4212);
    EXPECT_EQ(m->master_clock, clock);
    EXPECT_EQ(r.v, 11);
    EXPECT_EQ(r.h, 1300 + 64 - 1364);
}

TEST_F(Bus, MultiplyAndDivide) {
    EXPECT_EQ(read(0x4214) | read(0x4215) << 8, 0x0101) << "reset values";
    EXPECT_EQ(read(0x4216) | read(0x4217) << 8, 0xFE01);
    struct Case {
        u16 dividend;
        u8 divisor;
        u16 quotient, remainder;
    };
    const Case divisions[] = {{0x1234, 0, 0xFFFF, 0x1234},
                              {0x1234, 0x10, 0x0123, 0x0004},
                              {0xFFFF, 0xFF, 0x0101, 0x0000},
                              {0x0005, 0x07, 0x0000, 0x0005}};
    for (const Case& c : divisions) {
        reg(0x4204, u8(c.dividend));
        reg(0x4205, u8(c.dividend >> 8));
        reg(0x4206, c.divisor);
        EXPECT_EQ(read(0x4214) | read(0x4215) << 8, c.quotient)
            << c.dividend << "/" << int(c.divisor);
        EXPECT_EQ(read(0x4216) | read(0x4217) << 8, c.remainder)
            << c.dividend << "/" << int(c.divisor);
    }
    reg(0x4202, 0xFF);
    reg(0x4203, 0xFF);
    EXPECT_EQ(read(0x4216) | read(0x4217) << 8, 0xFE01);
    reg(0x4202, 0x12);
    reg(0x4203, 0x00);
    EXPECT_EQ(read(0x4216) | read(0x4217) << 8, 0x0000);
}

// The unit's registers after `steps` of its cycles, worked out arithmetically.
struct AluView {
    u16 rddiv, rdmpy;
};
AluView multiply_after(u8 a, u8 b, u32 steps) {
    steps = std::min(steps, 8u);
    return {u16((b << 8 | a) >> steps), u16(b * (a & ((1u << steps) - 1)))};
}
AluView divide_after(u16 rddiv_before, u16 dividend, u8 divisor, u32 steps) {
    steps = std::min(steps, 16u);
    const u32 scaled = u32(divisor) << (16 - steps);
    const u32 partial = scaled ? dividend / scaled : (1u << steps) - 1;
    return {u16(u32(rddiv_before) << steps | partial), u16(dividend - partial * scaled)};
}

// Interpreted code writes WRMPYB or WRDIVB, waits, and reads one result byte k cycles after
// the write cycle.
u8 alu_read_after(u8 start_reg, u8 operand, u32 k, u8 read_reg, u8 a, u16 dividend) {
    InterpFixture fx;
    Machine* m = &fx.tm.m;
    m->regs.wrmpya = a;
    m->regs.wrdiv = dividend;
    g_cpu.D = 0x4200;
    u32 pc = 0x8000;
    auto put = [&](std::initializer_list<u8> bytes) {
        fx.code(pc, bytes);
        pc += u32(bytes.size());
    };
    put({0xA9, operand, 0x85, start_reg}); // LDA #operand; STA start_reg (written on cycle 2)
    const bool absolute = k == 4;          // no padding takes one cycle
    u32 pad = k - (absolute ? 4 : 3);      // the read's own cycles before it
    for (; pad % 2; pad -= 3)
        put({0xEB}); // XBA, 3 cycles
    for (; pad; pad -= 2)
        put({0xEA}); // NOP, 2 cycles
    if (absolute)
        put({0xAD, read_reg, 0x42}); // LDA $42xx, read on cycle 3
    else
        put({0xA5, read_reg}); // LDA $xx, read on cycle 2
    put({0x8D, 0x00, 0x01, 0x60}); // STA $0100; RTS
    fx.push_return(0x9000);
    fx.plain(0x008000);
    return g_ram[0x100];
}

TEST(BusAlu, ResultsBuildUpOneBitPerCycle) {
    const u8 a = 0xB7, b = 0x6D;
    const u16 dividend = 0xD2F1;
    const u8 divisor = 0x13;
    for (u32 k = 3; k <= 20; ++k) {
        const AluView mul = multiply_after(a, b, k);
        const AluView div = divide_after(0x0101, dividend, divisor, k);
        for (u8 byte = 0; byte < 4; ++byte) {
            const u8 reg = u8(0x14 + byte);
            const u16 mul_word = byte < 2 ? mul.rddiv : mul.rdmpy;
            const u16 div_word = byte < 2 ? div.rddiv : div.rdmpy;
            EXPECT_EQ(alu_read_after(0x03, b, k, reg, a, 0), u8(mul_word >> 8 * (byte & 1)))
                << "multiply, $42" << std::hex << int(reg) << " read " << std::dec << k
                << " cycles after the write";
            EXPECT_EQ(alu_read_after(0x06, divisor, k, reg, a, dividend),
                      u8(div_word >> 8 * (byte & 1)))
                << "divide, $42" << std::hex << int(reg) << " read " << std::dec << k
                << " cycles after the write";
        }
    }
    EXPECT_EQ(alu_read_after(0x06, 0, 20, 0x14, a, dividend), 0xFF) << "by zero: all ones";
    EXPECT_EQ(alu_read_after(0x06, 0, 20, 0x16, a, dividend), u8(dividend));
}

TEST(BusAlu, ARewriteWhileBusyOnlyReloadsTheResult) {
    InterpFixture fx;
    Machine* m = &fx.tm.m;
    m->regs.wrmpya = 0xFF;
    g_cpu.D = 0x4200;
    // LDA #$81; STA $03; LDA #$05; STA $03 (5 steps later); NOPs; LDA $16/$17/$14 to $0100-2
    fx.code(0x8000, {0xA9, 0x81, 0x85, 0x03, 0xA9, 0x05, 0x85, 0x03, 0xEA, 0xEA, 0xEA, 0xEA,
                     0xEA, 0xEA, 0xEA, 0xEA, 0xA5, 0x16, 0x8D, 0x00, 0x01, 0xA5, 0x17, 0x8D,
                     0x01, 0x01, 0xA5, 0x14, 0x8D, 0x02, 0x01, 0x60});
    fx.push_return(0x9000);
    fx.plain(0x008000);
    const u16 product = u16(g_ram[0x100] | g_ram[0x101] << 8);
    EXPECT_EQ(product, 0x81 * 0xE0) << "the first multiply goes on from a cleared product";
    EXPECT_EQ(g_ram[0x102], 0x81) << "RDDIV ends as the first WRMPYB";
}

TEST_F(Bus, LatchDotsAroundTheLongDots) {
    struct Case {
        u32 h;
        u16 dot;
    };
    // Dot 323 spans cycles 1292-1297 and dot 327 cycles 1310-1315.
    const Case cases[] = {{0, 0},      {4, 1},      {1291, 322}, {1292, 323},
                          {1297, 323}, {1298, 324}, {1309, 326}, {1310, 327},
                          {1315, 327}, {1316, 328}, {1363, 339}};
    to(40, 0);
    for (const Case& c : cases) {
        g_cpu.master_cycles = m->master_clock + c.h; // the beam itself is not moved
        u16 dot = 0, line = 0;
        bus_hv_latch(&dot, &line);
        EXPECT_EQ(dot, c.dot) << "master cycle " << c.h;
        EXPECT_EQ(line, 40);
    }
    g_cpu.master_cycles = m->master_clock + 3 * 1364 + 8;
    u16 dot = 0, line = 0;
    bus_hv_latch(&dot, &line);
    EXPECT_EQ(line, 43);
    EXPECT_EQ(dot, 2);
    g_cpu.master_cycles = m->master_clock - 41 * 1364; // behind the beam, into the last frame
    bus_hv_latch(&dot, &line);
    EXPECT_EQ(line, 261);
}

TEST_F(Bus, WramPortWrapsAt17Bits) {
    snes_write(m, 0x002181, 0xFF);
    snes_write(m, 0x002182, 0xFF);
    snes_write(m, 0x002183, 0x01);
    snes_write(m, 0x002180, 0xA1);
    snes_write(m, 0x002180, 0xA2);
    EXPECT_EQ(g_ram[0x1FFFF], 0xA1);
    EXPECT_EQ(g_ram[0x00000], 0xA2);
    snes_write(m, 0x002183, 0x00);
    snes_write(m, 0x002182, 0x00);
    snes_write(m, 0x002181, 0x00);
    EXPECT_EQ(snes_read(m, 0x002180), 0xA2);
    EXPECT_EQ(m->wmadd, 1u);
    snes_write(m, 0x7E0000, 0x5B);
    EXPECT_EQ(snes_read(m, 0x000000), 0x5B);
    EXPECT_EQ(snes_read(m, 0x002181), 0x00) << "B-bus registers past $80 read 0";
}

TEST_F(Bus, GeneralDmaChargesItsTimeOnTheBeam) {
    // One channel of 256 bytes at line 10: body 2056; the charge lands on the 8-cycle grid
    // and is rounded up to the next multiple of the end speed (6).
    DmaChannel& ch = tm.dma.channels[0];
    ch.size = 0x0100;
    to(10, 0);
    g_cpu.master_cycles = m->master_clock;
    const u64 now = g_cpu.master_cycles + 30;
    const i64 c = 2056 - i64(now % 8) + 16;
    const u64 expected = u64(c + 6 - c % 6);
    const u64 before = m->master_clock;
    reg(0x420B, 0x01);
    EXPECT_EQ(m->master_clock - before, expected);

    // Size 0 is 65536 bytes.
    ch.size = 0;
    const u64 before_big = m->master_clock;
    reg(0x420B, 0x01);
    EXPECT_GT(m->master_clock - before_big, 65536u * 8u);
    EXPECT_LT(m->master_clock - before_big, 65536u * 8u + 40u);
}

// Interpreted, a one-byte DMA starts as the $420B write of STA abs ends, waits for the
// 8-cycle grid (1-8 cycles), then takes 8 to start, 8 for the channel and 8 for the byte;
// the CPU goes on at the edge of its next cycle, whose length is the ROM's: 8 in slow ROM,
// 6 in fast.  Each case times LDA #1 / STA $420B / RTS from a clock at each phase.
TEST(BusDma, InterpretedDmaEndsOnTheNextCpuCycle) {
    InterpFixture fx;
    TestMachine& tm = fx.tm;
    struct Case {
        u32 pc24;
        u8 memsel;
        u32 lda, sta, rts; // the instructions' own master cycles
    };
    const Case cases[] = {{0x008000, 0, 16, 30, 42}, {0x808000, 1, 12, 24, 40}};
    DmaChannel& ch = tm.dma.channels[0];
    ch.size = 1;
    ch.b_address = 0x80;
    ch.a_bank = 0x7E;
    ch.a_address = 0x0100;
    for (const Case& c : cases) {
        fx.code(c.pc24, {0xA9, 0x01, 0x8D, 0x0B, 0x42, 0x60});
        g_memsel = c.memsel;
        const u32 speed = c.memsel ? 6 : 8;
        for (u32 phase = 0; phase < 8; ++phase) {
            tm.run(8 - (g_cpu.master_cycles + c.lda + c.sta) % 8 + phase);
            ch.size = 1;
            rt_dram_refresh_set(0, g_cpu.master_cycles); // no refresh in the way
            const u64 start = g_cpu.master_cycles;
            fx.push_return(0x9000);
            fx.plain(c.pc24);
            const u32 dma = 8 - phase + 8 + 8 + 8;
            const u32 charge = dma + speed - dma % speed;
            EXPECT_EQ(g_cpu.master_cycles - start, c.lda + c.sta + charge + c.rts)
                << std::hex << c.pc24 << std::dec << " phase " << phase;
            EXPECT_EQ(ch.size, 0);
        }
    }
    g_memsel = 0;
}

TEST_F(Bus, AnHdmaStartEndsThatChannelsGeneralDma) {
    // Bytes start 16 cycles into the transfer, 8 apart; channels follow each other with 8
    // cycles between.  HDMA starts at cycle 1104 of lines 0-224; the DRAM refresh holds the
    // transfer for cycles 538-577 of every line.
    struct Case {
        const char* name;
        u32 line, h;
        u8 dma, hdma;
        u16 size0, size1;
        u16 left0, left1; // counts after the transfer
    };
    const Case cases[] = {
        // (1104 - 16 - 40) / 8
        {"cut at the line's HDMA point", 10, 0, 0x01, 0x01, 0x1000, 0, 0x1000 - 131, 0},
        // (1104 - 616) / 8: the line's refresh is already over
        {"started after the refresh", 10, 600, 0x01, 0x01, 0x1000, 0, 0x1000 - 61, 0},
        {"no HDMA point in vblank", 230, 0, 0x01, 0x01, 0x1000, 0, 0, 0},
        {"HDMA on another channel", 10, 0, 0x02, 0x01, 0, 0x1000, 0, 0},
        // the first channel ends at 16 + 1024 + 40, the second starts 8 later: (1104 - 1088) / 8
        {"the second channel, the same line", 10, 0, 0x03, 0x02, 0x80, 0x1000, 0, 0x1000 - 2},
        // the first ends at 16 + 1152 + 40; from 1216 to 1364 + 1104 less one refresh, rounded up
        {"the second channel, a line later", 10, 0, 0x03, 0x02, 0x90, 0x1000, 0, 0x1000 - 152},
        // twelve lines to the frame's end and 1104 cycles of line 0, thirteen refreshes
        {"the first line of the next frame", 250, 0, 0x01, 0x01, 0x1000, 0, 0x1000 - 2117, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestMachine fresh{CHIP_LOROM, patterned_rom(0x40000)};
        Machine* fm = &fresh.m;
        fresh.run(u64(c.line) * kMasterCyclesPerLine + c.h);
        for (int ch = 0; ch < 2; ++ch) {
            DmaChannel& d = fresh.dma.channels[ch];
            d.mode = 0;
            d.fixed = d.decrement = d.direction = 0;
            d.b_address = 0x80;
            d.a_bank = 0x00;
            d.a_address = 0x8000;
            d.size = ch == 0 ? c.size0 : c.size1;
        }
        bus_write_cpu_reg(fm, 0x420C, c.hdma);
        bus_write_cpu_reg(fm, 0x420B, c.dma);
        EXPECT_EQ(fresh.dma.channels[0].size, c.left0);
        EXPECT_EQ(fresh.dma.channels[1].size, c.left1);
        const u16 moved0 = u16((c.dma & 1) ? c.size0 - c.left0 : 0);
        EXPECT_EQ(fresh.dma.channels[0].a_address, u16(0x8000 + moved0));
        EXPECT_EQ(fresh.dma.transfer_active, 0);
        EXPECT_EQ(g_cpu.master_cycles, fm->master_clock) << "the CPU was halted throughout";
    }
}

// The interpreter catches the beam up after every instruction: a few cycles at a time must
// meet every HDMA line, the auto-joypad read and the timer IRQ as one long run does.
TEST(BusCatchUp, SmallStepsMeetWhatOneRunMeets) {
    struct Seen {
        u16 h, v;
        u32 hdma_bytes, irqs;
        u16 pad;
        u8 nmi, busy;
        bool operator==(const Seen&) const = default;
    };
    const auto run = [](u32 step, bool irq) {
        TestMachine tm{CHIP_LOROM, patterned_rom(0x40000)};
        Machine* m = &tm.m;
        m->pad1 = 0x0801;
        // HDMA channel 0 writes a byte a line to the WRAM port: two entries of 112 lines.
        g_ram[0x1000] = g_ram[0x1000 + 113] = 0xF0;
        g_ram[0x1000 + 226] = 0x00;
        m->wmadd = 0x8000;
        for (const auto& [reg, value] : {std::pair<u16, u8>{0x4300, 0x00}, {0x4301, 0x80},
                                         {0x4302, 0x00}, {0x4303, 0x10}, {0x4304, 0x7E}})
            snes_write(m, reg, value);
        bus_write_cpu_reg(m, 0x420C, 0x01);
        bus_write_cpu_reg(m, 0x4207, 200);
        bus_write_cpu_reg(m, 0x4208, 0);
        bus_write_cpu_reg(m, 0x4200, irq ? 0x11 : 0x01); // auto-joypad, and H-IRQ
        u32 irqs = 0;
        for (u64 end = 2ull * kMasterCyclesPerFrame + 777; m->master_clock < end;) {
            tm.run(std::min<u64>(step, end - m->master_clock));
            if (m->regs.timeup) {
                ++irqs;
                m->regs.timeup = 0;
            }
            g_cpu.master_cycles = m->master_clock; // an IRQ match stops the beam early
        }
        return Seen{m->regs.h,  m->regs.v,      m->wmadd - 0x8000,      irqs,
                    m->latched_pad1, m->nmi_flag, u8(m->regs.autojoy_busy > 0)};
    };
    for (bool irq : {false, true}) {
        const Seen whole = run(0xFFFFFFFFu, irq);
        EXPECT_EQ(whole.hdma_bytes, 2u * 224) << "a byte on each line of the table";
        EXPECT_EQ(whole.irqs, irq ? 2u * 262 : 0u) << "one a line";
        for (u32 step : {1u, 6u, 14u, 41u, 1363u}) {
            EXPECT_EQ(run(step, irq), whole) << "steps of " << step << (irq ? ", H-IRQ on" : "");
        }
    }
}

TEST_F(Bus, ResetPutsTheRegistersBack) {
    reg(0x4200, 0xB1);
    reg(0x4207, 0x12);
    to(100, 77);
    m->nmi_flag = 1;
    const u32 misses = r.missed_count = 9;
    bus_reset(m, false);
    EXPECT_EQ(r.h, 0);
    EXPECT_EQ(r.v, 0);
    EXPECT_EQ(r.htime, 0x1FF);
    EXPECT_EQ(r.vtime, 0x1FF);
    EXPECT_EQ(r.nmi_enable | r.hirq_enable | r.virq_enable | r.autojoy_enable, 0);
    EXPECT_EQ(m->nmi_flag, 0);
    EXPECT_EQ(r.wrio_bit7, 1);
    EXPECT_EQ(r.wrmpya, 0xFF);
    EXPECT_EQ(r.rddiv, 0x0101);
    EXPECT_EQ(r.missed_count, misses) << "diagnostics survive a reset";
    EXPECT_EQ(tm.record.S, 0x0100);
    EXPECT_EQ(tm.record.e, 1);
    EXPECT_EQ(g_hv_latch_hook, &bus_hv_latch);
    EXPECT_EQ(g_bus_latch_machine, m);
}

std::vector<u8> save_machine(Machine* m) {
    return saved_state([&](StateStream* s) { bus_sync_state(m, s); });
}

TEST_F(Bus, StateBodyRoundTrips) {
    reg(0x4200, 0x31);
    reg(0x4209, 0x20);
    to(150, 900);
    g_ram[0x1234] = 0x56;
    m->wmadd = 0x1ABCD;
    m->latched_pad1 = 0x0F0F;
    m->nmi_flag = 1;
    const std::vector<u8> state = save_machine(m);
    const BusRegisters saved = r;

    bus_reset(m, true);
    StateStream load = state_stream_memory(const_cast<u8*>(state.data()), state.size(), false);
    bus_sync_state(m, &load);
    ASSERT_FALSE(load.error);
    EXPECT_EQ(load.position, state.size());
    EXPECT_EQ(std::memcmp(&r, &saved, sizeof r), 0);
    EXPECT_EQ(g_ram[0x1234], 0x56);
    EXPECT_EQ(m->wmadd, 0x1ABCDu);
    EXPECT_EQ(m->latched_pad1, 0x0F0F);
    EXPECT_EQ(m->nmi_flag, 1);
    EXPECT_EQ(tm.record.e, 0) << "the record's E byte is cleared after a sync";
    EXPECT_EQ(save_machine(m), state) << "saving again gives the same bytes";
}

TEST_F(Bus, VersionGatesOlderBodies) {
    m->nmi_flag = 1;
    m->latched_pad2 = 0x1234;
    rt_set_state_version(9);
    const std::vector<u8> v9 = save_machine(m);
    rt_set_state_version(10);
    const std::vector<u8> v10 = save_machine(m);
    rt_set_state_version(0);
    const std::vector<u8> v11 = save_machine(m);
    EXPECT_EQ(v10.size(), v9.size() + 1) << "the NMI flag byte joined in version 10";
    EXPECT_EQ(v11.size(), v10.size() + 4 + 7 + 608)
        << "the APU's catch-up counters, the SPC700's timing bytes and the S-DSP's key-on, "
           "counter and pipeline fields joined in version 11";

    rt_set_state_version(9);
    StateStream load = state_stream_memory(const_cast<u8*>(v9.data()), v9.size(), false);
    bus_sync_state(m, &load);
    rt_set_state_version(0);
    ASSERT_FALSE(load.error);
    EXPECT_EQ(m->nmi_flag, 0) << "older states carry no NMI flag";
    EXPECT_EQ(m->latched_pad2, 0x1234);
}

TEST_F(Bus, OldestLayoutLoadsWithTheFortyByteRegisterForm) {
    // Body of a version-6 state whose DMA block is the 216-byte form: record, APU, DMA,
    // "PPU0" chunk, cartridge (nothing), 40 register bytes, WRAM, WMADD.
    std::vector<u8> body;
    auto put = [&](const void* p, size_t n) {
        const u8* b = static_cast<const u8*>(p);
        body.insert(body.end(), b, b + n);
    };
    // Blocks of the other components as they stream now, zero-filled.
    auto zero_block = [](auto&& sync) {
        StateStream measure = state_stream_memory(nullptr, 0, true);
        sync(&measure);
        return std::vector<u8>(measure.position, 0);
    };
    rt_set_state_version(6);
    MachineCpuRecord record{};
    put(&record, sizeof record);
    const std::vector<u8> apu_block =
        zero_block([&](StateStream* s) { apu_serialize(&tm.apu, s); });
    put(apu_block.data(), apu_block.size());
    std::vector<u8> dma_block(216, 0x00);
    dma_block[16] = 3;     // channel 0 mode
    dma_block[208] = 0x44; // cycle counter
    dma_block[212] = 1;    // transfer active
    put(dma_block.data(), dma_block.size());
    std::vector<u8> ppu_block = zero_block([&](StateStream* s) { ppu_serialize(tm.ppu.get(), s); });
    const u32 magic = 0x30555050, size = 66656; // "PPU0" and its payload size
    std::memcpy(ppu_block.data(), &magic, 4);
    std::memcpy(ppu_block.data() + 4, &size, 4);
    put(ppu_block.data(), ppu_block.size());
    u8 old[40] = {};
    old[0] = 0x22; // h = $0122
    old[1] = 0x01;
    old[2] = 100;   // v = 100
    old[20] = 0x34; // HTIME
    old[26] = 7;    // in vblank, as a truth value
    old[27] = 1;    // auto-joypad enable
    old[28] = 0x10; // auto-joypad busy
    old[32] = 0x78; // RDMPY
    old[33] = 0x56;
    old[34] = 0xCD; // WRDIV
    old[35] = 0xAB;
    old[36] = 0x02; // RDDIV
    old[37] = 0x01;
    put(old, sizeof old);
    std::vector<u8> wram(kWramSize, 0x3E);
    put(wram.data(), wram.size());
    const u32 wmadd = 0x100;
    put(&wmadd, 4);

    tm.dma.hdma_init_pending = 0xFF;
    StateStream load = state_stream_memory(body.data(), body.size(), false);
    bus_sync_state(m, &load);
    rt_set_state_version(0);
    ASSERT_FALSE(load.error);
    EXPECT_EQ(load.position, body.size());
    EXPECT_EQ(r.h, 0x122);
    EXPECT_EQ(r.v, 100);
    EXPECT_EQ(r.htime, 0x34);
    EXPECT_EQ(r.in_vblank, 1);
    EXPECT_EQ(r.autojoy_enable, 1);
    EXPECT_EQ(r.autojoy_busy, 0x10);
    EXPECT_EQ(r.rdmpy, 0x5678);
    EXPECT_EQ(r.wrdiv, 0xABCD);
    EXPECT_EQ(r.rddiv, 0x0102);
    EXPECT_EQ(r.wrio_bit7, 0) << "fields the old form lacks start at 0";
    EXPECT_EQ(g_ram[0x100], 0x3E);
    EXPECT_EQ(m->wmadd, 0x100u);
    EXPECT_EQ(tm.dma.channels[0].mode, 3);
    EXPECT_EQ(tm.dma.cycle_counter, 0x44u);
    EXPECT_EQ(tm.dma.transfer_active, 1);
    EXPECT_EQ(tm.dma.hdma_init_pending, 0) << "the oldest states clear the pending loads";
}

} // namespace
