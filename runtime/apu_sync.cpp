/*
 * Keeps the APU's clock level with the CPU's and turns what the APU produces into host sound, with
 * PCM voices mixed on top. CPU time becomes an APU target in one of two ways: a master clock
 * conversion corrected by a drift term, chosen once from the environment, or the per-frame clocks
 * in g_apu_clocks. Clocks owed inside a frame pile up and are settled before a port access, a
 * frame boundary or an audio request touches the APU, so each sees it at the right moment.
 * rt_audio_fill and the PCM setters take the machine lock themselves, while rt_resample,
 * rt_pcm_mix and rt_apu_catch_up leave that to their caller.
 */
#include "runtime/apu_sync.h"

#include "chips/apu.h"
#include "chips/sdsp.h"
#include "chips/spc700.h"
#include "coprocessors/msu1.h"
#include "runtime/bus.h"
#include "runtime/cpu_state.h"
#include "runtime/env.h"
#include "runtime/frame.h"
#include "runtime/host_link.h"
#include "runtime/interp_bridge.h"
#include "services/apu_stats.h"
#include "services/runahead.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

ApuFrameClocks g_apu_clocks;

namespace {

constexpr u64 kMasterHz = 21477270;
constexpr u64 kApuMasterHz = 2050560;
constexpr u32 kFirstGrant = kApuClocksPerFrame;
constexpr u64 kFurtherGrant = 1031488;
constexpr u32 kPortSyncBudget = 4194304;
constexpr u32 kBoundaryBudget = 16777216;
constexpr int kHold = 64;
constexpr int kFadeIn = 64;

// Read from the environment on first use and fixed from then on. The mode is on only when its
// variable starts with '1', and a negative lead counts as 0.
struct MasterSettings {
    bool on;
    long long lead, write_offset, read_offset;
};

const MasterSettings& master_settings() {
    static const MasterSettings s = [] {
        MasterSettings r{};
        const char* v = std::getenv("KORVATH_APU_MASTER_CLOCK");
        r.on = v && v[0] == '1';
        r.lead = std::max(0LL, rt_env_int("KORVATH_APU_LEAD", 0));
        r.write_offset = rt_env_int("KORVATH_APU_KR", 0);
        r.read_offset = rt_env_int("KORVATH_APU_KW", 0);
        return r;
    }();
    return s;
}

bool g_frame_mode = false;
// Batch clocks put off, and the APU they are owed to (the machine's when they were put off);
// and the CPU-side time of the last sync put off with them.
u64 g_owed_clocks = 0;
Apu* g_owed_apu = nullptr;
bool g_owed_sync = false;
u64 g_owed_sync_time = 0;
u16 g_port_address = 0; // the port being accessed, 0 = none
bool g_write_in_progress = false;

struct PortHooks {
    ApuPortWriteHook write[kApuPortHooks];
    int write_count;
    ApuPortReadHook read[kApuPortHooks];
    int read_count;
    ApuMasterTimeHook master_time;
} g_hooks;

// The resampler's state between audio buffers. pos is the fraction of a ring frame already played,
// so it stays below 1 from one call to the next; hold counts down the fade-out of the last played
// frame.
struct OutputState {
    double rate = kDspRate;
    double pos = 0;
    double smoothed = -1; // none yet
    bool priming = true;
    bool fade_in = true;
    int fade_count = 0;
    int hold = kHold;
    i16 last_left = 0, last_right = 0;
    // The glide from a held frame into the buffer: counter, held frame, and the last frame
    // of the previous buffer that a glide starts from.
    int cross_fade = 0;
    i16 held_left = 0, held_right = 0;
    i16 previous_left = 0, previous_right = 0;
} g_out;

// The voices point into slots by number, counted from 1, so a voice whose slot is 0 is idle.
// generation grows with each rt_pcm_stop_all, which lets a caller notice that its voices were
// cleared.
struct PcmState {
    PcmSlot slots[kPcmSlots];
    PcmVoice voices[kPcmVoices];
    u32 generation;
} g_pcm;

void (*g_unlock_callback)() = nullptr;
// One flag per thread, so it stops a callback from starting itself again on its own thread without
// holding back another thread's.
thread_local bool t_in_unlock_callback = false;

Apu* machine_apu() { return g_machine ? g_machine->apu : nullptr; }
SDsp* machine_dsp() { return g_machine && g_machine->apu ? g_machine->apu->dsp : nullptr; }

// A target far from the APU clock (more than 4194304 ahead or 4096 behind) is a jump of
// the CPU clock, not APU work: it goes into the drift and the APU stays where it is.
i64 fold_into_drift(i64 e, const Apu* apu) {
    const i64 clock = i64(apu->clock);
    // One unsigned comparison tests both limits. With e 5000 behind the clock the sum is -904,
    // which wraps to a huge number and is folded; 4194304 ahead gives exactly 4198400 and still
    // counts as work. The drift then grows by -5000 modulo 2^64, and as targets subtract the
    // drift, the next one lands on the clock.
    if (u64(e - clock + 4096) > 4198400) {
        g_apu_clocks.drift += u64(e - clock);
        e = clock;
    }
    return e;
}

long long sync_watch() {
    static const long long watch =
        rt_env_set("KORVATH_SYNC_WATCH") ? rt_env_int("KORVATH_SYNC_WATCH", -1) : -1;
    return watch;
}

// Each call of rt_apu_master_target can fold a clock jump into the drift, so the target is not a
// plain read. Once folded, a repeated call gives the same value as long as the CPU clock stands
// still.
void master_sync(Apu* apu) {
    const long long watch = sync_watch();
    const u64 cpu = g_cpu.master_cycles;
    if (watch >= 0 && std::llabs(watch - (long long)cpu) <= 200)
        std::fprintf(stderr, "[sync] master=%llu portClock=%llu last=%llu out0=%02X pc=%04X\n",
                     (unsigned long long)cpu, (unsigned long long)apu->clock,
                     (unsigned long long)rt_apu_master_target(), apu->output[0],
                     apu->core ? apu->core->pc : 0);
    if (!apu_run_until(apu, rt_apu_master_target(), kPortSyncBudget))
        std::fprintf(stderr, "[apu] CPU-port master-clock sync timed out\n");
    // Kept for the port log, which prints it as the time of a read.
    apu->run_until_target = rt_apu_master_target();
}

void run_clocks(Apu* apu, u64 clocks) {
    audio_stats_set_producer(1);
    // apu_run_clocks is given a 32-bit count, so a larger debt is paid in several runs.
    for (u64 left = clocks; left > 0;) {
        const u32 n = u32(std::min<u64>(left, 0xFFFFFFFFu));
        apu_run_clocks(apu, n);
        left -= n;
    }
    audio_stats_set_producer(0);
}

// The owed clocks, and then the last sync put off: it finds the APU at its target and only
// applies the port writes due there.
void run_owed(bool with_sync) {
    // The debt is copied and cleared before anything runs, so a settle reached from inside the run
    // finds nothing owed and does not pay twice. Without with_sync a waiting sync is dropped,
    // which is right only when the caller syncs to a later time itself.
    const u64 clocks = g_owed_clocks;
    const bool sync = with_sync && g_owed_sync;
    g_owed_clocks = 0;
    g_owed_sync = false;
    // A machine built since owes its new APU nothing.
    Apu* apu = g_owed_apu;
    if (apu != machine_apu()) return;
    run_clocks(apu, clocks);
    if (sync) apu_run_to_cpu_time(apu, g_owed_sync_time, 0);
}

// Chooses by mode: the master clock target, the frame target when inside a frame, or the touch
// budget outside one. Only the in-frame path can put the sync off.
void sync_now() {
    Apu* apu = machine_apu();
    if (!apu) return;
    if (rt_apu_master_clock_mode()) {
        master_sync(apu);
    } else if (rt_in_frame()) {
        // A run that would find the APU at its target already waits with the owed clocks.
        const u64 time = rt_apu_frame_target();
        u64 target;
        // With the clock at 1000, 100 clocks owed and a target of 1080, the owed run will pass the
        // target anyway, so only the latest sync time is remembered. target is filled by
        // apu_cpu_time_target, so the last test must come after it.
        if (g_owed_clocks && g_owed_apu == apu && apu_cpu_time_target(apu, time, &target) &&
            apu->clock + g_owed_clocks >= target) {
            g_owed_sync = true;
            g_owed_sync_time = time;
            return;
        }
        run_owed(false); // the run below stands for the sync put off
        audio_stats_set_producer(1);
        // Taken after the owed clocks have run, so the statistics count only what this catch-up
        // adds.
        const u64 c0 = apu->clock;
        const bool ok = rt_apu_catch_up(time);
        audio_stats_add_cycles(false, apu->clock - c0);
        audio_stats_set_producer(0);
        if (!ok) std::fprintf(stderr, "[apu] CPU-port guest-clock sync timed out\n");
    } else {
        rt_apu_touch_account();
        bus_apu_catch_up(g_machine);
    }
}

double touch_scale() {
    static const double scale = [] {
        // The setting is in 256ths; zero or less counts as 1, so the scale cannot become zero or
        // negative.
        const long long v = rt_env_int("KORVATH_APU_TOUCH_CYCLES", 1);
        return double(v <= 0 ? 1 : v) / 256.0;
    }();
    return scale;
}

} // namespace

