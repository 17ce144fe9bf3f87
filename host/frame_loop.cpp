/*
 * Runs the guest frame by frame against the host clock and presents its picture, either with the
 * frame or on a schedule of its own. host_frame_loop prepares a LoopState, repeats iterate until
 * it returns false, then writes the totals. An iteration goes through events, pause, pacing, modal
 * screens, script, guest frame, picture and presentation; many return early with true, which
 * starts over without a guest frame. Requests arrive through the g_loop flags, and a changed state
 * epoch makes the loop drop history that belongs to the old machine state. Stage times gather in
 * g_profile and feed both the profile and the heartbeat lines.
 */
#include "host/frame_loop.h"

#include "chips/ppu.h"
#include "chips/ppu_mode7_capture.h"
#include "chips/sdsp.h"
#include "host/audio_output.h"
#include "host/config.h"
#include "host/desktop_main.h"
#include "host/frame_pacer.h"
#include "host/input.h"
#include "host/launcher_bridge.h"
#include "host/machine_lock.h"
#include "host/modal.h"
#include "host/output_gl.h"
#include "host/overlay_selftest.h"
#include "host/picture_geometry.h"
#include "host/present.h"
#include "host/script.h"
#include "host/title_descriptor.h"
#include "platform/sdl3_compat.h"
#include "runtime/apu_sync.h"
#include "runtime/cpu_state.h"
#include "runtime/frame.h"
#include "runtime/state_file.h"
#include "services/cmdline.h"
#include "services/crash_report.h"
#include "services/hashes.h"
#include "services/keybinds.h"
#include "services/osd.h"
#include "services/rewind.h"
#include "services/runahead.h"
#include "services/slot_menu.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

HostLoopFlags g_loop = {.paused = false,
                        .turbo = false,
                        .netplay = false,
                        .reanchor = false,
                        .request_save_menu = false,
                        .request_rewind = false,
                        .request_launcher = false,
                        .request_back_to_menu = false,
                        .browser_open = false,
                        .suppress = 0};
u32 g_host_frame_counter = 0;

