// The toolchain and setup-pack discovery: pack layouts, the search order, the cache roots,
// the build environment, installing (from a zip, skipped, downloaded with its digest
// checked), the update check's version comparison and the JSON string reader.
#include "host/toolchain.h"
#include "host/rebuild_fixture.h"
#include "support/env_snapshot.h"
#include "support/process_run.h"
#include "support/standin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {
void touch(const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    write_file(path, "#!/bin/sh\n");
    fs::permissions(path, fs::perms::owner_all);
}

// A pack with cmake and whichever of clang, clang++ and Python are asked for.
void make_pack(const std::string& dir, bool clang = true, bool python = true) {
    touch(dir + "/bin/cmake");
    if (clang) touch(dir + "/bin/clang");
    if (python) touch(dir + "/python/bin/python3");
}

// Entries are named relative to folder: with src as the folder, src/cmake-clang-v1/bin/cmake is
// stored as cmake-clang-v1/bin/cmake. Only files are written, so an empty folder leaves no entry.
// The folder that receives the zip must already exist.
std::string zip_of(const std::string& folder, const std::string& zip) {
    ProcessRequest request;
    // The path is absolute because a test may have narrowed PATH to a folder without Python before
    // it calls this.
    request.program = "/usr/bin/python3";
    request.args = {"-c",
                            "import os,sys,zipfile\n"
                            "z=zipfile.ZipFile(sys.argv[2],'w')\n"
                            "for r,_,fs in os.walk(sys.argv[1]):\n"
                            " for f in fs:\n"
                            "  p=os.path.join(r,f);z.write(p,os.path.relpath(p,sys.argv[1]))\n",
                    folder, zip};
    EXPECT_EQ(run_process(request).status, 0);
    return zip;
}

// A PATH folder with tar and unzip but no cmake.
std::string unpackers() {
    // One folder serves the whole process. On a later call the links already exist, and
    // create_symlink reports that through ec, which is ignored, instead of throwing.
    static TempDir dir;
    for (const char* tool : {"tar", "unzip"}) {
        std::string found;
        for (const char* folder : {"/usr/bin/", "/bin/"})
            if (found.empty() && fs::exists(std::string(folder) + tool)) found = std::string(folder) + tool;
        std::error_code ec;
        fs::create_symlink(found, dir.file(tool), ec);
    }
    return dir.path();
}

// Every test starts from a module state and an environment that name nothing.
class Toolchain : public ::testing::Test {
  protected:
    void SetUp() override {
        // Replacing the whole state drops the tool paths and folders an earlier test left, so the
        // variable's name has to be filled in after it.
        g_rebuild = RebuildState{};
        std::strcpy(g_rebuild.project_root_env, "KORVATH_PROJECT_ROOT");
        // PATH is not in this list, so a test whose outcome depends on it sets its own. The member
        // env_ is constructed before SetUp runs, while these variables still have their outside
        // values.
        for (const char* name : {"OSTREL_TOOLCHAIN_DIR", "OSTREL_TOOLCHAIN_CACHE", "OSTREL_DATA_HOME",
                                 "LOCALAPPDATA", "XDG_DATA_HOME", "HOME", "CMAKE", "PYTHON", "CC", "CXX"})
            unsetenv(name);
        saved_endpoints_ = g_toolchain_endpoints;
    }
    // gtest calls TearDown even when a failed ASSERT has left the test body early, so replaced
    // endpoints do not reach the next test.
    void TearDown() override { g_toolchain_endpoints = saved_endpoints_; }

    EnvSnapshot env_;
    TempDir tmp_;
    ToolchainEndpoints saved_endpoints_;
};
} // namespace

