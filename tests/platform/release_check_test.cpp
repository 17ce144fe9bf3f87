#include "platform/release_check.h"

#include "support/standin.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {
// A stand-in curl alone on PATH for the test's length; the settings are its environment.
struct FakeCurl {
    TempDir dir;
    std::string bin = dir.file("bin"), records = dir.file("records");
    // Runs before the constructor's body changes PATH, so this is the caller's value.
    std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    std::vector<std::string> names;

    FakeCurl() {
        std::filesystem::create_directories(records);
        standin_install(bin + "/curl");
        setenv("PATH", bin.c_str(), 1);
        set("STANDIN_CURL_RECORD_DIR", records);
    }
    // Puts PATH back and removes every variable given to set(). Unsetting a name twice does no
    // harm, so tests may also unset one early.
    ~FakeCurl() {
        setenv("PATH", saved_path.c_str(), 1);
        for (const std::string& name : names)
            unsetenv(name.c_str());
    }
    void set(const std::string& name, const std::string& value) {
        setenv(name.c_str(), value.c_str(), 1);
        names.push_back(name);
    }
    void answer(const std::string& bytes) {
        write_file(dir.file("answer"), bytes);
        set("STANDIN_CURL_ANSWER", dir.file("answer"));
    }
    StandinRecord record() const { return standin_record(records, "curl"); }
};

// Ends with null; the entries go between the fixed arguments and the URL.
const char* const kOptions[] = {"--max-time", "6", "-H", "User-Agent: Orrin-updater", nullptr};
} // namespace

TEST(ReleaseCheck, FetchesIntoMemoryOrAFileOverHttpsOnly) {
    FakeCurl curl;
    curl.answer("{\"tag_name\":\"v1.2\"}");
    ReleaseRequest request{"https://example.org/latest", kOptions, nullptr, 10000};
    ReleaseAnswer answer;
    ASSERT_TRUE(release_fetch(&request, &answer));
    EXPECT_EQ(answer.body, "{\"tag_name\":\"v1.2\"}");
    EXPECT_EQ(answer.curl_exit, 0);
    // -L follows redirects, so HTTPS has to be demanded twice: --proto for the first request and
    // --proto-redir for the places it is sent on to.
    EXPECT_EQ(curl.record().args,
              (std::vector<std::string>{"-s", "-L", "--proto", "=https", "--proto-redir", "=https", "--globoff",
                                        "--max-time", "6", "-H", "User-Agent: Orrin-updater",
                                        "https://example.org/latest"}));

    const std::string file = curl.dir.file("saved name.json");
    // With an output path the answer goes to the file and the body comes back empty, even though
    // this ReleaseAnswer held the earlier one.
    request.output_path = file.c_str();
    ASSERT_TRUE(release_fetch(&request, &answer));
    EXPECT_EQ(answer.body, "");
    EXPECT_EQ(read_file(file), "{\"tag_name\":\"v1.2\"}");

    // Drops the record of the two good fetches, so that finding none at the end proves that no
    // refused URL reached curl.
    std::filesystem::remove(curl.records + "/curl.txt");
    for (const char* url : {"http://example.org/latest", "file:///etc/passwd", "", "HTTPS:x"}) {
        request.url = url;
        EXPECT_FALSE(release_fetch(&request, &answer)) << url;
        EXPECT_FALSE(answer.started) << url;
    }
    request.url = nullptr;
    EXPECT_FALSE(release_fetch(&request, &answer));
    EXPECT_FALSE(curl.record().found) << "curl never ran";
}

TEST(ReleaseCheck, FailuresSayWhatHappened) {
    FakeCurl curl;
    ReleaseRequest request{"https://example.org/latest", nullptr, nullptr, 300};
    ReleaseAnswer answer;

    curl.set("STANDIN_CURL_EXIT", "6");
    EXPECT_FALSE(release_fetch(&request, &answer));
    EXPECT_TRUE(answer.started);
    EXPECT_EQ(answer.curl_exit, 6);
    unsetenv("STANDIN_CURL_EXIT");

    // Ten bytes over the limit: the body is cut to exactly the limit, and the fetch fails although
    // curl itself ended with 0.
    curl.answer(std::string(kReleaseAnswerLimit + 10, 'x'));
    request.time_limit_ms = 10000;
    EXPECT_FALSE(release_fetch(&request, &answer));
    EXPECT_TRUE(answer.truncated);
    EXPECT_EQ(answer.body.size(), kReleaseAnswerLimit);
    EXPECT_EQ(answer.curl_exit, 0);

    curl.set("STANDIN_CURL_SLEEP_MS", "hang");
    request.time_limit_ms = 200;
    EXPECT_FALSE(release_fetch(&request, &answer));
    EXPECT_TRUE(answer.timed_out);
    unsetenv("STANDIN_CURL_SLEEP_MS");

    // This folder does not exist, so curl cannot be found. "started" was true after the run
    // before, so each fetch has to reset the answer.
    setenv("PATH", curl.dir.file("empty").c_str(), 1);
    EXPECT_FALSE(release_fetch(&request, &answer));
    EXPECT_FALSE(answer.started);
}

TEST(ReleaseCheck, TagVersionParts) {
    // The count says how many parts were read; the rest are zero. One leading v or V is skipped,
    // not two. Reading stops at the first part that is no number, so "1.x.3" gives 1 and never
    // reaches the 3. A number too large is held at 999999999 and the next part is still read, and
    // a fourth part is ignored.
    const struct {
        const char* tag;
        int count, major, minor, patch;
    } cases[] = {
        {"0.2.4", 3, 0, 2, 4},   {"v0.3", 2, 0, 3, 0},       {"V1.2.3-rc1", 3, 1, 2, 3},
        {"1", 1, 1, 0, 0},       {"vv1.2", 0, 0, 0, 0},      {"release", 0, 0, 0, 0},
        {"", 0, 0, 0, 0},        {"1.x.3", 1, 1, 0, 0},      {"99999999999.1", 2, 999999999, 1, 0},
        {"2.0.0.7", 3, 2, 0, 0},
    };
    for (const auto& c : cases) {
        int parts[3];
        EXPECT_EQ(release_tag_version(c.tag, parts), c.count) << c.tag;
        EXPECT_EQ(parts[0], c.major) << c.tag;
        EXPECT_EQ(parts[1], c.minor) << c.tag;
        EXPECT_EQ(parts[2], c.patch) << c.tag;
    }
    int parts[3];
    EXPECT_EQ(release_tag_version(nullptr, parts), 0);
}
