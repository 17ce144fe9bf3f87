/*
 * Drives the controller ports as a game would, through $4016, $4017, $4201 and the auto-read
 * registers $4218 to $421F, and compares the results with the buttons set beforehand. Plain pads
 * come from m->pad1 and m->pad2, while with a multitap the buttons come from the seats set by
 * joy_set_buttons. Latching captures the buttons, serial reads shift them out, and joy_auto_read
 * does both at once and keeps the words. The port state is the global g_controller_ports, so the
 * Ports fixture puts it back around each test.
 */
#include "machine_fixture.h"

#include "runtime/controller.h"
#include "runtime/save_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The bit number is the place in the serial order: B comes out on the first read, A on the ninth
// and R on the twelfth.
constexpr u16 kB = 0x001, kA = 0x100, kR = 0x800;

class Ports : public ::testing::Test {
  protected:
    TestMachine tm{CHIP_LOROM, patterned_rom(0x40000)};
    Machine* m = &tm.m;

    // A reset keeps the multitap setting, so both ports are switched off explicitly, before a test
    // and again after it, to keep one test's setting out of the next.
    void SetUp() override { multitap(false, false); }
    void TearDown() override { multitap(false, false); }

    // The reset also clears the seats' buttons and select bits, so call this before
    // joy_set_buttons, not after.
    void multitap(bool port1, bool port2) {
        joy_set_multitap(0, port1);
        joy_set_multitap(1, port2);
        joy_reset();
    }
    void latch_pulse() {
        bus_write_cpu_reg(m, 0x4016, 1);
        bus_write_cpu_reg(m, 0x4016, 0);
    }
    u8 serial(u32 port) { return bus_read_cpu_reg(m, u16(0x4016 + port)); }
    // Sixteen serial reads of a port, gathered into the word of each data line.
    std::pair<u16, u16> shift_in(u32 port) {
        u16 line1 = 0, line2 = 0;
        for (int bit = 0; bit < 16; ++bit) {
            const u8 v = serial(port);
            line1 |= u16((v & 1) << bit);
            line2 |= u16((v >> 1 & 1) << bit);
        }
        return {line1, line2};
    }
    u16 auto_word(u16 address) {
        return u16(bus_read_cpu_reg(m, address) | bus_read_cpu_reg(m, address + 1) << 8);
    }
};

TEST_F(Ports, SerialReadsShiftSixteenBitsThenOnes) {
    for (u16 pad : {kB, kR, u16(0x0A5C), u16(0x0FFF)}) {
        m->pad1 = pad;
        // Port 2 gets the inverse of port 1 in the 12 button bits, for example $05A3 against
        // $0A5C, so swapped ports fail at every button.
        m->pad2 = u16(~pad & 0x0FFF);
        latch_pulse();
        for (u32 port = 0; port < 2; ++port) {
            const u16 word = port == 0 ? m->pad1 : m->pad2;
            for (int bit = 0; bit < 16; ++bit)
                EXPECT_EQ(serial(port), (word >> bit) & 1)
                    << std::hex << "pad " << word << " bit " << std::dec << bit
                    << " (bits 12-15 read 0)";
            for (int extra = 0; extra < 4; ++extra)
                EXPECT_EQ(serial(port), 1) << "past the 16 data bits";
        }
        // Twenty reads were made, but without a multitap the count stops at 16.
        EXPECT_EQ(m->serial_shift1, 16);
        EXPECT_EQ(m->serial_shift2, 16);
        EXPECT_EQ(m->latched_pad1, pad);
    }
}

TEST_F(Ports, LatchEdgesCapture) {
    m->pad1 = kA;
    bus_write_cpu_reg(m, 0x4016, 1);
    EXPECT_EQ(m->latched_pad1, kA);
    m->pad1 = kB;
    // The latched value is kA, whose bit 0 is clear, so a 1 here can come only from the live pad.
    EXPECT_EQ(serial(0), 1) << "while high the line shows the live B button";
    EXPECT_EQ(serial(0), 1) << "and does not shift";
    EXPECT_EQ(m->serial_shift1, 0);
    bus_write_cpu_reg(m, 0x4016, 1);
    EXPECT_EQ(m->latched_pad1, kB) << "every write of 1 captures";
    m->pad1 = kR;
    bus_write_cpu_reg(m, 0x4016, 0);
    EXPECT_EQ(m->latched_pad1, kR) << "the falling edge captures once more";
    m->pad1 = kA;
    bus_write_cpu_reg(m, 0x4016, 0);
    EXPECT_EQ(m->latched_pad1, kR) << "0 after 0 does nothing";
    // All 16 bits are still there, since the reads made while the latch was high did not use any
    // up.
    EXPECT_EQ(shift_in(0).first, kR);
}

