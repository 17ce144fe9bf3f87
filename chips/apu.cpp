#include "chips/apu.h"

#include "chips/sdsp.h"
#include "chips/sdsp_clock.h"
#include "chips/spc700.h"
#include "runtime/bus.h"
#include "runtime/env.h"
#include "runtime/save_state.h"
#include "services/apu_stats.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

const u8 apu_ipl_rom[64] = {
    0xCD, 0xEF, 0xBD, 0xE8, 0x00, 0xC6, 0x1D, 0xD0, 0xFC, 0x8F, 0xAA, 0xF4, 0x8F, 0xBB, 0xF5, 0x78,
    0xCC, 0xF4, 0xD0, 0xFB, 0x2F, 0x19, 0xEB, 0xF4, 0xD0, 0xFC, 0x7E, 0xF4, 0xD0, 0x0B, 0xE4, 0xF5,
    0xCB, 0xF4, 0xD7, 0x00, 0xFC, 0xD0, 0xF3, 0xAB, 0x01, 0x10, 0xEF, 0x7E, 0xF4, 0x10, 0xEB, 0xBA,
    0xF6, 0xDA, 0x00, 0xBA, 0xF4, 0xC4, 0xF4, 0xDD, 0x5D, 0xD0, 0xDB, 0x1F, 0x00, 0x00, 0xC0, 0xFF,
};

