// A machine wired from its parts the way the runtime builds one, for tests that drive the
// CPU side, the bus and the cartridge directly.
#pragma once

#include "chips/apu.h"
#include "chips/ppu.h"
#include "chips/sdsp.h"
#include "chips/spc700.h"
#include "runtime/apu_sync.h"
#include "runtime/bus.h"
#include "runtime/cartridge.h"
#include "runtime/cpu_state.h"
#include "runtime/dma.h"
#include "runtime/frame.h"

#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

struct TestMachine {
    Apu apu{};
    Spc700 spc{};
    SDsp dsp{};
    std::unique_ptr<Ppu> ppu = std::make_unique<Ppu>();
    DmaController dma{};
    Cartridge cart{};
    MachineCpuRecord record{};
    Machine m{};
    std::vector<u8> rom, sram;

    TestMachine(u8 chip, std::vector<u8> image, u32 sram_size = 0)
        : rom(std::move(image)), sram(sram_size, 0) {
        cart.chip_type = chip;
        cart.rom = rom.empty() ? nullptr : rom.data();
        cart.rom_size = u32(rom.size());
        cart.sram = sram.empty() ? nullptr : sram.data();
        cart.sram_size = sram_size;
        cart.clock = &g_cpu.master_cycles;
        m.cpu_record = &record;
        apu_connect(&apu, &spc, &dsp);
        m.apu = &apu;
        m.ppu = ppu.get();
        m.dma = &dma;
        m.cart = &cart;
        dma.machine = &m;
        m.wram = g_ram;
        g_cpu = CpuState{};
        g_cpu.wram = g_ram;
        g_machine = &m;
        g_ppu = ppu.get();
        g_dma = &dma;
        g_sram = cart.sram;
        g_sram_size = sram_size;
        g_memsel = 0;
        g_io_access_count = g_apu_port_access_count = 0;
        g_apu_clocks = ApuFrameClocks{}; // the synchronisation starts afresh, as after rt_reset
        rt_dram_refresh_forget(); // an earlier machine's reset armed it; this one starts clean
        rt_set_in_frame(false);   // frames an earlier test ran leave the runner inside one
        rt_set_state_version(0);
        bus_reset(&m, true);
        m.master_clock = 0;
    }
    ~TestMachine() {
        g_machine = nullptr;
        g_ppu = nullptr;
        g_dma = nullptr;
        g_sram = nullptr;
        g_sram_size = 0;
        g_bus_latch_machine = nullptr;
    }
    TestMachine(const TestMachine&) = delete;
    TestMachine& operator=(const TestMachine&) = delete;

    // Moves the CPU clock and catches the beam up to it.
    void run(u64 cycles) {
        g_cpu.master_cycles += cycles;
        bus_catch_up(&m, g_cpu.master_cycles);
    }
};

// ROM whose every byte tells its own image offset: byte i = (i >> 8) ^ i ^ (i >> 16).
inline std::vector<u8> patterned_rom(size_t size) {
    std::vector<u8> rom(size);
    for (size_t i = 0; i < size; ++i)
        rom[i] = u8((i >> 8) ^ i ^ (i >> 16));
    return rom;
}

inline std::vector<u8> load_test_rom(const std::string& name) {
    const std::string path = std::string(ORRIN_TEST_ROM_DIR) + "/" + name;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("missing test ROM " + path);
    return std::vector<u8>(std::istreambuf_iterator<char>(in), {});
}
