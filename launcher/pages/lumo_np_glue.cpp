/*
 * Sits between the netplay pages and the provider, a table of optional function slots called with
 * its own context. Functions that need the provider fetch it through lumo_np_ops, test the slots
 * they use, and leave their results in the model's fields and modal flags, which the pages then
 * draw. Provider texts are copied with a size limit before use, and model fields are filled
 * through lumo_np_set. Apart from the model, the one state kept between calls is the blocked list
 * last sent. The drawing helpers at the end put provider and player text on screen without
 * treating it as a format.
 */
#include "launcher/pages/lumo_np_glue.h"

#include "launcher/lumo_emoji.h"
#include "launcher/lumo_emoji_text.h"
#include "launcher/lumo_model.h"
#include "launcher/lumo_netplay_glue.h"
#include "launcher/pages/lumo_widgets.h"
#include "platform/atomic_file.h"
#include "services/text.h"

#include <imgui.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

constexpr size_t kBlockedCapacity = 10496;

// A yes-or-no slot; one the provider leaves out counts as no.
bool answers(int (*slot)(void*), const LumoNetplayProvider* np) {
    return slot && slot(np->context) != 0;
}

// The last blocked list sent; forgotten while disconnected.
struct BlockedPush {
    std::string text;
    // Tells "nothing sent yet" from "an empty list was sent": without it an empty list would match
    // the empty text and never reach a new connection.
    bool sent = false;
} g_blocked;

struct ErrorLine {
    const char* code;
    const char* text;
};

// Looked up before lumo_netplay_start_error_text, so a code listed here keeps this text even if
// that function has one too.
constexpr ErrorLine kErrorLines[] = {
    {"password_invalid",
     "That password can't be used. Use a shorter one without control characters."},
    {"need_players", "Need two players before starting."},
    {"missing_endpoints",
     "Peer connection info missing \xE2\x80\x94 have guests rejoin, then retry Play."},
};

// Looked up after lumo_netplay_start_error_text: a line here shows just when that function gave
// null for the code. Moving a line between the two tables can change which text wins.
constexpr ErrorLine kLaterErrorLines[] = {
    {"host_slot_fixed", "Host stays in seat 1. Rearrange guests among the other seats."},
    {"not_host", "Only the host can start the match."},
    {"not_all_ready",
     "Lobby server is outdated (ready gate). Retry Play, or redeploy tessel-net-server main."},
    {"connect_timeout_ice",
     "Online connection timed out. Allow the game through your firewall, then rejoin and retry."},
    {"connect_timeout_lan", "LAN connection timed out. Check the address, firewall, and that "
                            "both players are still in the lobby."},
    {"peer_disconnected", "The other player stopped responding. Rejoin to retry."},
    {"transport_unavailable",
     "Online transport could not start. This build must include ICE/NAT traversal."},
    {"netplay_start_failed", "Netplay could not start. Check the log and retry."},
    {"disc_mismatch", "Disc dump does not match the host (TOC / tracks). Mount the same "
                      "supported .cue dump."},
    {"version_mismatch", "Game version does not match the lobby."},
    {"game_mismatch", "This lobby is for a different game."},
    {"peer_needs_mods", "Cannot start yet: a player is missing mods this lobby uses. Open Mods "
                        "to see who, or turn the mod off."},
    {"peer_not_ready", "Cannot start yet: a player has not selected their copy of the game."},
    {"local_not_ready", "Cannot start yet: select your copy of the game first."},
    {"peer_needs_files", "Cannot start yet: a player has not selected the files this lobby's "
                         "mods need (a ROM of another game)."},
    {"need_mods", "This lobby needs mods you do not have. Open Mods to see which, install "
                  "them, then join again."},
    {"mod_offer_too_large",
     "Too many mods installed to announce to the lobby. Remove some and try again."},
};