namespace {

constexpr u8 kTimerReload[3] = {128, 128, 16};
constexpr u32 kApuRegisterBlock = 65576; // ARAM and the register bytes after it
constexpr u64 kFrameMappingWindow = 34175;

struct ApuSettings {
    bool access_model;
    long long read_bias;
    long long write_bias;
    long long timer_phase;
    bool exec_log;
    long long exec_from, exec_to;
    bool dsp_log;
    bool port_log;
    bool dsp_per_clock; // kept here: the run loops ask every batch
};

const ApuSettings& settings() {
    static const ApuSettings s = [] {
        ApuSettings r{};
        const char* model = std::getenv("KORVATH_SPC_ACCESS_CYCLES");
        r.access_model = !model || model[0] != '0';
        r.read_bias = rt_env_int("KORVATH_SPC_READ_BIAS", 0);
        r.write_bias = rt_env_int("KORVATH_SPC_WRITE_BIAS", 0);
        r.timer_phase = rt_env_int("KORVATH_SPC_TIMER_PHASE", r.access_model ? 1 : 0);
        if (const char* range = std::getenv("KORVATH_SPC_EXEC_LOG"))
            r.exec_log = std::sscanf(range, "%lld-%lld", &r.exec_from, &r.exec_to) == 2;
        r.dsp_log = rt_env_set("KORVATH_DSP_LOG");
        r.port_log = rt_env_set("KORVATH_PORT_LOG");
        r.dsp_per_clock = dsp_per_clock_enabled();
        return r;
    }();
    return s;
}

u8 access_index(const Apu* apu) { return apu->core->access_index; }
u8 test_register(const Apu* apu) { return apu->test_flipped ^ 0x0A; }

// TEST bits 4-5 stretch RAM cycles, bits 6-7 those of the registers and the boot ROM.
void set_wait_states(Apu* apu) {
    static constexpr u8 kWaits[4] = {0, 1, 4, 9};
    const u8 test = test_register(apu);
    apu->core->wait_ram = kWaits[(test >> 4) & 3];
    apu->core->wait_io = kWaits[test >> 6];
}
bool in_lookahead(const Apu* apu) { return apu->core->lookahead != 0; }

// --- timers ---

void timer_tick(ApuTimer& t) {
    ++t.counter;
    if (t.counter == t.target) { // a target of 0 matches when the counter wraps: 256 ticks
        t.counter = 0;
        t.output = (t.output + 1) & 15;
    }
}

// TEST bit 3 set and bit 0 clear let the timers count.
bool timers_counting(const Apu* apu) { return (test_register(apu) & 0x09) == 0x08; }

void timer_step(ApuTimer& t, u8 reload, bool counting) {
    if (t.divider == 0) {
        t.divider = reload;
        if (t.enable && counting) timer_tick(t);
    }
    --t.divider;
}

// The same result as n timer steps, in whole divider and target periods.
inline void timer_advance(ApuTimer& t, u8 reload, u64 n, bool counting) {
    if (n <= t.divider) {
        t.divider = u8(t.divider - n);
        return;
    }
    const u64 after_reload = n - t.divider - 1;
    const u64 ticks = 1 + after_reload / reload;
    t.divider = u8(reload - 1 - after_reload % reload);
    if (!t.enable || !counting) return;
    const u32 period = t.target ? t.target : 256;
    u32 to_match = u8(t.target - t.counter);
    if (to_match == 0) to_match = 256;
    if (ticks < to_match) {
        t.counter = u8(t.counter + ticks);
        return;
    }
    const u64 rest = ticks - to_match;
    t.output = u8((t.output + 1 + rest / period) & 15);
    t.counter = u8(rest % period);
}

// The clocks the run loop let the timers lag: whole stretches before the running
// instruction, in which no access had caught them up.
void timers_settle(Apu* apu) {
    if (apu->timer_lag == 0) return;
    const bool counting = timers_counting(apu);
    timer_advance(apu->timer[0], kTimerReload[0], apu->timer_lag, counting);
    timer_advance(apu->timer[1], kTimerReload[1], apu->timer_lag, counting);
    timer_advance(apu->timer[2], kTimerReload[2], apu->timer_lag, counting);
    apu->timer_lag = 0;
}

// Brings the timers to cycle k of the running instruction.
void apu_timers_catch_up(Apu* apu, u8 k) {
    timers_settle(apu);
    if (!settings().access_model) return;
    for (int t = 0; t < 3; ++t)
        for (; apu->timer_catch_up[t] < k; ++apu->timer_catch_up[t])
            timer_step(apu->timer[t], kTimerReload[t], timers_counting(apu));
}

// --- S-DSP ---

// The pipeline's steps of finished instructions that nothing has needed yet.  It reads
// audio RAM, so an SPC700 write takes them first, and so do its register accesses, the port
// events (they note the samples made) and the end of a run.  Its echo writes (steps 29 and
// 30) are never held back: any read may see them.
void dsp_settle(Apu* apu) {
    if (apu->dsp_lag == 0) return;
    dsp_clock_run(apu->dsp, apu->dsp_lag);
    apu->dsp_lag = 0;
}

// By the pipeline's next step: the steps a lag may hold before it takes in step 29 or 30.
struct EchoWriteGap {
    u8 of[32];
};
constexpr EchoWriteGap kEchoWriteGap = [] {
    EchoWriteGap g{};
    for (int s = 0; s < 32; ++s)
        g.of[s] = u8(std::min((29 - s) & 31, (30 - s) & 31));
    return g;
}();

bool lag_reaches_echo_write(const Apu* apu) {
    return apu->dsp_lag > kEchoWriteGap.of[apu->dsp->clock_state.step & 31];
}

// The lag and the clocks up to cycle k follow one another, so one run takes both.
void apu_dsp_catch_up(Apu* apu, u8 k) {
    const ApuSettings& s = settings();
    u32 steps = apu->dsp_lag;
    apu->dsp_lag = 0;
    if (s.access_model && s.dsp_per_clock && apu->dsp_catch_up < k) {
        steps += u32(k - apu->dsp_catch_up);
        apu->dsp_catch_up = k;
    }
    dsp_clock_run(apu->dsp, steps);
}

void dsp_whole_sample(Apu* apu) {
    const u8 endx = dsp_read_reg(apu->dsp, 0x7C);
    dsp_run_sample(apu->dsp);
    const u8 raised = dsp_read_reg(apu->dsp, 0x7C) & ~endx;
    if (settings().dsp_log && raised)
        std::fprintf(stderr, "[pl] SX %02X %llu 7C\n", raised, (unsigned long long)apu->clock);
}

// --- one clock for every part ---
//
// The APU clock is the only time base.  Every SMP clock gives the running instruction,
// each timer and the S-DSP exactly one step, whichever loop runs it:
// - the S-DSP model is chosen once: the per-clock pipeline when it is enabled, else the
//   per-sample model; both loops drive that model and no other, so each 32 clocks make
//   one sample from one model and nothing writes ENDX, ENVX or OUTX twice;
// - a unit that an access already caught up to cycle k of the running instruction is
//   owed nothing for the first k clocks of it: both loops consume the catch-up counters
//   before stepping the unit, so a batch never steps a timer or the pipeline again;
// - the batch ends a stretch at the next sample (per-sample model), the end of the
//   instruction and the next queued port write, so it applies writes and starts
//   instructions on the same clocks as the single step.
// A batched run and a clock-by-clock run of the same program therefore end in the same
// state.

[[gnu::always_inline]] inline void advance_dsp(Apu* apu, u64 n, bool per_clock) {
    if (per_clock) {
        const u64 owed = std::min<u64>(apu->dsp_catch_up, n);
        apu->dsp_catch_up = u8(apu->dsp_catch_up - owed);
        apu->dsp_lag += u32(n - owed);
        if (lag_reaches_echo_write(apu)) dsp_settle(apu);
    } else if ((apu->phase & 31) == 0) {
        dsp_whole_sample(apu);
    }
}

template <int T> void advance_timer(Apu* apu, u64 n) {
    const u64 owed = std::min<u64>(apu->timer_catch_up[T], n);
    apu->timer_catch_up[T] = u8(apu->timer_catch_up[T] - owed);
    timer_advance(apu->timer[T], kTimerReload[T], n - owed, timers_counting(apu));
}

// Each timer on its own, so that its reload is a constant the divisions can use.  Stretches
// that no access caught up are only counted; the timers take them at their next access or
// at the end of the run, in one advance that equals the single steps.
void advance_timers(Apu* apu, u64 n) {
    if ((apu->timer_catch_up[0] | apu->timer_catch_up[1] | apu->timer_catch_up[2]) == 0) {
        apu->timer_lag += n;
        return;
    }
    timers_settle(apu);
    advance_timer<0>(apu, n);
    advance_timer<1>(apu, n);
    advance_timer<2>(apu, n);
}

// --- port queue ---

bool queue_empty(const Apu* apu) { return apu->queue_read == apu->queue_write; }
bool queue_full(const Apu* apu) { return apu->queue_write - apu->queue_read >= kApuQueueSize; }
ApuPortQueueEntry& queue_slot(Apu* apu, u32 index) { return apu->queue[index % kApuQueueSize]; }

void apply_port_writes_until(Apu* apu, u64 limit) {
    while (!queue_empty(apu)) {
        const ApuPortQueueEntry& e = queue_slot(apu, apu->queue_read);
        if (e.time > limit) break;
        dsp_settle(apu);
        apu->input[e.port & 3] = e.value;
        apu_events_port_applied(e.port & 3, e.value);
        ++apu->queue_read;
    }
}

void apu_apply_due_port_writes(Apu* apu) {
    if (!queue_empty(apu)) apply_port_writes_until(apu, apu->clock);
}

// Equal times keep their arrival order.
void queue_insert_ordered(Apu* apu, u8 port, u8 value, u64 time) {
    u32 i = apu->queue_write;
    while (i != apu->queue_read && queue_slot(apu, i - 1).time > time) {
        queue_slot(apu, i) = queue_slot(apu, i - 1);
        --i;
    }
    queue_slot(apu, i) = ApuPortQueueEntry{time, u8(port & 3), value, {}};
    ++apu->queue_write;
    apu->latest_queued = std::max(apu->latest_queued, time);
}

void rebase(Apu* apu, u64 cpu_time) {
    apu->base_clock = apu->clock;
    apu->base_cpu_time = cpu_time;
    apu->mapping_established = 1;
}

// --- run loops ---

bool apu_port_access_beyond_target(Apu* apu) {
    if (!apu->run_until_armed || apu->run_until_target >= apu->clock + 16) return false;
    const int k = spc_peek_port_access(apu->core);
    if (k < 0) return false;
    const ApuSettings& s = settings();
    const i64 reach = i64(apu->clock) + std::max(s.read_bias, s.write_bias) + k;
    return i64(apu->run_until_target) < reach;
}

void run_stretches(Apu* apu, u64 clocks) {
    const bool per_clock = settings().dsp_per_clock;
    while (clocks > 0) {
        apu_apply_due_port_writes(apu);
        if (apu->cycles_left == 0) {
            if (apu_port_access_beyond_target(apu)) {
                apu->stopped_at_port = 1;
                return;
            }
            apu->cycles_left = spc_step(apu->core);
        }
        // The per-sample model makes its sample on the stretch that starts one.
        u64 n = std::min<u64>(clocks, apu->cycles_left);
        if (!per_clock) n = std::min<u64>(n, 32 - (apu->phase & 31));
        if (!queue_empty(apu)) n = std::min(n, queue_slot(apu, apu->queue_read).time - apu->clock);
        advance_dsp(apu, n, per_clock);
        advance_timers(apu, n);
        apu->cycles_left = u8(apu->cycles_left - n);
        apu->phase += u32(n);
        apu->clock += n;
        clocks -= n;
    }
}

void apu_run_clocks_batch(Apu* apu, u64 clocks) {
    run_stretches(apu, clocks);
    dsp_settle(apu);
    timers_settle(apu);
}

void apu_log_port_access(const Apu* apu, char direction, u8 value, u16 address) {
    if (!settings().port_log) return;
    const Spc700* c = apu->core;
    std::fprintf(stderr, "[pl] S%c %02X %llu %04X %02X %u %u\n", direction, value,
                 (unsigned long long)(apu->clock + c->access_index), c->instr_pc, c->opcode,
                 c->access_index, unsigned(address - 0xF4));
}

} // namespace

