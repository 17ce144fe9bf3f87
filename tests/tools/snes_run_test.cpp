// snes-run end to end: our ROMs judged by the work RAM they leave (--wram-at), and the
// runner's own outputs and argument checks.
#include "services/hashes.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Each test starts the snes-run program through the shell and judges its exit code, its captured
// output or the files it leaves in a scratch folder. SnesRun::run does the starting; wram_after
// builds on it, asking for work RAM dumps at given frames and returning them as byte vectors. The
// test ROMs leave their results at fixed work RAM offsets, which the tests read as bytes or
// through word(). gtest makes a new fixture, and so a new folder, for each test, while runs within
// one test share file names and replace each other's files.
struct RunResult {
    int exit_code;
    std::string out, err;
};

class SnesRun : public ::testing::Test {
  protected:
    TempDir dir;

    static std::string rom(const std::string& name) {
        return std::string(ORRIN_TEST_ROM_DIR) + "/" + name;
    }

    // The arguments are pasted in unquoted and the shell splits them at spaces, so one string
    // carries several arguments and a path in it must hold no space or shell character. Both
    // output files are replaced by the next call, so their contents are read before returning.
    RunResult run(const std::string& args) {
        const std::string out = dir.file("stdout.txt"), err = dir.file("stderr.txt");
        const std::string command =
            std::string(ORRIN_SNES_RUN) + " " + args + " >" + out + " 2>" + err;
        const int status = std::system(command.c_str());
        // Anything but a normal exit, such as a death by signal or std::system's own -1, becomes
        // -1. Real exit codes run from 0 to 255, so it cannot pass for one.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out), read_file(err)};
    }

    // Runs the ROM for the given frames and returns work RAM after each listed frame.
    std::vector<std::vector<uint8_t>> wram_after(const std::string& image, int frames,
                                                 const std::vector<int>& at) {
        std::string args = image + " --frames " + std::to_string(frames);
        // Each listed frame gets its own file, wram4 and wram8 for {4, 8}. A listed frame must not
        // exceed the frame count, or the runner refuses the arguments.
        for (int f : at)
            args += " --wram-at " + std::to_string(f) + ":" + dir.file("wram" + std::to_string(f));
        const RunResult r = run(args);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        std::vector<std::vector<uint8_t>> dumps;
        for (int f : at) {
            dumps.push_back(read_bytes(dir.file("wram" + std::to_string(f))));
            EXPECT_EQ(dumps.back().size(), 131072u);
            // The size check above does not stop the test, so a missing or short dump is filled
            // with zeros up to the 128 KiB of work RAM; the callers can then index it without
            // running past the end.
            dumps.back().resize(131072);
        }
        return dumps;
    }
};

// Little-endian, as the CPU stores words: the bytes DE 03 give 0x03DE. Both at and at + 1 must lie
// inside the vector.
unsigned word(const std::vector<uint8_t>& ram, unsigned at) { return ram[at] | ram[at + 1] << 8; }

TEST_F(SnesRun, NmiCounterCountsEveryFrameButTheFirst) {
    for (const char* image : {"nmi_counter_lorom.sfc", "nmi_counter_hirom.sfc"}) {
        for (int frames : {1, 2, 10}) {
            SCOPED_TRACE(std::string(image) + ", " + std::to_string(frames) + " frames");
            const auto ram = wram_after(rom(image), frames, {frames});
            // 1, 2 and 10 frames must leave 0, 1 and 9.
            EXPECT_EQ(word(ram[0], 0), unsigned(frames - 1));
        }
    }
}

TEST_F(SnesRun, TimerIrqRomsTakeEachInterruptOnce) {
    struct Case {
        const char* image;
        unsigned per_frame;
    };
    for (const Case& c :
         {Case{"hv_irq_v.sfc", 1}, Case{"hv_irq_hv.sfc", 1}, Case{"hv_irq_h.sfc", 262}}) {
        SCOPED_TRACE(c.image);
        const auto ram = wram_after(rom(c.image), 8, {4, 8});
        // Subtracting the dump of frame 4 from that of frame 8 cancels whatever start-up added.
        // Four frames must add 4 at one interrupt a frame, and 4 * 262 = 1048 at one for each of
        // the 262 lines of a frame.
        EXPECT_EQ(word(ram[1], 0) - word(ram[0], 0), 4 * c.per_frame);
        // The NMI count sits at offset 2 and again trails the frames by one: 8 - 1 = 7.
        EXPECT_EQ(word(ram[1], 2), 7u) << "NMIs still arrive";
        // With one interrupt a frame the total itself must be 8 after 8 frames; for the ROM that
        // interrupts on every line only the growth is checked.
        if (c.per_frame == 1) {
            EXPECT_EQ(word(ram[1], 0), 8u);
        }
    }
}

