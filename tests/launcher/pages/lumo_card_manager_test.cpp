/*
 * Drives the Memory Card Manager page in a headless ImGui context and checks three things: the
 * requests that reach the fixture's fake card service, the manager's own state, and which windows
 * are on screen. Most tests go through ManagerUi, which draws whole frames, finds windows by name,
 * and presses, clicks or drags in them; a few call the card functions directly. Input takes effect
 * only when a frame is drawn, so every action is followed by frames before its result is read.
 * Opening the manager already issues two requests, which is the baseline the request counts are
 * compared with.
 */
#include "launcher/pages/lumo_card_manager.h"
#include "launcher/pages/lumo_sections.h"

#include "tests/launcher/pages/card_fixture.h"
#include "tests/support/imgui_frame.h"

#include <imgui_internal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {
// The manager drawn in the headless context, with its windows found by name and its buttons
// pressed the way keyboard navigation presses them.
struct ManagerUi {
    CardFixture f;
    ImGuiFrame ui;

    explicit ManagerUi(float width = 1100, float height = 880) : ui(width, height) {}

    void draw() { lumo_page_card_manager(f.model.get()); }
    // Two frames by default: an input or activation is picked up by the next frame, and a window
    // that this opens or closes can need one more to settle.
    void frames(int count = 2) {
        for (int i = 0; i < count; ++i) ui.frame([&] { draw(); });
    }
    // The nth (from the left) active window whose name, or the last part of it after a
    // "/", begins with name; a name with a "/" is matched against the whole window name.
    static ImGuiWindow* window(const std::string& name, int nth = 0) {
        std::vector<ImGuiWindow*> found;
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
            const char* last = std::strrchr(w->Name, '/');
            // ImGui names a child window after its parent, as in "Parent/card_pane_...", so a
            // plain name is compared with the part after the last slash. A name holding a slash
            // skips this and must match from the very start.
            const char* tail = name.find('/') != std::string::npos || !last ? w->Name : last + 1;
            // ImGui keeps windows in its list after they stop being drawn. Without the Active test
            // a closed modal would still be found, and the checks for nullptr would fail.
            if (w->Active && std::strncmp(tail, name.c_str(), name.size()) == 0) found.push_back(w);
        }
        // The context's list follows window stacking, which changes with focus. Sorting by x makes
        // index 0 the left card and index 1 the right one whichever was used last.
        std::sort(found.begin(), found.end(), [](ImGuiWindow* a, ImGuiWindow* b) { return a->Pos.x < b->Pos.x; });
        return nth < static_cast<int>(found.size()) ? found[static_cast<size_t>(nth)] : nullptr;
    }
    static ImGuiWindow* pane(int card) { return window("card_pane_", card); }
    static ImGuiWindow* body(int card) {
        ImGuiWindow* p = pane(card);
        // The pane's full name is the prefix, so the search stays inside that card and cannot
        // return the other card's body. A missing pane gives nullptr rather than a search.
        return p ? window(std::string(p->Name) + "/card_body_") : nullptr;
    }
    // Presses the item with that label in the window, as Enter on a focused button would.
    void press(ImGuiWindow* in, const char* label) {
        // A fatal assertion returns from this function only; the calling test goes on, with the
        // failure recorded.
        ASSERT_NE(in, nullptr) << label;
        // An item's ID is its label hashed with the window's ID as seed, so the label must be the
        // exact one and the item must sit directly in that window, outside any pushed ID. A label
        // that matches nothing activates nothing and reports no error.
        ImGui::ActivateItem(ImHashStr(label, 0, in->ID));
        frames(2);
    }
    void click(ImVec2 at, int button = 0) {
        // Move, press and release each get their own frame, because ImGui derives hovering and
        // clicks from the change between frames. Button 1 is the right button.
        ui.io().MousePos = at;
        frames(1);
        ui.io().MouseDown[button] = true;
        frames(1);
        ui.io().MouseDown[button] = false;
        frames(2);
    }
    // The centre of save j's row in card's table.
    static ImVec2 row(int card, int j) {
        ImGuiWindow* b = body(card);
        ImGuiWindow* table = b ? window(std::string(b->Name) + "/saves_") : nullptr;
        // Without a table the point lies outside the display area, so a click there reaches no
        // row.
        if (!table) return ImVec2(-1, -1);
        const float header = ImGui::GetTextLineHeight() + 2 * ImGui::GetStyle().CellPadding.y;
        // This has to mirror the row layout the manager draws. For example, with a line height
        // including spacing of 17 and a vertical cell padding of 2, the larger of 36 and 34 plus 4
        // gives rows of 40, and row 1 is centred 60 below the header. It holds for a table
        // scrolled to its top.
        const float height = std::max(36.0f, 2.0f * ImGui::GetTextLineHeightWithSpacing()) +
                             2 * ImGui::GetStyle().CellPadding.y;
        return ImVec2(table->InnerRect.Min.x + 80, table->InnerRect.Min.y + header + height * (j + 0.5f));
    }
    void open() {
        f.open();
        frames(3);
    }
};
} // namespace

