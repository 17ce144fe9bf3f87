// The launcher's side of the host's memory-card service: a copy of each of the two card
// drafts, the one request step every operation goes through, the operations the manager
// window offers, and the pending action that makes the user settle unsaved changes before a
// card is replaced, the manager closes or the launcher is left.  Main thread only.
#pragma once

#include "launcher/lumo_saves.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct LumoModel;

constexpr size_t kLumoCardErrorBytes = 1024;
constexpr int kLumoCardBlocks = 15;

// The service ops of a LumoCardRequest.
enum LumoCardOp : int32_t {
    kLumoCardLoad = 0,
    kLumoCardRevert = 1,
    kLumoCardCopy = 2,
    kLumoCardRemove = 3,
    kLumoCardImport = 4,
    kLumoCardExport = 5,
    kLumoCardSave = 6,
    kLumoCardSaveAs = 7,
    kLumoCardPrimaryBackup = 8,
    kLumoCardSecondaryBackup = 9,
};

// The launcher's copy of one save of a draft.
struct LumoCardSlotSave {
    std::string file_name, title, region, game_id, raw_title;
    uint64_t size = 0;
    uint32_t blocks = 0; // the blocks the save takes, as the service counts them
    std::vector<std::array<uint32_t, 256>> frames; // 16 x 16 icon frames, ImGui colour order
};

// The launcher's copy of one card draft, as the last successful request left it.
struct LumoCardSlot {
    std::filesystem::path path;
    bool read_only = false;
    std::vector<LumoCardSlotSave> saves;
    std::vector<std::string> notes;
    bool used[kLumoCardBlocks] = {};
    int32_t free_blocks = 0;
    bool valid = false, structure_ok = false;
    std::string unavailable; // non-empty: the card cannot be shown, and why
    int32_t selected = -1;
    uint64_t revision = 0;
    bool loaded = false, dirty = false, writable = false;
};

enum LumoCardActionKind : int32_t {
    kLumoCardActionNone = 0,
    kLumoCardActionOpen = 1,   // open another card file into the slot
    kLumoCardActionReread = 2, // read the slot's own file again
    kLumoCardActionClose = 3,
    kLumoCardActionLeave = 4, // close the manager, then leave the launcher
};

struct LumoCardPendingAction {
    int32_t kind = kLumoCardActionNone;
    int32_t card = 0;
    std::filesystem::path path;
    std::function<void()> then; // may be empty
    bool shown = false;
};

struct LumoCardSaveConfirm {
    bool requested = false, shown = false;
    int32_t card = -1;
    uint64_t revision = 0;
    std::filesystem::path target; // empty: the card's own file
};

struct LumoCardDeleteConfirm {
    bool requested = false, shown = false;
    int32_t card = -1;
    size_t index = 0;
    uint64_t revision = 0;
    std::string file_name, title;
};

// The manager's whole state; one for the process, cleared by lumo_card_ui_reset.
struct LumoCardManager {
    bool open = false;
    bool details = false;
    int32_t details_card = 0;
    bool leave = false; // closed after a kind-4 close request: the frame loop quits
    const LumoCardService* service = nullptr;
    void* handle = nullptr;
    std::string status;
    LumoCardPendingAction action;
    LumoCardSaveConfirm save_confirm;
    LumoCardDeleteConfirm delete_confirm;
    LumoCardSlot slots[2];
};

LumoCardManager& lumo_card_manager();

// The service the host handed over, when the launcher may use it (kind 1).
bool lumo_card_service_usable(const LumoCardService* service);

// The save section's "Open Memory Card Manager": opens the service and loads both slots from
// the settings' card paths.  Does nothing while the manager is open, without a usable
// service, or when the launcher was opened from a running game.
void lumo_card_manager_open(LumoModel* model);

// Closes the service handle and forgets every draft, question and pending dialog.
void lumo_card_ui_reset();

// Kind 3 (close) or 4 (close, then leave the launcher).  With a dirty draft the manager stays
// open and asks about the first dirty card.
void lumo_card_close_request(int32_t kind);

// Either slot holds unsaved changes.
bool lumo_cards_dirty();

// One request to the service; throws std::runtime_error with the service's message (or "No
// card service").  Without an expected revision the slot's own is sent.  Both slots are
// synchronised after a success.
void lumo_card_request(int32_t op, int32_t card, uint64_t data, int32_t value,
                       const std::filesystem::path& path, bool confirmed,
                       std::optional<uint64_t> expected_revision = std::nullopt);
void lumo_card_sync_slots();

bool lumo_card_load_slot(int32_t card, const std::filesystem::path& path);
bool lumo_card_save(int32_t card, const std::filesystem::path& target);
void lumo_card_copy_save(int32_t source, size_t index, uint64_t revision, int32_t target);

void lumo_card_begin_action(int32_t kind, int32_t card, const std::filesystem::path& path,
                            std::function<void()> then);
void lumo_card_continue_action();

// The manager window's operations; every failure lands in the status line.
void lumo_card_open_card(int32_t card, std::function<void()> then = {});
void lumo_card_refresh(int32_t card);
void lumo_card_copy_to_other(int32_t card);
void lumo_card_export(int32_t card);
void lumo_card_import(int32_t card);
void lumo_card_ask_save(int32_t card);
void lumo_card_save_as(int32_t card);
void lumo_card_ask_delete(int32_t card);
void lumo_card_confirm_save();
void lumo_card_remove_selected();
void lumo_card_keep_editing();
void lumo_card_discard();
void lumo_card_save_and_continue();
void lumo_card_save_as_and_continue();
void lumo_card_set_backup_folder(int32_t index, const char* folder);
void lumo_card_choose_backup_folder(LumoModel* model, int32_t index);

// The selected save of a slot, when the selection is a valid index.
const LumoCardSlotSave* lumo_card_selected_save(int32_t card);