TEST_F(Ports, AutoJoypadRegistersWithoutMultitap) {
    struct Case {
        u16 pad1, pad2;
        u8 regs[8]; // $4218-$421F
    };
    // The registers hold the pad word with its bits reversed, bit n going to bit 15 - n. A is bit
    // 8 and moves to bit 7, giving $80 in the low byte; $0FFF becomes $FFF0.
    const Case cases[] = {
        {kB, 0, {0x00, 0x80, 0, 0, 0, 0, 0, 0}},
        {kA, 0, {0x80, 0x00, 0, 0, 0, 0, 0, 0}},
        {0, kR, {0, 0, 0x10, 0x00, 0, 0, 0, 0}},
        {0x0FFF, 0x0FFF, {0xF0, 0xFF, 0xF0, 0xFF, 0, 0, 0, 0}},
    };
    for (const Case& k : cases) {
        m->pad1 = k.pad1;
        m->pad2 = k.pad2;
        // There is no joy_auto_read before these reads: without a multitap the registers follow
        // the pads even when no words have been stored.
        for (u16 i = 0; i < 8; ++i)
            EXPECT_EQ(bus_read_cpu_reg(m, 0x4218 + i), k.regs[i])
                << std::hex << k.pad1 << "/" << k.pad2 << " $" << 0x4218 + i;
    }
}

TEST_F(Ports, AutoReadLeavesTheSerialLinesDone) {
    m->pad1 = kA;
    joy_auto_read(m);
    EXPECT_EQ(g_controller_ports.auto_valid, 1);
    EXPECT_EQ(g_controller_ports.auto_words[0], 0x0080);
    EXPECT_EQ(m->latched_pad1, kA);
    EXPECT_EQ(m->serial_shift1, 16);
    EXPECT_EQ(serial(0), 1) << "the 16 bits were shifted out by the read";
}

// Each seat's pad is told apart by its value; a line with no seat shifts in 0.
TEST_F(Ports, SeatLayoutByMultitapAndWrio) {
    // Seat 2 gives $0123 and seat 7 gives $0178. The values all differ, none is 0 and they fit in
    // 12 bits, so a wrong seat cannot pass for a right one or for an empty line.
    auto pad = [](int seat) { return seat < 0 ? u16(0) : u16(0x100 | seat << 4 | (seat + 1)); };
    struct Case {
        bool tap1, tap2;
        u8 wrio;
        int seats[4]; // port 1 lines 1 and 2, port 2 lines 1 and 2
    };
    // Bit 6 of WRIO selects for port 1 and bit 7 for port 2; a set bit picks the first pair of a
    // multitap and a clear bit the second. Seats are numbered through port 1 first, so port 2's
    // plain pad is seat 1 normally but seat 4 behind a multitap on port 1.
    const Case cases[] = {
        {false, false, 0xC0, {0, -1, 1, -1}}, {false, false, 0x00, {0, -1, 1, -1}},
        {true, false, 0x40, {0, 1, 4, -1}},   {true, false, 0x00, {2, 3, 4, -1}},
        {true, false, 0x80, {2, 3, 4, -1}},   {false, true, 0x80, {0, -1, 1, 2}},
        {false, true, 0x40, {0, -1, 3, 4}},   {true, true, 0xC0, {0, 1, 4, 5}},
        {true, true, 0x40, {0, 1, 6, 7}},     {true, true, 0x80, {2, 3, 4, 5}},
        {true, true, 0x00, {2, 3, 6, 7}},
    };
    for (const Case& k : cases) {
        multitap(k.tap1, k.tap2);
        for (u32 seat = 0; seat < 8; ++seat)
            joy_set_buttons(seat, pad(int(seat)));
        // Seats 0 and 1 get the same values by both routes, so one table serves with and without a
        // multitap. With a multitap on port 1, pad2 still holds seat 1's value and must not appear
        // where seat 4 is expected.
        m->pad1 = pad(0);
        m->pad2 = pad(1);
        bus_write_cpu_reg(m, 0x4201, k.wrio);
        EXPECT_EQ(joy_wrio_bits(), k.wrio) << "RDIO reads the select bits back";
        latch_pulse();
        const auto [p1a, p1b] = shift_in(0);
        const auto [p2a, p2b] = shift_in(1);
        const u16 got[4] = {p1a, p1b, p2a, p2b};
        // The serial words were gathered first because the auto read latches and shifts the ports
        // itself.
        joy_auto_read(m);
        // The registers alternate between ports: $4218 and $421C are the two lines of port 1,
        // $421A and $421E those of port 2. They are reordered here to match the seats table.
        const u16 autos[4] = {auto_word(0x4218), auto_word(0x421C), auto_word(0x421A),
                              auto_word(0x421E)};
        for (int i = 0; i < 4; ++i) {
            const std::string where = std::string(k.tap1 ? "tap1 " : "") + (k.tap2 ? "tap2 " : "") +
                                      "wrio " + std::to_string(k.wrio) + " line " +
                                      std::to_string(i);
            EXPECT_EQ(got[i], pad(k.seats[i])) << where;
            // The second argument picks the byte of the reversed word, 0 for low and 1 for high.
            // Seat 2's $0123 becomes $C480.
            EXPECT_EQ(autos[i], joy_bit_reverse16(pad(k.seats[i]), 0) |
                                    joy_bit_reverse16(pad(k.seats[i]), 1) << 8)
                << where;
        }
        EXPECT_EQ(joy_seat_count(), k.tap1 && k.tap2 ? 8u : k.tap1 || k.tap2 ? 5u : 2u);
    }
}

