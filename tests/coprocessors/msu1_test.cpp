/*
 * Tests the MSU-1 device through its registers at 0x2000 to 0x2007, its mixer, its save-state
 * block and the global g_msu1. The device takes its configuration from an environment variable
 * when it is started, so the helper sets the variable first and then starts the device over. The
 * fixtures write small ramp tracks into a temporary directory, select and start them by register
 * writes, and compare the mixed samples with values worked out from the ramp. Device, output rate
 * and environment are shared by the whole process, so tests put them back before they end.
 */
#include "machine_fixture.h"

#include "coprocessors/msu1.h"
#include "runtime/frame.h"
#include "runtime/save_state.h"
#include "runtime/state_file.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Starts the device over with KORVATH_MSU1 set to value (null: unset); returns stdout.
std::string init_with(const char* value) {
    if (value)
        setenv("KORVATH_MSU1", value, 1);
    else
        unsetenv("KORVATH_MSU1");
    // The capture must begin before msu1_init, since the returned text is what the device prints
    // while starting.
    testing::internal::CaptureStdout();
    msu1_init();
    return testing::internal::GetCapturedStdout();
}

// A track of stereo frames (left, right), with an "MSU1" header when loop >= 0.
void write_track(const std::string& path, const std::vector<std::pair<i16, i16>>& frames,
                 long loop = -1) {
    std::vector<u8> bytes;
    auto put16 = [&](u16 v) {
        bytes.push_back(u8(v));
        bytes.push_back(u8(v >> 8));
    };
    // The header is eight bytes: the four letters, then the loop point as a 32-bit number, low
    // half first. Loop 0 still writes a header; only a negative loop leaves it out.
    if (loop >= 0) {
        for (char c : std::string("MSU1"))
            bytes.push_back(u8(c));
        put16(u16(loop));
        put16(u16(loop >> 16));
    }
    for (auto [l, r] : frames) {
        put16(u16(l));
        put16(u16(r));
    }
    write_file(path, bytes);
}

// Frame j of a ramp: (8 j, -8 j).
std::vector<std::pair<i16, i16>> ramp(int frames, int from = 0) {
    // Each frame's value gives away its position, so a wrong start, loop or step shows in the
    // samples: 1120 on the left can only be frame 140. The value must fit in 16 bits, which keeps
    // j at 4095 or below.
    std::vector<std::pair<i16, i16>> out;
    for (int j = from; j < from + frames; ++j)
        out.push_back({i16(8 * j), i16(-8 * j)});
    return out;
}

class Msu1 : public ::testing::Test {
  protected:
    // At 44100 output frames per second one source frame becomes one output frame, so tests that
    // keep this rate can compare samples exactly.
    void SetUp() override {
        rate_ = u32(rt_output_rate());
        rt_set_output_rate(44100);
        init_with(base().c_str());
    }
    // Runs before dir is destroyed, so the device is switched off while its directory still
    // exists.
    void TearDown() override {
        init_with(nullptr);
        rt_set_output_rate(rate_);
    }
    std::string base() const { return dir.file("game"); }
    // The track number goes out low byte first, 258 as 0x02 then 0x01, and control comes last
    // because it acts on the track just selected. Control bit 0 plays and bit 1 repeats.
    void play(u16 track, u8 control = 1) {
        msu1_write(0x2004, u8(track));
        msu1_write(0x2005, u8(track >> 8));
        msu1_write(0x2007, control);
    }
    // The mixer adds to what the buffer already holds, so fill stands for sound from other
    // sources. With the default 0 the result is the track alone.
    std::vector<i16> mix(int frames, i16 fill = 0) {
        std::vector<i16> out(size_t(frames) * 2, fill);
        msu1_mix(out.data(), frames);
        return out;
    }
    TempDir dir;
    u32 rate_ = 0;
};

