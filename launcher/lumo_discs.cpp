/*
 * Keeps the disc set and the BIOS choice of a launcher model consistent. All state lives in the
 * LumoModel passed in, and the host's optional hooks are tested before they are called. A disc's
 * path is its override or else the set's default, and a change to the current disc goes on to
 * lumo_game_select. For the BIOS, lumo_bios_check turns the stored path into the flags and message
 * that the query functions read, so it has to run again after the path changes. A BIOS that needs
 * preparing goes through a pending switch, which previous_bios_path can undo until
 * lumo_bios_set_path settles the choice.
 */
#include "launcher/lumo_discs.h"

#include "launcher/lumo_choice_files.h"
#include "launcher/lumo_game.h"
#include "launcher/lumo_jobs.h"
#include "launcher/lumo_model.h"
#include "platform/paths.h"
#include "services/text.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {
constexpr const char* kSbiFirst =
    "Select a supported disc first, then select its matching SBI file.";

// Guards the indexed disc accessors: a null model, a missing disc table or an index outside
// 0..disc_count-1 all give false, so callers can return early without touching the arrays.
bool in_set(const LumoModel* m, int index) {
    return m && index >= 0 && index < m->disc_count && m->discs;
}

bool filled(const char* text) { return text && text[0]; }

// Takes the buffer size from the array type, so it works on real arrays and not on pointers. A
// null source is copied as an empty text.
template <size_t N> void copy(char (&to)[N], const char* from) {
    text_copy_utf8(to, N, from ? from : "");
}

// The full form of a picked BIOS path; the path itself when that cannot be had.
void absolute(const char* path, char (&out)[512]) {
    char full[260];
    if (filled(path) && platform_full_path(path, full, sizeof full) && full[0])
        copy(out, full);
    else
        copy(out, path);
}

// Asks the host's BIOS hook: -1 no hook, 0 it could not judge, 1 judged into *out.
int ask_bios(const LumoModel* m, const char* bios, LumoBiosCheck* out) {
    // Cleared first, so the fields read as zero when no hook runs or when a hook leaves some of
    // them alone.
    std::memset(out, 0, sizeof *out);
    int answer = -1;
    // The hook that also receives the game wins over the plain one. With no game selected it gets
    // an empty game path.
    if (m->host.bios_check_for_game)
        answer = m->host.bios_check_for_game(m->host.bios_check_user, bios,
                                             m->game_selected ? m->game_path : "", out) != 0;
    else if (m->host.bios_check)
        answer = m->host.bios_check(bios, out) != 0;
    // The host filled this text, so the end is forced here before anyone reads it as a string.
    out->message[sizeof out->message - 1] = '\0';
    return answer;
}

// Hides both prompts but leaves pending_bios_path and bios_switch_pending as they are; cancelling
// a switch is the work of lumo_bios_switch_cancel.
void close_prompts(LumoModel* m) {
    m->bios_switch_prompt = 0;
    m->bios_prompt = 0;
}
} // namespace

bool lumo_disc_set_active(const LumoModel* m) { return m && m->discs && m->disc_count >= 2; }

bool lumo_disc_media(const LumoModel* m) { return m && m->profile && m->profile->disc_media; }

bool lumo_disc_accepted(const LumoModel* m) {
    return m && m->disc_verdict != 0 && m->disc_verdict != 3;
}

int lumo_disc_count(const LumoModel* m) { return m && m->discs ? m->disc_count : 0; }

// Clamps the stored index instead of trusting it: with three discs, a current_disc of 5 gives 2
// and -1 gives 0. Without discs the result is -1, which no valid index equals.
int lumo_disc_current(const LumoModel* m) {
    if (lumo_disc_count(m) < 1) return -1;
    if (m->current_disc < 0) return 0;
    return m->current_disc >= m->disc_count ? m->disc_count - 1 : m->current_disc;
}