// --- clocks ---

bool rt_apu_master_clock_mode() { return master_settings().on; }
void rt_enable_frame_mode() { g_frame_mode = true; }
bool rt_frame_mode() { return g_frame_mode; }

namespace {

// The APU time past the frame's start that the CPU clock has reached, in
// 1/kMasterCyclesPerFrame of a clock.
u64 cpu_apu_parts(u64 cpu) {
    const ApuFrameClocks& c = g_apu_clocks;
    // A CPU clock at or before the base gives 0, as the unsigned subtraction would otherwise wrap
    // to an enormous time.
    const u64 elapsed = cpu > c.cpu_base ? cpu - c.cpu_base : 0;
    // The base's own rest is in the same fine unit and is added before any division, so the
    // fraction of a clock it holds is not lost.
    return elapsed * kApuClocksPerFrame + c.apu_base_rest;
}

// The APU time the CPU clock has reached: the frame's start plus what the CPU ran since.
u64 cpu_apu_time(u64 cpu) {
    return g_apu_clocks.apu_base + cpu_apu_parts(cpu) / kMasterCyclesPerFrame;
}

// Without frame mode the APU gets a frame of time per frame, but never less than the CPU
// clock has run: a DMA that held the CPU past the end of its frame (or of several) would
// otherwise leave the sound that follows early.  Only once the APU's frame mapping stands,
// which a first time beyond two frames would not set up.
u64 not_behind_cpu(u64 frames_time, u64 cpu_time) {
    const Apu* apu = machine_apu();
    return apu && apu->mapping_established ? std::max(frames_time, cpu_time) : frames_time;
}

} // namespace

