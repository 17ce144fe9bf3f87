; What HDMA takes from the CPU: an H+V IRQ at dot 200 of line 5 runs a fixed loop over the
; line's HDMA point and latches the beam.  HDMA=1 has channel 0 write one byte to COLDATA on
; each of lines 0-9; HDMA=0 leaves HDMA off.  Words in WRAM: $0000 the dot latched, $0002
; = $A5 when done.
.include "header.inc"
.include "beam.inc"

.segment "CODE"
.a8
.i16
reset:
    boot_native
    stz $4300               ; mode 0, A bus to B bus, direct
    lda #$32                ; COLDATA
    sta $4301
    ldx #hdma_table
    stx $4302
    stz $4304
.if HDMA
    lda #$01
    sta $420C
.endif
    ldx #5
    stx $4209               ; VTIME
    ldx #200
    stx $4207               ; HTIME
    lda #$30                ; H and V IRQ
    sta $4200
    cli_idle

irq:
    ldx #8
delay:
    dex
    bne delay
    lda $2137
    counter_to_x $213C
    stx $00
    lda $4211
    stz $4200
    lda #$A5
    sta $02
    rti

stub:
    rti

hdma_table:
    .byte $8A, $E0, $E1, $E2, $E3, $E4, $E5, $E6, $E7, $E8, $E9
    .byte $00

snes_header "ORRIN TEST HDMA TIME", $20, $00, $06, $00
snes_vectors stub, stub, stub, irq, stub, stub, reset, stub
