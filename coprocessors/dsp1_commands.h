// The DSP-1 command engine: the firmware's commands computed directly in 16-bit fixed
// point, with the data-register protocol and the busy times the chip would show.
#pragma once

#include "runtime/types.h"

struct Dsp1;
struct BlockImage;

// What command $02 sets up for $06 and $0A.
struct Dsp1Projection {
    i16 sin_aas, cos_aas, sin_azs, cos_azs;
    i16 hx, hy, hz;
    i16 centre_x, centre_y, centre_z;
    i16 les_mantissa, les_exponent, les;
    i16 gz_mantissa, gz_exponent;
    i16 les_cos_azs;
    i16 inv_cos_azs_mantissa, inv_cos_azs_exponent;
    u8 valid;
};

enum Dsp1Phase : u8 {
    DSP1_WAITING = 0,
    DSP1_PARAMETERS = 1,
    DSP1_RESULTS = 2,
    DSP1_STOPPED = 3,
};

struct Dsp1Engine {
    Dsp1Projection projection;
    i16 input[7];
    i16 output[4];
    u8 phase;
    u8 command;
    u8 parameter_words;
    u8 result_words;
    u8 input_byte;
    u8 output_byte;
    u8 wrote_during_results;
    u8 stopped_command;
    u32 busy;               // DSP cycles until RQM
    i16 last_parameters[7]; // the inputs of the last $02
    u64 last_access_time;
    u8 access_seen;
};

struct Dsp1PortLogEntry {
    u64 master_time;
    u8 value;
    u8 direction; // 1 write, 0 read
    u8 sr_high;
    u8 phase;
    u8 command;
    u8 input_byte;
    u8 output_byte;
};

struct Dsp1CommandInfo {
    u8 parameters;
    u8 results;
    bool known;
};

constexpr u32 kDsp1EngineBlock = 104;

Dsp1CommandInfo dsp1_command_table(u8 command);
// The busy time once the parameters are in; $02 and $06 depend on what they were given.
u32 dsp1_command_busy_cycles(const Dsp1Engine* engine, u8 command, const i16* inputs);
// The results of one command; false when the command cannot run (the engine then stops).
bool dsp1_compute(Dsp1Projection* state, u8 command, const i16* inputs, int parameter_count,
                  i16* outputs, int capacity, int* result_count);

i16 dsp1_sin_table(i16 angle);
i16 dsp1_sin(i16 angle);
i16 dsp1_cos(i16 angle);
void dsp1_inverse(i16 coefficient, i16 exponent, i16* out_coefficient, i16* out_exponent);
void dsp1_normalize(i16 value, i16* mantissa, i16* exponent);
i16 dsp1_sqrt_step(i16 value);

// The data-register side in command-engine mode.
void dsp1_command_write(Dsp1* dsp1, u8 value);
u8 dsp1_command_read(Dsp1* dsp1);
// Notes a data-register access at the chip's current time; accesses at one master time
// shorten a busy period.
void dsp1_note_access(Dsp1* dsp1);
void dsp1_log_port(Dsp1* dsp1, u8 value, bool write);
// Time passing in command-engine mode.
void dsp1_command_elapse(Dsp1* dsp1, u64 cycles);
void dsp1_command_reset(Dsp1* dsp1);
void dsp1_command_layout(Dsp1Engine& engine, BlockImage& b, u32 at);
bool dsp1_command_acceptable(const Dsp1Engine& engine);
