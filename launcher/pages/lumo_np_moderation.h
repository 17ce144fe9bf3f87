// The player's own moderation tools on the online pages: the right-click player menu on a
// name (ignore, block, report a chat line), "Ignored & Blocked" over the moderation list and
// "Report Message".  The list saves itself on every change.  UI thread only.
#pragma once

struct LumoModel;
struct LumoTheme;

constexpr int kLumoReportReasons = 7;
// The code sent and the label shown for a reason index; index outside 0..6 gives null.
const char* lumo_np_report_reason_code(int index);
const char* lumo_np_report_reason_label(int index);

// The context menu of the item just drawn, online only.  A message id (or null) offers
// "Report Message..." for a chat line.
void lumo_np_player_menu(LumoModel* model, const LumoTheme* theme, const char* account_id,
                         const char* name, const char* message_id);
void lumo_page_moderation(LumoModel* model, const LumoTheme* theme);
void lumo_page_report(LumoModel* model, const LumoTheme* theme);

// The netplay modals' frame: opens the popup in the frame its flag is set, centred on the
// viewport, and closes it once the flag is clear.  While another popup is open it waits, since
// opening it then would close that one.  A width above 0 fixes it, else the modal fits its
// content.  True while open: draw the body, then ImGui::EndPopup().
bool lumo_np_begin_modal(const char* name, bool wanted, float width = 0.0f);
