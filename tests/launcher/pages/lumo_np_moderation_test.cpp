/*
 * Exercises ignoring, blocking and reporting players through the real menu and dialogs, driven by
 * simulated mouse input. A right click on a name opens the menu; its items change a moderation
 * list that is written to moderation.ini, or fill in the report dialog's fields in the model. The
 * list belongs to the process and not to a model, so the fixture loads it from its own directory,
 * and the tests compare both the state in memory and the text on disk.
 */
#include "launcher/pages/lumo_np_moderation.h"

#include "launcher/lumo_model.h"
#include "launcher/lumo_netplay_glue.h"
#include "tests/launcher/fake_online_provider.h"
#include "tests/launcher/pages/page_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

struct ModerationFixture : PageFixture {
    FakeOnlineProvider online;
    std::string account = "acc-1", name = "Ann", message;
    ModerationFixture() {
        // The provider has to be in the description before build() makes the model from it.
        desc.netplay = &online.table;
        desc.netplay_available = 1;
        build();
        // The player menu needs this mode; the LAN case below sets 1 and gets no menu.
        model->netplay_mode = 2;
        lumo_moderation_load(dir.path().c_str());
    }
    void row() {
        ImGui::Button("Ann##row");
        // An empty message is passed as null, which stands for a name that is not on a chat line.
        lumo_np_player_menu(model.get(), &theme, account.c_str(), name.c_str(),
                            message.empty() ? nullptr : message.c_str());
    }
    // A right click on the name; the text the open menu drew.
    std::string open_menu() {
        // The point lies on the button, the first thing row() draws. Hover, press and release each
        // take a frame, because the popup opens on release; the text is taken one frame later,
        // when the new popup has been laid out.
        ui.io().MousePos = ImVec2(20, 14);
        draw([&] { row(); });
        ui.io().MouseDown[1] = true;
        draw([&] { row(); });
        ui.io().MouseDown[1] = false;
        draw([&] { row(); });
        return draw([&] { row(); });
    }
    // Dear ImGui names a popup "##Popup_" followed by a hash, so the menu is looked up by the
    // fixed part. The result is null while no menu is open.
    ImGuiWindow* menu() { return page_window("##Popup_"); }
    // Where the open menu's item is, found by moving the mouse down it until the item is
    // hovered.
    ImVec2 item_at(const char* label) {
        ImGuiWindow* popup = menu();
        if (!popup) return ImVec2(-1, -1);
        // An item placed straight in a window has its label hashed with the window's ID as seed.
        // If the item is not found the result is (-1, -1), so callers test for a negative y.
        const ImGuiID id = ImHashStr(label, 0, popup->ID);
        for (float y = popup->Pos.y; y < popup->Pos.y + popup->Size.y; y += 2) {
            ui.io().MousePos = ImVec2(popup->Pos.x + 30, y);
            draw([&] { row(); });
            if (GImGui->HoveredId == id) return ui.io().MousePos;
        }
        return ImVec2(-1, -1);
    }
    // Opens the menu and presses one of its items.
    void choose(const char* item) {
        open_menu();
        ImGuiWindow* popup = menu();
        ASSERT_TRUE(popup);
        // This local copy of the window's name hides the fixture's player name inside this method;
        // row() still uses the player's.
        const std::string name = popup->Name;
        ASSERT_TRUE(press(name.c_str(), item, [&] { row(); }));
        draw([&] { row(); });
    }
    std::string file() const {
        std::ifstream in(dir.path() + "/moderation.ini");
        std::stringstream text;
        text << in.rdbuf();
        const std::string all = text.str();
        // Skips whatever precedes the first section, so "...\n[ignored]\nacc-1 = Ann\n" yields the
        // text from "[ignored]" on. At least one line must come before that section. A file with
        // no section, or no file, gives an empty string.
        const size_t body = all.find("\n[");
        return body == std::string::npos ? "" : all.substr(body + 1);
    }
};

// Two modals wanted at once: the second waits until the first has closed, rather than
// closing it (and losing its answer) by opening on top of it.
TEST(NpModerationTest, ASecondModalWaitsForTheFirst) {
    ModerationFixture f;
    bool first = true, second = false, first_open = false, second_open = false;
    // Both calls run every frame, wanted or not, since that is how a modal learns that its flag
    // has dropped. EndPopup() is due only after a begin that returned true.
    auto draw = [&] {
        first_open = lumo_np_begin_modal("First", first);
        if (first_open) ImGui::EndPopup();
        second_open = lumo_np_begin_modal("Second", second);
        if (second_open) ImGui::EndPopup();
    };
    f.draw(draw);
    second = true;
    for (int i = 0; i < 3; ++i) {
        f.draw(draw);
        EXPECT_TRUE(first_open);
        EXPECT_FALSE(second_open);
    }
    first = false;
    f.draw(draw);
    EXPECT_FALSE(first_open);
    // The second modal is given one more frame after the first has gone before it is expected to
    // be open.
    f.draw(draw);
    EXPECT_TRUE(second_open);
}

