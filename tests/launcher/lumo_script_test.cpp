// The test script without a window: SDL's event queue on the dummy video driver shows what
// the commands push, the model what they set.
#include "launcher/lumo_model.h"
#include "launcher/lumo_netplay_glue.h"
#include "launcher/lumo_script.h"
#include "platform/sdl3_compat.h"
#include "support/env_snapshot.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Runs scripts against a real SDL queue and a fresh model for each test. load puts the text in
// VEX_SCRIPT and has it read, step advances it by one call, and drain hands back the events that
// call pushed. The script's own state is neither in the model nor in the fixture, which is why
// both load and TearDown call lumo_script_forget: without it one script could run on into the
// next.
class Script : public ::testing::Test {
  protected:
    void SetUp() override {
        // SDL picks its video driver during init, so the variable has to be set first.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        // A fatal failure here keeps the test body from running without an event queue.
        ASSERT_TRUE(sdl3_init(kSdlInitVideo)) << sdl3_error();
        lumo_model_init(model.get(), nullptr, nullptr, nullptr);
    }
    void TearDown() override {
        lumo_script_forget();
        sdl3_quit();
    }
    void load(const std::string& text) {
        lumo_script_forget();
        // A standing request stops the script, so a test that loads several scripts would run
        // nothing after the first one that ended.
        model->exit_request = kLumoKeepRunning;
        setenv("VEX_SCRIPT", text.c_str(), 1);
        lumo_script_load();
        // Throws away events already queued, so that a later drain holds only what the steps
        // pushed.
        drain();
    }
    bool step() { return lumo_script_step(nullptr, model.get()); }
    std::vector<SdlEvent> drain() {
        std::vector<SdlEvent> events;
        SdlEvent e;
        while (sdl3_poll_event(&e))
            events.push_back(e);
        return events;
    }

    // As a member this is built before SetUp and destroyed after TearDown, so its lifetime spans
    // the setenv calls in both SetUp and load.
    EnvSnapshot env;
    std::unique_ptr<LumoModel> model = std::make_unique<LumoModel>();
};

TEST_F(Script, WaitCountsStepsAndQuitEndsTheLauncher) {
    load("wait:3;quit");
    // The step that reads wait:3 also returns false, then three more are counted off: wait:N takes
    // N + 1 steps, and quit runs on the fifth.
    for (int i = 1; i <= 4; ++i)
        EXPECT_FALSE(step()) << "step " << i;
    EXPECT_TRUE(step());
    EXPECT_EQ(model->exit_request, kLumoExitQuit);
    // Once a request stands, nothing more runs.
    EXPECT_FALSE(step());
}

TEST_F(Script, CommandsAreCutAtSemicolonsAndMatchedExactly) {
    // Leading spaces are skipped, but a trailing one belongs to the command and spoils the match.
    // Empty commands take no step: one step on ";;view:credits;" already reaches the credits.
    struct Case {
        const char* script;
        int32_t view;
    } cases[] = {
        {"   view:mods", kLumoViewMods},
        {"view:mods ", kLumoViewDashboard},
        {";;view:credits;", kLumoViewCredits},
        {"view:netplay", kLumoViewLobbyBrowser},
        {"view:nowhere", kLumoViewDashboard},
    };
    for (const Case& c : cases) {
        // Puts the view back to the dashboard, or a command that fails to match would show the
        // view of the case before.
        lumo_model_init(model.get(), nullptr, nullptr, nullptr);
        // Set to 1 so that the 0 expected for view:netplay has to be written.
        model->lobby_list_requested = 1;
        load(c.script);
        step();
        EXPECT_EQ(model->view, c.view) << c.script;
        if (c.view == kLumoViewLobbyBrowser) {
            EXPECT_EQ(model->lobby_list_requested, 0);
        }
    }
}

TEST_F(Script, KeepsAtMost64CommandsOf2048Bytes) {
    std::string many;
    for (int i = 0; i < 64; ++i)
        many += "player:2;";
    // The 65th command. If it were kept, the last step would select player 6 instead of leaving 2.
    many += "player:6";
    testing::internal::CaptureStderr();
    load(many);
    for (int i = 0; i < 64; ++i)
        EXPECT_FALSE(step());
    // With the 64 kept commands used up, running off the end returns true, as quit does.
    EXPECT_TRUE(step());
    EXPECT_EQ(model->selected_player, 2);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[dbg] script: 64 commands"),
              std::string::npos);

    std::string hundred;
    for (int i = 0; i < 100; ++i)
        hundred += "wait:0;";
    testing::internal::CaptureStderr();
    load(hundred);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[dbg] script: 64 commands"),
              std::string::npos);

    // 2047 characters are kept. "player:3;" takes 9 of them, which leaves 2038 of the 5000 z's as
    // the second command.
    load("player:3;" + std::string(5000, 'z'));
    step();
    // Capturing starts after load and the first step, so the line load prints about the number of
    // commands stays out of the exact comparison.
    testing::internal::CaptureStderr();
    step();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[dbg] unknown command: " + std::string(2047 - 9, 'z') + "\n");
}