TEST_F(Ports, MultitapHalvesShiftApartAndReportPresence) {
    multitap(true, false);
    for (u32 seat = 0; seat < 4; ++seat)
        joy_set_buttons(seat, u16(0x0101 << seat));
    joy_set_buttons(4, kB);
    // Presence is separate from the buttons: seat 2 still shifts out $0404 below and shows as
    // absent only on the read after its 16 bits.
    g_controller_ports.seat_present[2] = 0;
    bus_write_cpu_reg(m, 0x4201, 0x40);
    // This one pulse latches all the seats. Seats 2 and 3 are read later by changing the select
    // bit, without another latch.
    latch_pulse();
    const auto [s0, s1] = shift_in(0);
    EXPECT_EQ(s0, 0x0101);
    EXPECT_EQ(s1, 0x0202);
    EXPECT_EQ(serial(0), 0x03) << "the 17th read gives seats 0 and 1 present";
    bus_write_cpu_reg(m, 0x4201, 0x00);
    const auto [s2, s3] = shift_in(0);
    // Each half keeps its own shift count. With a shared one, the 17 reads already made would
    // leave nothing but the tail here.
    EXPECT_EQ(s2, 0x0404) << "the other half starts from its own first bit";
    EXPECT_EQ(s3, 0x0808);
    EXPECT_EQ(serial(0), 0x02) << "seat 2 is absent";
    EXPECT_EQ(serial(0), 0x03) << "then 1s";
    EXPECT_EQ(serial(1), 0x01) << "port 2's plain pad (seat 4) shifts on its own";
    EXPECT_EQ(m->serial_shift2, 1);
}

TEST_F(Ports, MultitapWithTheLatchHigh) {
    multitap(true, true);
    joy_set_buttons(0, kB);
    bus_write_cpu_reg(m, 0x4016, 1);
    EXPECT_EQ(serial(0), 0x02) << "line 1 reads 0 and line 2 reads 1";
    EXPECT_EQ(serial(1), 0x02);
}

TEST_F(Ports, AutoWordsWaitForTheFirstReadWithAMultitap) {
    multitap(false, true);
    joy_set_buttons(0, kA);
    // A is already held, yet the words are 0: with a multitap on either port the registers show
    // stored words, and no read has stored any.
    for (u16 a = 0x4218; a <= 0x421F; ++a)
        EXPECT_EQ(bus_read_cpu_reg(m, a), 0) << std::hex << a;
    joy_auto_read(m);
    EXPECT_EQ(bus_read_cpu_reg(m, 0x4218), 0x80);
    joy_set_buttons(0, kB);
    // B alone would make this byte $00, because its bit goes to the top of the high byte, so $80
    // proves the old word is still there.
    EXPECT_EQ(bus_read_cpu_reg(m, 0x4218), 0x80) << "the words hold until the next read";
}

