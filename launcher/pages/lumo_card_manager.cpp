/*
 * Draws the memory-card window as an ImGui modal, with two card panes side by side and the dialogs
 * that stack on top of them. Each frame lumo_page_card_manager reads the shared LumoCardManager
 * and redraws from it; widgets change the selection or the details flag directly and hand the
 * other operations to the lumo_card_* functions. Questions travel as state: the save, delete and
 * unsaved-changes dialogs open when their request appears in the manager, and the details window
 * follows its flag. A drag starts in save_row, is accepted in card_pane and goes through
 * lumo_card_drop_payload before any copy is asked for.
 */
#include "launcher/pages/lumo_card_manager.h"

#include "launcher/pages/lumo_card_drafts.h"
#include "launcher/pages/lumo_widgets.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

namespace {
// These strings are both the visible titles and the popup ids, so OpenPopup, IsPopupOpen and
// BeginPopupModal must be given the same one, at the same level of the ID stack.
constexpr const char kWindow[] = "Memory Card Manager";
constexpr const char kSaveConfirm[] = "Save Card";
constexpr const char kDeleteConfirm[] = "Delete save from draft";
constexpr const char kUnsaved[] = "Unsaved card changes";
constexpr const char kDetails[] = "Save details";

const char* copy_label(int card) { return card == 0 ? "Copy to Card 2" : "Copy to Card 1"; }

// The gate for changing a draft. It leaves out writable on purpose of use: a card whose file
// cannot be written can still be edited and stored with Save Card As; only the buttons that write
// the card's own file test writable as well.
bool editable(const LumoCardSlot& slot) { return slot.loaded && slot.structure_ok; }

// Measures as ImGui::Button does: the text without a "##" suffix, plus the frame padding on both
// sides. Lets a caller decide on a line break before the button exists.
float button_width(const char* label) {
    return ImGui::CalcTextSize(label, nullptr, true).x + 2.0f * ImGui::GetStyle().FramePadding.x;
}

void dim_text(const char* text) {
    ImGui::PushStyleColor(ImGuiCol_Text, lumo_ui_colour(nullptr, 12));
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
}

// Wraps at the right edge of the content region. The text is passed with its end and never as a
// format string, so a percent sign in a path or title is printed as it is.
void wrapped(const std::string& text) {
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text.c_str(), text.c_str() + text.size());
    ImGui::PopTextWrapPos();
}

// A text cut from its end to the width, the whole text as the hover tooltip.
void fitted(const std::string& shown, const std::string& whole) {
    const std::string cut = lumo_ui_ellipsize(shown.c_str(), ImGui::GetContentRegionAvail().x);
    ImGui::TextUnformatted(cut.c_str());
    if (ImGui::IsItemHovered()) {
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(ImGui::GetFontSize() * 35.0f);
        ImGui::TextUnformatted(whole.c_str(), whole.c_str() + whole.size());
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }
}

// The circular arrow over the Refresh button's three leading spaces.
void refresh_icon() {
    // Reads the rectangle of the last item, so the call must come directly after the button.
    // Drawing through the draw list adds no item, which is why an IsItemHovered after this call
    // still asks about the button.
    const ImVec2 min = ImGui::GetItemRectMin();
    const float height = ImGui::GetItemRectSize().y;
    const float r = 0.27f * ImGui::GetFontSize();
    const ImVec2 centre(min.x + ImGui::GetStyle().FramePadding.x + r, min.y + 0.5f * height);
    const ImU32 colour = ImGui::GetColorU32(ImGuiCol_Text);
    ImDrawList* list = ImGui::GetWindowDrawList();
    constexpr float kStart = -2.1f, kEnd = 2.5f;
    // The angles are radians with y pointing down, so the arc runs clockwise for 4.6 radians,
    // about 264 degrees, and leaves a gap before the arrow head.
    list->PathArcTo(centre, r, kStart, kEnd, 16);
    list->PathStroke(colour, 0, 1.5f);
    const ImVec2 radial(std::cos(kEnd), std::sin(kEnd));
    // The radial direction turned by a quarter circle: the way the arc is heading at its end. The
    // head's tip lies along it, and its base crosses the arc by the same distance a inwards and
    // outwards.
    const ImVec2 tangent(-radial.y, radial.x);
    const ImVec2 end(centre.x + r * radial.x, centre.y + r * radial.y);
    const float a = 0.45f * r;
    list->AddTriangleFilled(ImVec2(end.x + tangent.x * a, end.y + tangent.y * a),
                            ImVec2(end.x + radial.x * a, end.y + radial.y * a),
                            ImVec2(end.x - radial.x * a, end.y - radial.y * a), colour);
}