TEST_F(SnesRun, BrkCopAndRtiInBothModes) {
    const auto ram = wram_after(rom("brk_cop.sfc"), 10, {10})[0];
    // Checked first because the bytes below mean something only once the ROM has reached its end.
    EXPECT_EQ(ram[0x23], 0xA5) << "the program finished its checks";
    // native, then emulation: count, signature byte, resumed after it
    EXPECT_EQ(ram[0x00], 1);
    // Each item is a pair of bytes, one for each of the two instructions, so offsets 0x00 to 0x05
    // hold three pairs; 0x10 to 0x15 repeat the layout for emulation mode.
    EXPECT_EQ(ram[0x01], 1);
    EXPECT_EQ(ram[0x02], 0x42);
    EXPECT_EQ(ram[0x03], 0x43);
    EXPECT_EQ(ram[0x04], 1);
    EXPECT_EQ(ram[0x05], 1);
    // The native stack pointer has 16 bits, so words are compared. In emulation mode its high byte
    // is fixed at 1, and the low bytes at 0x16 and 0x17 are enough.
    EXPECT_EQ(word(ram, 0x06), word(ram, 0x08)) << "native stack balanced";
    EXPECT_EQ(ram[0x10], 1);
    EXPECT_EQ(ram[0x11], 1);
    EXPECT_EQ(ram[0x12], 0x44);
    EXPECT_EQ(ram[0x13], 0x45);
    EXPECT_EQ(ram[0x14], 1);
    EXPECT_EQ(ram[0x15], 1);
    EXPECT_EQ(ram[0x16], ram[0x17]) << "emulation stack balanced";
    // In emulation mode BRK and IRQ share one vector, and a handler tells them apart only by the B
    // flag in the pushed status byte.
    EXPECT_EQ(ram[0x1A], 0) << "no BRK was taken for an IRQ";
    EXPECT_EQ(word(ram, 0x20), 9u) << "NMIs in emulation mode";
    EXPECT_EQ(ram[0x22], 0) << "S never moved across an NMI";
}

TEST_F(SnesRun, BlockMovesAndDecimalArithmeticCheckThemselves) {
    const auto ram = wram_after(rom("mvn_decimal.sfc"), 3, {3})[0];
    EXPECT_EQ(ram[0x31], 0xA5);
    // A count of 0 proves something only together with the finish mark checked above.
    EXPECT_EQ(ram[0x30], 0) << "failed checks";
    // Each byte is the one before plus 0x11, wrapping from 0xFE to 0x0F. All sixteen differ, so a
    // copy that is shifted or reversed shows up.
    const uint8_t table[16] = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87,
                               0x98, 0xA9, 0xBA, 0xCB, 0xDC, 0xED, 0xFE, 0x0F};
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(ram[0x1004 + k], table[k]) << "the MVP copy, byte " << k;
    EXPECT_EQ(ram[0x40], 0x83);
    // Decimal mode keeps one digit in each four bits, so this word reads as the number 6912.
    EXPECT_EQ(word(ram, 0x60), 0x6912u);
}

TEST_F(SnesRun, Sa1ProgramComputesAndInterruptsTheMainCpu) {
    const auto ram = wram_after(rom("sa1.sfc"), 3, {3})[0];
    EXPECT_EQ(ram[0x14], 0xA5) << "the main CPU's handler finished";
    EXPECT_EQ(ram[0x13], 1) << "one IRQ from the SA-1";
    EXPECT_EQ(ram[0x15], 0) << "the replaced IRQ vector was used";
    // 0x80 for the IRQ, 0x40 for the replaced vector and 5 in the low four bits add up to 0xC5.
    EXPECT_EQ(ram[0x12], 0xC5) << "status: IRQ, IRQ vector replaced, message 5";
    // Values are little-endian: -69104 is 0xFFFEF210, stored as 10 F2 FE FF. The division keeps
    // its remainder from going negative, so -1000 is -143 * 7 + 1, not -142 * 7 - 6. The sum takes
    // five bytes: 1799999994 is 0x6B49D1FA, with a zero byte on top.
    const uint8_t results[14] = {0x10, 0xF2, 0xFE, 0xFF,       // 1234 * -56 = -69104
                                 0x71, 0xFF, 0x01, 0x00,       // -1000 / 7 = -143 remainder 1
                                 0xFA, 0xD1, 0x49, 0x6B, 0x00, // 2 * 30000 * 30000 - 6
                                 0x00};                        // no overflow
    for (int k = 0; k < 14; ++k)
        EXPECT_EQ(ram[k], results[k]) << "result byte " << k;
    EXPECT_EQ(ram[0x10], 0x5A) << "BW-RAM through the windows";
    EXPECT_EQ(ram[0x11], 0xC3) << "BW-RAM through bank $40";
}

