/*
 * Connects the launcher's screens to the host's netplay and mod providers, which are tables of
 * callbacks where many entries may be null and are tested before use. The moderation list is the
 * lasting state here: it is read into g_moderation once, answered from memory, and written back
 * whole after each change. The hand-off runs at start: it takes a record path from the
 * environment, has the provider accept and settle the match, and leaves a status file beside the
 * record. The remaining functions are small checks over the model, ports and mod features.
 */
#include "launcher/lumo_netplay_glue.h"

#include "launcher/lumo_discs.h"
#include "launcher/lumo_model.h"
#include "mods/snes_mod_runtime.h"
#include "platform/atomic_file.h"
#include "services/text.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
constexpr int kModerationCapacity = 512;
constexpr size_t kLaunchRecordLimit = 4u * 1024 * 1024;

// The id is the key that lookups compare, at most 39 bytes plus its terminator; the label is for
// display.
struct LumoModerationEntry {
    char id[40];
    char label[64];
    int32_t state; // 1 ignored, 2 blocked
};

// The first count entries are in use, in no promised order. The path is set by the load and reused
// by each save, which is why saving is refused until loaded is true.
struct ModerationList {
    LumoModerationEntry entries[kModerationCapacity];
    int count = 0;
    bool loaded = false;
    char path[1024] = {};
} g_moderation;

// Each line starts with '#', so the reader skips it. The file is rebuilt from this text and the
// list, so comments added by hand do not survive a save.
constexpr const char* kModerationHeader =
    "# Players you have chosen not to hear from, or not to meet.\n#\n# The key on the left is "
    "an opaque account id from the lobby server.\n# The name on the right is only a LABEL, so "
    "this file is readable --\n# it is never matched on, and it is whatever the player was "
    "last\n# called. Renaming does not escape this list, and nobody inherits an\n# entry by "
    "taking a name.\n#\n#   [ignored]  their chat is hidden\n#   [blocked]  hidden everywhere, "
    "and the matchmaker is asked not to\n#              pair you\n#\n# Written by the launcher; "
    "safe to edit by hand while it is closed.\n";

bool filled(const char* text) { return text && text[0]; }

// The lobby browser, lobby room, netplay mode and sign-in views.
bool is_netplay_view(int32_t view) { return view == 3 || view == 7 || view == 8 || view == 9; }

bool blank(char c) { return c == ' ' || c == '\t'; }

// Moves the two pointers inward and writes nothing, so the caller has to place the terminator
// itself. Line ends are dropped at the back only.
void trim(char*& begin, char*& end) {
    while (begin < end && blank(*begin))
        ++begin;
    while (end > begin && (blank(end[-1]) || end[-1] == '\r' || end[-1] == '\n'))
        --end;
}

// An id the reader would take for a comment or a section, or lose blanks of, is written in
// double quotes; so is one that opens with a quote, so that the quotes read back as its own.
bool needs_quotes(const char* begin, const char* end) {
    return begin < end && (*begin == '#' || *begin == ';' || *begin == '[' || *begin == '"' ||
                           blank(*begin) || blank(end[-1]));
}

// A key in quotes stands for what is inside only when that needs them: a plain key that
// happens to be quoted reads as it always did.
void unquote(char*& begin, char*& end) {
    // An id that is itself "abc" with its quotes is written as ""abc"" and loses one pair here,
    // giving "abc" in quotes again. A lone quoted abc in the file keeps its quotes, as abc alone
    // would not need them.
    if (end - begin >= 2 && *begin == '"' && end[-1] == '"' && needs_quotes(begin + 1, end - 1)) {
        ++begin;
        --end;
    }
}

int find_entry(const char* id) {
    for (int i = 0; i < g_moderation.count; ++i)
        if (std::strcmp(g_moderation.entries[i].id, id) == 0) return i;
    return -1;
}

// A label is only for reading: its line breaks become spaces so it stays on its line.
void copy_label(char (&to)[64], const char* from) {
    text_copy_utf8(to, sizeof to, from ? from : "");
    for (char& c : to)
        if (c == '\n' || c == '\r') c = ' ';
}

void cut_copy(char* to, size_t capacity, const char* from) {
    if (!to || capacity == 0) return;
    std::snprintf(to, capacity, "%s", from);
}
} // namespace