// Works out, before anything is drawn, how many rows the buttons of card_buttons will fill, so
// that card_pane can reserve their height. The labels and their order must match card_buttons.
// With a spacing of 8, a width of 200 and labels 60, 60, 110, 55 and 60 wide, the rows end at 128,
// 173 and 60, which gives 3.
int button_rows(int card, float width) {
    const char* labels[] = {"Export", "Import", copy_label(card), "Delete", "Details"};
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    int rows = 1;
    float x = 0.0f;
    for (const char* label : labels) {
        const float w = button_width(label);
        // The test on x keeps a label wider than the whole pane from counting an empty row before
        // itself.
        if (x > 0.0f && x + spacing + w > width) {
            ++rows;
            x = w;
        } else {
            x += (x > 0.0f ? spacing : 0.0f) + w;
        }
    }
    return rows;
}

// Draws a 16 x 16 icon at double size, 32 x 32. A save without frames shows just the background
// square.
void save_icon(const LumoCardSlotSave& save) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRectFilled(at, ImVec2(at.x + 32, at.y + 32), ImGui::GetColorU32(ImGuiCol_FrameBg), 4.0f);
    if (!save.frames.empty()) {
        const size_t count = save.frames.size();
        const double period = count == 2 ? 0.32 : 0.22;
        // The frame follows from the global clock, so no per-save animation state is kept and
        // icons with equally many frames step together. With 3 frames at 1.0 s: 1.0 / 0.22 is 4.5,
        // floored to 4, and 4 % 3 shows frame 1.
        const size_t frame = static_cast<size_t>(std::floor(ImGui::GetTime() / period)) % count;
        const std::array<uint32_t, 256>& pixels = save.frames[frame];
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const uint32_t pixel = pixels[static_cast<size_t>(y * 16 + x)];
                // The top byte is alpha; a fully transparent pixel is skipped and the background
                // stays visible.
                if ((pixel >> 24) == 0) continue;
                const ImVec2 p(at.x + 2.0f * x, at.y + 2.0f * y);
                list->AddRectFilled(p, ImVec2(p.x + 2, p.y + 2), pixel);
            }
    }
    // Draw-list calls do not move the layout cursor, so this item claims the space the icon
    // covers.
    ImGui::Dummy(ImVec2(32, 32));
}

