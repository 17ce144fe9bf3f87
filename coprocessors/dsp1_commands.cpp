/*
 * Computes the DSP-1's commands directly in fixed point and plays the firmware's side of the data
 * register. A command byte selects a table entry, parameter bytes fill the input words,
 * dsp1_run_command calls dsp1_compute, and the output words are read back low byte first. A busy
 * count holds RQM down after each step until dsp1_command_elapse or repeated accesses use it up.
 * Command 02 leaves a projection in the engine that 06 and 0A read, so it must succeed before
 * them. A command that is unknown or cannot be computed stops the engine until it is reset.
 */
#include "coprocessors/dsp1_commands.h"

#include "coprocessors/dsp1.h"
#include "coprocessors/firmware.h"
#include "coprocessors/state_block.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// sin(k × π / 128) × 32768 for the signed high byte k of an angle, truncated toward zero and
// held to 16 bits.
constexpr i16 kSineTable[256] = {
    0,      804,    1607,   2410,   3211,   4011,   4808,   5602,   6392,   7179,   7961,   8739,
    9512,   10278,  11039,  11793,  12539,  13278,  14010,  14732,  15446,  16151,  16846,  17530,
    18204,  18868,  19519,  20159,  20787,  21403,  22005,  22594,  23170,  23732,  24279,  24812,
    25330,  25832,  26319,  26790,  27245,  27684,  28106,  28511,  28898,  29269,  29621,  29956,
    30273,  30572,  30852,  31114,  31357,  31581,  31785,  31971,  32138,  32285,  32413,  32521,
    32610,  32679,  32728,  32758,  32767,  32758,  32728,  32679,  32610,  32521,  32413,  32285,
    32138,  31971,  31785,  31581,  31357,  31114,  30852,  30572,  30273,  29956,  29621,  29269,
    28898,  28511,  28106,  27684,  27245,  26790,  26319,  25832,  25330,  24812,  24279,  23732,
    23170,  22594,  22005,  21403,  20787,  20159,  19519,  18868,  18204,  17530,  16846,  16151,
    15446,  14732,  14010,  13278,  12539,  11793,  11039,  10278,  9512,   8739,   7961,   7179,
    6392,   5602,   4808,   4011,   3211,   2410,   1607,   804,    0,      -804,   -1607,  -2410,
    -3211,  -4011,  -4808,  -5602,  -6392,  -7179,  -7961,  -8739,  -9512,  -10278, -11039, -11793,
    -12539, -13278, -14010, -14732, -15446, -16151, -16846, -17530, -18204, -18868, -19519, -20159,
    -20787, -21403, -22005, -22594, -23170, -23732, -24279, -24812, -25330, -25832, -26319, -26790,
    -27245, -27684, -28106, -28511, -28898, -29269, -29621, -29956, -30273, -30572, -30852, -31114,
    -31357, -31581, -31785, -31971, -32138, -32285, -32413, -32521, -32610, -32679, -32728, -32758,
    -32768, -32758, -32728, -32679, -32610, -32521, -32413, -32285, -32138, -31971, -31785, -31581,
    -31357, -31114, -30852, -30572, -30273, -29956, -29621, -29269, -28898, -28511, -28106, -27684,
    -27245, -26790, -26319, -25832, -25330, -24812, -24279, -23732, -23170, -22594, -22005, -21403,
    -20787, -20159, -19519, -18868, -18204, -17530, -16846, -16151, -15446, -14732, -14010, -13278,
    -12539, -11793, -11039, -10278, -9512,  -8739,  -7961,  -7179,  -6392,  -5602,  -4808,  -4011,
    -3211,  -2410,  -1607,  -804,
};

// A product of two 16-bit values in 1.15 fixed point.
i16 m15(i32 x, i32 y) { return i16((x * y) >> 15); }
// Bit 30 of a product becomes the sign bit once it is shifted right by 15 and cut to 16 bits, so
// this tells whether the value m15 would return is negative.
bool bit30(i32 v) { return (v & 0x40000000) != 0; }

// Zeros below bit 14 (L) and below bit 29 (L30) before the first set bit.
int lead15(i32 v) {
    // Callers pass the complement of a negative value, so the count is the left shift that fills
    // the word without disturbing the sign: 0x2000 gives 1, and 0 gives 15.
    for (int k = 0; k < 15; ++k)
        if (v & (1 << (14 - k))) return k;
    return 15;
}
int lead30(i32 v) {
    for (int k = 0; k < 30; ++k)
        if (v & (1 << (29 - k))) return k;
    return 30;
}