TEST(Msu1Config, SwitchValues) {
    struct Case {
        const char* value;
        bool enabled, from_rom, known;
        const char* printed;
    };
    // The words are matched whatever their letter case. An "on" word enables the device without a
    // base, so it is not active until a ROM path arrives; other text is taken as the base itself,
    // even if nothing exists there.
    const Case cases[] = {
        {nullptr, false, false, false, ""},
        {"", false, false, false, ""},
        {"0", false, false, false, ""},
        {"OFF", false, false, false, ""},
        {"False", false, false, false, ""},
        {"ON", true, true, false, "[MSU-1] enabled: base='(awaiting ROM path)'\n"},
        {"auto", true, true, false, "[MSU-1] enabled: base='(awaiting ROM path)'\n"},
        {"1", true, true, false, "[MSU-1] enabled: base='(awaiting ROM path)'\n"},
        {"TRUE", true, true, false, "[MSU-1] enabled: base='(awaiting ROM path)'\n"},
        {"/no/such/pack/game", true, false, true, "[MSU-1] enabled: base='/no/such/pack/game'\n"},
    };
    for (const Case& c : cases) {
        const std::string printed = init_with(c.value);
        const std::string name = c.value ? c.value : "(unset)";
        EXPECT_EQ(bool(g_msu1.enabled), c.enabled) << name;
        EXPECT_EQ(bool(g_msu1.base_from_rom), c.from_rom) << name;
        EXPECT_EQ(msu1_active(), c.known) << name;
        EXPECT_EQ(printed, c.printed) << name;
    }
    init_with(std::string(2000, 'b').c_str());
    EXPECT_EQ(std::string(g_msu1.base), std::string(1023, 'b')) << "at most 1023 characters";
    init_with(nullptr);
}

TEST(Msu1Config, BaseFromTheRomPath) {
    struct Case {
        const char* path;
        const char* base;
    };
    // Only a dot after the last separator starts an extension, and both kinds of slash count as
    // separators. So roms.v2/game keeps its dot, while game.tar.smc loses just .smc.
    const Case cases[] = {
        {"roms/game.sfc", "roms/game"},
        {"roms.v2/game", "roms.v2/game"},
        {"C:\\roms.v2\\game", "C:\\roms.v2\\game"},
        {"game.tar.smc", "game.tar"},
        {"game", "game"},
    };
    for (const Case& c : cases) {
        init_with("on");
        msu1_set_rom_path(c.path);
        EXPECT_TRUE(msu1_active()) << c.path;
        EXPECT_STREQ(g_msu1.base, c.base);
        msu1_set_rom_path("other.sfc");
        EXPECT_STREQ(g_msu1.base, c.base) << "the first path stays";
    }
    init_with("on");
    msu1_set_rom_path("");
    EXPECT_FALSE(msu1_active()) << "an empty path names nothing";
    init_with("/base/here");
    msu1_set_rom_path("roms/game.sfc");
    EXPECT_STREQ(g_msu1.base, "/base/here") << "a named base is not replaced";
    init_with(nullptr);
    msu1_set_rom_path("roms/game.sfc");
    EXPECT_FALSE(msu1_active());
}

