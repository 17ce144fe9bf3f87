; The boot ROM's handshake timed from the CPU side: the beam is latched when $2141 first
; reads $BB after reset, and again when the boot ROM echoes the start of a program of
; BYTES bytes.  Words in WRAM: $0000 dot and $0002 line of the first, $0004 dot and $0006
; line of the second, $0008 = $A5 when done.  The program itself is a loop at $0200.
.include "header.inc"
.include "beam.inc"
.include "ipl_upload.inc"

.segment "CODE"
.a8
.i16
reset:
    boot_native
wait_bb:
    lda $2141
    cmp #$BB
    bne wait_bb
    lda $2137
    counter_to_x $213C
    stx $00
    counter_to_x $213D
    stx $02

    ipl_upload spc_program, spc_program_end, $0200

    lda $2137
    counter_to_x $213C
    stx $04
    counter_to_x $213D
    stx $06
    lda #$A5
    sta $08
idle:
    wai
    bra idle

stub:
    rti

spc_program:
    .byte $2F, $FE              ; BRA $0200
    .res BYTES - 2, $00
spc_program_end:

snes_header "ORRIN TEST IPL TIME", $20, $00, $06, $00
snes_vectors stub, stub, stub, stub, stub, stub, reset, stub