// Exact, case-sensitive match; the first hit wins and null means the code is not in this table,
// which lets the caller try the next source.
template <size_t N> const char* find_line(const ErrorLine (&lines)[N], const char* code) {
    for (const ErrorLine& line : lines)
        if (std::strcmp(line.code, code) == 0) return line.text;
    return nullptr;
}

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// One line of the settings file into its field; false for a key that is not ours or an
// empty value.
bool settings_line(LumoModel* m, char* line) {
    if (char* lf = std::strchr(line, '\n')) *lf = '\0';
    if (char* cr = std::strchr(line, '\r')) *cr = '\0';
    char* eq = std::strchr(line, '=');
    // An empty value is skipped, so the field keeps what it held: "preferred_port=" does not erase
    // a port.
    if (!eq || !eq[1]) return false;
    *eq = '\0';
    // The split is at the first '=', so "lobby_url=a?b=c" gives the value "a?b=c". The line buffer
    // is edited in place, and value points into it.
    const char* value = eq + 1;
    if (std::strcmp(line, "lobby_url") == 0) {
        lumo_np_set(m->lobby_url, value);
    } else if (std::strcmp(line, "preferred_ip") == 0) {
        lumo_np_set(m->preferred_ip, value);
        // The advertised address follows the stored one at once, so the two agree before the
        // interface list is read.
        lumo_np_set(m->advertised_ip, value);
    } else if (std::strcmp(line, "preferred_port") == 0) {
        lumo_np_set(m->preferred_port, value);
    } else {
        return false;
    }
    return true;
}

// After a line that filled the buffer: the rest of it, true when anything but a line end
// was left (the line is then too long to be one of ours).
bool rest_of_long_line(std::FILE* file) {
    bool more = false;
    // Reads through the line end, so the next fgets starts on a fresh line. A line that filled the
    // buffer exactly, with just "\r\n" or the end of the file after it, gives false and is still
    // used.
    for (int c = std::fgetc(file); c != EOF && c != '\n'; c = std::fgetc(file))
        if (c != '\r') more = true;
    return more;
}

// A value written on one line: anything from a line break on would read as another key.
std::string one_line(const char* value) {
    std::string text = value ? value : "";
    const size_t cut = text.find_first_of("\r\n");
    if (cut != std::string::npos) text.resize(cut);
    return text;
}

} // namespace

// The gate for the other functions: null for a null model, for a host without netplay, and for a
// host that offers it but has no table. Callers test the result before touching a slot.
const LumoNetplayProvider* lumo_np_ops(const LumoModel* m) {
    return m && m->host.netplay_available ? m->host.netplay : nullptr;
}

std::string lumo_np_field(const char* field, size_t size) {
    return field ? std::string(field, strnlen(field, size)) : std::string();
}

// A slot that answers null gives an empty string, the same as a missing slot.
std::string lumo_np_slot_text(const char* (*slot)(void*), const LumoNetplayProvider* np,
                              size_t size) {
    return slot && np ? lumo_np_field(slot(np->context), size) : std::string();
}

void lumo_np_connect(LumoModel* m) {
    const LumoNetplayProvider* np = lumo_np_ops(m);
    if (!np) return;
    // The name goes out before np_connect, so the provider has it when the connection starts. It
    // is sent again on each call, connected or not.
    if (m->settings.player_name[0] && np->np_set_player_name)
        np->np_set_player_name(np->context, lumo_np_field(m->settings.player_name).c_str());
    // Both answers are taken before np_connect is called. A second call during a connection
    // attempt therefore doesn't start another, and the connecting line is shown unless we were
    // connected on entry.
    const bool connected = answers(np->np_connected, np);
    const bool connecting = answers(np->np_connecting, np);
    if (!connected && !connecting && np->np_connect) np->np_connect(np->context);
    if (np->np_refresh_lobbies) np->np_refresh_lobbies(np->context);
    m->lobby_list_requested = 1;
    if (!connected) lumo_np_set(m->netplay_status, kLumoNpConnecting);
}

void lumo_np_refresh(LumoModel* m) {
    const LumoNetplayProvider* np = lumo_np_ops(m);
    if (!np) return;
    // Mode 1 is LAN: it lists lobbies without connecting to the lobby server, and clears the
    // status line so that an old server message doesn't stay.
    if (m->netplay_mode == 1) {
        if (np->np_set_mode) np->np_set_mode(np->context, 1);
        if (np->np_refresh_lobbies) np->np_refresh_lobbies(np->context);
        m->lobby_list_requested = 1;
        m->netplay_status[0] = '\0';
    } else {
        lumo_np_connect(m);
    }
    // The selection is an index into the list being reloaded, so after a refresh the same number
    // could mean another lobby.
    m->selected_lobby = -1;
}

