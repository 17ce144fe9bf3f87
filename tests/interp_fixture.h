// A cartridge image assembled by hand, the machine around it and the CPU in native mode with
// 8-bit registers and interrupts off: the ground for interpreter-bridge and wait-loop tests.
#pragma once

#include "machine_fixture.h"

#include "runtime/func_table.h"
#include "runtime/interp_bridge.h"

#include <cstdio>
#include <initializer_list>
#include <string>

struct InterpFixture {
    TestMachine tm;

    explicit InterpFixture(u8 chip = CHIP_LOROM, size_t size = 0x40000)
        : tm(chip, std::vector<u8>(size, 0x00)) {
        g_cpu.e = 0;
        g_cpu.m = g_cpu.x = 1;
        g_cpu.i = 1;
        g_cpu.S = 0x1FF0;
        interp_set_deadline(0);
        interp_clear_resume();
    }
    ~InterpFixture() {
        rt_func_register_table(nullptr, 0, nullptr, 0);
        interp_set_deadline(0);
        interp_clear_resume();
    }

    // Places bytes at a CPU address of the cartridge's ROM.
    void code(u32 pc24, std::initializer_list<u8> bytes) {
        for (u8 b : bytes) {
            const u8 bank = u8(pc24 >> 16);
            const u16 a = u16(pc24);
            const u32 offset = tm.cart.chip_type == CHIP_HIROM
                                   ? (u32(bank & 0x3F) << 16) | a
                                   : (u32(bank & 0x7F) << 15) | (a & 0x7FFF);
            tm.rom.at(offset % tm.rom.size()) = b;
            ++pc24;
        }
    }

    // A return address on the guest stack, as a JSR to the entry would leave it.
    void push_return(u16 return_to) {
        const u16 pushed = u16(return_to - 1);
        g_ram[g_cpu.S] = u8(pushed >> 8);
        g_ram[u16(g_cpu.S - 1)] = u8(pushed);
        g_cpu.S = u16(g_cpu.S - 2);
    }

    // A scheduler run with a deadline a few frames ahead, so a test that goes wrong ends.
    i32 scheduled(u32 pc24) {
        interp_set_deadline(g_cpu.master_cycles + 4 * kMasterCyclesPerFrame);
        const i32 result = interp_run_scheduled(&g_cpu, pc24);
        interp_set_deadline(0);
        return result;
    }
    i32 plain(u32 pc24, u32* out_resume = nullptr) {
        return interp_enter(&g_cpu, pc24, g_cpu.S, nullptr, out_resume, 0, 0, 0, 0, nullptr, 0, 0);
    }
    i32 yielding(u32 pc24, u32 yield_pc, u16 flag, u8 value) {
        return interp_enter(&g_cpu, pc24, g_cpu.S, nullptr, nullptr, i32(yield_pc), flag, value, 0,
                            nullptr, 0, 0);
    }
};

// What a print routine writes to a stream, as text.
template <typename Print> std::string printed(Print print) {
    std::FILE* f = std::tmpfile();
    print(f);
    std::rewind(f);
    std::string text;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        text.append(buffer, n);
    std::fclose(f);
    return text;
}
