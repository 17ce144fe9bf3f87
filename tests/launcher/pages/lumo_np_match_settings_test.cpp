/*
 * Draws the match settings page against a fake netplay provider and compares what is shown, what
 * the model holds and what the provider was sent. A test builds a MatchFixture, goes online or
 * into a room, sets values in the fake, draws frames and checks the outcome. The mark that the
 * host has already read the provider lives outside the fixture's model, so the constructor clears
 * it; otherwise one test's reading would carry over into the next.
 */
#include "launcher/pages/lumo_np_match_settings.h"

#include "launcher/pages/lumo_main_view.h"
#include "tests/launcher/pages/np_lobby_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct MatchFixture : NpLobbyFixture {
    bool host = true;
    MatchFixture() { lumo_np_match_settings_reread(); }
    void settings() { lumo_page_match_settings(model.get(), &theme, &fake.table, host); }
    std::string frame() {
        return draw([&] { settings(); });
    }
    // Types a value into a frame field and confirms it with Enter.  The field's text box is
    // the unnamed item inside the field's own ID scope.
    void type(const char* field, const char* digits) {
        // The first frame creates the window whose ID the focus calls below are built on.
        auto draw_page = [&] { host_frame(); };
        ui.frame(draw_page);
        ImGuiWindow* w = PageDriver::window("##host");
        ASSERT_NE(w, nullptr);
        ImGui::SetFocusID(ImHashStr("", 0, ImHashStr(field, 0, w->ID)), w);
        GImGui->NavWindow = w;
        // Dear ImGui lets Space activate the focused item only while the navigation highlight is
        // on.
        GImGui->NavDisableHighlight = false;
        page.key(ImGuiKey_Space, draw_page);
        ImGuiIO& io = ui.io();
        // Ctrl+A selects the old number so that the digits replace it. Ctrl is released before
        // typing because a text box drops characters entered while it is held.
        io.KeyCtrl = true;
        page.key(ImGuiKey_A, draw_page);
        io.KeyCtrl = false;
        io.AddInputCharactersUTF8(digits);
        ui.frame(draw_page);
        page.key(ImGuiKey_Enter, draw_page);
    }
    // The role flag named host hides the base class function of that name, so the call has to be
    // qualified.
    void host_frame() {
        PageFixture::host([&] { settings(); });
    }
};

TEST(LumoNpMatchSettings, FieldsClampWhatIsTypedAndSendIt) {
    // Delay is held to 2..20 and prediction to 2..16: "25" becomes 20, "40" becomes 16 and "7"
    // passes unchanged.
    const struct {
        const char* field;
        const char* typed;
        int stored;
    } cases[] = {
        {"##lobby_input_delay", "1", 2},        {"##lobby_input_delay", "25", 20},
        {"##lobby_input_delay", "7", 7},        {"##lobby_input_prediction", "1", 2},
        {"##lobby_input_prediction", "40", 16},
    };
    for (const auto& c : cases) {
        MatchFixture f;
        f.online();
        f.model->manual_input_delay = 1;
        f.model->manual_input_prediction = 1;
        f.frame();
        f.type(c.field, c.typed);
        const bool delay = std::string(c.field) == "##lobby_input_delay";
        EXPECT_EQ(delay ? f.model->input_delay : f.model->input_prediction, c.stored)
            << c.field << " " << c.typed;
        EXPECT_EQ(delay ? f.fake.input_delay : f.fake.prediction, c.stored)
            << c.field << " " << c.typed;
    }
}

TEST(LumoNpMatchSettings, WithoutRollbackThePredictionRowIsLocked) {
    MatchFixture f;
    f.online();
    f.fake.rollback = 0;
    f.model->manual_input_prediction = 1;
    f.frame();
    // 12 is within the allowed range, so an unlocked row would have replaced the 8.
    f.type("##lobby_input_prediction", "12");
    EXPECT_EQ(f.fake.prediction, 8); // unchanged
    EXPECT_EQ(f.model->rollback, 0);
}

TEST(LumoNpMatchSettings, GuestsSeeTheProviderEveryFrameAndCannotEdit) {
    MatchFixture f;
    f.host = false;
    f.online();
    f.model->manual_input_delay = 1;
    // Both values lie outside the ranges. The guest's model shows them clamped, 30 as 20 and 1 as
    // 2.
    f.fake.input_delay = 30;
    f.fake.prediction = 1;
    std::string text = f.frame();
    EXPECT_TRUE(has(text, "MATCH SETTINGS"));
    EXPECT_TRUE(has(text, " (set by the host)"));
    EXPECT_EQ(f.model->input_delay, 20);
    EXPECT_EQ(f.model->input_prediction, 2);
    f.fake.input_delay = 9;
    f.frame();
    EXPECT_EQ(f.model->input_delay, 9);
    f.type("##lobby_input_delay", "5");
    EXPECT_EQ(f.fake.input_delay, 9);
}

TEST(LumoNpMatchSettings, TheHostReadsTheProviderOncePerOpening) {
    MatchFixture f;
    f.online();
    f.fake.input_delay = 6;
    lumo_np_match_settings_reread();
    f.frame();
    EXPECT_EQ(f.model->input_delay, 6);
    // The provider changes while the page stays open; the host keeps 6 until a reread is asked
    // for.
    f.fake.input_delay = 11;
    f.frame();
    EXPECT_EQ(f.model->input_delay, 6);
    lumo_np_match_settings_reread();
    f.frame();
    EXPECT_EQ(f.model->input_delay, 11);
}

// Coming into the room, or leaving it, counts as a new opening: a room joined again shows
// what the provider holds now, not what the last one did.
TEST(LumoNpMatchSettings, EnteringOrLeavingTheRoomReadsTheProviderAgain) {
    for (const bool leave : {false, true}) {
        MatchFixture f;
        f.in_room(true);
        f.fake.input_delay = 6;
        f.frame();
        // Without this baseline, reading 11 at the end would not prove a second read.
        ASSERT_EQ(f.model->input_delay, 6);
        f.fake.input_delay = 11;
        auto main_view = [&] {
            f.page.frame([&] { lumo_page_main(f.model.get(), &f.theme, 1100, 880); });
        };
        if (leave) {
            f.fake.in_lobby = 0;
            main_view();
            ASSERT_EQ(f.model->view, kLumoViewLobbyBrowser);
        } else {
            // The view says browser while the provider is still in a lobby, so the main view
            // switches to the room.
            lumo_set_view(f.model.get(), kLumoViewLobbyBrowser);
            main_view();
            ASSERT_EQ(f.model->view, kLumoViewLobbyRoom);
        }
        f.frame();
        EXPECT_EQ(f.model->input_delay, 11) << (leave ? "left" : "entered");
    }
}

TEST(LumoNpMatchSettings, ConnectionTypeCombo) {
    MatchFixture f;
    f.online();
    f.fake.connection_types = {{"Direct", 1}, {"", 7}, {"Relay", 2}};
    f.fake.connection_type = 2;
    std::string text = f.frame();
    EXPECT_TRUE(has(text, "Relay"));
    // No entry has the value 5, and the new value shows without a reread, even for the host.
    f.fake.connection_type = 5;
    text = f.frame();
    EXPECT_TRUE(has(text, "Unsupported connection type"));
    f.fake.connection_types.clear();
    text = f.frame();
    EXPECT_FALSE(has(text, "Connection type"));
}

} // namespace