bool apu_access_model() { return settings().access_model; }

void apu_connect(Apu* apu, Spc700* core, SDsp* dsp) {
    apu->core = core;
    apu->dsp = dsp;
    core->bus = apu;
    dsp->aram = apu->aram;
}

void apu_reset(Apu* apu) {
    const ApuSettings& s = settings();
    apu->ipl_enabled = 1;
    spc_reset(apu->core);
    dsp_reset(apu->dsp);
    std::memset(apu->aram, 0, sizeof apu->aram);
    apu->dsp_address = 0;
    apu->test_flipped = 0;
    apu->phase = 0;
    std::memset(apu->input, 0, sizeof apu->input);
    std::memset(apu->aux, 0, sizeof apu->aux);
    std::memset(apu->output, 0, sizeof apu->output);
    // Dividers start full: a phase of 0 is a whole period before the first tick.
    for (int t = 0; t < 3; ++t) {
        const long long reload = kTimerReload[t];
        const long long phase = ((s.timer_phase % reload) + reload) % reload;
        apu->timer[t] = ApuTimer{u8(reload - phase), 0, 0, 0, 0};
    }
    apu->clock = 0;
    apu->run_until_armed = 0;
    apu->stopped_at_port = 0;
    apu->run_until_target = 0;
    apu->cycles_left = s.access_model ? 3 : 7;
    std::memset(apu->timer_catch_up, 0, sizeof apu->timer_catch_up);
    apu->timer_lag = 0;
    apu->dsp_lag = 0;
    apu->dsp_catch_up = 0;
    apu->queue_read = apu->queue_write = 0;
    apu->base_cpu_time = apu->base_clock = apu->last_cpu_time = apu->latest_queued = 0;
    apu->mapping_established = 0;
}