// Tells the host when netplay becomes active and when it ends, once each. Going 0, 3, 7, 1, 0
// sends 1 on entering 3, nothing for 7 or for settings at 1, and 0 on the return to the dashboard.
// Views outside 0 to 9 are ignored.
void lumo_set_view(LumoModel* m, int32_t view) {
    if (!m || view < 0 || view > 9) return;
    const LumoHostDesc& h = m->host;
    if (h.netplay_available && is_netplay_view(view) && !m->netplay_notified) {
        // Recorded even when the host has no callback, so the pair of notices stays balanced.
        m->netplay_notified = 1;
        if (h.netplay_active_notify) h.netplay_active_notify(1);
    } else if (view == kLumoViewDashboard && m->netplay_notified) {
        m->netplay_notified = 0;
        if (h.netplay_active_notify) h.netplay_active_notify(0);
    }
    // Compares with the view being left, so it has to come before the assignment below.
    if (m->view == kLumoViewLobbyBrowser && view != kLumoViewLobbyBrowser)
        m->lobby_list_requested = 0;
    m->view = view;
}

// Without a profile, or when its disc_media is not 1, netplay being available is enough. Otherwise
// a game must be selected, with verdict 1, netplay approval and a non-empty title.
bool lumo_netplay_play_allowed(const LumoModel* m) {
    if (!m || !m->host.netplay_available) return false;
    if (!m->profile || m->profile->disc_media != 1) return true;
    return m->game_selected && m->disc_verdict == 1 && m->disc_netplay_ok && m->disc_title[0];
}

// The host's max_players is the starting value, or 2 if it is below 1, and a provider answer of 2
// or more replaces it. The result stays within 2 to 8: an answer of 12 gives 8, an answer of 1 is
// ignored.
int lumo_netplay_player_limit(const LumoModel* m, int kind) {
    int players = m && m->host.max_players >= 1 ? m->host.max_players : 2;
    // A host that sets netplay_available must also supply netplay, because the pointer is followed
    // on the strength of that flag.
    if (m && m->host.netplay_available && m->host.netplay->np_player_count) {
        const int answer = m->host.netplay->np_player_count(m->host.netplay->context, kind != 0, kind);
        if (answer >= 2) players = answer;
    }
    return std::clamp(players, 2, 8);
}

// Gives null for an empty or unknown code, so the caller needs a text of its own for that case.
// The strings are constants and must not be freed.
const char* lumo_netplay_start_error_text(const char* code, bool guest_lacks_connection) {
    if (!filled(code)) return nullptr;
    if (std::strcmp(code, "ice_not_connected") == 0)
        return "Couldn't start: not every player has a connection to the host yet. Wait for each "
               "seat to show connected, remove anyone stuck, and press Play again. Spectators "
               "can't join a match carried by the host.";
    if (std::strcmp(code, "host_relay_unproven") == 0)
        return "Couldn't start through the host: a guest hasn't proven it can reach you. Wait "
               "for every seat to show connected, then press Play again.";
    if (std::strcmp(code, "host_relay_spectators") == 0)
        return "A match carried by the host can't include spectators. Remove them and press Play "
               "again.";
    if (std::strcmp(code, "relay_unavailable") == 0)
        return guest_lacks_connection
                   ? "Couldn't start through the host. A guest has no connection to you yet. "
                     "Wait for each seat to show connected and remove any spectators."
                   : "Couldn't start through the host. A guest can't reach your port, or no "
                     "public endpoint was found. Check port forwarding/UPnP and remove any "
                     "spectators.";
    return nullptr;
}

// The port is what follows the last colon: "host:9000" gives 9000. A text without a colon, even a
// bare "9000", an empty port or one outside 1 to 65535 gives 7777.
int lumo_net_parse_port(const char* text) {
    if (!filled(text)) return 7777;
    const char* colon = std::strrchr(text, ':');
    if (!colon || !colon[1]) return 7777;
    const long port = std::strtol(colon + 1, nullptr, 10);
    return port >= 1 && port <= 65535 ? static_cast<int>(port) : 7777;
}