// A result with its exponent folded in: positive exponents saturate.
i16 scale(int e, i16 v) {
    if (e > 0) return v > 0 ? i16(0x7FFF) : v < 0 ? i16(-0x7FFF) : i16(0);
    // From 16 places on the answer is 0, where a plain shift would leave -1 for a negative value.
    // scale(-2, 0x4000) is 0x1000.
    if (e < 0) return -e >= 16 ? i16(0) : i16(v >> -e);
    return v;
}

// A 32-bit value cut to its leading 16 bits, as the firmware does before an inverse.
struct Normal32 {
    // The value is about mantissa × 2^(15 - shift): 0x10000 becomes mantissa 0x4000 with shift 13.
    i16 mantissa;
    int shift;
};
Normal32 normalize32(i32 d) {
    const int n = lead30(d ^ (d >> 31));
    i32 m = i32(u32(d) << n) >> 15;
    // At shift 4, m equals d >> 11, so this clears the low four bits of the mantissa: 0x02ABCDEF
    // gives 0x5579, then 0x5570.
    if (n == 4) m -= (d >> 11) & 15;
    return {i16(m), n};
}

bool compute_projection(Dsp1Projection& s, const i16* in, i16* out) {
    const i16 fx = in[0], fy = in[1], fz = in[2], lfe = in[3], les = in[4], aas = in[5],
              azs = in[6];
    // Cleared first, so a rejected set of parameters also withdraws the previous projection.
    s.valid = 0;
    // One unsigned comparison accepts azs from -0x3800 to 0x3800. That keeps cos_azs, which is
    // divided by below, well away from zero.
    if (u16(azs + 0x3800) > 0x7000) return false;
    s.sin_aas = dsp1_sin(aas);
    s.cos_aas = dsp1_cos(aas);
    s.sin_azs = dsp1_sin(azs);
    s.cos_azs = dsp1_cos(azs);
    // Multiplying by 0x7FFF is not a no-op: it takes 1 from a positive value, so 0x4000 becomes
    // 0x3FFF. The same factor appears in compute_project and align_term.
    s.hz = m15(s.cos_azs, 0x7FFF);
    s.hy = m15(s.cos_aas, s.sin_azs);
    s.hx = m15(s.sin_azs, -s.sin_aas);
    // The point in in[0..2] is moved by lfe along the direction (hx, hy, hz); going back by les
    // from there gives the centre that compute_project measures from.
    i16 cx = i16(fx + m15(lfe, s.hx));
    i16 cy = i16(fy + m15(s.hy, lfe));
    const i16 g = i16(fz + m15(s.hz, lfe));
    s.centre_x = i16(cx - m15(s.hx, les));
    s.centre_y = i16(cy - m15(s.hy, les));
    s.centre_z = i16(g - m15(s.hz, les));
    s.les = les;
    // dsp1_normalize subtracts from the exponent it is given, so this has to start at 0.
    s.les_exponent = 0;
    dsp1_normalize(les, &s.les_mantissa, &s.les_exponent);
    const int h = lead15(g ^ (g >> 15));
    s.gz_mantissa = i16(g << h);
    s.gz_exponent = i16(-h);

    i16 a = 0, x = 0;
    dsp1_inverse(s.cos_azs, 0, &a, &x);
    // o is the height g divided by cos_azs, the distance along the direction down to height zero.
    // It is normalised after the multiplication and brought back to an integer by scale.
    const i32 big_m = i32(a) * s.gz_mantissa;
    i16 o = i16(big_m >> 15);
    const int r = lead15(bit30(big_m) ? ~o : o);
    o = scale(x - h - r, i16(o << r));

    const i16 u = m15(les, s.cos_azs);
    s.les_cos_azs = u;
    dsp1_inverse(s.sin_azs, 0, &a, &x);
    const i16 v_term = m15(s.sin_azs, o);
    // Moves cx and cy along the direction to the place where it meets height zero; they are
    // returned in out[2] and out[3].
    cx = i16(cx + m15(s.sin_aas, v_term));
    cy = i16(cy - m15(v_term, s.cos_aas));
    const i16 u_sign = bit30(i32(les) * s.cos_azs) ? i16(~u) : u;
    const int v = lead15(u_sign);
    const i32 w = i32(a) * i16(u << v);
    const i16 w_high = i16(w >> 15);
    const int sa = lead15(w_high ^ -i32(bit30(w)));
    out[0] = 0;
    // This is -(les × cos_azs / sin_azs). With sin_azs at 0 the inverse has exponent 47, so a
    // non-zero product saturates at 0x7FFF in size.
    out[1] = scale(x - v - sa, i16(-i16(w_high << sa)));
    out[2] = cx;
    out[3] = cy;
    // Kept for compute_raster, which needs the same inverse on each line.
    dsp1_inverse(s.cos_azs, 0, &s.inv_cos_azs_mantissa, &s.inv_cos_azs_exponent);
    s.valid = 1;
    return true;
}

