// A busy S-DSP, shared by the speed benchmark and the test that pins its output: eight
// voices keyed on with echo, pitch modulation and noise, while the sound program sweeps
// every voice's pitch, polls a timer and keys all eight on again several times a second.
#pragma once

#include "chips/apu.h"
#include "chips/sdsp.h"
#include "chips/spc700.h"

// clang-format off
inline constexpr u8 kBusySoundProgram[] = { // $0200
    0x8F, 0x10, 0xFA,        // MOV $FA,#$10      timer 0: 500 Hz
    0x8F, 0x01, 0xF1,        // MOV $F1,#1
    0xCD, 0x00,              // loop:  MOV X,#0
    0x7D,                    // voice: MOV A,X
    0x08, 0x02,              //        OR A,#2    the voice's pitch, low byte
    0xC4, 0xF2,              //        MOV $F2,A
    0xE4, 0xF3,              //        MOV A,$F3
    0x60,                    //        CLRC
    0x88, 0x13,              //        ADC A,#$13
    0xC4, 0xF3,              //        MOV $F3,A
    0x7D,                    //        MOV A,X
    0x60,                    //        CLRC
    0x88, 0x10,              //        ADC A,#$10
    0x5D,                    //        MOV X,A
    0xC8, 0x80,              //        CMP X,#$80
    0xD0, 0xEB,              //        BNE voice
    0xE4, 0xFD,              //        MOV A,$FD
    0xF0, 0xE5,              //        BEQ loop
    0xAB, 0x00,              //        INC $00
    0xE4, 0x00,              //        MOV A,$00
    0x28, 0x3F,              //        AND A,#$3F
    0xD0, 0xDD,              //        BNE loop
    0x8F, 0x4C, 0xF2,        //        MOV $F2,#$4C
    0x8F, 0xFF, 0xF3,        //        MOV $F3,#$FF   every 64 ticks: all eight again
    0x2F, 0xD5,              //        BRA loop
};

// Two BRR blocks at $0300, the second looping back to the first; the directory at $0400.
inline constexpr u8 kBusySoundSample[] = {
    0xB4, 0x03, 0x56, 0x76, 0x53, 0x0D, 0xBA, 0x9A, 0xBD,
    0xB7, 0x12, 0x34, 0x43, 0x21, 0xFE, 0xDC, 0xCD, 0xEF,
};
// clang-format on

// SMP clocks of one NTSC frame.
inline constexpr u32 kBusySoundFrameClocks = 17088;

// On a connected, reset APU: the program, the sample and every voice's registers.
inline void busy_sound_set_up(Apu* apu, Spc700* spc, SDsp* d) {
    u8* ram = apu->aram;
    for (u32 i = 0; i < sizeof kBusySoundProgram; ++i)
        ram[0x0200 + i] = kBusySoundProgram[i];
    for (u32 i = 0; i < sizeof kBusySoundSample; ++i)
        ram[0x0300 + i] = kBusySoundSample[i];
    ram[0x0400] = 0x00, ram[0x0401] = 0x03, ram[0x0402] = 0x00, ram[0x0403] = 0x03;
    spc->pc = 0x0200;
    auto w = [d](u8 reg, u8 value) { dsp_write_reg(d, reg, value); };
    w(0x6C, 0x0C); // out of reset, echo writes on, noise rate 12
    w(0x5D, 0x04);
    for (u8 v = 0; v < 8; ++v) {
        w(u8(v * 16 + 0), 0x40);
        w(u8(v * 16 + 1), u8(0x30 + v));
        w(u8(v * 16 + 2), u8(v * 0x21));
        w(u8(v * 16 + 3), u8(0x04 + v));
        w(u8(v * 16 + 4), 0x00);
        w(u8(v * 16 + 5), u8(v & 1 ? 0x8A : 0xCF)); // ADSR
        w(u8(v * 16 + 6), 0x6A);
        w(u8(v * 16 + 7), 0x9C);
        w(u8(v * 16 + 0xF), u8(v == 0 ? 0x40 : 0x10)); // FIR
    }
    w(0x0C, 0x60);
    w(0x1C, 0x60);
    w(0x2C, 0x30);
    w(0x3C, 0x30);
    w(0x0D, 0x50);
    w(0x6D, 0x60);
    w(0x7D, 0x04);
    w(0x2D, 0x02); // voice 1 follows voice 0
    w(0x3D, 0x80); // voice 7 plays noise
    w(0x4D, 0xFF);
    w(0x4C, 0xFF);
}
