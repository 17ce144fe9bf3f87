/*
 * Takes a player from the choice of LAN or online play, through Discord sign-in, to hosting or
 * joining a lobby, as ImGui pages and popups redrawn from LumoModel. The work is done by a
 * LumoNetplayProvider, a table of optional callbacks, so a slot is tested before it is called
 * directly. A click function such as lumo_np_host_lobby_click fills the model's fields and sets an
 * open flag; the popup drawn on that flag edits them, and its confirm button hands them to the
 * provider. Success clears the flag, while a refusal leaves a message in the model or in
 * g_host_error and the popup open. Apart from that buffer, the state kept here is two sign-in
 * timers.
 */
#include "launcher/pages/lumo_np_entry.h"

#include "launcher/lumo_emoji_text.h"
#include "launcher/lumo_model.h"
#include "launcher/lumo_netplay_glue.h"
#include "launcher/lumo_platform.h"
#include "launcher/pages/lumo_np_glue.h"
#include "launcher/pages/lumo_np_moderation.h"
#include "launcher/pages/lumo_page_text.h"
#include "launcher/pages/lumo_widgets.h"
#include "services/text.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char* kOnlineText =
    "Find players on the lobby server. Sign in with Discord so your name is yours across "
    "sessions.";
constexpr const char* kChecking = "Checking your saved sign-in\xE2\x80\xA6";
constexpr const char* kStillChecking =
    "Still checking your saved sign-in. Online play requires sign-in.";
constexpr const char* kWaitingDiscord = "Waiting for Discord\xE2\x80\xA6";
// Seconds the online card stays disabled while a saved sign-in is checked; after that it can be
// clicked even if the check has not ended.
constexpr double kCheckingGrace = 5.0;
// Seconds of waiting on the sign-in page before the retry button appears.
constexpr double kRetryAfter = 10.0;

// Page timers, in ImGui seconds; negative while not running.
double g_checking_since = -1.0;
double g_waiting_since = -1.0;
// Last reason hosting failed. lumo_np_create_lobby writes it, the Host Lobby popup shows it, and
// it is emptied on success, on Cancel and while the popup is closed.
char g_host_error[160];

// Provider texts are read as the fields they stand for.
constexpr size_t kNameSize = sizeof LumoSettings::player_name;
constexpr size_t kErrorSize = sizeof LumoModel::account_error_text;

// The pages here treat 1 as sign-in in progress, 2 as signed in and 3 as failed with an error text
// to show. A missing provider or callback reads as 0, which is drawn as plainly signed out.
int sign_in_state(const LumoNetplayProvider* np) {
    return np && np->np_sign_in_state ? np->np_sign_in_state(np->context) : 0;
}

// Unlike sign_in_state this needs a non-null np. All three slots must exist before the provider's
// own answer counts.
bool sign_in_usable(const LumoNetplayProvider* np) {
    return np->np_sign_in_state && np->np_sign_in_start && np->np_sign_in_available &&
           np->np_sign_in_available(np->context) != 0;
}

double since(double started) { return ImGui::GetTime() - started; }

// A timer runs while its condition holds and starts again the first frame it holds; a start
// from another ImGui context's clock counts as not started.
void restart_timer(double& started, bool running) {
    if (!running)
        started = -1.0;
    else if (started < 0 || started > ImGui::GetTime())
        started = ImGui::GetTime();
}

void enter_online_browser(LumoModel* m) {
    m->netplay_mode = 2;
    m->lobby_list_requested = 0;
    lumo_np_set(m->netplay_status, kLumoNpConnecting);
    lumo_set_view(m, kLumoViewLobbyBrowser);
}