// Shifts a term down to the exponent shared by all three. Even a shift of 0 goes through the
// 0x7FFF product, so 0x2000 comes out as 0x1FFF.
i16 align_term(i16 half, int shift) {
    if (shift >= 16) return 0;
    if (shift <= 0) return m15(half, 0x7FFF);
    return i16(half >> shift);
}

bool compute_project(const Dsp1Projection& s, const i16* in, i16* out) {
    if (!s.valid) return false;
    const Normal32 nx = normalize32(i32(in[0]) - s.centre_x);
    const Normal32 ny = normalize32(i32(in[1]) - s.centre_y);
    const Normal32 nz = normalize32(i32(in[2]) - s.centre_z);
    // The largest coordinate has the smallest shift and sets the common exponent. Shifts of 14, 16
    // and 17 give 13, so the terms move down by 0, 2 and 3 places. Halving each mantissa leaves
    // room for the sums below.
    int a_shift = std::min({nx.shift - 1, ny.shift - 1, nz.shift - 1});
    const i16 r = align_term(i16(nx.mantissa >> 1), nx.shift - 1 - a_shift);
    const i16 t = align_term(i16(ny.mantissa >> 1), ny.shift - 1 - a_shift);
    const i16 b = align_term(i16(nz.mantissa >> 1), nz.shift - 1 - a_shift);
    a_shift = 16 - a_shift;
    const i16 c16 = i16(-m15(s.hz, b) - m15(s.hy, t) - m15(r, s.hx));
    const i32 c = a_shift >= 0 ? i32(u32(i32(c16)) << a_shift) : i32(c16) >> -a_shift;
    // c is twice the negated distance along (hx, hy, hz), hence the halving; -1 is treated as 0
    // because an arithmetic shift would leave it at -1. Adding les turns it into the depth d.
    const i32 d = (c == -1 ? 0 : c >> 1) + s.les;
    const Normal32 nd = normalize32(d);
    i16 a = 0, x = 0;
    dsp1_inverse(nd.mantissa, 0, &a, &x);
    // u is les divided by the depth, the perspective factor applied to both screen coordinates.
    const i32 u = i32(a) * s.les_mantissa;
    const i16 e = i16(u >> 15);
    const int h_shift = 15 - nd.shift;

    // The horizontal coordinate is the offset along (cos_aas, sin_aas, 0); sum_v below uses the
    // axis at right angles to both that and (hx, hy, hz).
    const i16 sum_h = i16(m15(r, m15(s.cos_aas, 0x7FFF)) + m15(t, m15(s.sin_aas, 0x7FFF)));
    const i32 v1 = i32(e) * sum_h;
    const i16 f = i16(v1 >> 15);
    const int g = lead15(bit30(v1) ? ~f : f);
    out[0] = scale(a_shift + s.les_exponent - h_shift - g, i16(f << g));

    const i16 sum_v = i16(m15(t, m15(s.cos_azs, s.cos_aas)) + m15(b, m15(-s.sin_azs, 0x7FFF)) +
                          m15(r, m15(s.cos_azs, -s.sin_aas)));
    const i32 y1 = i32(e) * sum_v;
    const i16 j = i16(y1 >> 15);
    const int k = lead15(bit30(y1) ? ~j : j);
    out[1] = scale(a_shift + s.les_exponent - h_shift - k, i16(j << k));

    const int n = lead15(bit30(u) ? ~e : e);
    // The factor itself with 8 fractional bits: les and depth both 0x4000 give 255, just under
    // 1.0.
    out[2] = scale(s.les_exponent + x - h_shift - n - 7, i16(e << n));
    return true;
}

