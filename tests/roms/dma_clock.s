; A hundred general DMAs of 256 bytes from line 0 on, then the beam's line latched into
; $7E:1000 (word); the NMI handler latches its own line into $7E:1002.  The CPU is halted
; for every transfer, so the lines show where its clock stands.
.include "header.inc"
.include "beam.inc"

.segment "CODE"
.a8
.i16
reset:
    boot_native
    stz $2181               ; WRAM port at $7F:0000, out of the way of the stack
    stz $2182
    lda #$01
    sta $2183
    stz $4300               ; mode 0, A bus to B bus
    lda #$80                ; to WMDATA
    sta $4301
    ldx #$8000              ; from the ROM
    stx $4302
    stz $4304
    ldy #100
transfer:
    ldx #$0100
    stx $4305
    lda #$01
    sta $420B
    dey
    bne transfer
    jsr latch_line
    stx $1000
    lda #$80
    sta $4200
idle:
    wai
    bra idle

; The beam's line in X.
latch_line:
    lda $2137
    counter_to_x $213D
    rts

nmi:
    jsr latch_line
    stx $1002
    lda $4210
    rti

stub:
    rti

snes_header "ORRIN TEST DMA CLOCK", $20, $00, $06, $00
snes_vectors stub, stub, nmi, stub, stub, stub, reset, stub