void save_row(int card, LumoCardSlot& slot, size_t j, float row_height) {
    const LumoCardSlotSave& save = slot.saves[j];
    ImGui::TableNextRow(0, row_height);
    // Every row uses the same "##save" and "save_actions" ids; the row index keeps them apart.
    ImGui::PushID(static_cast<int>(j));
    ImGui::TableSetColumnIndex(0);
    save_icon(save);

    ImGui::TableSetColumnIndex(1);
    const float column = ImGui::GetContentRegionAvail().x;
    // The texts go at the cell's corner: the selectable itself spans the icon column too.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // This selectable is the item that the drag source and the context menu below attach to. The
    // two text lines are therefore painted through the draw list, which leaves it the last item; a
    // normal text widget in between would take its place.
    if (ImGui::Selectable("##save", slot.selected == static_cast<int32_t>(j),
                          ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap,
                          ImVec2(0, row_height)))
        slot.selected = static_cast<int32_t>(j);
    ImDrawList* list = ImGui::GetWindowDrawList();
    const std::string title = lumo_ui_ellipsize(save.title.c_str(), column);
    const std::string file = lumo_ui_ellipsize(save.file_name.c_str(), column);
    list->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), title.c_str());
    list->AddText(ImVec2(at.x, at.y + ImGui::GetTextLineHeightWithSpacing()),
                  ImGui::GetColorU32(ImGuiCol_TextDisabled), file.c_str());

    if (editable(slot) && ImGui::BeginDragDropSource()) {
        // ImGui copies the bytes, so a local is enough. The payload names the save by index, and
        // the revision records which state of the draft that index belongs to, since the draft may
        // change before the drop.
        const LumoCardDragPayload payload{card, 0, j, slot.revision};
        ImGui::SetDragDropPayload(kLumoCardPayloadType, &payload, sizeof payload);
        ImGui::PushTextWrapPos(ImGui::GetFontSize() * 20.0f);
        ImGui::TextUnformatted(save.title.c_str());
        ImGui::PopTextWrapPos();
        ImGui::Text("Copy %u block(s)", save.blocks);
        ImGui::EndDragDropSource();
    }
    if (ImGui::BeginPopupContextItem("save_actions")) {
        // The operations below receive only the card number, so the row under the menu must be the
        // selected one before any of them is called.
        slot.selected = static_cast<int32_t>(j);
        if (ImGui::MenuItem(copy_label(card), nullptr, false, editable(slot))) lumo_card_copy_to_other(card);
        if (ImGui::MenuItem("Export", nullptr, false, editable(slot))) lumo_card_export(card);
        if (ImGui::MenuItem("Delete from draft", nullptr, false, editable(slot))) lumo_card_ask_delete(card);
        if (ImGui::MenuItem("Details")) {
            // Only sets state: the popup itself is opened by details_window, outside this row's
            // and table's ID scope. Details is offered for a card that cannot be edited too.
            lumo_card_manager().details_card = card;
            lumo_card_manager().details = true;
        }
        ImGui::EndPopup();
    }

    ImGui::TableSetColumnIndex(2);
    ImGui::Text("%u", save.blocks);
    ImGui::PopID();
}

void block_squares(const LumoCardSlot& slot) {
    // The 42 pixels are the 14 gaps of 3 between 15 squares. A width of 300 gives (300 - 42) / 15
    // = 17.2 per square, and 400 would give 23.9 but is capped at 22. With the floor of 2 the
    // strip is never narrower than 72.
    const float side = std::max(2.0f, std::min(22.0f, (ImGui::GetContentRegionAvail().x - 42.0f) / 15.0f));
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImU32 used = IM_COL32(0x3C, 0xA0, 0x82, 0xFF);
    const ImU32 free = ImGui::GetColorU32(ImGuiCol_FrameBg);
    // One item covers the whole strip; the mouse is compared with the single squares only while
    // that item is hovered.
    ImGui::Dummy(ImVec2(15 * side + 14 * 3.0f, side));
    const bool hovered = ImGui::IsItemHovered();
    for (int i = 0; i < kLumoCardBlocks; ++i) {
        const ImVec2 min(at.x + i * (side + 3.0f), at.y);
        const ImVec2 max(min.x + side, min.y + side);
        list->AddRectFilled(min, max, slot.used[i] ? used : free, 3.0f);
        if (hovered && ImGui::IsMouseHoveringRect(min, max))
            ImGui::SetTooltip("Block %d: %s", i + 1, slot.used[i] ? "Used" : "Free / deleted");
    }
}

void saves_table(int card, LumoCardSlot& slot) {
    // Leaves one text line below the table for the hint about an empty card, but keeps at least 90
    // pixels of table.
    const float height = std::max(90.0f, ImGui::GetContentRegionAvail().y - ImGui::GetTextLineHeightWithSpacing());
    const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_ScrollY;
    if (ImGui::BeginTable("saves", 3, flags, ImVec2(0, height))) {
        ImGui::TableSetupScrollFreeze(0, 1);
        ImGui::TableSetupColumn("Icon", ImGuiTableColumnFlags_WidthFixed, 38.0f);
        ImGui::TableSetupColumn("Save / PS1 file", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("Blocks", ImGuiTableColumnFlags_WidthFixed, ImGui::CalcTextSize("Blocks").x);
        ImGui::TableHeadersRow();
        // Room for the 32-pixel icon or two text lines, whichever is taller. The clipper computes
        // the visible range from one height for all rows, so it and save_row are given the same
        // value.
        const float row_height = std::max(36.0f, 2.0f * ImGui::GetTextLineHeightWithSpacing());
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(std::min<size_t>(slot.saves.size(), INT32_MAX)), row_height);
        while (clipper.Step())
            for (int j = clipper.DisplayStart; j < clipper.DisplayEnd; ++j)
                save_row(card, slot, static_cast<size_t>(j), row_height);
        ImGui::EndTable();
    }
    if (slot.saves.empty() && slot.valid) dim_text("No saves. Drop a save from the other card here.");
}