void apu_step_clock(Apu* apu) {
    apu_apply_due_port_writes(apu);
    if (apu->cycles_left == 0) {
        if (apu_port_access_beyond_target(apu)) {
            apu->stopped_at_port = 1;
            return;
        }
        const ApuSettings& s = settings();
        if (s.exec_log && i64(apu->clock) >= s.exec_from && i64(apu->clock) <= s.exec_to) {
            const Spc700* c = apu->core;
            std::fprintf(stderr, "[sx] %04X %llu %02X %02X %02X a=%02X y=%02X\n", c->pc,
                         (unsigned long long)apu->clock, apu->aram[c->pc],
                         apu->aram[u16(c->pc + 1)], apu->aram[u16(c->pc + 2)], c->a, c->y);
        }
        apu->cycles_left = u8(spc_step(apu->core) - 1);
    } else {
        --apu->cycles_left;
    }
    advance_dsp(apu, 1, settings().dsp_per_clock);
    dsp_settle(apu);
    advance_timers(apu, 1);
    timers_settle(apu);
    ++apu->phase;
    ++apu->clock;
}

void apu_run_clocks(Apu* apu, u32 clocks) { apu_run_clocks_batch(apu, clocks); }

bool apu_run_until(Apu* apu, u64 target, u32 budget) {
    apu->run_until_armed = 1;
    apu->stopped_at_port = 0;
    apu->run_until_target = target;
    bool reached;
    for (;;) {
        if (apu->clock > target || apu->stopped_at_port) {
            reached = true;
            break;
        }
        if (budget == 0) {
            reached = false;
            break;
        }
        const u64 n = std::min<u64>(budget, target - apu->clock + 1);
        apu_run_clocks_batch(apu, n);
        budget -= u32(n);
    }
    apu->run_until_armed = 0;
    return reached;
}

