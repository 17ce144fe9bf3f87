; NMI enabled in vblank while the flag is still up is taken at once.  Main code waits for
; vblank on $4212 (leaving RDNMI alone), enables NMI and marks $7E:0006 one instruction
; later.  The handler latches its first entry's dot ($0000) and line ($0002), counts its
; entries ($0004) and notes the mark as it found it ($0008, first entry only).
.include "header.inc"
.include "beam.inc"

.segment "CODE"
.a8
.i16
reset:
    boot_native
    stz $04
    stz $06
wait_vblank:
    lda $4212
    bpl wait_vblank
    lda #$80
    sta $4200
    nop
    inc $06
idle:
    wai
    bra idle

nmi:
    lda $2137
    lda $04
    bne counted
    counter_to_x $213C
    stx $00
    counter_to_x $213D
    stx $02
    lda $06
    sta $08
counted:
    inc $04
    lda $4210
    rti

stub:
    rti

snes_header "ORRIN TEST NMI ENABLE", $20, $00, $06, $00
snes_vectors stub, stub, nmi, stub, stub, stub, reset, stub
