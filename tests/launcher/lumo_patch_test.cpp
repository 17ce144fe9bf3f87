/*
 * Checks applying IPS, IPS32 and BPS patches, publishing a patched game into the cache, and
 * writing the MSU-1 variant of a game. Patches are put together in memory by the IpsWriter and
 * BpsWriter helpers. The first test hands them straight to lumo_patch_apply, while the prepare
 * tests go through files and a model whose game has to verify first. A refusal must leave the
 * cache empty and the original game as the effective path, so those tests look at the folder and
 * the model's paths as well as the returned value.
 */
#include "launcher/lumo_patch.h"

#include "launcher/lumo_game.h"
#include "launcher/lumo_model.h"
#include "patch_writer.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

namespace fs = std::filesystem;

namespace {
// Eight bytes at offsets 0 to 7, so an IPS record that reaches past them has to grow the output.
const Bytes kSource = bytes_of("ABCDEFGH");

// Copies the result into out and frees the buffer, which the caller of lumo_patch_apply owns. On
// failure out keeps its old content.
bool apply(const Bytes& source, const Bytes& patch, Bytes* out) {
    uint8_t* result = nullptr;
    size_t length = 0;
    if (!lumo_patch_apply(source.data(), source.size(), patch.data(), patch.size(), &result,
                          &length))
        return false;
    out->assign(result, result + length);
    std::free(result);
    return true;
}

uint32_t crc(const Bytes& b) { return crc32_compute(b.data(), b.size()); }

std::string sha1_text(const Bytes& b) {
    uint8_t digest[20];
    // Twenty digest bytes make 40 hex digits, plus one byte for the terminator.
    char text[41];
    lumo_sha1(b.data(), b.size(), digest);
    lumo_hex20(digest, text);
    return text;
}

// A verified game in a scratch folder, with the patch feature and a cache folder.
struct PatchFixture {
    TempDir dir;
    Bytes game = Bytes(2048, 0x11);
    LumoHostDesc desc{};
    std::unique_ptr<LumoModel> model = std::make_unique<LumoModel>();
    // The desc points into this string, so it must not be changed after the constructor, nor the
    // fixture copied or moved.
    std::string cache;
    std::string game_path;

    explicit PatchFixture(const std::string& game_name = "game.sfc") {
        // The step of 7 runs through all 256 byte values before it repeats, so a misplaced copy
        // shows up. Byte 5, for instance, is 35.
        for (size_t i = 0; i < game.size(); ++i)
            game[i] = static_cast<uint8_t>(i * 7);
        game_path = dir.file(game_name);
        // A game name may contain a folder, as roms.v2/Game does below.
        fs::create_directories(fs::path(game_path).parent_path());
        write_file(game_path, game);
        cache = dir.file("cache");
        fs::create_directories(cache);
        desc.system_name = "SUPER NINTENDO";
        desc.has_rom_patch = 1;
        desc.patch_cache_dir = cache.c_str();
        desc.has_expected_crc32 = 1;
        // The expected checksum is taken from the game itself, so it verifies unless a test
        // changes the desc and runs init again.
        desc.expected_crc32 = crc(game);
        lumo_model_init(model.get(), nullptr, &desc, game_path.c_str());
    }
    // Writes the patch, selects it and prepares it, as a user would. The file is named .bps for
    // IPS patches too, so those cases also show that the format is read from the content.
    bool prepare_with(const Bytes& patch) {
        write_file(dir.file("fix.bps"), patch);
        lumo_patch_set_file(model.get(), dir.file("fix.bps").c_str());
        return lumo_patch_prepare(model.get());
    }
    // Counts whatever lies in the folder, so a leftover temporary file raises the number too.
    size_t cache_entries() const {
        return static_cast<size_t>(std::distance(fs::directory_iterator(cache), {}));
    }
};
} // namespace