// Tries the first table, the start-error function, the later table, then builds a line from the
// code itself. The result may point into scratch, so the caller must copy it before scratch goes
// away. An unknown code "abc" gives "Lobby error: abc".
const char* lumo_np_error_status(const char* code, bool guest_lacks_connection,
                                 const char* automatch_error, char* scratch, size_t size) {
    if (!code || !code[0] || !scratch || size == 0) return nullptr;
    // These two open a modal with its own error line in lumo_np_error_text, so they must not
    // become a status line too.
    if (std::strcmp(code, "name_rejected") == 0 || std::strcmp(code, "lobby_name_rejected") == 0)
        return nullptr;
    if (const char* text = find_line(kErrorLines, code)) return text;
    if (const char* text = lumo_netplay_start_error_text(code, guest_lacks_connection))
        return text;
    if (const char* text = find_line(kLaterErrorLines, code)) return text;
    std::string line;
    if (std::strcmp(code, "cooldown") == 0) {
        // The provider's matchmaking text says more than the code; the fixed wording stands in
        // when it is empty.
        const bool given = automatch_error && automatch_error[0];
        line = std::string("Matchmaking: ") + (given ? automatch_error : "Cooldown For Declining");
    } else {
        line = std::string("Lobby error: ") + code;
    }
    text_copy_utf8(scratch, size, line.c_str());
    return scratch;
}

void lumo_np_error_text(LumoModel* m, const LumoNetplayProvider* np) {
    if (!m || !m->host.netplay_available || !np || !np->np_last_error) return;
    // A copy, because the code is still needed while other slots are called, and the provider's
    // error is cleared at the end.
    const std::string code = lumo_np_slot_text(np->np_last_error, np, sizeof m->netplay_status);
    if (code.empty()) return;
    if (code == "name_rejected") {
        lumo_np_set(m->account_error_text, kLumoNpNameRefused);
        // Emptying the name keeps lumo_np_connect from sending the refused one again; it sends a
        // name only when this field is filled.
        m->settings.player_name[0] = '\0';
        m->name_modal_open = 1;
        m->name_prompted = 1;
    } else if (code == "lobby_name_rejected") {
        lumo_np_set(m->lobby_name_error_text, kLumoNpLobbyNameRefused);
        m->host_modal_open = 1;
    } else {
        const bool lacks = answers(np->np_guest_lacks_connection, np);
        const std::string automatch =
            lumo_np_slot_text(np->np_matchmaking_error, np, sizeof m->netplay_status);
        char scratch[sizeof m->netplay_status];
        if (const char* text =
                lumo_np_error_status(code.c_str(), lacks, automatch.c_str(), scratch, sizeof scratch))
            lumo_np_set(m->netplay_status, text);
    }
    // Done last, after the matchmaking text has been read, and for each code whether or not it
    // gave a status line. Left pending, the same error would be taken again on the next call and
    // reopen its modal.
    if (np->np_clear_error) np->np_clear_error(np->context);
}

void lumo_np_join_selected(LumoModel* m) {
    const LumoNetplayProvider* np = lumo_np_ops(m);
    if (!np) return;
    // A negative index means no selection; lumo_np_refresh sets -1.
    if (m->selected_lobby < 0) {
        lumo_np_set(m->netplay_status, "Select a lobby from the server list.");
        return;
    }
    LumoLobbyEntry entry{};
    if (!np->np_lobby_get || !np->np_lobby_get(np->context, m->selected_lobby, &entry)) {
        lumo_np_set(m->netplay_status, "Selected lobby is no longer available.");
        return;
    }
    // A locked room is not joined here: the password modal opens with an empty field, so a
    // password typed for another room is not reused.
    if (entry.locked) {
        m->join_password[0] = '\0';
        m->join_password_modal_open = 1;
        return;
    }
    int result = 0;
    // The returned bool says whether a join was attempted, result how it went. On false there is
    // nothing to add; on -3 the text points the player to the server list, and other non-zero
    // values share one general line.
    if (!lumo_np_join_entry(m, &entry, "", &result)) return;
    if (result == 0)
        lumo_np_take_joined(m, entry);
    else if (result == -3)
        lumo_np_set(m->netplay_status,
                    "No LAN/Direct IP lobby at that address. If the host is online, "
                    "join from the server list.");
    else
        lumo_np_set(m->netplay_status, "Could not join lobby.");
}

