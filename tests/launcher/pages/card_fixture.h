// A model holding the fake card service, with the platform's file dialogs replaced by one
// that answers with the next scripted path (empty: cancelled) and records each title.
#pragma once

#include "launcher/lumo_model.h"
#include "launcher/pages/lumo_card_dialogs.h"
#include "launcher/pages/lumo_card_drafts.h"
#include "platform/dialogs.h"
#include "tests/support/fake_card_service.h"

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

// The dialog lambdas capture nothing and so cannot reach a fixture object. Their answers, replies
// and titles therefore live in static functions shared by the whole process, and the constructor
// resets them so that nothing carries over from an earlier test.
struct CardFixture {
    FakeCardService service;
    std::unique_ptr<LumoModel> model = std::make_unique<LumoModel>();

    static std::deque<std::string>& answers() {
        static std::deque<std::string> list;
        return list;
    }
    // The answer to "replace it?" questions.
    static bool& replace() {
        static bool yes = true;
        return yes;
    }
    static std::vector<std::string>& titles() {
        static std::vector<std::string> list;
        return list;
    }

    CardFixture() {
        answers().clear();
        titles().clear();
        replace() = true;
        // Static because its address is handed over and has to stay valid after the constructor
        // returns.
        static const PlatformDialogs dialogs = {
            nullptr, nullptr, [](const char*, const char*) { return replace(); },
            [](const FileDialogRequest* request, std::string* out) {
                // Recorded before the answer is looked at, so a cancelled dialog leaves its title
                // too.
                titles().push_back(request->title ? request->title : "");
                // With nothing queued the dialog cancels and leaves *out alone; a queued "" is
                // used up, empties *out and then cancels.
                if (answers().empty()) return kDialogCancelled;
                *out = answers().front();
                answers().pop_front();
                return out->empty() ? kDialogCancelled : kDialogChosen;
            },
            [] { return true; }};
        platform_dialogs_install(&dialogs);
        service.files["/cards/one.mcd"] = {fake_card_save("BESCES-00001", "First Game"),
                                          fake_card_save("BESCES-00002", "Second Game", 2, 3)};
        service.files["/cards/two.mcd"] = {fake_card_save("BASLUS-00003", "Third Game")};
        service.files["/cards/empty.mcd"] = {};
        model->host.cards = service.table();
        set_path(0, "/cards/one.mcd");
        set_path(1, "/cards/two.mcd");
    }
    // The body runs before the members are destroyed, so the card pages are reset while the model
    // and the service still exist.
    ~CardFixture() {
        lumo_card_ui_reset();
        platform_dialogs_install(nullptr);
    }

    void set_path(int card, const char* path) {
        std::snprintf(model->settings.memcard_path[card], sizeof model->settings.memcard_path[card],
                      "%s", path);
    }
    void open() { lumo_card_manager_open(model.get()); }
    // Answers the pending dialog with a path ("" cancels).
    void answer(const std::string& path) {
        // Queued before the poll, since a dialog that finds the queue empty counts as cancelled.
        answers().push_back(path);
        lumo_native_dialog_poll();
    }
    LumoCardManager& manager() { return lumo_card_manager(); }
    LumoCardSlot& slot(int card) { return lumo_card_manager().slots[card]; }
};
