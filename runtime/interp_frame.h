// A whole frame through the interpreter, for builds without recompiled code: the reset
// vector on the first frame, an NMI at the start of every later one, main code up to the end
// of the visible picture with IRQs delivered between runs, and the render from the logged
// PPU writes with HDMA applied line by line.
#pragma once

#include "runtime/bus.h"
#include "runtime/types.h"

void rt_interp_run_frame();
void rt_render_frame();
// The next frame starts from the reset vector.
void rt_interp_restart();

// Where main code continues (0 = not started) and whether it waits in WAI; save states
// carry both.
void rt_interp_resume_get(u32* pc, u8* waiting);
void rt_interp_resume_set(u32 pc, u8 waiting);

// Delivers an interrupt to main code and runs its handler (at the 16-bit vector target).
void rt_interp_interrupt(u16 vector, u64 deadline);
// The main CPU's IRQ line: the H/V timer or a coprocessor.
bool rt_irq_pending();
// Set while the interpreted frame runs.
extern bool g_interp_frame_running;

// An NMI raised outside the frame start, by enabling it while the flag is up.  Only the
// interpreted frame takes it; recompiled frames have their own NMI.
inline bool rt_nmi_pending() {
    return g_interp_frame_running && g_machine && g_machine->regs.nmi_pending;
}