TEST_F(Toolchain, RecognisesPackLayouts) {
    // Empty and null differ in both columns: an empty string means the candidate folder itself,
    // null means no pack or no result. The dot-folder case does contain a full pack, and it must
    // still be passed over.
    struct Case {
        const char* name;
        const char* pack_below; // where bin/cmake goes; null: nowhere
        const char* found;      // what is found below the candidate; null: nothing
    } cases[] = {
        {"the folder itself", "", ""},
        {"latest", "latest", "latest"},
        {"offline", "offline", "offline"},
        {"wrapped in one subfolder", "cmake-clang-v1-1.4", "cmake-clang-v1-1.4"},
        {"only a dot-folder", ".cache", nullptr},
        {"no pack", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fs::create_directories(dir.path());
        if (c.pack_below) make_pack(dir.path() + (*c.pack_below ? "/" : "") + c.pack_below);
        char out[1100] = "";
        const int found = rebuild_find_pack(dir.path().c_str(), out, sizeof out);
        ASSERT_EQ(found, c.found ? 1 : 0);
        if (c.found) {
            EXPECT_EQ(std::string(out), dir.path() + (*c.found ? "/" : "") + c.found);
        }
    }
    char out[16];
    EXPECT_EQ(rebuild_find_pack((tmp_.path() + "/missing").c_str(), out, sizeof out), 0);
}

TEST_F(Toolchain, SearchesInOrder) {
    const std::string named = tmp_.file("named"), exe = tmp_.file("exe"), root = tmp_.file("root"),
                      cache = tmp_.file("cache");
    fs::create_directories(named); // names a folder without a pack
    std::strcpy(g_rebuild.exe_folder, exe.c_str());
    std::strcpy(g_rebuild.project_root, root.c_str());
    setenv("OSTREL_TOOLCHAIN_DIR", named.c_str(), 1);
    setenv("OSTREL_TOOLCHAIN_CACHE", cache.c_str(), 1);
    char out[1100];
    // OSTREL_TOOLCHAIN_DIR names a folder that exists but holds no pack. That must not end the
    // search: the first three steps below expect a pack from a later place while this folder is
    // still empty.
    EXPECT_EQ(rebuild_find_toolchain(out, sizeof out), 0);
    // Each pack added ahead of the ones before it wins.
    const std::pair<std::string, std::string> steps[] = {{cache + "/latest", cache + "/latest"},
                                                         {root + "/toolchain", root + "/toolchain"},
                                                         {exe + "/toolchain", exe + "/toolchain"},
                                                         {named, named}};
    // Packs are added from the last place searched to the first, and the earlier ones stay, so
    // each step after the first has rivals to beat. Read backwards, the table gives the search
    // order: the named folder, the program's folder, the project root, the cache.
    for (const auto& [pack, wanted] : steps) {
        make_pack(pack);
        ASSERT_EQ(rebuild_find_toolchain(out, sizeof out), 1);
        EXPECT_EQ(std::string(out), wanted);
    }
}

TEST_F(Toolchain, CacheRootsFollowTheVariables) {
    struct Case {
        const char* variable;
        const char* below;
    } cases[] = {{"OSTREL_TOOLCHAIN_CACHE", ""},
                 {"OSTREL_DATA_HOME", "/toolchains/cmake-clang-v1"},
                 {"LOCALAPPDATA", "/ostrel/toolchains/cmake-clang-v1"},
                 {"XDG_DATA_HOME", "/ostrel/toolchains/cmake-clang-v1"},
                 {"HOME", "/.local/share/ostrel/toolchains/cmake-clang-v1"}};
    char roots[5][kRebuildCacheRootSize];
    char cache[kRebuildCacheRootSize];
    EXPECT_EQ(rebuild_toolchain_cache_roots(roots, 5), 0);
    EXPECT_EQ(rebuild_writable_cache(cache, sizeof cache), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable);
        const std::string value = tmp_.file(c.variable);
        setenv(c.variable, value.c_str(), 1);
        ASSERT_EQ(rebuild_toolchain_cache_roots(roots, 5), 1);
        EXPECT_EQ(std::string(roots[0]), value + c.below);
        ASSERT_EQ(rebuild_writable_cache(cache, sizeof cache), 1);
        // Nothing in the test creates this folder, so asking for the writable cache must do it.
        EXPECT_TRUE(fs::is_directory(cache));
        setenv(c.variable, "", 1); // empty counts as unset
    }
    // All at once: in the order above, the writable cache the first only.
    for (const Case& c : cases) setenv(c.variable, tmp_.file(c.variable).c_str(), 1);
    // XDG_DATA_HOME does not displace HOME: with both set each gives a root of its own, so five
    // variables give five roots, HOME last.
    ASSERT_EQ(rebuild_toolchain_cache_roots(roots, 5), 5);
    EXPECT_EQ(std::string(roots[4]), tmp_.file("HOME") + cases[4].below);
    ASSERT_EQ(rebuild_writable_cache(cache, sizeof cache), 1);
    EXPECT_EQ(std::string(cache), tmp_.file("OSTREL_TOOLCHAIN_CACHE"));
}

