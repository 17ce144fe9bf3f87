; The demo: a sky, grass and brick scene on BG1 (mode 0), a ball sprite that pad 1 moves,
; and a steady tone from a small sound program uploaded through the IPL handshake.
; Work RAM: $10/$12 sprite X/Y (words), $14 frames seen by the NMI (word), $16 the pad word
; last read, $18 1 when the sound unit took the program (0 when it never answered).
.include "header.inc"

SPRITE_X0 = 120
SPRITE_Y0 = 152

.segment "CODE"
.a8
.i8
reset:
    boot_native16
    sep #$20
    .a8
    pha
    plb
    lda #$80
    sta $2100               ; forced blank while VRAM, CGRAM and OAM are filled
    ldx #$0001
@clear_ppu:
    stz $2100,x             ; $2101-$2133
    inx
    cpx #$0034
    bne @clear_ppu
    stz $210D               ; the scroll registers take two writes
    stz $210D
    stz $210E
    stz $210E
    stz $4200

    ; palettes: BG palette 0, then OBJ palette 0 at 128
    stz $2121
    ldx #0
@bg_colours:
    lda bg_palette,x
    sta $2122
    inx
    cpx #8
    bne @bg_colours
    lda #128
    sta $2121
    ldx #0
@obj_colours:
    lda obj_palette,x
    sta $2122
    inx
    cpx #8
    bne @obj_colours

    ; BG1 tiles (2 bpp) at VRAM word $0000, the ball (4 bpp) at $2000
    lda #$80
    sta $2115               ; step after the high byte
    rep #$20
    .a16
    stz $2116
    ldx #0
@bg_tiles:
    lda bg_tiles,x
    sta $2118
    inx
    inx
    cpx #bg_tiles_end - bg_tiles
    bne @bg_tiles
    lda #$2000
    sta $2116
    ldx #0
@ball_tile:
    lda ball_tile,x
    sta $2118
    inx
    inx
    cpx #32
    bne @ball_tile

    ; BG1 map at $0400: sky to row 19, grass on row 20, bricks on rows 21-27
    lda #$0400
    sta $2116
    ldy #0
@row:
    lda #0
    cpy #20
    bcc @fill
    lda #1
    cpy #20
    beq @fill
    lda #2
    cpy #28
    bcc @fill
    lda #0
@fill:
    ldx #32
@column:
    sta $2118
    dex
    bne @column
    iny
    cpy #32
    bne @row

    ; the ball, every other sprite off screen
    lda #SPRITE_X0
    sta $10
    lda #SPRITE_Y0
    sta $12
    stz $14
    stz $16
    sep #$20
    .a8
    jsr put_sprite
    ldx #127
@hide:
    stz $2104
    lda #$F0
    sta $2104
    stz $2104
    stz $2104
    dex
    bne @hide
    ldx #32
@high_table:
    stz $2104
    dex
    bne @high_table

    lda #$00
    sta $2105               ; mode 0, 8x8 tiles
    lda #$04
    sta $2107               ; BG1 map at $0400
    stz $210B               ; BG1 tiles at $0000
    lda #$01
    sta $2101               ; sprite tiles at $2000, 8x8
    lda #$11
    sta $212C               ; BG1 and sprites on the main screen

    jsr upload_sound

    lda #$0F
    sta $2100               ; display on, full brightness
    lda #$81
    sta $4200               ; NMI and the auto-joypad read
    cli
idle:
    wai
    bra idle

; Sprite 0 at ($10, $12).
put_sprite:
    stz $2102
    stz $2103
    lda $10
    sta $2104
    lda $12
    sta $2104
    stz $2104               ; tile 0
    lda #$30
    sta $2104               ; priority 3, palette 0
    rts

nmi:
    nmi_enter_read_pad1
    sta $16
    bit #$0100              ; right
    beq :+
    lda $10
    cmp #248
    bcs :+
    inc a
    inc a
    sta $10
:   lda $16
    bit #$0200              ; left
    beq :+
    lda $10
    beq :+
    dec a
    dec a
    sta $10
:   lda $16
    bit #$0400              ; down
    beq :+
    lda $12
    cmp #216
    bcs :+
    inc a
    inc a
    sta $12