// A disc without a label gets "Disc n" written into a buffer of its own in the model, so generated
// labels of different discs can be held at the same time. This is why the model is not const here.
const char* lumo_disc_label(LumoModel* m, int index) {
    if (!in_set(m, index)) return "";
    if (filled(m->discs[index].label)) return m->discs[index].label;
    std::snprintf(m->disc_label_buf[index], sizeof m->disc_label_buf[index], "Disc %d",
                  lumo_disc_number(m, index));
    return m->disc_label_buf[index];
}

// A stored number below 1 counts as unset and the position stands in for it: index 0 becomes disc
// 1. An index outside the set gives 0.
int lumo_disc_number(const LumoModel* m, int index) {
    if (!in_set(m, index)) return 0;
    return m->discs[index].number < 1 ? index + 1 : m->discs[index].number;
}

// The user's override wins over the set's default path. The result is never null, but it may point
// into the model, so copy it before calling something that changes the model.
const char* lumo_disc_path(const LumoModel* m, int index) {
    if (!in_set(m, index)) return "";
    if (m->disc_override[index][0]) return m->disc_override[index];
    return m->discs[index].default_path ? m->discs[index].default_path : "";
}

// Tests presence by opening the file for reading, so a file that exists but cannot be opened
// counts as absent. It touches the disk on each call with a non-empty path.
bool lumo_disc_present(const LumoModel* m, int index) {
    const char* path = lumo_disc_path(m, index);
    if (!path[0]) return false;
    std::FILE* f = std::fopen(path, "rb");
    if (f) std::fclose(f);
    return f != nullptr;
}

int lumo_discs_present_count(const LumoModel* m) {
    int count = 0;
    for (int i = 0; i < lumo_disc_count(m); ++i)
        count += lumo_disc_present(m, i);
    return count;
}

// Takes the name from the default path even when an override is in use, so it tells which file the
// set expects.
const char* lumo_disc_file_name(const LumoModel* m, int index) {
    if (!in_set(m, index)) return "";
    return lumo_path_file_name(m->discs[index].default_path);
}

void lumo_disc_switch(LumoModel* m, int index) {
    if (!in_set(m, index)) return;
    m->current_disc = index;
    // The path may lie inside the model that lumo_game_select receives, so a local copy is passed.
    char path[512];
    copy(path, lumo_disc_path(m, index));
    lumo_game_select(m, path);
}

// Stores the path as the disc's override; an empty path clears it and brings the default back. An
// SBI file is not a disc itself: the host attaches it to the disc already chosen and returns the
// path to store instead.
void lumo_disc_set_path(LumoModel* m, int index, const char* path) {
    if (!in_set(m, index)) return;
    char chosen[512];
    copy(chosen, path);
    if (lumo_is_sbi_path(chosen)) {
        const char* disc = lumo_disc_path(m, index);
        // Attaching needs both a disc path and the hook. Without either, the hint goes to
        // job_status and the override stays unchanged.
        if (!disc[0] || !m->host.sbi_attach) {
            copy(m->job_status, kSbiFirst);
            return;
        }
        char result[512] = {};
        // When the hook refuses, job_status is the buffer it was given for its text, and the old
        // override is kept.
        if (!m->host.sbi_attach(disc, chosen, result, sizeof result, m->job_status,
                                sizeof m->job_status))
            return;
        result[sizeof result - 1] = '\0';
        copy(chosen, result);
    }
    copy(m->disc_override[index], chosen);
    // Replacing the file of the current disc must also reselect the game, or the model would go on
    // with the former path. Other discs just keep the new path for later.
    if (index == lumo_disc_current(m)) {
        char current[512];
        copy(current, lumo_disc_path(m, index));
        lumo_game_select(m, current);
    }
}