bool compute_raster(const Dsp1Projection& s, i16 line, i16* out) {
    if (!s.valid) return false;
    i16 c = 0, e = 0;
    // The exponent 7 gives the results 8 fractional bits. With g and this divisor both 0x4000, o
    // is 255, just under 1.0.
    dsp1_inverse(i16(m15(s.sin_azs, line) + s.les_cos_azs), 7, &c, &e);
    const i32 w = i32(s.gz_mantissa) * c;
    const i16 f = i16(w >> 15);
    const int g = lead15(bit30(w) ? ~f : f);
    const i16 o = scale(e + s.gz_exponent - g, i16(f << g));
    out[0] = m15(o, s.cos_aas);
    out[2] = m15(o, s.sin_aas);
    // t is o divided by cos_azs. It starts from f, before scale has dropped any bits, and not from
    // o.
    const i32 b = i32(s.inv_cos_azs_mantissa) * f;
    const i16 b_high = i16(b >> 15);
    const int r = lead15(b_high ^ -i32(bit30(b)));
    const i16 t = scale(e + s.gz_exponent + s.inv_cos_azs_exponent - r, i16(b_high << r));
    out[1] = m15(t, -s.sin_aas);
    out[3] = m15(t, s.cos_aas);
    return true;
}

bool compute_distance(const i16* in, i16* out) {
    const i32 s = i32(u32(in[0] * in[0]) + u32(in[1] * in[1]) + u32(in[2] * in[2]));
    if (s == 0) {
        out[0] = 0;
        return true;
    }
    const Normal32 ns = normalize32(s);
    i16 f = ns.mantissa;
    // An odd shift is made even by halving the mantissa, so that half of it can be undone after
    // the root. For (256, 0, 0) the sum 0x10000 has shift 13 and mantissa 0x4000, which becomes
    // 0x2000.
    if (ns.shift & 1) f = i16(f >> 1);
    // A positive sum below 0x40000000 never falls under this limit. A mantissa that does makes the
    // command fail, which stops the engine.
    if (f < 0x2000) return false;
    const i16 v = i16(f >> 9);
    // Interpolates between the roots of neighbouring steps of 512. Continuing with (256, 0, 0): v
    // is 16, g is 16383, the fraction is 0, and 16383 >> 6 returns 255.
    const i32 g = u16(dsp1_sqrt_step(v)), h = u16(dsp1_sqrt_step(i16(v + 1)));
    const i32 w = (((h - g) * (f & 0x1FF)) >> 9) + g;
    out[0] = i16(w >> (ns.shift >> 1));
    return true;
}

Dsp1Engine& engine_of(Dsp1* d) { return d->engine; }

// A busy count that runs out must not make a stopped engine look ready.
void become_ready(Dsp1* d) {
    if (d->engine.phase != DSP1_STOPPED) d->rqm = 1;
}

void dsp1_stop(Dsp1* d, u8 command) {
    Dsp1Engine& e = engine_of(d);
    e.phase = DSP1_STOPPED;
    e.stopped_command = command;
    // RQM stays low from here on, since writes are ignored and become_ready refuses in this phase.
    d->drc = 1;
    d->drs = 0;
    d->rqm = 0;
    // The log is a ring of 32, so after more accesses than that only the latest 32 remain; they
    // are printed oldest first.
    const u64 shown = std::min<u64>(d->port_log_count, 32);
    for (u64 k = d->port_log_count - shown; k < d->port_log_count; ++k) {
        const Dsp1PortLogEntry& p = d->port_log[k % 32];
        std::fprintf(stderr,
                     "[dsp1-host] master=%llu %c=%02x sr=%02x phase=%u command=%02x "
                     "input_byte=%u output_byte=%u\n",
                     (unsigned long long)p.master_time, p.direction ? 'W' : 'R', p.value, p.sr_high,
                     p.phase, p.command, p.input_byte, p.output_byte);
    }
    char message[160];
    std::snprintf(message, sizeof message,
                  "[dsp1] HLE stopped on unsupported or invalid command %02x; rebuild with "
                  "KORVATH_DSP1_IMPL=LLE and provide firmware",
                  command);
    firmware_report(message);
}

// Computes the command whose parameters are in; false when that stopped the engine.
bool dsp1_run_command(Dsp1* d) {
    Dsp1Engine& e = engine_of(d);
    // Kept because the busy time of a later 06 depends on the parameters of the last 02.
    if (e.command == 0x02) std::memcpy(e.last_parameters, e.input, sizeof e.input);
    int count = 0;
    if (!dsp1_compute(&e.projection, e.command, e.input, e.parameter_words, e.output, 4, &count)) {
        dsp1_stop(d, e.command);
        return false;
    }
    e.result_words = u8(count);
    e.output_byte = 0;
    e.wrote_during_results = 0;
    d->drs = 0;
    // Raised here, then lowered again by the callers when they start a busy count, so they must do
    // that after this function returns.
    d->rqm = 1;
    if (count) {
        e.phase = DSP1_RESULTS;
        d->drc = 0;
    } else {
        e.phase = DSP1_WAITING;
        e.input_byte = 0;
        d->drc = 1;
    }
    return true;
}

