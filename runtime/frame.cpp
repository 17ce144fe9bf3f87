/*
 * Runs the console one frame at a time and keeps what surrounds a frame: reset, pad input,
 * diagnostic output and the DRAM refresh account. A frame passes its pad word through the title's
 * filter, anchors the APU clocks, calls the title's run_frame under a setjmp, settles the sound
 * unit, then feeds the traces and advances the counter. The title's hooks come from the record
 * given to rt_attach_game_info, and a missing record or hook is skipped. Time is measured
 * throughout in g_cpu.master_cycles, which a reset does not set back.
 */
#include "runtime/frame.h"

#include "chips/apu.h"
#include "chips/ppu.h"
#include "chips/sdsp.h"
#include "coprocessors/msu1.h"
#include "mods/hooks.h"
#include "runtime/apu_sync.h"
#include "runtime/bus.h"
#include "runtime/controller.h"
#include "runtime/cpu_state.h"
#include "runtime/env.h"
#include "runtime/func_table.h"
#include "runtime/host_link.h"
#include "runtime/interp_frame.h"
#include "runtime/save_state.h"
#include "services/coverage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

const GameInfo* g_rt_game_info = nullptr;
u32 g_frame_counter = 0;
// Valid only while rt_run_frame is still on the stack; a jump after it has returned is undefined
// behaviour.
std::jmp_buf g_rt_frame_jmp;
void (*g_frame_callback)(u32, const u8*) = nullptr;
CpuState* g_rt_cpu = nullptr;
u32 g_probe_countdown = 0;
std::jmp_buf* g_probe_jmp = nullptr;

namespace {

bool g_in_frame = false;
bool g_hidden_frame = false;
// Changes whenever the machine's timeline is broken, as by a reset. The sound capture starts
// afresh at the next shown frame after a change, but a change in the middle of a captured frame
// ends the process.
u64 g_state_epoch = 0;

// Master cycles counted towards the next refresh, and the clock value up to which they have been
// counted. Without a mark there is no starting point, so nothing is charged.
struct DramRefresh {
    u64 accumulated = 0;
    u64 mark = 0;
    bool has_mark = false;
} g_dram;

constexpr u32 kUp = 1u << 4, kDown = 1u << 5, kLeft = 1u << 6, kRight = 1u << 7;

// Pressing both of a pair of opposite directions reaches the game as neither.
u32 cancel_opposites(u32 bits, u32 shift) {
    // With shift 12 the same masks test the second pad: up and down together are 0x30 << 12 =
    // 0x30000, and both bits are cleared while the rest of the word stays.
    for (u32 pair : {kUp | kDown, kLeft | kRight}) {
        const u32 p = pair << shift;
        if ((bits & p) == p) bits &= ~p;
    }
    return bits;
}

void apply_multitap_setting() {
    const char* value = std::getenv("SNES_MULTITAP");
    if (!value || !*value) return;
    bool port1, port2;
    auto is = [&](const char* a, const char* b, const char* c = nullptr) {
        return std::strcmp(value, a) == 0 || std::strcmp(value, b) == 0 ||
               (c && std::strcmp(value, c) == 0);
    };
    if (is("off", "none", "0")) {
        port1 = port2 = false;
    } else if (is("port1", "1")) {
        port1 = true;
        port2 = false;
    } else if (is("port2", "2")) {
        port1 = false;
        port2 = true;
    } else if (is("both", "8")) {
        port1 = port2 = true;
    } else {
        // An unknown value returns before joy_set_multitap, so both ports keep the setting they
        // had.
        std::fprintf(stderr,
                     "SNES_MULTITAP=%s not understood (expected port1, port2, both, or off) "
                     "\xE2\x80\x94 ignoring\n",
                     value);
        return;
    }
    joy_set_multitap(0, port1);
    joy_set_multitap(1, port2);
    std::fprintf(stderr, "korvath: multitap port1=%d port2=%d (%u seats)\n", port1 ? 1 : 0,
                 port2 ? 1 : 0, joy_seat_count());
}

// One per-frame trace of a memory region: every byte on its first frame, then the bytes
// that changed, as JSON lines appended to the file the environment names.
struct RegionTrace {
    // The variable is looked up once, on the first record call. If it is unset or the file cannot
    // be opened, file stays null and later calls return at once.
    const char* variable;
    bool set_up = false;
    std::FILE* file = nullptr;
    u32 frame = 0;
    std::vector<u8> previous;

