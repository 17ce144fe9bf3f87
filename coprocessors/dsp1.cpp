/*
 * Runs the DSP-1 and its host port. dsp1_sync turns elapsed master time into DSP cycles and either
 * spends them one dsp1_step at a time or, in command-engine mode, hands them to
 * dsp1_command_elapse. Host accesses and firmware instructions meet in dr and its handshake bits
 * rqm, drs and drc: a finished host transfer lowers rqm, and the instruction that takes or loads
 * dr raises it. Port accesses do not advance the clock, so the chip stands where the last
 * dsp1_sync left it. dsp1_init has to come before dsp1_reset, because the reset state depends on
 * the mode.
 */
#include "coprocessors/dsp1.h"

#include "coprocessors/firmware.h"
#include "coprocessors/state_block.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Steps allowed beyond the credit before the sync loop gives up. Each step lowers the credit by
// one, so a normal sync ends well before this.
constexpr u32 kStepSlack = 4096;
constexpr i64 kMaxDebt = i64(1) << 32;

// The environment is read at the first call and the answer kept, so setting the variable later has
// no effect.
bool dsp1_timing_trace_enabled() {
    static const bool on = [] {
        const char* v = std::getenv("KORVATH_DSP1_TIMING_TRACE");
        return v && v[0] == '1';
    }();
    return on;
}

// Starts a trace interval at the end of a host transfer; trace_rqm_raised measures from here. The
// command byte makes stage 1 and each parameter word adds one.
void dsp1_timing_stage(Dsp1* d) {
    if (!dsp1_timing_trace_enabled()) return;
    ++d->trace_stage;
    d->trace_mark = d->instructions;
}

// ---------------------------------------------------------------------------------------
// Instructions

u16 source_value(Dsp1* d, u32 source) {
    switch (source) {
    case 0: return d->trb;
    case 1: return d->a;
    case 2: return d->b;
    case 3: return d->tr;
    case 4: return d->dp;
    case 5: return d->rp;
    case 6: return d->data_rom[d->rp & 0x3FF];
    // The saturation value for accumulator A. s1 froze at the first overflow, when the sign was
    // the wrong way round: 0x7FFF + 1 leaves 0x8000 with s1 set, so the limit to use is 0x7FFF.
    case 7: return d->flag_a.s1 ? 0x7FFF : 0x8000;
    // Selector 8 raises RQM to tell the host the word was taken; selector 9 reads the same
    // register and leaves the handshake alone.
    case 8: d->rqm = 1; return d->dr;
    case 9: return d->dr;
    case 10: return dsp1_status_word(d);
    case 13: return d->k;
    case 14: return d->l;
    case 15: return d->data_ram[d->dp & 0xFF];
    default: return d->si;
    }
}

// An LD, or the load that ends an OP: value << 6 | destination.
void dsp1_exec_ld(Dsp1* d, u32 word) {
    const u16 v = u16(word >> 6);
    switch (word & 15) {
    case 1: d->a = v; break;
    case 2: d->b = v; break;
    case 3: d->tr = v; break;
    case 4: d->dp = v & 0xFF; break;
    case 5: d->rp = v & 0x3FF; break;
    case 6:
        d->dr = v;
        d->rqm = 1;
        break;
    case 7: // RQM and DRS belong to the host port
        d->p0 = v & 1;
        d->p1 = (v >> 1) & 1;
        d->ei = (v >> 7) & 1;
        d->sic = (v >> 8) & 1;
        d->soc = (v >> 9) & 1;
        d->drc = (v >> 10) & 1;
        d->dma = (v >> 11) & 1;
        d->usf0 = (v >> 13) & 1;
        d->usf1 = (v >> 14) & 1;
        break;
    case 8:
    case 9: d->so = v; break;
    case 10: d->k = v; break;
    // Destinations 11 and 12 fill both multiplier inputs at once, so the product formed at the end
    // of the same step uses the new pair. For 12 the RAM address has bit 6 forced on: dp 0x05
    // reads word 0x45.
    case 11:
        d->k = v;
        d->l = d->data_rom[d->rp & 0x3FF];
        break;
    case 12:
        d->l = v;
        d->k = d->data_ram[(d->dp | 0x40) & 0xFF];
        break;
    case 13: d->l = v; break;
    case 14: d->trb = v; break;
    case 15: d->data_ram[d->dp & 0xFF] = v; break;
    default: break;
    }
}