int lumo_net_format_address(char* buffer, size_t capacity, int port) {
    if (!buffer || capacity <= 3 || port < 1 || port > 65535) return -1;
    char host[64];
    const char* colon = std::strrchr(buffer, ':');
    const size_t length = colon ? static_cast<size_t>(colon - buffer) : std::strlen(buffer);
    // The host part goes through a separate array because the final snprintf writes over the
    // buffer it came from; at most 63 bytes are kept.
    std::snprintf(host, sizeof host, "%.*s", static_cast<int>(std::min<size_t>(length, 63)), buffer);
    if (!host[0]) std::snprintf(host, sizeof host, "0.0.0.0");
    const int written = std::snprintf(buffer, capacity, "%s:%d", host, port);
    return written >= 0 && static_cast<size_t>(written) < capacity ? 0 : -1;
}

// Tests by binding on all IPv4 interfaces and closing again, so the answer holds for that moment
// and reserves nothing. A port the process may not bind counts as taken too.
bool lumo_net_udp_port_free(int port) {
    if (port < 1 || port > 65535) return false;
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return bound;
}

// An invalid start means 7777 and a count below 1 means 32. The search ends at 65535 without
// wrapping: from 65530 at most six ports are tried.
int lumo_net_find_free_udp_port(int start, int count) {
    const int base = start >= 1 && start <= 65535 ? start : 7777;
    const int tries = count < 1 ? 32 : count;
    for (int i = 0; i < tries && base + i <= 65535; ++i)
        if (lumo_net_udp_port_free(base + i)) return base + i;
    return -1;
}

int lumo_net_free_local_address(char* buffer, size_t capacity) {
    // Starting one above the usual 7777 leaves that port alone; the range tried is 7778 to 7809.
    const int port = lumo_net_find_free_udp_port(7778, 32);
    if (port < 0 || !buffer || capacity <= 15) return -1;
    const int written = std::snprintf(buffer, capacity, "0.0.0.0:%d", port);
    return written >= 0 && static_cast<size_t>(written) < capacity ? 0 : -1;
}

// Empties the list before reading, so a missing file gives an empty list. The loaded flag is set
// even then, so that the first change can create the file.
void lumo_moderation_load(const char* folder) {
    g_moderation.count = 0;
    g_moderation.loaded = true;
    std::snprintf(g_moderation.path, sizeof g_moderation.path, "%s/moderation.ini",
                  filled(folder) ? folder : ".");
    std::FILE* f = std::fopen(g_moderation.path, "r");
    if (!f) return;
    char line[512];
    int state = 0; // before any section, or in one whose entries are skipped
    while (std::fgets(line, sizeof line, f)) {
        char* begin = line;
        char* end = line + std::strlen(line);
        trim(begin, end);
        *end = '\0';
        if (begin == end || *begin == '#' || *begin == ';') continue;
        if (*begin == '[') {
            state = std::strcmp(begin, "[ignored]") == 0   ? 1
                    : std::strcmp(begin, "[blocked]") == 0 ? 2
                                                           : 0;
            continue;
        }
        if (state == 0) continue;
        // A full list ends the reading; what follows in the file is not taken in.
        if (g_moderation.count >= kModerationCapacity) break;
        // The first '=' divides the line, so a label may contain more: "abc = x=y" gives id "abc"
        // and label "x=y". Without one the whole line is the id and the label is empty.
        char* equals = std::strchr(begin, '=');
        char* key_end = equals ? equals : end;
        char* label = equals ? equals + 1 : end;
        char* label_end = end;
        trim(begin, key_end);
        trim(label, label_end);
        unquote(begin, key_end);
        const size_t key_length = static_cast<size_t>(key_end - begin);
        // Ids that would not fit the 40-byte field with their terminator are skipped, not
        // shortened, since a shortened id would name a different account.
        if (key_length < 1 || key_length > 39) continue;
        LumoModerationEntry& entry = g_moderation.entries[g_moderation.count++];
        std::memcpy(entry.id, begin, key_length);
        entry.id[key_length] = '\0';
        *label_end = '\0';
        text_copy_utf8(entry.label, sizeof entry.label, label);
        entry.state = state;
    }
    std::fclose(f);
}