// After the last result byte: the raster command goes on with the next line unless the CPU
// wrote meanwhile (true); everything else waits for a new command.
bool dsp1_next_results(Dsp1* d) {
    Dsp1Engine& e = engine_of(d);
    if (e.command == 0x0A && !e.wrote_during_results) {
        e.input[0] = i16(e.input[0] + 1);
        // The result can be ignored: a failure leaves the phase at DSP1_STOPPED, which both
        // callers check before starting a busy count. The line number wraps from 32767 to -32768.
        dsp1_run_command(d);
        return true;
    }
    e.phase = DSP1_WAITING;
    e.command = 0;
    e.parameter_words = e.result_words = 0;
    e.input_byte = 0;
    e.wrote_during_results = 0;
    d->drc = 1;
    d->drs = 0;
    d->rqm = 1;
    return false;
}

void set_byte(i16* word, u32 index, u8 value) {
    const u16 w = u16(*word);
    *word = i16((index & 1) ? (w & 0x00FF) | value << 8 : (w & 0xFF00) | value);
}

} // namespace

// Parameter and result counts are in 16-bit words, so 02 takes 14 bytes and returns 8. No count
// may exceed the engine's 7 input and 4 output words.
Dsp1CommandInfo dsp1_command_table(u8 command) {
    switch (command) {
    case 0x00:
    case 0x20: return {2, 1, true};
    case 0x02: return {7, 4, true};
    case 0x04: return {2, 2, true};
    case 0x06: return {3, 3, true};
    case 0x08: return {3, 2, true};
    case 0x0A: return {1, 4, true};
    case 0x0C: return {3, 2, true};
    case 0x10: return {2, 2, true};
    case 0x18: return {4, 1, true};
    case 0x28: return {3, 1, true};
    case 0x80: return {0, 0, true};
    default: return {0, 0, false};
    }
}

// The count is in DSP cycles, the unit dsp1_command_elapse subtracts.
u32 dsp1_command_busy_cycles(const Dsp1Engine* engine, u8 command, const i16* in) {
    switch (command) {
    case 0x00:
    case 0x20:
    case 0x04:
    case 0x0C: return 4;
    case 0x08:
    case 0x18: return 6;
    case 0x0A: return 130;
    case 0x10: return 40;
    case 0x28: return 65;
    case 0x80: return 2;
    case 0x02: {
        const u16 fx = u16(in[0]), aas = u16(in[5]);
        if (fx == 0x0880) return 529;
        if (fx == 0x0800) return 483;
        if (fx == 0x0EE0) return aas == 0x8000 ? 505 : aas == 0x00C0 ? 517 : 521;
        return 503;
    }
    case 0x06: {
        // Looks at the first and sixth parameters of the last 02 as well as the point itself: with
        // 0x0EE0 and 0x00C0 there, an x of 0x0430 costs 327 cycles.
        const u16 f = u16(engine->last_parameters[0]), a = u16(engine->last_parameters[5]);
        const u16 x = u16(in[0]), y = u16(in[1]);
        if (f == 0x0800) return y < 0x0B10 ? 336 : 334;
        if (f != 0x0EE0) return 338;
        if (x <= 0x0430) return a == 0x00C0 ? 327 : a == 0x8000 ? 339 : 334;
        if (x == 0x0E60) {
            if (a == 0x00C0) return (y & 0x80) ? 351 : 353;
            return a == 0x8000 ? 353 : 356;
        }
        if (x == 0x0EE0) {
            if (a == 0x00C0) return (y == 0x0BD0 || y == 0x0B10) ? 346 : y == 0x0A50 ? 342 : 344;
            return a == 0x8000 ? 321 : y == 0x0BD0 ? 298 : 338;
        }
        return 338;
    }
    // A command added to the table needs a count above: with busy at 0 neither countdown acts, and
    // RQM would stay low.
    default: return 0;
    }
}