namespace {
constexpr const char* kStageNames[kStageCount] = {"guest",     "raster-capture", "surface-acquire",
                                                  "compose",   "upload-present", "state-trace",
                                                  "game-hook", "event-pump",     "deadline-wait"};
// Ten minutes at 60 rows a second; later rows are dropped, so the vector never reallocates during
// play.
constexpr int kTimingRows = 36000;

struct StageStats {
    double total, longest;
    u32 count, longest_frame;
};

struct TimingRow {
    u32 frame;
    double present_time;
    double guest_periods;
    double stage[kStageCount];
};

// What the stage timing and the timing rows keep across the loop.
struct Profile {
    // enabled means profiling was asked for; open means the start frame has been reached and the
    // statistics are collecting.
    bool enabled, open;
    u32 start_frame;
    double start_time;
    u32 open_presents;
    // Seconds per stage since the loop was set up. They run even without profiling, because the
    // heartbeat takes its averages from them.
    double totals[kStageCount];
    StageStats stats[kStageCount];
    std::vector<TimingRow> rows;
    double row_totals[kStageCount];
    u32 current_frame;
};
Profile g_profile;

// What one heartbeat line needs: the gaps seen since the last line, and the counter, time and
// stage totals at that line.
struct Heartbeat {
    bool started;
    double last_call, paused, longest_gap;
    u32 late;
    u32 logged_counter;
    double logged_time;
    double logged_totals[kStageCount];
    char video_line[176];
};
Heartbeat g_beat;
u64 g_seen_epoch = 0; // the runtime's state epoch the loop last saw

struct LoopState {
    // Guest frames completed. It rises after the frame has run, so code ahead of that point uses
    // counter + 1 for the frame being prepared.
    u32 counter;
    u64 presents;
    bool running;
    const char* reason;
    bool last_paused;
    double present_rate;
    double next_rate_check;
    double start_time, start_cpu;
    // 0 means no limit.
    u32 run_limit;
    std::FILE* trace;
    u32 trace_start;
    FramePacer pacer;
    bool back_to_menu;
    long volume_demo;
    bool volume_demo_done;
    bool skip_presentation;
};

double guest_rate() { return g_host.guest_hz > 0 ? g_host.guest_hz : kDefaultGuestRate; }

// The title presents at a rate of its own, apart from the guest frames, when its hook answers a
// display rate of 0 with a positive number.
bool decoupled_title() { return g_title && g_title->present_rate && g_title->present_rate(0) > 0; }

// The machine's snapshot written whole as saves/menu_resume.sav (absolute path).
bool keep_menu_moment() {
    char path[kHostPathCapacity];
    return path_make_absolute("saves/menu_resume.sav", path, sizeof path) &&
           host_write_resume_state(path) != 0;
}

void set_audio_paused(bool paused) {
    if (paused)
        sdl3_pause_audio_device(g_host.audio_device);
    else
        sdl3_resume_audio_device(g_host.audio_device);
}

void present(LoopState& s, double now) {
    // An exact comparison is enough here: without a title rate, present_rate is a copy of the
    // guest rate. Equal rates present at 1.0, others at the pacer's value for this moment.
    const bool fractional = s.present_rate != s.pacer.guest_rate;
    host_present_frame(fractional ? pacer_alpha(&s.pacer, now) : 1.0);
    ++s.presents;
    if (g_profile.open) ++g_profile.open_presents;
    pacer_presented(&s.pacer, now);
}

void handle_event(LoopState& s, const SdlEvent& e) {
    if (host_handle_device_event(e)) return;
    switch (e.type) {
    case kSdlEventQuit:
        s.running = false;
        s.reason = "SDL_QUIT event";
        break;
    case kSdlEventKeyDown: host_key_down(e.key, e.mod, true); break;
    case kSdlEventKeyUp:
        if (const u16 command = config_key_lookup(e.key, e.mod)) host_command(command, false);
        break;
    case kSdlEventMouseButtonDown:
        if (e.button == 1 && e.clicks == 2 &&
            (sdl3_mod_state() & (kSdlKmodLShift | kSdlKmodRShift)) &&
            !(sdl3_window_flags(g_window) & kSdlWindowFullscreen)) {
            // The state after the click, worked out before the flag flips: a window that has its
            // border now gets true and loses it.
            const bool borderless = (g_host.window_flags & kSdlWindowBorderless) == 0;
            g_host.window_flags ^= kSdlWindowBorderless;
            sdl3_set_window_bordered(g_window, !borderless);
        }
        break;
    case kSdlEventMouseWheel:
        if ((sdl3_mod_state() & (kSdlKmodLCtrl | kSdlKmodRCtrl)) && e.wheel_y != 0)
            host_window_step_scale(e.wheel_y > 0 ? 1 : -1);
        break;
    default: break;
    }
}

void read_keyboard_words() {
    const u8* keys = sdl3_keyboard_state();
    g_input.keyboard12 = 0;
    // Players 1 and 2 share one word of 12 bits each, so bit 0x010 of player 2 lands at 0x10000.
    // Later players have a word of their own. A player whose source is not 1 reads as no keys.
    for (int p = 0; p < kConfigPlayers; ++p) {
        const u16 bits = g_config.SourceP[p] == 1 ? keybinds_pad_bits(keys, p + 1) : 0;
        if (p < 2)
            g_input.keyboard12 |= static_cast<u32>(bits) << (12 * p);
        else
            g_input.keyboard[p - 2] = bits;
    }
}

int player_count() {
    // The title's count is held to 2 to 8 and then cut to the seats, never below 2: a title for 5
    // with 4 seats gives 4, and a title for 1 gives 2.
    int n = g_title ? g_title->max_players : 2;
    n = n < 2 ? 2 : n > 8 ? 8 : n;
    int seats = rt_seat_count();
    if (seats < 2) seats = 2;
    return n < seats ? n : seats;
}

// Writes a row with the frame number, the CRC-32 of work RAM and the CPU registers, so the first
// differing row of two traces shows where two runs part. It runs after the counter has risen, so
// the first frame is row 1.
void write_state_trace(LoopState& s) {
    const double start = host_seconds();
    if (s.trace && s.counter >= s.trace_start) {
        const CpuState& c = g_cpu;
        std::fprintf(s.trace, "%u,%08x,%04x,%04x,%04x,%04x,%04x,%02x,%02x,%02x\n", s.counter,
                     crc32_compute(g_ram, kWramSize), c.A, c.X, c.Y, c.S, c.D, c.DB, c.PB, c.P);
    }
    host_stage_time(kStageStateTrace, start);
}

// Steps 19 to 23: back to the menu, the in-game launcher, rewind and the save-state menu.
// False when the iteration ends here.
bool modal_steps(LoopState& s, u32 combined, u32 filtered) {
    const bool blocked = rewind_is_scrubbing() || slot_menu_is_open();
    // Evaluated on its own line so that the gesture sees the pad in every pass; inside the
    // conditions below, short-circuiting could skip it.
    const bool launcher_fired =
        host_gesture_fires(&g_launcher_gesture, combined, g_pad_slots[0].held);
    if (host_started_by_menu() &&
        (g_loop.request_back_to_menu || g_loop.request_launcher || launcher_fired) && !blocked) {
        g_loop.request_back_to_menu = false;
        // The run ends only once the moment is on disk. When the snapshot fails the game goes on,
        // and a launcher request that is still set can open the title's own launcher below.
        if (keep_menu_moment()) {
            s.back_to_menu = true;
            s.reason = "back to the menu (Ctrl+L)";
            s.running = false;
            return false;
        }
        breadcrumb_log("menu: could not keep this moment; staying in the game");
        g_loop.request_back_to_menu = false;
    }
    if (g_title && g_title->ingame_launcher && (g_loop.request_launcher || launcher_fired) &&
        !blocked) {
        g_loop.request_launcher = false;
        host_ingame_launcher(&s.running, &s.reason);
        return false;
    }
    // Both requests are cleared even when they cannot be served now. A request left set would fire
    // later by surprise and would also keep iterate out of its pause branch.
    const bool pending_rewind = g_loop.request_rewind;
    g_loop.request_launcher = false;
    g_loop.request_rewind = false;
    const bool rewind_fired = host_gesture_fires(&g_rewind_gesture, combined, g_pad_slots[0].held);
    if ((pending_rewind || rewind_fired) && !blocked && rewind_begin_scrub()) {
        host_rewind_modal(&s.running);
        return false;
    }
    // Buttons still held from an earlier menu are masked out, so they cannot open the browser
    // again.
    slot_menu_try_open(static_cast<u16>(filtered & ~g_loop.suppress & 0xFFF));
    if (g_loop.request_save_menu) {
        g_loop.request_save_menu = false;
        // A request from elsewhere is passed on as a pad word, through the same opening path as
        // the buttons.
        if (!slot_menu_is_open()) slot_menu_try_open(0x804);
    }
    if (!slot_menu_is_open()) return true;
    breadcrumb_log("save-state browser OPEN - guest frozen until it closes (pad B, or "
                   "Escape/Backspace on the keyboard)");
    g_loop.browser_open = true;
    // The guest stands still from here on, so its audio device is paused as well.
    sdl3_pause_audio_device(g_host.audio_device);
    u32 pumps = 0;
    // A small loop of its own replaces iterate while the browser is open: events, pad, picture,
    // then 8 ms of sleep, which is at most 125 passes a second.
    while (slot_menu_is_open() && s.running) {
        host_pump_modal_events(&s.running, slot_menu_on_key);
        // Quitting closes the browser too, so the clean-up below still runs before the main loop
        // ends.
        if (!s.running) slot_menu_close();
        host_selftest_pad_step(pumps);
        slot_menu_on_pad(static_cast<u16>(host_modal_held_bits() & 0xFFF), sdl3_ticks_ms());
        host_overlay_modal_present();
        g_host_clock.sleep_ms(8);
        ++pumps;
    }
    g_loop.browser_open = false;
    host_audio_reset();
    // Goes back to the game's own pause state: a game that was paused before the browser opened
    // stays silent.
    set_audio_paused(g_loop.paused);
    // Held when it opened or when it closed: kept from the guest until let go.
    g_loop.suppress |= combined | host_modal_held_bits();
    breadcrumb_log("save-state browser CLOSED after %u pumps - guest resuming", pumps);
    // Done whether or not a state was loaded: pacing has to start afresh after the time spent in
    // the browser.
    host_after_state_load();
    return false;
}

// One iteration; false when the loop ends.
bool iterate(LoopState& s) {
    g_profile.current_frame = s.counter + 1;
    // The window opens once, at the start frame, and stays open until the loop ends.
    if (g_profile.enabled && !g_profile.open && g_profile.current_frame >= g_profile.start_frame) {
        g_profile.open = true;
        g_profile.start_time = host_seconds();
    }
    // The machine state was replaced since the last look. Captured lines, queued audio and rewind
    // history describe the old state, so they are dropped. The epoch is read again at the end, so
    // this runs once per change.
    if (rt_state_epoch() != g_seen_epoch) {
        if (host_mode7_capture()) ppu_mode7_capture_drop(host_mode7_capture());
        host_audio_reset();
        rewind_shutdown();
        rewind_init();
        g_seen_epoch = rt_state_epoch();
    }
    crash_test_tick();

    const double events_start = host_seconds();
    SdlEvent event;
    while (sdl3_poll_event(&event))
        handle_event(s, event);
    // Leaves before another guest frame runs after a quit.
    if (!s.running) return false;
    host_selftest_pad_frame(s.counter + 1);
    // A negative setting turns this off; otherwise the volume drops by 5 once, when the given
    // frame is reached.
    if (s.volume_demo >= 0 && !s.volume_demo_done && s.counter + 1 >= s.volume_demo) {
        s.volume_demo_done = true;
        host_volume_set(g_config.Volume - 5);
    }
    host_stage_time(kStageEventPump, events_start);

    // set_up starts last_paused as true, so the first unpaused iteration counts as a change and
    // resumes the audio device.
    if (g_loop.paused != s.last_paused) {
        s.last_paused = g_loop.paused;
        if (g_host.audio_stream) set_audio_paused(g_loop.paused);
    }
    // Save menu, rewind and launcher requests get through the pause, as modal_steps has to serve
    // them.
    if (g_loop.paused && !g_loop.request_save_menu && !g_loop.request_rewind &&
        !g_loop.request_launcher) {
        // Restarting the schedule on every paused pass keeps the pause from turning into a backlog
        // of due frames.
        pacer_init(&s.pacer, host_seconds(), guest_rate(), s.present_rate);
        g_host_clock.sleep_ms(16);
        return true;
    }
    // Keys in bits 4 to 7 take precedence over the stick's bits for that pad; 0xF0000 is the same
    // group 12 bits higher, for player 2. The keyboard word is still the one from an earlier read.
    if (g_input.keyboard12 & 0xF0) g_pad_slots[0].stick = 0;
    if (g_input.keyboard12 & 0xF0000) g_pad_slots[1].stick = 0;
    const double first = host_seconds();
    double now = host_seconds();
    if (now - first > 0.05) g_loop.reanchor = true;

    const bool paced = !g_loop.turbo && !g_config.DisableFrameDelay;
    const bool decoupled = paced && decoupled_title();
    // Looked at four times a second, because the window can move to a display with another rate. A
    // new rate is due at once, so the old deadline does not delay it.
    if (now >= s.next_rate_check) {
        s.next_rate_check = now + 0.25;
        const double title_rate = host_title_refresh_hz(host_display_hz());
        const double rate = title_rate > 0 ? title_rate : guest_rate();
        if (rate != s.present_rate) {
            s.present_rate = rate;
            s.pacer.present_rate = rate;
            s.pacer.next_present = now;
        }
    }
    // Must come before the due test, which would otherwise judge this frame by a schedule from
    // before a state load or a modal screen.
    if (g_loop.reanchor) {
        pacer_init(&s.pacer, now, guest_rate(), s.present_rate);
        g_loop.reanchor = false;
    }
    // Not time for a guest frame yet. A decoupled title may present in between. After the sleep
    // the iteration starts over, so events are polled again before the frame runs.
    if (paced && !pacer_frame_due(&s.pacer, now)) {
        double wake = s.pacer.next_frame;
        if (decoupled) {
            if (pacer_present_due(&s.pacer, now)) present(s, now);
            wake = pacer_next_wake(&s.pacer);
        }
        host_sleep_until(wake);
        host_stage_time(kStageDeadlineWait, now);
        return true;
    }

    // Read after the wait rather than before it, so the guest gets the keys as they are just
    // before its frame.
    read_keyboard_words();
    host_selftest_load_point(s.counter + 1);
    const u32 combined = g_pad_slots[0].stick | g_input.keyboard12 | g_input.pad12;
    // Bits 0 to 11 are pad 1 and bits 12 to 23 pad 2; the slot menu filters pad 1 alone.
    const u32 filtered = (combined & ~0xFFFu) | slot_menu_filter_pad(combined & 0xFFF);
    // A button leaves the mask as soon as it is let go: with 0x003 suppressed and 0x001 still
    // held, 0x001 remains, and the next press of 0x002 reaches the guest.
    g_loop.suppress &= filtered;
    host_selftest_browser_point(s.counter + 1);
    host_selftest_launcher_point(s.counter + 1);
    // A modal screen used up this iteration; the loop goes on unless that screen ended the run.
    if (!modal_steps(s, combined, filtered)) return s.running;
    // A request let a paused game come this far, but no guest frame may run.
    if (g_loop.paused) return true;

    const u32 script_bits = host_script_step();
    // An ended script stops the loop before its word reaches the guest.
    if (host_script_ended()) {
        s.running = false;
        s.reason = host_script_timed_out() ? "script until timed out" : "script quit";
        return false;
    }
    // Script bits are added outside the suppress mask, so a menu that was closed by hand does not
    // swallow them.
    u32 word =
        script_bits | static_cast<u32>(g_pad_slots[1].stick) << 12 | (filtered & ~g_loop.suppress);
    const double guest_start = host_seconds();
    // Players 1 and 2 travel in word; the others are set one by one, and not at all during
    // netplay.
    if (!g_loop.netplay) {
        for (int p = 2; p < player_count(); ++p)
            rt_set_pad(static_cast<u32>(p),
                       static_cast<u16>(g_pad_slots[p].stick | g_input.pad[p - 2] |
                                        g_input.keyboard[p - 2] | g_input.command[p - 2]));
    }
    if (g_title && g_title->pre_frame) g_title->pre_frame();
    // Stays set through the guest frame and its picture, and is cleared again before the pacer is
    // updated.
    host_set_paced_frame(paced && g_host.audio_stream);
    u32 connected = host_script_connection_bits();
    for (int p = 0; p < 2; ++p)
        if (g_pad_slots[p].instance >= 0 || g_config.SourceP[p] == 1) connected |= 1u << p;
    // The connection bits of pads 1 and 2 go into bits 30 and 31, above both pads' buttons: pad 1
    // alone gives 0x40000000.
    word |= (connected & 3u) << 30;
    // When run-ahead takes the frame it has already run the guest and drawn through
    // host_runahead_frame_callback, so rt_run_frame and the drawing below are skipped. Turbo never
    // uses it.
    const bool ran_ahead = !g_loop.turbo && runahead_run_frame(word);
    if (!ran_ahead) rt_run_frame(word);
    host_apply_wram_pokes();
    osd_fps_tick();
    host_stage_time(kStageGuest, guest_start);

    ++s.counter;
    g_host_frame_counter = s.counter;
    if (g_title && g_title->frame_stats) {
        const double hook_start = host_seconds();
        const FrameStats stats{s.counter, hook_start - s.start_time, hook_start - guest_start,
                               static_cast<i32>(g_host.audio_stream ? rt_output_rate() : 0)};
        g_title->frame_stats(&stats);
        host_stage_time(kStageGameHook, hook_start);
    }
    if (s.counter == 1) breadcrumb_log("first frame simulated");
    // Turbo shows one frame in 16; the guest still runs them all.
    s.skip_presentation = g_loop.turbo && s.counter % 16 != 0;
    osd_set_turbo(g_loop.turbo);

    const double raster_start = host_seconds();
    if (!ran_ahead) host_render_picture(s.counter);
    if (g_ppu) {
        int width = 0, height = 0;
        host_picture_size(&width, &height);
        // Without widescreen the rows of the frame buffer are taken as 256 pixels apart.
        const int stride = g_title && g_title->widescreen ? width : 256;
        slot_menu_feed_frame(g_frame_pixels, stride, height);
        rewind_capture_thumb(g_frame_pixels, stride, height);
        rewind_capture_tick();
    }
    host_set_paced_frame(false);
    host_stage_time(kStageRasterCapture, raster_start);
    write_state_trace(s);

    now = host_seconds();
    if (paced) {
        const bool keep = g_title && g_title->keep_schedule && g_title->keep_schedule();
        pacer_frame_done(&s.pacer, now, keep, rt_frame_apu_ratio());
    } else {
        // Without pacing the schedule restarts at each frame, so leaving turbo continues from now.
        pacer_init(&s.pacer, now, guest_rate(), s.present_rate);
    }
    if (!s.skip_presentation) {
        // A decoupled title may have no presentation due on the last frame; the limit forces one
        // so that frame is still shown.
        const bool limit_reached = s.run_limit && s.counter >= s.run_limit;
        if (!decoupled || pacer_present_due(&s.pacer, now) || limit_reached) present(s, now);
    }
    host_heartbeat(s.counter, false);
    if (s.run_limit && s.counter >= s.run_limit) {
        s.running = false;
        s.reason = "RUN_FRAMES reached";
    }
    return s.running;
}

void set_up(LoopState& s) {
    s.running = true;
    s.reason = "loop ended";
    s.last_paused = true;
    s.volume_demo = host_env_long("VOLUME_DEMO", -1);
    if (const char* limit = host_env("RUN_FRAMES"))
        s.run_limit = static_cast<u32>(std::strtoul(limit, nullptr, 10));
    // A file that cannot be opened leaves the pointer null, which simply means no trace.
    if (const char* trace = host_env("STATE_TRACE")) s.trace = std::fopen(trace, "w");
    s.trace_start = static_cast<u32>(host_env_long("STATE_TRACE_START_FRAME", 1));
    g_profile = Profile{};
    // The reserved capacity doubles as the switch: host_timing_row_append does nothing while it is
    // 0.
    if (host_env("FRAME_TIMING")) g_profile.rows.reserve(kTimingRows);
    g_profile.enabled = host_env("FRAME_TIMING") || host_env_long("HOST_PROFILE", 0) != 0;
    const long start = host_env_long("HOST_PROFILE_START_FRAME", 0);
    // Zero and negative settings mean the first frame.
    g_profile.start_frame = start > 0 ? static_cast<u32>(start) : 1;
    s.start_time = host_seconds();
    s.start_cpu = host_cpu_seconds();
    const double title_rate = host_title_refresh_hz(host_display_hz());
    s.present_rate = title_rate > 0 ? title_rate : guest_rate();
    pacer_init(&s.pacer, s.start_time, guest_rate(), s.present_rate);
    rewind_init();
    if (host_env_long("OSD_FPS", 0) != 0 || g_config.DisplayPerfInTitle) osd_set_fps_visible(true);
    int mode = 0;
    // The environment switch wins over the text file; with neither, or with an unreadable number,
    // the mode is 0.
    if (host_env("AUDIO_INTERP")) {
        mode = static_cast<int>(host_env_long("AUDIO_INTERP", 0));
    } else if (std::FILE* f = std::fopen("audio_interpolation.txt", "r")) {
        if (host_read_int_file(f, "%d", &mode) != 1) mode = 0;
        std::fclose(f);
    }
    dsp_set_interpolation(mode);
    // Taken after the start-up work, so the first iteration does not mistake earlier state changes
    // for a new one and throw the rewind history away.
    g_seen_epoch = rt_state_epoch();
    slot_menu_set_capture(host_frame_capture);
    // The callback keeps a pointer into the LoopState, which lives on host_frame_loop's stack: it
    // must not be used after the loop returns.
    runahead_set_host(host_runahead_frame_callback, &s.counter);
    // Also clears the remembered settings text, so the next call logs the settings at least once
    // per loop.
    g_beat = Heartbeat{};
    host_log_video_settings();
    breadcrumb_log("entering main loop");
}

void write_timing_file() {
    const char* path = host_env("FRAME_TIMING");
    std::FILE* f = std::fopen(path, "w");
    if (!f) {
        breadcrumb_log("could not write frame timing file: %s", path);
    } else {
        // The last nine columns follow the order of the stage constants, because each row is
        // written by walking its stage array.
        std::fputs("frame,present_seconds,guest_periods,guest_ms,raster_ms,acquire_ms,compose_ms,"
                   "present_ms,trace_ms,hook_ms,events_ms,wait_ms\n",
                   f);
        for (const TimingRow& r : g_profile.rows) {
            std::fprintf(f, "%u,%.9f,%.6f", r.frame, r.present_time - g_profile.start_time,
                         r.guest_periods);
            for (double ms : r.stage)
                std::fprintf(f, ",%.6f", ms * 1000.0);
            std::fputc('\n', f);
        }
        std::fclose(f);
    }
    g_profile.rows = {};
}

void close_loop(LoopState& s) {
    // Both clocks are read first, so closing files and writing the report do not count towards the
    // run.
    const double end = host_seconds();
    const double end_cpu = host_cpu_seconds();
    if (s.trace) std::fclose(s.trace);
    s.trace = nullptr;
    if (host_env("FRAME_TIMING")) write_timing_file();
    host_heartbeat(s.counter, true);
    breadcrumb_log("exit: %s after %u frames", s.reason, s.counter);
    const double seconds = end - s.start_time;
    breadcrumb_log("video totals: simulations=%u presentations=%llu seconds=%.3f", s.counter,
                   static_cast<unsigned long long>(s.presents), seconds);
    // -1 marks a CPU time that could not be measured.
    const double cpu =
        s.start_cpu < 0 || end_cpu < 0 || end_cpu < s.start_cpu ? -1.0 : end_cpu - s.start_cpu;
    breadcrumb_log("frame service: implementation=%s seconds=%.9f fps=%.3f cpu_seconds=%.9f", "HLE",
                   seconds, seconds > 0 ? s.counter / seconds : 0.0, cpu);
    // Profiling was off, or the run ended before its start frame.
    if (!g_profile.open) return;
    breadcrumb_log("video profile window: first=%u last=%u seconds=%.6f presentations=%u",
                   g_profile.start_frame, s.counter, end - g_profile.start_time,
                   g_profile.open_presents);
    for (int i = 0; i < kStageCount; ++i) {
        const StageStats& st = g_profile.stats[i];
        breadcrumb_log("video profile: stage=%s count=%u total_ms=%.3f mean_ms=%.3f max_ms=%.3f "
                       "max_frame=%u",
                       kStageNames[i], st.count, st.total * 1000.0,
                       st.count ? st.total * 1000.0 / st.count : 0.0, st.longest * 1000.0,
                       st.longest_frame);
    }
}

const char* power_text() {
    switch (sdl3_power_state()) {
    case kSdlPowerOnBattery: return "battery";
    case kSdlPowerNoBattery:
    case kSdlPowerCharging:
    case kSdlPowerCharged: return "mains";
    default: return "unknown";
    }
}
} // namespace