TEST(CardManager, DrawsNothingUntilOpened) {
    ManagerUi m;
    // Frames are drawn before the check, so the missing window is the manager's doing and not the
    // lack of a frame.
    m.frames();
    EXPECT_EQ(ManagerUi::window("Memory Card Manager"), nullptr);
    m.open();
    ASSERT_NE(ManagerUi::window("Memory Card Manager"), nullptr);
    EXPECT_NE(ManagerUi::body(0), nullptr);
    EXPECT_NE(ManagerUi::body(1), nullptr);
}

TEST(CardManager, RowsSelectAndButtonsRunTheirOperations) {
    ManagerUi m;
    m.open();
    m.press(ManagerUi::pane(0), "Copy to Card 2"); // nothing selected: disabled
    // Still the two requests from opening, so the disabled button sent nothing.
    EXPECT_EQ(m.f.service.requests.size(), 2u);
    m.click(ManagerUi::row(0, 1));
    EXPECT_EQ(m.f.slot(0).selected, 1);
    m.press(ManagerUi::pane(0), "Copy to Card 2");
    EXPECT_EQ(m.f.service.ops().back(), kLumoCardCopy);
    // The request names the save by the row clicked above, 1.
    EXPECT_EQ(m.f.service.requests.back().data, 1u);
    // A copy changes the draft of the card that receives it; the source stays clean, which the
    // next step relies on.
    EXPECT_TRUE(m.f.slot(1).dirty);

    m.press(ManagerUi::body(0), "Save Card"); // card 1 is clean: disabled
    EXPECT_FALSE(m.f.manager().save_confirm.requested);
    m.press(ManagerUi::body(1), "Save Card");
    ASSERT_TRUE(m.f.manager().save_confirm.requested);
    // The press only raises the request flag for certain; these frames let the modal appear before
    // it is looked up.
    m.frames();
    ImGuiWindow* confirm = ManagerUi::window("Save Card");
    ASSERT_NE(confirm, nullptr);
    m.press(confirm, "Save");
    EXPECT_EQ(m.f.service.ops().back(), kLumoCardSave);
    // Slot indices start at 0 while the texts count from 1, so slot 1 is reported as Memory Card
    // 2.
    EXPECT_EQ(m.f.manager().status, "Memory Card 2 saved. Backups verified.");
    EXPECT_FALSE(m.f.manager().save_confirm.requested);
    EXPECT_EQ(ManagerUi::window("Save Card"), nullptr);

    // Delete asks first; Cancel withdraws, Delete removes.
    m.press(ManagerUi::pane(0), "Delete");
    m.frames();
    m.press(ManagerUi::window("Delete save from draft"), "Cancel");
    EXPECT_FALSE(m.f.manager().delete_confirm.requested);
    EXPECT_EQ(m.f.slot(0).saves.size(), 2u);
    m.press(ManagerUi::pane(0), "Delete");
    m.frames();
    m.press(ManagerUi::window("Delete save from draft"), "Delete");
    EXPECT_EQ(m.f.service.ops().back(), kLumoCardRemove);
    EXPECT_EQ(m.f.slot(0).saves.size(), 1u);

    // Open Card and Import post a dialog each, one at a time.
    m.press(ManagerUi::body(0), "Open Card");
    EXPECT_TRUE(lumo_native_dialog_pending());
    m.press(ManagerUi::pane(0), "Import");
    // Nothing answers the first dialog between the two presses, so it is still pending and Import
    // is turned away with this status.
    EXPECT_EQ(m.f.manager().status, kLumoDialogPending);
}

TEST(CardManager, ContextMenuAndDetails) {
    ManagerUi m;
    m.open();
    m.click(ManagerUi::row(1, 0), 1);
    // The right click selects the row as well as opening the menu, so the menu's entries act on
    // the save under the pointer.
    EXPECT_EQ(m.f.slot(1).selected, 0);
    // ImGui gives popups generated names that begin with "##Popup_", so the prefix is enough to
    // find the menu.
    ImGuiWindow* menu = ManagerUi::window("##Popup_");
    ASSERT_NE(menu, nullptr);
    m.press(menu, "Details");
    EXPECT_TRUE(m.f.manager().details);
    EXPECT_EQ(m.f.manager().details_card, 1);
    m.frames();
    ImGuiWindow* details = ManagerUi::window("Save details");
    ASSERT_NE(details, nullptr);
    m.press(details, "Close");
    EXPECT_FALSE(m.f.manager().details);
    m.frames();
    EXPECT_EQ(ManagerUi::window("Save details"), nullptr);
    EXPECT_NE(ManagerUi::window("Memory Card Manager"), nullptr);
}