// Copies name to out while replacing the number after each occurrence of word, ignoring case in
// the word. With "disc", a space, 1 and 2, "Game (Disc 1).cue" becomes "Game (Disc 2).cue".
// Returns the number of replacements; 0 also means bad arguments or an output that did not fit,
// and then out may lack its end mark.
int lumo_disc_name_swap(const char* name, const char* word, bool with_space, int from, int to,
                        char* out, size_t size) {
    if (!name || !word || !out || size == 0) return 0;
    char number[16];
    std::snprintf(number, sizeof number, "%d", from);
    char replacement[16];
    std::snprintf(replacement, sizeof replacement, "%d", to);
    const size_t word_length = std::strlen(word);
    const size_t token_length = word_length + (with_space ? 1 : 0) + std::strlen(number);
    size_t written = 0;
    int replaced = 0;
    auto put = [&](const char* text, size_t length) {
        // Using >= keeps one byte free for the end mark written after the loop.
        if (written + length >= size) return false;
        std::memcpy(out + written, text, length);
        written += length;
        return true;
    };
    for (const char* p = name; *p;) {
        // This length test comes first because the checks below read up to p[token_length], which
        // is then at worst the terminating zero.
        bool match = std::strlen(p) >= token_length;
        for (size_t i = 0; match && i < word_length; ++i)
            match = std::tolower(static_cast<unsigned char>(p[i])) ==
                    std::tolower(static_cast<unsigned char>(word[i]));
        const char* rest = p + word_length;
        if (match && with_space) match = *rest++ == ' ';
        if (match) match = std::strncmp(rest, number, std::strlen(number)) == 0;
        // A further digit means another number: looking for disc 1 must not turn "Disc 10" into
        // "Disc 20".
        if (match) match = !std::isdigit(static_cast<unsigned char>(p[token_length]));
        if (match) {
            // The word and its space are copied from the name itself, which keeps the original
            // spelling such as "DISC"; the number alone is exchanged.
            if (!put(p, token_length - std::strlen(number)) ||
                !put(replacement, std::strlen(replacement)))
                return 0;
            ++replaced;
            p += token_length;
        } else {
            if (!put(p, 1)) return 0;
            ++p;
        }
    }
    out[written] = '\0';
    return replaced;
}

// Uses the first disc found on disk as a pattern and looks for the missing ones under the same
// path with their own number. Returns how many were found and stored as overrides; with no disc
// present there is no pattern and the result is 0.
int lumo_discs_find_others(LumoModel* m) {
    if (!lumo_disc_set_active(m)) return 0;
    int a = -1;
    for (int i = 0; i < m->disc_count && a < 0; ++i)
        if (lumo_disc_present(m, i)) a = i;
    if (a < 0) return 0;
    char source[512];
    copy(source, lumo_disc_path(m, a));
    int found = 0;
    static const char* const kWords[2] = {"disc", "cd"};
    for (int b = 0; b < m->disc_count; ++b) {
        if (b == a || lumo_disc_present(m, b)) continue;
        const int na = lumo_disc_number(m, a);
        const int nb = lumo_disc_number(m, b);
        // Equal numbers would produce the pattern's own path, and the same file would be stored
        // for two discs.
        if (na == nb) continue;
        bool stored = false;
        for (int w = 0; w < 2 && !stored; ++w) {
            // For each word the spaced form is tried first, so the order is "disc 2", "disc2", "cd
            // 2", "cd2". The first candidate that opens ends the search for this disc.
            for (int space = 1; space >= 0 && !stored; --space) {
                char candidate[512];
                if (lumo_disc_name_swap(source, kWords[w], space != 0, na, nb, candidate,
                                        sizeof candidate) < 1)
                    continue;
                std::FILE* f = std::fopen(candidate, "rb");
                if (!f) continue;
                std::fclose(f);
                // If this disc is the current one, the call also reselects the game.
                lumo_disc_set_path(m, b, candidate);
                ++found;
                stored = true;
            }
        }
    }
    return found;
}

bool lumo_is_sbi_path(const char* path) {
    if (!path) return false;
    const size_t length = std::strlen(path);
    return length >= 4 && text_equal_nocase(path + length - 4, ".sbi");
}