HostLoopExit host_frame_loop() {
    LoopState s{};
    set_up(s);
    while (iterate(s)) {
    }
    close_loop(s);
    return s.back_to_menu ? kLoopBackToMenu : kLoopEnded;
}

int host_vsync_mode() {
    // Titles that present at their own rate and runs without frame delay must not be held up by
    // the display, so the setting is ignored for them. Otherwise 0 and 1 pass through and other
    // values become -1, adaptive sync.
    if ((g_title && g_title->present_rate && g_title->present_rate(0) > 0) ||
        g_config.DisableFrameDelay)
        return 0;
    return g_config.VSync == 0 ? 0 : g_config.VSync == 1 ? 1 : -1;
}

double host_display_hz() {
    const float hz = sdl3_window_display_hz(g_window);
    // An unknown display rate counts as 60 Hz.
    return hz > 0 ? hz : 60.0;
}

// 0 means the title has no wish, and the loop then presents at the guest rate.
double host_title_refresh_hz(double display_hz) {
    if (!g_title || !g_title->present_rate) return 0;
    const double rate = g_title->present_rate(display_hz);
    return rate > 0 ? rate : 0;
}

// For code that changed the machine state and has dealt with the consequences itself: the loop
// will not drop audio and rewind history for that change.
void host_loop_epoch_seen() { g_seen_epoch = rt_state_epoch(); }