// In frame mode the CPU's APU time is the target as it stands. Otherwise it is the frame number in
// whole frames plus the part of the frame already run, raised to the CPU's time when that is
// later.
u64 rt_apu_frame_target() {
    const u64 cpu = g_cpu.master_cycles;
    if (g_frame_mode) return cpu_apu_time(cpu);
    const ApuFrameClocks& c = g_apu_clocks;
    // Held to one cycle less than a frame, so this part alone cannot reach the start of the next
    // frame however long the CPU overruns.
    const u64 into =
        cpu > c.frame_start ? std::min<u64>(cpu - c.frame_start, kMasterCyclesPerFrame - 1) : 0;
    return not_behind_cpu(u64(g_frame_counter) * kApuClocksPerFrame +
                              into * kApuClocksPerFrame / kMasterCyclesPerFrame,
                          cpu_apu_time(cpu));
}

// The CPU clock in APU master cycles. g_port_address and g_write_in_progress are hidden inputs:
// the port functions set them around the call to place the access inside its instruction.
u64 rt_apu_master_time() {
    const MasterSettings& s = master_settings();
    i64 d = s.lead;
    // During a port access the interpreter's offset replaces the plain lead, which is handed to it
    // as an argument.
    if (g_port_address) d = interp_access_offset(g_port_address, u32(s.lead));
    if (g_write_in_progress) d += 4;
    const u64 cpu = g_cpu.master_cycles;
    const u64 t = g_hooks.master_time ? g_hooks.master_time(cpu, d) : cpu + u64(d);
    // Whole seconds and the remainder are converted apart, so the product stays small however long
    // the program runs. For t = 32215905, one and a half seconds, this is 2050560 + 1025280 =
    // 3075840.
    return t / kMasterHz * kApuMasterHz + (t % kMasterHz) * kApuMasterHz / kMasterHz;
}

u64 rt_apu_master_target() {
    const Apu* apu = machine_apu();
    if (!apu) return 0;
    // Two APU master cycles make one APU clock, hence the division; the drift is already in clocks
    // and comes off afterwards.
    const i64 e =
        (i64(rt_apu_master_time()) - master_settings().read_offset) / 2 - i64(g_apu_clocks.drift);
    const i64 folded = fold_into_drift(e, apu);
    // A target before time zero becomes 0, because the cast would turn it into a huge one.
    return folded < 0 ? 0 : u64(folded);
}

double rt_frame_apu_ratio() {
    // 1.0 also stands in until the first boundary has granted a frame. The boundary grants at
    // least a whole frame, so the ratio it leads to is not below 1.
    if (!g_frame_mode || g_apu_clocks.last_grant == 0) return 1.0;
    return double(g_apu_clocks.last_grant) / kApuClocksPerFrame;
}

// --- synchronisation ---

