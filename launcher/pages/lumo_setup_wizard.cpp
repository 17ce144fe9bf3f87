/*
 * Draws the first-run setup popup and the progress popup for running jobs, rebuilt with ImGui on
 * each frame from the state in LumoModel. The entry point polls the job first, then shows the
 * progress popup while a job is busy, and otherwise the embedded file picker, the toolchain page
 * or the BIOS and game selection page. Buttons write to the model or start a job directly, while
 * file choices come back through callbacks that hold the model pointer. A page returns true when
 * its popup should close, either because a job has started or because the selection has been
 * committed.
 */
#include "launcher/pages/lumo_setup_wizard.h"

#include "launcher/lumo_choice_files.h"
#include "launcher/lumo_discs.h"
#include "launcher/lumo_jobs.h"
#include "launcher/lumo_model.h"
#include "launcher/lumo_theme.h"
#include "launcher/pages/lumo_disc_verdicts.h"
#include "launcher/pages/lumo_game_files.h"
#include "launcher/pages/lumo_page_text.h"
#include "launcher/pages/lumo_picker_front.h"
#include "launcher/pages/lumo_widgets.h"
#include "platform/sdl3_compat.h"
#include "services/text.h"

#include <cfloat>
#include <cstdio>
#include <cstring>
#include <imgui.h>
#include <vector>

