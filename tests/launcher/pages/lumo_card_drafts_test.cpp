/*
 * Drives the memory card manager through CardFixture, whose fake service keeps the drafts, logs
 * the requests and can be told to fail. The manager's two slots are copies of the service's
 * drafts, refreshed by lumo_card_sync_slots. Edits such as copy, import and remove change a draft,
 * and a file is written by a save that follows a confirmation. Confirmations are bound to a draft
 * revision and lapse when it moves on. Closing, rereading or opening over a dirty draft leaves an
 * action waiting until the user saves, discards or keeps editing. Outcomes reach the tests as the
 * manager's status text.
 */
#include "launcher/pages/lumo_card_drafts.h"

#include "tests/launcher/pages/card_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

TEST(CardDrafts, OpeningLoadsBothCardsOrSaysWhy) {
    {
        CardFixture f;
        f.open();
        EXPECT_TRUE(f.manager().open);
        EXPECT_EQ(f.service.ops(), (std::vector<int32_t>{0, 0}));
        EXPECT_EQ(f.slot(0).saves.size(), 2u);
        EXPECT_EQ(f.slot(0).saves[1].blocks, 2u);
        EXPECT_EQ(f.slot(0).saves[1].frames.size(), 3u);
        // A PS1 card has 15 blocks for saves. The two saves take 1 and 2 of them, so 12 are free
        // and the indexes 0 to 2 are in use.
        EXPECT_EQ(f.slot(0).free_blocks, 12);
        EXPECT_TRUE(f.slot(0).used[2] && !f.slot(0).used[3]);
        EXPECT_EQ(f.slot(1).path, "/cards/two.mcd");
        f.open(); // already open: nothing again
        EXPECT_EQ(f.service.opens, 1);
    }
    {
        CardFixture f; // a first load that fails keeps its message in the pane
        // The path has to be in place before opening, because opening is what loads both cards.
        f.set_path(1, "/cards/missing.mcd");
        f.open();
        EXPECT_TRUE(f.manager().open);
        EXPECT_EQ(f.slot(1).unavailable, "Cannot read /cards/missing.mcd");
        EXPECT_EQ(f.slot(1).path, "/cards/missing.mcd");
        EXPECT_EQ(f.manager().status, "Cannot read /cards/missing.mcd");
    }
    {
        CardFixture f;
        // When the service itself cannot be created the manager stays closed, unlike a failed card
        // load, which leaves it open with the reason in the pane.
        f.service.open_fails = true;
        f.open();
        EXPECT_FALSE(f.manager().open);
        EXPECT_EQ(f.manager().status, "Cannot create card service");
    }
    for (int variant = 0; variant < 3; ++variant) {
        CardFixture f; // another kind, no service, or opened from a running game: nothing
        if (variant == 0) f.service.table()->kind = 2;
        if (variant == 1) f.model->host.cards = nullptr;
        if (variant == 2) f.model->host.in_game = 1;
        f.open();
        EXPECT_FALSE(f.manager().open) << variant;
        // The conditions are checked before the service is opened, so no handle is created that
        // would need closing.
        EXPECT_EQ(f.service.opens, 0) << variant;
    }
}

TEST(CardDrafts, RequestStepFailsWithTheServiceTextBounded) {
    CardFixture f;
    // The inner handler checks the text and throws again, so that the outer macro can check the
    // type as well.
    EXPECT_THROW(
        {
            try {
                lumo_card_request(kLumoCardLoad, 0, 0, 0, "/cards/one.mcd", false);
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "No card service");
                throw;
            }
        },
        std::runtime_error);
    f.open();
    // The message is longer than the error buffer and fills it completely. The reader must stop at
    // kLumoCardErrorBytes, as there is no terminator to find.
    f.service.fail[kLumoCardImport] = std::string(2000, 'x'); // fills the buffer, no terminator
    try {
        lumo_card_request(kLumoCardImport, 0, 0, 0, "/a.mcs", false);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), std::string(kLumoCardErrorBytes, 'x'));
    }
    f.service.fail[kLumoCardImport] = ""; // a refusal without a message still says so
    // Here the failure goes through the import command, which puts the exception's text into the
    // status, whereas lumo_card_request throws it to the caller.
    lumo_card_import(0);
    f.answer("/a.mcs");
    EXPECT_EQ(f.manager().status, "The card service refused the request");
    // The request as sent: the path in UTF-8, the slot's own revision when none is given.
    const FakeCardRequest& sent = f.service.requests.back();
    EXPECT_EQ(sent.path, "/a.mcs");
    EXPECT_EQ(sent.expected_revision, f.slot(0).revision);
}