void rt_apu_owe_clocks(Apu* apu, u32 clocks) {
    // Only the machine's own APU inside a frame can owe clocks. In the other cases the older debt
    // is settled first, so that the clocks run in the order they were asked for.
    if (rt_in_frame() && apu == machine_apu()) {
        g_owed_apu = apu;
        g_owed_clocks += clocks;
        return;
    }
    rt_apu_settle();
    run_clocks(apu, clocks);
}

void rt_apu_settle() {
    if (g_owed_clocks || g_owed_sync) run_owed(true);
}

// Passes a CPU write on to the APU with the time it takes effect. In master clock mode or inside a
// frame it goes into a timed queue that the APU works through as it runs; outside a frame the APU
// is caught up first and the value is set at once.
void rt_apu_port_write(u16 address, u8 value) {
    if (g_probe_mode) return;
    bool consumed = false;
    // Every hook sees the write, even after one has consumed it. A consumed write reaches neither
    // the APU nor the port log.
    for (int i = 0; i < g_hooks.write_count; ++i)
        if (g_hooks.write[i](address, value)) consumed = true;
    if (consumed) return;
    const u8 port = address & 3;
    MachineLockGuard lock;
    rt_apu_settle();
    Apu* apu = machine_apu();
    if (rt_apu_master_clock_mode()) {
        apu_events_cpu_write(port, value);
        if (apu) {
            // Set only for the one time calculation, which they shift to this port's access and by
            // 4 cycles for a write. Left set, they would shift later syncs too.
            g_port_address = address;
            g_write_in_progress = true;
            const u64 t = rt_apu_master_time();
            g_port_address = 0;
            g_write_in_progress = false;
            // The 3 is added before halving: with t at 1000 and no offset or drift, the write is
            // due at (1000 + 3) / 2 = 501.
            const i64 l = fold_into_drift(
                (i64(t) + master_settings().write_offset + 3) / 2 - i64(g_apu_clocks.drift), apu);
            // A full queue drains one APU clock at a time.
            while (!apu_port_queue_insert(apu, port, value, u64(std::max<i64>(l, 0))))
                apu_step_clock(apu);
        }
    } else {
        const bool in_frame = rt_in_frame();
        // The APU must reach the present before the value is stored, or code it has yet to run
        // would see the new value too early.
        if (!in_frame && g_machine) {
            rt_apu_touch_account();
            bus_apu_catch_up(g_machine);
        }
        apu_events_cpu_write(port, value);
        if (apu && in_frame) {
            // The time is fixed before the loop, so stepping the APU to make room in the queue
            // does not move the write.
            const u64 t = rt_apu_frame_target();
            while (!apu_port_queue_insert_mapped(apu, port, value, t))
                apu_step_clock(apu);
        } else if (apu) {
            apu_port_write_now(apu, port, value);
        }
    }
    rt_port_log(address, 'W', value);
}

// Brings the APU level for an access to this port. The former address is put back at the end, so a
// sync within another access leaves that one's offset as it was.
void rt_apu_sync_port(u16 address) {
    const u16 held = g_port_address;
    g_port_address = address;
    // With the debt paid, sync_now has no owed clocks to hide behind and runs the APU now instead
    // of putting the sync off.
    rt_apu_settle();
    sync_now();
    g_port_address = held;
}

void rt_apu_sync() { sync_now(); }

// Runs the APU up to a CPU-side time, at first for up to one grant and then in chunks with the
// machine unlocked in between, so the caller must hold the lock. True also when there is no APU;
// false when the whole allowance is used up before the target.
bool rt_apu_catch_up(u64 apu_time) {
    Apu* apu = machine_apu();
    if (!apu || apu_run_to_cpu_time(apu, apu_time, kFirstGrant)) return true;
    for (u64 granted = 0; granted < kFurtherGrant;) {
        const u32 chunk = u32(std::min<u64>(kApuClocksPerFrame, kFurtherGrant - granted));
        // Let the audio thread in between chunks.
        host_unlock_machine();
        host_lock_machine();
        // Another thread may have changed the machine while it was unlocked, so the pointer is
        // fetched again.
        apu = machine_apu();
        if (!apu || apu_run_to_cpu_time(apu, apu_time, chunk)) return true;
        granted += chunk;
    }
    return false;
}