// To be called after the machine state jumps: the title resets its own state, the last picture is
// not blended into the new one, and the pacer starts again from the present time.
void host_after_state_load() {
    if (g_title && g_title->reset) g_title->reset();
    host_frame_blend_forget();
    g_loop.reanchor = true;
}

void host_console_reset() {
    breadcrumb_log("console reset");
    rt_reset(1);
    host_after_state_load();
}

void host_request_screenshot() {
    static double last = -1;
    const double now = host_seconds();
    // At most one screenshot per half second; the starting value of -1 lets the first one through.
    if (last >= 0 && now - last < 0.5) return;
    last = now;
    if (g_config.OutputMethod == 2)
        output_gl_request_screenshot();
    else
        std::fprintf(stderr, "Screenshots require OutputMethod = OpenGL in config.ini (shaders "
                             "share the same limitation).\n");
}

void host_runahead_frame_callback(void* user, int present) {
    if (present) {
        // user points at the loop's counter, which rises only after the frame, hence the + 1.
        host_render_picture(*static_cast<u32*>(user) + 1);
    } else if (g_rt_game_info && g_rt_game_info->render_frame) {
        // A frame that will not be shown still runs the game's own render step, but no host
        // picture is made.
        g_rt_game_info->render_frame();
    }
}

// Charges the time since start to a stage. The running totals always grow; count, sum and longest
// time are kept only while the profile window is open, and the first of equally long frames is
// remembered.
void host_stage_time(int stage, double start) {
    const double d = host_seconds() - start;
    g_profile.totals[stage] += d;
    if (!g_profile.open) return;
    StageStats& st = g_profile.stats[stage];
    ++st.count;
    st.total += d;
    if (d > st.longest) {
        st.longest = d;
        st.longest_frame = g_profile.current_frame;
    }
}