TEST(CardDrafts, OperationsReportTheirSuccess) {
    struct Case {
        const char* name;
        std::function<void(CardFixture&)> run;
        int32_t op;
        const char* status;
    };
    const Case cases[] = {
        {"copy", [](CardFixture&) { lumo_card_copy_to_other(0); }, kLumoCardCopy,
         "Save copied to the other card draft. Use Save Card to write it."},
        {"delete",
         [](CardFixture&) {
             // Asking comes first because it records which save and revision the removal is meant
             // for; the removal is checked against that record.
             lumo_card_ask_delete(0);
             lumo_card_remove_selected();
         },
         kLumoCardRemove, "Save removed from the draft. Use Save Card to write changes."},
        {"import",
         [](CardFixture& f) {
             lumo_card_import(0);
             f.answer("/saves/one.mcs");
         },
         kLumoCardImport, "Save imported into the draft. Use Save Card to write changes."},
        {"export",
         [](CardFixture& f) {
             lumo_card_export(0);
             f.answer("/saves/out.mcs");
         },
         kLumoCardExport, "MCS exported. No card changed and no backup created."},
        {"save",
         [](CardFixture&) {
             lumo_card_ask_save(0);
             lumo_card_confirm_save();
         },
         kLumoCardSave, "Memory Card 1 saved. Backups verified."},
    };
    for (const Case& c : cases) {
        CardFixture f;
        f.open();
        // Set after opening, since loading fills the slots. Copy, delete and export act on this
        // save.
        f.slot(0).selected = 1;
        c.run(f);
        ASSERT_FALSE(f.service.requests.empty()) << c.name;
        EXPECT_EQ(f.service.requests.back().op, c.op) << c.name;
        EXPECT_EQ(f.manager().status, c.status) << c.name;
        if (c.op == kLumoCardRemove || c.op == kLumoCardSave) {
            // Removing and saving are the two steps that follow a confirmation, and their requests
            // carry the flag to say so.
            EXPECT_EQ(f.service.requests.back().flag, 1) << c.name;
        }
        if (c.op == kLumoCardCopy) {
            EXPECT_EQ(f.service.requests.back().data, 1u);
            EXPECT_EQ(f.service.requests.back().value, 1);
            // The other card starts with one save, so the copy makes two. The change is in its
            // draft, which is why that slot is dirty.
            EXPECT_EQ(f.slot(1).saves.size(), 2u);
            EXPECT_TRUE(f.slot(1).dirty);
        }
    }
}

TEST(CardDrafts, ConfirmationsRefuseAChangedDraft) {
    CardFixture f;
    f.open();
    f.slot(0).selected = 0;
    lumo_card_ask_save(0);
    f.service.bump(0);
    // The synchronisation brings the new revision into the slot, which no longer matches the one
    // noted when the question was opened.
    lumo_card_sync_slots();
    const size_t sent = f.service.requests.size();
    lumo_card_confirm_save();
    // An unchanged count shows that the stale confirmation was stopped before anything reached the
    // service.
    EXPECT_EQ(f.service.requests.size(), sent);
    EXPECT_EQ(f.manager().status, "Draft changed after confirmation was opened; review and save again.");
    // The question is withdrawn as well, so confirming again cannot send the old request; the user
    // has to ask anew.
    EXPECT_FALSE(f.manager().save_confirm.requested);

    lumo_card_ask_delete(0);
    EXPECT_EQ(f.manager().delete_confirm.title, "First Game");
    f.service.bump(0);
    lumo_card_sync_slots();
    lumo_card_remove_selected();
    EXPECT_EQ(f.service.requests.size(), sent);
    EXPECT_EQ(f.manager().status, "Save selection changed; select it again");
    EXPECT_FALSE(f.manager().delete_confirm.requested);
}