TEST(CardManager, ClosingWithUnsavedCardsAsksAboutEachInTurn) {
    ManagerUi m;
    m.open();
    m.f.slot(0).selected = 0;
    lumo_card_copy_to_other(0);
    m.f.slot(1).selected = 0;
    // Copying in both directions leaves both drafts dirty: the first copy changes card 1, this one
    // card 0.
    lumo_card_copy_to_other(1);
    m.frames();
    // "#CLOSE" is the ID string ImGui gives the close button in a window's title bar.
    m.press(ManagerUi::window("Memory Card Manager"), "#CLOSE");
    // The close is held as a pending action while a card is unsaved, so the window must still be
    // open here.
    EXPECT_TRUE(m.f.manager().open);
    EXPECT_EQ(m.f.manager().action.kind, kLumoCardActionClose);
    m.frames(3);
    ImGuiWindow* question = ManagerUi::window("Unsaved card changes");
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(m.f.manager().action.card, 0);
    m.press(question, "Discard Changes");
    // Discarding answers for one card only; the same action moves on to the next dirty card and
    // asks again under the same title.
    EXPECT_EQ(m.f.manager().action.card, 1);
    ASSERT_NE(ManagerUi::window("Unsaved card changes"), nullptr);
    m.press(ManagerUi::window("Unsaved card changes"), "Discard Changes");
    EXPECT_FALSE(m.f.manager().open);
    EXPECT_FALSE(m.f.manager().leave);
    m.frames();
    EXPECT_EQ(ManagerUi::window("Memory Card Manager"), nullptr);
    // The whole exchange in order: two requests from opening, two copies, then one revert for each
    // discarded card.
    EXPECT_EQ(m.f.service.ops(), (std::vector<int32_t>{0, 0, 2, 2, 1, 1}));

    // Keep Editing keeps the window.
    m.f.manager().open = true;
    m.f.slot(0).selected = 0;
    lumo_card_copy_to_other(0);
    m.frames(3);
    m.press(ManagerUi::window("Memory Card Manager"), "#CLOSE");
    m.frames(2);
    m.press(ManagerUi::window("Unsaved card changes"), "Keep Editing");
    EXPECT_EQ(m.f.manager().action.kind, kLumoCardActionNone);
    EXPECT_TRUE(m.f.manager().open);
    m.frames();
    EXPECT_EQ(ManagerUi::window("Unsaved card changes"), nullptr);
    EXPECT_NE(ManagerUi::window("Memory Card Manager"), nullptr);
}

TEST(CardManager, DragCopiesASaveToTheOtherCard) {
    ManagerUi m;
    m.open();
    const ImVec2 from = ManagerUi::row(0, 0);
    ImGuiWindow* target = ManagerUi::body(1);
    ASSERT_NE(target, nullptr);
    const ImVec2 to(target->Pos.x + target->Size.x / 2, target->Pos.y + target->Size.y / 2);
    m.ui.io().MousePos = from;
    m.frames(1);
    m.ui.io().MouseDown[0] = true;
    // Step 0 holds the button at the start point and steps 1 to 8 walk to the target, since ImGui
    // begins a drag only once the held mouse has moved past a threshold. Over a distance of 400
    // each frame moves it 50.
    for (int step = 0; step <= 8; ++step) {
        m.ui.io().MousePos = ImVec2(from.x + (to.x - from.x) * step / 8, from.y + (to.y - from.y) * step / 8);
        m.frames(1);
    }
    m.ui.io().MouseDown[0] = false;
    m.frames(2);
    ASSERT_EQ(m.f.service.ops().back(), kLumoCardCopy);
    EXPECT_EQ(m.f.service.requests.back().card, 0);
    // The value is the receiving card's index, and the card field above is the source.
    EXPECT_EQ(m.f.service.requests.back().value, 1);
    EXPECT_EQ(m.f.slot(1).saves.size(), 2u);
}

TEST(CardManager, OnlyWholePayloadsFromACardAreDropped) {
    CardFixture f;
    f.open();
    const LumoCardDragPayload whole{0, 0, 1, f.slot(0).revision};
    unsigned char bytes[32] = {};
    std::memcpy(bytes, &whole, sizeof whole);
    // The bytes hold a valid payload each time, so only the size can cause the refusal; 23 and 25
    // sit on either side of the accepted 24. The buffer is 32 long so that the largest size stays
    // inside it.
    for (int size : {0, 1, 23, 25, 32}) {
        lumo_card_drop_payload(1, bytes, size);
        EXPECT_EQ(f.service.requests.size(), 2u) << size;
    }
    // The right size but a source card of 7, which does not exist: the content is checked as well
    // as the length.
    const LumoCardDragPayload stray{7, 0, 1, f.slot(0).revision};
    lumo_card_drop_payload(1, &stray, sizeof stray);
    EXPECT_EQ(f.service.requests.size(), 2u);
    lumo_card_drop_payload(1, bytes, 24);
    EXPECT_EQ(f.service.ops().back(), kLumoCardCopy);
    EXPECT_EQ(f.service.requests.back().data, 1u);
}