TEST(Msu1Config, PackDiscovery) {
    TempDir dir;
    // A track is named prefix-number.pcm, with the extension in either case, which gives alpha and
    // beta two each and zeta one. The last five names do not fit that form.
    for (const char* name :
         {"zeta-1.pcm", "alpha-1.pcm", "alpha-12.PCM", "beta-3.pcm", "beta-4.pcm", "x.pcm",
          "notes-a.pcm", "tune1.pcm", "readme.txt", "-7.pcm"})
        write_file(dir.file(name), "");
    // The doubled slash checks that trailing separators are dropped before the prefix is joined
    // on.
    const std::string printed = init_with((dir.path() + "//").c_str());
    EXPECT_EQ(printed, "[MSU-1] pack base auto-detected: " + dir.path() +
                           "/alpha (2 tracks)\n[MSU-1] enabled: base='" + dir.path() + "/alpha'\n")
        << "alpha and beta tie at two: the first in name order wins";
    EXPECT_STREQ(g_msu1.base, (dir.path() + "/alpha").c_str());

    TempDir empty;
    write_file(empty.file("music.pcm"), "");
    init_with(empty.path().c_str());
    EXPECT_STREQ(g_msu1.base, empty.path().c_str()) << "no candidate: the base stays";

    // In name order p0, p1, p10-p16 and p2-p8 are the first 16 prefixes; p9 and zz come
    // later and do not count, however many tracks they have.
    TempDir many;
    for (int i = 0; i < 17; ++i)
        write_file(many.file("p" + std::to_string(i) + "-1.pcm"), "");
    // This second track lets p2 beat the other fifteen prefixes that count, which have one each.
    // p9 ends up with five and zz with four, so either would win if the limit were not kept.
    write_file(many.file("p2-9.pcm"), "");
    for (int i = 2; i < 6; ++i) {
        write_file(many.file("p9-" + std::to_string(i) + ".pcm"), "");
        write_file(many.file("zz-" + std::to_string(i) + ".pcm"), "");
    }
    init_with(many.path().c_str());
    EXPECT_STREQ(g_msu1.base, (many.path() + "/p2").c_str());
    init_with(nullptr);
}

TEST_F(Msu1, RegistersAndDataFile) {
    EXPECT_EQ(msu1_read(0x2000), 0x01) << "revision 1, nothing playing";
    std::string id;
    for (u16 a = 0x2002; a <= 0x2007; ++a)
        id += char(msu1_read(a));
    EXPECT_EQ(id, "S-MSU1") << "even without a data file";
    EXPECT_EQ(msu1_read(0x2001), 0) << "no data file";

    // 300 bytes make offsets that need a second address byte. The values i * 7 wrap at 256, so
    // neighbouring bytes differ.
    std::string data;
    for (int i = 0; i < 300; ++i)
        data += char(i * 7);
    write_file(base() + ".msu", data);
    // SetUp started the device before the data file existed, so it is started again to find it.
    init_with(base().c_str());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(msu1_read(0x2001), u8(i * 7));
    // The four address writes send 0x02, 0x01, 0, 0. Byte 258 holds 1806 modulo 256, which is 14,
    // and the read moves on to byte 259, which holds 21.
    const u32 at = 0x102;
    for (u16 k = 0; k < 4; ++k)
        msu1_write(u16(0x2000 + k), u8(at >> (8 * k)));
    EXPECT_EQ(msu1_read(0x2001), u8(0x102 * 7));
    EXPECT_EQ(msu1_read(0x2001), u8(0x103 * 7));
    for (u16 k = 0; k < 4; ++k)
        msu1_write(u16(0x2000 + k), u8(299 >> (8 * k)));
    EXPECT_EQ(msu1_read(0x2001), u8(299 * 7));
    EXPECT_EQ(msu1_read(0x2001), 0) << "past the end";

    init_with(nullptr);
    EXPECT_EQ(msu1_read(0x2002), 0) << "an inactive device reads 0";
}

TEST_F(Msu1, TracksMissingHeaderedAndPlain) {
    play(9);
    // In the status byte 0x01 is the revision, 0x08 a missing track, 0x10 playing and 0x20
    // repeating.
    EXPECT_EQ(msu1_read(0x2000), 0x01 | 0x08) << "missing, and play does not start";
    EXPECT_FALSE(g_msu1.playing);

    write_track(base() + "-2.pcm", ramp(10), 4);
    play(2, 0x03);
    EXPECT_EQ(msu1_read(0x2000), 0x01 | 0x10 | 0x20);
    EXPECT_EQ(g_msu1.loop_point, 4u);
    EXPECT_EQ(g_msu1.data_offset, 8u);

    // If the high byte were lost, 258 would become 2 and open the headered track written above.
    write_track(base() + "-258.pcm", ramp(3));
    play(258);
    EXPECT_EQ(g_msu1.track_number, 258);
    EXPECT_EQ(g_msu1.data_offset, 0u) << "no header: samples from the start";
    EXPECT_EQ(mix(3), (std::vector<i16>{0, 0, 8, -8, 16, -16}));
}