TEST(LumoPatchApply, AcceptedPatchesGiveTheirTargets) {
    const Bytes target_all = bytes_of("ABCDxyzxyzxyzEFGH");
    BpsWriter all; // all four actions; the TargetCopy overlaps what it writes
    // Four source bytes give ABCD and xyz fills offsets 4 to 6. The copy of 6 from offset 4 then
    // has only 3 bytes ready and must read the ones it is writing, which repeats xyz twice. Only a
    // copy byte by byte gives this result. EFGH brings the length to 17.
    all.source_read(4).target_read("xyz").target_copy(6, 4).source_copy(4, 4);
    struct Case {
        const char* what;
        Bytes patch;
        std::string expected;
    };
    const Case cases[] = {
        {"IPS with EOF", IpsWriter().record(2, "xy").end(), "ABxyEFGH"},
        {"IPS without EOF", IpsWriter().record(2, "xy").out, "ABxyEFGH"},
        {"bytes after EOF are ignored", [] { Bytes p = IpsWriter().record(0, "Z").end(); p.push_back(9); return p; }(), "ZBCDEFGH"},
        {"an RLE run", IpsWriter().run(1, 3, 'z').end(), "AzzzEFGH"},
        {"growth fills the gap with zeros", IpsWriter().record(10, "!").end(),
         std::string("ABCDEFGH\0\0!", 11)},
        {"IPS32 with EEOF", IpsWriter(true).record(7, "QR").end(), "ABCDEFGQR"},
        {"BPS with every action", all.finish(kSource, target_all), "ABCDxyzxyzxyzEFGH"},
        {"BPS run of one byte", BpsWriter().target_read("q").target_copy(5, 0).finish(kSource, bytes_of("qqqqqq")), "qqqqqq"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The comparison uses full lengths, so zero bytes inside a result count.
        Bytes out;
        ASSERT_TRUE(apply(kSource, c.patch, &out));
        EXPECT_EQ(std::string(out.begin(), out.end()), c.expected);
    }
    // An empty source grows from nothing.
    Bytes out;
    // The record starts at 3, so the three bytes before it have no source and come out as zeros.
    ASSERT_TRUE(apply({}, IpsWriter().record(3, "ab").end(), &out));
    EXPECT_EQ(std::string(out.begin(), out.end()), std::string("\0\0\0ab", 5));
}

TEST(LumoPatchPrepare, RefusedPatchesLeaveNothingBehind) {
    const Bytes target = bytes_of("0123");
    // Writes a footer with a target size and checksum of the case's choosing, so a patch can be
    // sound but for the value it declares.
    auto bps = [](const Bytes& source, const BpsWriter& w, uint64_t size, uint32_t crc_value) {
        return w.finish(source, size, crc_value);
    };
    // The patch is made from the game because a BPS carries its source's size and checksum, and
    // the game exists only once the fixture is built. Some of the lambdas capture locals, hence
    // std::function.
    struct Case {
        const char* what;
        std::function<Bytes(const Bytes& game)> patch;
    };
    // The limits are hit closely. A BPS takes at least 19 bytes, 4 of magic, three one-byte
    // numbers and 12 of checksums, so 18 is one short. Offset 0xFFFFFFF0 plus 32 passes 4 GiB by
    // 16 and would wrap in 32 bits. Offset 0x20000000 is exactly 512 MiB, so a run of one byte
    // there ends one byte too far.
    const Case cases[] = {
        {"an 18-byte BPS1", [](const Bytes&) { Bytes p(18, 0); std::copy_n("BPS1", 4, p.begin()); return p; }},
        {"a wrong patch CRC",
         [&](const Bytes& g) { Bytes p = BpsWriter().target_read("0123").finish(g, target); p.back() ^= 1; return p; }},
        {"a wrong source CRC", [&](const Bytes&) { return BpsWriter().target_read("0123").finish(bytes_of("other"), target); }},
        {"a wrong target CRC", [&](const Bytes& g) { return bps(g, BpsWriter().target_read("0123"), 4, 0x1234); }},
        {"a number that overflows 64 bits",
         [&](const Bytes& g) {
             Bytes p = BpsWriter().target_read("0123").finish(g, target);
             Bytes bad = bytes_of("BPS1");
             // A BPS number holds 7 bits per byte and ends at a byte with the high bit set. Ten
             // bytes without it already make 70 bits, more than 64 can hold.
             bad.insert(bad.end(), 10, 0x7f); // ten bytes without an end bit
             bad.insert(bad.end(), p.begin() + 4, p.end());
             // The patch checksum has to match again, or the refusal would come from that and say
             // nothing about the number.
             BpsWriter::reseal(bad);
             return bad;
         }},
        {"an action longer than the target left",
         [&](const Bytes& g) { return BpsWriter().target_read("012345").finish(g, target.size(), crc(target)); }},
        {"a SourceCopy before 0", [&](const Bytes& g) { return BpsWriter().source_copy(4, -1).finish(g, target); }},
        {"a SourceCopy past the source",
         [&](const Bytes& g) { return BpsWriter().source_copy(4, static_cast<int64_t>(g.size()) - 2).finish(g, target); }},
        {"a TargetCopy at the write position",
         [&](const Bytes& g) { return BpsWriter().target_read("01").target_copy(2, 2).finish(g, target); }},
        {"a TargetCopy with nothing written", [&](const Bytes& g) { return BpsWriter().target_copy(4, 0).finish(g, target); }},
        {"actions ending before the footer",
         [&](const Bytes& g) { return BpsWriter().target_read("0123").raw({0x80}).finish(g, target); }},
        {"a TargetRead running into the footer",
         [&](const Bytes& g) {
             BpsWriter w;
             // BPS stores the length less one above a two-bit action, and 1 is TargetRead, so this
             // is 29. Reading 8 bytes where 4 are left would take the checksums for data.
             BpsWriter::number(w.body, (8 - 1) << 2 | 1); // eight bytes, four given
             w.raw(bytes_of("0123"));
             return w.finish(g, 8, crc(target));
         }},
        {"metadata running into the footer",
         [&](const Bytes& g) { return BpsWriter().target_read("0123").finish(g, 4, crc(target), 1000, "meta"); }},
        {"a BPS declaring a 1 TiB target",
         [&](const Bytes& g) { return BpsWriter().target_read("0123").finish(g, 1ull << 40, crc(target)); }},
        {"a truncated IPS record", [](const Bytes&) { Bytes p = IpsWriter().record(1, "abcd").out; p.pop_back(); return p; }},
        {"a truncated IPS run", [](const Bytes&) { Bytes p = IpsWriter().run(1, 9, 1).out; p.pop_back(); return p; }},
        {"an IPS32 offset plus size past 4 GiB", [](const Bytes&) { return IpsWriter(true).record(0xFFFFFFF0u, std::string(32, 'x')).end(); }},
        {"an IPS32 run near 4 GiB", [](const Bytes&) { return IpsWriter(true).run(0xFFFF0000u, 0xFFFF, 7).end(); }},
        {"an IPS growing past 512 MiB", [](const Bytes&) { return IpsWriter(true).run(0x20000000u, 1, 7).end(); }},
        {"not a patch at all", [](const Bytes&) { return bytes_of("HELLO, WORLD"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PatchFixture f;
        // Checked first, because an unverified game would be refused whatever the patch holds.
        ASSERT_TRUE(lumo_game_verified(f.model.get()));
        EXPECT_FALSE(f.prepare_with(c.patch(f.game)));
        EXPECT_STREQ(f.model->patch_status,
                     "Patch rejected: wrong source, invalid data, or checksum failure.");
        // The output must be refused before it gets a place in the cache, under a temporary name
        // or a final one.
        EXPECT_EQ(f.cache_entries(), 0u);
        EXPECT_STREQ(f.model->patched_path, "");
        EXPECT_STREQ(lumo_effective_game_path(f.model.get()), f.game_path.c_str());
    }
}

TEST(LumoPatchPrepare, PublishesTheCacheByItsHashes) {
    PatchFixture f;
    Bytes target = f.game;
    target[5] = 0xEE;
    const Bytes patch = IpsWriter().record(5, "\xEE").end();
    ASSERT_TRUE(f.prepare_with(patch));
    // The name joins the hashes of the source and of the patch with the game's extension, so
    // another game or another patch gets a file of its own.
    const std::string name =
        f.cache + "/" + f.model->game_sha1 + "-" + sha1_text(patch) + ".sfc";
    EXPECT_STREQ(f.model->patched_path, name.c_str());
    EXPECT_EQ(read_bytes(name), target);
    EXPECT_EQ(f.cache_entries(), 1u) << "no .tmp or .bak is left";
    EXPECT_STREQ(f.model->patch_status, "Patch prepared and checksum-verified.");
    // The recorded hash is that of the patched result, while the file name carries the hash of the
    // patch.
    EXPECT_EQ(f.model->settings.patch_result_sha1, sha1_text(target));
    char crc_text[9];
    // Eight digits with leading zeros plus the terminator fill the 9 bytes.
    std::snprintf(crc_text, sizeof crc_text, "%08x", crc(target));
    EXPECT_STREQ(f.model->settings.patch_result_crc32, crc_text);
    EXPECT_STREQ(f.model->settings.patch_source_path, f.game_path.c_str());
    EXPECT_STREQ(lumo_effective_game_path(f.model.get()), name.c_str());

    // A second PLAY writes the same file again over the old one.
    write_file(name, std::string("stale"));
    ASSERT_TRUE(lumo_patch_prepare(f.model.get()));
    // The stale text is gone, so an existing cache file is not taken as valid just because its
    // name fits.
    EXPECT_EQ(read_bytes(name), target);
    EXPECT_EQ(f.cache_entries(), 1u);

    // Switched off, the game runs unpatched.
    lumo_patch_toggle(f.model.get());
    // With the patch off there is nothing to prepare and that counts as success. The earlier path
    // and hash are cleared, so the patched file is no longer used.
    EXPECT_TRUE(lumo_patch_prepare(f.model.get()));
    EXPECT_STREQ(f.model->patched_path, "");
    EXPECT_STREQ(f.model->settings.patch_result_sha1, "");
}

TEST(LumoPatchPrepare, CacheNamesAndRefusals) {
    const Bytes patch = IpsWriter().record(0, "Z").end();
    struct Case {
        const char* game_name;
        const char* extension;
    };
    // The cache file takes over the game's extension up to 12 characters, dot included, and falls
    // back to .rom when it is longer or absent.
    const Case cases[] = {
        {"roms.v2/Game", ".rom"},              // only a dot in the file name counts
        {"Game.superlongext", ".rom"},         // 13 characters with the dot
        {"Game.abcdefghijk", ".abcdefghijk"},  // 12 with the dot
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.game_name);
        PatchFixture f(c.game_name);
        ASSERT_TRUE(f.prepare_with(patch));
        const std::string name = f.model->patched_path;
        EXPECT_EQ(name.substr(name.size() - std::strlen(c.extension)), c.extension);
    }
    {
        PatchFixture f;
        f.desc.patch_expected_sha1 = "0000000000000000000000000000000000000000";
        // The constructor has already run init, so a change to the desc takes effect only through
        // another one.
        lumo_model_init(f.model.get(), nullptr, &f.desc, f.game_path.c_str());
        EXPECT_FALSE(f.prepare_with(patch));
        EXPECT_STREQ(f.model->patch_status, "This executable was built for a different patch release.");
        EXPECT_EQ(f.cache_entries(), 0u);
    }
    {
        PatchFixture f;
        // Flipping one bit is enough to make the game's checksum differ from the expected one.
        f.desc.expected_crc32 ^= 1; // the game no longer verifies
        lumo_model_init(f.model.get(), nullptr, &f.desc, f.game_path.c_str());
        EXPECT_FALSE(f.prepare_with(patch));
        EXPECT_STREQ(f.model->patch_status, "The source ROM must verify before applying a patch.");
    }
    {
        PatchFixture f;
        // Selecting a missing file raises no error here; the message comes when prepare tries to
        // read it.
        lumo_patch_set_file(f.model.get(), f.dir.file("missing.ips").c_str());
        EXPECT_FALSE(lumo_patch_prepare(f.model.get()));
        EXPECT_STREQ(f.model->patch_status, "Could not read the source ROM or patch file.");
        lumo_patch_clear(f.model.get());
        // With no patch selected the switch stays off and the status tells the user why.
        lumo_patch_toggle(f.model.get());
        EXPECT_EQ(f.model->settings.patch_enabled, 0);
        EXPECT_STREQ(f.model->patch_status, "Select a patch file first.");
    }
}

TEST(LumoMsu1Patch, WritesTheVariantOnceOrNothing) {
    TempDir dir;
    const Bytes game(1024, 0x42);
    const std::string game_path = dir.file("Game.sfc");
    write_file(game_path, game);
    const std::string ips = dir.file("msu1.ips");
    LumoHostDesc desc{};
    desc.system_name = "SUPER NINTENDO";
    desc.msu1_supported = 1;
    desc.msu1_patch_path = ips.c_str();
    desc.has_expected_crc32 = 1;
    desc.expected_crc32 = crc(game);
    auto model = std::make_unique<LumoModel>();

    // The record announces 9 bytes at offset 1 but brings 2. The length of 12 is given because the
    // text contains zero bytes, where a plain C string would end.
    write_file(ips, std::string("PATCH\x00\x00\x01\x00\x09xy", 12)); // record cut short
    lumo_model_init(model.get(), nullptr, &desc, game_path.c_str());
    ASSERT_TRUE(model->msu1_patch_offered);
    testing::internal::CaptureStderr();
    lumo_msu1_patch_rom(model.get());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "launcher: IPS patch failed (" + ips + ")\n");
    // A failed patch leaves no variant behind, not even a partial one.
    EXPECT_FALSE(fs::exists(dir.file("Game.msu1.sfc")));

    // The same model tries again with a good patch, so the failure before must not have withdrawn
    // the offer.
    write_file(ips, IpsWriter().record(0, "MSU").end());
    testing::internal::CaptureStderr();
    lumo_msu1_patch_rom(model.get());
    testing::internal::GetCapturedStderr();
    const Bytes written = read_bytes(dir.file("Game.msu1.sfc"));
    // The record replaces the first 3 bytes in place, so the size stays at 1024.
    ASSERT_EQ(written.size(), game.size());
    EXPECT_EQ(std::string(written.begin(), written.begin() + 3), "MSU");
    // The model now points at the variant beside the original, and the offer is withdrawn so that
    // the patch is not applied a second time.
    EXPECT_STREQ(model->game_path, dir.file("Game.msu1.sfc").c_str());
    EXPECT_TRUE(model->msu1_patch_done);
    EXPECT_FALSE(model->msu1_patch_offered);
}