namespace {
// Serves as both the window title and the popup ID, so the open test, the open call and the begin
// call must all use this same string.
constexpr const char* kPopup = "First-run setup";

// The result points into the model or at a literal, so it needs no freeing but lasts no longer
// than the model's title.
const char* title_of(const LumoModel* m) {
    return page_filled(m->host.title) ? m->host.title : "this game";
}

const char* noun_of(const LumoModel* m) {
    return page_filled(m->host.media_noun) ? m->host.media_noun : "ROM";
}

// Plain substring search that folds ASCII case by setting bit 0x20 on both sides: 'P' (0x50) and
// 'p' (0x70) both become 0x70, while digits and spaces already have the bit and stay as they are.
// "Sony PlayStation" matches "PLAYSTATION" at offset 5. Empty text gives false, even for an empty
// word.
bool contains_nocase(const char* text, const char* word) {
    const size_t n = std::strlen(word);
    for (const char* p = text; *p; ++p) {
        size_t i = 0;
        // The p[i] test must come before the comparison: a terminator with 0x20 set equals a
        // space, so a text ending in "GAME" would otherwise match the space in "GAME BOY ADVANCE"
        // and the loop would read past its end.
        while (i < n && p[i] && (p[i] | 0x20) == (word[i] | 0x20))
            ++i;
        if (i == n) return true;
    }
    return false;
}

void space(float height) { ImGui::Dummy(ImVec2(0.0f, height)); }

// A web address as a link: the system browser opens it, the tooltip shows it.
void link(const LumoTheme* t, const char* label, const char* url) {
    // The hover, rectangle and click queries below all refer to the last item, so no other widget
    // may be put between this text and them. With an empty URL the label still gets its underline,
    // but neither tooltip nor click does anything.
    ImGui::TextColored(lumo_ui_colour(t, kLumoColAccent), "%s", label);
    if (ImGui::IsItemHovered()) {
        const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        ImGui::GetWindowDrawList()->AddLine(ImVec2(a.x, b.y), b,
                                            ImGui::GetColorU32(lumo_ui_colour(t, kLumoColAccent)));
        if (url[0]) ImGui::SetTooltip("%s", url);
    }
    if (ImGui::IsItemClicked() && url[0]) sdl3_open_url(url);
}

// The chosen path (or the text for none) cut from the left, its mark, and a Browse button.
bool choice_row(const LumoTheme* t, const char* path, const char* none, float width, bool ok,
                const char* button, ImVec2 button_size) {
    char shown[512];
    const bool chosen = page_filled(path);
    lumo_ui_ellipsize_left(chosen ? path : none, width, shown, sizeof shown);
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(lumo_ui_colour(t, chosen ? kLumoColText : kLumoColDimText), "%s", shown);
    ImGui::SameLine();
    // The mark follows ok and not whether a path is set. The BIOS row relies on this: with no path
    // it can show its "none" text dimmed and still read "OK".
    ImGui::TextColored(lumo_ui_colour(t, ok ? kLumoColSuccess : kLumoColWarning), "%s",
                       ok ? "OK" : "Needed");
    ImGui::SameLine();
    // The larger padding is meant for the button alone, so it is popped before returning; an
    // unmatched push would leak into every widget drawn afterwards.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12, 6));
    const bool pressed = ImGui::Button(button, button_size);
    ImGui::PopStyleVar();
    return pressed;
}

// The two model strings have separate roles: job_text is drawn in the success colour and
// job_status in the warning colour. An empty string takes no space at all, so clearing the first
// byte is enough to hide a message.
void status_lines(const LumoModel* m, const LumoTheme* t) {
    if (m->job_text[0]) {
        space(8);
        page_wrapped(t, kLumoColSuccess, m->job_text);
    }
    if (m->job_status[0]) {
        space(6);
        page_wrapped(t, kLumoColWarning, m->job_status);
    }
}

// Only records the request in the model; the rest of the page is still drawn in this frame.
void quit_button(LumoModel* m) {
    if (ImGui::Button("Quit", ImVec2(100, 34))) m->exit_request = kLumoExitQuit;
}

// Returns true only when pressing the install button left a job busy. The update wording needs an
// installed toolchain, a newer one on offer and no earlier choice to keep the current one; in any
// other case the page reads as a first install.
bool toolchain_page(LumoModel* m, const LumoTheme* t) {
    const bool update =
        m->toolchain_ready && m->toolchain_update_available && !m->toolchain_keep_current;
    ImGui::TextColored(lumo_ui_colour(t, kLumoColAccent), "%s",
                       update ? "Toolchain update" : "Build tools");
    char text[320];
    if (update)
        std::snprintf(text, sizeof text,
                      "%s found a newer portable cmake/clang pack. Update now (recommended), keep "
                      "your current install for this session, or install from an offline zip.",
                      title_of(m));
    else
        std::snprintf(text, sizeof text,
                      "%s builds game sources on your machine. Install the portable cmake/clang "
                      "pack (cmake-clang-v1), or provide a matching zip for offline setup.",
                      title_of(m));
    page_wrapped(t, kLumoColDimText, text);
    space(12);
    ImGui::TextUnformatted("1. Portable toolchain");
    page_wrapped(t, kLumoColDimText,
                 "Automatic download pulls the latest cmake-clang-v1 release and caches it for "
                 "reuse across titles (no per-game version pin). Uncheck to browse a local zip "
                 "instead (for offline machines, grab a release asset from the repo below).");
    if (update || m->toolchain_installed_version[0] || m->toolchain_latest_version[0]) {
        space(4);
        ImGui::TextColored(
            lumo_ui_colour(t, update ? kLumoColWarning : kLumoColSuccess), "Installed: %s   Latest: %s",
            m->toolchain_installed_version[0] ? m->toolchain_installed_version : "—",
            m->toolchain_latest_version[0] ? m->toolchain_latest_version : "—");
    }
    space(4);
    ImGui::TextColored(lumo_ui_colour(t, kLumoColDimText), "Source / manual download:");
    ImGui::SameLine();
    link(t, ORRIN_TOOLCHAIN_REPO_NAME, ORRIN_TOOLCHAIN_REPO_URL);
    space(6);
    // ImGui's checkbox needs a bool to write to, so the model's flag is copied out here and
    // written back only when the box changes.
    bool automatic = m->toolchain_auto_download != 0;
    if (ImGui::Checkbox(update ? "Download toolchain update##tc"
                               : "Download latest portable toolchain##tc",
                        &automatic)) {
        m->toolchain_auto_download = automatic ? 1 : 0;
        // Switching to automatic download drops the last warning, which may concern the zip choice
        // that is now hidden.
        if (automatic) m->job_status[0] = '\0';
    }
    if (!automatic) {
        space(8);
        ImGui::TextUnformatted("Toolchain zip");
        page_wrapped(t, kLumoColDimText,
                     "Select a cmake-clang-v1-*.zip downloaded from the toolchain repository's "
                     "releases.");
        link(t, "Open ostrel-toolchains releases", ORRIN_TOOLCHAIN_REPO_URL "/releases");
        space(4);
        if (choice_row(t, m->toolchain_zip, "(none selected)", 320, m->toolchain_zip[0] != '\0',
                       "Browse zip…##tc", ImVec2(128, 32))) {
            LumoPickRequest request;
            request.title = "Select cmake-clang-v1 toolchain zip";
            request.patterns = {"*.zip"};
            request.description = "Toolchain zip archives";
            request.start_path = m->toolchain_zip;
            request.embedded = true;
            // The picker may answer in a later frame, so the lambda captures the model pointer and
            // no local of this function; the model has to outlive the open picker. A null path
            // means nothing was chosen and leaves the previous zip and status untouched.
            request.on_done = [m](const char* path) {
                if (!path) return;
                text_copy_utf8(m->toolchain_zip, sizeof m->toolchain_zip, path);
                m->job_status[0] = '\0';
            };
            lumo_ui_pick(m, std::move(request));
        }
    }
    status_lines(m, t);
    space(14);
    bool close = false;
    const bool ready = lumo_toolchain_ready(m);
    if (page_button(update ? "Update##tc_next" : "Next##tc_next", ImVec2(140, 34), ready)) {
        lumo_toolchain_install(m);
        // The busy flag is read back because the install call reports nothing here: if no job was
        // started, the page stays open and can show the status text.
        close = m->job_busy != 0;
    }
    if (!ready) page_disabled_tip("Enable automatic download or select a toolchain zip");
    if (update) {
        ImGui::SameLine();
        if (ImGui::Button("Skip for now##tc_skip", ImVec2(140, 34))) lumo_toolchain_keep_current(m);
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("Keep the installed toolchain for this session.");
    }
    ImGui::SameLine();
    quit_button(m);
    return close;
}

// Picks the headline and the explanation in a fixed order: a BIOS that needs preparing wins over
// an already generated build, which wins over plain first setup. Both texts go through snprintf
// into local buffers, so an overlong title is cut short and does not overflow.
void heading(LumoModel* m, const LumoTheme* t, int kind, bool generated, bool prepare) {
    const bool bios = m->host.needs_bios != 0;
    char head[160];
    char text[320];
    if (prepare) {
        if (lumo_bios_prepare_available(m)) {
            // Text from outside goes through "%s" and is not used as the format itself, so a
            // percent sign in it is printed literally.
            std::snprintf(head, sizeof head, "%s", lumo_bios_prepare_label(m));
            std::snprintf(text, sizeof text, "%s", lumo_bios_prepare_hint(m));
        } else {
            std::snprintf(head, sizeof head, "Rebuild required for this BIOS");
            std::snprintf(text, sizeof text,
                          "%s was built against a different BIOS. Keep your selection below and "
                          "choose Generate & rebuild to compile this one in (you need a disc image "
                          "for that), or switch back to OpenBIOS to play now.",
                          title_of(m));
        }
    } else if (generated) {
        if (bios)
            std::snprintf(head, sizeof head, "Confirm BIOS and %s", noun_of(m));
        else
            std::snprintf(head, sizeof head, "Confirm %s", noun_of(m));
        if (kind == 1 && bios)
            std::snprintf(text, sizeof text,
                          "This build is already generated. Select a PlayStation BIOS (or keep "
                          "OpenBIOS) and a Redump-style .cue with sibling .bin tracks so %s can "
                          "launch. Your previous disc/BIOS picks were cleared from settings.",
                          title_of(m));
        else if (bios)
            std::snprintf(text, sizeof text,
                          "This build is already ready. Confirm a BIOS image and a playable %s "
                          "below — previous picks were cleared from settings.",
                          noun_of(m));
        else
            std::snprintf(text, sizeof text,
                          "This build is already ready. Confirm a playable %s below — the previous "
                          "pick was cleared from settings.",
                          noun_of(m));
    } else {
        std::snprintf(head, sizeof head, "Setup required");
        // Each format that can be chosen here takes exactly two strings, the title and then the
        // noun, because one shared snprintf call fills them all. A new variant has to keep that
        // count and order. With neither value set, kind 1 with a BIOS gives "this game needs a ROM
        // to launch."
        const char* format =
            "%s needs a playable %s before you can launch. Pick your file below (you must legally "
            "own this dump).";
        if (kind == 1 && bios)
            format = "%s needs a %s to launch. You must legally own the dumps.";
        else if (kind == 2 && bios)
            format = "%s needs a Game Boy Advance BIOS dump and a playable %s before you can "
                     "launch. Pick both below (you must legally own these dumps).";
        else if (kind == 3)
            format = "%s needs a playable Super Nintendo %s before you can launch. Pick your file "
                     "below (you must legally own this dump).";
        else if (bios)
            format = "%s needs a BIOS image and a playable %s before you can launch. Pick both "
                     "below (you must legally own these dumps).";
        std::snprintf(text, sizeof text, format, title_of(m), noun_of(m));
    }
    ImGui::TextColored(lumo_ui_colour(t, kLumoColAccent), "%s", head);
    page_wrapped(t, kLumoColDimText, text);
    space(10);
}

void bios_step(LumoModel* m, const LumoTheme* t, int kind) {
    static const char* const kStep[3] = {"1. BIOS", "1. PlayStation BIOS (optional)",
                                         "1. GBA BIOS (required)"};
    static const char* const kHint[3] = {
        "Browse for a BIOS image required by this console.",
        "Optional — OpenBIOS is used unless you browse for a retail dump (exactly 512 KB).",
        "Browse for your gba_bios.bin dump (16 KB, SHA-1 300c20df… — dumped from a Game Boy "
        "Advance). Setup packages do not ship a redistributable GBA BIOS."};
    static const char* const kNone[3] = {"(none selected)", "OpenBIOS", "(none selected)"};
    static const char* const kTitle[3] = {"Select BIOS file",
                                          "Select PlayStation BIOS (SCPH1001.BIN)",
                                          "Select GBA BIOS (gba_bios.bin)"};
    // Narrows the console kind to a row of the four tables above: kinds 1 and 2 have their own
    // rows, while 0, 3 and anything else use the generic row 0. A new row must be added to all
    // four tables and to this mapping.
    const int k = kind == 1 ? 1 : kind == 2 ? 2 : 0;
    ImGui::TextUnformatted(kStep[k]);
    page_wrapped(t, kLumoColDimText, kHint[k]);
    if (choice_row(t, m->settings.bios_path, kNone[k], 300, m->bios_usable != 0,
                   "Browse BIOS##setup", ImVec2(120, 32)))
        lumo_pick_bios(m, kTitle[k]);
    if (kind == 1) {
        ImGui::SameLine();
        const bool set = m->settings.bios_path[0] != '\0';
        if (page_button("Use OpenBIOS##setup", ImVec2(128, 32), set)) lumo_bios_select(m, "");
        // ImGui reports a disabled item as not hovered unless this flag is given. Without it, the
        // "already selected" text could not appear, since that is exactly when the button is
        // disabled.
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
            ImGui::SetTooltip("%s", set ? "Switch to bundled OpenBIOS (no rebuild)."
                                        : "OpenBIOS is already selected.");
    }
    // The message takes the warning colour for either of two reasons, an explicit warning or a
    // BIOS that still needs preparing; otherwise it is a dim note.
    if (m->bios_message[0])
        page_wrapped(t, m->bios_warning || m->bios_needs_prepare ? kLumoColWarning : kLumoColDimText,
                     m->bios_message);
    space(12);
}

// With two or more discs the whole step is handed to the disc table and returns early, so the
// single-file row, its verdicts and the track image hint below apply only to games with one disc
// or none counted. The number is passed in because a BIOS step may come before this one.
void game_step(LumoModel* m, const LumoTheme* t, int kind, const char* number) {
    const int discs = lumo_disc_count(m);
    if (discs >= 2) {
        ImGui::Text("%s. Disc images (%d)", number, discs);
        static const char* const kPatterns[] = {"*.cue", "*.bin", "*.img", "*.iso", "*.car", "*.chd"};
        // The 6 is the length of kPatterns and has to change along with it.
        lumo_page_setup_discs(
            m, t, kPatterns, 6, "Disc image (.cue .bin .img .iso .car .chd)",
            "Accepted dumps: a .cue sheet with its .bin tracks, a .chd compressed dump, or an "
            "official re-release image (.car).\n\nA single-track .bin or .iso cannot be converted "
            "to multitrack; use Redump-style dumps, or make one from your original disc with the "
            "redumper tool.\n\nAlways point Generate at the .cue when one exists.");
        return;
    }
    ImGui::Text("%s. %s image", number, noun_of(m));
    if (kind == 1) {
        page_wrapped(t, kLumoColDimText,
                     "Accepted dumps: a .cue sheet with its .bin tracks, a .chd compressed dump, or "
                     "an official re-release image (.car). The number of tracks this project "
                     "requires matters, and multitrack discs are usually Redump-formatted dumps: "
                     "make one from your original disc with the redumper tool. A single-track .bin "
                     "or .iso cannot be converted to multitrack.");
        link(t, "Open redumper", ORRIN_REDUMPER_URL);
    } else {
        page_wrapped(t, kLumoColDimText,
                     kind == 2   ? "Select your verified Game Boy Advance ROM (.gba)."
                     : kind == 3 ? "Select your Super Nintendo ROM (.sfc / .smc)."
                                 : "Select your game ROM file.");
    }
    // A size text of "--" is treated as the sign of an unreadable file. generate_step makes the
    // same comparison before it enables its button, so the two must stay in step.
    const bool unreadable = std::strcmp(m->game_size_text, "--") == 0;
    bool ok = m->game_selected && !unreadable;
    // For disc media a readable file is not enough: verdicts 0 and 3 turn the mark back to
    // "Needed". A readable image with verdict 1 shows "OK", and the same image with verdict 3 does
    // not. Other media skip this test.
    if (ok && lumo_disc_media(m) && (m->disc_verdict == 0 || m->disc_verdict == 3)) ok = false;
    char button[48];
    std::snprintf(button, sizeof button, "Browse %s##setup", noun_of(m));
    // The path is passed only while a game counts as selected, so a leftover game_path without a
    // selection is shown as "(none selected)".
    if (choice_row(t, m->game_selected ? m->game_path : "", "(none selected)", 360, ok, button,
                   ImVec2(128, 32))) {
        char title[96];
        std::snprintf(title, sizeof title, kind == 1 ? "Select %s (.cue/.bin/.car/.chd)" : "Select %s",
                      noun_of(m));
        const PageGamePatterns p = page_game_patterns(m);
        lumo_pick_game_file(m, title, p.patterns, p.count, p.description, true);
    }
    if (lumo_disc_media(m)) lumo_page_disc_verdicts(m, t, ImGui::GetContentRegionAvail().x);
    if (kind == 1 && m->game_selected) {
        // The last dot may belong to a folder: "/a.b/game" yields ".b/game", which equals neither
        // extension, so no hint appears. A path without a dot gives null and is skipped.
        const char* dot = std::strrchr(m->game_path, '.');
        if (dot && (text_equal_nocase(dot, ".bin") || text_equal_nocase(dot, ".img"))) {
            char text[220];
            std::snprintf(text, sizeof text,
                          "You picked a track image (%s). Prefer the matching .cue in the same "
                          "folder so multitrack discs are handled correctly.",
                          dot);
            page_wrapped(t, kLumoColWarning, text);
        }
    }
}

// The generate step; true when it started a job.
bool generate_step(LumoModel* m, const LumoTheme* t, int kind) {
    const bool bios = m->host.needs_bios != 0;
    space(12);
    char title[128];
    // The step number is 3 after a BIOS and a game step, or 2 after the game step alone, matching
    // the numbers that selection_page hands out.
    if (page_filled(m->host.rebuild_title))
        std::snprintf(title, sizeof title, "%s. %s", bios ? "3" : "2", m->host.rebuild_title);
    else
        std::snprintf(title, sizeof title, "%s. %s", bios ? "3" : "2",
                      kind == 1 ? "Generate from disc" : "Convert raw dump (optional)");
    ImGui::TextUnformatted(title);
    page_wrapped(t, kLumoColDimText,
                 page_filled(m->host.rebuild_help) ? m->host.rebuild_help
                 : kind == 1
                     ? "Uses the selected disc image (.cue + track .bin files, or a single-file "
                       ".bin/.car) with the local SDK, then verifies digests against the game "
                       "identity. Always point Generate at the .cue when one exists."
                     : "If your disc image is a raw dump that this game cannot boot directly, "
                       "convert it here. Output is written next to the game.");
    // The first match wins: the host's own label, then the rebuild wording when a rebuild is
    // chained and its hook exists, then a default chosen by console kind.
    const char* label = page_filled(m->host.rebuild_label) ? m->host.rebuild_label
                        : m->host.chain_rebuild && m->host.rebuild_hook ? "Generate & rebuild…"
                        : kind == 1                                     ? "Prepare disc…"
                                                                        : "Convert raw dump…";
    // There are two ways to start the job. With wizard_generate set, the button uses the game
    // already picked above and stays disabled until that file is readable; otherwise the button is
    // always enabled and opens its own picker, whose answer starts the job.
    if (m->host.wizard_generate) {
        const bool ready = m->game_selected && m->game_path[0] &&
                           std::strcmp(m->game_size_text, "--") != 0;
        if (page_button(label, ImVec2(240, 32), ready)) {
            char path[512];
            // The job start receives the model as well, so it is given a separate copy of the path
            // and not a pointer into the field it could rewrite.
            text_copy_utf8(path, sizeof path, m->game_path);
            lumo_job_start_prepare(m, path);
        }
        if (!ready) {
            char tip[96];
            std::snprintf(tip, sizeof tip, "Select a verified %s first", noun_of(m));
            page_disabled_tip(tip);
        }
    } else if (ImGui::Button(label, ImVec2(240, 32))) {
        LumoPickRequest request;
        if (kind == 1) {
            request.title = "Select disc (.cue/.bin/.car)";
            request.patterns = {"*.cue", "*.bin", "*.car"};
            request.description = "PlayStation disc (.cue/.bin/.car)";
        } else {
            request.title = "Select raw disc dump to convert";
            request.patterns = {"*.cue", "*.iso", "*.bin", "*.img", "*.car", "*.chd", "*.*"};
            request.description = "Disc dump";
        }
        request.embedded = true;
        // Here the choice of a file is itself the start signal; a cancelled pick arrives as null
        // and starts nothing.
        request.on_done = [m](const char* path) {
            if (path) lumo_job_start_prepare(m, path);
        };
        lumo_ui_pick(m, std::move(request));
    }
    // The page is drawn only while no job is busy, so a set flag here means that one began during
    // this frame. A job begun later from the picker callback is noticed by the entry point on its
    // next call.
    return m->job_busy != 0;
}

// Why the confirm button is disabled: the first reason that applies.
const char* confirm_refusal(const LumoModel* m, char* buffer, size_t size) {
    // The order decides what the user is told when several things are missing: game file, running
    // job, BIOS, then disc layout. Only this first reason is written to the caller's buffer, the
    // others being literals, so the result must not be used after the buffer is gone. Null means
    // that none of these reasons applies.
    if (!m->game_selected || !m->game_path[0]) {
        std::snprintf(buffer, size, "Select a %s first", noun_of(m));
        return buffer;
    }
    if (m->job_busy) return "Wait for the current job to finish";
    if (m->host.needs_bios) {
        if (m->bios_needs_prepare)
            return lumo_bios_prepare_available(m)
                       ? "Prepare this BIOS first, or switch to OpenBIOS"
                       : "Generate & rebuild with this BIOS first, or switch to OpenBIOS";
        if (!m->bios_usable) return "BIOS check required";
    }
    // The track layout counts as a reason only for disc media in a game that offers netplay.
    if (lumo_disc_media(m) && m->host.netplay_available && !m->disc_netplay_ok)
        return "Disc mount / track layout not accepted";
    return nullptr;
}

// Draws heading, BIOS, game, generate, messages and the button row in that order. The messages
// come after the steps, so text that a step writes to the model is already visible in the same
// frame. Returns true after a commit or once a job is busy.
bool selection_page(LumoModel* m, const LumoTheme* t) {
    const int kind = lumo_console_kind(m->host.system_name);
    const bool generated = lumo_generate_available(m);
    const bool prepare = lumo_bios_needs_prepare(m);
    // The generate step is drawn only when the normal generate path is unavailable and the host
    // supplies at least one of the two hooks.
    const bool convert = !generated && (m->host.prepare_hook || m->host.generate_hook);
    heading(m, t, kind, generated, prepare);
    if (m->host.needs_bios) bios_step(m, t, kind);
    game_step(m, t, kind, m->host.needs_bios ? "2" : "1");
    bool close = false;
    if (convert) close = generate_step(m, t, kind);
    status_lines(m, t);
    space(14);
    bool first = true;
    // Which buttons exist depends on the host, so the row cannot know in advance which comes
    // first. The first call does nothing and later ones place the button beside the previous one;
    // a SameLine before the first button would pull it up next to the spacer above.
    auto same_line = [&first] {
        if (!first) ImGui::SameLine();
        first = false;
    };
    if (m->host.toolchain_offered) {
        same_line();
        if (ImGui::Button("Back", ImVec2(100, 34))) {
            // A zero step makes the entry point choose the toolchain page again on its next draw.
            // Clearing the keep choice lets an update be offered once more, and emptying both
            // messages stops them from reappearing on the other page.
            m->wizard_toolchain_step = 0;
            m->toolchain_keep_current = 0;
            m->job_text[0] = m->job_status[0] = '\0';
        }
    }
    // The ordinary confirm path is used unless a BIOS needs preparing and no generate step was
    // drawn; in that case the row offers the rebuild or a return to OpenBIOS.
    if (!prepare || convert) {
        if (m->host.setup_mode) {
            // Setup mode has no confirm button: the selection is committed in the first frame in
            // which it is acceptable. The test on close prevents a commit in the frame in which
            // generate_step has just started a job, and a pending rebuild exit also holds it back.
            if (!close && lumo_can_confirm_selection(m) && m->exit_request != kLumoExitRebuild) {
                lumo_commit_selection(m);
                close = true;
            }
        } else {
            char label[64];
            if (!generated)
                std::snprintf(label, sizeof label, "Continue to launcher");
            else if (m->host.needs_bios)
                std::snprintf(label, sizeof label, "Confirm BIOS and %s", noun_of(m));
            else
                std::snprintf(label, sizeof label, "Confirm %s", noun_of(m));
            const bool can = lumo_can_confirm_selection(m);
            same_line();
            if (page_button(label, ImVec2(220, 34), can)) {
                lumo_commit_selection(m);
                close = true;
            }
            // Declared outside the branch that fills it because confirm_refusal may return a
            // pointer into this array.
            char reason[96];
            if (!can) {
                const char* why = confirm_refusal(m, reason, sizeof reason);
                if (why) page_disabled_tip(why);
            }
        }
    } else {
        // Null means that generation may start; otherwise the same string both disables the button
        // and explains why.
        const char* blocked = lumo_generate_blocked_reason(m);
        same_line();
        if (page_button(lumo_bios_prepare_available(m) ? lumo_bios_button_label(m)
                                                       : "Generate & rebuild",
                        ImVec2(220, 34), blocked == nullptr)) {
            lumo_generate_start(m);
            close = m->job_busy != 0;
        }
        if (blocked) page_disabled_tip(blocked);
        ImGui::SameLine();
        if (ImGui::Button("Use OpenBIOS", ImVec2(130, 34))) lumo_bios_select(m, "");
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("Play now with the bundled OpenBIOS (no rebuild).");
    }
    same_line();
    quit_button(m);
    return close;
}

// The status line in exactly two text lines: a longer one is cut at a character start and
// ends in "…".
void two_line_status(const LumoTheme* t, const char* status, bool warning) {
    const float wrap = ImGui::GetContentRegionAvail().x;
    // Height of two text lines plus one pixel of slack for rounding. At font size 16 the limit is
    // 33: two lines measure 32 and fit, three measure 48 and do not.
    const float area = 2.0f * ImGui::GetFontSize() + 1.0f;
    const size_t length = std::strlen(status);
    auto fits = [&](const char* text, size_t bytes) {
        return ImGui::CalcTextSize(text, text + bytes, false, wrap).y <= area;
    };
    char shown[260];
    if (fits(status, length)) {
        text_copy_utf8(shown, sizeof shown, status);
    } else {
        auto inside = [status](size_t at) {
            // UTF-8 continuation bytes have the form 10xxxxxx. In "…" (E2 80 A6) the last two
            // bytes match, so a cut is allowed before E2 but not before 80 or A6. The terminator
            // does not match, so the full length counts as a valid cut.
            return (static_cast<unsigned char>(status[at]) & 0xC0) == 0x80;
        };
        // Binary search for the longest prefix that fits together with the ellipsis. low stays on
        // a character start and is the best length so far, while high is the largest length still
        // possible. If nothing fits, low remains 0 and only the ellipsis is shown.
        size_t low = 0, high = length;
        while (low < high) {
            // Rounding up keeps the search moving: with low 4 and high 5, rounding down would give
            // 4 again and setting low to it would loop forever.
            size_t mid = (low + high + 1) / 2;
            while (mid > low && inside(mid))
                --mid;
            if (mid == low) { // no character starts in (low, middle]: try the next one up
                mid = (low + high + 1) / 2;
                while (mid <= high && inside(mid))
                    ++mid;
                // Example: low is 4, high is 6 and a three-byte character starts at 4. The
                // midpoint 5 walks back to 4, then forward over 5 and 6 to 7, which is beyond
                // high, so no longer cut exists and 4 is the answer.
                if (mid > high) break;
            }
            char candidate[260];
            // The ellipsis is measured with the text, since adding it afterwards could push the
            // result onto a third line.
            std::snprintf(candidate, sizeof candidate, "%.*s…", static_cast<int>(mid), status);
            if (fits(candidate, std::strlen(candidate)))
                low = mid;
            else
                high = mid - 1;
        }
        std::snprintf(shown, sizeof shown, "%.*s…", static_cast<int>(low), status);
    }
    const ImVec2 top = ImGui::GetCursorPos();
    page_wrapped(t, warning ? kLumoColWarning : kLumoColAccent, shown);
    // The cursor moves down by the full two-line height whatever was drawn, so the progress bar
    // below does not jump when a status changes between one line and two. The empty item that
    // follows makes ImGui include the moved cursor in the window's size.
    ImGui::SetCursorPos(ImVec2(top.x, top.y + area));
    ImGui::Dummy(ImVec2(0, 0));
}
} // namespace

