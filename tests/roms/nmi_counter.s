; Counts NMIs in the word at $7E:0000 while main code idles in WAI.  The first frame after
; reset delivers none, so after N frames the counter is N - 1.
; HIROM=1 builds the HiROM variant.
.include "header.inc"

.ifdef HIROM
    MAP_MODE = $21
.else
    MAP_MODE = $20
.endif

.segment "CODE"
.a8
.i8
reset:
    boot_native16
    stz $00
    sep #$20
    .a8
    lda #$80
    sta $4200               ; NMI on
    cli
idle:
    wai
    bra idle

nmi:
    rep #$20
    .a16
    pha
    lda $4210               ; acknowledge
    inc $00
    pla
    rti
    .a8

stub:
    rti

snes_header "ORRIN TEST NMI", MAP_MODE, $00, $06, $00
snes_vectors stub, stub, nmi, stub, stub, stub, reset, stub
