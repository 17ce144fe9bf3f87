// CHECK NOW with the stand-in as curl, first on PATH: the answers it gives and what the
// UPDATES page then says; the check leaves no file behind and ends when the menu quits.
#include "menu/update_check.h"

#include "menu/dispatch.h"
#include "menu/screen_state.h"
#include "menu/settings.h"
#include "menu/setup_state.h"
#include "menu_screen.h"
#include "platform/release_check.h"
#include "support/standin.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace {
// A PATH of one folder holding the stand-in as curl (or nothing), a TMPDIR of its own.
struct CurlPath {
    MenuFolder folder;
    TempDir bin, tmp;
    // Taken before the constructor's body replaces PATH. The test guards against an unset
    // variable, since a string must not be built from a null pointer.
    std::string saved_path = getenv("PATH") ? getenv("PATH") : "";
    explicit CurlPath(bool curl = true) {
        menu_saving_test_mode(folder);
        if (curl) standin_install(bin.file("curl"));
        setenv("PATH", bin.path().c_str(), 1);
        setenv("TMPDIR", tmp.path().c_str(), 1);
        setenv("STANDIN_CURL_RECORD_DIR", folder.dir.path().c_str(), 1);
        // Sets the usual wait again, because a test may have shortened it for a check of its own.
        menu_update_check_set_wait_ms(kMenuUpdateWaitMs);
        MenuSetupOps ops{};
        ops.start_update_check = menu_start_update_check;
        menu_set_setup_ops(ops);
    }
    ~CurlPath() {
        // The check is ended first, while its environment and folders still exist; the folders are
        // members and go only after this body.
        menu_update_check_stop();
        setenv("PATH", saved_path.c_str(), 1);
        for (const char* name : {"TMPDIR", "STANDIN_CURL_ANSWER", "STANDIN_CURL_SLEEP_MS", "STANDIN_CURL_RECORD_DIR"})
            unsetenv(name);
    }
    void answer(const std::string& json) {
        folder.write("answer.json", json);
        setenv("STANDIN_CURL_ANSWER", folder.file("answer.json").c_str(), 1);
    }
    // CHECK NOW on the UPDATES page, then the wait for its end.
    void check() {
        menu_open_section(kMenuSectionUpdates, true);
        menu_ui().page_row = 1;
        menu_dispatch_action(kMenuA);
        // Looks every 5 ms and gives up after about 10 s without reporting it; a check that never
        // ended shows in the caller's next expectation.
        for (int waited = 0; menu_setup().update_state.load() != kMenuUpdateDone && waited < 10000; waited += 5)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
};

std::string value_text() {
    char text[64];
    MenuColor color{};
    menu_update_check_value(text, sizeof text, &color);
    return text;
}
} // namespace

TEST(MenuUpdateCheck, AnswersAndWhatThePageSays) {
    struct Case {
        const char* answer;
        const char* version;
        const char* value;
    };
    // A tag that is no version, such as release-7, reads like an answer without a tag: NO
    // CONNECTION. Spaces and line breaks around the colon do not matter. 0.2.100 is older than
    // 0.3.0, because the second part decides before the third.
    const Case cases[] = {
        {"{\"tag_name\": \"v1.2\", \"name\": \"x\"}", "0.2.4", "v1.2 IS OUT"},
        {"{\"tag_name\":\"release-7\"}", "0.2.4", "NO CONNECTION"},
        {"{\"name\":\"no tag\"}", "0.2.4", "NO CONNECTION"},
        {"{\n  \"tag_name\" :\n  \"v0.2.10\"\n}", "0.2.4", "v0.2.10 IS OUT"},
        {"{\"tag_name\":\"0.2.100\"}", "0.3.0", "UP TO DATE"},
        {"{\"tag_name\":\"v0.2.4\"}", "0.2.4", "UP TO DATE"},
    };
    for (const Case& c : cases) {
        CurlPath curl;
        std::snprintf(menu_setup().version, sizeof menu_setup().version, "%s", c.version);
        curl.answer(c.answer);
        // Before the check the row shows its prompt, so the later text cannot be left over from
        // the case before.
        EXPECT_EQ(value_text(), "PRESS A");
        curl.check();
        EXPECT_EQ(value_text(), c.value) << c.answer;
        EXPECT_TRUE(fs::is_empty(curl.tmp.path())) << "the answer stays in memory";
        const StandinRecord record = standin_record(curl.folder.dir.path(), "curl");
        // back() needs at least one argument, so an empty record ends the test here.
        ASSERT_FALSE(record.args.empty());
        EXPECT_EQ(record.args.back(), "https://api.github.com/repos/glimmerfen-port/GlimmerfenKorvath/releases/latest");
    }
}