TEST(CardDrafts, SaveAsConfirmsTheChosenTarget) {
    CardFixture f;
    f.open();
    lumo_card_save_as(1);
    f.answer("/cards/copy.mcd");
    // Choosing a file does not write it. The path waits as the confirmation's target until
    // lumo_card_confirm_save sends it.
    ASSERT_TRUE(f.manager().save_confirm.requested);
    EXPECT_EQ(f.manager().save_confirm.target, "/cards/copy.mcd");
    EXPECT_EQ(f.titles(), (std::vector<std::string>{"Save Card As"}));
    lumo_card_confirm_save();
    EXPECT_EQ(f.service.requests.back().op, kLumoCardSaveAs);
    EXPECT_EQ(f.service.requests.back().path, "/cards/copy.mcd");
    EXPECT_EQ(f.service.requests.back().flag, 1);
    EXPECT_EQ(f.manager().status, "Memory Card 2 saved. Backups verified.");
    // After Save As the slot belongs to the new file, so a later plain save goes there.
    EXPECT_EQ(f.slot(1).path, "/cards/copy.mcd");

    // Save As and Continue: the chosen file is written, then the close goes on.
    f.slot(0).selected = 0;
    // Copying from card 1 makes card 2 dirty, which is what makes the close stop and ask about
    // card 2.
    lumo_card_copy_to_other(0);
    lumo_card_close_request(kLumoCardActionClose);
    ASSERT_EQ(f.manager().action.card, 1);
    lumo_card_save_as_and_continue();
    f.service.fail[kLumoCardSaveAs] = "disk full";
    f.answer("/cards/third.mcd");
    EXPECT_EQ(f.manager().status, "disk full");
    // A failed write must not let the close go on, or the draft would be lost. The question stays,
    // so the same command can be tried again below.
    EXPECT_TRUE(f.manager().open);
    f.service.fail.clear();
    lumo_card_save_as_and_continue();
    f.answer("/cards/third.mcd");
    EXPECT_FALSE(f.manager().open);
    // The action was a plain close. The leave flag is set by the leave action, as the next test
    // shows.
    EXPECT_FALSE(f.manager().leave);
}

TEST(CardDrafts, ClosingAsksAboutEachDirtyCardInTurn) {
    CardFixture f;
    f.open();
    // A copy marks its target as dirty and not its source, so it takes one copy in each direction
    // to have both cards dirty.
    f.slot(0).selected = 0;
    lumo_card_copy_to_other(0); // card 2 dirty
    f.slot(1).selected = 0;
    lumo_card_copy_to_other(1); // card 1 dirty
    ASSERT_TRUE(f.slot(0).dirty && f.slot(1).dirty);
    lumo_card_close_request(kLumoCardActionLeave);
    EXPECT_TRUE(f.manager().open);
    EXPECT_EQ(f.manager().action.kind, kLumoCardActionLeave);
    EXPECT_EQ(f.manager().action.card, 0);
    // Discarding settles card 1 and moves the waiting action on to card 2; the manager stays open
    // until no dirty card is left.
    lumo_card_discard();
    EXPECT_EQ(f.manager().action.card, 1);
    EXPECT_TRUE(f.manager().open);
    lumo_card_save_and_continue();
    EXPECT_EQ(f.manager().status, "Memory Card 2 saved. Backups verified.");
    EXPECT_FALSE(f.manager().open);
    EXPECT_TRUE(f.manager().leave);
    EXPECT_EQ(f.manager().action.kind, kLumoCardActionNone);
    EXPECT_EQ(f.service.ops().back(), kLumoCardSave);

    // Keep editing abandons the close; a failed discard keeps the question.
    lumo_card_close_request(kLumoCardActionClose);
    EXPECT_FALSE(f.manager().open); // nothing dirty: closes at once
    // Shows the manager again by hand, with its slots still loaded, and clears the leave flag set
    // by the first half of the test.
    f.manager().open = true;
    f.manager().leave = false;
    f.slot(0).selected = 0;
    lumo_card_copy_to_other(0);
    lumo_card_close_request(kLumoCardActionClose);
    f.service.fail[kLumoCardRevert] = "revert refused";
    lumo_card_discard();
    EXPECT_EQ(f.manager().status, "revert refused");
    // The draft is still dirty after the refused revert, so the action keeps waiting instead of
    // closing over it.
    EXPECT_EQ(f.manager().action.kind, kLumoCardActionClose);
    lumo_card_keep_editing();
    EXPECT_EQ(f.manager().action.kind, kLumoCardActionNone);
    EXPECT_TRUE(f.manager().open);
    EXPECT_FALSE(f.manager().leave);
}