bool apu_run_to_cpu_time(Apu* apu, u64 cpu_time, u32 budget) {
    if (!apu->mapping_established) {
        if (cpu_time > kFrameMappingWindow) return true;
        apu->base_cpu_time = apu->base_clock = apu->last_cpu_time = apu->latest_queued = 0;
        apu->mapping_established = 1;
    }
    u64 target;
    if (!apu_cpu_time_target(apu, cpu_time, &target)) return true;
    apu->stopped_at_port = 0;
    apu->run_until_target = target;
    apu->run_until_armed = settings().access_model ? 1 : 0;
    while (!apu->stopped_at_port) {
        apu_apply_due_port_writes(apu);
        if (apu->clock >= target) break;
        if (budget == 0) {
            apu->run_until_armed = 0;
            return false;
        }
        const u64 n = std::min<u64>(budget, target - apu->clock);
        apu_run_clocks_batch(apu, n);
        budget -= u32(n);
    }
    apu->run_until_armed = 0;
    apu->stopped_at_port = 0;
    return true;
}

bool apu_cpu_time_target(const Apu* apu, u64 cpu_time, u64* target) {
    if (!apu->mapping_established || cpu_time < apu->base_cpu_time) return false;
    *target = std::max(apu->base_clock + (cpu_time - apu->base_cpu_time), apu->latest_queued);
    return true;
}

bool apu_port_queue_insert(Apu* apu, u8 port, u8 value, u64 time) {
    if (queue_full(apu)) return false;
    queue_insert_ordered(apu, port, value, std::max(time, apu->clock));
    return true;
}

bool apu_port_queue_insert_mapped(Apu* apu, u8 port, u8 value, u64 cpu_time) {
    if (queue_full(apu)) return false;
    // A CPU-side time that went backwards starts a new mapping.
    if (!apu->mapping_established || cpu_time < apu->last_cpu_time || cpu_time < apu->base_cpu_time)
        rebase(apu, cpu_time);
    u64 mapped = apu->base_clock + (cpu_time - apu->base_cpu_time);
    if (mapped < apu->clock) {
        // A small lag is the access model's timing noise; a larger one means the mapping
        // has drifted.
        if (!settings().access_model || apu->clock - mapped > 64) rebase(apu, cpu_time);
        mapped = apu->clock;
    }
    const u64 time = std::max(mapped, apu->latest_queued);
    queue_insert_ordered(apu, port, value, time);
    apu->last_cpu_time = cpu_time;
    apu->latest_queued = time;
    return true;
}

void apu_port_write_now(Apu* apu, u8 port, u8 value) {
    apu->input[port & 3] = value;
    apu_events_port_applied(port & 3, value);
}

void apu_port_queue_save(const Apu* apu, ApuPortQueueSnapshot* out) {
    if (!apu || !out) return;
    std::memcpy(out->queue, apu->queue, sizeof out->queue);
    out->queue_read = apu->queue_read;
    out->queue_write = apu->queue_write;
    out->clock = apu->clock;
    out->base_cpu_time = apu->base_cpu_time;
    out->base_clock = apu->base_clock;
    out->last_cpu_time = apu->last_cpu_time;
    out->latest_queued = apu->latest_queued;
    out->mapping_established = apu->mapping_established;
    std::memset(out->reserved, 0, sizeof out->reserved);
}

bool apu_port_queue_restore(Apu* apu, const ApuPortQueueSnapshot* in) {
    if (!apu || !in || in->queue_write - in->queue_read > kApuQueueSize) return false;
    std::memcpy(apu->queue, in->queue, sizeof apu->queue);
    apu->queue_read = in->queue_read;
    apu->queue_write = in->queue_write;
    apu->clock = in->clock;
    apu->base_cpu_time = in->base_cpu_time;
    apu->base_clock = in->base_clock;
    apu->last_cpu_time = in->last_cpu_time;
    apu->latest_queued = in->latest_queued;
    apu->mapping_established = in->mapping_established ? 1 : 0;
    return true;
}

void apu_serialize(Apu* apu, StateStream* s) {
    const bool with_catch_up = rt_state_version() > 10;
    if (s->writing) {
        state_bytes(s, apu->aram, kApuRegisterBlock);
        if (with_catch_up) {
            state_bytes(s, apu->timer_catch_up, sizeof apu->timer_catch_up);
            state_value(s, apu->dsp_catch_up);
        }
    } else {
        auto block = std::make_unique<u8[]>(kApuRegisterBlock + 4);
        std::memset(block.get() + kApuRegisterBlock, 0, 4); // older states: nothing owed
        state_scratch(s, block.get(), kApuRegisterBlock + (with_catch_up ? 4 : 0));
        if (state_commits(s)) {
            std::memcpy(apu->aram, block.get(), kApuRegisterBlock);
            std::memcpy(apu->timer_catch_up, block.get() + kApuRegisterBlock, 3);
            apu->dsp_catch_up = block[kApuRegisterBlock + 3];
            set_wait_states(apu);
        }
    }
    dsp_serialize(apu->dsp, s);
    spc_serialize(apu->core, s);
}