TEST_F(Toolchain, NoWritableCacheFailsTheInstall) {
    setenv("PATH", tmp_.path().c_str(), 1); // no cmake anywhere
    char error[256];
    // SetUp has unset all five variables that can give a cache root. Mode 1 accepts a working
    // toolchain that is already there, so PATH must not offer one, or the call might never get as
    // far as the cache.
    EXPECT_EQ(rebuild_toolchain_install(1, nullptr, error, sizeof error, nullptr, nullptr), 0);
    EXPECT_STREQ(error, "No writable toolchain cache (set OSTREL_TOOLCHAIN_CACHE).");
}

TEST_F(Toolchain, SetsTheBuildEnvironment) {
    const std::string pack = tmp_.file("pack");
    make_pack(pack, /*clang=*/true);
    fs::create_directories(pack + "/python");
    setenv("OSTREL_TOOLCHAIN_DIR", pack.c_str(), 1);
    // An entry that only begins like the pack's bin folder is another folder.
    const std::string old_path = pack + "/bin2:/usr/bin";
    setenv("PATH", old_path.c_str(), 1);
    rebuild_toolchain_env();
    rebuild_toolchain_env(); // no entry twice
    // The pack's three folders go in front of the old PATH, so its tools win over the system's. A
    // plain prefix test would take /bin2 for /bin and leave the pack's own bin folder out.
    EXPECT_EQ(std::string(std::getenv("PATH")),
              pack + "/python:" + pack + "/python/bin:" + pack + "/bin:" + old_path);
    EXPECT_EQ(std::string(std::getenv("CC")), pack + "/bin/clang");
    EXPECT_EQ(std::getenv("CXX"), nullptr) << "no clang++ in the pack";
    EXPECT_EQ(std::string(std::getenv("OSTREL_TOOLCHAIN_DIR")), pack);
    EXPECT_STREQ(std::getenv("PYTHONNOUSERSITE"), "1");
    EXPECT_EQ(std::getenv("SDL3_DIR"), nullptr);

    // A pack without its Python is not a working one.
    fs::remove(pack + "/python/bin/python3");
    char message[256];
    // PATH still ends in /usr/bin, the folder zip_of takes its python3 from, and yet the answer is
    // 0: when a pack is in use, its missing Python is not made up for from there.
    EXPECT_EQ(rebuild_find_tools(message, sizeof message), 0);
    EXPECT_STREQ(message, "python3 was not found (no toolchain pack, none on PATH).");
    // A pack's interpreter may be at python/bin/python3 or at python/python. With the first
    // removed, the second is enough.
    touch(pack + "/python/python");
    ASSERT_EQ(rebuild_find_tools(message, sizeof message), 1);
    EXPECT_EQ(std::string(g_rebuild.cmake_path), pack + "/bin/cmake");
    EXPECT_EQ(std::string(g_rebuild.python_path), pack + "/python/python");
}

TEST_F(Toolchain, FindsToolsWithoutAPack) {
    const std::string bin = tmp_.file("bin");
    setenv("PATH", bin.c_str(), 1);
    char message[256];
    // The message names the first tool missing, in the order cmake, Python, C compiler. Each call
    // searches again, so a tool added between two calls is found without resetting g_rebuild.
    EXPECT_EQ(rebuild_find_tools(message, sizeof message), 0);
    EXPECT_STREQ(message, "cmake was not found (no toolchain pack, none on PATH).");
    touch(bin + "/cmake");
    EXPECT_EQ(rebuild_find_tools(message, sizeof message), 0);
    EXPECT_STREQ(message, "python3 was not found (no toolchain pack, none on PATH).");
    const std::string python = tmp_.file("py/python-named");
    touch(python);
    // This file is outside PATH and is not called python3, so only the variable can lead to it.
    setenv("PYTHON", python.c_str(), 1);
    EXPECT_EQ(rebuild_find_tools(message, sizeof message), 0);
    EXPECT_STREQ(message, "No C compiler found (toolchain pack incomplete?).");
    touch(bin + "/gcc");
    ASSERT_EQ(rebuild_find_tools(message, sizeof message), 1);
    EXPECT_EQ(std::string(g_rebuild.cmake_path), bin + "/cmake");
    EXPECT_EQ(std::string(g_rebuild.python_path), python);
}