TEST_F(Msu1, LoopAndStop) {
    write_track(base() + "-1.pcm", ramp(6), 2);
    play(1, 0x03);
    // Fourteen frames are the six of the track plus two passes over frames 2 to 5, so a single mix
    // call has to wrap twice.
    std::vector<i16> out = mix(14);
    std::vector<i16> expected;
    for (int j : {0, 1, 2, 3, 4, 5, 2, 3, 4, 5, 2, 3, 4, 5})
        expected.insert(expected.end(), {i16(8 * j), i16(-8 * j)});
    EXPECT_EQ(out, expected) << "back to the loop point, as often as the block needs";
    EXPECT_TRUE(g_msu1.playing);

    play(1, 0x01);
    out = mix(8);
    EXPECT_EQ(std::vector<i16>(out.begin(), out.begin() + 12),
              (std::vector<i16>{0, 0, 8, -8, 16, -16, 24, -24, 32, -32, 40, -40}));
    EXPECT_EQ(std::vector<i16>(out.begin() + 12, out.end()), std::vector<i16>(4, 0));
    EXPECT_FALSE(g_msu1.playing) << "the end without repeat stops";
    EXPECT_EQ(msu1_read(0x2000), 0x01);

    // With no frames after the header, repeat would return to an end that is also the start. The
    // mixer must stop instead of looping forever.
    write_track(base() + "-5.pcm", {}, 0);
    for (u8 control : {0x01, 0x03}) {
        play(5, control);
        EXPECT_TRUE(g_msu1.playing);
        mix(4);
        EXPECT_FALSE(g_msu1.playing) << "a header alone stops at once, control " << int(control);
    }
}

TEST_F(Msu1, MixerStepVolumeAndClamp) {
    write_track(base() + "-1.pcm", ramp(4000));
    rt_set_output_rate(32040);
    play(1);
    const std::vector<i16> out = mix(1000);
    const double step = 44100.0 / 32040.0;
    // Neighbouring ramp values lie 8 apart, so a tolerance of 1 demands interpolation. Output
    // frame 1 sits at 1.376 and must be about 11, where taking the nearest frame would give 8.
    for (int i : {0, 1, 2, 3, 500, 999}) {
        const double pos = i * step;
        EXPECT_NEAR(out[2 * i], 8 * pos, 1) << i;
        EXPECT_NEAR(out[2 * i + 1], -8 * pos, 1) << i;
    }
    EXPECT_EQ(g_msu1.consumed, 1376u) << "1000 frames at 1.3764 source frames each";
    EXPECT_NEAR(g_msu1.fraction, 1000 * step - 1376, 1e-9);
    const std::vector<i16> next = mix(1);
    EXPECT_NEAR(next[0], 8 * 1000 * step, 1) << "carried frames join the blocks seamlessly";

    rt_set_output_rate(44100);
    play(1);
    // 0x80 is 128, so 8 becomes 8 * 128 / 255 = 4 and 16 becomes 8.
    msu1_write(0x2006, 0x80);
    EXPECT_EQ(mix(3), (std::vector<i16>{0, 0, 4, -4, 8, -8})) << "volume x s / 255";
    msu1_write(0x2006, 0);
    const u64 before = g_msu1.consumed;
    EXPECT_EQ(mix(10, 7), std::vector<i16>(20, 7)) << "volume 0 adds nothing";
    EXPECT_EQ(g_msu1.consumed, before + 10) << "and the track still moves on";

    write_track(base() + "-2.pcm", {{30000, -30000}, {30000, -30000}});
    msu1_write(0x2006, 0xFF);
    play(2);
    // 30000 + 10000 is over the 16-bit range and is held at 32767, while -30000 + 10000 fits. The
    // second play starts the track over and checks the lower limit the same way.
    EXPECT_EQ(mix(2, 10000), (std::vector<i16>{32767, -20000, 32767, -20000}));
    play(2);
    EXPECT_EQ(mix(1, -10000), (std::vector<i16>{20000, -32768}));
}