// Brings the current disc in line with the selected game, then derives settings.disc_number from
// it. Without discs the pair becomes -1 and 0.
void lumo_discs_match_cached(LumoModel* m) {
    if (!m) return;
    if (!m->discs || m->disc_count < 1) {
        m->current_disc = -1;
        m->settings.disc_number = 0;
        return;
    }
    if (m->current_disc < 0 || m->current_disc >= m->disc_count) m->current_disc = 0;
    if (m->game_selected) {
        bool found = false;
        for (int i = 0; i < m->disc_count && !found; ++i) {
            if (lumo_same_file_name(lumo_disc_path(m, i), m->game_path)) {
                m->current_disc = i;
                found = true;
            }
        }
        // The game matches none of the set's files, so its path becomes the override of the
        // current disc, which keeps the set and the selection pointing at the same file.
        if (!found) copy(m->disc_override[m->current_disc], m->game_path);
    }
    m->settings.disc_number = lumo_disc_number(m, m->current_disc);
}

// Clears the earlier identity before asking, so results of a former disc cannot remain when no
// game is selected. On consoles without disc media the fields are not touched at all.
void lumo_disc_identify(LumoModel* m) {
    if (!lumo_disc_media(m)) return;
    m->disc_serial[0] = m->disc_region[0] = m->disc_title[0] = m->disc_detail[0] = '\0';
    m->disc_known = m->disc_verdict = m->disc_netplay_ok = m->disc_extra = 0;
    if (m->host.disc_identify && m->game_selected) {
        LumoDiscIdentity id {};
        if (m->host.disc_identify(m->game_path, &id)) {
            // The exit request is set, yet the identity is still copied below, so the model is
            // complete for the rest of this pass.
            if (id.leave) {
                m->leave_now = 1;
                m->exit_request = kLumoExitQuit;
            }
            id.serial[sizeof id.serial - 1] = id.region[sizeof id.region - 1] = '\0';
            id.title[sizeof id.title - 1] = id.detail[sizeof id.detail - 1] = '\0';
            copy(m->disc_serial, id.serial);
            copy(m->disc_region, id.region);
            m->disc_known = id.known ? 1 : 0;
            m->disc_verdict = id.verdict;
            m->disc_netplay_ok = id.netplay_ok;
            m->disc_extra = id.extra;
            copy(m->disc_title, id.title);
            copy(m->disc_detail, id.detail);
            return;
        }
    }
    if (!m->game_selected) return;
    copy(m->disc_serial, "SLUS-00000");
    copy(m->disc_region, filled(m->host.subtitle) ? m->host.subtitle : "NTSC-U");
    m->disc_known = 1;
    m->disc_verdict = 1;
}

// Recomputes the BIOS flags and message from settings.bios_path. Everything is reset first,
// including bios_rejected and any message a caller had set; a caller that wants to keep its
// message must save it and put it back.
void lumo_bios_check(LumoModel* m) {
    if (!m) return;
    m->bios_message[0] = '\0';
    m->bios_usable = m->bios_warning = m->bios_needs_prepare = 0;
    m->bios_builtin = m->bios_rejected = 0;
    if (!m->host.needs_bios) {
        m->bios_usable = 1;
        return;
    }
    const char* bios = m->settings.bios_path;
    LumoBiosCheck check;
    const int answer = ask_bios(m, bios, &check);
    // The hook exists but could not judge: all flags stay 0, so the BIOS counts as unusable.
    if (answer == 0) {
        copy(m->bios_message, "BIOS verification failed.");
        return;
    }
    if (bios[0]) {
        // With no hook to judge the content, a file that can be opened is accepted.
        if (answer < 0) {
            std::FILE* f = std::fopen(bios, "rb");
            if (f) std::fclose(f);
            m->bios_usable = f != nullptr;
            if (!f) copy(m->bios_message, "BIOS file not found.");
            return;
        }
        m->bios_builtin = check.builtin != 0;
        m->bios_usable = check.builtin || check.usable;
        m->bios_warning = check.warning != 0;
        m->bios_needs_prepare = check.needs_prepare != 0;
        copy(m->bios_message, check.message);
        return;
    }
    // No path and no hook means the built-in BIOS. Note that bios_builtin stays 0 here, and
    // usability is carried by bios_usable alone.
    if (answer < 0) {
        m->bios_usable = 1;
        copy(m->bios_message, "Using OpenBIOS.");
        return;
    }
    m->bios_builtin = check.builtin != 0;
    m->bios_usable = check.builtin || check.usable;
    m->bios_warning = check.warning != 0;
    // The host's own text comes first. The default text appears if the BIOS is usable and the host
    // names no BIOS of its own.
    if (check.message[0])
        copy(m->bios_message, check.message);
    else if (m->bios_usable && !filled(m->host.bios_name))
        copy(m->bios_message, "Using OpenBIOS.");
}