TEST_F(Toolchain, InstallsFromAZipOffline) {
    make_pack(tmp_.file("src/cmake-clang-v1"));
    const std::string zip = zip_of(tmp_.file("src"), tmp_.file("pack.zip"));
    const std::string cache = tmp_.file("cache");
    setenv("OSTREL_TOOLCHAIN_CACHE", cache.c_str(), 1);
    setenv("PATH", unpackers().c_str(), 1); // and no cmake
    std::vector<std::pair<float, std::string>> steps;
    // The lambda captures nothing, so it converts to a plain function pointer, and the list
    // reaches it through the user pointer. The text is copied into a std::string, so the record
    // does not depend on the caller's buffer.
    auto record = [](void* user, float fraction, const char* text) {
        static_cast<std::vector<std::pair<float, std::string>>*>(user)->emplace_back(fraction, text);
        return 1;
    };
    char error[512] = "";
    ASSERT_EQ(rebuild_toolchain_install(0, zip.c_str(), error, sizeof error, record, &steps), 1) << error;
    // The zip is unpacked into the cache's offline folder with its own top folder kept, so the
    // pack sits one level down, the layout RecognisesPackLayouts calls wrapped in one subfolder.
    EXPECT_TRUE(fs::is_regular_file(cache + "/offline/cmake-clang-v1/bin/cmake"));
    EXPECT_EQ(std::string(g_rebuild.cmake_path), cache + "/offline/cmake-clang-v1/bin/cmake");
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].second, "Installing toolchain from zip…");
    EXPECT_EQ(steps[2].second, "Toolchain ready");

    // Mode 0 without a zip only says what is missing; a zip without a pack is refused.
    fs::remove_all(cache);
    EXPECT_EQ(rebuild_toolchain_install(0, nullptr, error, sizeof error, nullptr, nullptr), 0);
    EXPECT_NE(std::string(error).find("No portable toolchain found."), std::string::npos) << error;
    fs::create_directories(tmp_.file("empty/doc"));
    // zip_of stores files only, so without this one the archive would have no entry.
    write_file(tmp_.file("empty/doc/readme"), "x");
    const std::string bare = zip_of(tmp_.file("empty"), tmp_.file("bare.zip"));
    EXPECT_EQ(rebuild_toolchain_install(0, bare.c_str(), error, sizeof error, nullptr, nullptr), 0);
    EXPECT_STREQ(error, "The zip did not contain a cmake-clang-v1 pack (no bin/cmake).");
    EXPECT_EQ(rebuild_toolchain_install(0, tmp_.file("gone.zip").c_str(), error, sizeof error, nullptr, nullptr), 0);
    EXPECT_EQ(std::string(error), "Toolchain zip not found: " + tmp_.file("gone.zip"));
}

