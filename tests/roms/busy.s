; A busy frame for the speed benchmarks: the CPU never waits (arithmetic and work-RAM stores in
; an endless loop), while every NMI scrolls two mode-1 layers apart and moves 32 16x16 sprites,
; and the sound unit plays all eight voices with echo, pitch modulation and noise, sweeping
; their pitches from a timer.  Work RAM: $7E0000 = $A5 once the screen is up, $20 the NMIs
; seen (word).
.include "header.inc"
.include "picture.inc"
.include "ipl_upload.inc"

SPC_DEST = $0200
SPRITES = 32
frames = $20            ; 16-bit
shift = $22             ; the sprites' X offset

.segment "CODE"
.a8
.i8
reset:
    picture_boot
    rep #$10
    .i16

    dma_vram $6000, obj_char_data, 8192    ; the characters of both layers and the sprites
    dma_cgram 0, palettes, 256
    dma_cgram 128, palettes, 256
    jsr fill_maps
    jsr place_sprites

    ipl_upload spc_image, spc_image_end, SPC_DEST

    rep #$20
    .a16
    lda #$0000              ; write_ppu_regs moves the whole accumulator into Y
    sep #$20
    .a8
    write_ppu_regs regs
    lda #$0F
    sta $2100
    lda #$A5
    sta $7E0000
    lda #$80
    sta $4200               ; NMI on

    rep #$20
    .a16
    stz frames
    cpu_load

; BG1's map at $0000 and BG2's at $0400: tile x ^ y, palette by group of four columns.
fill_maps:
    .a8
    .i16
    lda #$80
    sta $2115
    ldx #$0000
    stx $2116
    rep #$20
    .a16
    ldy #0
@next:
    tya
    and #$001F
    sta $00
    tya
    lsr a
    lsr a
    lsr a
    lsr a
    lsr a
    and #$001F
    eor $00
    sta $02
    tya
    and #$001C
    xba
    ora $02
    sta $2118
    iny
    cpy #2048
    bne @next
    sep #$20
    .a8
    rts

; Sprites 0-31 in a grid of 16x16 sprites, palette by number; the rest hidden.
place_sprites:
    .a8
    .i16
    stz $2102
    stz $2103
    ldx #0
    stz shift
@shown:
    jsr put_sprite
    inx
    cpx #SPRITES
    bne @shown
@hidden:
    stz $2104
    lda #$F0
    sta $2104
    stz $2104
    stz $2104
    inx
    cpx #128
    bne @hidden
    ldx #0
@high:
    lda #$AA                ; every sprite large
    sta $2104
    inx
    cpx #32
    bne @high
    rts

nmi:
    rep #$30
    .a16
    .i16
    pha
    phx
    sep #$20
    .a8
    lda $4210
    rep #$20
    .a16
    inc frames
    lda frames
    sep #$20
    .a8
    sta $210D               ; BG1 right, one dot a frame
    xba
    sta $210D
    rep #$20
    .a16
    lda frames
    lsr a
    sep #$20
    .a8
    sta $2110               ; BG2 down, one line every other frame
    xba
    sta $2110
    ; every sprite one dot further right each frame
    stz $2102
    stz $2103
    lda frames
    sta shift
    ldx #0
@move:
    jsr put_sprite
    inx
    cpx #SPRITES
    bne @move
    rep #$30
    plx
    pla
    rti

; Sprite X's OAM entry at the OAM address: X 32 * (n & 7) + shift, Y 16 + 32 * (n >> 3),
; tile 2n, priority 3, palette n & 7.  8-bit A, 16-bit X.
put_sprite:
    .a8
    .i16
    txa
    asl a
    asl a
    asl a
    asl a
    asl a
    clc
    adc shift
    sta $2104
    txa
    and #$18
    asl a
    asl a
    adc #16
    sta $2104
    txa
    asl a
    sta $2104
    txa
    and #$07
    asl a
    ora #$30
    sta $2104
    rts

vector_stub:
    rti

