; BRK, COP and RTI in native and emulation mode, then NMIs taken in emulation mode.  Results
; in work RAM (direct page 0):
;   $00/$01 native BRK/COP count, $02/$03 their signature bytes, $04/$05 reached after each,
;   $06/$08 S before/after both (words)
;   $10/$11 emulation BRK/COP count, $12/$13 their signature bytes, $14/$15 reached after
;   each, $16/$17 S low byte before/after, $1A IRQs seen on the shared vector (expect 0)
;   $20 emulation NMI count (word), $22 times the idle loop found S moved, $23 $A5 when done
.include "header.inc"

.segment "CODE"
.a8
.i8
reset:
    boot_native16
    ; native mode
    tsc
    sta $06
    sep #$20
    .a8
    brk $42
    lda #1
    sta $04
    cop $43
    lda #1
    sta $05
    rep #$20
    .a16
    tsc
    sta $08
    sep #$30
    .a8
    .i8
    ; emulation mode
    sec
    xce
    tsx
    stx $16
    brk $44
    lda #1
    sta $14
    cop $45
    lda #1
    sta $15
    tsx
    stx $17
    lda #$A5
    sta $23
    lda #$80
    sta $4200               ; NMI on, taken in emulation mode
    cli
idle:
    wai
    tsx
    cpx $16
    beq idle
    inc $22
    bra idle

; Native handlers.  Frame: P at 5,s, PC at 6,s once A and X (16-bit) are saved.
    .a16
    .i16
native_brk:
    rep #$30
    pha
    phx
    lda 6,s
    dec a
    tax
    sep #$20
    .a8
    lda $0000,x
    sta $02
    inc $00
    rep #$30
    .a16
    plx
    pla
    rti

native_cop:
    rep #$30
    pha
    phx
    lda 6,s
    dec a
    tax
    sep #$20
    .a8
    lda $0000,x
    sta $03
    inc $01
    rep #$30
    .a16
    plx
    pla
    rti

; Emulation handlers (8-bit A and X).  Frame: P at 3,s, PC at 4,s once A and X are saved.
    .a8
    .i8
; The signature byte behind the return address on the stack, into A.
signature:
    lda 6,s                 ; (the return address of this call adds two bytes)
    sec
    sbc #1
    sta $18
    lda 7,s
    sbc #0
    sta $19
    ldx #0
    lda ($18,x)
    rts

emu_irq_brk:
    pha
    phx
    lda 3,s
    and #$10
    beq @irq
    jsr signature
    sta $12
    inc $10
    bra @done
@irq:
    inc $1A
@done:
    plx
    pla
    rti

emu_cop:
    pha
    phx
    jsr signature
    sta $13
    inc $11
    plx
    pla
    rti

emu_nmi:
    pha
    inc $20
    bne :+
    inc $21
:   pla
    rti

native_stub:
    rti

snes_header "ORRIN TEST BRK COP", $20, $00, $06, $00
snes_vectors native_cop, native_brk, native_stub, native_stub, emu_cop, emu_nmi, reset, emu_irq_brk