bool dsp1_compute(Dsp1Projection* state, u8 command, const i16* in, int parameter_count, i16* out,
                  int capacity, int* result_count) {
    const Dsp1CommandInfo info = dsp1_command_table(command);
    // Checked before anything is read or written, so the cases below can index in and out freely.
    if (!info.known || parameter_count < info.parameters || capacity < info.results) return false;
    *result_count = info.results;
    switch (command) {
    case 0x00:
    // 20 differs from 00 only in forcing bit 0 on: 0x4000 times 0x4000 gives 0x2000 for 00 and
    // 0x2001 for 20.
    case 0x20: out[0] = i16(m15(in[0], in[1]) | (command == 0x20 ? 1 : 0)); return true;
    case 0x04:
        out[0] = m15(in[1], dsp1_sin(in[0]));
        out[1] = m15(in[1], dsp1_cos(in[0]));
        return true;
    case 0x08: {
        const u32 s = u32(in[0] * in[0]) + u32(in[1] * in[1]) + u32(in[2] * in[2]);
        // Returns twice the sum of squares as a 32-bit value, low word first: (0x100, 0, 0) sums
        // to 0x10000 and gives 0 and 2.
        out[0] = i16(u16(s << 1));
        out[1] = i16(u16(s >> 15));
        return true;
    }
    case 0x0C: {
        // Rotates the pair in[1], in[2] by the angle: at 0x4000 the cosine is 0, so the output is
        // about (in[2], -in[1]).
        const i16 c = dsp1_cos(in[0]), s = dsp1_sin(in[0]);
        out[0] = i16(m15(c, in[1]) + m15(s, in[2]));
        out[1] = i16(m15(c, in[2]) - m15(s, in[1]));
        return true;
    }
    case 0x10: dsp1_inverse(in[0], in[1], &out[0], &out[1]); return true;
    case 0x18: {
        // The 64-bit start makes the following additions 64-bit too, so three squares of full size
        // cannot overflow.
        const i64 s = i64(in[0] * in[0]) + in[1] * in[1] + in[2] * in[2] - in[3] * in[3];
        out[0] = i16(s >> 15);
        return true;
    }
    case 0x28: return compute_distance(in, out);
    case 0x02: return compute_projection(*state, in, out);
    case 0x06: return compute_project(*state, in, out);
    case 0x0A: return compute_raster(*state, in[0], out);
    default: return true; // $80
    }
}

// The unsigned conversion sends negative angles to the upper half of the table: -0x4000 reads
// entry 0xC0, which is -32768.
i16 dsp1_sin_table(i16 angle) { return kSineTable[u16(angle) >> 8]; }

i16 dsp1_sin(i16 a) {
    // Handled apart because -32768 has no positive counterpart in 16 bits, and the negation below
    // would call itself without end.
    if (a == -32768) return 0;
    if (a < 0) return i16(-dsp1_sin(i16(-a)));
    // The low byte corrects the table entry along its slope, which is the entry a quarter turn
    // ahead. For a = 0x0080, fraction is 402 and the result 0 + 401.
    const i32 fraction = ((a & 0xFF) * 102944) >> 15;
    const i32 s = dsp1_sin_table(a) + ((dsp1_sin_table(i16(a + 0x4000)) * fraction) >> 15);
    // Close to the peak the correction overshoots: 0x3FFF gives 32758 + 19 = 32777, held to 32767.
    return i16(std::min(s, 0x7FFF));
}

i16 dsp1_cos(i16 a) {
    if (a == -32768) return -32768;
    // The cosine is the same for both signs, so only non-negative angles go on.
    if (a < 0) a = i16(-a);
    const i32 fraction = ((a & 0xFF) * 102944) >> 15;
    const i32 c = dsp1_sin_table(i16(a + 0x4000)) - ((dsp1_sin_table(a) * fraction) >> 15);
    return i16(c < -32768 ? -32767 : c);
}

// Returns a coefficient and exponent for 1 / (c × 2^e), with c and the coefficient in 1.15. For c
// = 0x2000 (0.25) and e = 0 that is 0x7FFF with exponent 2, just under 4.
void dsp1_inverse(i16 c, i16 e, i16* out_c, i16* out_e) {
    // Zero gives the largest coefficient with an exponent high enough for scale to saturate in
    // compute_projection.
    if (c == 0) {
        *out_c = 0x7FFF;
        *out_e = 47;
        return;
    }
    i64 d = c == -32768 ? 0x7FFF : std::abs(i32(c));
    const i64 sign = c < 0 ? -1 : 1;
    int exponent = e;
    while (d < 0x4000) {
        d *= 2;
        --exponent;
    }
    i64 coefficient = 0x7FFF;
    // The reciprocal of one half would need a coefficient of 1.0, which does not fit. The positive
    // case settles for 0x7FFF; the negative one is exact as -0x4000 with the exponent one higher.
    if (d == 0x4000) {
        if (sign < 0) {
            coefficient = -0x4000; // $C000
            --exponent;
        }
    } else {
        // A first estimate from the upper bits of d, then two Newton steps of the form x = 2(x - d
        // × x²), which approach half the reciprocal. That half is why the exponent returned is 1 -
        // exponent.
        i64 x = std::min<i64>(((d / 128) * 64 + 0x20000000) / (d & ~0x7F), 0x7FFF);
        x = ((-(x * ((d * x) >> 15)) >> 15) + x) * 2;
        coefficient = sign * (((-(((x * d) >> 15) * x) >> 15) + x) * 2);
    }
    *out_c = i16(coefficient);
    *out_e = i16(1 - exponent);
}