// Maps a free-form system name to the kind used for texts and file patterns: 1 PlayStation, 2 Game
// Boy Advance, 3 Super Nintendo, and 0 for null, empty or unrecognised names. Matching is by
// substring and the first hit wins, so "Sony PlayStation" gives 1 and "SNES" gives 3.
int lumo_console_kind(const char* name) {
    if (!name || !name[0]) return 0;
    if (contains_nocase(name, "PLAYSTATION") || contains_nocase(name, "PSX") ||
        contains_nocase(name, "PS1"))
        return 1;
    if (contains_nocase(name, "GAME BOY ADVANCE") || contains_nocase(name, "GBA")) return 2;
    if (contains_nocase(name, "SUPER NINTENDO") || contains_nocase(name, "SNES")) return 3;
    return 0;
}

void lumo_page_working_overlay(LumoModel* m, const LumoTheme* t) {
    if (!m || !t) return;
    constexpr const char* kOverlay = "Setup progress";
    ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(480, 0));
    // The popup is opened only for a busy job and only if it is not open already. Without an open
    // popup, BeginPopupModal returns false and the function leaves without calling EndPopup, as
    // ImGui requires.
    if (m->job_busy && !ImGui::IsPopupOpen(kOverlay)) ImGui::OpenPopup(kOverlay);
    if (!ImGui::BeginPopupModal(kOverlay, nullptr,
                                ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                    ImGuiWindowFlags_NoCollapse |
                                    ImGuiWindowFlags_AlwaysAutoResize))
        return;
    const char* head = m->job_title[0]                     ? m->job_title
                       : page_filled(m->host.rebuild_label) ? m->host.rebuild_label
                                                            : "Setup";
    ImGui::TextColored(lumo_ui_colour(t, kLumoColAccent), "%s", head);
    char text[220];
    std::snprintf(text, sizeof text, "Please wait — %s is working. Do not close this window.",
                  title_of(m));
    page_wrapped(t, kLumoColDimText, text);
    space(14);
    const char* status = m->job_text[0] ? m->job_text : "Working…";
    // The colour is derived from the wording of the status, and these comparisons are
    // case-sensitive. Rewording a job message can therefore change how it is shown.
    const bool warning = std::strncmp(status, "WARNING", 7) == 0 ||
                         std::strstr(status, "Do not close") || std::strstr(status, "DO NOT");
    two_line_status(t, status, warning);
    space(8);
    // A negative progress means that no fraction is known, so the spinner phase moves the bar
    // instead. The width of -FLT_MIN stretches it to the right edge, and the empty overlay text
    // suppresses ImGui's percentage.
    ImGui::ProgressBar(m->job_progress >= 0.0f ? m->job_progress : m->spinner_phase,
                       ImVec2(-FLT_MIN, 14), "");
    if (m->job_status[0]) {
        space(8);
        page_wrapped(t, kLumoColWarning, m->job_status);
    }
    // This must stay between the begin and end calls, because it acts on the popup being drawn at
    // that moment.
    if (!m->job_busy) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