:   lda $16
    bit #$0800              ; up
    beq :+
    lda $12
    beq :+
    dec a
    dec a
    sta $12
:   inc $14
    sep #$20
    .a8
    jsr put_sprite
    rep #$30
    .a16
    plx
    pla
    rti

; The IPL handshake: wait for $BBAA (giving up after a while), send the block to $0200 and
; start it at $0210.
    .a8
    .i16
upload_sound:
    stz $18
    rep #$20
    .a16
    ldx #4000
@wait:
    lda $2140
    cmp #$BBAA
    beq @ready
    dex
    bne @wait
    sep #$20
    .a8
    rts
@ready:
    .a16
    lda #$0200
    sta $2142
    sep #$20
    .a8
    lda #$01
    sta $2141
    lda #$CC
    sta $2140
:   cmp $2140
    bne :-
    ldx #0
@byte:
    lda sound_block,x
    sta $2141
    txa
    sta $2140
:   cmp $2140
    bne :-
    inx
    cpx #sound_block_end - sound_block
    bne @byte
    rep #$20
    .a16
    lda #$0210
    sta $2142
    sep #$20
    .a8
    stz $2141               ; 0: run from the address
    txa
    inc a
    sta $2140
:   cmp $2140
    bne :-
    lda #1
    sta $18
    rts

stub:
    rti

.segment "RODATA"
bg_palette:                 ; sky, grass, brick, mortar (BGR555)
    .word $7E8C, $1304, $1150, $7FFF
obj_palette:                ; (clear), red, yellow, black
    .word $0000, $001F, $03FF, $0000
bg_tiles:
    .res 16, $00            ; 0: sky
    .repeat 8               ; 1: grass
    .byte $FF, $00
    .endrepeat
    .byte $FF, $FF          ; 2: brick, mortar on rows 0 and 4
    .byte $00, $FF, $00, $FF, $00, $FF
    .byte $FF, $FF
    .byte $00, $FF, $00, $FF, $00, $FF
bg_tiles_end:
ball_tile:                  ; planes 0/1 per row, then planes 2/3
    .byte $3C, $00, $7E, $00, $C3, $3C, $C3, $3C, $C3, $3C, $C3, $3C, $7E, $00, $3C, $00
    .res 16, $00

; The sound program's block at $0200: sample directory, one looping square-wave BRR block,
; the program at $0210 writing the DSP register pairs at $0240 (ended by $FF), and the pairs.
sound_block:
    .byte $04, $02, $04, $02                            ; $0200 source 0: start, loop $0204
    .byte $B3, $77, $77, $77, $77, $99, $99, $99, $99   ; $0204 BRR: loop and end
    .res 3, $00
    .byte $CD, $00                                      ; $0210 mov x,#0
    .byte $F5, $40, $02                                 ; $0212 mov a,$0240+x
    .byte $68, $FF                                      ;       cmp a,#$FF
    .byte $F0, $0B                                      ;       beq $0224
    .byte $C4, $F2                                      ;       mov $F2,a
    .byte $3D                                           ;       inc x
    .byte $F5, $40, $02                                 ;       mov a,$0240+x
    .byte $C4, $F3                                      ;       mov $F3,a
    .byte $3D                                           ;       inc x
    .byte $2F, $EE                                      ;       bra $0212
    .byte $2F, $FE                                      ; $0224 bra $0224
    .res $0240 - $0226, $00
    .byte $6C, $20, $5C, $00, $2D, $00, $3D, $00, $4D, $00   ; FLG, KOF, PMON, NON, EON
    .byte $0C, $60, $1C, $60, $2C, $00, $3C, $00             ; main and echo volume
    .byte $5D, $02                                           ; DIR $0200
    .byte $00, $40, $01, $40, $02, $00, $03, $08, $04, $00   ; voice 0: volume, pitch, source
    .byte $05, $00, $07, $7F                                 ; direct gain
    .byte $4C, $01                                           ; key on
    .byte $FF
sound_block_end:

snes_header "ORRIN DEMO", $20, $00, $06, $00
snes_vectors stub, stub, nmi, stub, stub, stub, reset, stub