TEST_F(Msu1, PathResolver) {
    struct Answer {
        u8 result;
        std::string path;
        bool fill_without_nul;
    };
    // Static, so that the lambda can read it without a capture; a lambda with captures would not
    // convert to a plain function pointer.
    static Answer answer;
    auto resolver = [](void*, const char*, u16, char* out, u32 size) -> u8 {
        if (answer.fill_without_nul)
            std::memset(out, 'x', size);
        else
            std::snprintf(out, size, "%s", answer.path.c_str());
        return answer.result;
    };
    write_track(dir.file("elsewhere.pcm"), ramp(2));
    msu1_set_path_resolver(resolver, nullptr);
    // Only the first answer leads to a track. There is no game-1.pcm under the base, so a refused,
    // empty or unterminated answer must end as missing.
    const Answer cases[] = {
        {1, dir.file("elsewhere.pcm"), false},
        {0, dir.file("elsewhere.pcm"), false},
        {1, "", false},
        {1, "", true},
    };
    for (const Answer& a : cases) {
        answer = a;
        play(1);
        EXPECT_EQ(bool(g_msu1.missing), &a != &cases[0]) << a.path << int(a.result);
    }
    // TearDown does not clear the resolver, so the test does it here.
    msu1_set_path_resolver(nullptr, nullptr);
}

class Msu1Saves : public Msu1 {
  protected:
    TestMachine tm{CHIP_LOROM, patterned_rom(0x8000)};

    // The first call, with no buffer, only asks for the size; the second fills a buffer of exactly
    // that size.
    std::vector<u8> save() {
        std::vector<u8> state(rt_save_state(nullptr, 0));
        EXPECT_EQ(rt_save_state(state.data(), state.size()), state.size());
        return state;
    }
};

TEST_F(Msu1Saves, ALoadResumesTheTrackPositionAndDataPointer) {
    write_track(base() + "-3.pcm", ramp(4000), 100);
    // Its samples start at 16000, so music from this track cannot pass for the early part of track
    // 3.
    write_track(base() + "-4.pcm", ramp(50, 2000));
    std::string data(64, '\0');
    for (int i = 0; i < 64; ++i)
        data[size_t(i)] = char(i);
    write_file(base() + ".msu", data);
    rt_set_output_rate(32040);
    play(3, 0x03);
    msu1_write(0x2006, 0xC0);
    // 733 frames at 1.3764 end near source frame 1008.9, so the state has to keep the fraction as
    // well as the whole position.
    mix(733);
    for (int i = 0; i < 5; ++i)
        msu1_read(0x2001);
    const std::vector<u8> state = save();
    // Mixed after the save, this is what the device plays next. The load below must bring back the
    // same samples, and data byte 5 after the five reads.
    const std::vector<i16> expected = mix(512);
    const u8 next_data = msu1_read(0x2001);

    // Changes track, control, volume and data position, so that a field the load left out would
    // show.
    play(4, 0x00);
    msu1_write(0x2006, 0x10);
    msu1_read(0x2001);
    ASSERT_TRUE(rt_load_state(state.data(), state.size()));
    EXPECT_EQ(g_msu1.track_number, 3);
    EXPECT_EQ(msu1_read(0x2000), 0x01 | 0x10 | 0x20);
    EXPECT_EQ(g_msu1.volume, 0xC0);
    EXPECT_EQ(mix(512), expected) << "the same music from the same place";
    EXPECT_EQ(msu1_read(0x2001), next_data);

    // A damaged block refuses the whole state before anything is loaded.
    std::vector<u8> bad = state;
    // Counted back from the end of the state, so a change in the size of the block or of what
    // follows it moves this offset.
    const size_t block = bad.size() - 12 - 82;
    bad[block] = 9; // unknown block format
    // A mark set after the save; it must outlive the refused load.
    g_ram[0x40] = 0x5A;
    EXPECT_FALSE(rt_load_state(bad.data(), bad.size()));
    EXPECT_EQ(g_ram[0x40], 0x5A);
    EXPECT_EQ(g_msu1.track_number, 3);
    // A state of a session without the device leaves it untouched-new.
    init_with(nullptr);
    // Saved with the device off. Loading it into a session that has the device must stop track 3
    // rather than let it play on.
    const std::vector<u8> plain = save();
    init_with(base().c_str());
    play(3);
    ASSERT_TRUE(rt_load_state(plain.data(), plain.size()));
    EXPECT_FALSE(g_msu1.playing);
    EXPECT_EQ(msu1_read(0x2000), 0x01);
    EXPECT_EQ(msu1_read(0x2001), 0) << "data from the start";

    init_with(nullptr);
    EXPECT_TRUE(rt_load_state(state.data(), state.size())) << "a session without it skips it";
}

