/*
 * Checks the DSP-1 at three levels: the command arithmetic called directly, the command engine
 * driven byte by byte through its port, and a test ROM whose CPU does the same on a whole machine.
 * The arithmetic tests pass a projection in by hand, because parameter command 0x02 fills it and
 * project 0x06 and raster 0x0A read it. The engine fixture owns its chip and master clock; a
 * transaction is a command byte, then parameter words, then result words, low byte first, each
 * step gated by RQM. Where a firmware file is present, a second chip running it gives the expected
 * results for random inputs.
 */
#include "coprocessors/dsp1.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <vector>

namespace {

using Words = std::vector<u16>;

// Runs one command without ports or timing. A failed command and a command without results both
// return an empty vector, so callers that care must look at ok. The input may hold at most seven
// words, the number command 0x02 takes.
Words compute(Dsp1Projection* p, u8 command, const Words& in, bool* ok = nullptr) {
    i16 inputs[7] = {};
    for (size_t k = 0; k < in.size(); ++k)
        inputs[k] = i16(in[k]);
    i16 out[4] = {};
    int count = 0;
    // Four is the room offered for results, which the parameter and raster commands fill
    // completely; count says how many of them are valid.
    const bool done = dsp1_compute(p, command, inputs, int(in.size()), out, 4, &count);
    if (ok) *ok = done;
    return done ? Words(out, out + count) : Words{};
}

// Results worked out by hand from the firmware's fixed-point steps.
TEST(Dsp1Commands, ResultsOfEveryCommand) {
    struct Case {
        const char* name;
        u8 command;
        Words in, out;
    };
    // Products are Q15: 0x4000 * 0x4000 = 0x10000000, and shifting right by 15 gives 0x2000. The
    // shift floors, so -1 * 1 stays 0xFFFF instead of becoming 0. Radius returns twice the sum of
    // squares, low word first: 2 * (9 + 16) = 0x0032. The range past 16 bits is 0x17FFA after the
    // shift and keeps only 0x7FFA.
    const Case cases[] = {
        {"multiply", 0x00, {0x4000, 0x4000}, {0x2000}},
        {"multiply, low bit set", 0x20, {0x4000, 0x4000}, {0x2001}},
        {"multiply by -1.0", 0x00, {0x8000, 0x4000}, {0xC000}},
        {"multiply rounds down", 0x00, {0xFFFF, 0x0001}, {0xFFFF}},
        {"triangle at 0", 0x04, {0x0000, 0x4000}, {0x0000, 0x3FFF}},
        {"triangle at 90 degrees", 0x04, {0x4000, 0x4000}, {0x3FFF, 0x0000}},
        {"triangle between table steps", 0x04, {0x2080, 0x7FFF}, {0x5B9D, 0x5965}},
        {"triangle at -90 degrees", 0x04, {0xC000, 0x4000}, {0xC000, 0x0000}},
        {"triangle at 180 degrees", 0x04, {0x8000, 0x4000}, {0x0000, 0xC000}},
        {"radius", 0x08, {3, 4, 0}, {0x0032, 0x0000}},
        {"radius, large", 0x08, {0x4000, 0x4000, 0x4000}, {0x0000, 0x6000}},
        {"rotate by 0", 0x0C, {0x0000, 0x1000, 0x2000}, {0x0FFF, 0x1FFF}},
        {"rotate by 90 degrees", 0x0C, {0x4000, 0x1000, 0x2000}, {0x1FFF, 0xF001}},
        {"inverse of 0", 0x10, {0x0000, 0x0000}, {0x7FFF, 0x002F}},
        {"inverse of 0.5", 0x10, {0x4000, 0x0000}, {0x7FFF, 0x0001}},
        {"inverse of -0.5", 0x10, {0xC000, 0x0000}, {0xC000, 0x0002}},
        {"inverse of 0.25", 0x10, {0x2000, 0x0000}, {0x7FFF, 0x0002}},
        {"inverse of 1.0", 0x10, {0x7FFF, 0x0000}, {0x4000, 0x0001}},
        {"inverse with an exponent", 0x10, {0x1234, 0x0003}, {0x7082, 0x0000}},
        {"range", 0x18, {0x4000, 0, 0, 0}, {0x2000}},
        {"range, negative", 0x18, {0, 0, 0, 0x4000}, {0xE000}},
        {"range past 16 bits", 0x18, {0x7FFF, 0x7FFF, 0x7FFF, 0}, {0x7FFA}},
        {"distance along x", 0x28, {0x4000, 0, 0}, {0x3FFF}},
        {"distance 3-4-0", 0x28, {3, 4, 0}, {0x0004}},
        {"distance of nothing", 0x28, {0, 0, 0}, {0x0000}},
        {"distance of a diagonal", 0x28, {0x1000, 0x1000, 0x1000}, {0x1BB6}},
        {"distance, odd table step", 0x28, {100, 0, 0}, {0x0063}},
        {"no operation", 0x80, {}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Dsp1Projection p{};
        bool ok = false;
        EXPECT_EQ(compute(&p, k.command, k.in, &ok), k.out);
        // Needed for the no-operation row, where an empty result alone would look the same as a
        // refusal.
        EXPECT_TRUE(ok);
    }
}

// Interpolating between two square roots from the lower one up: a longer axis never gives a
// shorter distance, and the result stays within a few steps of the true one.
TEST(Dsp1Commands, DistanceGrowsWithTheVector) {
    Dsp1Projection p{};
    u16 previous = 0;
    // With the other axes at 0 the true distance is x itself. The loop ends at 0x7FFF because
    // 0x8000 would be a negative input.
    for (u32 x = 1; x < 0x8000; ++x) {
        const Words out = compute(&p, 0x28, {u16(x), 0, 0});
        ASSERT_EQ(out.size(), 1u);
        ASSERT_GE(out[0], previous) << "x = " << x;
        // The subtraction is unsigned, so a result above x wraps to a huge number and fails too;
        // the one check bounds the error on both sides.
        ASSERT_LE(x - out[0], 4u) << "x = " << x;
        previous = out[0];
    }
}

// The steps share one projection and depend on their order: project and raster fail while it is
// empty, work after command 0x02 has filled it, and a refused 0x02 invalidates it again.
TEST(Dsp1Commands, ProjectionCommands) {
    Dsp1Projection p{};
    bool ok = true;
    compute(&p, 0x06, {0, 0, 0}, &ok);
    EXPECT_FALSE(ok) << "project before the parameters";
    compute(&p, 0x0A, {0}, &ok);
    EXPECT_FALSE(ok) << "raster before the parameters";
    // Fx, Fy, Fz, Lfe, Les, Aas, Azs
    EXPECT_EQ(compute(&p, 0x02, {0x0100, 0x0200, 0x0300, 0x0400, 0x0800, 0x1000, 0x0800}),
              (Words{0x0000, 0xD7CA, 0x0139, 0x0173}));
    EXPECT_TRUE(p.valid);
    EXPECT_EQ(compute(&p, 0x06, {0x0180, 0x0280, 0x0100}), (Words{0x00E3, 0x00E3, 0x015A}));
    EXPECT_EQ(compute(&p, 0x0A, {0x0010}), (Words{0x00CF, 0xFFA7, 0x0056, 0x00D4}));
    // A view tilted past the limit is refused and leaves no projection behind.
    compute(&p, 0x02, {0, 0, 0, 0, 0, 0, 0x3801}, &ok);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(p.valid);
    // A sum of squares that wraps negative cannot be rooted.
    compute(&p, 0x28, {0x8000, 0x8000, 0x8000}, &ok);
    // Each square is 0x40000000, so three of them add up to 0xC0000000, which is negative as a
    // signed 32-bit value.
    EXPECT_FALSE(ok);
}

// Angles are 16-bit with 0x4000 as a quarter turn, and the table has one entry per 256 units:
// 0x0100 is 1/256 of a turn, whose sine times 32767 is about 804. The table reaches -32768 at
// 0xC000, while dsp1_sin stops at -0x7FFF for the same angle.
TEST(Dsp1Commands, SineTableAndAngles) {
    EXPECT_EQ(dsp1_sin_table(0x0000), 0);
    EXPECT_EQ(dsp1_sin_table(0x2000), 23170);
    EXPECT_EQ(dsp1_sin_table(0x20FF), 23170) << "only the high byte counts";
    EXPECT_EQ(dsp1_sin_table(0x4000), 32767);
    EXPECT_EQ(dsp1_sin_table(i16(0xC000)), -32768);
    EXPECT_EQ(dsp1_sin_table(i16(0x8000)), 0);
    EXPECT_EQ(dsp1_sin_table(0x0100), 804);
    EXPECT_EQ(dsp1_sin(i16(0x8000)), 0);
    EXPECT_EQ(dsp1_cos(i16(0x8000)), -32768);
    EXPECT_EQ(dsp1_sin(0x4000), 0x7FFF);
    EXPECT_EQ(dsp1_sin(i16(0xC000)), -0x7FFF);
    i16 m = 0, e = 0;
    // Normalizing shifts left until the value fills the mantissa and takes the shift count from
    // the exponent passed in, so e must be set beforehand. 0x0100 moves 6 places to 0x4000; -256
    // moves 7 places to -0x8000, turning 2 into -5.
    dsp1_normalize(0x0100, &m, &e);
    EXPECT_EQ(m, 0x4000);
    EXPECT_EQ(e, -6);
    e = 2;
    dsp1_normalize(i16(0xFF00), &m, &e);
    EXPECT_EQ(m, i16(0x8000));
    EXPECT_EQ(e, 2 - 7);
}

// A DSP-1 in command-engine mode on a master clock of its own.
struct Dsp1Engine : ::testing::Test {
    std::unique_ptr<Dsp1> chip = std::make_unique<Dsp1>();
    // Borrowed from chip, which must be declared first because members are initialized in
    // declaration order.
    Dsp1* d = chip.get();
    u64 now = 1000;

    // The mode is chosen before the reset. Later resets in the tests do not set it again and rely
    // on it being kept.
    void SetUp() override {
        d->engine_mode = 1;
        dsp1_reset(d, now);
    }
    void advance(u64 master_cycles) {
        now += master_cycles;
        dsp1_sync(d, now);
    }
    // Lets time pass only while RQM is low, in steps of 64 master cycles. The bound of 1000 steps
    // turns an engine that never gets ready into a false result instead of a hang.
    bool wait_ready() {
        for (int k = 0; k < 1000 && !d->rqm; ++k)
            advance(64);
        return d->rqm;
    }
    // Syncs to the current time but does not move it, so accesses in a row happen at the same
    // master time unless a test advances the clock.
    void write(u8 v) {
        dsp1_sync(d, now);
        dsp1_write(d, 0, v);
    }
    u8 read() {
        dsp1_sync(d, now);
        return dsp1_read(d, 0);
    }
    // Waits before the command and before each word, but not between the two bytes of a word. It
    // does not wait after the last byte, so a caller can inspect the full busy time straight away.
    void send(u8 command, const Words& in) {
        ASSERT_TRUE(wait_ready());
        write(command);
        for (u16 w : in) {
            ASSERT_TRUE(wait_ready());
            write(u8(w));
            write(u8(w >> 8));
        }
    }
    // Uses EXPECT because a fatal assertion cannot return from a function with a result. Like
    // send, it leaves the engine as it stands after the last byte, with the following busy time
    // still to run.
    Words receive(size_t words) {
        Words out;
        for (size_t k = 0; k < words; ++k) {
            EXPECT_TRUE(wait_ready());
            const u8 lo = read();
            const u8 hi = read();
            out.push_back(u16(lo | hi << 8));
        }
        return out;
    }
};

TEST_F(Dsp1Engine, PortProtocolOfAMultiply) {
    EXPECT_EQ(dsp1_read(d, 1) & 0x84, 0x84); // RQM, 8-bit transfers
    write(0x00);
    EXPECT_EQ(d->rqm, 0);
    EXPECT_EQ(d->drc, 0) << "parameters travel as 16-bit words";
    EXPECT_EQ(d->engine.busy, 2u);
    ASSERT_TRUE(wait_ready());
    write(0x00);
    EXPECT_EQ(d->rqm, 1) << "the low byte needs no wait";
    EXPECT_EQ(dsp1_read(d, 1) & 0x10, 0x10) << "DRS: the high byte is next";
    write(0x40);
    EXPECT_EQ(d->rqm, 0);
    EXPECT_EQ(d->drs, 0);
    EXPECT_EQ(d->engine.busy, 2u);
    ASSERT_TRUE(wait_ready());
    write(0x00);
    write(0x40);
    // The phase changes with the last parameter byte, before the result may be read; RQM stays low
    // for the 4 busy cycles.
    EXPECT_EQ(d->engine.phase, DSP1_RESULTS);
    EXPECT_EQ(d->engine.busy, 4u);
    EXPECT_EQ(receive(1), Words{0x2000});
    EXPECT_EQ(d->engine.phase, DSP1_WAITING);
    // Back to 8-bit transfers, since the next thing expected is a single command byte.
    EXPECT_EQ(d->drc, 1);
    EXPECT_EQ(d->engine.busy, 3u);
    ASSERT_TRUE(wait_ready());
    EXPECT_EQ(d->command_histogram[0x00], 1u);
}

TEST_F(Dsp1Engine, BusyTimes) {
    struct Case {
        const char* name;
        Words setup; // a $02 first, when not empty
        u8 command;
        Words in;
        u32 busy;
    };
    // Setup words in the order Fx, Fy, Fz, Lfe, Les, Aas, Azs. The time of a project command
    // depends on the Fx and Aas given earlier; the two wide setups differ only in Aas.
    const Words view = {0x0800, 0, 0, 0x0100, 0x0200, 0x0000, 0x0000};
    const Words wide_c0 = {0x0EE0, 0, 0, 0, 0x100, 0x00C0, 0};
    const Words wide_8000 = {0x0EE0, 0, 0, 0, 0x100, 0x8000, 0};
    const Case cases[] = {
        {"multiply", {}, 0x00, {1, 2}, 4},
        {"triangle", {}, 0x04, {1, 2}, 4},
        {"radius", {}, 0x08, {1, 2, 3}, 6},
        {"rotate", {}, 0x0C, {1, 2, 3}, 4},
        {"inverse", {}, 0x10, {0x4000, 0}, 40},
        {"range", {}, 0x18, {1, 2, 3, 4}, 6},
        {"distance", {}, 0x28, {0x100, 0, 0}, 65},
        {"raster", view, 0x0A, {0x10}, 130},
        {"parameter, Fx $0880", {}, 0x02, {0x0880, 0, 0, 0, 0x100, 0, 0}, 529},
        {"parameter, Fx $0800", {}, 0x02, {0x0800, 0, 0, 0, 0x100, 0, 0}, 483},
        {"parameter, Fx $0EE0, Aas $8000", {}, 0x02, {0x0EE0, 0, 0, 0, 0x100, 0x8000, 0}, 505},
        {"parameter, Fx $0EE0, Aas $00C0", {}, 0x02, {0x0EE0, 0, 0, 0, 0x100, 0x00C0, 0}, 517},
        {"parameter, Fx $0EE0", {}, 0x02, {0x0EE0, 0, 0, 0, 0x100, 0x1234, 0}, 521},
        {"parameter, other Fx", {}, 0x02, {0x0123, 0, 0, 0, 0x100, 0, 0}, 503},
        {"project, F $0800, low Y", view, 0x06, {0x0100, 0x0B0F, 0}, 336},
        {"project, F $0800, high Y", view, 0x06, {0x0100, 0x0B10, 0}, 334},
        {"project, F $0EE0, A $00C0, near X", wide_c0, 0x06, {0x0430, 0, 0}, 327},
        {"project, F $0EE0, A $8000, X $0EE0", wide_8000, 0x06, {0x0EE0, 0, 0}, 321},
        {"project, F $0EE0, X $0E60, Y bit 7", wide_c0, 0x06, {0x0E60, 0x0080, 0}, 351},
        {"project, other F", {0x0123, 0, 0, 0, 0x100, 0, 0}, 0x06, {0, 0, 0}, 338},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Drops the projection and any unread results of the previous case.
        dsp1_reset(d, now);
        if (!k.setup.empty()) {
            send(0x02, k.setup);
            // The four parameter results have to be drained before the engine accepts another
            // command.
            receive(4);
        }
        send(k.command, k.in);
        EXPECT_EQ(d->engine.busy, k.busy);
        EXPECT_EQ(d->rqm, 0);
        // The results are there after the busy time and not before.
        const u64 start = now;
        // Stops one chip cycle short of the busy time, rounded down to whole master cycles.
        advance(u64(k.busy - 1) * kDsp1MasterRatio / kDsp1ChipRatio);
        EXPECT_EQ(d->rqm, 0);
        // Brings the total since start to the full busy time. The 3 extra master cycles cover what
        // the integer division cuts off.
        advance(u64(k.busy) * kDsp1MasterRatio / kDsp1ChipRatio + 3 - (now - start));
        EXPECT_EQ(d->rqm, 1);
    }
}

TEST_F(Dsp1Engine, AccessesAtOneMasterTimeShortenTheBusyTime) {
    send(0x10, {0x4000, 0});
    ASSERT_EQ(d->engine.busy, 40u);
    dsp1_read(d, 1); // status reads do not count
    EXPECT_EQ(d->engine.busy, 40u);
    EXPECT_EQ(dsp1_read(d, 0), 0) << "no result before RQM";
    EXPECT_EQ(d->engine.busy, 34u);
    // Each data access takes 6 off the busy count, which stops at 0: 34, 28, 22, 16, 10, 4, 0. The
    // sixth read has only 4 left to remove.
    for (int k = 0; k < 6; ++k)
        dsp1_read(d, 0);
    EXPECT_EQ(d->engine.busy, 0u);
    EXPECT_EQ(d->rqm, 1);
}

TEST_F(Dsp1Engine, NoOperationNeedsNoReads) {
    write(0x80);
    EXPECT_EQ(d->engine.busy, 2u);
    ASSERT_TRUE(wait_ready());
    EXPECT_EQ(d->engine.phase, DSP1_WAITING);
    EXPECT_EQ(d->drc, 1);
    // A complete multiply shows that the engine took nothing of the no-operation as a parameter or
    // pending result.
    send(0x00, {0x4000, 0x4000});
    EXPECT_EQ(receive(1), Words{0x2000});
}

TEST_F(Dsp1Engine, RasterLinesStreamUntilTheCpuWrites) {
    send(0x02, {0x0100, 0x0200, 0x0300, 0x0400, 0x0800, 0x1000, 0x0800});
    receive(4);
    send(0x0A, {0x0010});
    EXPECT_EQ(receive(4), (Words{0x00CF, 0xFFA7, 0x0056, 0x00D4}));
    // Reading the last byte of a line starts the next one by itself, with the line number raised
    // from 0x10 to 0x11.
    EXPECT_EQ(d->engine.busy, 121u) << "the next line is being computed";
    EXPECT_EQ(d->engine.input[0], 0x0011);
    // The expected lines are computed on a copy, so the engine's own projection is not touched.
    Dsp1Projection copy = d->engine.projection;
    for (u16 line = 0x11; line < 0x14; ++line)
        EXPECT_EQ(receive(4), compute(&copy, 0x0A, {line}));
    // One write among the reads ends the stream after this line.
    ASSERT_TRUE(wait_ready());
    // A line is 8 bytes; the write below stands in for the eighth access. Its value is not taken
    // as a command, as the phase afterwards is waiting and not parameters.
    for (int k = 0; k < 7; ++k)
        read();
    write(0x00);
    EXPECT_EQ(d->engine.phase, DSP1_WAITING);
    send(0x00, {0x4000, 0x4000});
    EXPECT_EQ(receive(1), Words{0x2000});
}

TEST_F(Dsp1Engine, UnsupportedCommandStopsTheEngineUntilReset) {
    // Leaves a finished multiply in the traffic log; 0x34 is the low byte of its first parameter.
    send(0x00, {0x1234, 0x5678});
    receive(1);
    ASSERT_TRUE(wait_ready());
    testing::internal::CaptureStderr();
    write(0x01);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(d->engine.phase, DSP1_STOPPED);
    EXPECT_NE(err.find("[dsp1] HLE stopped on unsupported or invalid command 01; rebuild with "
                       "KORVATH_DSP1_IMPL=LLE and provide firmware"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("[dsp1-host] master="), std::string::npos);
    // The logged state is the one before the write: still waiting, with command 00 and both result
    // bytes of the multiply already read.
    EXPECT_NE(err.find("W=01 sr=84 phase=0 command=00 input_byte=0 output_byte=2"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("W=34 sr="), std::string::npos) << "earlier traffic is shown";
    // Neither time, reads nor writes bring a stopped engine back; only the reset below does.
    advance(100000);
    EXPECT_EQ(d->rqm, 0);
    EXPECT_EQ(read(), 0);
    write(0x00);
    EXPECT_EQ(d->engine.phase, DSP1_STOPPED);
    dsp1_reset(d, now);
    EXPECT_EQ(d->rqm, 1);
    EXPECT_EQ(d->engine.phase, DSP1_WAITING);
}

// The firmware file is the user's own; where one is present, the engine must agree with the
// firmware it stands in for.
TEST_F(Dsp1Engine, AgreesWithTheFirmwareOnRandomInputs) {
    const char* named = std::getenv("KORVATH_DSP1_ROM");
    const std::string path = named && *named ? named : "dsp1b.rom";
    std::ifstream in(path, std::ios::binary);
    std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), {});
    // A file that cannot be opened reads as zero bytes, so this covers a missing file as well as
    // one of the wrong length.
    if (bytes.size() != kDsp1FirmwareSize)
        GTEST_SKIP() << "no DSP-1 firmware at " << path
                     << " (set KORVATH_DSP1_ROM to a dsp1b.rom to compare the engine with it)";

    auto firmware = std::make_unique<Dsp1>();
    dsp1_load_firmware(firmware.get(), bytes.data());
    dsp1_reset(firmware.get(), now);
    // The firmware chip runs on its own clock, because only results are compared and the two may
    // need different times.
    u64 fw_now = now;
    auto fw_wait = [&] {
        for (int k = 0; k < 100000 && !firmware->rqm; ++k) {
            fw_now += 64;
            dsp1_sync(firmware.get(), fw_now);
        }
        return firmware->rqm != 0;
    };
    // Does the same handshake as send and receive. On a timeout it returns the words gathered so
    // far, so a stuck firmware shows up as a length mismatch in the comparison.
    auto fw_transact = [&](u8 command, const Words& in, size_t results) {
        Words out;
        if (!fw_wait()) return out;
        dsp1_write(firmware.get(), 0, command);
        for (u16 w : in) {
            if (!fw_wait()) return out;
            dsp1_write(firmware.get(), 0, u8(w));
            dsp1_write(firmware.get(), 0, u8(w >> 8));
        }
        for (size_t k = 0; k < results; ++k) {
            if (!fw_wait()) return out;
            const u8 lo = dsp1_read(firmware.get(), 0);
            const u8 hi = dsp1_read(firmware.get(), 0);
            out.push_back(u16(lo | hi << 8));
        }
        return out;
    };

    // The fixed seed makes each run use the same inputs, so a failing round can be repeated.
    std::mt19937 random(1234);
    // Parameter, project and raster are left out, so no projection has to be kept alike on the two
    // chips. Eight commands over 2000 rounds give 250 rounds each.
    const u8 commands[] = {0x00, 0x20, 0x04, 0x08, 0x0C, 0x10, 0x18, 0x28};
    for (int round = 0; round < 2000; ++round) {
        const u8 command = commands[round % std::size(commands)];
        const Dsp1CommandInfo info = dsp1_command_table(command);
        Words in(info.parameters);
        for (u16& w : in)
            w = u16(random());
        if (command == 0x28 && round % 2) in = {u16(in[0] >> 2), u16(in[1] >> 2), u16(in[2] >> 2)};
        SCOPED_TRACE(testing::Message() << "command " << int(command) << " round " << round);
        const Words expected = fw_transact(command, in, info.results);
        // An earlier round may have stopped the engine; without a reset, send would wait for an
        // RQM that never comes.
        if (d->engine.phase == DSP1_STOPPED) dsp1_reset(d, now);
        send(command, in);
        // The firmware has already finished this command and handed over its results, so both
        // sides can start the next round cleanly.
        if (d->engine.phase == DSP1_STOPPED) continue; // inputs the engine does not model
        ASSERT_EQ(receive(info.results), expected);
    }
}

} // namespace

#include "rom_runner.h"
#include "runtime/cartridge.h"
#include "runtime/state_file.h"

#include <cstring>

namespace {

TEST(Dsp1Board, TheCpuTalksToTheCommandEngineThroughTheDataRegister) {
    RomRunner runner("dsp1_math.sfc");
    Cartridge* cart = runner.machine()->cart;
    ASSERT_EQ(cart->chip_type, CHIP_DSP1_LOROM);
    ASSERT_NE(cart->dsp1, nullptr);
    runner.run_frames(3);
    EXPECT_EQ(g_ram[0x00], 0xA5);
    auto word = [](u32 at) { return u16(g_ram[at] | g_ram[at + 1] << 8); };
    // The same values as in the direct tests: multiply, inverse of 0.25 as mantissa and exponent,
    // and the triangle between table steps.
    EXPECT_EQ(word(0x10), 0x2000);
    EXPECT_EQ(word(0x12), 0x7FFF);
    EXPECT_EQ(word(0x14), 0x0002);
    EXPECT_EQ(word(0x16), 0x5B9D);
    EXPECT_EQ(word(0x18), 0x5965);

    // A state saved in the middle of a command resumes it, under the DSP-1's own magic.
    Dsp1* d = cart->dsp1;
    // The test now acts in place of the CPU, so it must first bring the chip up to the machine's
    // time for RQM to be current.
    dsp1_sync(d, g_cpu.master_cycles);
    ASSERT_EQ(d->rqm, 1);
    dsp1_write(d, 0, 0x10);
    // The call without a buffer only returns the size needed. The inverse has received its command
    // byte but neither of its two parameters.
    std::vector<u8> state(rt_save_state(nullptr, 0));
    ASSERT_EQ(rt_save_state(state.data(), state.size()), state.size());
    EXPECT_EQ(std::memcmp(state.data(), "KVS1", 4), 0);
    // Resetting first puts the engine back to waiting, so the parameter phase seen after loading
    // can only come from the saved state.
    rt_reset(0);
    EXPECT_EQ(d->engine.phase, DSP1_WAITING);
    ASSERT_TRUE(rt_load_state(state.data(), state.size()));
    EXPECT_EQ(d->engine.phase, DSP1_PARAMETERS);
    EXPECT_EQ(d->engine.command, 0x10);
    EXPECT_EQ(d->drc, 0);
    rt_reset(0);
    EXPECT_EQ(cart->dsp1->last_master_time, g_cpu.master_cycles);
    EXPECT_EQ(cart->dsp1->rqm, 1);
}

} // namespace