// Turns the port accesses since the last call into APU budget. An early return leaves
// last_port_count alone, so the accesses made meanwhile are counted by the next call that gets
// through.
void rt_apu_touch_account() {
    if (interp_bridge_running() || !g_machine) return;
    rt_apu_settle();
    ApuFrameClocks& c = g_apu_clocks;
    const u64 count = g_apu_port_access_count;
    const u64 delta = count - c.last_port_count;
    c.last_port_count = count;
    double& budget = g_machine->regs.apu_budget;
    // At the default scale 896 accesses add 896 / 256 * 2 / 7 = 1 to the budget.
    budget += double(delta) * touch_scale() * 2.0 / 7.0;
    c.last_touch = g_cpu.master_cycles;

    // While the sound side produces nothing for a while, wall time grants it cycles.
    const u64 now = tick_count_ms();
    if (runahead_active()) {
        // Moving the stall clock along keeps the time spent here from being granted as a lump
        // later.
        c.stall_ms = now;
        audio_stats_stall(true, 0);
        return;
    }
    const u32 produced = dsp_ring_write_pos(machine_dsp());
    if (produced != c.dsp_count_seen) {
        c.dsp_count_seen = produced;
        c.dsp_count_ms = now;
    }
    // Up to 250 ms without new samples is no stall yet, and the grant's starting time keeps
    // following the present.
    if (now - c.dsp_count_ms < 250) {
        c.stall_ms = now;
        audio_stats_stall(true, 0);
    } else if (c.stall_ms != 0) {
        // 1024 cycles for each millisecond since the last grant, counting at most 32: 10 ms give
        // 10240, while 100 ms give 32768. The limit keeps a long pause from becoming one huge run.
        const u64 cycles = std::min<u64>(now - c.stall_ms, 32) * 1024;
        budget += double(cycles);
        c.stall_ms = now;
        audio_stats_stall(false, cycles);
    }
}

// Closes a frame: works out the APU time at its end, keeps the fraction left over, and runs the
// APU there. The debt is settled first, so those clocks count towards the target. The end is
// recorded even when there is no APU.
void rt_apu_frame_boundary_sync() {
    MachineLockGuard lock;
    rt_apu_settle();
    ApuFrameClocks& c = g_apu_clocks;
    // Without frame mode this stays the CPU's own APU time, the next frame's floor.
    const u64 parts = cpu_apu_parts(g_cpu.master_cycles);
    c.apu_frame_end = c.apu_base + parts / kMasterCyclesPerFrame;
    c.frame_end_rest = parts % kMasterCyclesPerFrame;
    if (g_frame_mode) {
        // A CPU that ran past the frame brings a larger grant, and one that fell short still gets
        // a whole frame.
        const u64 grant = std::max<u64>(c.apu_frame_end - c.apu_base, kApuClocksPerFrame);
        // The rest measures the CPU's time beyond a whole clock; when the end has been moved up to
        // a full frame it no longer belongs to it.
        if (c.apu_base + grant != c.apu_frame_end) c.frame_end_rest = 0; // a whole frame's grant
        c.apu_frame_end = c.apu_base + grant;
        c.last_grant = grant;
    }
    Apu* apu = machine_apu();
    if (!apu) return;
    if (rt_apu_master_clock_mode()) {
        if (!apu_run_until(apu, rt_apu_master_target(), kBoundaryBudget) && !rt_hidden_frame())
            std::fprintf(stderr, "[apu] frame-boundary master-clock sync timed out\n");
        return;
    }
    audio_stats_set_producer(1);
    const u64 c0 = apu->clock;
    const u64 target =
        g_frame_mode ? c.apu_frame_end
                     : not_behind_cpu(u64(g_frame_counter) * kApuClocksPerFrame, c.apu_frame_end);
    const bool ok = rt_apu_catch_up(target);
    audio_stats_add_cycles(true, apu->clock - c0);
    audio_stats_set_producer(0);
    // A hidden frame's time-out shows again when the frame runs for real.
    if (!ok && !rt_hidden_frame())
        std::fprintf(stderr, "[apu] frame-boundary guest-clock sync timed out\n");
}

// --- hooks and the port log ---

bool rt_apu_add_port_write_hook(ApuPortWriteHook hook) {
    // A null hook or a full table is refused. Duplicates are not looked for: a hook added twice is
    // called twice for a write.
    if (!hook || g_hooks.write_count >= kApuPortHooks) return false;
    g_hooks.write[g_hooks.write_count++] = hook;
    return true;
}

bool rt_apu_add_port_read_hook(ApuPortReadHook hook) {
    if (!hook || g_hooks.read_count >= kApuPortHooks) return false;
    g_hooks.read[g_hooks.read_count++] = hook;
    return true;
}

void rt_apu_set_master_time_hook(ApuMasterTimeHook hook) { g_hooks.master_time = hook; }

u8 rt_apu_port_read_hooks(u16 address, u8 value) {
    if (g_probe_mode) return value;
    // The first hook that returns true ends the search, unlike for writes. All work on the same
    // value, so a change made by a hook that returns false still counts.
    for (int i = 0; i < g_hooks.read_count; ++i)
        if (g_hooks.read[i](address, &value)) break;
    return value;
}