TEST(CardDrafts, RereadAndOpenAskOnlyForDirtyDrafts) {
    CardFixture f;
    f.open();
    f.service.fail[kLumoCardLoad] = "disk gone";
    // A failed reread must not empty the pane: the slot keeps its two saves and its loaded state,
    // and the reason goes into the status.
    lumo_card_refresh(0); // clean: loads at once, and a failure asks nothing
    EXPECT_EQ(f.manager().status, "disk gone");
    EXPECT_EQ(f.manager().action.kind, kLumoCardActionNone);
    EXPECT_TRUE(f.slot(0).loaded); // the draft stays as it was
    EXPECT_EQ(f.slot(0).saves.size(), 2u);
    f.service.fail.clear();

    f.slot(1).selected = 0;
    lumo_card_copy_to_other(1);
    ASSERT_TRUE(f.slot(0).dirty);
    lumo_card_open_card(0);
    // The file is chosen before the question is asked. Its path is held with the action, so the
    // slot still shows the old card until the discard.
    f.answer("/cards/empty.mcd");
    EXPECT_EQ(f.manager().action.kind, kLumoCardActionOpen); // the question waits
    EXPECT_EQ(f.slot(0).path, "/cards/one.mcd");
    lumo_card_discard();
    EXPECT_EQ(f.slot(0).path, "/cards/empty.mcd");
    EXPECT_TRUE(f.slot(0).saves.empty());
    EXPECT_EQ(f.manager().action.kind, kLumoCardActionNone);
    // A single dialog ran, so the discard opened the path already chosen and did not ask for it
    // again.
    EXPECT_EQ(f.titles(), (std::vector<std::string>{"Open Card"}));
}

TEST(CardDrafts, CopyToACardWithoutDraftOpensItFirst) {
    CardFixture f;
    // With an empty path there is nothing to load, so the slot stays without a draft after
    // opening.
    f.set_path(1, "");
    f.open();
    ASSERT_FALSE(f.slot(1).loaded);
    f.slot(0).selected = 1;
    // Noted before the dialog, because the copy has to be sent with the source revision of the
    // moment it was asked for.
    const uint64_t revision = f.slot(0).revision;
    lumo_card_copy_to_other(0);
    EXPECT_TRUE(lumo_native_dialog_pending());
    // Cancelling also forgets the copy, so the command must be given again to start over.
    f.answer(""); // cancelled: nothing
    EXPECT_FALSE(f.slot(1).loaded);
    lumo_card_copy_to_other(0);
    f.answer("/cards/two.mcd");
    ASSERT_TRUE(f.slot(1).loaded);
    const FakeCardRequest& copy = f.service.requests.back();
    EXPECT_EQ(copy.op, kLumoCardCopy);
    EXPECT_EQ(copy.expected_revision, revision);
    EXPECT_EQ(f.slot(1).saves.size(), 2u);
}