    void record(const u8* data, u32 size) {
        if (!set_up) {
            set_up = true;
            if (const char* path = std::getenv(variable); path && *path)
                file = std::fopen(path, "a");
        }
        if (!file) return;
        ++frame;
        // An empty previous marks the first frame, which prints every byte with an old value of 0.
        // The buffer is sized only here, so each trace must be given the same size on every call.
        const bool first = previous.empty();
        if (first) previous.assign(size, 0);
        for (u32 i = 0; i < size; ++i) {
            if (!first && previous[i] == data[i]) continue;
            std::fprintf(file,
                         "{\"f\":%u,\"adr\":\"0x%05x\",\"old\":\"0x%02x\",\"val\":\"0x%02x\"}\n",
                         frame, i, first ? 0u : unsigned(previous[i]), unsigned(data[i]));
            previous[i] = data[i];
        }
        // Between these flushes up to 29 frames of lines may still sit in the stdio buffer.
        if (frame % 30 == 0) std::fflush(file);
    }
};

RegionTrace g_wram_trace{"KORVATH_WRAM_TRACE_FILE", false, nullptr, 0, {}};
RegionTrace g_apuram_trace{"KORVATH_APURAM_TRACE_FILE", false, nullptr, 0, {}};
RegionTrace g_dspreg_trace{"KORVATH_DSPREG_TRACE_FILE", false, nullptr, 0, {}};

SDsp* current_dsp() { return (g_machine && g_machine->apu) ? g_machine->apu->dsp : nullptr; }

// The S-DSP's output appended to a raw file, frame by frame: interleaved s16 left/right.
struct DspCapture {
    // write_count is the ring position up to which samples are already in the file, and epoch is
    // the state epoch it was taken in. Both must match the running machine before samples are
    // written.
    bool set_up = false;
    const char* path = nullptr;
    std::FILE* file = nullptr;
    bool armed = false;
    u32 write_count = 0;
    u64 epoch = 0;

    bool wanted() {
        if (!set_up) {
            set_up = true;
            const char* v = std::getenv("KORVATH_DSPOUT");
            path = (v && *v) ? v : nullptr;
        }
        return path != nullptr;
    }
} g_dsp_capture;

// The message is used as a printf format, so it must be a fixed string with at most one %u.
// Callers rely on it not returning: they go on to use the file without another check.
[[noreturn]] void capture_failed(const char* message, u32 value = 0) {
    std::fprintf(stderr, message, value);
    std::exit(1);
}

void arm_dsp_capture() {
    SDsp* dsp = current_dsp();
    // Once armed, the start position stands from frame to frame, so the samples join up. A new
    // epoch moves it to the present ring position, which leaves out what was produced before the
    // reset or load.
    if (!dsp || (g_dsp_capture.armed && g_dsp_capture.epoch == g_state_epoch)) return;
    g_dsp_capture.armed = true;
    g_dsp_capture.write_count = dsp_ring_write_pos(dsp);
    g_dsp_capture.epoch = g_state_epoch;
}

void write_dsp_capture() {
    SDsp* dsp = current_dsp();
    if (!dsp) return;
    if (!g_dsp_capture.file) {
        g_dsp_capture.file = std::fopen(g_dsp_capture.path, "wb");
        if (!g_dsp_capture.file) capture_failed("[dsp_capture] cannot open requested output\n");
    }
    const u32 now = dsp_ring_write_pos(dsp);
    // Unsigned subtraction stays right when the position wraps: from 0xFFFFFFFE to 5 is a span of
    // 7. A span above the ring size means that unread samples were already overwritten.
    const u32 span = now - g_dsp_capture.write_count;
    if (!g_dsp_capture.armed || g_dsp_capture.epoch != g_state_epoch || span > kDspRingSize)
        capture_failed("[dsp_capture] invalid epoch or overwritten sample span: %u\n", span);
    for (u32 k = 0; k < span; ++k) {
        // The mask stands in for a modulo and needs kDspRingSize to be a power of two.
        const StereoSample& s = dsp->ring[(g_dsp_capture.write_count + k) & (kDspRingSize - 1)];
        // Low byte first whatever the host's byte order: -2 is 0xFFFE and is written as FE FF.
        const u8 bytes[4] = {u8(s.left), u8(u16(s.left) >> 8), u8(s.right), u8(u16(s.right) >> 8)};
        if (std::fwrite(bytes, 1, 4, g_dsp_capture.file) != 4)
            capture_failed("[dsp_capture] sample write failed\n");
    }
    if (std::fflush(g_dsp_capture.file) != 0) capture_failed("[dsp_capture] sample flush failed\n");
    g_dsp_capture.write_count = now;
}

void count_fps() {
    static const bool on = rt_env_set("KORVATH_FPS");
    if (!on) return;
    static std::time_t second = 0;
    static int frames = 0;
    ++frames;
    const std::time_t now = std::time(nullptr);
    // The frame that first sees the new second is counted into the old one. The first call only
    // sets the second and prints nothing.
    if (now != second) {
        if (second != 0)
            std::fprintf(stderr, "[fps] %d fps (frame=%d)\n", frames, int(g_frame_counter));
        second = now;
        frames = 0;
    }
}

} // namespace