void rt_port_log(u16 address, char direction, u8 value) {
    static const bool on = rt_env_set("KORVATH_PORT_LOG");
    if (!on || address < 0x2140 || address > 0x2143) return;
    const Apu* apu = machine_apu();
    // In the timed modes a write shows the time it was queued for and a read the target of the
    // last run, since the APU's own clock may stand elsewhere. Without an APU it stays 0.
    u64 t = 0;
    if (apu) {
        if (rt_apu_master_clock_mode() || rt_in_frame())
            t = direction == 'W' ? apu->latest_queued : apu->run_until_target;
        else
            t = apu->clock;
    }
    std::fprintf(stderr, "[pl] C%c %02X %llu %llu %u\n", direction, value,
                 (unsigned long long)g_cpu.master_cycles, (unsigned long long)t,
                 unsigned(address - 0x2140));
}

// --- audio ---

double rt_output_rate() { return g_out.rate; }

void rt_set_output_rate(u32 hz) {
    // A rate outside 8000 to 192000 is ignored and the old one stays, so the division by the rate
    // in rt_resample is never by zero.
    if (hz >= 8000 && hz <= 192000) g_out.rate = hz;
}

// Starts the ring reading afresh but keeps the last played frame, so the output fades out from it
// instead of clicking.
void rt_audio_reset_resampler() {
    g_out.pos = 0;
    g_out.smoothed = -1;
    g_out.priming = true;
    g_out.fade_in = true;
    g_out.fade_count = 0;
    g_out.hold = kHold;
}

// Clears the held frames as well, so the fade that follows starts from silence.
void rt_audio_reset_output() {
    rt_audio_reset_resampler();
    g_out.last_left = g_out.last_right = 0;
    g_out.cross_fade = 0;
    g_out.held_left = g_out.held_right = 0;
    g_out.previous_left = g_out.previous_right = 0;
}

void rt_audio_cross_fade() {
    MachineLockGuard lock;
    // The glide starts from the last frame handed to the host, so the next buffer joins on without
    // a step.
    g_out.held_left = g_out.previous_left;
    g_out.held_right = g_out.previous_right;
    g_out.cross_fade = kCrossFade;
}

// Fills the output with the last played frame fading to silence. The counter drops before it is
// used: from 64, a frame of 6400 gives 6300, then 6200, and reaches 0 on the 64th. It lives on
// between calls, so a fade may span several buffers.
void rt_resample_fade(i16* out, int count) {
    for (int i = 0; i < count; ++i) {
        if (g_out.hold > 0) --g_out.hold;
        out[2 * i] = i16(g_out.last_left * g_out.hold / kHold);
        out[2 * i + 1] = i16(g_out.last_right * g_out.hold / kHold);
        if (g_out.hold == 0) g_out.last_left = g_out.last_right = 0;
    }
}

