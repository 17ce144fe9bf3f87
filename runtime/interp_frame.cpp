#include "runtime/interp_frame.h"

#include "chips/ppu.h"
#include "chips/ppu_compose.h"
#include "chips/ppu_raster.h"
#include "coprocessors/cx4.h"
#include "coprocessors/gsu.h"
#include "coprocessors/sa1.h"
#include "runtime/bus.h"
#include "runtime/cartridge.h"
#include "runtime/cpu_state.h"
#include "runtime/dma.h"
#include "runtime/frame.h"
#include "runtime/interp_bridge.h"

#include <algorithm>

bool g_interp_frame_running = false;

namespace {

u32 g_resume_pc = 0; // 0 = not started
u8 g_waiting = 0;

constexpr u32 kDeadlineLine = 225; // the first line after the picture
constexpr int kMaxPasses = 1024;
constexpr int kMaxBeamSteps = 1200;
constexpr u32 kVectorBank = 0x00FFE0; // where the interrupt vectors are read from

u16 read_vector(Machine* m, u16 address) {
    return u16(snes_read(m, address) | snes_read(m, u16(address + 1)) << 8);
}

// Emulation mode has its own vectors, as the core's own interrupt entry uses.
u16 nmi_vector(Machine* m) { return read_vector(m, g_cpu.e ? 0xFFFA : 0xFFEA); }
u16 irq_vector(Machine* m) { return read_vector(m, g_cpu.e ? 0xFFFE : 0xFFEE); }

// Pushes one byte and returns the master cycles its write takes.
u32 push8(CpuState* cpu, u8 value) {
    const u32 cost = cpu_access_cycles(cpu->S);
    cpu_write8(cpu, 0x00, cpu->S, value);
    cpu->S = cpu->e ? u16(0x0100 | u8(cpu->S - 1)) : u16(cpu->S - 1);
    return cost;
}

// The processor's own reset state: a game starts in emulation mode with 8-bit registers.
void reset_processor(CpuState* cpu) {
    cpu->e = cpu->m = cpu->x = cpu->i = 1;
    cpu->d = 0;
    cpu->D = 0;
    cpu->DB = cpu->PB = 0;
    cpu->X &= 0xFF;
    cpu->Y &= 0xFF;
    cpu->S = u16(0x0100 | (cpu->S & 0xFF));
}

void take_bridge_resume() {
    if (const u32 pc = interp_resume_pc()) g_resume_pc = pc;
}

void start_capture(Machine* m) {
    bus_set_hdma_timing(m, false);
    bus_set_irq_timers(true);
    ppu_raster_begin_capture(m->ppu);
}

void catch_up(Machine* m, u64 t) {
    bus_catch_up(m, t);
    cart_run_to(m->cart, t);
}

} // namespace


bool rt_irq_pending() {
    const Machine* m = g_machine;
    if (!m) return false;
    if (m->regs.timeup) return true;
    const Cartridge* cart = m->cart;
    if (!cart) return false;
    return (cart->gsu && gsu_irq_line(cart->gsu)) || (cart->cx4 && cx4_irq_line(cart->cx4)) ||
           (cart->sa1 && sa1_cpu_irq_pending(cart->sa1));
}

void rt_interp_interrupt(u16 vector, u64 deadline) {
    CpuState* cpu = &g_cpu;
    const u8 p = u8(cpu->n << 7 | cpu->v << 6 | cpu->m << 5 | cpu->x << 4 | cpu->d << 3 |
                    cpu->i << 2 | cpu->z << 1 | cpu->c);
    cpu->P = p;
    // The entry takes the processor's own cycles: a discarded opcode fetch and an internal
    // cycle, the pushes, then the two vector bytes (7 cycles in emulation mode, 8 native).
    u64 cost = cpu_access_cycles(g_resume_pc) + 6 + 2 * cpu_access_cycles(kVectorBank);
    // Emulation mode pushes no bank and P with the break bit clear, as the core's RTI expects.
    if (!cpu->e) cost += push8(cpu, u8(g_resume_pc >> 16));
    cost += push8(cpu, u8(g_resume_pc >> 8));
    cost += push8(cpu, u8(g_resume_pc));
    cost += push8(cpu, cpu->e ? u8(p & ~0x10) : p);
    cpu->cycle_count += cpu->e ? 7 : 8;
    cpu->master_cycles += cost;
    rt_dram_refresh_account();
    cpu->i = 1;
    cpu->d = 0;
    cpu->P = u8((p & 0xF7) | 0x04);
    interp_set_deadline(deadline);
    interp_run_handler(cpu, vector);
    interp_set_deadline(0);
    take_bridge_resume();
}