// Settles a choice: stores the full path, drops any pending switch, refreshes the flags and writes
// the settings. After this lumo_bios_restore_saved has nothing to undo.
void lumo_bios_set_path(LumoModel* m, const char* path) {
    if (!m) return;
    absolute(path, m->settings.bios_path);
    m->bios_switch_pending = 0;
    m->previous_bios_path[0] = '\0';
    m->pending_bios_path[0] = '\0';
    lumo_bios_check(m);
    lumo_cfg_files_write(m);
}

// Judges a picked file before storing it. It ends in one of four ways: stored at once, refused
// with the old path kept, switched provisionally in the wizard, or held back until the user
// confirms the prompt. An empty path selects the built-in BIOS without asking the hook.
void lumo_bios_select(LumoModel* m, const char* path) {
    if (!m) return;
    char chosen[512];
    absolute(path, chosen);
    // File names on this system are case-sensitive: only the same bytes are the same file.
    if (std::strcmp(chosen, m->settings.bios_path) == 0) return;
    if (!chosen[0]) {
        lumo_bios_set_path(m, "");
        return;
    }
    LumoBiosCheck check;
    const int answer = ask_bios(m, chosen, &check);
    if (answer < 0) {
        lumo_bios_set_path(m, chosen);
        return;
    }
    if (answer == 0) {
        // A hook that could not judge is treated as a BIOS needing preparation, so the pick is
        // offered for preparing and not refused. Clearing the answer removes whatever the hook had
        // written.
        std::memset(&check, 0, sizeof check);
        check.needs_prepare = 1;
        copy(m->bios_message, "BIOS verification failed.");
    }
    const bool usable = check.builtin || check.usable;
    if (!usable && !check.needs_prepare) {
        copy(m->bios_message, check.message[0] ? check.message : "That file is not a usable BIOS.");
        m->bios_rejected = 1;
        return;
    }
    if (check.needs_prepare) {
        copy(m->pending_bios_path, chosen);
        if (answer != 0)
            copy(m->bios_message,
                 check.message[0] ? check.message
                                  : "This retail BIOS is not compiled into the current build. "
                                    "Generate & rebuild to add it (or Use OpenBIOS).");
        if (m->wizard_open) {
            // lumo_bios_check clears bios_message, so the text is saved here and put back if the
            // check leaves none.
            char message[256];
            copy(message, m->bios_message);
            // Remembers the path of the first switch alone. With A saved and then B and C picked
            // in turn, previous_bios_path stays A, and a restore returns to A and not to B.
            if (!m->bios_switch_pending) copy(m->previous_bios_path, m->settings.bios_path);
            copy(m->settings.bios_path, chosen);
            m->bios_switch_pending = 1;
            lumo_bios_check(m);
            if (!m->bios_message[0]) copy(m->bios_message, message);
        } else {
            // Outside the wizard the stored path is unchanged until lumo_bios_switch_confirm moves
            // the pending path into it.
            m->bios_switch_prompt = 1;
        }
        return;
    }
    lumo_bios_set_path(m, chosen);
}

// Undoes a provisional switch and writes the settings again. Without a pending switch it does
// nothing, since previous_bios_path would then be empty or out of date.
void lumo_bios_restore_saved(LumoModel* m) {
    if (!m || !m->bios_switch_pending) return;
    copy(m->settings.bios_path, m->previous_bios_path);
    m->bios_switch_pending = 0;
    m->previous_bios_path[0] = '\0';
    m->pending_bios_path[0] = '\0';
    lumo_bios_check(m);
    lumo_cfg_files_write(m);
}