// Reads the DSP ring at a slightly varying speed and interpolates between neighbouring frames. It
// alternates between priming, where it waits for the ring to fill, and playing, which ends when
// the ring runs short. A null dsp counts as an empty ring.
void rt_resample(SDsp* dsp, i16* out, int frames) {
    const u32 n = dsp ? dsp_ring_fill(dsp) : 0;
    if (g_out.priming) {
        // Both must hold before playing starts: enough frames to ride out uneven supply, and a
        // finished fade-out, which would otherwise be cut off.
        if (n < kAudioFillTarget || g_out.hold != 0) {
            rt_resample_fade(out, frames);
            audio_stats_priming(n);
            return;
        }
        g_out.priming = false;
        g_out.fade_in = true;
        g_out.fade_count = 0;
        g_out.smoothed = n;
    }
    double& f = g_out.smoothed;
    // A twentieth of the difference a call, so one uneven buffer hardly moves the pitch. A
    // negative value means no average yet and takes the fill as it is.
    f = f < 0 ? n : f + (n - f) * 0.05;
    // At most half a percent of pitch: the fill is steered, never heard.
    const double ratio =
        std::clamp(1 + 0.05 * (f - kAudioFillTarget) / kAudioFillTarget, 0.995, 1.005);
    // Ring frames for each output frame. A fill 10 percent above the target gives a ratio of
    // 1.005, its upper limit, so the ring drains a little faster; below the target it drains
    // slower.
    const double step = ratio * kDspRate / g_out.rate;
    const double pos = g_out.pos;

    int h;
    // The last output frame reads two ring frames, hence the 2: four frames at step 1 from
    // position 0 end at 3, read 3 and 4 and need 5.
    if (double(n) >= double(int((frames - 1) * step + pos) + 2))
        h = frames;
    else if (n < 2 || n - 2 - pos <= 0)
        h = 0;
    else
        h = std::min(frames, int((n - 2 - pos) / step) + 1);

    for (int i = 0; i < h; ++i) {
        const double x = i * step + pos;
        const int k = int(x);
        const double u = x - k;
        i16 l0, r0, l1, r1;
        dsp_ring_peek(dsp, u32(k), &l0, &r0);
        dsp_ring_peek(dsp, u32(k + 1), &l1, &r1);
        int l = int(l0 + (l1 - l0) * u), r = int(r0 + (r1 - r0) * u);
        // The first frame has weight 0 and the 64th 63/64, after which the sound passes unchanged.
        if (g_out.fade_in) {
            const int c = std::min(g_out.fade_count, kFadeIn);
            l = l * c / kFadeIn;
            r = r * c / kFadeIn;
            if (++g_out.fade_count >= kFadeIn) g_out.fade_in = false;
        }
        out[2 * i] = i16(l);
        out[2 * i + 1] = i16(r);
        g_out.last_left = i16(l);
        g_out.last_right = i16(r);
    }
    const double end = h * step + pos;
    // Only whole frames leave the ring; an end of 4.5 takes 4 and leaves 0.5 for the next call.
    // With nothing played, end is below 1 and the ring is not touched.
    const u32 consumed = u32(end);
    if (consumed > 0) dsp_ring_consume(dsp, consumed);
    g_out.pos = end - consumed;

    // The ring ran short: the rest of the buffer fades out from the last frame played, and priming
    // holds the sound back until the ring has filled again.
    if (h < frames) {
        g_out.pos = 0;
        g_out.fade_in = true;
        g_out.fade_count = 0;
        g_out.priming = true;
        g_out.hold = kHold;
        audio_stats_underflow(n, u32(frames - h));
        rt_resample_fade(out + 2 * h, frames - h);
    }
}

// Builds one host buffer: ring sound, then the MSU-1, then the PCM voices, and the glide over the
// sum. Anything but stereo gets silence.
void rt_audio_fill(i16* out, int frames, int channels) {
    if (!out || frames <= 0) return;
    if (channels != 2) {
        std::fill(out, out + frames * std::max(channels, 0), i16(0));
        return;
    }
    MachineLockGuard lock;
    // Owed clocks may still have samples to produce, so they run before the ring's fill is
    // measured.
    rt_apu_settle();
    rt_resample(machine_dsp(), out, frames);
    msu1_mix(out, frames);
    rt_pcm_mix(out, frames, int(std::lround(g_out.rate)), channels);
    for (int i = 0; i < frames && g_out.cross_fade > 0; ++i, --g_out.cross_fade) {
        const int n = g_out.cross_fade;
        // The weights add up to 128. At a count of 128 a held 1280 against a new 0 gives 1270, and
        // at 1 the held frame has no weight left. The counter carries over into the next buffer.
        out[2 * i] = i16((g_out.held_left * (n - 1) + out[2 * i] * (129 - n)) / 128);
        out[2 * i + 1] = i16((g_out.held_right * (n - 1) + out[2 * i + 1] * (129 - n)) / 128);
    }
    // Saved after the glide, so a new glide begins at what was really put out.
    g_out.previous_left = out[2 * frames - 2];
    g_out.previous_right = out[2 * frames - 1];
}

u32 rt_dsp_ring_pos() {
    MachineLockGuard lock;
    rt_apu_settle();
    return dsp_ring_write_pos(machine_dsp());
}

void rt_dsp_set_ring_pos(u32 count) {
    MachineLockGuard lock;
    // Run later, the owed clocks would move the position just set.
    rt_apu_settle();
    dsp_ring_set_write_pos(machine_dsp(), count);
}

// --- PCM voices ---

bool rt_pcm_set_slot(int slot, const PcmSlot& source) {
    // Slots count from 1. A source without data is accepted and empties the slot. Only the pointer
    // to the samples is stored, so they must stay in memory as long as the slot refers to them.
    if (slot < 1 || slot > kPcmSlots) return false;
    if (source.data && (source.frames < 1 || source.sample_rate < 1 ||
                        (source.channels != 1 && source.channels != 2)))
        return false;
    MachineLockGuard lock;
    g_pcm.slots[slot - 1] = source;
    return true;
}

// The state is taken unchecked; rt_pcm_mix clears a voice whose slot or position turns out not to
// fit.
bool rt_pcm_play(int voice, const PcmVoice& state) {
    if (voice < 0 || voice >= kPcmVoices) return false;
    MachineLockGuard lock;
    g_pcm.voices[voice] = state;
    return true;
}