// The patterns, the description and the help text may each be null and are then left out. Results
// go straight into the model: a pick sets one disc's path, and the search button reports through
// job_text.
void lumo_page_setup_discs(LumoModel* m, const LumoTheme* t, const char* const* patterns,
                           int pattern_count, const char* description, const char* help) {
    if (!m || !t) return;
    const int n = lumo_disc_count(m);
    // Each disc file is opened once a frame: the count and the rows share the answers.
    std::vector<bool> present(static_cast<size_t>(n));
    int found = 0;
    for (int i = 0; i < n; ++i)
        found += (present[static_cast<size_t>(i)] = lumo_disc_present(m, i)) ? 1 : 0;
    ImGui::TextColored(lumo_ui_colour(t, found >= n ? kLumoColSuccess : kLumoColWarning),
                       "%d of %d located", found, n);
    ImGui::SameLine();
    ImGui::TextColored(lumo_ui_colour(t, kLumoColDimText), "- all discs are required.");
    ImGui::SameLine();
    ImGui::TextColored(lumo_ui_colour(t, kLumoColDimText), "(?)");
    if (ImGui::IsItemHovered() && help) lumo_ui_wrapped_tooltip(help, 32.0f * ImGui::GetFontSize());
    const ImGuiStyle& style = ImGui::GetStyle();
    // Tall enough for one framed row per disc plus the padding at top and bottom, which is why the
    // child window can do without a scrollbar.
    const float height = n * ImGui::GetFrameHeightWithSpacing() + 2.0f * style.WindowPadding.y;
    if (ImGui::BeginChild("##setup_discs", ImVec2(0, height), true,
                          ImGuiWindowFlags_NoScrollbar)) {
        for (int i = 0; i < n; ++i) {
            // Each row has a button labelled "Browse"; the row index in the ID stack keeps their
            // IDs apart, so a click reaches the right disc.
            ImGui::PushID(i);
            ImGui::AlignTextToFramePadding();
            ImGui::TextColored(lumo_ui_colour(t, kLumoColText), "%s", lumo_disc_label(m, i));
            ImGui::SameLine(72);
            // Reserves 100 pixels on the right: 88 for the Browse button, which is placed 88 from
            // the content edge, and 12 as a gap.
            const float room = ImGui::GetContentRegionAvail().x - 100;
            char shown[512];
            const char* name = lumo_disc_file_name(m, i);
            // A row shows one of three things: the shortened path of a located disc with the full
            // path as its tooltip, the expected file name dimmed, or a note that nothing is
            // selected.
            if (present[static_cast<size_t>(i)]) {
                lumo_ui_ellipsize_left(lumo_disc_path(m, i), room, shown, sizeof shown);
                ImGui::TextColored(lumo_ui_colour(t, kLumoColText), "%s", shown);
                if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", lumo_disc_path(m, i));
            } else if (page_filled(name)) {
                lumo_ui_ellipsize_left(name, room, shown, sizeof shown);
                ImGui::TextColored(lumo_ui_colour(t, kLumoColDimText), "%s", shown);
                if (ImGui::IsItemHovered()) ImGui::SetTooltip("Look for a file named:\n%s", name);
            } else {
                ImGui::TextColored(lumo_ui_colour(t, kLumoColDimText), "(not selected)");
            }
            ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 88);
            if (ImGui::Button("Browse", ImVec2(88, 0))) {
                LumoPickRequest request;
                char title[96];
                std::snprintf(title, sizeof title, "Select %s (.cue/.bin/.car/.chd)",
                              lumo_disc_label(m, i));
                request.title = title;
                for (int p = 0; patterns && p < pattern_count; ++p)
                    if (patterns[p]) request.patterns.emplace_back(patterns[p]);
                if (description) request.description = description;
                request.embedded = true;
                // The index is captured by value because the loop has moved on by the time the
                // picker answers.
                request.on_done = [m, i](const char* path) {
                    if (path) lumo_disc_set_path(m, i, path);
                };
                lumo_ui_pick(m, std::move(request));
            }
            ImGui::PopID();
        }
    }
    // EndChild is called whatever BeginChild returned, unlike EndPopup, which is called only after
    // a successful begin.
    ImGui::EndChild();
    // The search needs one located disc to start from and at least one still missing. With four
    // discs it is enabled at 1 to 3 found and disabled at 0 and at 4; only the 0 case gets an
    // explanation.
    const bool can_find = found > 0 && found < n;
    if (page_button("Find other discs", ImVec2(150, 28), can_find)) {
        const int more = lumo_discs_find_others(m);
        if (more > 0)
            std::snprintf(m->job_text, sizeof m->job_text, "Located %d more disc image(s).", more);
        else
            std::snprintf(m->job_text, sizeof m->job_text,
                          "No sibling disc images found next to the one you picked -- browse for "
                          "them.");
    }
    if (found == 0) page_disabled_tip("Pick one disc first, then this looks for the rest.");
}

