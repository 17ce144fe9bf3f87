; One static background screen per BG mode, SCREEN=0 to 7.  The screen is built in forced
; blank, then the display is switched on and $7E0000 = $A5 marks it ready.
;
; Modes 0-6 share one VRAM layout, made from formulas the tests repeat:
;   tilemaps, 64 x 64 entries each (four 32 x 32 screens in VRAM order), BG1 at $0000,
;   BG2 at $1000, BG3 at $2000, BG4 at $3000, with salt 0-3 = layer:
;     entry(col, row) = tile 1 + ((col + 3 row + salt + 5 (col >> 5) + 11 (row >> 5)) & 31),
;                       palette (col ^ row ^ (col >> 5) ^ ((row >> 5) << 1)) & 7,
;                       priority (row >> 2) & 1, h-flip col & 1, v-flip (row >> 1) & 1
;   characters 0-63 of each depth, 2 bpp at $4000, 4 bpp at $5000, 8 bpp at $6000:
;     colour(ch, x, y) = (7 ch + x + 2 y) & (2^bpp - 1), x counted from the left
; Mode 7 (SCREEN=7) fills its own plane: tile(tx, ty) = (tx + ty) & 15 and
; colour(tile, x, y) = tile * 16 + (x ^ y) for tiles 0-15.
; CGRAM entry i = (i * $85) & $7FFF.
.include "header.inc"
.include "picture.inc"

.macro plane_byte ch, row, p, mask
    .local v
    v .set 0
    .repeat 8, px
        v .set v | (((((ch) * 7 + px + 2 * (row)) & (mask)) >> (p)) & 1) << (7 - px)
    .endrepeat
    .byte v
.endmacro

; One character: for each pair of planes, eight rows of (low plane, high plane).
.macro char_data ch, bpp
    .repeat (bpp) / 2, pair
        .repeat 8, crow
            plane_byte ch, crow, pair * 2, (1 << (bpp)) - 1
            plane_byte ch, crow, pair * 2 + 1, (1 << (bpp)) - 1
        .endrepeat
    .endrepeat
.endmacro

.macro char_set bpp
    .repeat 64, cch
        char_data cch, bpp
    .endrepeat
.endmacro

.macro map_entry col, row, salt
    .word (1 + (((col) + 3 * (row) + (salt) + 5 * ((col) >> 5) + 11 * ((row) >> 5)) & 31)) | ((((col) ^ (row) ^ ((col) >> 5) ^ (((row) >> 5) << 1)) & 7) << 10) | ((((row) >> 2) & 1) << 13) | (((col) & 1) << 14) | ((((row) >> 1) & 1) << 15)
.endmacro

.macro tilemap salt
    .repeat 2, qy
        .repeat 2, qx
            .repeat 32, mr
                .repeat 32, mc
                    map_entry qx * 32 + mc, qy * 32 + mr, salt
                .endrepeat
            .endrepeat
        .endrepeat
    .endrepeat
.endmacro

; Copies a table of words to VRAM (A and index registers 16-bit, VMAIN $80).
.macro copy_to_vram vaddr, src, words
    .local loop
    ldx #vaddr
    stx $2116
    ldx #0
loop:
    lda f:src, x
    sta $2118
    inx
    inx
    cpx #(words) * 2
    bne loop
.endmacro

.segment "CODE"
.a8
.i8
reset:
    picture_boot

.if SCREEN = 7
    jsr fill_mode7
.else
    lda #$80
    sta $2115
    rep #$20
    .a16
    copy_to_vram $0000, maps, 4 * 4096
    copy_to_vram $4000, chars2, 64 * 8
    copy_to_vram $5000, chars4, 64 * 16
    copy_to_vram $6000, chars8, 64 * 32
    sep #$20
    .a8
.endif

    ; CGRAM: word i = (i * $85) & $7FFF, written low byte first.
    stz $2121
    rep #$20
    .a16
    stz $00
    ldx #0
cgram_loop:
    sep #$20
    .a8
    lda $00
    sta $2122
    lda $01
    sta $2122
    rep #$20
    .a16
    lda $00
    clc
    adc #$0085
    and #$7FFF
    sta $00
    inx
    cpx #256
    bne cgram_loop

    ; The screen's registers, pairs of (register low byte, value) up to $FF.
    ldx #0