namespace {

// The registers $F0-$FF, apart from the RAM reads that make up most of the traffic.
[[gnu::noinline]] u8 apu_register_read(Apu* apu, u16 address) {
    const bool quiet = in_lookahead(apu);
    const u8 k = access_index(apu);
    switch (address) {
    case 0xF2: return apu->dsp_address;
    case 0xF3: {
        if (quiet)
            dsp_settle(apu);
        else
            apu_dsp_catch_up(apu, k);
        const u8 v = dsp_read_reg(apu->dsp, apu->dsp_address & 0x7F);
        if (settings().dsp_log && !quiet)
            std::fprintf(stderr, "[pl] SD %02X %llu %02X\n", v,
                         (unsigned long long)(apu->clock + k), apu->dsp_address);
        return v;
    }
    case 0xF4:
    case 0xF5:
    case 0xF6:
    case 0xF7: {
        if (quiet) return apu->input[address - 0xF4];
        dsp_settle(apu);
        const ApuSettings& s = settings();
        if (s.access_model && k != 0 && k + s.read_bias > 0)
            apply_port_writes_until(apu, apu->clock + u64(k + s.read_bias));
        const u8 v = apu->input[address - 0xF4];
        apu_log_port_access(apu, 'R', v, address);
        apu_events_spc_read(address - 0xF4, v);
        return v;
    }
    case 0xF8:
    case 0xF9: return apu->aux[address - 0xF8];
    case 0xFD:
    case 0xFE:
    case 0xFF: {
        if (!quiet) apu_timers_catch_up(apu, k);
        ApuTimer& t = apu->timer[address - 0xFD];
        const u8 v = t.output;
        if (!quiet) t.output = 0;
        return v;
    }
    default: return 0; // $F0, $F1, $FA-$FC
    }
}

} // namespace

u8 apu_io_read(Apu* apu, u16 address) {
    if (address >= 0xF0 && address <= 0xFF) return apu_register_read(apu, address);
    if (apu->ipl_enabled && address >= 0xFFC0) return apu_ipl_rom[address - 0xFFC0];
    return apu->aram[address];
}

void apu_io_write(Apu* apu, u16 address, u8 value) {
    dsp_settle(apu);
    apu->aram[address] = value;
    if (address < 0xF0 || address > 0xFF) return;
    const u8 k = access_index(apu);
    switch (address) {
    case 0xF1:
        apu_timers_catch_up(apu, k);
        for (int t = 0; t < 3; ++t) {
            const u8 on = (value >> t) & 1;
            // Only a rising enable restarts the count; the divider never stops.
            if (!apu->timer[t].enable && on) apu->timer[t].counter = apu->timer[t].output = 0;
            apu->timer[t].enable = on;
        }
        if (value & 0x10) apu->input[0] = apu->input[1] = 0;
        if (value & 0x20) apu->input[2] = apu->input[3] = 0;
        apu->ipl_enabled = (value >> 7) & 1;
        break;
    case 0xF2: apu->dsp_address = value; break;
    case 0xF3:
        if (settings().dsp_log)
            std::fprintf(stderr, "[pl] SE %02X %llu %02X\n", value,
                         (unsigned long long)(apu->clock + k), apu->dsp_address);
        apu_dsp_catch_up(apu, k);
        if (apu->dsp_address < 0x80) dsp_write_reg(apu->dsp, apu->dsp_address, value);
        break;
    case 0xF4:
    case 0xF5:
    case 0xF6:
    case 0xF7:
        apu_log_port_access(apu, 'W', value, address);
        apu_events_spc_write(address - 0xF4, value);
        apu->output[address - 0xF4] = value;
        break;
    case 0xF8:
    case 0xF9: apu->aux[address - 0xF8] = value; break;
    case 0xFA:
    case 0xFB:
    case 0xFC:
        apu_timers_catch_up(apu, k);
        apu->timer[address - 0xFA].target = value;
        break;
    case 0xF0: {
        apu_timers_catch_up(apu, k);
        apu->test_flipped = value ^ 0x0A;
        set_wait_states(apu);
        break;
    }
    default: break; // $FD-$FF: RAM only
    }
}