void alu(Dsp1* d, u32 op, u16 source) {
    const u32 function = (op >> 16) & 15;
    const bool use_b = (op >> 15) & 1;
    u16& q = use_b ? d->b : d->a;
    Dsp1Flags& f = use_b ? d->flag_b : d->flag_a;
    // Taking the other accumulator's carry lets a 32-bit sum be split: low words in one with
    // function 5, then high words in the other with function 7.
    const u8 c = use_b ? d->flag_a.c : d->flag_b.c; // the other accumulator's carry
    u16 p = 0;
    switch ((op >> 20) & 3) {
    case 0: p = d->data_ram[d->dp & 0xFF]; break;
    case 1: p = source; break;
    case 2: p = d->m; break;
    default: p = d->n; break;
    }
    // 32 bits wide so that bit 16 keeps the carry or borrow: 0 - 1 gives 0xFFFFFFFF, hence result
    // 0xFFFF and c = 1.
    u32 r = 0;
    switch (function) {
    case 1: r = q | p; break;
    case 2: r = q & p; break;
    case 3: r = q ^ p; break;
    case 4: r = u32(q) - p; break;
    case 5: r = u32(q) + p; break;
    case 6: r = u32(q) - p - c; break;
    case 7: r = u32(q) + p + c; break;
    case 8: r = u32(q) - 1; break;
    case 9: r = u32(q) + 1; break;
    case 10: r = u16(~q); break;
    case 11: r = u16(i16(q) >> 1); break;
    case 12: r = u16(q << 1 | c); break;
    case 13: r = u16(q << 2 | 3); break;
    case 14: r = u16(q << 4 | 15); break;
    default: r = u16(q << 8 | q >> 8); break;
    }
    const u16 result = u16(r);
    f.s0 = (result >> 15) & 1;
    f.z = result == 0;
    // s1 follows s0 until an overflow is recorded in ov1, then holds the sign from that moment.
    // This must run before ov1 is updated below.
    if (!f.ov1) f.s1 = f.s0;
    if (function >= 4 && function <= 9) {
        const bool add = function == 5 || function == 7 || function == 9;
        // Functions 8 and 9 step by one and ignore p, so the overflow test uses 0 in its place. It
        // still catches 0x7FFF + 1 and 0x8000 - 1.
        const u16 operand = function >= 8 ? 0 : p;
        f.ov0 = ((q ^ result) & (operand ^ (add ? result : q)) & 0x8000) != 0;
        f.c = (r >> 16) & 1;
        // A second overflow in the same direction keeps ov1 set; one in the opposite direction
        // brings the running sum back into range and clears it. After a positive overflow s1 is 1,
        // so a later overflow with s0 = 0 gives ov1 = 0.
        f.ov1 = (f.ov0 && f.ov1) ? f.s0 == f.s1 : (f.ov1 | f.ov0);
    } else if (function == 11 || function == 12) {
        f.c = function == 11 ? q & 1 : (q >> 15) & 1;
        f.ov0 = f.ov1 = 0;
    } else {
        f.c = f.ov0 = f.ov1 = 0;
    }
    // Stored last: the flag code above still needs the old accumulator through q.
    q = result;
}

void dsp1_exec_op(Dsp1* d, u32 op) {
    const u32 destination = op & 15;
    // The source is read before the ALU runs, so moving an accumulator sends its old value. The
    // load comes after the ALU and wins when both write the same accumulator.
    const u16 source = source_value(d, (op >> 4) & 15);
    if ((op >> 16) & 15) alu(d, op, source);
    dsp1_exec_ld(d, u32(source) << 6 | destination);
    // A pointer that was just loaded keeps the loaded value; its step is skipped here for dp and
    // below for rp.
    if (destination != 4) {
        switch ((op >> 13) & 3) {
        // Only the low four bits of dp count, wrapping within their row of 16: 0x3F steps to 0x30.
        // The XOR below then changes the row, so a field of 1 makes that 0x20.
        case 1: d->dp = u16((d->dp & 0xF0) | ((d->dp + 1) & 0x0F)); break;
        case 2: d->dp = u16((d->dp & 0xF0) | ((d->dp - 1) & 0x0F)); break;
        case 3: d->dp &= 0xF0; break;
        default: break;
        }
        d->dp ^= ((op >> 9) & 15) << 4;
    }
    if (destination != 5 && ((op >> 8) & 1)) d->rp = (d->rp - 1) & 0x3FF;
}