void lumo_page_setup_wizard(LumoModel* m, const LumoTheme* t) {
    if (!m) return;
    if (!m->job_busy && !(m->host.pipeline_offered && m->wizard_open)) return;
    // The job is polled even when nothing can be drawn, so that it always comes to an end.
    lumo_job_poll(m);
    if (!t) return;
    // Tested again because the poll above may have just finished the job.
    if (m->job_busy) {
        lumo_page_working_overlay(m, t);
        return;
    }
    // The first check also lets a busy job through when the wizard is closed. If that job ended in
    // the poll, this second test keeps the wizard from opening uninvited.
    if (!m->host.pipeline_offered || !m->wizard_open) return;
    // Read once before any drawing, so the window width and the content chosen below agree even if
    // a click changes the picker's state during this frame.
    const bool embedded = lumo_picker_builtin().open && lumo_picker_builtin().embedded;
    ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(embedded ? 720.0f : 640.0f, 0.0f));
    // The height is left to the content but capped at 92 percent of the viewport: 920 pixels in a
    // viewport 1000 high.
    ImGui::SetNextWindowSizeConstraints(ImVec2(520, 0), ImVec2(FLT_MAX, 0.92f * viewport->Size.y));
    // The popup is reopened whenever it is found closed at this point. Closing it therefore lasts
    // only while a job is busy or once the wizard is no longer marked open in the model.
    if (!ImGui::IsPopupOpen(kPopup)) ImGui::OpenPopup(kPopup);
    if (ImGui::BeginPopupModal(kPopup, nullptr,
                               ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize)) {
        if (embedded) {
            lumo_picker_builtin_draw(m, t, true);
        } else {
            ImGui::PushTextWrapPos(0.0f);
            // The toolchain page comes first when the host offers one, and stays until the step
            // flag in the model becomes non-zero.
            const bool close = m->host.toolchain_offered && !m->wizard_toolchain_step
                                   ? toolchain_page(m, t)
                                   : selection_page(m, t);
            ImGui::PopTextWrapPos();
            if (close) ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
}