// Keeps the pointer, not a copy, so the record must outlive its use. The previous title's
// extra-size hook is dropped here.
void rt_attach_game_info(const GameInfo* info) {
    g_rt_game_info = info;
    rt_set_host_extra_size_hook(nullptr);
    coverage_set_game_default(info && info->coverage_default);
    msu1_init();
}

void rt_reset(u32 flags) {
    const u64 t = g_cpu.master_cycles;
    ++g_state_epoch;
    g_frame_counter = 0;
    g_in_frame = false;

    // The APU clocks are cleared and then anchored at the present master clock, so the time before
    // the reset is not taken for time the sound unit still owes.
    g_apu_clocks = ApuFrameClocks{};
    g_apu_clocks.frame_start = t;
    g_apu_clocks.last_touch = t;
    g_io_access_count = g_apu_port_access_count = 0;

    rt_pcm_stop_all();
    // The beam starts the line at the reset; the refresh comes 538 cycles into each line.
    rt_dram_refresh_set(kMasterCyclesPerLine - kDramRefreshPoint, t);
    if (g_machine) {
        bus_reset(g_machine, true);
        g_machine->master_clock = t;
    }
    rt_cpu_reset_regs();
    rt_interp_restart(); // an interpreted game starts again from its reset vector
    if (g_ppu) ppu_reset(g_ppu);
    if (!(flags & 1) && g_sram && g_sram_size) std::memset(g_sram, 0, g_sram_size);
    {
        MachineLockGuard lock;
        rt_audio_reset_output();
    }
    // The title's own reset comes last, when the machine, the registers and the save RAM are
    // already in their reset state.
    if (g_rt_game_info && g_rt_game_info->reset) g_rt_game_info->reset();
}

// Sets just these fields; the others in the record keep their values.
void rt_cpu_reset_regs() {
    CpuState* cpu = g_rt_cpu;
    if (!cpu) return;
    cpu->d = 0;
    cpu->S = 0x01FF;
    cpu->DB = 0;
    cpu->PB = 0;
    cpu->i = 0;
    cpu->c = 0;
    cpu->z = 0;
    cpu->v = 1;
}

// Always returns 0, also when the title's filter refuses the frame. A refused frame runs nothing
// and leaves the pads, the clocks and the frame counter alone.
int rt_run_frame(u32 word) {
    const GameInfo* info = g_rt_game_info;
    if (info && info->input_filter && !info->input_filter(&word)) return 0;
    // Arming must come before the frame runs, since the capture's first sample is the ring
    // position read here.
    if (!g_hidden_frame && g_dsp_capture.wanted()) arm_dsp_capture();
    // Pad 1 is bits 0-11 and pad 2 bits 12-23. This follows the filter, so opposite directions
    // that the filter puts in are cancelled too.
    word = cancel_opposites(cancel_opposites(word, 0), 12);
    static bool multitap_read = false;
    if (!multitap_read) {
        multitap_read = true;
        apply_multitap_setting();
    }
    const u16 pad1 = u16(word & 0xFFF), pad2 = u16((word >> 12) & 0xFFF);
    if (g_machine) {
        g_machine->pad1 = pad1;
        g_machine->pad2 = pad2;
    }
    joy_set_buttons(0, pad1);
    joy_set_buttons(1, pad2);

    g_apu_clocks.frame_start = g_cpu.master_cycles;
    g_apu_clocks.cpu_base = g_cpu.master_cycles;
    // The frame's APU base is the point where the last frame ended, with its rest, so no APU time
    // is lost or counted twice between frames.
    g_apu_clocks.apu_base = g_apu_clocks.apu_frame_end;
    g_apu_clocks.apu_base_rest = g_apu_clocks.frame_end_rest;
    g_in_frame = true;

    // A frame abandoned by the long jump never ran its pops; without this its names would stay on
    // the stack and fill it over time.
    rt_stack_reset();
    // Generated code may long-jump here to abandon a frame; the rest of the frame still runs.
    if (setjmp(g_rt_frame_jmp) == 0 && info && info->run_frame) info->run_frame();
    {
        MachineLockGuard lock;
        rt_apu_settle(); // what follows looks at the sound unit
    }

    // A hidden frame may never be shown: it leaves no dumps, traces or frame-rate lines.
    if (!g_hidden_frame) {
        // The counter is still that of the frame just run, so the first frame after a reset is
        // reported as 0.
        if (g_frame_callback) g_frame_callback(g_frame_counter, g_ram);
        g_wram_trace.record(g_ram, 8192);
        if (SDsp* dsp = current_dsp()) {
            g_apuram_trace.record(g_machine->apu->aram, 65536);
            g_dspreg_trace.record(dsp->regs, 128);
        }
        if (g_dsp_capture.wanted()) write_dsp_capture();
    }

    ++g_frame_counter;
    coverage_tick();
    // The sound unit keeps time in hidden frames too (its output is muted), so that they
    // show what the console would.
    rt_apu_frame_boundary_sync();
    if (!g_hidden_frame) {
        snes_mod_runtime_frame_tick_c();
        count_fps();
    }
    // Called for hidden frames as well, and after the counter has moved on.
    if (info && info->end_frame) info->end_frame();
    return 0;
}