// Result is written just when this returns true; callers must not read it after false. The entry
// is changed, since its last bytes are set to zero, so pass a copy if the original matters.
bool lumo_np_join_entry(LumoModel* m, LumoLobbyEntry* entry, const char* password, int* result) {
    const LumoNetplayProvider* np = lumo_np_ops(m);
    if (!np || !np->np_join || !entry || !result) return false;
    char local[64];
    if (lumo_net_free_local_address(local, sizeof local) != 0) {
        lumo_np_set(m->netplay_status, "No free UDP port near 7778. Try again.");
        return false;
    }
    // The provider reads the entry from its id on; its texts end inside their fields.
    entry->id[sizeof entry->id - 1] = '\0';
    entry->name[sizeof entry->name - 1] = '\0';
    entry->country[sizeof entry->country - 1] = '\0';
    *result = np->np_join(np->context, reinterpret_cast<const char*>(entry), password, local);
    return true;
}

void lumo_np_take_joined(LumoModel* m, const LumoLobbyEntry& entry) {
    const std::string id = lumo_np_field(entry.id);
    // A test for the prefix, not a search: "lan:abc" is a LAN room with the address "abc", while
    // "x-lan:abc" is an online one. The other branch clears the address, so none is left from an
    // earlier LAN room.
    if (id.rfind("lan:", 0) == 0) {
        m->in_lan_lobby = 1;
        lumo_np_set(m->lan_lobby_address, id.c_str() + 4);
    } else {
        m->in_lan_lobby = 0;
        m->lan_lobby_address[0] = '\0';
    }
    // A count below 2 can't be a room's size, so 0 or 1 falls back to the player limit for the
    // entry's kind, while 4 stays 4.
    m->room_max_players =
        entry.max_players >= 2 ? entry.max_players : lumo_netplay_player_limit(m, entry.kind);
}

// A missing file leaves the model as it was. Unknown keys are passed over, and when a key appears
// twice the later line wins.
void lumo_np_settings_read(LumoModel* m, const char* path) {
    const LumoNetplayProvider* np = lumo_np_ops(m);
    if (!np || !path) return;
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return;
    char line[320];
    while (std::fgets(line, sizeof line, file)) {
        const size_t length = std::strlen(line);
        // fgets stores at most 319 characters here. A full buffer without a line end is either a
        // longer line, which is dropped whole, or one that just fits and is kept.
        if (length == sizeof line - 1 && line[length - 1] != '\n' && rest_of_long_line(file))
            continue; // longer than any line of ours: its tail could pass for a key
        settings_line(m, line);
    }
    std::fclose(file);
    // Handed over once, after the whole file is read, so the provider gets the final value. An
    // empty address is not sent, which leaves the provider's own setting in place.
    if (m->lobby_url[0] && np->np_set_server_text) np->np_set_server_text(np->context, m->lobby_url);
}

bool lumo_np_settings_write(const LumoModel* m, const char* path) {
    if (!lumo_np_ops(m) || !path) return false;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    std::error_code error;
    // A failure here is not reported by itself; the function's answer is that of the file write
    // below.
    if (!parent.empty()) std::filesystem::create_directories(parent, error);
    // The preferred address wins, and the advertised one fills in when none was chosen. one_line
    // keeps a line break inside a value from starting a second key.
    const std::string ip = one_line(m->preferred_ip[0] ? m->preferred_ip : m->advertised_ip);
    const std::string text = "lobby_url=" + one_line(m->lobby_url) + "\npreferred_ip=" + ip +
                             "\npreferred_port=" + one_line(m->preferred_port) + "\n";
    return atomic_file_write(path, text.data(), text.size());
}