// Draws a pane from the top down and stops early: name and file buttons appear for any slot, so
// that a card can be opened or read again, while state, blocks and saves need a loaded slot
// without an unavailable reason.
void card_body(int card, LumoCardSlot& slot) {
    const float width = ImGui::GetContentRegionAvail().x;
    ImGui::Text("Memory Card %d%s", card + 1, slot.dirty ? "  * Unsaved changes" : "");
    const std::string whole = slot.path.string();
    fitted(whole.empty() ? "No card selected" : slot.path.filename().string(), whole);

    bool first = true;
    if (lumo_ui_wrap_button("Open Card", true, &first, width)) lumo_card_open_card(card);
    const char* refresh = "   Refresh";
    ImGui::SameLine();
    // SameLine has already moved the cursor beside the previous button, so the remaining width is
    // what is left of that row; when the label does not fit, NewLine starts the next one.
    if (ImGui::GetContentRegionAvail().x < button_width(refresh)) ImGui::NewLine();
    if (ImGui::Button(refresh)) lumo_card_refresh(card);
    refresh_icon();
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Read the card again. No backup is created.");
    // Writing the card's own file needs unsaved changes and a writable card as well as an intact
    // structure. Save Card As needs only an editable draft, so it also works on an unchanged or
    // read-only card.
    if (lumo_ui_wrap_button("Save Card", slot.dirty && slot.loaded && slot.structure_ok && slot.writable,
                            &first, width))
        lumo_card_ask_save(card);
    if (lumo_ui_wrap_button("Save Card As", editable(slot), &first, width)) lumo_card_save_as(card);

    if (!slot.unavailable.empty()) {
        wrapped("Unavailable: " + slot.unavailable);
        return;
    }
    if (!slot.loaded) return;
    ImGui::PushStyleColor(ImGuiCol_Text, slot.valid ? ImVec4(0.35f, 0.85f, 0.55f, 1) : ImVec4(1.0f, 0.40f, 0.35f, 1));
    ImGui::Text("%s | %d / 15 blocks free", slot.valid ? "Valid card" : "Damaged card", slot.free_blocks);
    ImGui::PopStyleColor();
    if (slot.read_only) dim_text("Disk file is read-only: use Save Card As.");
    for (const std::string& note : slot.notes) wrapped(note);
    block_squares(slot);
    saves_table(card, slot);
}

// Changing a label, the order or the number of buttons here means changing button_rows too, or the
// pane reserves the wrong height.
void card_buttons(int card, LumoCardSlot& slot, float width) {
    const bool picked = lumo_card_selected_save(card) != nullptr;
    bool first = true;
    if (lumo_ui_wrap_button("Export", picked && editable(slot), &first, width)) lumo_card_export(card);
    if (lumo_ui_wrap_button("Import", editable(slot), &first, width)) lumo_card_import(card);
    if (lumo_ui_wrap_button(copy_label(card), picked && editable(slot), &first, width))
        lumo_card_copy_to_other(card);
    if (lumo_ui_wrap_button("Delete", picked && editable(slot), &first, width)) lumo_card_ask_delete(card);
    if (lumo_ui_wrap_button("Details", picked, &first, width)) {
        lumo_card_manager().details_card = card;
        lumo_card_manager().details = true;
    }
}