// Goes through the list once per state to gather each section's entries together; a section
// without entries gets no heading. Returns 0 when written, -1 on failure or before a load.
int lumo_moderation_save() {
    if (!g_moderation.loaded) return -1;
    std::string text = kModerationHeader;
    for (int state = 1; state <= 2; ++state) {
        bool header = false;
        for (int i = 0; i < g_moderation.count; ++i) {
            const LumoModerationEntry& entry = g_moderation.entries[i];
            if (entry.state != state) continue;
            if (!header) text += state == 1 ? "\n[ignored]\n" : "\n[blocked]\n";
            header = true;
            const char* id_end = entry.id + std::strlen(entry.id);
            const bool quoted = needs_quotes(entry.id, id_end);
            text += quoted ? "\"" + std::string(entry.id) + "\"" : std::string(entry.id);
            text += std::string(" = ") + entry.label + "\n";
        }
    }
    return atomic_file_write(g_moderation.path, text.data(), text.size()) ? 0 : -1;
}

// State 0 removes the entry; any other value adds or updates it. Each change is saved at once, and
// the result of that save is not reported. A new id is dropped when all 512 slots are in use.
void lumo_moderation_set(const char* id, const char* label, int state) {
    if (!filled(id)) return;
    // An id is one key of one line: a line break or '=' would let it write entries of its own.
    if (std::strpbrk(id, "\r\n=")) return;
    char key[40];
    text_copy_utf8(key, sizeof key, id);
    const int index = find_entry(key);
    if (state == 0) {
        if (index < 0) return;
        // The last entry fills the gap, so removing A from A, B, C leaves C, B. Indexes obtained
        // before a removal are no longer valid.
        g_moderation.entries[index] = g_moderation.entries[g_moderation.count - 1];
        --g_moderation.count;
        lumo_moderation_save();
        return;
    }
    LumoModerationEntry* entry;
    if (index < 0) {
        if (g_moderation.count >= kModerationCapacity) return;
        entry = &g_moderation.entries[g_moderation.count++];
        // The slot may still hold a removed entry, whose label would show if none is given now.
        std::memset(entry, 0, sizeof *entry);
        std::memcpy(entry->id, key, sizeof key);
    } else {
        entry = &g_moderation.entries[index];
    }
    // An empty label keeps the name already stored.
    if (filled(label)) copy_label(entry->label, label);
    // Expected to be 1 or 2 here, as the save writes no section for other values.
    entry->state = state;
    lumo_moderation_save();
}

int lumo_moderation_state(const char* id) {
    if (!filled(id)) return 0;
    const int index = find_entry(id);
    return index < 0 ? 0 : g_moderation.entries[index].state;
}

// Blocked players count as muted too: both states are non-zero.
bool lumo_moderation_is_muted(const char* id) { return lumo_moderation_state(id) != 0; }
bool lumo_moderation_is_blocked(const char* id) { return lumo_moderation_state(id) == 2; }
int lumo_moderation_count() { return g_moderation.count; }

// Returns 1 for a valid index, else 0 with the outputs untouched. Each output may be null, and
// text too long for its buffer is cut.
int lumo_moderation_get(int index, char* id, size_t id_capacity, char* label,
                        size_t label_capacity, int* state) {
    if (index < 0 || index >= g_moderation.count) return 0;
    const LumoModerationEntry& entry = g_moderation.entries[index];
    cut_copy(id, id_capacity, entry.id);
    cut_copy(label, label_capacity, entry.label);
    if (state) *state = entry.state;
    return 1;
}

// Joins the blocked ids with ';' and returns the full length without the terminator, whether or
// not it fitted, so a call with no buffer measures. For "ab", "cdef" and "g" with capacity 6, the
// buffer gets "ab" and the result is 9.
size_t lumo_moderation_blocked_ids(char* buffer, size_t capacity) {
    if (buffer && capacity) buffer[0] = '\0';
    size_t needed = 0;
    size_t written = 0;
    bool writing = buffer && capacity;
    for (int i = 0; i < g_moderation.count; ++i) {
        const LumoModerationEntry& entry = g_moderation.entries[i];
        if (entry.state != 2) continue;
        const size_t piece = std::strlen(entry.id) + (needed ? 1 : 0);
        if (writing && written + piece + 1 <= capacity) {
            std::snprintf(buffer + written, capacity - written, "%s%s", needed ? ";" : "", entry.id);
            written += piece;
        } else {
            // Once one id does not fit, later ones are left out even if short enough, so the
            // buffer holds an unbroken run of whole ids from the start of the list.
            writing = false;
        }
        needed += piece;
    }
    return needed;
}