// Rebuilds the list from nothing, then picks one address and writes it to both address fields. The
// order matters: the choice is made from the finished list.
void lumo_np_sync_lan_interfaces(LumoModel* m) {
    const LumoNetplayProvider* np = lumo_np_ops(m);
    if (!np) return;
    m->lan_interface_count = 0;
    auto listed = [m](const std::string& address) {
        for (int i = 0; i < m->lan_interface_count; ++i)
            if (address == m->lan_interfaces[i].address) return true;
        return false;
    };
    // Asks for at most 8 entries and stops at the first index the provider refuses. Empty and
    // repeated addresses are skipped without using a place, so the count can be lower than the
    // index.
    for (int i = 0; np->np_lan_interface_get && i < 8; ++i) {
        LumoLanInterface got{};
        if (!np->np_lan_interface_get(np->context, i, &got)) break;
        const std::string address = lumo_np_field(got.address);
        if (address.empty() || listed(address)) continue;
        LumoLanInterface& entry = m->lan_interfaces[m->lan_interface_count++];
        lumo_np_set(entry.address, address.c_str());
        lumo_np_set(entry.label, lumo_np_field(got.label).c_str());
    }
    // With no usable entry, the provider's single local address becomes a list of one.
    if (m->lan_interface_count == 0 && np->np_local_address) {
        char address[64] = {};
        if (np->np_local_address(np->context, address, sizeof address) &&
            !lumo_np_field(address).empty()) {
            lumo_np_set(m->lan_interfaces[0].address, lumo_np_field(address).c_str());
            lumo_np_set(m->lan_interfaces[0].label, "Local network");
            m->lan_interface_count = 1;
        }
    }
    if (m->lan_interface_count == 0) {
        // preferred_ip is left alone here, so the player's choice is still known when an interface
        // comes back.
        lumo_np_set(m->advertised_ip, "Unavailable");
        return;
    }
    const char* wanted = m->preferred_ip[0] ? m->preferred_ip : m->advertised_ip;
    // The first entry is the default: an address that is no longer listed is replaced by it, in
    // preferred_ip as well.
    const LumoLanInterface* chosen = &m->lan_interfaces[0];
    for (int i = 0; i < m->lan_interface_count; ++i)
        if (std::strcmp(m->lan_interfaces[i].address, wanted) == 0) chosen = &m->lan_interfaces[i];
    lumo_np_set(m->advertised_ip, chosen->address);
    lumo_np_set(m->preferred_ip, chosen->address);
}

void lumo_np_push_blocked(LumoModel* m) {
    const LumoNetplayProvider* np = lumo_np_ops(m);
    if (!np || !np->np_set_blocked_ids) return;
    if (!answers(np->np_connected, np)) {
        // A new connection has not been given the list, so it must go out again even if it is
        // unchanged.
        g_blocked.sent = false;
        return;
    }
    static char ids[kBlockedCapacity];
    lumo_moderation_blocked_ids(ids, sizeof ids);
    // Called each frame, so an unchanged list must stop here rather than be sent every time.
    if (g_blocked.sent && g_blocked.text == ids) return;
    np->np_set_blocked_ids(np->context, ids);
    g_blocked.text = ids;
    g_blocked.sent = true;
}

bool lumo_np_signed_in(const LumoModel* m) {
    const LumoNetplayProvider* np = lumo_np_ops(m);
    // Sign-in state 2 is the signed-in one; a provider without the slot counts as signed out.
    return np && np->np_sign_in_state && np->np_sign_in_state(np->context) == 2;
}

std::string lumo_np_account_name(const LumoModel* m) {
    if (!lumo_np_signed_in(m)) return std::string();
    // lumo_np_signed_in has already shown that the provider is there, so its pointer is used
    // without another test.
    return lumo_np_slot_text(lumo_np_ops(m)->np_signed_in_name, lumo_np_ops(m),
                             sizeof m->settings.player_name);
}

std::string lumo_np_display_name(const LumoModel* m) {
    if (!m) return std::string();
    std::string name = lumo_np_account_name(m);
    return name.empty() ? lumo_np_field(m->settings.player_name) : name;
}