PcmVoice rt_pcm_voice(int voice) {
    if (voice < 0 || voice >= kPcmVoices) return PcmVoice{};
    MachineLockGuard lock;
    return g_pcm.voices[voice];
}

u32 rt_pcm_generation() {
    MachineLockGuard lock;
    return g_pcm.generation;
}

// Blends a frame with the next by a 32-bit fraction: 100 and 200 at 0x80000000 give 150. The last
// frame has no successor and is returned as it is; index must lie within the slot.
int rt_pcm_sample(const PcmSlot& slot, u64 index, u32 fraction, int channel) {
    const i16* s = slot.data + index * slot.channels + channel;
    if (index + 1 >= u64(slot.frames)) return s[0];
    return int(s[0] + ((i64(fraction) * (s[slot.channels] - s[0])) >> 32));
}

// Adds the voices to what out already holds. The sums are kept in int and clamped once at the end,
// so loud voices do not wrap, and voices that finish are cleared on the way.
void rt_pcm_mix(i16* out, int frames, int rate, int channels) {
    if (!out || frames < 1 || rate < 8000 || rate > 192000 || (channels != 1 && channels != 2))
        return;
    for (int f = 0; f < frames; ++f) {
        i16* frame = out + f * channels;
        int sum[2] = {frame[0], channels == 2 ? frame[1] : 0};
        for (PcmVoice& v : g_pcm.voices) {
            if (v.slot == 0) continue;
            if (v.slot < 1 || v.slot > kPcmSlots) {
                v = PcmVoice{};
                continue;
            }
            const PcmSlot& s = g_pcm.slots[v.slot - 1];
            // The position holds the frame number in its upper 32 bits and the fraction in the
            // lower.
            u64 index = v.position >> 32;
            const u32 fraction = u32(v.position);
            // Checked for each frame, because the slot may have been emptied or given a shorter
            // sound since the voice began.
            if (!s.data || index >= u64(s.frames)) {
                v = PcmVoice{};
                continue;
            }
            for (int c = 0; c < channels; ++c) {
                // A stereo sound on a mono output is averaged, and a mono one on a stereo output
                // goes to both sides.
                const int x = channels == 1 && s.channels == 2
                                  ? (rt_pcm_sample(s, index, fraction, 1) +
                                     rt_pcm_sample(s, index, fraction, 0)) /
                                        2
                                  : rt_pcm_sample(s, index, fraction, s.channels == 1 ? 0 : c);
                sum[c] += v.volume * x / 100;
            }
            const u64 scale = v.rate_scale < 1 ? 1024 : u64(v.rate_scale);
            // A scale of 1024 is normal speed: a 22050 Hz sound at a 44100 Hz output advances by
            // 0x80000000, half a frame. The product may exceed 64 bits, hence the wider type.
            const unsigned __int128 step =
                ((unsigned __int128)scale * ((u64(s.sample_rate) << 32) / u64(rate))) >> 10;
            // True exactly when the addition would overflow 64 bits; the voice ends instead of
            // jumping back to its start.
            if (step > ~v.position) {
                v = PcmVoice{};
                continue;
            }
            v.position += u64(step);
            index = v.position >> 32;
            if (v.loop) {
                const u64 start = u64(std::max(0, v.loop_start)), end = v.loop_end;
                if (index >= end) {
                    // With a loop from 100 to 200, frame 205 becomes 105, so the overshoot is
                    // kept. Frame 350 is still outside after one loop length and goes to 100, as
                    // does every position when the loop is empty. The fraction survives.
                    index = end > start ? index - (end - start) : start;
                    if (index < start || index >= end) index = start;
                    v.position = index << 32 | u32(v.position);
                }
            } else if (index >= u64(s.frames)) {
                v = PcmVoice{};
            }
        }
        for (int c = 0; c < channels; ++c)
            frame[c] = i16(std::clamp(sum[c], -32768, 32767));
    }
}

void rt_pcm_stop_all() {
    MachineLockGuard lock;
    for (PcmVoice& v : g_pcm.voices)
        v = PcmVoice{};
    ++g_pcm.generation;
}

// --- the deferred unlock callback ---

void rt_set_unlock_callback(void (*callback)()) { g_unlock_callback = callback; }

// A hidden frame runs no callback, and neither does a callback that ends up here again on its own
// thread.
void rt_run_unlock_callback() {
    void (*callback)() = g_unlock_callback;
    if (!callback || rt_hidden_frame() || t_in_unlock_callback) return;
    t_in_unlock_callback = true;
    callback();
    t_in_unlock_callback = false;
}