TEST_F(Script, CommandsThatNeedTheModelWaitWhileAJobRuns) {
    load("view:mods;shot:;view:settings");
    // view:mods needs the model, so it stays at the head of the script however often this is
    // called, and the step below still finds it.
    EXPECT_FALSE(lumo_script_step_no_model(nullptr));
    EXPECT_FALSE(lumo_script_step_no_model(nullptr));
    EXPECT_EQ(model->view, kLumoViewDashboard);
    step();
    EXPECT_EQ(model->view, kLumoViewMods);
    // The shot needs no model: it is taken (and fails without a picture) and the next
    // command is next.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(lumo_script_step_no_model(nullptr));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[dbg] shot FAILED"), std::string::npos);
    step();
    EXPECT_EQ(model->view, kLumoViewSettings);
}

TEST_F(Script, MalformedNumbersDoNothing) {
    load("player:5;player:x;wait:abc;player:1;mod-select:;padaxis:1,x;size:axb;capassist:1");
    // player:5 acts, then player:x leaves the selection alone instead of falling back to some
    // default.
    for (int i = 0; i < 2; ++i)
        step();
    EXPECT_EQ(model->selected_player, 5);
    step(); // wait:abc waits no step
    step();
    EXPECT_EQ(model->selected_player, 1);
    // A marker value: mod-select with an empty argument would show by changing it.
    model->mods_selected_feature = 7;
    // Covers mod-select, padaxis, size and capassist, one step each; the checks below show no
    // selection, event or capture came of them.
    for (int i = 0; i < 4; ++i)
        step();
    EXPECT_EQ(model->mods_selected_feature, 7);
    EXPECT_TRUE(drain().empty());
    EXPECT_FALSE(model->capture_active);
}

TEST_F(Script, PadCommandsPushOnlyWhatIsInRange) {
    // Buttons stop below 32, and an accepted one goes down and up within a single step. Axis 5 is
    // accepted and 6 is not, and values must fit a signed 16-bit number: -32768 passes, 32768 does
    // not.
    struct Case {
        const char* command;
        std::vector<SdlEventType> pushed;
    } cases[] = {
        {"padbutton:32", {}},
        {"padbutton:-1", {}},
        {"padbutton:3", {kSdlEventGamepadButtonDown, kSdlEventGamepadButtonUp}},
        {"padaxis:6,100", {}},
        {"padaxis:0,32768", {}},
        {"padaxis:5,-32768", {kSdlEventGamepadAxis}},
    };
    for (const Case& c : cases) {
        load(c.command);
        step();
        const std::vector<SdlEvent> events = drain();
        // Fatal, because the loop below indexes c.pushed by the number of events received.
        ASSERT_EQ(events.size(), c.pushed.size()) << c.command;
        for (size_t i = 0; i < events.size(); ++i) {
            EXPECT_EQ(events[i].type, c.pushed[i]) << c.command;
            EXPECT_EQ(events[i].which, 42) << c.command;
        }
    }
}

TEST_F(Script, KeysAreHeldForOneStepAndUnknownOnesNamed) {
    load("key:escape;key:Return;wait:1;key:NoSuchKey;frobnicate");
    step();
    std::vector<SdlEvent> events = drain();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, kSdlEventKeyDown);
    // Key code 27 is Escape; the script wrote it in lower case, so the name lookup ignores case.
    EXPECT_EQ(events[0].key, 27u);
    EXPECT_EQ(events[0].scancode, sdl3_scancode_from_name("Escape"));
    EXPECT_EQ(events[0].mod, 0);
    step(); // Escape goes up, Return goes down
    events = drain();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, kSdlEventKeyUp);
    EXPECT_EQ(events[0].key, 27u);
    EXPECT_EQ(events[1].type, kSdlEventKeyDown);
    EXPECT_EQ(events[1].key, sdl3_key_from_name("Return"));
    step(); // a waiting step still lets the key go
    events = drain();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, kSdlEventKeyUp);
    testing::internal::CaptureStderr();
    step(); // the step waited
    step();
    step();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[dbg] unknown key: NoSuchKey\n[dbg] unknown command: frobnicate\n");
    EXPECT_TRUE(drain().empty());
}

TEST_F(Script, LongTextGoesAsSeveralEventsCutBetweenCharacters) {
    // 40 characters of two bytes and one of a single byte make 81 bytes. A piece holds at most 31,
    // so a full one can carry only 15 of the two-byte characters, 30 bytes.
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "\xC3\xA9"; // é, two bytes
    text += "!";
    load("text:" + text);
    step();
    std::string joined;
    for (const SdlEvent& e : drain()) {
        ASSERT_EQ(e.type, kSdlEventTextInput);
        const std::string piece = e.text;
        EXPECT_LE(piece.size(), 31u);
        EXPECT_NE(static_cast<unsigned char>(piece[0]), 0xA9) << "a piece starts mid-character";
        joined += piece;
    }
    EXPECT_EQ(joined, text);

    // The kept text is 255 bytes at most, never half a character.
    std::string longer;
    // 400 bytes, of which 255 would end inside the 128th character, so the cut falls back to 254,
    // which is 127 whole characters.
    for (int i = 0; i < 200; ++i)
        longer += "\xC3\xA9";
    load("text:" + longer);
    step();
    joined.clear();
    for (const SdlEvent& e : drain())
        joined += e.text;
    EXPECT_EQ(joined, longer.substr(0, 254));
}

} // namespace