// The download goes to the stand-in curl, which serves a folder of answers.
TEST_F(Toolchain, DownloadsAndChecksTheDigestFirst) {
    const std::string bin = tmp_.file("bin"), answers = tmp_.file("answers"), cache = tmp_.file("cache");
    standin_install(bin + "/curl");
    // The zip is written straight into this folder, so it must exist before zip_of runs. A file
    // here is named after the last part of the URL it answers.
    fs::create_directories(answers);
    make_pack(tmp_.file("src/cmake-clang-v1"));
    const std::string zip = zip_of(tmp_.file("src"), answers + "/cmake-clang-v1-linux-x64.zip");
    setenv("PATH", (bin + ":" + unpackers()).c_str(), 1);
    setenv("STANDIN_CURL_ANSWER", answers.c_str(), 1);
    setenv("STANDIN_CURL_RECORD_DIR", tmp_.path().c_str(), 1);
    setenv("OSTREL_TOOLCHAIN_CACHE", cache.c_str(), 1);
    g_toolchain_endpoints = {"https://example.invalid/dl/cmake-clang-v1-linux-x64.zip",
                             "https://example.invalid/dl/cmake-clang-v1-linux-x64.zip.sha256",
                             "https://example.invalid/api/latest"};
    char error[512] = "";

    struct Case {
        const char* name;
        // An empty string here asks for the true digest, which the loop works out from the zip.
        const char* digest; // null: none published
        bool installs;
    } cases[] = {{"no digest", nullptr, false},
                 {"another digest", "0000000000000000000000000000000000000000000000000000000000000000", false},
                 {"its digest", "", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without these removals the pack or the digest file of the case before could decide the
        // result. The case that installs must stay last, because the checks after the loop use its
        // pack and its answers.
        fs::remove_all(cache);
        fs::remove(answers + "/cmake-clang-v1-linux-x64.zip.sha256");
        // The line has the form sha256sum prints, a hex digest, two spaces and the file name, so
        // the digest has to be picked out of a longer line.
        if (c.digest)
            write_file(answers + "/cmake-clang-v1-linux-x64.zip.sha256",
                       (*c.digest ? std::string(c.digest) : SetupPackFixture::sha256_hex(read_file(zip))) + "  cmake-clang-v1-linux-x64.zip\n");
        EXPECT_EQ(rebuild_toolchain_install(2, nullptr, error, sizeof error, nullptr, nullptr), c.installs ? 1 : 0)
            << error;
        EXPECT_EQ(fs::exists(cache + "/latest"), c.installs) << "unpacked before the digest was checked";
        // The downloaded zip is removed whether it was accepted or refused.
        EXPECT_FALSE(fs::exists(cache + "/dl/cmake-clang-v1-linux-x64.zip"));
        if (!c.installs) {
            EXPECT_NE(std::string(error).find("SHA-256 digest; nothing was unpacked."), std::string::npos) << error;
        }
    }
    EXPECT_EQ(std::string(g_rebuild.cmake_path), cache + "/latest/cmake-clang-v1/bin/cmake");

    // Mode 1 with a working pack fetches nothing; mode 2 fetches all the same.
    fs::remove(tmp_.file("curl.txt"));
    EXPECT_EQ(rebuild_toolchain_install(1, nullptr, error, sizeof error, nullptr, nullptr), 1);
    EXPECT_FALSE(standin_record(tmp_.path(), "curl").found);
    EXPECT_EQ(rebuild_toolchain_install(2, nullptr, error, sizeof error, nullptr, nullptr), 1) << error;
    EXPECT_TRUE(standin_record(tmp_.path(), "curl").found);
}

TEST_F(Toolchain, DownloadFailuresNameCurlsExitCode) {
    const std::string bin = tmp_.file("bin");
    setenv("PATH", bin.c_str(), 1);
    char error[512];
    const std::string destination = tmp_.file("dl/pack.zip");
    EXPECT_EQ(rebuild_download("https://example.invalid/pack.zip", destination.c_str(), error, sizeof error), 0);
    EXPECT_STREQ(error, "Toolchain download failed (curl exit 1). Check your network, or pick a "
                        "cmake-clang-v1 zip you downloaded.");
    standin_install(bin + "/curl");
    setenv("STANDIN_CURL_EXIT", "6", 1);
    EXPECT_EQ(rebuild_download("https://example.invalid/pack.zip", destination.c_str(), error, sizeof error), 0);
    EXPECT_NE(std::string(error).find("(curl exit 6)"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_directory(tmp_.file("dl")));
    const std::string deep(1500, 'd');
    EXPECT_EQ(rebuild_download("https://x", (deep + "/f").c_str(), error, sizeof error), 0);
    EXPECT_STREQ(error, "Bad download destination.");
}

TEST_F(Toolchain, ComparesVersions) {
    // Parts compare as numbers: 1.2 is older than 1.10 because 2 is less than 10, where text order
    // would say the opposite. A leading v or V is skipped, a suffix such as -beta does not count,
    // and 1.x equals 1.y because parts without digits do not decide.
    struct Case {
        const char* installed;
        const char* latest;
        int sign;
    } cases[] = {{"1.2", "1.10", -1}, {"v1.2", "V1.10", -1}, {"1.10", "1.2", 1}, {"2.0", "2.0", 0},
                 {"2.0", "2.0.1", -1}, {"2.0.1", "2.0", 1}, {"2.0-beta", "2.0", 0},
                 {"2.0-rc1", "2.1", -1}, {"1.x", "1.y", 0}, {"", "1", -1}};
    for (const Case& c : cases) {
        const int got = rebuild_compare_versions(c.installed, c.latest);
        // Only the sign matters: a result of -8 gives 0 - 1 = -1, so the function may return a
        // difference of any size.
        EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.installed << " vs " << c.latest;
    }
}

TEST_F(Toolchain, UpdateCheckReadsPrettyPrintedDescriptions) {
    const std::string pack = tmp_.file("pack"), bin = tmp_.file("bin"), answers = tmp_.file("answers");
    make_pack(pack);
    write_file(pack + "/ostrel-toolchain.json", "{\n  \"version\" : \"1.2\"\n}\n");
    standin_install(bin + "/curl");
    fs::create_directories(answers);
    write_file(answers + "/latest", "{\n\t\"tag_name\":\t\"v1.10\",\n  \"name\": \"x\"\n}");
    setenv("OSTREL_TOOLCHAIN_DIR", pack.c_str(), 1);
    setenv("OSTREL_TOOLCHAIN_CACHE", tmp_.file("cache").c_str(), 1);
    setenv("PATH", bin.c_str(), 1);
    setenv("STANDIN_CURL_ANSWER", answers.c_str(), 1);
    g_toolchain_endpoints.release_url = "https://example.invalid/api/latest";
    char installed[32], latest[32];
    // The pack's 1.2 is older than the published v1.10, so an update is reported. Both strings
    // come back as written, with the v kept.
    EXPECT_EQ(rebuild_toolchain_update_available(installed, sizeof installed, latest, sizeof latest), 1);
    EXPECT_STREQ(installed, "1.2");
    EXPECT_STREQ(latest, "v1.10");
    EXPECT_FALSE(fs::exists(tmp_.file("cache/dl/latest.json")));
    write_file(answers + "/latest", "{\"tag_name\":\"1.2\"}");
    EXPECT_EQ(rebuild_toolchain_update_available(installed, sizeof installed, latest, sizeof latest), 0);
    // A failed fetch returns 0, just as an up-to-date pack does. The emptied latest is what tells
    // the two apart.
    setenv("STANDIN_CURL_EXIT", "7", 1);
    EXPECT_EQ(rebuild_toolchain_update_available(installed, sizeof installed, latest, sizeof latest), 0);
    EXPECT_STREQ(latest, "");
}

TEST(RebuildJson, ReadsStringFields) {
    struct Case {
        const char* json;
        const char* value; // null: nothing read
    } cases[] = {
        {R"({"k":"plain"})", "plain"},
        {"{\"k\" :\t \"spaced\"}", "spaced"},
        {R"({"k":"a\nb\tc\rd\be\ff"})", "a\nb\tc\rd\be\ff"},
        {R"({"k":"\u0041\u00e9\u00"})", "A??"},
        {R"({"k":"q\"uote\\slash\/"})", "q\"uote\\slash/"},
        {R"({"k":"end\)", "end\\"},
        {R"({"k":"unterminated)", "unterminated"},
        {R"({"k":""})", nullptr},
        {R"({"k":5,"x":"k"})", nullptr},
        {R"({"other":"v","k":"second"})", "second"},
    };
    for (const Case& c : cases) {
        char out[64];
        const int got = rebuild_json_string(c.json, "k", out, sizeof out);
        EXPECT_EQ(got, c.value ? 1 : 0) << c.json;
        if (c.value) {
            EXPECT_STREQ(out, c.value) << c.json;
        }
    }
    char small[4];
    // Four bytes hold three characters and the terminating null. A cut value still returns 1, so
    // the result does not tell the caller that text was lost.
    EXPECT_EQ(rebuild_json_string(R"({"k":"abcdef"})", "k", small, sizeof small), 1);
    EXPECT_STREQ(small, "abc");
}

TEST(RebuildPaths, JoinAndFit) {
    char out[16];
    EXPECT_TRUE(rebuild_path_join(out, sizeof out, "a", "b"));
    EXPECT_STREQ(out, "a/b");
    // The separator is added only where it is needed: not after a trailing slash, and not after an
    // empty first part, which would turn a relative path into an absolute one.
    EXPECT_TRUE(rebuild_path_join(out, sizeof out, "a/", "b"));
    EXPECT_STREQ(out, "a/b");
    EXPECT_TRUE(rebuild_path_join(out, sizeof out, "", "b"));
    EXPECT_STREQ(out, "b");
    // The terminating null counts towards the 16 bytes: 10 + 1 + 5 characters and the null make
    // 17, which is refused, while one character fewer makes exactly 16 and fits.
    EXPECT_FALSE(rebuild_path_join(out, sizeof out, "0123456789", "abcde"));
    EXPECT_TRUE(rebuild_path_join(out, sizeof out, "0123456789", "abcd"));
}