regs:
    .byte $01, $03          ; OBSEL: 8x8 and 16x16 sprites, characters at $6000
    .byte $05, $01          ; mode 1
    .byte $07, $00          ; BG1 map at $0000
    .byte $08, $04          ; BG2 map at $0400
    .byte $0B, $66          ; BG1 and BG2 characters at $6000
    .byte $2C, $13          ; BG1, BG2 and sprites on the main screen
    .byte $FF

palettes:
    obj_palettes

; The sound program at $0200 of audio RAM: it writes the S-DSP table at $0260, then loops
; sweeping every voice's pitch and keys all eight on again every 64 timer ticks.
spc_image:
    spc_write_dsp_table $0260, dsp_table_end - dsp_table
    .byte $8F, $10, $FA         ;        MOV $FA,#$10      timer 0: 500 Hz
    .byte $8F, $01, $F1         ;        MOV $F1,#1
    .byte $CD, $00              ; loop:  MOV X,#0
    .byte $7D                   ; voice: MOV A,X
    .byte $08, $02              ;        OR A,#2           the voice's pitch, low byte
    .byte $C4, $F2              ;        MOV $F2,A
    .byte $E4, $F3              ;        MOV A,$F3
    .byte $60                   ;        CLRC
    .byte $88, $13              ;        ADC A,#$13
    .byte $C4, $F3              ;        MOV $F3,A
    .byte $7D                   ;        MOV A,X
    .byte $60                   ;        CLRC
    .byte $88, $10              ;        ADC A,#$10
    .byte $5D                   ;        MOV X,A
    .byte $C8, $80              ;        CMP X,#$80
    .byte $D0, $EB              ;        BNE voice
    .byte $E4, $FD              ;        MOV A,$FD
    .byte $F0, $E5              ;        BEQ loop
    .byte $AB, $00              ;        INC $00
    .byte $E4, $00              ;        MOV A,$00
    .byte $28, $3F              ;        AND A,#$3F
    .byte $D0, $DD              ;        BNE loop
    .byte $8F, $4C, $F2         ;        MOV $F2,#$4C
    .byte $8F, $FF, $F3         ;        MOV $F3,#$FF      all eight again
    .byte $2F, $D5              ;        BRA loop
    .res $60 - (* - spc_image), $00

dsp_table:                      ; register, value
    .byte $6C, $0C              ; FLG: out of reset, echo writes on, noise rate 12
    .byte $5D, $04              ; DIR: the directory at $0400
    .repeat 8, v
        .byte v * 16 + 0, $40, v * 16 + 1, $30 + v            ; volume
        .byte v * 16 + 2, v * $21, v * 16 + 3, $04 + v        ; pitch
        .byte v * 16 + 4, $00                                 ; source 0
        .byte v * 16 + 5, $CF - (v & 1) * $45, v * 16 + 6, $6A ; ADSR
        .byte v * 16 + 7, $9C                                 ; GAIN
        .byte v * 16 + $0F, $10 + (v = 0) * $30               ; FIR
    .endrepeat
    .byte $0C, $60, $1C, $60    ; main volume
    .byte $2C, $30, $3C, $30    ; echo volume
    .byte $0D, $50              ; echo feedback
    .byte $6D, $60, $7D, $04    ; the echo buffer at $6000, 8 KB
    .byte $2D, $02              ; voice 1 follows voice 0
    .byte $3D, $80              ; voice 7 plays noise
    .byte $4D, $FF              ; every voice into the echo
    .byte $4C, $FF              ; key all eight on
dsp_table_end:
    .res $180 - (* - spc_image), $00

brr:                            ; two blocks at $0380, the second looping to the first
    .byte $B4, $03, $56, $76, $53, $0D, $BA, $9A, $BD
    .byte $B7, $12, $34, $43, $21, $FE, $DC, $CD, $EF
    .res $200 - (* - spc_image), $00

directory:                      ; source 0: start and loop
    .word $0380, $0380
spc_image_end:

.segment "BANK1"
obj_char_data:
    obj_chars

snes_header "ORRIN TEST BUSY", $20, $00, $06, $00
snes_vectors vector_stub, vector_stub, nmi, vector_stub, vector_stub, vector_stub, reset, vector_stub
