/*
 * Runs mods_install_archive on fixture archives and on archives built in memory, then looks at the
 * disk to see what it did. Accepted archives must unpack to the expected files; refused ones must
 * give an exact message and leave the tree as it was. Most broken archives come from
 * with_manifest, which builds a valid archive and lets the caller spoil a detail of it. Each case
 * gets its own ModsRoot, so one install cannot affect the next.
 */
#include "mods/installer.h"

#include "mods_root.h"
#include "zip_builder.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace fs = std::filesystem;

namespace {

// Joins each regular file's path with its contents, so two listings are equal only if nothing was
// added, removed or altered.
std::set<std::string> listing(const fs::path& folder) {
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        out.insert(e.path().string() + (e.is_regular_file() ? ":" + read_file(e.path()) : ""));
    return out;
}

std::string manifest_of(const std::string& id = "fixture.pack", const std::string& v = "1.0") {
    return package_manifest(id, v);
}

void save(const fs::path& path, const std::vector<uint8_t>& bytes) {
    write_file(path.string(), bytes);
}

TEST(ModInstaller, ArchivesMadeByZipfileInstallByteForByte) {
    const fs::path fixtures = ORRIN_MOD_ARCHIVE_DIR;
    const std::pair<const char*, const char*> archives[] = {
        {"stored", "1.0.0"},  {"deflate0", "2.0"}, {"deflate1", "2.1"},
        {"deflate6", "2.6"},  {"deflate9", "2.9"}, {"descriptors", "3.0"}};
    for (const auto& [name, version] : archives) {
        ModsRoot root;
        std::string id, got_version, error;
        ASSERT_TRUE(mods_install_archive(root.path(), fixtures / (std::string(name) + ".snesmod"),
                                         &id, &got_version, &error, false))
            << name << ": " << error;
        EXPECT_EQ(id, "fixture.pack");
        EXPECT_EQ(got_version, version);
        const fs::path installed = root.path() / "packages" / id / got_version;
        const fs::path source = fixtures / "src" / name;
        size_t files = 0;
        for (const auto& e : fs::recursive_directory_iterator(source)) {
            // Maps each source path to the same place under the installed version folder, so a
            // missing or misplaced file shows up at its twin.
            const fs::path twin = installed / fs::relative(e.path(), source);
            if (e.is_directory()) {
                EXPECT_TRUE(fs::is_directory(twin)) << twin;
                continue;
            }
            ++files;
            EXPECT_EQ(read_file(twin.string()), read_file(e.path().string())) << twin;
        }
        // Without the count, an empty source folder would pass with nothing compared.
        EXPECT_EQ(files, 6u) << name;
        // rfind with position 0 can match only at the start, so it returns 0 exactly when the name
        // begins with the prefix.
        for (const auto& e : fs::directory_iterator(root.path()))
            EXPECT_NE(e.path().filename().string().rfind(".staging-", 0), 0u) << e.path();
    }
}

struct Refusal {
    const char* what;
    std::string file_name;
    // A builder, not bytes, so each archive is made only when its row runs.
    std::function<std::vector<uint8_t>()> archive;
    std::string message;
};

// Callers rely on the member order: 0 is manifest.toml, 1 is readme.txt, and whatever `more` adds
// starts at 2. `tamper` runs once all members are in but before finish, so it can falsify recorded
// sizes, offsets, flags or checksums while the data itself is already written.
std::vector<uint8_t> with_manifest(const std::function<void(ZipBuilder&)>& more,
                                   const std::function<void(ZipBuilder&)>& tamper = {},
                                   size_t comment = 0) {
    ZipBuilder z;
    z.add("manifest.toml", manifest_of());
    z.add("readme.txt", "hello there");
    if (more) more(z);
    if (tamper) tamper(z);
    return z.finish(comment);
}

// Lowest byte first, as ZIP stores its numbers.
void patch32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Where the end record's fields sit in a finished archive without a comment.
size_t end_record(const std::vector<uint8_t>& b) { return b.size() - 22; }

TEST(ModInstaller, RefusedArchivesLeaveNothingBehind) {
    const std::string long_name(513, 'n');
    auto unsafe = [](const std::string& name) {
        // Copies the name, since the builder runs after this call has returned.
        return [name] { return with_manifest([&](ZipBuilder& z) { z.add(name, "x"); }); };
    };
    const Refusal rows[] = {
        {"upper-case extension", "a.SNESMOD", [] { return with_manifest({}); },
         "SNES mod archives must use the .snesmod extension"},
        {"21 bytes", "a.snesmod", [] { return std::vector<uint8_t>(21, 0); }, "not a ZIP archive"},
        {"empty end record", "a.snesmod", [] { return ZipBuilder{}.finish(); },
         "archive has no root manifest.toml"},
        {"end record too far back", "a.snesmod", [] { return with_manifest({}, {}, 65536); },
         "ZIP end record is missing"},
        {"manifest in a top folder", "a.snesmod",
         [] {
             // Built without with_manifest, which would put a manifest at the root.
             ZipBuilder z;
             z.add("top/manifest.toml", manifest_of());
             return z.finish();
         },
         "archive has no root manifest.toml"},
        {"leading slash", "a.snesmod", unsafe("/a"), "unsafe ZIP path: /a"},
        {"leading backslash", "a.snesmod", unsafe("\\a"), "unsafe ZIP path: /a"},
        {"backslashes climb out", "a.snesmod", unsafe("x\\..\\..\\y\\"),
         "unsafe ZIP path: x/../../y/"},
        {"drive letter", "a.snesmod", unsafe("C:a"), "unsafe ZIP path: C:a"},
        {"climbs out", "a.snesmod", unsafe("../a"), "unsafe ZIP path: ../a"},
        {"climbs out inside", "a.snesmod", unsafe("a/../../b"), "unsafe ZIP path: a/../../b"},
        {"zip-slip", "a.snesmod", unsafe("../../evil"), "unsafe ZIP path: ../../evil"},
        {"folder itself", "a.snesmod", unsafe("a/.."), "unsafe ZIP path: a/.."},
        {"513-byte name", "a.snesmod", unsafe(long_name), "unsafe ZIP path: " + long_name},
        {"sizes over the limit", "a.snesmod",
         [] {
             return with_manifest({}, [](ZipBuilder& z) {
                 // The two sizes add up to 0x10000001, one over 0x10000000, while each alone is
                 // about half of that, so the running total has to be what is checked.
                 z.members[0].size = 0x08000000 - 0;
                 z.members[1].size = 0x08000001 - 0;
             });
         },
         "expanded archive exceeds the size limit"},
        {"4097 entries", "a.snesmod",
         [] {
             return with_manifest([](ZipBuilder& z) {
                 // With the two members already there, 4095 more make 4097.
                 for (int i = 0; i < 4095; ++i) z.add("f" + std::to_string(i), "");
             });
         },
         "ZIP central directory is invalid"},
        {"directory past the end", "a.snesmod",
         [] {
             std::vector<uint8_t> b = with_manifest({});
             // Field 12 of the end record is the size of the central directory, which really takes
             // (46 + 13) + (46 + 10) = 115 bytes.
             patch32(b, end_record(b) + 12, 1000);
             return b;
         },
         "ZIP central directory is invalid"},
        {"directory offset wraps in 32 bits", "a.snesmod",
         [] {
             std::vector<uint8_t> b = with_manifest({});
             // Field 16 is where the directory starts. In 32 bits, 0xFFFFFFF0 plus its 115 bytes
             // would wrap to 99 and look in range, so the sum needs a wider type or a subtraction.
             patch32(b, end_record(b) + 16, 0xFFFFFFF0);
             return b;
         },
         "ZIP central directory is invalid"},
        {"local offset wraps in 32 bits", "a.snesmod",
         [] { return with_manifest({}, [](ZipBuilder& z) { z.members[1].offset = 0xFFFFFFF0; }); },
         "ZIP local entry is invalid"},
        {"compressed size wraps in 32 bits", "a.snesmod",
         [] {
             // The same wrap, this time in the payload's start plus its length.
             return with_manifest({}, [](ZipBuilder& z) { z.members[1].compressed = 0xFFFFFFF0; });
         },
         "ZIP entry payload is invalid"},
        {"encrypted", "a.snesmod",
         [] { return with_manifest({}, [](ZipBuilder& z) { z.members[1].flags = 1; }); },
         "encrypted ZIP entries are not supported"},
        {"encrypted before method", "a.snesmod",
         [] {
             return with_manifest({}, [](ZipBuilder& z) {
                 // Both problems are present, and the expected message fixes the order: encryption
                 // is reported ahead of the method.
                 z.members[1].flags = 1;
                 z.members[1].method = 12;
             });
         },
         "encrypted ZIP entries are not supported"},
        {"method 12", "a.snesmod",
         [] { return with_manifest({}, [](ZipBuilder& z) { z.members[1].method = 12; }); },
         "ZIP compression method is not supported"},
        {"stored size mismatch", "a.snesmod",
         [] { return with_manifest({}, [](ZipBuilder& z) { z.members[1].size += 1; }); },
         "stored ZIP entry has inconsistent size"},
        {"flipped data byte", "a.snesmod",
         [] {
             return with_manifest({}, [](ZipBuilder& z) {
                 // Skips the 30-byte local header and the 10 letters of readme.txt, then turns the
                 // first 'l' of "hello there" into 'm'. All sizes still agree, so only the
                 // checksum can tell.
                 z.bytes[z.members[1].offset + 30 + 10 + 2] ^= 1;
             });
         },
         "ZIP entry checksum failed: readme.txt"},
        {"deflated entry with a wrong CRC", "a.snesmod",
         [] {
             // The data inflates as it should and only the recorded CRC is off; member 2 is the
             // one added here.
             return with_manifest([](ZipBuilder& z) { z.add("big.txt", std::string(5000, 'q'), true); },
                                  [](ZipBuilder& z) { z.members[2].crc ^= 1; });
         },
         "ZIP entry checksum failed: big.txt"},
        {"deflated stream cut", "a.snesmod",
         [] {
             // Shortening the recorded size by 2 hides the end of the stream from the decoder.
             return with_manifest([](ZipBuilder& z) { z.add("big.txt", std::string(5000, 'q'), true); },
                                  [](ZipBuilder& z) { z.members[2].compressed -= 2; });
         },
         "cannot inflate ZIP entry: big.txt"},
        {"truncated local header", "a.snesmod",
         [] {
             ZipBuilder z;
             z.add("manifest.toml", manifest_of());
             z.add("readme.txt", "hello");
             std::vector<uint8_t> b = z.finish();
             // The second member's local header starts 20 bytes before the end.
             const size_t dir = b.size() - 22 - (46 + 13) - (46 + 10);
             // Steps over the first directory record, 46 bytes plus the 13 of manifest.toml, and
             // overwrites field 42 of the second, its local header offset. A local header takes 30
             // bytes, so the 20 left are too few.
             patch32(b, dir + 46 + 13 + 42, uint32_t(b.size() - 20));
             return b;
         },
         "ZIP local entry is invalid"},
        {"payload past the end", "a.snesmod",
         [] {
             return with_manifest({}, [](ZipBuilder& z) {
                 // Both sizes change together; if they differed, the stored-size check could
                 // answer in place of the payload check.
                 z.members[1].compressed = 100000;
                 z.members[1].size = 100000;
             });
         },
         "ZIP entry payload is invalid"},
        {"version climbs out", "a.snesmod",
         [] {
             ZipBuilder z;
             // The version names a folder in the install path, so this one would lead out of the
             // package's own folder.
             z.add("manifest.toml", manifest_of("fixture.pack", "../../x"));
             return z.finish();
         },
         "invalid or unsupported manifest field 'version' on line 3"},
        {"engine id", "a.snesmod",
         [] {
             ZipBuilder z;
             // The manifest is otherwise well formed, so the id alone decides.
             z.add("manifest.toml", manifest_of("korvath.diagnostics.coverage", "1.0.0"));
             return z.finish();
         },
         "Coverage Capture is an engine-owned mod; it cannot be replaced by a package."},
        {"already installed", "a.snesmod", [] { return with_manifest({}); },
         "fixture.pack 1.0 is already installed"},
    };
    for (const Refusal& row : rows) {
        ModsRoot root;
        // One copy is already in place; refusals must leave it as it was.
        root.install("fixture.pack", "1.0", manifest_of());
        const fs::path archive = root.outside() / row.file_name;
        save(archive, row.archive());
        // Taken after the archive is saved, so the archive file must survive the refusal too.
        const std::set<std::string> before = listing(root.outside());
        std::string id, version, error;
        // Replacing is off, which the last row needs: the copy installed above has the same id and
        // version. Other rows name that package as well yet expect their own message, so faults in
        // the archive must be reported ahead of the existing copy.
        EXPECT_FALSE(mods_install_archive(root.path(), archive, &id, &version, &error, false))
            << row.what;
        EXPECT_EQ(error, row.message) << row.what;
        EXPECT_EQ(listing(root.outside()), before) << row.what;
    }
}

TEST(ModInstaller, AFailedExistenceQueryLeavesNoStagingFolder) {
    ModsRoot root;
    // A link loop in the destination's place: asking whether it exists fails outright.
    fs::create_directories(root.path() / "packages");
    // The target is relative to the link's own folder, so the link points at itself and following
    // it never ends.
    fs::create_symlink("fixture.pack", root.path() / "packages" / "fixture.pack");
    const fs::path archive = root.outside() / "a.snesmod";
    save(archive, with_manifest({}));
    std::string id, version, error;
    EXPECT_THROW(mods_install_archive(root.path(), archive, &id, &version, &error, false),
                 fs::filesystem_error);
    // The exception reaches the caller, so the staging folder must already be gone by the time it
    // arrives.
    for (const auto& e : fs::directory_iterator(root.path()))
        EXPECT_NE(e.path().filename().string().rfind(".staging-", 0), 0u) << e.path();
}

TEST(ModInstaller, EdgesThatInstall) {
    // The first name climbs but ends at b, still inside the package. The second archive has a
    // 65535-byte comment, the longest a 16-bit length field can give and one less than the refused
    // 65536.
    const std::function<std::vector<uint8_t>()> accepted[] = {
        [] { return with_manifest([](ZipBuilder& z) { z.add("a/../b", "inner climb stays"); }); },
        [] { return with_manifest({}, {}, 65535); },
    };
    for (const auto& make : accepted) {
        ModsRoot root;
        const fs::path archive = root.outside() / "ok.snesmod";
        save(archive, make());
        std::string id, version, error;
        EXPECT_TRUE(mods_install_archive(root.path(), archive, &id, &version, &error, false))
            << error;
    }
    ModsRoot root;
    const fs::path archive = root.outside() / "ok.snesmod";
    // A backslash counts as a separator, so this must land as b.txt in a folder a, not as a file
    // with a backslash in its name.
    save(archive, with_manifest([](ZipBuilder& z) { z.add("a\\b.txt", "backslash"); }));
    std::string id, version, error;
    ASSERT_TRUE(mods_install_archive(root.path(), archive, &id, &version, &error, false));
    EXPECT_EQ(read_file(root.file("packages/fixture.pack/1.0/a/b.txt")), "backslash");
    // Replacing is allowed when asked.
    save(archive, with_manifest([](ZipBuilder& z) { z.add("new.txt", "second"); }));
    ASSERT_TRUE(mods_install_archive(root.path(), archive, &id, &version, &error, true)) << error;
    EXPECT_EQ(read_file(root.file("packages/fixture.pack/1.0/new.txt")), "second");
    // Replacing swaps the whole version folder instead of merging: a file that only the first
    // archive had is gone.
    EXPECT_FALSE(fs::exists(root.file("packages/fixture.pack/1.0/a/b.txt")));
}

TEST(ModInstaller, ReadFileMessages) {
    ModsRoot root;
    // Starts non-empty, so reading the empty file has to clear it.
    std::vector<uint8_t> bytes{1};
    std::string error;
    EXPECT_FALSE(mods_read_file(root.file("absent"), bytes, &error));
    EXPECT_EQ(error, "cannot open " + root.file("absent"));
    write_file(root.file("empty"), "");
    EXPECT_TRUE(mods_read_file(root.file("empty"), bytes, &error));
    EXPECT_TRUE(bytes.empty());
    {
        std::FILE* f = std::fopen(root.file("huge").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fseek(f, 0x10000000, SEEK_SET); // one byte past the limit, sparse
        std::fputc(0, f);
        // Must come before the read: the byte may sit in the stdio buffer until then, and without
        // it the file would not have its full length of 0x10000001.
        std::fclose(f);
    }
    EXPECT_FALSE(mods_read_file(root.file("huge"), bytes, &error));
    EXPECT_EQ(error, "archive is too large");
}

} // namespace