TEST_F(SnesRun, HashLinesPicturesAndTheFrameRate) {
    const RunResult r =
        run(rom("minimal_lorom.sfc") + " --frames 6 --hash-every 2 --png-at 1,6 --out " +
            dir.file("pictures"));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The ROM's picture is expected to be all zero pixels of four bytes each, so its checksum is
    // computed here instead of being pinned.
    const std::vector<uint32_t> black(256 * 224, 0);
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08X", crc32_compute(black.data(), black.size() * 4));
    const std::string expected = std::string("frame 2 crc32 ") + crc + " 256x224\nframe 4 crc32 " +
                                 crc + " 256x224\nframe 6 crc32 " + crc + " 256x224\nframes: 6\n";
    EXPECT_EQ(r.out.substr(0, expected.size()), expected);
    // The frame rate differs from run to run, so only its label is checked. rfind searches
    // backwards from expected.size(), so getting that same position back means the label follows
    // the fixed lines directly.
    EXPECT_EQ(r.out.rfind("fps: ", expected.size()), expected.size()) << r.out;
    for (const char* name : {"frame_000001.png", "frame_000006.png"}) {
        const std::string png = read_file(dir.file(std::string("pictures/") + name));
        // A PNG has its width at offset 16 and its height at 20, both big-endian, so the reads
        // below need at least 24 bytes; ASSERT stops the test before they could run past the end.
        ASSERT_GT(png.size(), 24u) << name;
        EXPECT_EQ(png.substr(1, 3), "PNG");
        const auto be32 = [&](size_t at) {
            return uint32_t(uint8_t(png[at])) << 24 | uint32_t(uint8_t(png[at + 1])) << 16 |
                   uint32_t(uint8_t(png[at + 2])) << 8 | uint8_t(png[at + 3]);
        };
        EXPECT_EQ(be32(16), 256u);
        EXPECT_EQ(be32(20), 224u);
    }
    // Frame 2 was hashed but not listed in --png-at, so no picture may exist; a missing file reads
    // as empty.
    EXPECT_TRUE(read_file(dir.file("pictures/frame_000002.png")).empty());
}

TEST_F(SnesRun, InputFileHoldsEachPadWordFromItsFrameOn) {
    // Right from frame 5, then Down instead from frame 8; the demo moves its sprite 2 pixels
    // per frame and keeps X and Y at $10 and $12.
    write_file(dir.file("input.txt"), std::string("# frame mask\n5 0x080\n\n8 0x20  # down\n"));
    const auto ram = wram_after(rom("demo.sfc") + " --input " + dir.file("input.txt"), 10, {10})[0];
    // Right holds for frames 5, 6 and 7, and Down for 8, 9 and 10, so each axis moves three times:
    // X from 120 to 126, Y from 152 to 158. If the second line added to the first instead of
    // replacing it, X would go on to 132.
    EXPECT_EQ(word(ram, 0x10), 120u + 2 * 3);
    EXPECT_EQ(word(ram, 0x12), 152u + 2 * 3);
}

TEST_F(SnesRun, SoundIsStereoAtTheSoundUnitsRate) {
    const RunResult r = run(rom("minimal_lorom.sfc") + " --frames 3 --wav " + dir.file("out.wav"));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string wav = read_file(dir.file("out.wav"));
    // A 44-byte header, then 534 stereo samples of 4 bytes for each of 3 frames: 32040 samples a
    // second at 60 frames a second is 534 a frame.
    ASSERT_EQ(wav.size(), 44u + 3 * 534 * 4);
    const auto le32 = [&](size_t at) {
        return uint32_t(uint8_t(wav[at])) | uint32_t(uint8_t(wav[at + 1])) << 8 |
               uint32_t(uint8_t(wav[at + 2])) << 16 | uint32_t(uint8_t(wav[at + 3])) << 24;
    };
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    // The channel count has only 16 bits; the upper half of the word read here already belongs to
    // the sample rate at offset 24.
    EXPECT_EQ(le32(22) & 0xFFFF, 2u) << "channels";
    EXPECT_EQ(le32(24), 32040u);
    EXPECT_EQ(le32(40), 3u * 534 * 4);
}

