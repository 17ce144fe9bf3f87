; H/V timer IRQs counted in the word at $7E:0000 (NMIs in the word at $0002) while main code
; idles in WAI.  MODE=0: V-IRQ at line 100; MODE=1: H+V at dot 200 of line 50; MODE=2:
; H-IRQ at dot 100 of every line.  The handler acknowledges at $4211.
.include "header.inc"

.if MODE = 0
    NMITIMEN = $A0
.elseif MODE = 1
    NMITIMEN = $B0
.else
    NMITIMEN = $90
.endif

.segment "CODE"
.a8
.i8
reset:
    boot_native16
    stz $00
    stz $02
.if MODE = 0
    lda #100
    ldx #$01FF
.elseif MODE = 1
    lda #50
    ldx #200
.else
    lda #$01FF
    ldx #100
.endif
    sta $4209               ; VTIME
    stx $4207               ; HTIME
    sep #$20
    .a8
    lda #NMITIMEN
    sta $4200
    cli_idle

irq:
    rep #$20
    .a16
    pha
    sep #$20
    .a8
    lda $4211               ; acknowledge
    rep #$20
    .a16
    inc $00
    pla
    rti
    .a8

nmi:
    rep #$20
    .a16
    inc $02
    rti
    .a8

stub:
    rti

snes_header "ORRIN TEST HV IRQ", $20, $00, $06, $00
snes_vectors stub, stub, nmi, irq, stub, stub, reset, stub