// False for conditions the chip does not have.
bool jump_condition(const Dsp1* d, u32 condition) {
    const bool set = (condition & 2) != 0;
    // Bit 1 is the wanted flag value, bit 2 selects accumulator B and the bits from 3 up index
    // kFlag. 0x8E - 0x80 = 0x0E gives index 1 with both bits set: jump if B's z is 1.
    if (condition >= 0x80 && condition <= 0xAE && (condition & 1) == 0) {
        const Dsp1Flags& f = (condition & 4) ? d->flag_b : d->flag_a;
        static constexpr u8 Dsp1Flags::*kFlag[6] = {&Dsp1Flags::c,   &Dsp1Flags::z,
                                                    &Dsp1Flags::ov0, &Dsp1Flags::ov1,
                                                    &Dsp1Flags::s0,  &Dsp1Flags::s1};
        return (f.*kFlag[(condition - 0x80) >> 3]) == set;
    }
    switch (condition) {
    case 0xB0: return (d->dp & 15) == 0;
    case 0xB1: return (d->dp & 15) != 0;
    case 0xB2: return (d->dp & 15) == 15;
    case 0xB3: return (d->dp & 15) != 15;
    case 0xB4:
    case 0xB6: return d->si_ack == set;
    case 0xB8:
    case 0xBA: return d->so_ack == set;
    case 0xBC:
    case 0xBE: return d->rqm == set;
    case 0x100:
    case 0x101: return true;
    default: return false;
    }
}

void dsp1_exec_jp(Dsp1* d, u32 op) {
    const u16 target = (op >> 2) & 0x7FF;
    const u32 condition = (op >> 13) & 0x1FF;
    if (condition == 0x000) {
        d->pc = d->so & 0x7FF;
        return;
    }
    if (condition == 0x140 || condition == 0x141) {
        // dsp1_step has already advanced pc, so the pushed value is the instruction after the
        // call. The stack wraps at 16 entries, the oldest being overwritten.
        d->stack[d->sp & 15] = d->pc;
        d->sp = (d->sp + 1) & 15;
        d->pc = target;
        return;
    }
    if (jump_condition(d, condition)) d->pc = target;
}

void trace_rqm_raised(Dsp1* d) {
    std::fprintf(stderr, "[dsp1-timing] command=%02x stage=%u dsp_cycles=%llu\n", d->trace_command,
                 d->trace_stage, (unsigned long long)(d->instructions - d->trace_mark));
    // Only the interval after the last parameter covers the computation: command 00 has two
    // parameters, so it is stage 3.
    if (d->trace_stage != dsp1_command_table(d->trace_command).parameters + 1u) return;
    std::fprintf(stderr, "[dsp1-compute] command=%02x input=", d->trace_command);
    for (u32 k = 0; k < d->trace_parameter_count; ++k)
        std::fprintf(stderr, "%s%04x", k ? "," : "", d->trace_parameters[k]);
    std::fprintf(stderr, " dsp_cycles=%llu\n",
                 (unsigned long long)(d->instructions - d->trace_mark));
}

void say_missing_firmware(Dsp1* d) {
    // dsp1_reset leaves this counter alone, so the message comes once per chip, not once per
    // reset.
    if (d->missing_reports++) return;
    firmware_report("[dsp1] firmware missing; DSP-1 will not execute. Set "
                    "KORVATH_DSP1_ROM or place dsp1b.rom/dsp1.rom nearby.");
}

} // namespace

// ---------------------------------------------------------------------------------------

#if KORVATH_DSP1_LLE
const bool kDsp1FirmwareBuild = true;
#else
const bool kDsp1FirmwareBuild = false;
#endif

void dsp1_init(Dsp1* d, bool firmware_interpreter) {
    d->engine_mode = firmware_interpreter ? 0 : 1;
    if (!firmware_interpreter) return;
    static constexpr FirmwareFile kFirmware{
        "dsp1", "KORVATH_DSP1_ROM", {"dsp1b.rom", "dsp1.rom"}, kDsp1FirmwareSize};
    std::vector<u8> bytes;
    if (firmware_load(kFirmware, &bytes)) dsp1_load_firmware(d, bytes.data());
}

void dsp1_load_firmware(Dsp1* d, const u8* bytes) {
    // The caller must supply kDsp1FirmwareSize bytes. Instruction bytes 12 34 56 become 0x563412.
    for (u32 k = 0; k < 2048; ++k)
        d->program_rom[k] = u32(bytes[3 * k] | bytes[3 * k + 1] << 8 | bytes[3 * k + 2] << 16);
    const u8* data = bytes + 2048 * 3;
    for (u32 k = 0; k < 1024; ++k)
        d->data_rom[k] = u16(data[2 * k] | data[2 * k + 1] << 8);
    d->firmware_present = 1;
}