TEST(CardDrafts, SynchronisingCopiesViewsAndKeepsFittingSelection) {
    CardFixture f;
    f.open();
    f.slot(0).selected = 1;
    lumo_card_sync_slots();
    EXPECT_EQ(f.slot(0).selected, 1);
    f.service.drafts[0].saves.pop_back();
    lumo_card_sync_slots();
    // One save is left, so index 1 no longer fits. The selection is cleared to -1 instead of
    // moving to another save, which a later delete could then hit.
    EXPECT_EQ(f.slot(0).selected, -1);

    // No view: the slot stays; notes and errors come over; the read-only flag follows.
    f.service.null_view[1] = true;
    f.service.drafts[1].saves.clear();
    f.service.view_note[0] = "Backups verified";
    f.service.view_error[0] = "locked";
    f.service.read_only_files["/cards/one.mcd"] = true;
    lumo_card_sync_slots();
    EXPECT_EQ(f.slot(1).saves.size(), 1u);
    EXPECT_EQ(f.slot(0).notes, (std::vector<std::string>{"Backups verified"}));
    EXPECT_EQ(f.slot(0).unavailable, "locked");
    EXPECT_TRUE(f.slot(0).read_only);
    EXPECT_FALSE(f.slot(0).writable);

    // Far more saves than a real card holds, to show that the copy has no fixed limit that would
    // cut the list.
    f.service.drafts[0].saves.assign(10000, fake_card_save("F", "T"));
    lumo_card_sync_slots();
    EXPECT_EQ(f.slot(0).saves.size(), 10000u);
}

TEST(CardDrafts, BackupFoldersAndResetting) {
    CardFixture f;
    f.open();
    // The answer is queued beforehand because the folder dialog runs inside the call, without a
    // pending request to poll.
    f.answers().push_back("/backups/b");
    lumo_card_choose_backup_folder(f.model.get(), 1);
    EXPECT_EQ(f.titles().back(), "Memory card backup folder");
    EXPECT_EQ(f.service.backup[1], "/backups/b");
    EXPECT_EQ(f.service.requests.back().op, kLumoCardSecondaryBackup);
    EXPECT_EQ(f.service.requests.back().card, 0);
    const size_t sent = f.service.requests.size();
    // No answer is queued this time, which counts as a cancel.
    lumo_card_choose_backup_folder(f.model.get(), 0); // cancelled: nothing sent
    EXPECT_EQ(f.service.requests.size(), sent);

    bool called = false;
    ASSERT_TRUE(lumo_native_dialog_request(kLumoCardDialogOpen, {}, [&](auto&) { called = true; }));
    // The import cannot post its own dialog while another waits. It reports that in the status and
    // leaves the earlier request as it was.
    lumo_card_import(0); // one pending request at a time
    EXPECT_EQ(f.manager().status, kLumoDialogPending);
    // Closes the service, drops the pending request and empties the slots. Indexes go back to -1,
    // not 0, because 0 would name the first save or card.
    lumo_card_ui_reset();
    EXPECT_EQ(f.service.closes, 1);
    EXPECT_FALSE(lumo_native_dialog_pending());
    EXPECT_FALSE(f.manager().open);
    EXPECT_TRUE(f.slot(0).path.empty());
    EXPECT_EQ(f.slot(0).selected, -1);
    EXPECT_EQ(f.manager().delete_confirm.card, -1);
    // Polling after the reset shows that the dropped request's completion can no longer run; it
    // could refer to state that is gone.
    lumo_native_dialog_poll();
    EXPECT_FALSE(called);
    // The reset may be repeated: the handle was released the first time, so the close count stays
    // at 1.
    lumo_card_ui_reset(); // no handle: nothing more to close
    EXPECT_EQ(f.service.closes, 1);
}
