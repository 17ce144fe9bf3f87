// The DSP-1: a uPD7725 signal processor behind a data register (DR, $6000-$6FFF) and a
// status register (SR, $7000-$7FFF).  It runs either its firmware in the interpreter or, in
// command-engine mode, the commands computed directly (coprocessors/dsp1_commands.h).
#pragma once

#include "coprocessors/dsp1_commands.h"
#include "runtime/types.h"

struct StateStream;

struct Dsp1Flags {
    u8 ov0, ov1, z, c, s0, s1;
};

constexpr u32 kDsp1MasterRatio = 21477272; // master cycles per 7,600,000 DSP cycles
constexpr u32 kDsp1ChipRatio = 7600000;
constexpr u32 kDsp1FirmwareSize = 2048 * 3 + 1024 * 2;

struct Dsp1 {
    u32 program_rom[2048]; // 24 bits each
    u16 data_rom[1024];
    u16 data_ram[256];

    u16 stack[16];
    u16 pc; // 11 bits
    u16 rp; // 10 bits
    u16 dp; // 8 bits
    u8 sp;  // 4 bits
    u16 si, so, k, l, m, n, a, b, tr, trb, dr;
    u8 p0, p1, ei, sic, soc, drc, dma, drs, usf0, usf1, rqm;
    u8 si_ack, so_ack;
    Dsp1Flags flag_a, flag_b;

    u8 firmware_present;
    u32 engine_mode; // non-zero: the command engine answers the port
    u32 missing_reports;
    u32 guard;

    u64 last_master_time;
    u32 remainder;
    i64 pending;
    u64 instructions;
    u64 port_reads, port_writes;
    u64 command_histogram[256];

    // Timing trace (KORVATH_DSP1_TIMING_TRACE).
    u64 trace_mark;
    u8 trace_command;
    u16 trace_stage;
    u16 trace_parameters[7];
    u8 trace_parameter_count;

    Dsp1PortLogEntry port_log[32];
    u64 port_log_count;
    Dsp1Engine engine;
};

// Fills the program ROM and data ROM from the firmware file's bytes: 2048 little-endian
// 3-byte instructions, then 1024 little-endian data words.
void dsp1_load_firmware(Dsp1* dsp1, const u8* bytes);

// The mode this build was made with: the command engine, or with KORVATH_DSP1_IMPL=LLE the
// firmware interpreter.
extern const bool kDsp1FirmwareBuild;

// Sets up a new chip: the command engine, or the firmware interpreter on the user's firmware
// file (a missing one is said when the chip first runs).
void dsp1_init(Dsp1* dsp1, bool firmware_interpreter);

// port 0 is the data register ($6xxx), port 1 the status register ($7xxx).
u8 dsp1_read(Dsp1* dsp1, int port);
void dsp1_write(Dsp1* dsp1, int port, u8 value);
void dsp1_sync(Dsp1* dsp1, u64 master_time);
// Clears the chip; its clock starts again at master_time.
void dsp1_reset(Dsp1* dsp1, u64 master_time);
// The chip's last synchronised master time, carried after the save state's host block.
void dsp1_stream_clock(Dsp1* dsp1, StateStream* stream);
void dsp1_serialize(Dsp1* dsp1, StateStream* stream);

u16 dsp1_status_word(const Dsp1* dsp1);
// Runs one instruction of the firmware.
void dsp1_step(Dsp1* dsp1);
