; Never waits: arithmetic and work-RAM stores in an endless loop, so every master cycle of
; every frame is interpreted.  The benchmark's load.
.include "header.inc"

.segment "CODE"
.a8
.i8
reset:
    boot_native16
loop:
    lda $10
    clc
    adc #$1234
    sta $10
    eor $12
    asl a
    sta $12
    inc $14
    ldx #30
@inner:
    lda $7E2000,x
    adc $10
    sta $7E2000,x
    dex
    dex
    bpl @inner
    bra loop

stub:
    rti

snes_header "ORRIN TEST CPU BOUND", $20, $00, $06, $00
snes_vectors stub, stub, stub, stub, stub, stub, reset, stub