TEST(NpModerationTest, MenuTransitionsAndTheFileAfterEach) {
    ModerationFixture f;
    struct Step {
        const char* item;
        int state;
        const char* file;
    };
    // The steps build on one another. State 0 is none, 1 ignored and 2 blocked; blocking an
    // ignored player moves the entry to the other section, and choosing the item of the current
    // state takes the entry away.
    const Step steps[] = {
        {"Ignore Player", 1, "[ignored]\nacc-1 = Ann\n"},
        {"Block Player", 2, "[blocked]\nacc-1 = Ann\n"},
        {"Block Player", 0, ""},                          // unblocking leaves no state
        {"Block Player", 2, "[blocked]\nacc-1 = Ann\n"},
        {"Block Player", 0, ""},
        {"Ignore Player", 1, "[ignored]\nacc-1 = Ann\n"},
        {"Ignore Player", 0, ""},
    };
    for (const Step& s : steps) {
        f.choose(s.item);
        EXPECT_EQ(lumo_moderation_state("acc-1"), s.state) << s.item;
        EXPECT_EQ(f.file(), s.file) << s.item;
    }
    // Blocked: "Ignore Player", one row above "Block Player", is disabled and says why.
    f.choose("Block Player");
    f.open_menu();
    ImVec2 at = f.item_at("Block Player");
    ASSERT_GE(at.y, 0);
    // One menu row is the text height plus the vertical item spacing, so this moves from "Block
    // Player" up to the row above.
    at.y -= ImGui::GetFontSize() + ImGui::GetStyle().ItemSpacing.y;
    f.ui.io().MousePos = at;
    for (int i = 0; i < 3; ++i)
        f.draw([&] { f.row(); });
    EXPECT_TRUE(has(f.draw([&] { f.row(); }), "Already blocked, which includes this"));
    // A click on the disabled row must leave the player blocked.
    page_click(f.ui, at, [&] { PageFixture::host([&] { f.row(); }); });
    EXPECT_EQ(lumo_moderation_state("acc-1"), 2);
    // Unblocks again, so that the list is empty before the next part.
    f.choose("Block Player");

    // The list follows the account, not the name it had.
    f.name = "Ann Renamed";
    f.choose("Ignore Player");
    // The same fixture now plays another person. Ignored entries are written before blocked ones,
    // with a blank line between the sections.
    f.account = "acc-2";
    f.name = "Bo";
    f.choose("Block Player");
    EXPECT_EQ(f.file(), "[ignored]\nacc-1 = Ann Renamed\n\n[blocked]\nacc-2 = Bo\n");
}

TEST(NpModerationTest, MenuOffersWhatTheNameAllows) {
    ModerationFixture f;
    std::string text = f.open_menu();
    EXPECT_TRUE(has(text, "Ignore Player")) << text;
    EXPECT_TRUE(has(text, "Moderation list...")) << text;
    EXPECT_FALSE(has(text, "Report Message...")) << "only a chat line can be reported";

    ModerationFixture chat;
    chat.message = "msg-9";
    text = chat.open_menu();
    EXPECT_TRUE(has(text, "Report Message...")) << text;
    // Reporting takes both a message id and a provider that offers the call; without the call the
    // item goes away.
    chat.online.table.np_report = nullptr;
    EXPECT_FALSE(has(chat.open_menu(), "Report Message..."));

    ModerationFixture signed_out;
    signed_out.account.clear();
    text = signed_out.open_menu();
    EXPECT_TRUE(has(text, "Signed-out players cannot be ignored:")) << text;
    EXPECT_TRUE(has(text, "there is no account to remember.")) << text;
    EXPECT_FALSE(has(text, "Ignore Player")) << text;

    ModerationFixture lan;
    lan.model->netplay_mode = 1;
    lan.open_menu();
    EXPECT_EQ(lan.menu(), nullptr);
}

