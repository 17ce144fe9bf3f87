/*
 * Holds the launcher's copy of two memory cards and turns the user's operations into requests to a
 * card service. Each accepted request is followed by a sync that copies the service's views into
 * the slots, so card contents change there and not by editing a slot. Operations that need a file
 * post a dialog and go on in its completion. Opening, rereading or closing waits as the pending
 * action while a card has unsaved changes, until they are saved, discarded or kept. Opening the
 * manager must come first, since requests need its handle.
 */
#include "launcher/pages/lumo_card_drafts.h"

#include "launcher/lumo_model.h"
#include "launcher/pages/lumo_card_dialogs.h"
#include "launcher/pages/lumo_picker_front.h"

#include <cstring>
#include <stdexcept>
#include <utility>

namespace {
// The one manager that the functions here share; a reset assigns a fresh value to it, so
// references to it stay valid.
LumoCardManager g_manager;

// Building a std::string from a null pointer is undefined, so null text becomes empty here.
std::string text_or_empty(const char* text) { return text ? text : ""; }

// A refused dialog request tells the user in the status line.
void ask_dialog(int32_t mode, const std::filesystem::path& start,
                std::function<void(const std::filesystem::path&)> completion) {
    if (!lumo_native_dialog_request(mode, start, std::move(completion)))
        g_manager.status = kLumoDialogPending;
}

// Copies the texts and icons, so the slot keeps no pointers into the view. The selection is not
// part of the view: it survives while its index is in range, and so code that replaces a card's
// contents clears it itself.
void copy_view(LumoCardSlot& slot, const LumoCardView& view) {
    slot.path = std::filesystem::path(text_or_empty(view.path));
    slot.read_only = !view.writable;
    slot.unavailable = text_or_empty(view.status);
    slot.loaded = view.loaded != 0;
    slot.dirty = view.unsaved != 0;
    slot.writable = view.writable != 0;
    slot.revision = view.revision;
    slot.saves.clear();
    if (view.saves) {
        slot.saves.reserve(view.save_count);
        for (uint64_t i = 0; i < view.save_count; ++i) {
            const LumoCardSave& from = view.saves[i];
            LumoCardSlotSave save;
            save.file_name = text_or_empty(from.file_name);
            save.title = text_or_empty(from.title);
            save.region = text_or_empty(from.region);
            save.game_id = text_or_empty(from.game_id);
            save.raw_title = text_or_empty(from.raw_title);
            save.size = from.size;
            save.blocks = from.blocks;
            // At most three icon frames are taken: a count of 5 gives 3, a count of 1 gives 1.
            const uint32_t frames = from.icon_frames < 3 ? from.icon_frames : 3;
            save.frames.resize(frames);
            for (uint32_t f = 0; f < frames; ++f)
                std::memcpy(save.frames[f].data(), from.icons[f], sizeof from.icons[f]);
            slot.saves.push_back(std::move(save));
        }
    }
    slot.notes.clear();
    if (view.notice && view.notice[0]) slot.notes.emplace_back(view.notice);
    // Bit i stands for block i: a mask of 5 marks blocks 0 and 2 as used.
    for (int i = 0; i < kLumoCardBlocks; ++i)
        slot.used[i] = (view.block_used >> i) & 1;
    slot.free_blocks = view.free_blocks;
    slot.valid = view.valid != 0;
    slot.structure_ok = view.editable != 0;
    // With four saves left, a selected index of 4 is past the end and becomes -1, no selection.
    if (slot.selected >= 0 && static_cast<size_t>(slot.selected) >= slot.saves.size())
        slot.selected = -1;
}

// Turns an exception from the step into the status text and false. Success leaves the status
// alone, so the caller writes its own message afterwards.
bool status_on_failure(const std::function<void()>& step) {
    try {
        step();
        return true;
    } catch (const std::exception& failure) {
        g_manager.status = failure.what();
        return false;
    }
}

std::filesystem::path card_folder(const LumoCardSlot& slot) { return slot.path.parent_path(); }
} // namespace

LumoCardManager& lumo_card_manager() { return g_manager; }

bool lumo_card_service_usable(const LumoCardService* service) {
    return service && service->kind == 1;
}

// Does nothing when the manager is already open, the service is unusable or a game is running. A
// card that fails to load does not stop the opening; its slot and the status line carry the
// reason.
void lumo_card_manager_open(LumoModel* model) {
    if (g_manager.open || !model || !lumo_card_service_usable(model->host.cards) ||
        model->host.in_game)
        return;
    g_manager.status.clear();
    g_manager.details = false;
    g_manager.leave = false;
    // Must come before the new service and handle are stored, because the reset replaces the whole
    // manager.
    lumo_card_ui_reset();
    const LumoCardService* service = model->host.cards;
    g_manager.service = service;
    g_manager.handle = service->open ? service->open() : nullptr;
    if (!g_manager.handle) {
        g_manager.service = nullptr;
        g_manager.status = "Cannot create card service";
        return;
    }
    for (int card = 0; card < 2; ++card) {
        // The length is bounded by the array, so a path that fills it without a terminator is
        // still read within it.
        const char* path = model->settings.memcard_path[card];
        lumo_card_load_slot(card, std::filesystem::path(
                                      std::string(path, strnlen(path, sizeof model->settings.memcard_path[card]))));
    }
    g_manager.open = true;
}