// Writes a one-line JSON result next to the record, under the record's name plus ".status".
// Without a record path, or with one too long, nothing is written.
void lumo_netplay_write_status(const char* record_path, bool ok, const char* reason) {
    if (!filled(record_path)) return;
    const std::string path = std::string(record_path) + ".status";
    if (path.size() > 1099) return;
    std::string text;
    if (ok) {
        text = "{\"ok\":true}\n";
    } else {
        text = "{\"ok\":false,\"why\":\"";
        for (const char* p = reason ? reason : ""; *p; ++p) {
            // Where char is signed, the bytes of a non-ASCII letter are negative and would pass
            // the test for control characters; unsigned, they are copied through.
            const unsigned char c = static_cast<unsigned char>(*p);
            if (c < 32)
                text += ' ';
            else if (c == '"' || c == '\\')
                text += std::string("\\") + static_cast<char>(c);
            else
                text += static_cast<char>(c);
        }
        text += "\"}\n";
    }
    atomic_file_write(path.c_str(), text.data(), text.size());
}

namespace {
// The reason a launch record cannot be played, or empty when the match is settled.
std::string take_launch(const char* record, LumoSettings* settings, const LumoHostDesc* desc,
                        const char* game) {
    const LumoNetplayProvider* np = desc ? desc->netplay : nullptr;
    if (!np || !np->np_accept_launch_record || !np->np_session_get)
        return "this build of the game cannot start a match it did not negotiate itself; update "
               "the game";
    char message[1200];
    std::FILE* f = std::fopen(record, "rb");
    if (!f) {
        std::snprintf(message, sizeof message, "cannot read the launch record %s", record);
        return message;
    }
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    // Also catches a failed ftell, which returns -1.
    if (size < 1 || static_cast<unsigned long>(size) > kLaunchRecordLimit) {
        std::fclose(f);
        std::snprintf(message, sizeof message, "the launch record %s is empty or too large", record);
        return message;
    }
    // The extra zero byte ends the text, because the provider gets a pointer and no length.
    std::vector<char> text(static_cast<size_t>(size) + 1, '\0');
    const bool read = std::fread(text.data(), 1, static_cast<size_t>(size), f) ==
                      static_cast<size_t>(size);
    std::fclose(f);
    if (!read) {
        std::snprintf(message, sizeof message, "cannot read the launch record %s", record);
        return message;
    }
    char reason[512] = {};
    // A non-zero return means refusal; the provider may explain it in reason, which is terminated
    // again before use.
    if (np->np_accept_launch_record(np->context, text.data(), reason, sizeof reason)) {
        reason[sizeof reason - 1] = '\0';
        return reason[0] ? reason : "the game refused the launch record";
    }
    // Accepting the record is not enough: the match counts only when the provider returns a
    // session marked as settled.
    LumoNetplaySession session {};
    if (!np->np_session_get(np->context, &session) || session.settled == 0) {
        const char* why = np->np_last_error ? np->np_last_error(np->context) : nullptr;
        std::snprintf(message, sizeof message, "the game could not settle the match%s%s",
                      filled(why) ? ": " : "", filled(why) ? why : "");
        return message;
    }
    if (desc->mods && desc->mods->provider_apply_lobby_mods &&
        !desc->mods->provider_apply_lobby_mods(desc->mods->context, game ? game : ""))
        return "the game's mods could not be cleared for the match";
    // Reported after every check has passed, and the settings are filled after that, so a refused
    // match leaves them as they were.
    if (np->np_launch_taken) np->np_launch_taken(np->context);
    if (settings) settings->netplay_launch = session;
    std::fprintf(stderr, "netplay handoff: %s -> session %u, slot %d\n", record,
                 session.session_number, session.local_seat);
    return "";
}
} // namespace