void host_timing_row_append(double present_time) {
    if (!g_profile.open || g_profile.rows.capacity() == 0 ||
        g_profile.rows.size() >= static_cast<size_t>(kTimingRows))
        return;
    TimingRow row{};
    row.frame = g_host_frame_counter;
    row.present_time = present_time;
    row.guest_periods = rt_frame_apu_ratio();
    for (int i = 0; i < kStageCount; ++i) {
        // A row holds the growth since the previous row: a total of 1.250 s after 1.234 s gives
        // 0.016 s. Work done between two rows therefore lands in the later one.
        row.stage[i] = g_profile.totals[i] - g_profile.row_totals[i];
        g_profile.row_totals[i] = g_profile.totals[i];
    }
    g_profile.rows.push_back(row);
}

void host_heartbeat(u32 counter, bool final_call) {
    const double now = host_seconds();
    // The first call only sets the starting points, as there is no earlier call to measure a gap
    // from.
    if (!g_beat.started) {
        g_beat.started = true;
        g_beat.last_call = g_beat.logged_time = now;
        std::memcpy(g_beat.logged_totals, g_profile.totals, sizeof g_beat.logged_totals);
    } else {
        const double gap = now - g_beat.last_call;
        g_beat.last_call = now;
        // A gap this long is a pause or a modal screen, not a slow frame, so it is taken out of
        // the rate instead of counting as late.
        if (gap > 0.25) {
            g_beat.paused += gap;
        } else if (!final_call) {
            if (gap > g_beat.longest_gap) g_beat.longest_gap = gap;
            // Late means more than one and a half guest periods: 25 ms at 60 Hz.
            if (gap > 1.5 / guest_rate()) ++g_beat.late;
        }
    }
    if (counter % 300 == 0 || final_call) host_log_video_settings();
    // A line every 3600 frames, about a minute at 60 Hz, and one for the last stretch.
    if (!final_call && counter % 3600 != 0) return;
    // With 3600 frames in 70 seconds, 10 of them paused, the line reports 60 fps.
    const double active = now - g_beat.logged_time - g_beat.paused;
    // Guards both divisions below: no new frames or no active time gives no line.
    if (counter != g_beat.logged_counter && active > 0) {
        const double frames = counter - g_beat.logged_counter;
        double d[kStageCount];
        for (int i = 0; i < kStageCount; ++i)
            d[i] = (g_profile.totals[i] - g_beat.logged_totals[i]) * 1000.0 / frames;
        breadcrumb_log(
            "%s: frame=%u fps=%.1f late=%u worst=%.0fms paused=%.0fs ms/frame: "
            "game=%.1f picture=%.1f screen=%.1f idle=%.1f power=%s",
            final_call ? "last stretch" : "heartbeat", counter, frames / active, g_beat.late,
            g_beat.longest_gap * 1000.0, g_beat.paused, d[kStageGuest] + d[kStageGameHook],
            d[kStageRasterCapture] + d[kStageCompose],
            d[kStageSurfaceAcquire] + d[kStageUploadPresent], d[kStageDeadlineWait], power_text());
    }
    // The next stretch starts here even when no line was written.
    g_beat.longest_gap = g_beat.paused = 0;
    g_beat.late = 0;
    std::memcpy(g_beat.logged_totals, g_profile.totals, sizeof g_beat.logged_totals);
    g_beat.logged_time = now;
    g_beat.logged_counter = counter;
}