bool lumo_bios_external_in_use(const LumoModel* m) {
    return m && m->host.needs_bios && !m->bios_builtin;
}

bool lumo_bios_unusable(const LumoModel* m) {
    return m && m->host.needs_bios && !m->bios_builtin && !m->bios_usable;
}

// Stays quiet while a job runs, while no accepted game is there to play, or when no BIOS file is
// chosen. If the host names a BIOS, only the need to prepare counts; otherwise an unusable file is
// reported too.
bool lumo_bios_needs_attention(const LumoModel* m) {
    if (!m || !m->host.needs_bios || m->job_busy || !m->game_selected) return false;
    if (std::strcmp(m->game_size_text, "--") == 0) return false;
    if (lumo_disc_media(m) && !lumo_disc_accepted(m)) return false;
    if (!m->settings.bios_path[0]) return false;
    if (filled(m->host.bios_name)) return m->bios_needs_prepare;
    return m->bios_needs_prepare || !m->bios_usable;
}

bool lumo_bios_needs_prepare(const LumoModel* m) {
    return m && m->host.pipeline_offered && m->host.needs_bios && m->settings.bios_path[0] &&
           m->bios_needs_prepare;
}

bool lumo_bios_prepare_available(const LumoModel* m) {
    return m && m->host.pipeline_offered && m->host.bios_prepare_hook;
}

const char* lumo_bios_button_label(const LumoModel* m) {
    return m && filled(m->host.bios_button_label) ? m->host.bios_button_label : "Prepare BIOS";
}

const char* lumo_bios_prepare_hint(const LumoModel* m) {
    return m && filled(m->host.bios_prepare_hint)
               ? m->host.bios_prepare_hint
               : "This BIOS is not part of the build yet. Preparing it compiles a backend from "
                 "your own image on this machine, once; no disc or rebuild is needed. Or switch "
                 "back to OpenBIOS to play now.";
}

const char* lumo_bios_prepare_label(const LumoModel* m) {
    return m && filled(m->host.bios_prepare_label) ? m->host.bios_prepare_label
                                                   : "Prepare this BIOS";
}

void lumo_bios_prompt_open(LumoModel* m) {
    if (m) m->bios_prompt = 1;
}

void lumo_bios_prompt_close(LumoModel* m) {
    if (m) m->bios_prompt = 0;
}

// The prompt closes in any case, but a second pipeline is not started over a running job.
void lumo_bios_prompt_generate(LumoModel* m) {
    if (!m) return;
    m->bios_prompt = 0;
    if (!m->job_busy) lumo_job_run_pipeline(m);
}

void lumo_bios_prompt_use_builtin(LumoModel* m) {
    if (!m) return;
    m->bios_prompt = 0;
    lumo_bios_select(m, "");
}

// The old path must be saved before the pending one replaces it, and the check must see the new
// path before the pipeline starts. The settings are not written here, and bios_switch_pending
// keeps the way back open.
void lumo_bios_switch_confirm(LumoModel* m) {
    if (!m || m->job_busy) return;
    m->bios_switch_prompt = 0;
    copy(m->previous_bios_path, m->settings.bios_path);
    copy(m->settings.bios_path, m->pending_bios_path);
    m->bios_switch_pending = 1;
    lumo_bios_check(m);
    lumo_job_run_pipeline(m);
}

void lumo_bios_switch_cancel(LumoModel* m) {
    if (!m) return;
    m->bios_switch_prompt = 0;
    m->pending_bios_path[0] = '\0';
    // The pipeline request was waiting on this switch, so it is withdrawn and the wizard opens
    // again.
    if (m->pipeline_requested) {
        m->pipeline_requested = 0;
        m->wizard_open = 1;
    }
    // The message still speaks of the declined file; checking again restores the state of the path
    // that stayed in the settings.
    lumo_bios_check(m);
}

void lumo_bios_close_prompts(LumoModel* m) {
    if (m) close_prompts(m);
}
