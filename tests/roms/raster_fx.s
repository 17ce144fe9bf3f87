; Mid-frame raster effects over a mode-1 screen: BG1 is a row of colour bars with
; transparent gaps, BG2 behind it a checker of 16-pixel squares.
;   HDMA channel 0: BG1HOFS on every line, a triangle wave of -8 to 8 pixels (period 32)
;   HDMA channel 1: INIDISP, full brightness to line 160, then 15 down to 0 in 4-line steps
;   H/V IRQ (HTIME 160): line 56 BG2HOFS = 24; line 96 mode 0; line 128 mode 1 and
;   BG2HOFS = -16; line 176 BG2VOFS = 8
; NMI puts BG2's scroll and the mode back and restarts the IRQ chain, so every frame is the
; same.  Once the screen is up, $7E0000 = $A5.
.include "header.inc"
.include "picture.inc"

irq_index = $10 ; 16-bit offset of the next IRQ event

.segment "CODE"
.a8
.i8
reset:
    picture_boot

    dma_vram $1000, bg_chars, 10 * 32
    dma_vram $0000, bg1_map, 2048
    dma_vram $0400, bg2_map, 2048
    dma_cgram 0, bg_palette, 64

    write_ppu_regs regs
    lda #$02                ; channel 0: BG1HOFS written twice per line
    sta $4300
    lda #$0D
    sta $4301
    ldx #.loword(wave_table)
    stx $4302
    lda #^wave_table
    sta $4304
    stz $4310               ; channel 1: INIDISP
    stz $4311
    ldx #.loword(brightness_table)
    stx $4312
    lda #^brightness_table
    sta $4314

    lda #160
    sta $4207
    stz $4208
    jsr frame_start
    lda #$0F
    sta $2100
    lda #$B0                ; NMI and the H/V IRQ
    sta $4200
    cli
    lda #$A5
    sta $7E0000
idle:
    wai
    bra idle

; What every frame starts from.
frame_start:
    stz $210F
    stz $210F
    stz $2110
    stz $2110
    lda #$01
    sta $2105
    ldx #10                 ; event 0 holds only the first VTIME
    stx irq_index
    rep #$20
    .a16
    lda irq_events + 8
    sta $4209
    sep #$20
    .a8
    lda #$03
    sta $420C
    rts

nmi:
    rep #$30
    pha
    phx
    phy
    sep #$20
    .a8
    lda $4210
    jsr frame_start
    rep #$30
    ply
    plx
    pla
    rti

; One event: four (register, value) pairs (register $FF is a spare), then the next VTIME.
.macro event_pair
    rep #$20
    .a16
    lda irq_events, x
    and #$00FF
    tay
    sep #$20
    .a8
    lda irq_events + 1, x
    sta $2100, y
    inx
    inx
.endmacro

irq:
    rep #$30
    pha
    phx
    phy
    sep #$20
    .a8
    lda $4211
    ldx irq_index
    .repeat 4
        event_pair
    .endrepeat
    rep #$20
    .a16
    lda irq_events, x
    sta $4209
    inx
    inx
    stx irq_index
    rep #$30
    ply
    plx
    pla
    rti

vector_stub:
    rti

.segment "RODATA"
regs:
    .byte $05, $01
    .byte $07, $00, $08, $04 ; BG1 map at 0, BG2 map at $0400
    .byte $0B, $11           ; both layers' characters at $1000
    .byte $2C, $03
    .byte $FF

; Event 0 only holds the first VTIME; then one event per IRQ line.
irq_events:
    .byte $FF, 0, $FF, 0, $FF, 0, $FF, 0
    .word 56
    .byte $0F, 24, $0F, 0, $FF, 0, $FF, 0
    .word 96
    .byte $05, $00, $FF, 0, $FF, 0, $FF, 0
    .word 128
    .byte $05, $01, $0F, $F0, $0F, $03, $FF, 0
    .word 176
    .byte $10, 8, $10, 0, $FF, 0, $FF, 0
    .word $01FF

wave_table:
    .repeat 2, half
        .byte $80 | 112
        .repeat 112, k
            .word ((((k + 112 * half) & 31) < 16) * ((k + 112 * half) & 31) + (((k + 112 * half) & 31) >= 16) * (32 - ((k + 112 * half) & 31)) - 8) & $3FF
        .endrepeat
    .endrepeat
    .byte 0
brightness_table:
    .byte 127, $0F, 33, $0F
    .repeat 16, k
        .byte 4, 15 - k
    .endrepeat
    .byte 0

; Tiles 1-8: colour c in pixels 0-3, transparent 4-7; tile 9: solid colour 1.
.macro bar c
    .repeat 8
        .byte ((c) & 1) * $F0, (((c) >> 1) & 1) * $F0
    .endrepeat
    .repeat 8
        .byte (((c) >> 2) & 1) * $F0, (((c) >> 3) & 1) * $F0
    .endrepeat
.endmacro
bg_chars:
    .res 32, 0
    .repeat 8, c
        bar c + 1
    .endrepeat
    .repeat 8
        .byte $FF, $00
    .endrepeat
    .res 16, 0
; BG1: bars two tiles wide; BG2 (palette 1): 16-pixel squares of tile 9 and nothing.
bg1_map:
    .repeat 32
        .repeat 32, c
            .word 1 + ((c / 2) & 7)
        .endrepeat
    .endrepeat
bg2_map:
    .repeat 32, r
        .repeat 32, c
            .word $0400 | (((r / 2 + c / 2) & 1) * 9)
        .endrepeat
    .endrepeat
bg_palette:
    .word $1000
    .word $001C, $0380, $7000, $039C, $7380, $701C, $7FFF, $4210
    .res 14, 0
    .word 0, $4E73
    .res 28, 0

snes_header "ORRIN TEST RASTER", $20, $00, $06, $00
snes_vectors vector_stub, vector_stub, nmi, irq, vector_stub, vector_stub, reset, vector_stub