// The handle is closed before the manager is replaced, as the assignment drops the copy needed to
// close it. The waiting dialog goes too, since its completion would act on the emptied slots.
void lumo_card_ui_reset() {
    if (g_manager.handle && g_manager.service && g_manager.service->close)
        g_manager.service->close(g_manager.handle);
    lumo_native_dialog_clear();
    g_manager = LumoCardManager{};
}

// Opens the manager first so that unsaved cards can hold it there; with both cards clean the
// continuation closes it again at once.
void lumo_card_close_request(int32_t kind) {
    g_manager.action = LumoCardPendingAction{};
    g_manager.action.kind = kind;
    g_manager.open = true;
    lumo_card_continue_action();
}

bool lumo_cards_dirty() { return g_manager.slots[0].dirty || g_manager.slots[1].dirty; }

// The one way from here to the service's operations. Throws when there is no service or when it
// refuses, with the service's text as the message, so callers catch it themselves or run inside a
// dialog completion, where the poll does.
void lumo_card_request(int32_t op, int32_t card, uint64_t data, int32_t value,
                       const std::filesystem::path& path, bool confirmed,
                       std::optional<uint64_t> expected_revision) {
    if (!g_manager.handle || !g_manager.service || !g_manager.service->request)
        throw std::runtime_error("No card service");
    // The request only points at this string, so it must live until the service call returns.
    const std::string utf8 = path.string();
    LumoCardRequest request{};
    request.op = op;
    request.card = card;
    request.value = value;
    request.flag = confirmed ? 1 : 0;
    // The callers here pass a save's index or 0, carried as a pointer-sized number and not as an
    // address.
    request.data = reinterpret_cast<void*>(static_cast<uintptr_t>(data));
    // A caller that read its data earlier passes the revision of that moment; otherwise the slot's
    // present one is used.
    request.expected_revision =
        expected_revision ? *expected_revision : g_manager.slots[card & 1].revision;
    request.path = utf8.c_str();
    char error[kLumoCardErrorBytes] = {};
    if (!g_manager.service->request(g_manager.handle, &request, error, sizeof error)) {
        // The buffer may come back full without a terminator, or empty: a refusal still says so.
        const size_t length = strnlen(error, sizeof error);
        throw std::runtime_error(length ? std::string(error, length) : "The card service refused the request");
    }
    // Both slots are refreshed, since a copy names the source card but changes the other one.
    lumo_card_sync_slots();
}

void lumo_card_sync_slots() {
    if (!g_manager.handle || !g_manager.service || !g_manager.service->card_view) return;
    for (int card = 0; card < 2; ++card) {
        const LumoCardView* view = g_manager.service->card_view(g_manager.handle, card);
        // A null view leaves the slot as it was.
        if (view) copy_view(g_manager.slots[card], *view);
    }
}

// A failed load leaves a loaded card in its slot. Only an empty slot takes over the tried path and
// the reason, so that it can show what is missing.
bool lumo_card_load_slot(int32_t card, const std::filesystem::path& path) {
    try {
        lumo_card_request(kLumoCardLoad, card, 0, 0, path, false);
    } catch (const std::exception& failure) {
        g_manager.status = failure.what();
        LumoCardSlot& slot = g_manager.slots[card];
        if (!slot.loaded) {
            slot.unavailable = failure.what();
            slot.path = path;
        }
        return false;
    }
    // The old index belonged to the previous card's list, where it may have meant a different
    // save.
    g_manager.slots[card].selected = -1;
    return true;
}

// An empty target writes the card to its own file, any other target is a save-as. The message
// counts cards from 1, so card 0 is "Memory Card 1".
bool lumo_card_save(int32_t card, const std::filesystem::path& target) {
    const bool saved = status_on_failure([&] {
        lumo_card_request(target.empty() ? kLumoCardSave : kLumoCardSaveAs, card, 0, 0, target,
                          true);
    });
    if (saved) g_manager.status = "Memory Card " + std::to_string(card + 1) + " saved. Backups verified.";
    return saved;
}