TEST_F(Ports, SeatsAndSettings) {
    joy_set_buttons(3, 0xFFFF);
    EXPECT_EQ(g_controller_ports.seat_pads[3], 0x0FFF) << "12 bits";
    // Seats run from 0 to 7 and ports from 0 to 1, so seat 8 and port 2 are each one past the end
    // and must leave the settings as they were.
    joy_set_buttons(8, 0x0001);
    EXPECT_FALSE(joy_multitap_on(2));
    EXPECT_EQ(joy_seat_count(), 2u);
    EXPECT_EQ(g_controller_ports.seat_present[2], 0);

    joy_set_multitap(1, true);
    EXPECT_TRUE(joy_multitap_on(1));
    EXPECT_EQ(joy_seat_count(), 5u);
    EXPECT_EQ(g_controller_ports.seat_present[4], 1) << "new seats are present";
    // Cleared by hand so that setting the same value again can be told from a real change, which
    // would mark the seat present.
    g_controller_ports.seat_present[4] = 0;
    joy_set_multitap(1, true);
    EXPECT_EQ(g_controller_ports.seat_present[4], 0) << "the same setting changes nothing";

    g_controller_ports.select[0] = 1;
    joy_reset();
    EXPECT_TRUE(joy_multitap_on(1)) << "the multitap survives a reset";
    EXPECT_EQ(g_controller_ports.seat_pads[3], 0);
    EXPECT_EQ(g_controller_ports.select[0], 0);
    // The reset works presence out again from the seat count, five here, so seat 4 comes back
    // although it was cleared above, and seat 5 stays absent.
    EXPECT_EQ(g_controller_ports.seat_present[4], 1);
    EXPECT_EQ(g_controller_ports.seat_present[5], 0);

    // A port that does not exist and a null machine both read as 1, like a line with no data left,
    // and the source lookup gives -1.
    EXPECT_EQ(joy_serial_read(m, 2), 1);
    EXPECT_EQ(joy_serial_read(nullptr, 0), 1);
    EXPECT_EQ(joy_serial_source(2, 0), -1);
}

TEST_F(Ports, StateBlockIsFiftyEightBytesAsLaidOut) {
    multitap(true, false);
    joy_set_buttons(0, 0x0123);
    joy_set_buttons(7, 0x0456);
    bus_write_cpu_reg(m, 0x4201, 0x40);
    joy_auto_read(m);
    // With one multitap seats 5 to 7 are not present, so this value has to be set by hand to show
    // up in the block.
    g_controller_ports.seat_present[6] = 1;
    // The auto read has already taken 16 bits from port 2. With a multitap on, the count goes one
    // further, to 17, to cover the presence read.
    serial(1);

    std::vector<u8> block(58);
    StateStream save = state_stream_memory(block.data(), block.size(), true);
    joy_sync_state(&save);
    ASSERT_FALSE(save.error);
    ASSERT_EQ(save.position, 58u);
    auto u16_at = [&](size_t at) { return u16(block[at] | block[at + 1] << 8); };
    // The checked offsets give the layout: eight button words at 0, eight presence bytes at 16,
    // the multitap flags at 24, the selects at 26, eight latched words at 28, the shift counts
    // from 44, four auto words at 48 and the valid flag at 56. Moving a field breaks states
    // already saved.
    EXPECT_EQ(u16_at(0), 0x0123);
    EXPECT_EQ(u16_at(14), 0x0456);
    EXPECT_EQ(block[16 + 6], 1);
    EXPECT_EQ(block[24], 1);
    EXPECT_EQ(block[25], 0);
    EXPECT_EQ(block[26], 1) << "port 1 select";
    EXPECT_EQ(u16_at(28), 0x0123) << "latched seat 0";
    EXPECT_EQ(block[44], 16) << "port 1, select 1";
    EXPECT_EQ(block[46], 17) << "port 2 after one more read";
    EXPECT_EQ(u16_at(48), joy_bit_reverse16(0x0123, 0) | joy_bit_reverse16(0x0123, 1) << 8);
    EXPECT_EQ(block[56], 1);

    const ControllerPorts saved = g_controller_ports;
    multitap(false, false);
    StateStream load = state_stream_memory(block.data(), block.size(), false);
    joy_sync_state(&load);
    ASSERT_FALSE(load.error);
    // The whole structure is compared, so a field left out of the block is noticed if its value
    // here differs from the one after a reset.
    EXPECT_EQ(std::memcmp(&g_controller_ports, &saved, sizeof saved), 0);
    EXPECT_TRUE(joy_multitap_on(0)) << "the state carries the multitap setting";

    // A flag stored as another truth value still counts three seats, not more.
    block[24] = block[25] = 7;
    load = state_stream_memory(block.data(), block.size(), false);
    joy_sync_state(&load);
    // Two plain pads and three more seats for each multitap make 2 + 3 + 3 = 8. Multiplying by the
    // raw flag would give 2 + 21 + 21 = 44, far past the eight seats there are.
    EXPECT_EQ(joy_seat_count(), 8u);

    const ControllerPorts before = g_controller_ports;
    // One byte less than the full block: the load must report an error and leave the port state as
    // it was.
    load = state_stream_memory(block.data(), 57, false);
    joy_sync_state(&load);
    EXPECT_TRUE(load.error);
    EXPECT_EQ(std::memcmp(&g_controller_ports, &before, sizeof before), 0) << "a short block";
}

} // namespace
