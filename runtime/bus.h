// The emulated console as one record: the system bus, the B bus, the $42xx CPU registers,
// and the beam with the events that hang on it (HDMA, H/V IRQ, NMI, auto-joypad).
#pragma once

#include "runtime/types.h"

#include <bit>
#include <cstddef>

struct Apu;
struct Ppu;
struct DmaController;
struct Cartridge;
struct StateStream;

static_assert(std::endian::native == std::endian::little,
              "save-state blocks are stored as laid out");

constexpr u32 kMasterCyclesPerLine = 1364;
constexpr u32 kLinesPerFrame = 262;
constexpr u32 kMasterCyclesPerFrame = kMasterCyclesPerLine * kLinesPerFrame;
constexpr u32 kHdmaPoint = 1104; // master cycle of a visible line where HDMA runs (dot 276)
constexpr u32 kAutoJoypadCycles = 4224;
constexpr u32 kDramRefreshPoint = 538; // master cycle of a line where the DRAM refresh starts
constexpr u32 kDramRefreshCycles = 40;

// A 65816 register record kept with the machine; reset and streamed, read by nothing else.
struct MachineCpuRecord {
    u16 A, X, Y, S, PC, D;
    u8 PB, DB;
    u8 c, z, v, n, i, d, x, m, e;
    u8 unused;
};
static_assert(sizeof(MachineCpuRecord) == 24);

// The CPU-side registers and beam, streamed whole in save states in exactly this layout.
struct BusRegisters {
    u16 h; // master cycle within the line, 0-1363
    u16 v; // line, 0-261
    u32 reserved0;
    double apu_budget; // SMP clocks owed to the APU
    u8 hirq_enable, virq_enable, nmi_enable;
    u8 reserved1;
    u16 htime, vtime; // 9 bits each
    u8 nmi_in_service;
    u8 timeup;
    u8 reserved2[2];
    // Diagnostics, kept across resets.
    u32 irq_raised_count;
    u32 silent_frames;
    u16 silent_vtime;
    u8 irq_raised_this_frame;
    u8 reserved3;
    u32 missed_count;
    u32 missed_key;
    u16 missed_line;
    u16 missed_lateness;
    u32 vtime_behind_count;
    u16 vtime_behind_value;
    u16 vtime_behind_line;
    // The multiply/divide unit works one bit per CPU cycle.
    u32 alu_cycle; // CPU cycle it has been run to (low 32 bits)
    u32 alu_shift; // the operand it shifts
    u8 alu_mpy_left, alu_div_left; // steps still to go
    u8 nmi_read_early; // RDNMI read the coming rise of the flag already, and cleared it
    u8 nmi_pending;    // NMI enabled while the flag was up: the CPU takes it next
    u8 reserved4[8];
    u8 in_vblank;
    u8 hdma_beam_off;
    u8 autojoy_enable;
    u8 reserved5;
    u16 autojoy_busy;
    u8 wrio_bit7;
    u8 wrmpya;
    u16 rdmpy;
    u16 wrdiv;
    u16 rddiv;
    u16 reserved6;
};
static_assert(sizeof(BusRegisters) == 96);
static_assert(offsetof(BusRegisters, apu_budget) == 8 && offsetof(BusRegisters, htime) == 20 &&
              offsetof(BusRegisters, irq_raised_count) == 28 &&
              offsetof(BusRegisters, missed_count) == 40 &&
              offsetof(BusRegisters, vtime_behind_count) == 52 &&
              offsetof(BusRegisters, in_vblank) == 80 && offsetof(BusRegisters, rdmpy) == 88);

struct Machine {
    MachineCpuRecord* cpu_record;
    Apu* apu;
    Ppu* ppu;
    DmaController* dma;
    Cartridge* cart;
    u16 pad1, pad2;
    u8 joypad_latch_line;
    u8 serial_shift1, serial_shift2;
    u16 latched_pad1, latched_pad2;
    u32 wmadd; // WRAM port address, 17 bits
    u8* wram;
    u8 nmi_flag;
    u8 hvbjoy_catch_up; // a CPU-side $4212 read first catches the machine up to the CPU clock
    u64 master_clock;   // master cycles the beam has been run to
    BusRegisters regs;
};

extern Machine* g_machine;
extern Machine* g_bus_latch_machine;

extern u8 g_bus_irq_timers_off;
extern u8 g_bus_nmi_flag_suppressed;
extern void (*g_bus_dma_charge_hook)(Machine* machine, u64 master_cycles);
extern void (*g_bus_wram_watch_hook)(u32 wram_offset, u8 value, const char* tag);
extern u8 g_bus_catch_up_off;
extern void (*g_hv_latch_hook)(u16* dot, u16* line);
extern u8 hdmaen_last;

u32 bus_run(Machine* m, u32 cycles, bool events);
void bus_advance(Machine* m, u32 cycles);
void bus_catch_up(Machine* m, u64 master_time);
u32 bus_cycles_to_irq(Machine* m);
u32 bus_cycles_to_line(Machine* m, u32 line);
void bus_hv_latch(u16* dot, u16* line);
void bus_apu_catch_up(Machine* m);

u8 snes_read(Machine* m, u32 address24);
void snes_write(Machine* m, u32 address24, u8 value);
u8 bus_read_b(Machine* m, u8 reg);
void bus_write_b(Machine* m, u8 reg, u8 value);
u8 bus_read_cpu_reg(Machine* m, u16 address);
void bus_write_cpu_reg(Machine* m, u16 address, u8 value);

bool bus_reg_trace_on();
void bus_set_hdma_timing(Machine* m, bool on);
void bus_set_irq_timers(bool on);

void bus_reset(Machine* m, bool clear_wram);
void bus_sync_state(Machine* m, StateStream* stream);

constexpr u32 STATE_VERSION = 11;
u32 rt_state_version();
void rt_set_state_version(u32 version); // 0 sets STATE_VERSION

void bus_cpu_record_reset(MachineCpuRecord* record);
void bus_cpu_record_sync(MachineCpuRecord* record, StateStream* stream);