// The MSU-1 next to the ROM: registers through the CPU side, and the track in the output.
TEST_F(SnesRun, Msu1BesideTheRomReachesTheGameAndTheSound) {
    // The shared base name ties the files together: game.msu holds the data and game-1.pcm is
    // track 1. No game-2.pcm is written, which is what lets the ROM find track 2 missing.
    write_file(dir.file("game.sfc"), read_bytes(rom("msu1.sfc")));
    write_file(dir.file("game.msu"), std::string("\x10\x20\x30\x40\x50", 5));
    // The track header is the four letters and a 32-bit loop point, here 0; 16-bit little-endian
    // stereo samples follow.
    std::vector<uint8_t> track = {'M', 'S', 'U', '1', 0, 0, 0, 0};
    // The ramp peaks at 8 * 3999 = 31992, which still fits 16 bits. The last output sample, 1601,
    // needs track frame 2204 at most, so the track does not loop during the run.
    for (int j = 0; j < 4000; ++j) // a ramp: frame j is (8 j, -8 j)
        for (int v : {8 * j, -8 * j}) {
            track.push_back(uint8_t(v));
            track.push_back(uint8_t(v >> 8));
        }
    write_file(dir.file("game-1.pcm"), track);

    setenv("KORVATH_MSU1", "on", 1);
    const RunResult r = run(dir.file("game.sfc") + " --frames 3 --wram-at 3:" + dir.file("wram") +
                            " --wav " + dir.file("out.wav"));
    // Unset before the first assertion, since an ASSERT that fails returns at once and would leave
    // the variable set for later tests in this process.
    unsetenv("KORVATH_MSU1");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("[MSU-1] enabled: base='(awaiting ROM path)'\n"), std::string::npos);
    const std::vector<uint8_t> ram = read_bytes(dir.file("wram"));
    ASSERT_EQ(ram.size(), 131072u);
    EXPECT_EQ(std::string(ram.begin() + 0x10, ram.begin() + 0x16), "S-MSU1");
    EXPECT_EQ(ram[0x16], 0x01) << "revision 1, idle";
    // 0x30 and 0x50 are the bytes at offsets 2 and 4 of the five written to game.msu.
    EXPECT_EQ(ram[0x17], 0x30);
    EXPECT_EQ(ram[0x19], 0x50) << "data from the seek offset on";
    // The low bits keep revision 1 and 0x08 marks the missing track. In the status of track 1,
    // 0x10 means playing and 0x20 repeating, which makes 0x31.
    EXPECT_EQ(ram[0x1B], 0x09) << "track 2 is missing";
    EXPECT_EQ(ram[0x1A], 0x31) << "track 1 plays with repeat";

    const std::vector<uint8_t> wav = read_bytes(dir.file("out.wav"));
    ASSERT_EQ(wav.size(), 44u + 3 * 534 * 4);
    // The track runs at 44100 Hz and the output at 32040 Hz, so output sample i falls at track
    // position i * step. For i = 100 that is 137.64, and the ramp gives about 1101; the tolerance
    // of 1 allows for rounding.
    const double step = 44100.0 / 32040.0;
    // 533 is the last sample of the first frame and 1601 the last of the run, so a gap between
    // frames would show.
    for (int i : {0, 1, 100, 533, 1000, 1601}) {
        const uint8_t* s = wav.data() + 44 + 4 * i;
        EXPECT_NEAR(int16_t(s[0] | s[1] << 8), 8 * i * step, 1) << i;
        EXPECT_NEAR(int16_t(s[2] | s[3] << 8), -8 * i * step, 1) << i;
    }
}