// A popup that opens in the frame its flag is set (once no other popup is open) and closes
// when the flag clears.
template <typename Draw>
void np_modal(const char* name, const uint8_t& flag, float width, Draw&& draw) {
    if (!lumo_np_begin_modal(name, flag != 0, width)) return;
    draw();
    if (!flag) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

// ImGui character filter: returning 1 drops the typed character, 0 keeps it. It limits the
// characters, not the range, so "99999" can be typed and is turned down later by
// lumo_np_port_valid.
int digits_only(ImGuiInputTextCallbackData* data) {
    return data->EventChar >= '0' && data->EventChar <= '9' ? 0 : 1;
}

bool port_field(const char* id, char* buffer, size_t size, float width) {
    ImGui::SetNextItemWidth(width);
    ImGui::InputText(id, buffer, size, ImGuiInputTextFlags_CallbackCharFilter, digits_only);
    // True once, when the field loses focus after a change, so the host port is saved per finished
    // edit and not per key press.
    return ImGui::IsItemDeactivatedAfterEdit();
}

// A field that reports Enter; *edited tells whether its text changed this frame.
bool text_field(const char* id, char* buffer, size_t size, float width, bool* edited,
                ImGuiInputTextFlags flags = 0) {
    // EnterReturnsTrue takes away InputText's usual "text changed" result, so a change is found by
    // comparing the contents before and after the call.
    const std::string before = lumo_np_field(buffer, size);
    if (width > 0) ImGui::SetNextItemWidth(width);
    const bool enter =
        ImGui::InputText(id, buffer, size, flags | ImGuiInputTextFlags_EnterReturnsTrue);
    if (edited) *edited = before != lumo_np_field(buffer, size);
    return enter;
}

// The detail held in the model wins over the caller's fallback, which is used when disc_detail is
// empty.
void disc_refusal(const LumoModel* m, char* out, size_t size, const char* fallback) {
    text_copy_utf8(out, size, m->disc_detail[0] ? m->disc_detail : fallback);
}

// Kind 1 is the two-console, four-player lobby. Providers without lobby kinds, or with kinds
// switched off, give 0, so callers can pass the result on without a check of their own.
int host_kind(const LumoNetplayProvider* np) {
    const bool kinds = np->np_lobby_kinds && np->np_lobby_kinds(np->context);
    return kinds && np->np_lobby_kind ? np->np_lobby_kind(np->context) : 0;
}

// The player limit depends on the lobby kind, so it has to be asked for again after the kind
// changes. Whatever the game allows, hosting stops at 8.
int host_limit(const LumoModel* m) {
    return std::min(8, lumo_netplay_player_limit(m, host_kind(lumo_np_ops(m))));
}

// An empty port stands for 7777. The Create button is disabled for an empty port, so the default
// matters to a call of lumo_np_create_lobby that skips lumo_np_create_lobby_ready.
std::string port_text(const LumoModel* m) { return m->preferred_port[0] ? m->preferred_port : "7777"; }

// The two texts differ because the two modes do: a LAN lobby insists on the chosen port, while an
// online one has already looked for another near it.
void port_refusal(bool lan, const LumoModel* m) {
    const char* form = lan ? "Port %s is already in use. Choose a different port for this LAN lobby."
                           : "No free UDP port near %s. Try again.";
    std::snprintf(g_host_error, sizeof g_host_error, form, port_text(m).c_str());
}

void sign_in_error_line(const LumoNetplayProvider* np, const LumoTheme* theme) {
    const std::string error = lumo_np_slot_text(np->np_sign_in_error, np, kErrorSize);
    if (!error.empty()) lumo_np_wrapped(theme, kLumoColWarning, error.c_str(), 360);
}

// np_sign_in_start: a refusal leaves its reason in the name and sign-in error line.
void start_sign_in(LumoModel* m, const LumoNetplayProvider* np) {
    if (!np->np_sign_in_start) return;
    if (np->np_sign_in_start(np->context) != 0) {
        const std::string error = lumo_np_slot_text(np->np_sign_in_error, np, kErrorSize);
        lumo_np_set(m->account_error_text,
                    error.empty() ? "Could not start the sign-in." : error.c_str());
    } else {
        m->account_error_text[0] = '\0';
    }
}

// A refused name returns early with name_modal_open still set, so the player can correct it in
// place. The name is expected to be non-empty, which the popup checks before calling.
void save_player_name(LumoModel* m) {
    const LumoNetplayProvider* np = lumo_np_ops(m);
    const std::string name = lumo_np_field(m->player_name_edit);
    if (np->np_lobby_name_refused && np->np_lobby_name_refused(np->context, name.c_str())) {
        lumo_np_set(m->account_error_text, kLumoNpNameRefused);
        return;
    }
    if (!lumo_np_signed_in(m)) {
        char old_default[sizeof m->host_lobby_name];
        // Must be built before player_name is overwritten, since it tells whether the lobby name
        // is still the one made from the old name. With player "Ann", "Ann's Lobby" becomes "Bo's
        // Lobby" on a rename to "Bo", while "Friday games" stays. The buffer has the size of
        // host_lobby_name, so a long name is cut at the same place in both and still compares
        // equal.
        std::snprintf(old_default, sizeof old_default, "%s's Lobby", m->settings.player_name);
        const bool follows = !m->host_lobby_name[0] || std::strcmp(m->host_lobby_name, old_default) == 0;
        lumo_np_set(m->settings.player_name, name.c_str());
        if (follows)
            std::snprintf(m->host_lobby_name, sizeof m->host_lobby_name, "%s's Lobby", name.c_str());
    } else if (np->np_player_name_refused &&
               np->np_player_name_refused(np->context, name.c_str()) != 0) {
        lumo_np_set(m->account_error_text, kLumoNpNameRefused);
        return;
    }
    if (np->np_set_player_name) np->np_set_player_name(np->context, name.c_str());
    m->name_modal_open = 0;
    m->account_error_text[0] = '\0';
}

void cancel_player_name(LumoModel* m) {
    const std::string name = lumo_np_display_name(m);
    lumo_np_set(m->player_name_edit, name.c_str());
    m->name_modal_open = 0;
    m->account_error_text[0] = '\0';
    // A player with no name at all cannot go on, so cancelling leads back to the dashboard.
    // Clearing name_prompted takes back the mark that the question was already put.
    if (name.empty()) {
        m->name_prompted = 0;
        lumo_set_view(m, kLumoViewDashboard);
    }
}

void max_players_row(LumoModel* m, const LumoNetplayProvider* np, const LumoTheme* theme) {
    const bool kinds = np->np_lobby_kinds && np->np_lobby_kinds(np->context);
    const int kind = host_kind(np);
    const int limit = host_limit(m);
    // The inner max keeps the upper bound at 2 or more, because std::clamp is undefined when its
    // bounds cross. A stored 6 under a limit of 4 is shown as 4; the model keeps 6 until a choice
    // is made or the lobby is created.
    const int shown = std::clamp(m->host_max_players, 2, std::max(2, limit));
    // There is nothing to choose when the lobby type sets the seats, or when the limit leaves 2 as
    // the one possible value.
    const bool fixed = kinds || limit < 3;
    ImGui::TextUnformatted("Max Players");
    ImGui::BeginDisabled(fixed);
    char value[8];
    std::snprintf(value, sizeof value, "%d", shown);
    ImGui::SetNextItemWidth(120);
    if (ImGui::BeginCombo("##host_max_players", value)) {
        for (int n = 2; n <= limit; ++n) {
            // Reusing value is fine here: BeginCombo has already drawn the preview text from it.
            std::snprintf(value, sizeof value, "%d", n);
            if (!ImGui::Selectable(value, n == shown)) continue;
            m->host_max_players = n;
            const int answer =
                np->np_rollback_for_players ? np->np_rollback_for_players(np->context, n) : -1;
            // The provider may tie rollback to the player count: 0 turns it off, a positive answer
            // turns it on, and a negative one, or a missing callback, leaves the player's setting
            // as it is.
            if (answer >= 0) m->rollback = answer != 0;
        }
        ImGui::EndCombo();
    }
    ImGui::EndDisabled();
    if (!fixed) return;
    ImGui::SameLine();
    lumo_np_text(theme, kLumoColDimText,
                 kinds ? (kind == 1 ? "(set by lobby type)" : "(one console seats 2)")
                       : "(this game is 2-player)");
}

// Must run before max_players_row in the same frame, since it sets host_max_players from the lobby
// type and that row then displays it.
void lobby_kind_row(LumoModel* m, const LumoNetplayProvider* np, const LumoTheme* theme) {
    if (!np->np_lobby_kinds || !np->np_lobby_kinds(np->context)) return;
    static const char* const kKinds[] = {"Standard \xE2\x80\x94 1 console, 2 players",
                                         "PSX-Link \xE2\x80\x94 2 consoles, 4 players"};
    const int kind = host_kind(np) == 1 ? 1 : 0;
    ImGui::TextUnformatted("Lobby Type");
    ImGui::SetNextItemWidth(430);
    if (ImGui::BeginCombo("##host_lobby_kind", kKinds[kind])) {
        for (int k = 0; k < 2; ++k)
            if (ImGui::Selectable(kKinds[k], k == kind) && np->np_set_lobby_kind)
                np->np_set_lobby_kind(np->context, k);
        ImGui::EndCombo();
    }
    // Read again: the combo may have just changed it.
    const bool link = host_kind(np) == 1;
    if (link) lumo_np_dim(theme, "P1/P2 on console A, P3/P4 on console B");
    // Written on each frame the row is drawn, so an earlier count, say 3 from a game without lobby
    // kinds, cannot stay in the model beside a type that seats 2 or 4.
    m->host_max_players = link ? 4 : 2;
}

void address_table(LumoModel* m, const LumoTheme* theme) {
    if (!ImGui::BeginTable("##host_lan_conn", 2, ImGuiTableFlags_SizingFixedFit)) return;
    ImGui::TableSetupColumn("ip", ImGuiTableColumnFlags_WidthFixed, 300);
    ImGui::TableSetupColumn("port", ImGuiTableColumnFlags_WidthFixed, 120);
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::TextUnformatted("Advertised IP Address");
    ImGui::TableNextColumn();
    ImGui::TextUnformatted("Port");
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::SetNextItemWidth(-1);
    // With no or one interface there is nothing to pick from, so the address can be typed. With
    // two or more, the list replaces typing.
    if (m->lan_interface_count < 2) {
        lumo_np_edit_field("##host_ip", m->advertised_ip, sizeof m->advertised_ip, theme);
    } else if (ImGui::BeginCombo("##host_ip", m->advertised_ip)) {
        for (int i = 0; i < m->lan_interface_count; ++i) {
            const LumoLanInterface& entry = m->lan_interfaces[i];
            char label[140];
            if (entry.label[0])
                std::snprintf(label, sizeof label, "%s (%s)", entry.label, entry.address);
            else
                lumo_np_set(label, entry.address);
            // The index keeps the entries' ImGui ids apart even if two interfaces yield the same
            // label.
            ImGui::PushID(i);
            if (ImGui::Selectable(label, std::strcmp(entry.address, m->advertised_ip) == 0)) {
                lumo_np_set(m->advertised_ip, entry.address);
                // A pick from the list is stored as the preferred address at once. A typed address
                // becomes the preferred one when a lobby has been created with it.
                lumo_np_set(m->preferred_ip, entry.address);
                lumo_np_settings_write(m);
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    ImGui::TableNextColumn();
    if (port_field("##host_port", m->preferred_port, sizeof m->preferred_port, -1))
        lumo_np_settings_write(m);
    ImGui::EndTable();
}

void status_line(const LumoTheme* theme, const char* text) {
    if (text && text[0]) lumo_np_wrapped(theme, kLumoColWarning, text, 460);
}

} // namespace

// Accepts digits alone, with a value from 1 to 65535. Null, empty, "0", "-1" and "80 " are
// refused; leading zeros are allowed, so "007777" passes as 7777.
bool lumo_np_port_valid(const char* text) {
    if (!text || !text[0]) return false;
    long value = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9') return false;
        value = value * 10 + (*c - '0');
        // Tested after each digit so that a long string cannot overflow value: it is at most 65535
        // before a step and so at most 655359 after it. "65536" passes as 6553 and fails on its
        // last digit.
        if (value > 65535) return false;
    }
    return value >= 1;
}

// Draws nothing unless the host offers at least two sizes.
void lumo_page_netplay_view_size(LumoModel* m) {
    if (!m || m->host.netplay_view_size_count < 2 || !m->host.netplay_view_sizes) return;
    const int count = m->host.netplay_view_size_count;
    int& chosen = m->settings.netplay_view_size;
    // The saved index may come from a longer list, so it is clamped for display without being
    // written back: 5 with three sizes shows entry 2, and the setting stays 5 until the player
    // picks one.
    const int current = std::clamp(chosen, 0, count - 1);
    ImGui::SetNextItemWidth(220);
    if (ImGui::BeginCombo("Your display##netplay_view",
                          lumo_str_or_empty(m->host.netplay_view_sizes[current]))) {
        for (int i = 0; i < count; ++i) {
            ImGui::PushID(i);
            if (ImGui::Selectable(lumo_str_or_empty(m->host.netplay_view_sizes[i]), i == current))
                chosen = i;
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Only changes your view. Other players can use a different size.");
}

// Draws a clickable card as one layout item and returns true on the frame it is pressed. The
// invisible button comes first to supply hover, focus and click, and the panel and texts are then
// painted over the same rectangle. The id keeps the "##card" buttons of neighbouring cards apart.
bool lumo_np_card_row(const LumoTheme* theme, const char* id, const char* title,
                      const char* text, float width, int variant) {
    ImGui::PushID(id);
    ImGui::BeginGroup();
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 size(width, 150);
    const bool clicked = ImGui::InvisibleButton("##card", size);
    const bool lit = ImGui::IsItemHovered() || ImGui::IsItemFocused();
    const ImVec2 max(min.x + size.x, min.y + size.y);
    const ImVec4 accent = lumo_ui_colour(theme, variant == 1 ? kLumoColFocus : kLumoColAccent);
    ImDrawList* list = ImGui::GetWindowDrawList();
    const float alpha = ImGui::GetStyle().Alpha;
    // Colours sent straight to the draw list bypass the style's alpha, which BeginDisabled lowers.
    // Without this factor the panel and border of a disabled card would look enabled while its
    // text was dimmed.
    auto faded = [alpha](ImVec4 c) {
        c.w *= alpha;
        return ImGui::ColorConvertFloat4ToU32(c);
    };
    list->AddRectFilled(min, max,
                        faded(lumo_ui_colour(theme, lit ? kLumoColControlHover : kLumoColPanel)), 10);
    list->AddRect(min, max, faded(lit ? accent : lumo_ui_colour(theme, kLumoColBorder)), 10, 0,
                  lit ? 2.0f : 1.0f);
    ImGui::SetCursorScreenPos(ImVec2(min.x + 20, min.y + 18));
    ImGui::PushStyleColor(ImGuiCol_Text, accent);
    ImGui::TextUnformatted(lumo_str_or_empty(title));
    ImGui::PopStyleColor();
    ImGui::SetCursorScreenPos(ImVec2(min.x + 20, min.y + 50));
    // The cursor already stands 20 pixels inside the card, so wrapping at width - 48 from there
    // leaves 28 pixels free on the right.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width - 48);
    lumo_np_dim(theme, lumo_str_or_empty(text));
    ImGui::PopTextWrapPos();
    // Placing the texts moved the cursor. Going back to the corner and laying out a dummy of the
    // full card size ends the group at the card's edge, so a following SameLine puts the next card
    // beside it.
    ImGui::SetCursorScreenPos(min);
    ImGui::Dummy(size);
    ImGui::EndGroup();
    ImGui::PopID();
    return clicked;
}

// First netplay page. The pump runs before the sign-in state is read, so a state change it brings
// in shows in the same frame.
void lumo_page_netplay_mode(LumoModel* m, const LumoTheme* theme) {
    const LumoNetplayProvider* np = lumo_np_ops(m);
    if (!np) return;
    lumo_page_netplay_view_size(m);
    if (np->np_pump) np->np_pump(np->context);
    lumo_ui_section_header("NETPLAY");
    const float available = ImGui::GetContentRegionAvail().x;
    lumo_np_wrapped(theme, kLumoColText,
                    "How do you want to play? You can change this any time by coming back here.",
                    std::min(760.0f, available));
    ImGui::Dummy(ImVec2(0, 18));
    // Narrow windows share the space after setting 30 pixels aside, which covers the 24-pixel gap
    // between the cards: 800 wide gives 385 each, 794 in all.
    const float width = available > 900 ? 420 : (available - 30) / 2;

    const float cards_top = ImGui::GetCursorPosY();
    if (lumo_np_card_row(theme, "lan", "LAN / Direct IP",
                         "Play with someone on your network, or connect straight to an address "
                         "they give you. No account, no lobby server.",
                         width, 0)) {
        // Mode 1 is LAN and mode 2 is online. lumo_np_host_lobby_click later reads this to decide
        // which kind of lobby to host, so it must be set before the view changes.
        m->netplay_mode = 1;
        m->lobby_list_requested = 0;
        m->netplay_status[0] = '\0';
        lumo_set_view(m, kLumoViewLobbyBrowser);
    }

    const int state = sign_in_state(np);
    const bool usable = sign_in_usable(np);
    const bool checking = usable && state == 1;
    restart_timer(g_checking_since, checking);
    // For the first five seconds of a check the card waits, as the saved sign-in may still succeed
    // and make the sign-in page needless. After that the card opens the page even though the state
    // is still 1.
    const bool early = checking && since(g_checking_since) < kCheckingGrace;
    const char* text = kOnlineText;
    // The order matters: a provider that cannot connect makes the sign-in question pointless, so
    // that reason is given first.
    if (!np->np_connect)
        text = "Online play is not available in this build.";
    else if (!usable)
        text = "Online play requires Discord sign-in. Sign-in is currently unavailable.";
    else if (early)
        text = kChecking;
    ImGui::SameLine(0, 24);
    // A missing np_connect or the grace period disables the card. Sign-in being unavailable
    // changes the text but does not disable it.
    const bool online = np->np_connect && !early;
    ImGui::BeginDisabled(!online);
    // A disabled card still answers a keyboard press in this ImGui.
    if (lumo_np_card_row(theme, "online", "Online Netplay", text, width, 1) && online) {
        if (state == 2)
            enter_online_browser(m);
        else
            lumo_set_view(m, kLumoViewSignIn);
    }
    ImGui::EndDisabled();

    ImGui::SetCursorPosY(cards_top + 190);
    if (state == 2) {
        ImGui::TextUnformatted("Signed in as");
        ImGui::SameLine();
        lumo_np_player_line(theme, kLumoColAccent, lumo_np_account_name(m));
    } else if (checking) {
        lumo_np_dim(theme, early ? kChecking : kStillChecking);
    } else if (state == 3) {
        const std::string error = lumo_np_slot_text(np->np_sign_in_error, np, kErrorSize);
        char line[1100];
        std::snprintf(line, sizeof line, "Not signed in%s%s", error.empty() ? "" : " \xE2\x80\x94 ",
                      error.c_str());
        lumo_np_dim(theme, line);
    }
}

// Polls the sign-in through np_pump on each frame. Once the state is 2 it switches to the lobby
// browser and draws nothing more, which is how the page moves on without a click.
void lumo_page_sign_in(LumoModel* m, const LumoTheme* theme) {
    const LumoNetplayProvider* np = lumo_np_ops(m);
    if (!np) return;
    if (np->np_pump) np->np_pump(np->context);
    const int state = sign_in_state(np);
    if (state == 2) {
        enter_online_browser(m);
        return;
    }
    lumo_ui_section_header("SIGN IN");
    page_wrapped(theme, kLumoColText,
                 "Signing in with Discord gives you a name that is yours across sessions and "
                 "devices, on this server and any other that uses it.");
    page_wrapped(theme, kLumoColDimText,
                 "Online play on this server needs an account. LAN and Direct IP do not \xE2\x80\x94 "
                 "go back and pick those to play without signing in.");
    ImGui::Dummy(ImVec2(0, 12));
    restart_timer(g_waiting_since, state == 1);
    if (state == 1) {
        lumo_np_text(theme, kLumoColAccent, kWaitingDiscord);
        page_wrapped(theme, kLumoColText,
                     "Finish signing in on the page that opened in your browser. This screen "
                     "will move on by itself.");
        if (since(g_waiting_since) > kRetryAfter) {
            page_wrapped(theme, kLumoColDimText,
                         "Still waiting. If the browser never opened, or you closed the page, "
                         "start again:");
            if (ImGui::Button("Retry Discord Sign In", ImVec2(240, 36))) {
                // The state may remain 1 across a retry, in which case restart_timer would let the
                // old time run on. Resetting it here hides the retry button for another ten
                // seconds.
                g_waiting_since = ImGui::GetTime();
                start_sign_in(m, np);
            }
        }
    } else {
        if (ImGui::Button("Sign in with Discord", ImVec2(240, 40))) start_sign_in(m, np);
        if (state == 3) sign_in_error_line(np, theme);
    }
    status_line(theme, m->account_error_text);
    ImGui::Dummy(ImVec2(0, 12));
    if (ImGui::Button("Back", ImVec2(120, 34))) lumo_set_view(m, kLumoViewNetplayMode);
}

// Account block at the top of the Player Name popup. Returns whether the player is signed in,
// which the popup uses for its field label; a provider that cannot offer sign-in draws nothing and
// gives false.
bool lumo_page_sign_in_panel(LumoModel* m, const LumoTheme* theme) {
    const LumoNetplayProvider* np = lumo_np_ops(m);
    if (!np || !np->np_sign_in_state || !np->np_sign_in_available ||
        !np->np_sign_in_available(np->context))
        return false;
    const int state = sign_in_state(np);
    if (state == 2) {
        const std::string name = lumo_np_account_name(m);
        ImGui::TextUnformatted("Signed in as");
        ImGui::SameLine();
        lumo_np_player_line(theme, kLumoColAccent, name.empty() ? "Signed in" : name);
        const std::string handle = lumo_np_slot_text(np->np_signed_in_handle, np, kNameSize);
        if (!handle.empty()) {
            ImGui::SameLine();
            lumo_np_player_line(theme, kLumoColDimText, "@" + handle);
        }
        if (ImGui::Button("Sign out", ImVec2(120, 0))) {
            if (np->np_sign_out) np->np_sign_out(np->context);
            m->account_error_text[0] = '\0';
        }
    } else if (state == 1) {
        lumo_np_text(theme, kLumoColAccent, kWaitingDiscord);
        lumo_np_wrapped(theme, kLumoColText,
                        "Finish signing in on the page that opened in your browser, then come back "
                        "here.",
                        360);
    } else {
        lumo_np_wrapped(theme, kLumoColText,
                        "Sign in with Discord so your name is yours across sessions. Online play "
                        "requires sign-in; LAN does not.",
                        360);
        if (ImGui::Button("Sign in with Discord", ImVec2(200, 0))) start_sign_in(m, np);
        if (state == 3) sign_in_error_line(np, theme);
    }
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    // Uses the state read at the top, so the frame in which Sign out is pressed still returns true
    // and the label changes on the next one.
    return state == 2;
}

void lumo_page_player_name(LumoModel* m, const LumoTheme* theme) {
    if (!lumo_np_ops(m)) return;
    np_modal("Player Name", m->name_modal_open, 0, [&] {
        const bool signed_in = lumo_page_sign_in_panel(m, theme);
        ImGui::TextUnformatted(signed_in ? "Display name (other players see this)" : "Player name");
        bool edited = false;
        const bool enter = text_field("##player_name", m->player_name_edit,
                                      sizeof m->player_name_edit, 360, &edited);
        // Typing drops the previous refusal, which was about the old text. This comes before
        // status_line so the message disappears in the same frame.
        if (edited) m->account_error_text[0] = '\0';
        status_line(theme, m->account_error_text);
        const bool filled = !lumo_np_field(m->player_name_edit).empty();
        if (ImGui::Button("Cancel", ImVec2(120, 0))) {
            cancel_player_name(m);
            return;
        }
        ImGui::SameLine();
        // The greyed button does not stop the Enter key, so filled is tested again for both ways
        // of saving.
        if ((page_button("Save", ImVec2(120, 0), filled) || enter) && filled) save_player_name(m);
    });
}

// Reloads the field from the provider each time, so the popup opens on the server in use and not
// on text left from an earlier edit.
void lumo_np_network_settings_click(LumoModel* m) {
    const LumoNetplayProvider* np = lumo_np_ops(m);
    if (!np) return;
    lumo_np_set(m->lobby_url,
                lumo_np_slot_text(np->np_server_text, np, sizeof m->lobby_url).c_str());
    m->network_modal_open = 1;
}

void lumo_page_network_settings(LumoModel* m, const LumoTheme* theme) {
    const LumoNetplayProvider* np = lumo_np_ops(m);
    if (!np) return;
    (void)theme;
    np_modal("Network Settings", m->network_modal_open, 520, [&] {
        ImGui::TextUnformatted("Lobby server URL");
        const bool enter =
            text_field("##lobby_server_url", m->lobby_url, sizeof m->lobby_url, -1, nullptr);
        const bool filled = m->lobby_url[0] != '\0';
        if (ImGui::Button("Cancel", ImVec2(120, 0))) {
            lumo_np_set(m->lobby_url,
                        lumo_np_slot_text(np->np_server_text, np, sizeof m->lobby_url).c_str());
            m->network_modal_open = 0;
            return;
        }
        ImGui::SameLine();
        if ((page_button("Save", ImVec2(120, 0), filled) || enter) && filled) {
            // The order matters: the provider takes the new server text first, then the settings
            // are written and the connection is made, so neither of those works from the old
            // server.
            if (np->np_set_server_text) np->np_set_server_text(np->context, m->lobby_url);
            lumo_np_settings_write(m);
            lumo_np_connect(m);
            m->network_modal_open = 0;
        }
    });
}

// Prepares the Host Lobby popup, or refuses with a reason in netplay_status when the disc does not
// allow play. A name typed for an earlier lobby is kept, while the password is emptied so that an
// old one is not applied unnoticed.
void lumo_np_host_lobby_click(LumoModel* m) {
    if (!lumo_np_ops(m)) return;
    if (!lumo_netplay_play_allowed(m)) {
        disc_refusal(m, m->netplay_status, sizeof m->netplay_status,
                     "Mount the supported .cue dump before hosting.");
        return;
    }
    const std::string account = lumo_np_account_name(m);
    // With neither an account name nor a local one there is nothing to host under, so the click
    // goes to lumo_np_adopt_account_name and the popup stays closed.
    if (account.empty() && !m->settings.player_name[0]) {
        lumo_np_adopt_account_name(m);
        return;
    }
    m->host_lan = m->netplay_mode == 1;
    // An online lobby needs the lobby server, so connecting starts here, before the player fills
    // in the form; lumo_np_create_lobby asks for it again.
    if (!m->host_lan) lumo_np_connect(m);
    lumo_np_sync_lan_interfaces(m);
    if (!m->host_lobby_name[0])
        std::snprintf(m->host_lobby_name, sizeof m->host_lobby_name, "%s's Lobby",
                      account.empty() ? m->settings.player_name : account.c_str());
    m->host_password[0] = '\0';
    m->host_modal_open = 1;
}

// advertised_ip can also hold the texts "Unavailable" and "Detecting...". They would pass the test
// for an empty field, so they are ruled out by name.
bool lumo_np_create_lobby_ready(const LumoModel* m) {
    return lumo_np_ops(m) && lumo_np_port_valid(m->preferred_port) && m->advertised_ip[0] &&
           std::strcmp(m->advertised_ip, "Unavailable") != 0 &&
           std::strcmp(m->advertised_ip, "Detecting...") != 0 && lumo_netplay_play_allowed(m);
}

// Points into a static buffer: not null, empty when there is no error, and changed by later
// hosting attempts.
const char* lumo_np_host_error() { return g_host_error; }

// Checks the name and the disc, settles the port, then asks the provider to host. Fields that
// describe the new room are written after the provider has agreed, so a failed attempt leaves no
// half-entered lobby behind.
void lumo_np_create_lobby(LumoModel* m) {
    const LumoNetplayProvider* np = lumo_np_ops(m);
    if (!np) return;
    const std::string name = lumo_np_field(m->host_lobby_name);
    // An empty name skips the check because it is replaced by "Netplay Lobby" below.
    if (!name.empty() && np->np_lobby_name_refused &&
        np->np_lobby_name_refused(np->context, name.c_str())) {
        lumo_np_set(m->lobby_name_error_text, kLumoNpLobbyNameRefused);
        return;
    }
    if (!lumo_netplay_play_allowed(m)) {
        disc_refusal(m, g_host_error, sizeof g_host_error, "Disc TOC not valid for netplay.");
        return;
    }
    if (!np->np_host_lobby) return;
    const bool lan = m->host_lan != 0;
    if (!lan) lumo_np_connect(m);
    char address[sizeof m->lan_lobby_address];
    std::snprintf(address, sizeof address, "%s:%s", m->advertised_ip[0] ? m->advertised_ip : "127.0.0.1",
                  port_text(m).c_str());
    const int wanted = lumo_net_parse_port(address);
    // On a LAN the others may type the port by hand, so a busy one is refused and not changed
    // silently. Online, a free port near it will do: if 7777 is taken and 7778 is found, address
    // is rewritten to end in 7778 before it is passed on.
    if (lan) {
        if (!lumo_net_udp_port_free(wanted)) return port_refusal(true, m);
    } else {
        const int port = lumo_net_find_free_udp_port(wanted, 32);
        if (port < 0 || (port != wanted && lumo_net_format_address(address, sizeof address, port) != 0))
            return port_refusal(false, m);
    }
    // The stored count is checked again, as it may date from another lobby type or game: 1 is
    // raised to 2, and 10 under a limit of 8 becomes 8.
    const int players = std::min(host_limit(m), std::max(m->host_max_players, 2));
    m->host_max_players = players;
    // These settings go to the provider before np_host_lobby, so they are in place when the lobby
    // is made.
    if (np->np_set_rollback) np->np_set_rollback(np->context, m->rollback);
    if (np->np_set_prediction) np->np_set_prediction(np->context, m->input_prediction);
    if (np->np_set_input_delay) np->np_set_input_delay(np->context, m->input_delay);
    const int result = np->np_host_lobby(np->context, name.empty() ? "Netplay Lobby" : name.c_str(),
                                         address, m->host_password, &m->settings, lan ? 1 : 0,
                                         players);
    // -4 gets the same message as a busy port found above; other failures share one general text.
    if (result == -4) return port_refusal(lan, m);
    if (result != 0) {
        lumo_np_set(g_host_error, "Could not create lobby.");
        return;
    }
    // The port is read back from address, not from the player's field, because the online search
    // may have moved it. The moved port then becomes the preferred one. Searching for the last
    // colon keeps any colon in the host part out of the result.
    const char* colon = std::strrchr(address, ':');
    lumo_np_set(m->preferred_port, colon ? colon + 1 : "");
    lumo_np_set(m->lan_lobby_address, address);
    lumo_np_set(m->preferred_ip, m->advertised_ip);
    lumo_np_settings_write(m);
    m->room_max_players = players;
    g_host_error[0] = '\0';
    // A lobby hosted for online play while the provider reports no connection is treated as a LAN
    // lobby.
    m->in_lan_lobby = lan || !(np->np_connected && np->np_connected(np->context));
    m->host_modal_open = 0;
}

void lumo_page_host_lobby(LumoModel* m, const LumoTheme* theme) {
    const LumoNetplayProvider* np = lumo_np_ops(m);
    if (!np) return;
    // Done outside the popup body, which does not run while the flag is clear, so an old error is
    // gone by the next opening.
    if (!m->host_modal_open) g_host_error[0] = '\0';
    np_modal("Host Lobby", m->host_modal_open, 520, [&] {
        ImGui::TextUnformatted("Lobby name");
        bool edited = false;
        text_field("##host_lobby_name", m->host_lobby_name, sizeof m->host_lobby_name, 430,
                   &edited);
        if (edited) m->lobby_name_error_text[0] = '\0';
        status_line(theme, m->lobby_name_error_text);
        lobby_kind_row(m, np, theme);
        max_players_row(m, np, theme);
        // The server-side spectator option is offered for online lobbies, and only if the provider
        // can both report and change it.
        if (!m->host_lan && np->np_spectators_allowed && np->np_set_spectators_allowed) {
            bool allowed = np->np_spectators_allowed(np->context) != 0;
            if (ImGui::Checkbox("Allow Spectators", &allowed))
                np->np_set_spectators_allowed(np->context, allowed ? 1 : 0);
            lumo_np_dim(theme, "up to 4, on top of the players");
        }
        address_table(m, theme);
        ImGui::TextUnformatted("Password (optional)");
        text_field("##host_password", m->host_password, sizeof m->host_password, 430, nullptr,
                   ImGuiInputTextFlags_Password);
        if (ImGui::Button("Cancel", ImVec2(120, 0))) {
            g_host_error[0] = '\0';
            m->host_modal_open = 0;
            return;
        }
        ImGui::SameLine();
        const bool allowed = lumo_netplay_play_allowed(m);
        if (page_button("Create Lobby", ImVec2(160, 0), lumo_np_create_lobby_ready(m)))
            lumo_np_create_lobby(m);
        if (!allowed) {
            char tip[sizeof m->disc_detail];
            disc_refusal(m, tip, sizeof tip, "Mount the supported .cue dump for netplay.");
            page_disabled_tip(tip);
        }
        // Drawn after the Create button so that an error set by this frame's click is shown at
        // once.
        status_line(theme, g_host_error);
    });
}

bool lumo_np_join_direct_ready(const LumoModel* m) {
    return lumo_np_ops(m) && m->join_host_ip[0] && lumo_np_port_valid(m->join_port);
}

// Joins a lobby by typed address, without a row from the lobby list. A blank entry is given an id
// of the form "lan:host:port" and then goes through lumo_np_join_entry like a listed one.
void lumo_np_join_direct(LumoModel* m) {
    const LumoNetplayProvider* np = lumo_np_ops(m);
    if (!np || !np->np_join || !lumo_np_join_direct_ready(m)) return;
    LumoLobbyEntry entry{};
    const int length = std::snprintf(entry.id, sizeof entry.id, "lan:%s:%s", m->join_host_ip,
                                     m->join_port);
    // snprintf returns the length the whole text would need, so a value of at least the buffer
    // size means the id was cut. Joining with it could reach a wrong host or port, so the attempt
    // stops here.
    if (length < 0 || static_cast<size_t>(length) >= sizeof entry.id) {
        lumo_np_set(m->netplay_status, "That host address is too long.");
        return;
    }
    int result = 0;
    // False means there is no result to interpret, so the popup and its status are left as they
    // are.
    if (!lumo_np_join_entry(m, &entry, m->join_password, &result)) return;
    if (result == 0) {
        m->in_lan_lobby = 1;
        // Skips the four characters of "lan:", leaving the host:port form that
        // lumo_np_create_lobby also stores.
        lumo_np_set(m->lan_lobby_address, entry.id + 4);
        // The entry was made by hand and carries nothing but its id, so the limit is taken for
        // lobby kind 0.
        m->room_max_players = lumo_netplay_player_limit(m, 0);
        m->netplay_status[0] = '\0';
        m->join_direct_open = 0;
    } else if (result == -2) {
        lumo_np_set(m->netplay_status, "Incorrect password.");
    } else if (result == -3) {
        lumo_np_set(m->netplay_status,
                    "No response from that IP:port. Check the host is in the LAN "
                    "waiting room, UDP is forwarded, and the firewall allows the game "
                    "port.");
    } else {
        lumo_np_set(m->netplay_status,
                    "Could not join (lobby full, already started, or game/version mismatch).");
    }
}

void lumo_page_join_direct(LumoModel* m, const LumoTheme* theme) {
    if (!lumo_np_ops(m)) return;
    np_modal("Join Direct", m->join_direct_open, 520, [&] {
        page_wrapped(theme, kLumoColText,
                     "Join a LAN/Direct IP lobby by IP (or pick a LAN row from the lobby list "
                     "after Refresh \xE2\x80\x94 hosts announce via UDP broadcast). The host must "
                     "create with LAN/Direct IP Only checked and keep the waiting room open. Use "
                     "their LAN IP on the same network, or their Public IP with UDP "
                     "port-forwarded to the host PC. Online (Quen) lobbies: join from the server "
                     "list instead.");
        ImGui::TextUnformatted("Host IP");
        text_field("##join_host_ip", m->join_host_ip, sizeof m->join_host_ip, 280, nullptr);
        ImGui::TextUnformatted("Port");
        port_field("##join_port", m->join_port, sizeof m->join_port, 160);
        ImGui::TextUnformatted("Password (optional)");
        text_field("##join_password", m->join_password, sizeof m->join_password, 280, nullptr,
                   ImGuiInputTextFlags_Password);
        status_line(theme, m->netplay_status);
        if (ImGui::Button("Cancel", ImVec2(120, 0))) {
            m->join_direct_open = 0;
            return;
        }
        ImGui::SameLine();
        if (page_button("Join Direct", ImVec2(160, 0), lumo_np_join_direct_ready(m)))
            lumo_np_join_direct(m);
    });
}

// Joins the selected row with the typed password. The entry is fetched again on each attempt
// because the list can change while the popup is open; a row that has gone gives a message and no
// join.
void lumo_np_join_with_password(LumoModel* m) {
    const LumoNetplayProvider* np = lumo_np_ops(m);
    if (!np || !np->np_join) return;
    LumoLobbyEntry entry{};
    if (m->selected_lobby < 0 || !np->np_lobby_get ||
        !np->np_lobby_get(np->context, m->selected_lobby, &entry)) {
        lumo_np_set(m->netplay_status, "Selected lobby is no longer available.");
        return;
    }
    int result = 0;
    if (!lumo_np_join_entry(m, &entry, m->join_password, &result)) return;
    if (result == 0) {
        lumo_np_take_joined(m, entry);
        // Reached on success alone. A wrong password leaves the popup open with its message, ready
        // for another try.
        m->join_password_modal_open = 0;
        m->netplay_status[0] = '\0';
    } else if (result == -2) {
        lumo_np_set(m->netplay_status, "Incorrect password.");
    } else if (result == -3) {
        lumo_np_set(m->netplay_status, "No LAN/Direct IP lobby at that address.");
    } else {
        lumo_np_set(m->netplay_status, "Could not join lobby.");
    }
}

void lumo_page_join_lobby(LumoModel* m, const LumoTheme* theme) {
    if (!lumo_np_ops(m)) return;
    np_modal("Join Lobby", m->join_password_modal_open, 0, [&] {
        ImGui::TextUnformatted("Password");
        const bool enter = text_field("##join_lobby_password", m->join_password,
                                      sizeof m->join_password, 280, nullptr,
                                      ImGuiInputTextFlags_Password);
        status_line(theme, m->netplay_status);
        if (ImGui::Button("Cancel", ImVec2(120, 0))) {
            m->join_password_modal_open = 0;
            return;
        }
        ImGui::SameLine();
        // An empty password is let through, so the answer comes from the join itself and not from
        // a greyed button.
        if (ImGui::Button("Join", ImVec2(120, 0)) || enter) lumo_np_join_with_password(m);
    });
}

// Meant to be called on each frame, also with all popups closed: opening and closing follow the
// flags, and lumo_page_host_lobby clears its old error while its flag is off.
void lumo_page_netplay_entry_modals(LumoModel* m, const LumoTheme* theme) {
    lumo_page_player_name(m, theme);
    lumo_page_network_settings(m, theme);
    lumo_page_host_lobby(m, theme);
    lumo_page_join_direct(m, theme);
    lumo_page_join_lobby(m, theme);
}
