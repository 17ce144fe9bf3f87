; Beam positions seen by the CPU at known points, latched through $2137 and kept in WRAM
; (words, dots from $213C, lines from $213D):
;   $0000  dot at the first instruction of an H-IRQ handler (HTIME 100) woken from WAI
;   $0002  dot right after a poll of $4212 sees the H-blank flag rise (from the IRQ at HTIME 150)
;   $0004  dot at the first instruction of the NMI handler, woken from WAI
;   $0006  line of that latch
;   $0008  $A5 once all of it is done
; Main code idles in WAI throughout.  Slow ROM, stack and direct page in WRAM.
.include "header.inc"
.include "beam.inc"

PHASE = $0010

.segment "CODE"
.a8
.i16
reset:
    boot_native
    stz PHASE
    ldx #100
    stx $4207               ; HTIME
    lda #$10                ; H-IRQ alone
    sta $4200
    cli_idle

irq:
    lda $2137               ; first: the latch
    counter_to_x $213C
    lda $4211               ; acknowledge
    lda PHASE
    bne hblank
    stx $00
    ldx #150
    stx $4207
    inc PHASE
    rti
hblank:
poll:
    bit $4212
    bvc poll
    lda $2137
    counter_to_x $213C
    stx $02
    lda #$80                ; NMI alone
    sta $4200
    rti

nmi:
    lda $2137               ; first: the latch
    counter_to_x $213C
    stx $04
    counter_to_x $213D
    stx $06
    stz $4200
    lda $4210
    lda #$A5
    sta $08
    rti

stub:
    rti

snes_header "ORRIN TEST BEAM TIME", $20, $00, $06, $00
snes_vectors stub, stub, nmi, irq, stub, stub, reset, stub