// Changes no name itself: it copies the shown name into the edit field, clears the last refusal
// and raises the modal's flag.
void lumo_np_adopt_account_name(LumoModel* m) {
    if (!lumo_np_ops(m)) return;
    lumo_np_set(m->player_name_edit, lumo_np_display_name(m).c_str());
    m->account_error_text[0] = '\0';
    m->name_modal_open = 1;
}

void lumo_np_text(const LumoTheme* theme, int colour, std::string_view text) {
    ImGui::PushStyleColor(ImGuiCol_Text, lumo_ui_colour(theme, colour));
    // The end is passed explicitly because a string_view need not end in a zero byte. A '%' in the
    // text is drawn as it is.
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopStyleColor();
}

void lumo_np_dim(const LumoTheme* theme, std::string_view text) {
    lumo_np_text(theme, kLumoColDimText, text);
}

void lumo_np_wrapped(const LumoTheme* theme, int colour, std::string_view text, float width) {
    // ImGui takes the wrap position as an x within the window, not a width: with the cursor at 20
    // and a width of 300, lines break at 320.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    lumo_np_text(theme, colour, text);
    ImGui::PopTextWrapPos();
}

void lumo_np_player_text(const char* text) {
    char shown[1024];
    lumo_ui_emoji_text(text, shown, sizeof shown);
    ImGui::TextUnformatted(shown);
}

void lumo_np_player_line(const LumoTheme* theme, int colour, const std::string& text) {
    ImGui::PushStyleColor(ImGuiCol_Text, lumo_ui_colour(theme, colour));
    lumo_np_player_text(text.c_str());
    ImGui::PopStyleColor();
}

void lumo_np_country_flag(const LumoTheme* theme, const char* code) {
    // The tests run left to right, so an empty code stops at its first byte and the second is not
    // read. Nothing is drawn then, not even the gap, and the next item starts where the flag would
    // have been.
    if (!code || !is_letter(code[0]) || !is_letter(code[1])) return;
    const char a = upper(code[0]), b = upper(code[1]);
    // With a colour emoji backend other than directwrite any letter pair is drawn as a flag;
    // otherwise the pair needs a flag of its own, or it is shown as text such as "[DE]".
    const bool colour = lumo_emoji_available() &&
                        std::strcmp(lumo_emoji_backend_name(), "directwrite") != 0;
    if (colour || lumo_flag_present(a, b)) {
        // Two regional indicators of 4 UTF-8 bytes each, and the zero byte. "de" becomes D and E,
        // 3 and 4 past 'A', so U+1F1E9 and U+1F1EA.
        char pair[9];
        int length = lumo_utf8_encode(0x1F1E6u + static_cast<uint32_t>(a - 'A'), pair);
        length += lumo_utf8_encode(0x1F1E6u + static_cast<uint32_t>(b - 'A'), pair + length);
        pair[length] = '\0';
        char shown[16];
        lumo_ui_emoji_text(pair, shown, sizeof shown);
        ImGui::TextUnformatted(shown);
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%c%c", a, b);
    } else {
        // Four characters without a closing zero, which is why the length goes along in the
        // string_view.
        const char label[] = {'[', a, b, ']'};
        lumo_np_dim(theme, std::string_view(label, sizeof label));
    }
    ImGui::SameLine(0, 6);
}

void lumo_np_edit_field(const char* label, char* buffer, size_t size, const LumoTheme* theme) {
    if (!buffer || size == 0) return;
    ImVec4 frame = lumo_ui_colour(theme, kLumoColPanel);
    // Darkens the panel colour and keeps its alpha. The same colour serves the normal, hovered and
    // active states, so the field doesn't light up like one that can be edited.
    frame.x *= 0.65f;
    frame.y *= 0.65f;
    frame.z *= 0.65f;
    ImGui::PushStyleColor(ImGuiCol_FrameBg, frame);
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, frame);
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, frame);
    ImGui::PushStyleColor(ImGuiCol_Text, lumo_ui_colour(theme, kLumoColDimText));
    ImGui::InputText(label, buffer, size, ImGuiInputTextFlags_ReadOnly);
    // Must equal the number of pushes above, three frame colours and the text; a mismatch would
    // upset the style stack for later widgets.
    ImGui::PopStyleColor(4);
}