void dsp1_normalize(i16 v, i16* mantissa, i16* exponent) {
    // The shift is taken off the caller's exponent instead of replacing it: 0x1000 with exponent 0
    // becomes 0x4000 with -2.
    const int n = lead15(v < 0 ? ~v : v);
    *mantissa = i16(v << n);
    *exponent = i16(*exponent - n);
}

i16 dsp1_sqrt_step(i16 v) {
    // The scaled input is held at 0 for negative v, since the root below works on unsigned values.
    u64 x = u64(std::max<i64>(0, (i64(v) * 0x3FFF0005) >> 6));
    u64 root = 0;
    u64 bit = u64(1) << 62;
    while (bit > x)
        bit >>= 2;
    // An integer square root found one binary digit at a time, from the largest power of four not
    // above x; root ends rounded down. v = 64 gives 32767.
    for (; bit; bit >>= 2) {
        if (x >= root + bit) {
            x -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
    }
    return i16(root);
}

// ---------------------------------------------------------------------------------------
// The data register in command-engine mode

void dsp1_note_access(Dsp1* d) {
    Dsp1Engine& e = d->engine;
    const u64 now = d->last_master_time;
    // Without a sync in between, a CPU polling the port would never see the count move, so each
    // further data access at the same master time takes off 6 cycles. A count of 65 is used up by
    // the eleventh. access_seen keeps the first access after a reset from matching a time of zero.
    if (e.access_seen && now == e.last_access_time && e.busy) {
        e.busy = e.busy > 6 ? e.busy - 6 : 0;
        if (!e.busy) become_ready(d);
    }
    e.last_access_time = now;
    e.access_seen = 1;
}

void dsp1_log_port(Dsp1* d, u8 value, bool write) {
    const Dsp1Engine& e = d->engine;
    d->port_log[d->port_log_count % 32] = {d->last_master_time,
                                           value,
                                           u8(write),
                                           u8(d->rqm << 7 | d->drs << 4 | d->drc << 2),
                                           e.phase,
                                           e.command,
                                           e.input_byte,
                                           e.output_byte};
    ++d->port_log_count;
}

void dsp1_command_write(Dsp1* d, u8 value) {
    dsp1_note_access(d);
    dsp1_log_port(d, value, true);
    Dsp1Engine& e = d->engine;
    switch (e.phase) {
    case DSP1_WAITING: {
        ++d->command_histogram[value];
        const Dsp1CommandInfo info = dsp1_command_table(value);
        if (!info.known) {
            dsp1_stop(d, value);
            return;
        }
        e.command = value;
        e.parameter_words = info.parameters;
        e.result_words = info.results;
        e.input_byte = e.output_byte = 0;
        e.wrote_during_results = 0;
        std::fill(std::begin(e.input), std::end(e.input), i16(0));
        // With no parameters to wait for, 80 runs as soon as its command byte arrives.
        if (info.parameters) {
            e.phase = DSP1_PARAMETERS;
            d->drc = d->drs = 0;
        } else if (!dsp1_run_command(d)) {
            return;
        }
        d->rqm = 0;
        e.busy = 2;
        return;
    }
    case DSP1_PARAMETERS: {
        const u8 k = e.input_byte;
        set_byte(&e.input[k / 2], k, value);
        e.input_byte = u8(k + 1);
        // Odd counts mean the low byte is in and the high byte comes next.
        d->drs = e.input_byte & 1;
        if (e.input_byte == e.parameter_words * 2) {
            if (dsp1_run_command(d)) {
                // The run has just raised RQM, so it is lowered afterwards; the results stay
                // hidden until the count ends.
                e.busy = dsp1_command_busy_cycles(&e, e.command, e.input);
                d->rqm = 0;
            }
        } else if (k & 1) {
            d->rqm = 0;
            e.busy = 2;
        }
        return;
    }
    case DSP1_RESULTS: {
        const u8 k = e.output_byte;
        // A write here uses up one result byte and its value is dropped. For 0A it also marks the
        // end of the line sequence, so the engine goes back to waiting after the current line.
        e.wrote_during_results = 1;
        e.output_byte = u8(k + 1);
        d->drs = e.output_byte & 1;
        if (!(k & 1)) return;
        if (e.output_byte == e.result_words * 2) {
            dsp1_next_results(d);
            if (e.phase != DSP1_STOPPED) {
                e.busy = 3;
                d->rqm = 0;
            }
        } else {
            d->rqm = 0;
            e.busy = 2;
        }
        return;
    }
    default: return; // stopped until reset
    }
}

u8 dsp1_command_read(Dsp1* d) {
    dsp1_note_access(d);
    Dsp1Engine& e = d->engine;
    u8 byte = 0;
    // While busy, or outside the results phase, a read returns 0 and does not move on, so no
    // result byte is skipped.
    if (e.phase == DSP1_RESULTS && d->rqm) {
        const u8 k = e.output_byte;
        const u16 word = u16(e.output[k / 2]);
        byte = (k & 1) ? u8(word >> 8) : u8(word);
        e.output_byte = u8(k + 1);
        d->drs = !(k & 1);
        if (k & 1) {
            if (k == e.result_words * 2 - 1) {
                // Either way RQM is high on return and goes down for the busy time: 121 cycles
                // when the next raster line was computed, 3 when the engine waits for a command.
                const bool new_line = dsp1_next_results(d);
                if (e.phase != DSP1_STOPPED) {
                    d->rqm = 0;
                    e.busy = new_line ? 121 : 3;
                }
            } else {
                d->rqm = 0;
                e.busy = 2;
            }
        }
    }
    dsp1_log_port(d, byte, false);
    return byte;
}

void dsp1_command_elapse(Dsp1* d, u64 cycles) {
    Dsp1Engine& e = d->engine;
    // Leaving at zero keeps idle time from raising RQM again; only the end of a count does that.
    if (!e.busy) return;
    e.busy = cycles >= e.busy ? 0 : u32(e.busy - cycles);
    if (!e.busy) become_ready(d);
}

// The stored projection goes too, so 02 has to run again before 06 or 0A.
void dsp1_command_reset(Dsp1* d) { d->engine = Dsp1Engine{}; }

void dsp1_command_layout(Dsp1Engine& e, BlockImage& b, u32 at) {
    Dsp1Projection& p = e.projection;
    // The order of this list sets the saved format, two bytes per entry from at, so a new field
    // cannot be inserted in the middle without moving the ones after it.
    i16* words[18] = {&p.sin_aas,
                      &p.cos_aas,
                      &p.sin_azs,
                      &p.cos_azs,
                      &p.hx,
                      &p.hy,
                      &p.hz,
                      &p.centre_x,
                      &p.centre_y,
                      &p.centre_z,
                      &p.les_mantissa,
                      &p.les_exponent,
                      &p.les,
                      &p.gz_mantissa,
                      &p.gz_exponent,
                      &p.les_cos_azs,
                      &p.inv_cos_azs_mantissa,
                      &p.inv_cos_azs_exponent};
    for (u32 k = 0; k < 18; ++k)
        block_field(b, at + 2 * k, *words[k]);
    block_field(b, at + 36, p.valid);
    block_array(b, at + 38, e.input, 7);
    block_array(b, at + 52, e.output, 4);
    u8* bytes[8] = {&e.phase,      &e.command,     &e.parameter_words,      &e.result_words,
                    &e.input_byte, &e.output_byte, &e.wrote_during_results, &e.stopped_command};
    for (u32 k = 0; k < 8; ++k)
        block_field(b, at + 60 + k, *bytes[k]);
    block_field(b, at + 68, e.busy);
    block_array(b, at + 72, e.last_parameters, 7);
    block_field(b, at + 88, e.last_access_time);
    block_field(b, at + 96, e.access_seen);
}

// The byte indexes address the word arrays, so they must stay inside their phase's words.
bool dsp1_command_acceptable(const Dsp1Engine& e) {
    if (e.phase > DSP1_STOPPED || e.parameter_words > 7 || e.result_words > 4) return false;
    if (e.input_byte > 14 || e.output_byte > 8) return false;
    // Equality is refused as well: the last parameter byte runs the command at once, so an engine
    // still collecting never holds a full count. In other phases 14 and 8 are normal leftovers,
    // which is why the limits above admit them.
    if (e.phase == DSP1_PARAMETERS && e.input_byte >= e.parameter_words * 2) return false;
    if (e.phase == DSP1_RESULTS && e.output_byte >= e.result_words * 2) return false;
    return true;
}