reg_loop:
    rep #$20
    .a16
    lda regs, x
    and #$00FF
    cmp #$00FF
    beq regs_done
    tay
    sep #$20
    .a8
    lda regs + 1, x
    sta $2100, y
    inx
    inx
    bra reg_loop
regs_done:
    sep #$20
    .a8
    lda #$0F
    sta $2100
    lda #$A5
    sta $7E0000
idle:
    wai
    bra idle

.if SCREEN = 7
fill_mode7:
    mode7_plane
    rts
.endif

vector_stub:
    rti

.segment "RODATA"
regs:
.if SCREEN = 0
    ; BG3 16x16; maps 32x32, 64x32, 64x64, 32x32; all 2 bpp
    .byte $05, $40, $07, $00, $08, $11, $09, $23, $0A, $30, $0B, $44, $0C, $44
    .byte $0D, $03, $0D, $00, $0E, $05, $0E, $00 ; BG1 scroll 3, 5
    .byte $0F, $05, $0F, $01, $10, $FF, $10, $00 ; BG2 scroll $105, $0FF
    .byte $11, $F3, $11, $02, $12, $08, $12, $02 ; BG3 scroll $2F3, $208
    .byte $13, $FE, $13, $03, $14, $01, $14, $00 ; BG4 scroll $3FE, $001
    .byte $2C, $0F
.elseif SCREEN = 1
    ; BG3 in front, BG1 16x16 64x64, BG2 64x64 with mosaic 4, BG3 32x32
    .byte $05, $19, $07, $03, $08, $13, $09, $20, $0B, $55, $0C, $04, $06, $32
    .byte $0D, $A7, $0D, $01, $0E, $E0, $0E, $02 ; BG1 scroll $1A7, $2E0
    .byte $0F, $11, $0F, $01, $10, $0A, $10, $01 ; BG2 scroll $111, $10A
    .byte $2C, $07
.elseif SCREEN = 2
    ; offset-per-tile from BG3's map: rows 4 (horizontal) and 5 (vertical)
    .byte $05, $02, $07, $00, $08, $11, $09, $20, $0B, $55
    .byte $0D, $05, $0D, $00, $0E, $00, $0E, $00 ; BG1 scroll 5, 0
    .byte $0F, $0A, $0F, $00, $10, $07, $10, $00 ; BG2 scroll $0A, 7
    .byte $11, $0D, $11, $00, $12, $20, $12, $00 ; BG3 scroll $0D, $20
    .byte $2C, $03
.elseif SCREEN = 3
    ; BG1 8 bpp 64x32 with mosaic 2, BG2 16x16
    .byte $05, $23, $07, $01, $08, $10, $0B, $56, $06, $11
    .byte $0D, $F8, $0D, $00, $0E, $03, $0E, $00 ; BG1 scroll $0F8, 3
    .byte $0F, $20, $0F, $00, $10, $F0, $10, $01 ; BG2 scroll $020, $1F0
    .byte $2C, $03
.elseif SCREEN = 4
    .byte $05, $04, $07, $00, $08, $10, $0B, $46
    .byte $0F, $04, $0F, $00, $2C, $03
.elseif SCREEN = 5
    .byte $05, $05, $07, $00, $08, $10, $0B, $45, $2C, $03
.elseif SCREEN = 6
    .byte $05, $06, $07, $00, $0B, $05, $2C, $01
.else
    ; a rotated, scaled plane; tile 0 outside it
    .byte $05, $07, $1A, $C0
    .byte $1B, $E5, $1B, $00, $1C, $47, $1C, $00 ; M7A $00E5, M7B $0047
    .byte $1D, $C3, $1D, $FF, $1E, $E1, $1E, $00 ; M7C $FFC3, M7D $00E1
    .byte $1F, $80, $1F, $00, $20, $70, $20, $00 ; M7X $0080, M7Y $0070
    .byte $0D, $F0, $0D, $1F, $0E, $20, $0E, $00 ; M7HOFS $1FF0, M7VOFS $0020
    .byte $2C, $01
.endif
    .byte $FF

.if SCREEN <> 7
chars2:
    char_set 2
chars4:
    char_set 4
chars8:
    char_set 8
.endif

snes_header "ORRIN TEST BG SCREEN", $20, $00, $06, $00
snes_vectors vector_stub, vector_stub, vector_stub, vector_stub, vector_stub, vector_stub, reset, vector_stub

.segment "BANK1"
maps:
.if SCREEN <> 7
    .repeat 4, layer
        tilemap layer
    .endrepeat
.endif