TEST_F(SnesRun, Sdd1BoardUnpacksDuringDma) {
    const std::vector<uint8_t> ram = wram_after(rom("sdd1.sfc"), 1, {1})[0];
    for (unsigned i = 0; i < 16; ++i) {
        // Only DMA goes through the decompressor; the CPU's own reads, kept at 0x200, must still
        // show the ROM's plain bytes.
        EXPECT_EQ(ram[0x100 + i], i & 1 ? 0x0F : 0x3C) << "DMA byte " << i;
        EXPECT_EQ(ram[0x200 + i], 0xD7) << "the CPU reads ROM, byte " << i;
    }
}

TEST_F(SnesRun, ImagesWithACopierHeaderOrAChipRun) {
    const std::vector<uint8_t> plain = read_bytes(rom("minimal_lorom.sfc"));
    ASSERT_EQ(plain.size(), 0x10000u);
    struct Case {
        const char* name;
        size_t header;
        int cart_type;    // -1 keeps the image's
        const char* note; // empty: the board runs as it is
    };
    const Case cases[] = {
        {"copier header", 512, -1, ""},
        {"DSP-1 board, whose chip is built", 0, 0x03, ""},
        {"unknown chip with RAM and battery", 512, 0xF5,
         "running without the cartridge's chip (type $F5)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> image(c.header, 0);
        image.insert(image.end(), plain.begin(), plain.end());
        // A LoROM image has its cartridge type at 0x7FD6, and a copier header moves it along: 512
        // + 0x7FD6 = 0x81D6. Changing it can also upset the header checksum, so stderr is searched
        // for a phrase and not compared whole.
        if (c.cart_type >= 0) image[c.header + 0x7FD6] = uint8_t(c.cart_type);
        write_file(dir.file("image.sfc"), image);
        const RunResult r = run(dir.file("image.sfc") + " --frames 1 --wram-at 1:" + dir.file("w"));
        ASSERT_EQ(r.exit_code, 0) << r.err;
        if (*c.note)
            EXPECT_NE(r.err.find(c.note), std::string::npos) << r.err;
        else
            EXPECT_EQ(r.err.find("running without"), std::string::npos) << r.err;
        // at() throws on the empty vector that a missing dump gives, which fails the test instead
        // of reading past the end.
        EXPECT_EQ(read_bytes(dir.file("w")).at(0), 0xA5);
    }
    // A board that is neither LoROM nor HiROM is not guessed at.
    std::vector<uint8_t> unknown = plain;
    unknown[0x7FD5] = 0x23;
    unknown[0x7FD6] = 0xF5;
    write_file(dir.file("unknown.sfc"), unknown);
    const RunResult r = run(dir.file("unknown.sfc") + " --frames 1");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("[snes-run] cannot build a machine"), std::string::npos) << r.err;
}

TEST_F(SnesRun, BadArgumentsAreRefusedWithTheUsage) {
    const std::string image = rom("minimal_lorom.sfc");
    // The first case names no ROM and the last names two. A dump or picture asked for beyond the
    // last frame is refused too, not skipped.
    const std::string cases[] = {
        "",
        image + " --frames 0",
        image + " --frames ten",
        image + " --bogus",
        image + " --png-at 1,,2",
        image + " --frames 5 --png-at 6",
        image + " --frames 5 --wram-at 6:" + dir.file("w"),
        image + " --wram-at 3",
        image + " --hash-every",
        image + " " + image,
    };
    for (const std::string& args : cases) {
        SCOPED_TRACE(args);
        const RunResult r = run(args);
        // Exit code 2 is for the command line itself; a file that is named properly but cannot be
        // used ends with 1, as the input file below shows.
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_NE(r.err.find("usage: snes-run ROM"), std::string::npos) << r.err;
    }
    // 0x1000 is bit 12, one past the twelve buttons of a pad. The message must name the file and
    // the line.
    write_file(dir.file("bad-input.txt"), std::string("1 0x1000\n"));
    const RunResult bad_input = run(image + " --input " + dir.file("bad-input.txt"));
    EXPECT_EQ(bad_input.exit_code, 1);
    EXPECT_NE(bad_input.err.find("bad-input.txt:1: expected \"FRAME MASK\""), std::string::npos)
        << bad_input.err;
}

