// Runs one of our test ROMs on the machine the way a build without recompiled code does:
// SnesInit, then whole frames through the frame runner with the interpreted frame as the
// title's run-frame entry (reset vector first, NMI at every later frame start, IRQs between
// runs).
#pragma once

#include "machine_fixture.h"

#include "runtime/cpu65816.h"
#include "runtime/frame.h"
#include "runtime/interp_frame.h"

#include <stdexcept>

class RomRunner {
  public:
    explicit RomRunner(const std::string& rom_name) : image_(load_test_rom(rom_name)) {
        g_cpu = CpuState{};
        machine_ = SnesInit(image_.data(), image_.size());
        if (!machine_) throw std::runtime_error("SnesInit refused " + rom_name);
        info_.id = "rom-runner";
        info_.run_frame = rt_interp_run_frame;
        info_.render_frame = rt_render_frame;
        info_.restart = rt_interp_restart;
        rt_attach_game_info(&info_);
        rt_reset(0);
        refresh_core();
    }
    ~RomRunner() { rt_attach_game_info(nullptr); }
    RomRunner(const RomRunner&) = delete;
    RomRunner& operator=(const RomRunner&) = delete;

    Machine* machine() { return machine_; }
    // The attached entry record: a test may fill in more of the title's entries.
    GameInfo& info() { return info_; }
    CpuState& cpu() { return g_cpu; }
    // The registers where main code stands: PB:PC is its resume point, waiting is set while
    // it is stopped in WAI.
    const Cpu65816& core() const { return core_; }

    // Runs whole frames with pad 1 held as given (PadButtons bits).
    void run_frames(int frames, u16 pad1 = 0) {
        for (int k = 0; k < frames; ++k)
            rt_run_frame(pad1);
        refresh_core();
    }

    // Runs whole frames until the CPU clock has passed this many more master cycles.
    void run_cycles(u64 cycles) {
        const u64 end = g_cpu.master_cycles + cycles;
        while (g_cpu.master_cycles < end)
            rt_run_frame(0);
        refresh_core();
    }

  private:
    void refresh_core() {
        const CpuState& c = g_cpu;
        u32 pc = 0;
        u8 waiting = 0;
        rt_interp_resume_get(&pc, &waiting);
        core_.A = c.A;
        core_.X = c.X;
        core_.Y = c.Y;
        core_.S = c.S;
        core_.D = c.D;
        core_.DB = c.DB;
        core_.PB = u8(pc >> 16);
        core_.PC = u16(pc);
        core_.flag_c = c.c;
        core_.flag_z = c.z;
        core_.flag_v = c.v;
        core_.flag_n = c.n;
        core_.flag_i = c.i;
        core_.flag_d = c.d;
        core_.flag_x = c.x;
        core_.flag_m = c.m;
        core_.flag_e = c.e;
        core_.waiting = waiting;
    }

    std::vector<u8> image_;
    Machine* machine_ = nullptr;
    GameInfo info_{};
    Cpu65816 core_{};
};