void host_log_video_settings() {
    const char* shader = g_config.Shader && g_config.Shader[0] ? g_config.Shader : "none";
    // Keeps the file name alone, whichever separator the configured path uses.
    if (const char* slash = std::strrchr(shader, '/')) shader = slash + 1;
    if (const char* back = std::strrchr(shader, '\\')) shader = back + 1;
    char hd[16];
    if (g_config.Mode7Enabled)
        std::snprintf(hd, sizeof hd, "%ux", g_config.Mode7Scale);
    else
        std::snprintf(hd, sizeof hd, "off");
    static const char* const kVsync[] = {"off", "on", "adaptive"};
    int w = 0, h = 0;
    sdl3_window_size_in_pixels(g_window, &w, &h);
    char line[176];
    // The shader name is cut at 48 characters to leave room for the other settings in the line.
    std::snprintf(line, sizeof line,
                  "video settings: shader=%.48s run_ahead=%d vsync=%s hd_mode7=%s blend=%d "
                  "fullscreen=%d picture=%dx%d display=%.2fHz",
                  shader, runahead_frames(), kVsync[g_config.VSync > 2 ? 0 : g_config.VSync], hd,
                  g_config.FrameBlend, g_config.Fullscreen, w, h, host_display_hz());
    // This is called often, so an unchanged line is not logged again.
    if (std::strcmp(line, g_beat.video_line) == 0) return;
    std::memcpy(g_beat.video_line, line, sizeof line);
    breadcrumb_log("%s", line);
}