u16 dsp1_status_word(const Dsp1* d) {
    return u16(d->rqm << 15 | d->usf1 << 14 | d->usf0 << 13 | (d->drc ? 0 : d->drs << 12) |
               d->dma << 11 | d->drc << 10 | d->soc << 9 | d->sic << 8 | d->ei << 7 | d->p1 << 1 |
               d->p0);
}

void dsp1_step(Dsp1* d) {
    const u32 op = d->program_rom[d->pc & 0x7FF];
    // Advanced before execution so that jumps can overwrite pc and calls can push it.
    d->pc = (d->pc + 1) & 0x7FF;
    switch (op >> 22) {
    case 0: dsp1_exec_op(d, op); break;
    // An OP that also returns: the operation finishes first, then pc is popped.
    case 1:
        dsp1_exec_op(d, op);
        d->sp = (d->sp - 1) & 15;
        d->pc = d->stack[d->sp] & 0x7FF;
        break;
    case 2: dsp1_exec_jp(d, op); break;
    default: dsp1_exec_ld(d, op & 0x3FFFFF); break;
    }
    // The multiplier runs after every instruction, so the next one sees the product of the current
    // k and l. m has the upper bits and n the remaining 15 shifted up by one: 0x4000 times 0x4000
    // gives m = 0x2000, n = 0.
    const i32 product = i32(i16(d->k)) * i16(d->l);
    d->m = u16(product >> 15);
    d->n = u16(u32(product) << 1);
}

u8 dsp1_read(Dsp1* d, int port) {
    if (!d) return 0;
    ++d->port_reads;
    if (port & 1) return u8(dsp1_status_word(d) >> 8);
    if (d->engine_mode) return dsp1_command_read(d);
    // In 8-bit mode one access completes the transfer. In 16-bit mode drs marks the half-way
    // point, low byte first, and RQM falls only after the high byte.
    if (d->drc) {
        d->rqm = 0;
        return u8(d->dr);
    }
    if (d->drs) {
        d->rqm = d->drs = 0;
        dsp1_timing_stage(d);
        return u8(d->dr >> 8);
    }
    d->drs = 1;
    return u8(d->dr);
}

void dsp1_write(Dsp1* d, int port, u8 value) {
    if (!d || (port & 1)) return;
    ++d->port_writes;
    if (d->engine_mode) {
        dsp1_command_write(d, value);
        return;
    }
    // Counted only while the firmware is asking for a byte, so this test has to come before rqm is
    // cleared.
    if (d->drc && d->rqm) ++d->command_histogram[value];
    if (d->drc) {
        d->dr = u16((d->dr & 0xFF00) | value);
        if (d->rqm && dsp1_timing_trace_enabled()) {
            d->trace_command = value;
            d->trace_stage = 0;
            d->trace_parameter_count = 0;
        }
        d->rqm = 0;
        dsp1_timing_stage(d);
        return;
    }
    if (!d->drs) {
        d->dr = u16((d->dr & 0xFF00) | value);
        d->drs = 1;
        return;
    }
    d->dr = u16((d->dr & 0x00FF) | value << 8);
    d->rqm = d->drs = 0;
    if (dsp1_timing_trace_enabled() && d->trace_parameter_count < 7)
        d->trace_parameters[d->trace_parameter_count++] = d->dr;
    dsp1_timing_stage(d);
}

void dsp1_sync(Dsp1* d, u64 t) {
    if (!d || d->guard) return;
    // A clock that stands still or goes back runs nothing; it only sets the new starting point.
    if (t <= d->last_master_time) {
        d->last_master_time = t;
        return;
    }
    // 128 bits because the time difference times the ratio can exceed 64. The remainder carries
    // over, so no fraction is lost: 3 master cycles make 22800000 / 21477272 = 1 DSP cycle with
    // 1322728 left.
    const unsigned __int128 x =
        (unsigned __int128)(t - d->last_master_time) * kDsp1ChipRatio + d->remainder;
    d->last_master_time = t;
    d->remainder = u32(x % kDsp1MasterRatio);
    const u64 cycles = u64(x / kDsp1MasterRatio);
    if (d->engine_mode) {
        dsp1_command_elapse(d, cycles);
        return;
    }
    d->pending += i64(cycles);
    if (d->pending < 1) return;
    d->guard = 1;
    i64 budget = d->pending + kStepSlack;
    const bool trace = dsp1_timing_trace_enabled();
    while (d->pending >= 1) {
        if (budget-- <= 1) {
            static bool said = false;
            if (!said) std::fprintf(stderr, "[dsp1] sync guard tripped; DSP is not converging\n");
            said = true;
            d->pending = 0;
            break;
        }
        // Without firmware the credit is thrown away, so it cannot pile up over later syncs.
        if (!d->firmware_present) {
            say_missing_firmware(d);
            d->pending = 0;
            break;
        }
        const u8 rqm_before = d->rqm;
        dsp1_step(d);
        ++d->instructions;
        if (trace && !rqm_before && d->rqm) trace_rqm_raised(d);
        --d->pending;
    }
    d->guard = 0;
}