// Returns 0 when no hand-off was asked for, leaving failed and out alone, and 1 when there was
// one, with failed telling how it went. On success out receives the initial game path.
int lumo_netplay_handoff(LumoSettings* settings, const LumoHostDesc* desc,
                         const char* initial_game_path, char* out, size_t capacity, int* failed) {
    const char* variable = std::getenv("TESSEL_NETPLAY_LAUNCH");
    if (!filled(variable)) return 0;
    char record[1024];
    // Copied before the variable is removed, since the string from getenv belongs to the
    // environment and may not outlive that.
    std::snprintf(record, sizeof record, "%s", variable);
    // Taken once: a later start must not play the same record again.
    unsetenv("TESSEL_NETPLAY_LAUNCH");
    // Assumes failure until the end, where success clears it.
    if (failed) *failed = 1;
    const std::string reason = take_launch(record, settings, desc, initial_game_path);
    if (!reason.empty()) {
        std::fprintf(stderr, "netplay handoff: %s\n", reason.c_str());
        lumo_netplay_write_status(record, false, reason.c_str());
        return 1;
    }
    if (out && capacity) std::snprintf(out, capacity, "%s", initial_game_path ? initial_game_path : "");
    lumo_netplay_write_status(record, true, nullptr);
    if (failed) *failed = 0;
    return 1;
}

namespace {
bool lock_on(const ModProvider* p) { return p && p->provider_flags.locks_unavailable != 0; }
} // namespace

// Locked means unavailable under a provider that locks such features.
bool lumo_mods_feature_locked(const ModProvider* p, const ModFeatureInfo* f) {
    return p && f && f->not_available && lock_on(p);
}

// Available features are listed whatever their state. An unavailable one is listed while it is
// enabled and no lock applies; a null provider counts as having no lock.
bool lumo_mods_feature_listed(const ModProvider* p, const ModFeatureInfo* f) {
    if (!f) return false;
    if (!f->not_available) return true;
    return f->enabled && (!p || !lock_on(p));
}

int lumo_mods_count_listed(const ModProvider* p) {
    if (!p || !p->provider_feature_count || !p->provider_feature_get) return 0;
    int listed = 0;
    const int count = p->provider_feature_count(p->context);
    for (int i = 0; i < count; ++i) {
        ModFeatureInfo info {};
        if (!p->provider_feature_get(p->context, i, &info)) continue;
        // The same rule as lumo_mods_feature_listed, so the two have to change together or the
        // count will not match the list.
        if (!info.not_available || (!lock_on(p) && info.enabled)) ++listed;
    }
    return listed;
}

// Says no only when locking is on and every feature found for the package is unavailable. One
// available feature out of two is enough for yes, and so is a package for which no feature is
// found.
bool lumo_mods_feature_usable(const ModProvider* p, const char* package_id) {
    if (!p || !p->provider_feature_count || !p->provider_feature_get || !filled(package_id) ||
        !lock_on(p))
        return true;
    int features = 0;
    bool all_unavailable = true;
    const int count = p->provider_feature_count(p->context);
    for (int i = 0; i < count; ++i) {
        ModFeatureInfo info {};
        if (!p->provider_feature_get(p->context, i, &info)) continue;
        info.package_id[sizeof info.package_id - 1] = '\0';
        if (std::strcmp(info.package_id, package_id) != 0) continue;
        ++features;
        all_unavailable = all_unavailable && info.not_available;
    }
    return !(features > 0 && all_unavailable);
}

// Finds the first feature that is both enabled and marked keeps_vsync_off, using its id when it
// has no name. The text sits in a static buffer that the next successful call overwrites, so a
// caller that keeps it must copy it.
const char* lumo_mods_first_enabled_name(const LumoModel* m) {
    static char name[128];
    const ModProvider* p = m ? m->host.mods : nullptr;
    if (!p || !p->provider_feature_count || !p->provider_feature_get) return nullptr;
    const int count = p->provider_feature_count(p->context);
    for (int i = 0; i < count; ++i) {
        ModFeatureInfo info {};
        if (!p->provider_feature_get(p->context, i, &info) || !info.enabled || !info.keeps_vsync_off)
            continue;
        info.name[sizeof info.name - 1] = info.feature_id[sizeof info.feature_id - 1] = '\0';
        text_copy_utf8(name, sizeof name, info.name[0] ? info.name : info.feature_id);
        return name;
    }
    return nullptr;
}