// The revision is the source card's when the save was picked; a dialog may have come between, so
// it can be older than the slot's present one.
void lumo_card_copy_save(int32_t source, size_t index, uint64_t revision, int32_t target) {
    if (status_on_failure([&] {
            lumo_card_request(kLumoCardCopy, source, index, target, {}, false, revision);
        }))
        g_manager.status = "Save copied to the other card draft. Use Save Card to write it.";
}

// Replaces any action already waiting. A clean card goes on at once; a dirty one leaves the action
// pending until the user saves, discards or keeps editing.
void lumo_card_begin_action(int32_t kind, int32_t card, const std::filesystem::path& path,
                            std::function<void()> then) {
    g_manager.action = LumoCardPendingAction{kind, card, path, std::move(then), false};
    if (!g_manager.slots[card].dirty) lumo_card_continue_action();
}

// Called again after each answer about unsaved changes, until nothing holds the action back. With
// no action pending it does nothing, so a call after the user chose to keep editing is harmless.
void lumo_card_continue_action() {
    LumoCardPendingAction& action = g_manager.action;
    if (action.kind == kLumoCardActionClose || action.kind == kLumoCardActionLeave) {
        if (lumo_cards_dirty()) {
            // Names the card to ask about. With both dirty this is card 0 first; once that is
            // clean, the next call picks card 1, and the one after that closes.
            action.card = g_manager.slots[0].dirty ? 0 : 1;
            return;
        }
        // Read before the action is cleared below, since the reference looks at the same record.
        g_manager.leave = action.kind == kLumoCardActionLeave;
        g_manager.open = false;
        g_manager.details = false;
        action = LumoCardPendingAction{};
        return;
    }
    if (action.kind != kLumoCardActionOpen && action.kind != kLumoCardActionReread) return;
    // Taken out first: the continuation may begin another action.
    LumoCardPendingAction taken = std::move(action);
    action = LumoCardPendingAction{};
    // The continuation runs only after a successful load, so nothing is copied to a card that did
    // not open.
    if (lumo_card_load_slot(taken.card, taken.path) && taken.then) taken.then();
}

// The file is chosen first and unsaved changes are asked about afterwards, so cancelling the
// dialog leaves the card untouched and starts no action.
void lumo_card_open_card(int32_t card, std::function<void()> then) {
    ask_dialog(kLumoCardDialogOpen, g_manager.slots[card].path,
               [card, then = std::move(then)](const std::filesystem::path& chosen) {
                   lumo_card_begin_action(kLumoCardActionOpen, card, chosen, then);
               });
}

void lumo_card_refresh(int32_t card) {
    lumo_card_begin_action(kLumoCardActionReread, card, g_manager.slots[card].path, {});
}

// With no card loaded on the other side, one is opened first and the copy follows as its
// continuation. The lambda holds index and revision by value, because the selection and the slot
// may change while the dialog waits.
void lumo_card_copy_to_other(int32_t card) {
    const LumoCardSlot& slot = g_manager.slots[card];
    if (slot.selected < 0 || static_cast<size_t>(slot.selected) >= slot.saves.size()) return;
    const size_t index = static_cast<size_t>(slot.selected);
    const uint64_t revision = slot.revision;
    // Card 0 gives 1 and card 1 gives 0.
    const int32_t target = 1 - card;
    if (g_manager.slots[target].loaded) {
        lumo_card_copy_save(card, index, revision, target);
        return;
    }
    lumo_card_open_card(target, [=] { lumo_card_copy_save(card, index, revision, target); });
}

void lumo_card_export(int32_t card) {
    const LumoCardSlotSave* save = lumo_card_selected_save(card);
    if (!save) return;
    const LumoCardSlot& slot = g_manager.slots[card];
    const uint64_t index = static_cast<uint64_t>(slot.selected);
    const uint64_t revision = slot.revision;
    ask_dialog(kLumoCardDialogExport,
               card_folder(slot) / std::filesystem::path(save->file_name + ".mcs"),
               [=](const std::filesystem::path& chosen) {
                   // Throws when refused, which skips the success message; the dialog poll then
                   // shows the reason.
                   lumo_card_request(kLumoCardExport, card, index, 0, chosen, false, revision);
                   g_manager.status = "MCS exported. No card changed and no backup created.";
               });
}

// Starts at the card's folder, so no file name is proposed. No revision is passed: the request
// takes the slot's when the file has been chosen.
void lumo_card_import(int32_t card) {
    ask_dialog(kLumoCardDialogImport, card_folder(g_manager.slots[card]),
               [card](const std::filesystem::path& chosen) {
                   lumo_card_request(kLumoCardImport, card, 0, 0, chosen, false);
                   g_manager.status = "Save imported into the draft. Use Save Card to write changes.";
               });
}

// Only records the question together with the draft's revision; nothing is written until
// lumo_card_confirm_save. The empty target means the card's own file.
void lumo_card_ask_save(int32_t card) {
    g_manager.save_confirm = LumoCardSaveConfirm{true, false, card, g_manager.slots[card].revision, {}};
}