TEST_F(SnesRun, AnUnreadableInputEndsWithItsReason) {
    const std::string image = rom("minimal_lorom.sfc");
    const std::string folder = dir.file("folder");
    std::filesystem::create_directory(folder);
    const std::string locked = dir.file("locked.sfc");
    write_file(locked, read_bytes(image));
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    // Found by trying: read_bytes returns nothing when the file cannot be opened, so any bytes
    // here mean that the permissions do not bind this user, and the locked case is left out.
    const bool root = read_bytes(locked).size() > 0; // permissions do not stop root
    struct Case {
        std::string args, line;
    };
    std::vector<Case> cases = {
        {dir.file("no-such.sfc"),
         "[snes-run] cannot read the ROM " + dir.file("no-such.sfc") + ": No such file or directory\n"},
        {folder, "[snes-run] cannot read the ROM " + folder + ": it is a folder\n"},
        {image + " --input " + folder,
         "[snes-run] cannot read the input file " + folder + ": it is a folder\n"},
    };
    if (!root)
        cases.push_back({locked, "[snes-run] cannot read the ROM " + locked + ": Permission denied\n"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const RunResult r = run(c.args);
        EXPECT_EQ(r.exit_code, 1);
        // The whole of stderr is compared, so a second message or a usage text would fail as well.
        EXPECT_EQ(r.err, c.line);
    }
}

TEST_F(SnesRun, AHeaderChecksumThatDoesNotMatchIsWarnedAboutAndRuns) {
    std::vector<uint8_t> image = read_bytes(rom("minimal_lorom.sfc"));
    const RunResult good = run(rom("minimal_lorom.sfc") + " --frames 1");
    ASSERT_EQ(good.exit_code, 0);
    // An empty stderr for the unchanged image shows that the warning below comes from the changed
    // byte.
    EXPECT_EQ(good.err, "") << "our ROMs carry their checksum";
    // Flipping all eight bits changes a byte by an odd amount of at most 255, so the 16-bit sum is
    // certain to differ.
    image[0x100] ^= 0xFF; // code nothing runs: only the sum changes
    write_file(dir.file("patched.sfc"), image);
    const RunResult r = run(dir.file("patched.sfc") + " --frames 1 --wram-at 1:" + dir.file("w"));
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.err.find("[snes-run] warning: the header checksum $"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("does not match the data ($"), std::string::npos) << r.err;
    EXPECT_EQ(read_bytes(dir.file("w")).at(0), 0xA5) << "and it runs";
}

} // namespace

namespace {

// The sound program is uploaded through the boot ROM's handshake and computes an answer the
// CPU then reads back from the ports into work RAM.
TEST_F(SnesRun, SoundProgramUploadedThroughTheBootRomAnswers) {
    const std::vector<uint8_t> ram = wram_after(rom("apu_upload.sfc"), 20, {20})[0];
    EXPECT_EQ(ram[0x13], 0xA5) << "the program answered";
    // 0x37 * 0x12 is 55 * 18 = 990, or 0x03DE, and 990 / 7 is 141, or 0x8D, with the remainder
    // dropped.
    EXPECT_EQ(word(ram, 0x10), 0x03DEu) << "$37 x $12";
    EXPECT_EQ(ram[0x12], 0x8D) << "$03DE / 7";
}

} // namespace

namespace {

// The picture ROMs through the runner, pinned by the frame checksum after their pictures were
// looked at; the same frames the PPU's own picture tests pin.
TEST_F(SnesRun, PictureRomsDrawTheirPinnedFrames) {
    struct Pin {
        const char* rom;
        // Searched for as a whole, so the frame number and the picture size are pinned along with
        // the checksum.
        const char* line;
    };
    const Pin pins[] = {
        {"bg_mode0.sfc", "frame 30 crc32 C9D55BCD 256x224"},
        {"bg_mode1.sfc", "frame 30 crc32 D5669322 256x224"},
        {"bg_mode2.sfc", "frame 30 crc32 10E88172 256x224"},
        {"bg_mode3.sfc", "frame 30 crc32 09C4B675 256x224"},
        {"bg_mode7.sfc", "frame 30 crc32 F4511295 256x224"},
        {"obj_screen.sfc", "frame 30 crc32 4E701D01 256x224"},
        {"math_windows.sfc", "frame 30 crc32 FC22B1FC 256x224"},
        {"raster_fx.sfc", "frame 30 crc32 07754C54 256x224"},
        {"superfx_plot.sfc", "frame 30 crc32 A97C2732 256x224"}, // with its GSU
    };
    for (const Pin& p : pins) {
        // With the interval equal to the frame count, only the last frame is hashed.
        const RunResult r = run(rom(p.rom) + " --frames 30 --hash-every 30");
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_NE(r.out.find(p.line), std::string::npos) << p.rom << ":\n" << r.out;
    }
}

} // namespace
