; A static sprite screen over a mode-1 BG1 whose left half has low-priority tiles and right
; half high-priority ones, with OBJ sizes 8x8 and 32x32 (OBSEL $23, characters at $6000):
;   lines 9-40    OBJs 0-7: priorities 0-3 over the left half, then over the right half
;   lines 49-80   OBJs 8-15: palettes 0-7
;   lines 89-120  OBJs 16-19: no flip, h-flip, v-flip, both; OBJ 106 small beside them
;   lines 129-136 OBJs 20-59: forty 8x8 OBJs 6 columns apart (only the first 32 are drawn)
;   lines 145-176 OBJs 60-68: nine 32x32 OBJs (36 slivers: two of OBJ 60's are dropped)
;   lines 185-216 OBJs 100-103 overlapping; priority rotation from OBJ 102 puts it in front
;   OBJ 104 at Y 240 wraps onto lines 1-16 (tile $E4, whose rows wrap in the name table),
;   OBJ 105 at X -4 is cut by the left edge.
; Once the screen is up, $7E0000 = $A5.
.include "header.inc"
.include "picture.inc"

.segment "CODE"
.a8
.i8
reset:
    picture_boot

    dma_vram $6000, obj_char_data, 8192
    dma_vram $1000, bg_chars, 64
    dma_vram $0000, bg_map, 2048
    dma_cgram 0, bg_palette, 8
    dma_cgram 128, obj_palette_data, 256

    jsr build_oam
    stz $2102
    stz $2103
    dma_to $04, $00, OAM_SHADOW, 544

    picture_show regs

; Direct page: the OBJ that set_obj writes.
obj_n = $10    ; 16-bit
obj_x = $12    ; 16-bit, 9 bits used
obj_y = $14
obj_tile = $15
obj_attr = $16
obj_big = $17
high_bits = $18
high_mask = $19

; Every OBJ hidden below the picture, small, then the scene.
build_oam:
    ldx #0
hide:
    stz OAM_SHADOW, x
    lda #224
    sta OAM_SHADOW + 1, x
    stz OAM_SHADOW + 2, x
    stz OAM_SHADOW + 3, x
    inx
    inx
    inx
    inx
    cpx #512
    bne hide
    ldx #0
hide_high:
    stz OAM_HIGH, x
    inx
    cpx #32
    bne hide_high

    ; A table of single OBJs: n, x (16-bit), y, tile, attributes, big.
    ldy #0
single:
    rep #$20
    .a16
    lda singles, y
    cmp #$FFFF
    beq singles_done
    sta obj_n
    lda singles + 2, y
    sta obj_x
    sep #$20
    .a8
    lda singles + 4, y
    sta obj_y
    lda singles + 5, y
    sta obj_tile
    lda singles + 6, y
    sta obj_attr
    lda singles + 7, y
    sta obj_big
    phy
    jsr set_obj
    ply
    rep #$20
    .a16
    tya
    clc
    adc #8
    tay
    bra single
singles_done:
    sep #$20
    .a8

    ; OBJs 20-59: a row of small ones, 6 columns apart, palettes cycling.
    rep #$20
    .a16
    lda #20
    sta obj_n
    stz obj_x
    sep #$20
    .a8
    lda #128
    sta obj_y
    lda #$80
    sta obj_tile
    stz obj_big
small_row:
    rep #$20
    .a16
    lda obj_n
    sep #$20
    .a8
    and #7
    asl
    ora #$30
    sta obj_attr
    jsr set_obj
    rep #$20
    .a16
    lda obj_x
    clc
    adc #6
    sta obj_x
    inc obj_n
    lda obj_n
    cmp #60
    sep #$20
    .a8
    bne small_row

    ; OBJs 60-68: nine large ones, 28 columns apart.
    rep #$20
    .a16
    lda #60
    sta obj_n
    stz obj_x
    sep #$20
    .a8
    lda #144
    sta obj_y
    lda #$0C
    sta obj_tile
    lda #1
    sta obj_big
large_row:
    rep #$20
    .a16
    lda obj_n
    sep #$20
    .a8
    and #3
    asl
    ora #$38
    sta obj_attr
    jsr set_obj
    rep #$20
    .a16
    lda obj_x
    clc
    adc #28
    sta obj_x
    inc obj_n
    lda obj_n
    cmp #69
    sep #$20
    .a8
    bne large_row
    rts

; Writes OBJ obj_n into the shadow table, X bit 8 and the size bit into its high pair.
set_obj:
    rep #$20
    .a16
    lda obj_n
    asl
    asl
    tax
    sep #$20
    .a8
    lda obj_x
    sta OAM_SHADOW, x
    lda obj_y
    sta OAM_SHADOW + 1, x
    lda obj_tile
    sta OAM_SHADOW + 2, x
    lda obj_attr
    sta OAM_SHADOW + 3, x
    lda obj_x + 1
    and #1
    sta high_bits
    lda obj_big
    asl
    ora high_bits
    sta high_bits
    lda #3
    sta high_mask
    rep #$20
    .a16
    lda obj_n
    and #3
    tay
    lda obj_n
    lsr
    lsr
    tax
    sep #$20
    .a8
shift:
    cpy #0
    beq shifted
    asl high_bits
    asl high_bits
    asl high_mask
    asl high_mask
    dey
    bra shift
shifted:
    lda high_mask
    eor #$FF
    and OAM_HIGH, x
    ora high_bits
    sta OAM_HIGH, x
    rts

vector_stub:
    rti

.segment "RODATA"
.macro obj n, ox, oy, tile, attr, big
    .word n, (ox) & $1FF
    .byte oy, tile, attr, big
.endmacro

singles:
    ; priorities 0-3 (palette 7), left half then right half
    .repeat 4, p
        obj p, 32 * p, 8, $00, $0E | (p << 4), 1
    .endrepeat
    .repeat 4, p
        obj 4 + p, 128 + 32 * p, 8, $00, $0E | (p << 4), 1
    .endrepeat
    ; palettes 0-7 in front
    .repeat 8, p
        obj 8 + p, 32 * p, 48, $04, $30 | (p << 1), 1
    .endrepeat
    ; flips
    .repeat 4, f
        obj 16 + f, 32 * f, 88, $08, $3A | (f << 6), 1
    .endrepeat
    obj 106, 144, 96, $81, $3C, 0
    ; rotation: 102 is evaluated first, so it ends in front
    .repeat 4, k
        obj 100 + k, 96 + 16 * k, 184, $40 + 4 * k, $30 | (k << 1), 1
    .endrepeat
    obj 104, 200, 240, $E4, $36, 1
    obj 105, -4, 184, $82, $32, 0
    .word $FFFF

regs:
    .byte $01, $23           ; OBSEL: 8x8 / 32x32, characters at $6000
    .byte $05, $01           ; mode 1
    .byte $07, $00, $0B, $01 ; BG1 map at 0, characters at $1000
    .byte $02, 204, $03, $80 ; priority rotation from OBJ 102
    .byte $2C, $11
    .byte $FF

; Tile 1: a checker of colour 1 and transparent, so OBJs behind BG1 show through its holes.
bg_chars:
    .res 32, 0
    .repeat 8, row
        .byte ((row) & 2) * $CC / 2 + (1 - ((row) & 2) / 2) * $33, $00
    .endrepeat
    .res 16, 0
; 32 x 32 entries: tile 1, priority set on the right half.
bg_map:
    .repeat 32
        .repeat 16
            .word $0001
        .endrepeat
        .repeat 16
            .word $2001
        .endrepeat
    .endrepeat
bg_palette:
    .word $0C63, $35AD, $0000, $0000

obj_palette_data:
    obj_palettes

snes_header "ORRIN TEST OBJ SCREEN", $20, $00, $06, $00
snes_vectors vector_stub, vector_stub, vector_stub, vector_stub, vector_stub, vector_stub, reset, vector_stub

.segment "BANK1"
obj_char_data:
    obj_chars