// Works for any seat, but rt_run_frame writes seats 0 and 1 from its own word, so a value set here
// for those two lasts only until the next frame.
void rt_set_pad(u32 seat, u16 buttons) {
    const u16 bits = u16(cancel_opposites(buttons, 0) & 0xFFF);
    joy_set_buttons(seat, bits);
    if (!g_machine) return;
    if (seat == 0) g_machine->pad1 = bits;
    if (seat == 1) g_machine->pad2 = bits;
}

int rt_seat_count() { return int(joy_seat_count()); }

// The flag is kept even without a machine; the copy in the DSP is written under the machine lock.
void rt_set_hidden_frame(bool hidden) {
    g_hidden_frame = hidden;
    if (!g_machine || !g_machine->apu) return;
    MachineLockGuard lock;
    g_machine->apu->dsp->hidden = hidden ? 1 : 0;
}
bool rt_hidden_frame() { return g_hidden_frame; }
bool rt_in_frame() { return g_in_frame; }
void rt_set_in_frame(bool in_frame) { g_in_frame = in_frame; }
u64 rt_state_epoch() { return g_state_epoch; }
void rt_bump_state_epoch() { ++g_state_epoch; }
void rt_set_state_epoch(u64 epoch) { g_state_epoch = epoch; }

const char* rt_title_id() {
    return (g_rt_game_info && g_rt_game_info->id) ? g_rt_game_info->id : "unknown";
}

u64 rt_cpu_cycles() { return g_cpu.master_cycles; }

// Charges the CPU for the refreshes due since the mark. With 1300 cycles accumulated and 100 more
// elapsed the total is 1400: one refresh is charged and 36 cycles carry over.
void rt_dram_refresh_account() {
    if (!g_dram.has_mark) return;
    const u64 c = g_cpu.master_cycles;
    // Nothing ran since the last call and no whole line is owed: the account stands.
    if (c == g_dram.mark && g_dram.accumulated < kMasterCyclesPerLine) return;
    if (c >= g_dram.mark) {
        // The refresh comes once a line, at the same point of every line: the cycles it
        // takes count towards the next one, so the period is the line's 1364 cycles.
        const u64 elapsed = g_dram.accumulated + (c - g_dram.mark);
        g_dram.accumulated = elapsed;
        if (elapsed >= kMasterCyclesPerLine) {
            const u64 n = elapsed / kMasterCyclesPerLine;
            g_dram.accumulated = elapsed % kMasterCyclesPerLine;
            // A span of more than 4096 lines is not charged; only its remainder is kept.
            if (n <= 4096) g_cpu.master_cycles += kDramRefreshCycles * n;
        }
    }
    // The mark is the clock before the refresh cycles were added, so the next call counts them as
    // elapsed time. If the clock went backwards, this just takes up the new time and the
    // accumulated cycles stand.
    g_dram.mark = c;
}

void rt_dram_refresh_mark() {
    // Time the CPU sat idle still moves the refresh point along with the beam.
    const u64 c = g_cpu.master_cycles;
    // Whole lines are dropped by the modulo and no refresh is charged for them, unlike in
    // rt_dram_refresh_account.
    if (g_dram.has_mark && c >= g_dram.mark)
        g_dram.accumulated = (g_dram.accumulated + (c - g_dram.mark)) % kMasterCyclesPerLine;
    g_dram.mark = c;
    g_dram.has_mark = true;
}

void rt_dram_refresh_get(u64* accumulated, u64* mark) {
    *accumulated = g_dram.accumulated;
    *mark = g_dram.mark;
}

// The accumulated count also sets the phase: rt_reset passes 1364 - 538 = 826, so the first
// refresh falls due after 538 more cycles.
void rt_dram_refresh_set(u64 accumulated, u64 mark) {
    g_dram.accumulated = accumulated;
    g_dram.mark = mark;
    g_dram.has_mark = true;
}

void rt_dram_refresh_forget() { g_dram = DramRefresh{}; }

void rt_probe_step() {
    if (!g_probe_mode || g_probe_countdown == 0) return;
    // The countdown is 0 when the jump is taken, so later steps do nothing until it is set again.
    // The function that filled g_probe_jmp must still be running.
    if (--g_probe_countdown == 0 && g_probe_jmp) std::longjmp(*g_probe_jmp, 1);
}