TEST(CardManager, ADamagedCardOffersOnlyDetails) {
    ManagerUi m;
    // Set before opening, because the damage is found when the card is loaded.
    m.f.service.damaged_files["/cards/one.mcd"] = true;
    m.open();
    ASSERT_FALSE(m.f.slot(0).structure_ok);
    // A row is selected first, so the buttons below are refused because of the damage and not for
    // want of a selection.
    m.click(ManagerUi::row(0, 0));
    EXPECT_EQ(m.f.slot(0).selected, 0);
    for (const char* label : {"Import", "Export", "Copy to Card 2", "Delete"})
        m.press(ManagerUi::pane(0), label);
    m.press(ManagerUi::body(0), "Save Card As");
    EXPECT_FALSE(lumo_native_dialog_pending());
    EXPECT_EQ(m.f.service.requests.size(), 2u);
    EXPECT_FALSE(m.f.manager().delete_confirm.requested);
    // Here the sound card is the source and the damaged one the target, so a drop must be refused
    // by the state of the receiver.
    const LumoCardDragPayload payload{1, 0, 0, m.f.slot(1).revision};
    lumo_card_drop_payload(0, &payload, sizeof payload);
    EXPECT_EQ(m.f.service.requests.size(), 2u);
    m.press(ManagerUi::pane(0), "Details");
    EXPECT_TRUE(m.f.manager().details);
}

TEST(CardManager, SurvivesHostileServiceData) {
    ManagerUi m(480, 500);
    m.f.service.files["/cards/one.mcd"].assign(10000, fake_card_save(std::string(300, 'F'), std::string(500, 'T'), 40, 9));
    m.f.service.files["/cards/one.mcd"][0].blocks = 0xFFFFFFFFu; // a count, never a size to allocate
    m.f.service.view_note[0] = std::string(4000, 'n');
    m.f.service.view_error[1] = std::string(4000, 'e');
    m.open();
    m.f.service.fail[kLumoCardLoad] = std::string(1500, 's');
    lumo_card_refresh(0);
    // The 1500 character message is cut to exactly the limit, not merely kept below it.
    EXPECT_EQ(m.f.manager().status.size(), kLumoCardErrorBytes);
    m.f.service.null_view[0] = true;
    m.frames(3);
    // The list loaded earlier survives the service returning no view for this card.
    EXPECT_EQ(m.f.slot(0).saves.size(), 10000u);
    EXPECT_EQ(m.f.slot(0).saves[0].frames.size(), 3u); // at most three frames
    EXPECT_EQ(m.f.slot(0).saves[0].blocks, 0xFFFFFFFFu);
    ASSERT_NE(ManagerUi::window("Memory Card Manager"), nullptr);
    // The narrow window scrolls sideways; the panes keep their least width.
    ImGuiWindow* canvas = ManagerUi::window("cards_canvas_");
    ASSERT_NE(canvas, nullptr);
    EXPECT_GT(canvas->ScrollMax.x, 0.0f);
    // The least width scales with the font: 280 at a size of 16, and at 13 it is 227.5, floored to
    // 227.
    EXPECT_GE(ManagerUi::pane(0)->Size.x, std::floor(280.0f * ImGui::GetFontSize() / 16.0f));
}

// The save section of a memory-card console opens the manager with its button, which is
// disabled while a game runs.
TEST(CardManager, TheSaveSectionsButtonOpensItOutsideAGame) {
    for (const bool in_game : {false, true}) {
        ManagerUi m;
        LumoConsoleProfile profile{};
        profile.save_kind = 2;
        profile.save_slot_count = 2;
        m.f.model->profile = &profile;
        m.f.model->host.in_game = in_game;
        // Only the save section is drawn, never the manager, so the result is read from the open
        // flag and not from a window.
        const auto draw = [&] {
            ImGui::Begin("##saves");
            lumo_section_save_draw(m.f.model.get(), nullptr);
            ImGui::End();
        };
        for (int i = 0; i < 2; ++i) m.ui.frame(draw);
        ImGui::ActivateItem(ImHashStr("Open Memory Card Manager", 0, ManagerUi::window("##saves")->ID));
        for (int i = 0; i < 2; ++i) m.ui.frame(draw);
        EXPECT_EQ(m.f.manager().open, !in_game) << "in game: " << in_game;
    }
}