TEST_F(Msu1Saves, RunAheadFramesNeverTouchTheHeardTrack) {
    write_track(base() + "-3.pcm", ramp(4000));
    write_track(base() + "-4.pcm", ramp(50, 2000), 0);
    play(3, 0x01);
    mix(100);
    std::vector<u8> snapshot(rt_snapshot_size());
    const u64 size = rt_snapshot_save(snapshot.data(), snapshot.size());
    ASSERT_GT(size, 0u);

    // Kept only to compare: the same pointer later means the heard file was neither closed nor
    // replaced.
    std::FILE* heard = g_msu1.track;
    rt_set_hidden_frame(true);
    // During a hidden frame register writes show in the status reads, while g_msu1 goes on
    // describing the heard track, as the checks below on track 3 and volume 255 confirm.
    play(4, 0x03);
    msu1_write(0x2006, 0x20);
    EXPECT_EQ(msu1_read(0x2000), 0x01 | 0x10 | 0x20) << "the frame sees its own writes";
    const std::vector<u8> hidden_state = save(); // as the frame sees it
    play(77, 0x01);
    EXPECT_EQ(msu1_read(0x2000), 0x01 | 0x08);
    EXPECT_EQ(g_msu1.track, heard) << "no file was opened for the hidden frame";
    EXPECT_EQ(g_msu1.track_number, 3);
    EXPECT_EQ(g_msu1.volume, 255);
    rt_set_hidden_frame(false);
    // At equal rates 100 + 40 gives the 140 frames consumed. The snapshot was taken at 100, so a
    // restore that rewound the music would next play 800 instead of 1120.
    mix(40); // the audio thread plays on meanwhile

    EXPECT_EQ(g_msu1.consumed, 140u);
    ASSERT_TRUE(rt_snapshot_restore(snapshot.data(), size));
    EXPECT_EQ(g_msu1.track, heard);
    // The repeat bit and the missing bit from the hidden frame are gone after the rollback.
    EXPECT_EQ(msu1_read(0x2000), 0x01 | 0x10);
    EXPECT_EQ(mix(1), (std::vector<i16>{8 * 140, -8 * 140}))
        << "a rollback does not replay what was heard";

    // Unlike the rollback, loading a full state does switch the heard track. Frame 2000 holds
    // 16000, and at volume 0x20 that is 16000 * 32 / 255 = 2007 after truncation.
    ASSERT_TRUE(rt_load_state(hidden_state.data(), hidden_state.size()));
    EXPECT_EQ(g_msu1.track_number, 4);
    EXPECT_EQ(msu1_read(0x2000), 0x01 | 0x10 | 0x20);
    EXPECT_EQ(mix(1), (std::vector<i16>{8 * 2000 * 0x20 / 255, -8 * 2000 * 0x20 / 255}))
        << "the track the frame opened, from its first sample";
}

} // namespace