void card_pane(int card, ImVec2 size) {
    LumoCardSlot& slot = lumo_card_manager().slots[card];
    // Both panes use the same child, table and button names; the card number keeps their ids and
    // scroll positions separate.
    ImGui::PushID(card);
    ImGui::BeginChild("card_pane", size, true, ImGuiWindowFlags_NoScrollbar);
    const ImGuiStyle& style = ImGui::GetStyle();
    const float width = ImGui::GetContentRegionAvail().x;
    const int rows = button_rows(card, width);
    // The body gets what the button rows leave. With 400 available, 2 rows of 23 and a window
    // padding of 8, that is 400 - (46 + 16) = 338. The floor of 1 matters because ImGui reads a
    // zero or negative child size as relative to the space left.
    const float body = std::max(1.0f, ImGui::GetContentRegionAvail().y -
                                          (rows * ImGui::GetFrameHeightWithSpacing() + 2.0f * style.WindowPadding.y));
    ImGui::BeginChild("card_body", ImVec2(0, body));
    card_body(card, slot);
    ImGui::EndChild();
    // After EndChild the whole body child is the last item, so a save can be dropped anywhere on
    // it, not just on a table row. A card that is not editable offers no target.
    if (editable(slot) && ImGui::BeginDragDropTarget()) {
        if (const ImGuiPayload* payload = ImGui::AcceptDragDropPayload(kLumoCardPayloadType))
            lumo_card_drop_payload(card, payload->Data, payload->DataSize);
        ImGui::EndDragDropTarget();
    }
    card_buttons(card, slot, width);
    ImGui::EndChild();
    ImGui::PopID();
}

void backup_locations(LumoModel* model) {
    if (!ImGui::CollapsingHeader("Backup locations (required before Save)")) return;
    wrapped("Choose two folders on distinct local NTFS volumes. Opening cards creates no backups. "
            "Existing backup versions are verified and reused.");
    const LumoCardManager& m = lumo_card_manager();
    for (int i = 0; i < 2; ++i) {
        ImGui::PushID(i);
        // Asked anew each frame, so a newly chosen folder shows up without any copy being kept
        // here. A missing handle, service or callback, a null result and an empty string all read
        // as "Not configured".
        const char* folder = m.handle && m.service && m.service->backup_folder
                                 ? m.service->backup_folder(m.handle, i)
                                 : nullptr;
        ImGui::Text("%s: %s", i == 0 ? "Primary" : "Secondary",
                    folder && folder[0] ? folder : "Not configured");
        if (ImGui::Button("Choose backup folder")) lumo_card_choose_backup_folder(model, i);
        ImGui::PopID();
    }
}

void cards_canvas() {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float s = ImGui::GetFontSize() / 16.0f;
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const float height = std::max(70.0f, avail.y - ImGui::GetTextLineHeightWithSpacing() - style.ItemSpacing.y);
    // Below 560 font-scaled pixels plus the gap, the panes stop shrinking and the canvas scrolls
    // sideways. At font size 16, a gap of 8 and 500 available, the content is 568 wide and each
    // pane (568 - 8) / 2 = 280.
    const float content = std::max(560.0f * s + style.ItemSpacing.x, avail.x);
    // Applies to the next window begun, so it must stay directly before BeginChild.
    ImGui::SetNextWindowContentSize(ImVec2(content, 0));
    ImGui::BeginChild("cards_canvas", ImVec2(0, height), false, ImGuiWindowFlags_HorizontalScrollbar);
    const float reserved = content > ImGui::GetWindowWidth() ? style.ScrollbarSize : 0.0f;
    const ImVec2 pane((content - style.ItemSpacing.x) / 2.0f,
                      std::max(60.0f, ImGui::GetContentRegionAvail().y - reserved));
    card_pane(0, pane);
    ImGui::SameLine();
    card_pane(1, pane);
    ImGui::EndChild();
}

// "Cancel" withdraws the request, the other button runs it; either way the popup closes.
template <typename Withdraw> void cancel_or_confirm(const char* label, Withdraw&& withdraw, void (*confirm)()) {
    if (ImGui::Button("Cancel")) {
        withdraw();
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button(label)) {
        // The callback takes no arguments and has to find its card and target in the manager, so
        // the request must still be intact here; only the Cancel branch withdraws it.
        confirm();
        ImGui::CloseCurrentPopup();
    }
}

float display_width() { return ImGui::GetIO().DisplaySize.x; }