TEST(NpModerationTest, ReportingALine) {
    ModerationFixture f;
    f.message = "msg-9";
    // With no name to show, the report falls back to "Player".
    f.name = "";
    f.choose("Report Message...");
    EXPECT_EQ(f.model->report_modal_open, 1);
    EXPECT_STREQ(f.model->report_message_id, "msg-9");
    EXPECT_STREQ(f.model->report_player_name, "Player");

    auto report = [&] { lumo_page_report(f.model.get(), &f.theme); };
    f.model->report_reason = 12; // out of range: back to the first
    std::string text = f.draw(report);
    EXPECT_EQ(f.model->report_reason, 0);
    EXPECT_TRUE(has(text, "Reporting a message from")) << text;
    EXPECT_TRUE(has(text, "Harassment")) << text;

    f.model->report_reason = 4;
    std::snprintf(f.model->report_note, sizeof f.model->report_note, "same link 40 times");
    // A non-zero result means the provider refused. The dialog stays open with its fields kept, so
    // the second press sends the same report again.
    f.online.report_result = 1;
    f.draw(report);
    ASSERT_TRUE(f.press("Report Message", "Send Report", report));
    EXPECT_STREQ(f.model->report_status_text, "Could not send the report. Are you still connected?");
    EXPECT_EQ(f.model->report_modal_open, 1);

    f.online.report_result = 0;
    ASSERT_TRUE(f.press("Report Message", "Send Report", report));
    // The fake records the refused attempt too, so the accepted report is the second one, at index
    // 1. Reason 4 is sent as the code "spam", not as its label.
    ASSERT_EQ(f.online.reports.size(), 2u);
    EXPECT_EQ(f.online.reports[1].targets, std::vector<std::string>{"msg-9"});
    EXPECT_EQ(f.online.reports[1].reason, "spam");
    EXPECT_EQ(f.online.reports[1].note, "same link 40 times");
    EXPECT_EQ(f.model->report_modal_open, 0);
    EXPECT_STREQ(f.model->netplay_status, "Report sent to the moderation queue.");

    // Without a message id nothing can be sent.
    f.model->report_modal_open = 1;
    // The id is emptied by hand; the press must then leave the count of reports at 2.
    f.model->report_message_id[0] = '\0';
    f.draw(report);
    f.draw(report);
    ASSERT_TRUE(f.press("Report Message", "Send Report", report));
    EXPECT_EQ(f.online.reports.size(), 2u);
}

TEST(NpModerationTest, ReportReasons) {
    // The position in this array is the number kept in report_reason. A new reason needs an entry
    // here as well, because the loop below runs to kLumoReportReasons.
    const char* codes[] = {"harassment", "hate_speech", "threats", "sexual_content",
                           "spam",       "cheating_claim", "other"};
    for (int i = 0; i < kLumoReportReasons; ++i)
        EXPECT_STREQ(lumo_np_report_reason_code(i), codes[i]);
    EXPECT_STREQ(lumo_np_report_reason_label(6), "Something else");
    EXPECT_EQ(lumo_np_report_reason_code(7), nullptr);
    EXPECT_EQ(lumo_np_report_reason_label(-1), nullptr);
}

TEST(NpModerationTest, ListShowsEntriesAndRemovesThem) {
    ModerationFixture f;
    auto list = [&] { lumo_page_moderation(f.model.get(), &f.theme); };
    f.model->moderation_modal_open = 1;
    std::string text = f.draw(list);
    EXPECT_TRUE(has(text, "Nobody is ignored or blocked.")) << text;
    EXPECT_TRUE(has(text, "Right-click a player's name to add one.")) << text;

    lumo_moderation_set("acc-1", "Ann", 1);
    // An empty name is allowed: the list shows "(unknown)" while the file keeps nothing after the
    // equals sign.
    lumo_moderation_set("acc-2", "", 2);
    text = f.draw(list);
    EXPECT_TRUE(has(text, "Names are only labels")) << text;
    EXPECT_TRUE(has(text, "Ann")) << text;
    EXPECT_TRUE(has(text, "Ignored")) << text;
    EXPECT_TRUE(has(text, "(unknown)")) << text;
    EXPECT_TRUE(has(text, "Blocked")) << text;

    // The first row's Remove: down the last column, the header then the first button.
    ImGuiWindow* modal = ImGui::FindWindowByName("Ignored & Blocked");
    ASSERT_TRUE(modal);
    auto frame = [&] { PageFixture::host(list); };
    // Gathers the items met while the mouse moves down the column, with the height at which each
    // was first hit. Repeated hits on one item are folded into one entry.
    std::vector<std::pair<ImGuiID, float>> hovered;
    const float x = modal->DC.CursorStartPos.x + 460 - 50;
    for (float y = modal->Pos.y; y < modal->Pos.y + modal->Size.y; y += 2) {
        f.ui.io().MousePos = ImVec2(x, y);
        f.ui.frame(frame);
        const ImGuiID id = GImGui->HoveredId;
        if (id && (hovered.empty() || hovered.back().first != id)) hovered.emplace_back(id, y);
    }
    // The column header is entry 0, Ann's button entry 1 and the second player's button entry 2.
    ASSERT_GE(hovered.size(), 3u);
    page_click(f.ui, ImVec2(x, hovered[1].second), frame);
    EXPECT_EQ(lumo_moderation_state("acc-1"), 0);
    EXPECT_EQ(lumo_moderation_count(), 1);
    EXPECT_EQ(f.file(), "[blocked]\nacc-2 = \n");

    ASSERT_TRUE(f.press("Ignored & Blocked", "Close", list));
    EXPECT_EQ(f.model->moderation_modal_open, 0);
}

} // namespace
