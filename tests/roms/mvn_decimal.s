; Block moves and decimal arithmetic checked by the program itself: $7E:0030 counts the
; failures, $7E:0031 is $A5 when every check ran.  The computed results stay in work RAM:
; 8-bit sums from $0040 (one byte per case, 6 apart), 16-bit from $0060 (12 apart), the
; MVN copy at $7E:1000 and, moved up by 4 with MVP, at $7E:1004.
.include "header.inc"

.segment "CODE"
.a8
.i8
reset:
    boot_native16
    stz $30

    ; 8-bit decimal: op (0 ADC, 1 SBC), a, b, carry in, result, carry out
    sep #$20
    .a8
    ldx #0
loop8:
    lda dec8_cases,x
    bne @sbc
    lda dec8_cases+3,x
    lsr a
    lda dec8_cases+1,x
    sed
    adc dec8_cases+2,x
    cld
    bra @check
@sbc:
    lda dec8_cases+3,x
    lsr a
    lda dec8_cases+1,x
    sed
    sbc dec8_cases+2,x
    cld
@check:
    php
    sta $40,x
    cmp dec8_cases+4,x
    beq :+
    jsr fail
:   pla
    and #$01
    cmp dec8_cases+5,x
    beq :+
    jsr fail
:   rep #$20
    .a16
    txa
    clc
    adc #6
    tax
    sep #$20
    .a8
    cpx #dec8_end - dec8_cases
    bne loop8

    ; 16-bit decimal, the same fields as words
    rep #$20
    .a16
    ldx #0
loop16:
    lda dec16_cases,x
    bne @sbc
    lda dec16_cases+6,x
    lsr a
    lda dec16_cases+2,x
    sed
    adc dec16_cases+4,x
    cld
    bra @check
@sbc:
    lda dec16_cases+6,x
    lsr a
    lda dec16_cases+2,x
    sed
    sbc dec16_cases+4,x
    cld
@check:
    php
    sta $60,x
    cmp dec16_cases+8,x
    beq :+
    jsr fail
:   sep #$20
    .a8
    pla
    and #$01
    cmp dec16_cases+10,x
    beq :+
    jsr fail
:   rep #$20
    .a16
    txa
    clc
    adc #12
    tax
    cpx #dec16_end - dec16_cases
    bne loop16

    ; MVN: 16 bytes from ROM to $7E:1000
    lda #15
    ldx #.loword(move_table)
    ldy #$1000
    .byte $54, $7E, ^move_table     ; MVN dest $7E, source the table's bank
    cmp #$FFFF
    beq :+
    jsr fail
:   cpx #.loword(move_table) + 16
    beq :+
    jsr fail
:   cpy #$1010
    beq :+
    jsr fail
:   phb
    sep #$20
    .a8
    pla
    cmp #$7E
    beq :+
    jsr fail
:   lda #$00
    pha
    plb
    ldx #0
@mvn_bytes:
    lda $7E1000,x
    cmp move_table,x
    beq :+
    jsr fail
:   inx
    cpx #16
    bne @mvn_bytes

    ; MVP: the copy moves up by 4 within work RAM, overlapping itself
    rep #$20
    .a16
    lda #15
    ldx #$100F
    ldy #$1013
    .byte $44, $7E, $7E             ; MVP dest $7E, source $7E
    cmp #$FFFF
    beq :+
    jsr fail
:   cpx #$0FFF
    beq :+
    jsr fail
:   cpy #$1003
    beq :+
    jsr fail
:   sep #$20
    .a8
    lda #$00
    pha
    plb
    ldx #0
@mvp_bytes:
    lda $7E1004,x
    cmp move_table,x
    beq :+
    jsr fail
:   inx
    cpx #16
    bne @mvp_bytes

    lda #$A5
    sta $31
idle:
    wai
    bra idle

; Counts one failed check; keeps every register and flag.
fail:
    php
    sep #$20
    .a8
    inc $30
    plp
    rts

stub:
    rti

.segment "RODATA"
dec8_cases:
    .byte 0, $45, $38, 0, $83, 0
    .byte 0, $99, $01, 0, $00, 1
    .byte 0, $50, $50, 1, $01, 1
    .byte 1, $50, $01, 1, $49, 1
    .byte 1, $00, $01, 1, $99, 0
    .byte 1, $23, $45, 0, $77, 0
dec8_end:
dec16_cases:
    .word 0, $1234, $5678, 0, $6912, 0
    .word 0, $9999, $0001, 0, $0000, 1
    .word 1, $1000, $0001, 1, $0999, 1
    .word 1, $0000, $0001, 1, $9999, 0
dec16_end:
move_table:
    .byte $10, $21, $32, $43, $54, $65, $76, $87, $98, $A9, $BA, $CB, $DC, $ED, $FE, $0F

snes_header "ORRIN TEST MVN DEC", $20, $00, $06, $00
snes_vectors stub, stub, stub, stub, stub, stub, reset, stub
