// Runs one of our test ROMs on the machine with the 65816 core stepped directly over the
// CPU-side operations: enough to drive the chips from real guest code in tests.  Internal
// CPU cycles cost 6 master cycles; NMI is taken at the start of vblank when enabled, IRQ
// while the H/V timer flag is set.
#pragma once

#include "machine_fixture.h"

#include "runtime/cpu65816.h"
#include "runtime/frame.h"

#include <stdexcept>

class RomRunner {
  public:
    explicit RomRunner(const std::string& rom_name) : image_(load_test_rom(rom_name)) {
        g_cpu = CpuState{};
        machine_ = SnesInit(image_.data(), image_.size());
        if (!machine_) throw std::runtime_error("SnesInit refused " + rom_name);
        core_.context = this;
        core_.read8 = [](void* self, u32 a) { return static_cast<RomRunner*>(self)->read(a); };
        core_.write8 = [](void* self, u32 a, u8 v) { static_cast<RomRunner*>(self)->write(a, v); };
        core_.main_cpu = 1;
        cpu65816_reset(&core_);
    }

    Machine* machine() { return machine_; }
    Cpu65816& core() { return core_; }

    // Runs until the CPU clock has passed this many more master cycles.
    void run_cycles(u64 cycles) {
        const u64 end = g_cpu.master_cycles + cycles;
        while (g_cpu.master_cycles < end && !core_.stopped)
            step();
        bus_catch_up(machine_, g_cpu.master_cycles);
    }

    void run_frames(int frames) { run_cycles(u64(frames) * kMasterCyclesPerFrame); }

  private:
    u8 read(u32 a) {
        charge(a);
        return cpu_read8(&g_cpu, u8(a >> 16), u16(a));
    }
    void write(u32 a, u8 v) {
        charge(a);
        cpu_write8(&g_cpu, u8(a >> 16), u16(a), v);
    }
    void charge(u32 a) {
        const u32 cost = cpu_access_cycles(a);
        g_cpu.master_cycles += cost;
        ++accesses_;
        bus_catch_up(machine_, g_cpu.master_cycles);
    }

    void step() {
        const BusRegisters& r = machine_->regs;
        const bool vblank = r.v >= 225;
        if (vblank && !was_vblank_ && r.nmi_enable) core_.nmi_pending = 1;
        was_vblank_ = vblank;
        // The IRQ line is a level: it stays low while TIMEUP is set and rises once it is read.
        core_.irq_line = r.timeup && (r.hirq_enable || r.virq_enable) ? 1 : 0;
        accesses_ = 0;
        const u32 cycles = cpu65816_step(&core_);
        const u32 internal = cycles > accesses_ ? cycles - accesses_ : 0;
        g_cpu.master_cycles += internal * 6 + (core_.waiting ? 64 : 0);
        bus_catch_up(machine_, g_cpu.master_cycles);
    }

    std::vector<u8> image_;
    Machine* machine_ = nullptr;
    Cpu65816 core_{};
    bool was_vblank_ = false;
    u32 accesses_ = 0;
};