void save_confirmation() {
    LumoCardManager& m = lumo_card_manager();
    // The shown flag makes OpenPopup run once per request instead of every frame. Cancel replaces
    // the whole struct, which clears both flags, so a later request opens the popup again.
    if (m.save_confirm.requested && !m.save_confirm.shown) {
        ImGui::OpenPopup(kSaveConfirm);
        m.save_confirm.shown = true;
    }
    const float width = std::min(display_width() - 32.0f, 600.0f);
    // Equal minimum and maximum widths pin the width and leave the height free: an auto-sized
    // window would otherwise have no stable edge for the wrapped text.
    ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0), ImVec2(width, FLT_MAX));
    if (!ImGui::BeginPopupModal(kSaveConfirm, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    const int card = m.save_confirm.card;
    ImGui::Text("Save Memory Card %d?", card + 1);
    const std::filesystem::path& target = m.save_confirm.target;
    // An empty target stands for the card's own path. The range test comes before the slot lookup
    // because a cleared request holds card -1.
    wrapped((target.empty() && card >= 0 && card <= 1 ? m.slots[card].path : target).string());
    wrapped("Write this complete card draft after validation and verified backups? Existing Save As "
            "targets are never overwritten.");
    cancel_or_confirm("Save", [&] { m.save_confirm = LumoCardSaveConfirm{}; }, lumo_card_confirm_save);
    ImGui::EndPopup();
}

void delete_confirmation() {
    LumoCardManager& m = lumo_card_manager();
    if (m.delete_confirm.requested && !m.delete_confirm.shown) {
        ImGui::OpenPopup(kDeleteConfirm);
        m.delete_confirm.shown = true;
    }
    if (!ImGui::BeginPopupModal(kDeleteConfirm, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 30.0f);
    ImGui::Text("Delete from Memory Card %d draft?", m.delete_confirm.card + 1);
    // Title and file name come from the request, not from the slot, so the question keeps naming
    // the save it was asked about even if the selection moves.
    const std::string what = m.delete_confirm.title + "\n" + m.delete_confirm.file_name;
    ImGui::TextUnformatted(what.c_str(), what.c_str() + what.size());
    ImGui::TextUnformatted("The disk file stays unchanged until Save Card.");
    ImGui::PopTextWrapPos();
    cancel_or_confirm("Delete", [&] { m.delete_confirm = LumoCardDeleteConfirm{}; }, lumo_card_remove_selected);
    ImGui::EndPopup();
}

// Shows the pending action as a question, opened once through the same shown flag. The action's
// kind, not the popup, decides how long the question lasts.
void unsaved_question() {
    LumoCardManager& m = lumo_card_manager();
    if (m.action.kind != kLumoCardActionNone && !m.action.shown) {
        ImGui::OpenPopup(kUnsaved);
        m.action.shown = true;
    }
    const float width = std::min(display_width() - 32.0f, 650.0f);
    ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0), ImVec2(width, FLT_MAX));
    if (!ImGui::BeginPopupModal(kUnsaved, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    // The action may have ended while the popup was still open; then there is nothing left to ask
    // and the popup is closed without drawing its buttons.
    if (m.action.kind == kLumoCardActionNone) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    // Keeps the slot index within the two-element array: 0 and 1 stay as they are, and 3 would
    // become 1.
    const int card = m.action.card & 1;
    const LumoCardSlot& slot = m.slots[card];
    ImGui::Text("Memory Card %d has unsaved changes.", card + 1);
    wrapped(slot.path.string());
    wrapped("Save the draft before closing or opening another card?");
    if (ImGui::Button("Keep Editing")) {
        lumo_card_keep_editing();
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button("Discard Changes")) lumo_card_discard();
    ImGui::SameLine();
    ImGui::BeginDisabled(!(slot.loaded && slot.structure_ok && slot.writable));
    if (ImGui::Button("Save and Continue")) lumo_card_save_and_continue();
    ImGui::EndDisabled();
    if (ImGui::Button("Save As and Continue")) lumo_card_save_as_and_continue();
    // Discard and the two save buttons do not close the popup themselves. It closes only when the
    // kind is back to none, so a call that leaves the action pending leaves the question on
    // screen.
    if (m.action.kind == kLumoCardActionNone) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void details_window() {
    LumoCardManager& m = lumo_card_manager();
    if (!m.details) return;
    // Opened from the flag, so the flag must be cleared on each way out; a popup closed with
    // details still true would come back on the next frame.
    if (!ImGui::IsPopupOpen(kDetails)) ImGui::OpenPopup(kDetails);
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowSize(ImVec2(std::min(display.x - 40.0f, 700.0f), std::min(display.y - 40.0f, 570.0f)),
                             ImGuiCond_Appearing);
    bool open = true;
    if (!ImGui::BeginPopupModal(kDetails, &open)) {
        // Clicking the title bar's close box makes BeginPopupModal return false with open cleared,
        // so that click is handled here and not by the Close button below.
        if (!open) m.details = false;
        return;
    }
    const int card = m.details_card & 1;
    const LumoCardSlot& slot = m.slots[card];
    // Looks the save up again each frame. If the selection is no longer valid, the window stays
    // open with just its Close button.
    if (const LumoCardSlotSave* save = lumo_card_selected_save(card)) {
        wrapped(save->title);
        ImGui::Separator();
        ImGui::Text("Memory Card: %d", card + 1);
        wrapped("Path: " + slot.path.string());
        ImGui::Text("PS1 file: %s", save->file_name.c_str());
        ImGui::Text("Game ID: %s", save->game_id.c_str());
        ImGui::Text("Region: %s", save->region.c_str());
        ImGui::Text("Size: %llu bytes | %u blocks | %zu icon frames",
                    static_cast<unsigned long long>(save->size), save->blocks, save->frames.size());
        ImGui::Text("Structure: %s",
                    slot.structure_ok ? "Valid chain and directory" : "Card has errors / unsupported features");
        dim_text("PS1 cards do not store per-save modification dates.");
        if (ImGui::CollapsingHeader("Raw Shift-JIS title (unchanged)")) wrapped(save->raw_title);
    }
    if (ImGui::Button("Close")) m.details = false;
    if (!m.details) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}
} // namespace

// Checks a drop before it becomes a copy request: the size must match exactly, the source must be
// card 0 or 1, and the target must be editable. Index and revision are passed on as they were when
// the drag began.
void lumo_card_drop_payload(int32_t card, const void* data, int size) {
    if (!data || size != static_cast<int>(sizeof(LumoCardDragPayload))) return;
    LumoCardDragPayload payload;
    // Copied out instead of cast, because the payload arrives as plain bytes with no promise about
    // alignment.
    std::memcpy(&payload, data, sizeof payload);
    if (payload.card != 0 && payload.card != 1) return;
    const LumoCardSlot& target = lumo_card_manager().slots[card & 1];
    if (!target.loaded || !target.structure_ok) return;
    lumo_card_copy_save(payload.card, payload.index, payload.revision, card);
}

void lumo_page_card_manager(LumoModel* model) {
    LumoCardManager& m = lumo_card_manager();
    if (!m.open) return;
    if (!ImGui::IsPopupOpen(kWindow)) ImGui::OpenPopup(kWindow);
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const float s = ImGui::GetFontSize() / 16.0f;
    // The limits must be set before BeginPopupModal. On a 1280 x 720 display at font size 16 the
    // minimum is 620 x 330 and the maximum 1256 x 696; the first size, 1280 x 840 at most, is cut
    // to that same maximum.
    ImGui::SetNextWindowSizeConstraints(
        ImVec2(std::min(display.x - 24.0f, 620.0f * s), std::min(display.y - 24.0f, 330.0f * s)),
        ImVec2(display.x - 24.0f, display.y - 24.0f));
    ImGui::SetNextWindowSize(ImVec2(std::min(display.x - 24.0f, 1280.0f * s), std::min(display.y - 24.0f, 840.0f * s)),
                             ImGuiCond_Appearing);
    bool open = true;
    if (!ImGui::BeginPopupModal(kWindow, &open, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoSavedSettings)) {
        // The close box only asks to close. If the manager stays open because of a dirty draft,
        // m.open is still true and the next frame opens the popup again, with the unsaved-changes
        // question inside it.
        if (!open) lumo_card_close_request(kLumoCardActionClose);
        return;
    }
    wrapped("Drag or copy saves between card drafts. Disk files change only when you choose Save Card.");
    backup_locations(model);
    cards_canvas();
    if (!m.status.empty()) fitted(m.status, m.status);
    // The dialogs are drawn before this window's EndPopup so that they stack on it as nested
    // modals; after it, their ids and their place in the popup stack would be different.
    details_window();
    save_confirmation();
    delete_confirmation();
    unsaved_question();
    // Something called earlier in this frame may have closed the manager, so the flag is read
    // again and the popup follows it.
    if (!m.open) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}