namespace {

void take_nmi(Machine* m, u64 deadline) {
    m->regs.nmi_pending = 0;
    m->regs.nmi_in_service = 1;
    g_waiting = 0;
    rt_interp_interrupt(nmi_vector(m), deadline);
    m->regs.nmi_in_service = 0;
    if (interp_take_wai()) g_waiting = 1;
}

} // namespace

void rt_interp_run_frame() {
    Machine* m = g_machine;
    if (!m) return;
    g_interp_frame_running = true;
    CpuState* cpu = &g_cpu;
    take_bridge_resume();
    const u32 to_line = bus_cycles_to_line(m, kDeadlineLine);
    const u64 deadline = m->master_clock + (to_line ? to_line : kMasterCyclesPerFrame);

    if (g_resume_pc == 0) {
        reset_processor(cpu);
        g_waiting = 0;
        g_resume_pc = read_vector(m, 0xFFFC);
        start_capture(m);
    } else {
        ppu_latch_overscan(m->ppu);
        ppu_vblank_start(m->ppu);
        start_capture(m);
        if (m->regs.nmi_enable) take_nmi(m, deadline);
    }

    for (int pass = 0; pass < kMaxPasses && cpu->master_cycles < deadline; ++pass) {
        if (g_waiting && (rt_nmi_pending() || rt_irq_pending())) g_waiting = 0;
        if (!g_waiting && !rt_nmi_pending() && (cpu->i || !rt_irq_pending())) {
            interp_set_deadline(deadline);
            interp_run_scheduled(cpu, g_resume_pc);
            interp_set_deadline(0);
            take_bridge_resume();
            if (interp_take_wai()) g_waiting = 1;
        }
        if (cpu->master_cycles >= deadline) break;
        if (rt_nmi_pending()) {
            take_nmi(m, deadline);
        } else if (!cpu->i && rt_irq_pending()) {
            g_waiting = 0;
            rt_interp_interrupt(irq_vector(m), deadline);
            // A handler that stopped at WAI leaves main code waiting, as after the NMI.
            if (interp_take_wai()) g_waiting = 1;
        } else {
            if (cpu->master_cycles <= m->master_clock) {
                const u32 n = bus_cycles_to_irq(m);
                const u64 step = n == 0 ? kMasterCyclesPerLine : std::min<u64>(n + 1ull, 1364);
                cpu->master_cycles = std::min(cpu->master_cycles + step, deadline);
                rt_dram_refresh_mark();
            }
            catch_up(m, cpu->master_cycles);
        }
    }

    if (cpu->master_cycles < deadline) {
        cpu->master_cycles = deadline;
        rt_dram_refresh_mark();
        catch_up(m, deadline);
    }
    for (int k = 0; k < kMaxBeamSteps && m->master_clock < deadline; ++k) {
        const u64 before = m->master_clock;
        bus_advance(m, u32(std::min<u64>(deadline - before, 0xFFFFFFFFull)));
        if (m->master_clock == before) break;
    }
    cart_run_to(m->cart, cpu->master_cycles);
    g_interp_frame_running = false;
}

void rt_render_frame() {
    Machine* m = g_machine;
    if (!m) return;
    Ppu* ppu = m->ppu;
    DmaController* dma = m->dma;
    bus_set_hdma_timing(m, false);
    ppu_raster_begin_render(ppu);
    ppu_raster_replay_to_line(ppu, 261);
    u8 hdmaen = 0;
    if (ppu_raster_take_hdmaen(&hdmaen)) dma_arm(dma, hdmaen, true);
    dma_hdma_init(dma);
    dma_hdma_line(dma);
    for (int line = 1; line <= 224; ++line) {
        ppu_raster_replay_to_line(ppu, line - 1);
        if (ppu_raster_take_hdmaen(&hdmaen)) dma_arm(dma, hdmaen, true);
        ppu_render_line(ppu, line);
        dma_hdma_line(dma);
    }
    ppu_raster_end_render(ppu);
}

void rt_interp_restart() {
    g_resume_pc = 0;
    g_waiting = 0;
    g_interp_frame_running = false;
    // The bridge keeps its own resume point; the next frame must not pick it up.
    interp_clear_resume();
}

void rt_interp_resume_get(u32* pc, u8* waiting) {
    if (pc) *pc = g_resume_pc;
    if (waiting) *waiting = g_waiting;
}

void rt_interp_resume_set(u32 pc, u8 waiting) {
    g_resume_pc = pc & 0xFFFFFF;
    g_waiting = waiting ? 1 : 0;
}