TEST(MenuUpdateCheck, VersionsCompareByTheirParts) {
    int parts[3];
    // The result is the number of parts found, and a missing part is filled with 0: v1.2 gives 2
    // and {1, 2, 0}.
    EXPECT_EQ(release_tag_version("v1.2", parts), 2);
    EXPECT_EQ((std::vector<int>{parts[0], parts[1], parts[2]}), (std::vector<int>{1, 2, 0}));
    struct Case {
        const char* tag;
        const char* version;
        bool later;
    };
    // Parts compare as numbers, so 10 is later than 4. One part alone is no version, so v7 is not
    // later than 0.0.1. When the running version cannot be read, as with "dev build", a proper tag
    // counts as later.
    const Case cases[] = {
        {"v0.2.10", "0.2.4", true}, {"0.2.100", "0.3.0", false}, {"0.3.0", "0.2.100", true},
        {"v0.2.4", "0.2.4", false}, {"1.2", "1.1.9", true},      {"release-7", "0.0.1", false},
        {"v7", "0.0.1", false},     {"1.0", "dev build", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(menu_version_later(c.tag, c.version), c.later) << c.tag << " " << c.version;
}

TEST(MenuUpdateCheck, NoCurlOrAHangingOneIsNoConnection) {
    {
        // The inner block ends this CurlPath before the next one is made. Otherwise the second
        // would save the first one's folder as the PATH to restore.
        CurlPath curl(false);
        curl.check();
        EXPECT_EQ(value_text(), "NO CONNECTION") << "no curl at all";
    }
    CurlPath curl;
    curl.answer("{\"tag_name\":\"v9.0\"}");
    setenv("STANDIN_CURL_SLEEP_MS", "hang", 1);
    // Has to follow the constructor, which sets the usual wait. 300 ms is far below the 10 s that
    // check() allows, so the check ends by its own limit.
    menu_update_check_set_wait_ms(300);
    curl.check();
    EXPECT_EQ(value_text(), "NO CONNECTION") << "ended at the wait";
}

TEST(MenuUpdateCheck, QuittingDuringACheckEndsCurl) {
    CurlPath curl;
    setenv("STANDIN_CURL_SLEEP_MS", "hang", 1);
    menu_open_section(kMenuSectionUpdates, true);
    menu_ui().page_row = 1;
    // Started by hand, because check() would wait for the end of the check.
    menu_dispatch_action(kMenuA);
    EXPECT_EQ(value_text().rfind("CHECKING", 0), 0u);
    standin_record(curl.folder.dir.path(), "curl", 10000); // curl runs
    const auto start = std::chrono::steady_clock::now();
    menu_update_check_stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5))
        << "not the 20 s wait";
    EXPECT_EQ(menu_setup().update_state.load(), kMenuUpdateDone);
}

TEST(MenuUpdateCheck, DescriptionsAndTheSkippedVersion) {
    CurlPath curl;
    // The buffer starts with "own", which shows whether the call wrote a text or left the row's
    // own description in place.
    auto description = [] {
        char text[160] = "own";
        menu_update_check_description(text, sizeof text);
        return std::string(text);
    };
    EXPECT_EQ(description(), "own") << "without a newer version the row's own shows";
    // The result of a check is written straight into the state, so this test needs no answer from
    // curl.
    std::snprintf(menu_setup().update_tag, sizeof menu_setup().update_tag, "v0.3.0");
    menu_setup().update_ok = true;
    menu_setup().update_state = kMenuUpdateDone;
    EXPECT_EQ(description(), "START THE GAME: IT OFFERS THE UPDATE RIGHT AWAY.");
    curl.folder.write("update.ini", "[Update]\r\nCheckOnStart = 0\r\n");
    curl.folder.load();
    EXPECT_EQ(description(), "TURN ON CHECK ON START, THEN START THE GAME: IT OFFERS THE UPDATE.");
    // The skipped version matches the tag although its V is a capital. It also takes precedence:
    // CheckOnStart is on here, yet the text speaks of the skip.
    curl.folder.write("update.ini", "[Update]\r\nCheckOnStart = 1\r\nSkipVersion = V0.3.0\r\n");
    curl.folder.load();
    EXPECT_EQ(description(), "YOU SKIPPED THIS VERSION. CLEAR SKIPPED VERSION BELOW TO GET IT.");

    menu_open_section(kMenuSectionUpdates, true);
    menu_ui().page_row = 2; // SKIPPED VERSION
    menu_dispatch_action(kMenuA);
    // Clearing keeps the key in the file with nothing after the equals sign. The description below
    // follows at once, without another load.
    EXPECT_NE(curl.folder.read("update.ini").find("SkipVersion = \r\n"), std::string::npos)
        << curl.folder.read("update.ini");
    EXPECT_EQ(description(), "START THE GAME: IT OFFERS THE UPDATE RIGHT AWAY.");
}
