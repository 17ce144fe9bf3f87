; Reads of the CPU's partly driven registers, each stored in the byte table at $7E:0100 in
; the order below; the undriven bits keep the last byte the bus carried (an absolute
; operand's high byte, a long operand's bank, a pointer's bank).
.include "header.inc"

.segment "CODE"
.a8
.i8
reset:
    boot_native
    sep #$10
    .i8
    ldx #0
    lda $4210               ; 0: after $42
    sta $0100
    lda f:$004210           ; 1: after bank $00
    sta $0101
    lda $3F4211             ; 2: after bank $3F
    sta $0102
    lda $4211               ; 3
    sta $0103
    lda $4212               ; 4: bits 1-5 from $42
    sta $0104
    lda $4016               ; 5
    sta $0105
    lda $4017               ; 6: bits 2-4 read 1
    sta $0106
    lda $4200               ; 7: write-only, all open bus
    sta $0107
    lda $430C               ; 8: unused DMA register
    sta $0108
    lda #$10                ; [$10] points at $3F:4210
    sta $10
    lda #$42
    sta $11
    lda #$3F
    sta $12
    lda [$10]               ; 9: after the pointer's bank $3F
    sta $0109
    clv
    bit $4210               ; 10: V from bit 6 of the open bus
    php
    pla
    sta $010A
    rep #$20
    .a16
    lda $4210               ; 11-12: the high byte's open bus is the low byte read
    sta $010B
    sep #$20
    .a8
    lda #$A5
    sta $01FF               ; done
idle:
    wai
    bra idle

stub:
    rti

snes_header "ORRIN TEST OPEN BUS", $20, $00, $06, $00
snes_vectors stub, stub, stub, stub, stub, stub, reset, stub