void dsp1_reset(Dsp1* d, u64 master_time) {
    if (!d) return;
    // Data RAM, both ROMs, the mode and the counters keep their contents through a reset.
    std::fill(std::begin(d->stack), std::end(d->stack), u16(0));
    d->pc = d->rp = d->dp = 0;
    d->sp = 0;
    d->si = d->so = d->k = d->l = d->m = d->n = d->a = d->b = d->tr = d->trb = d->dr = 0;
    d->p0 = d->p1 = d->ei = d->sic = d->soc = d->drc = d->dma = d->drs = d->usf0 = d->usf1 =
        d->rqm = 0;
    d->si_ack = d->so_ack = 0;
    d->flag_a = d->flag_b = Dsp1Flags{};
    d->pending = 0;
    d->remainder = 0;
    d->last_master_time = master_time;
    // No firmware runs in this mode to raise RQM, so the chip starts out ready for a one-byte
    // command.
    if (d->engine_mode) {
        dsp1_command_reset(d);
        d->drc = 1;
        d->drs = 0;
        d->rqm = 1;
    }
}

namespace {

// Byte offsets of the saved block. The ROMs, engine_mode and last_master_time are not in it, so
// the receiving chip needs its mode and firmware set up beforehand.
constexpr u32 kRamAt = 0, kRegsAt = 512, kFlagsAAt = 588, kFlagsBAt = 594, kPendingAt = 600,
              kRemainderAt = 608, kEngineAt = 612, kBlockSize = kEngineAt + kDsp1EngineBlock;

void layout_flags(Dsp1Flags& f, BlockImage& b, u32 at) {
    u8* fields[6] = {&f.ov0, &f.ov1, &f.z, &f.c, &f.s0, &f.s1};
    for (u32 k = 0; k < 6; ++k)
        block_field(b, at + k, *fields[k]);
}

void layout(Dsp1& d, BlockImage& b) {
    block_array(b, kRamAt, d.data_ram, 256);
    const u32 r = kRegsAt;
    block_array(b, r, d.stack, 16);
    u16* words[] = {&d.pc, &d.rp, &d.dp};
    for (u32 k = 0; k < 3; ++k)
        block_field(b, r + 32 + 2 * k, *words[k]);
    block_field(b, r + 38, d.sp);
    u16* more[] = {&d.si, &d.so, &d.k, &d.l, &d.m, &d.n, &d.a, &d.b, &d.tr, &d.trb, &d.dr};
    for (u32 k = 0; k < 11; ++k)
        block_field(b, r + 40 + 2 * k, *more[k]);
    u8* bits[] = {&d.p0,  &d.p1,   &d.ei,   &d.sic, &d.soc,    &d.drc,   &d.dma,
                  &d.drs, &d.usf0, &d.usf1, &d.rqm, &d.si_ack, &d.so_ack};
    for (u32 k = 0; k < 13; ++k)
        block_field(b, r + 62 + k, *bits[k]);
    layout_flags(d.flag_a, b, kFlagsAAt);
    layout_flags(d.flag_b, b, kFlagsBAt);
    block_field(b, kPendingAt, d.pending);
    block_field(b, kRemainderAt, d.remainder);
    dsp1_command_layout(d.engine, b, kEngineAt);
}

// A sync spends its credit down to less than one instruction, so a block holding more would
// run that many instructions at its first sync; nothing ever leaves a large debt.
bool acceptable(const Dsp1& d) {
    // These register limits match the masks the instructions apply, and remainder is what a
    // division by kDsp1MasterRatio leaves.
    return d.pc < 2048 && d.rp < 1024 && d.dp < 256 && d.sp < 16 &&
           d.remainder < kDsp1MasterRatio && d.pending < 1 && d.pending > -kMaxDebt &&
           dsp1_command_acceptable(d.engine);
}

} // namespace

void dsp1_serialize(Dsp1* d, StateStream* s) {
    if (d) block_stream(s, d, kBlockSize, layout, acceptable);
}

void dsp1_stream_clock(Dsp1* d, StateStream* s) {
    if (d) block_stream_clock(s, &d->last_master_time);
}