void lumo_card_save_as(int32_t card) {
    ask_dialog(kLumoCardDialogSaveAs, g_manager.slots[card].path,
               [card](const std::filesystem::path& chosen) {
                   // The revision is read when the path is chosen, not when the dialog is posted,
                   // so a change in between does not void the confirmation.
                   g_manager.save_confirm = LumoCardSaveConfirm{
                       true, false, card, g_manager.slots[card].revision, chosen};
               });
}

void lumo_card_ask_delete(int32_t card) {
    const LumoCardSlotSave* save = lumo_card_selected_save(card);
    if (!save) return;
    const LumoCardSlot& slot = g_manager.slots[card];
    // Name and title are copied, as the next sync rebuilds the list that the save pointer leads
    // into.
    g_manager.delete_confirm = LumoCardDeleteConfirm{
        true, false, card, static_cast<size_t>(slot.selected), slot.revision, save->file_name,
        save->title};
}

// Taking the record out first makes each confirmation good for one use. If it was opened at
// revision 7 and the draft is now at 8, nothing is written and the user is told to look again.
void lumo_card_confirm_save() {
    const LumoCardSaveConfirm confirm = std::exchange(g_manager.save_confirm, {});
    if (!confirm.requested || confirm.card < 0 || confirm.card > 1) return;
    if (confirm.revision != g_manager.slots[confirm.card].revision) {
        g_manager.status = "Draft changed after confirmation was opened; review and save again.";
        return;
    }
    lumo_card_save(confirm.card, confirm.target);
}

void lumo_card_remove_selected() {
    const LumoCardDeleteConfirm confirm = std::exchange(g_manager.delete_confirm, {});
    if (!confirm.requested || confirm.card < 0 || confirm.card > 1) return;
    // The stored index names the intended save only at the revision it was read from; after a
    // change it could point at another one.
    if (confirm.revision != g_manager.slots[confirm.card].revision) {
        g_manager.status = "Save selection changed; select it again";
        return;
    }
    if (status_on_failure([&] {
            lumo_card_request(kLumoCardRemove, confirm.card, confirm.index, 0, {}, true,
                              confirm.revision);
        }))
        g_manager.status = "Save removed from the draft. Use Save Card to write changes.";
}

// Drops only the waiting action; the drafts and the open manager stay as they are.
void lumo_card_keep_editing() { g_manager.action = LumoCardPendingAction{}; }

// Reverts the card that holds up the action and then goes on. If the revert is refused, the action
// stays pending and the status line tells why.
void lumo_card_discard() {
    const int32_t card = g_manager.action.card;
    if (!status_on_failure([&] { lumo_card_request(kLumoCardRevert, card, 0, 0, {}, true); }))
        return;
    g_manager.slots[card].selected = -1;
    lumo_card_continue_action();
}

void lumo_card_save_and_continue() {
    // A failed save leaves the action pending, so unsaved changes are not dropped by going on.
    if (lumo_card_save(g_manager.action.card, {})) lumo_card_continue_action();
}

// A cancelled dialog never calls the completion, so the action keeps waiting for another answer.
void lumo_card_save_as_and_continue() {
    const int32_t card = g_manager.action.card;
    ask_dialog(kLumoCardDialogSaveAs, g_manager.slots[card].path,
               [card](const std::filesystem::path& chosen) {
                   if (lumo_card_save(card, chosen)) lumo_card_continue_action();
               });
}

// Index 0 is the primary folder and any other the secondary. Null sends an empty path. A refusal
// goes to the status line; success writes no message.
void lumo_card_set_backup_folder(int32_t index, const char* folder) {
    status_on_failure([&] {
        lumo_card_request(index == 0 ? kLumoCardPrimaryBackup : kLumoCardSecondaryBackup, 0, 0, 0,
                          std::filesystem::path(folder ? folder : ""), false);
    });
}

void lumo_card_choose_backup_folder(LumoModel* model, int32_t index) {
    lumo_ui_pick_folder(model, "Memory card backup folder", [index](const char* folder) {
        // Null from the picker changes nothing, unlike a direct call with null, which would send
        // an empty path.
        if (folder) lumo_card_set_backup_folder(index, folder);
    });
}

// Null when nothing valid is selected. The pointer leads into the slot's list, which each sync
// rebuilds, so it must not be kept across a request.
const LumoCardSlotSave* lumo_card_selected_save(int32_t card) {
    const LumoCardSlot& slot = g_manager.slots[card & 1];
    if (slot.selected < 0 || static_cast<size_t>(slot.selected) >= slot.saves.size())
        return nullptr;
    return &slot.saves[static_cast<size_t>(slot.selected)];
}
