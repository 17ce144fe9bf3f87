; SA-1: the main CPU points the SA-1 at its program and releases it; the SA-1 uses the
; arithmetic unit, leaves its results in I-RAM and BW-RAM, replaces the main CPU's IRQ vector
; and raises the IRQ.  The main CPU's handler copies everything to work RAM:
;   $00-$03 product 1234 * -56, $04-$07 quotient and remainder of -1000 / 7,
;   $08-$0C cumulative sum 30000 * 30000 * 2 - 2 * 3 (40 bits), $0D overflow flag ($230B),
;   $10 BW-RAM byte the SA-1 wrote at its $6000, $11 the one at $40:0001,
;   $12 the status byte $2300 in the handler, $13 handler entries, $14 $A5 when done,
;   $15 entries through the ROM's own IRQ vector (expect 0)
.include "header.inc"

.segment "CODE"
.a8
.i8
reset:
    boot_native
    .i16
    rep #$20
    .a16
    lda #.loword(sa1_start)
    sta $2203               ; SA-1 reset vector
    sep #$20
    .a8
    lda #$80
    sta $2201               ; the SA-1's IRQ reaches the main CPU
    stz $2224               ; BW-RAM block 0 at $6000
    stz $2200               ; out of reset: the SA-1 starts
    cli
idle:
    wai
    bra idle

main_irq:
    sep #$20
    .a8
    lda $2300
    sta $12
    lda #$80
    sta $2202               ; acknowledge
    inc $13
    ldx #0
@copy:
    lda $3000,x
    sta $00,x
    inx
    cpx #14
    bne @copy
    lda $6000
    sta $10
    lda $400001
    sta $11
    lda #$A5
    sta $14
    rti

rom_irq:
    sep #$20
    inc $15
    lda #$80
    sta $2202
    rti

vector_stub:
    rti

; The SA-1's program.  Its direct page and $0000-$07FF are I-RAM.
sa1_start:
    sei
    clc
    xce
    sep #$20
    .a8
    lda #$FF
    sta $222A               ; the SA-1 may write all of I-RAM
    lda #$80
    sta $2227               ; and BW-RAM
    ; product
    stz $2250
    rep #$20
    .a16
    lda #1234
    sta $2251
    lda #.loword(-56)
    sta $2253               ; the high byte starts the multiplication
    lda $2306
    sta $00
    lda $2308
    sta $02
    ; quotient and remainder
    sep #$20
    .a8
    lda #$01
    sta $2250
    rep #$20
    .a16
    lda #.loword(-1000)
    sta $2251
    lda #7
    sta $2253
    lda $2306
    sta $04
    lda $2308
    sta $06
    ; cumulative sum
    sep #$20
    .a8
    lda #$02
    sta $2250
    rep #$20
    .a16
    lda #30000
    sta $2251
    sta $2253
    sta $2253
    lda #.loword(-2)
    sta $2251
    lda #3
    sta $2253
    lda $2306
    sta $08
    lda $2308
    sta $0A
    sep #$20
    .a8
    lda $230A
    sta $0C
    lda $230B
    sta $0D
    ; BW-RAM through the SA-1's window and linearly
    stz $2225
    lda #$5A
    sta $6000
    lda #$C3
    sta $400001
    ; the main CPU's IRQ goes to main_irq; then the IRQ with message 5
    rep #$20
    .a16
    lda #.loword(main_irq)
    sta $220E
    sep #$20
    .a8
    lda #$C5
    sta $2209
sa1_idle:
    wai
    bra sa1_idle

snes_header "ORRIN TEST SA-1", $23, $35, $06, $03
snes_vectors vector_stub, vector_stub, vector_stub, rom_irq, vector_stub, vector_stub, reset, vector_stub
