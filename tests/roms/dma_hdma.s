; Fills VRAM, CGRAM and OAM with one general DMA of three channels, then runs three HDMA
; channels over every frame: BG1HOFS from a direct table, COLDATA from an indirect one and
; BG2HOFS/BG2VOFS in four-byte units.  $7E:0000 = $5A once HDMA is on.
.include "header.inc"

.segment "CODE"
.a8
.i8
reset:
    boot_native
    lda #$80
    sta $2100               ; forced blank while the memories fill

    lda #$80                ; VRAM: step after the high byte, from word $1000
    sta $2115
    ldx #$1000
    stx $2116
    lda #$01                ; channel 0: mode 1 to $2118/$2119
    sta $4300
    lda #$18
    sta $4301
    ldx #.loword(vram_data)
    stx $4302
    lda #^vram_data
    sta $4304
    ldx #256
    stx $4305

    stz $2121               ; channel 1: CGRAM from colour 0
    stz $4310
    lda #$22
    sta $4311
    ldx #.loword(cgram_data)
    stx $4312
    lda #^cgram_data
    sta $4314
    ldx #64
    stx $4315

    stz $2102               ; channel 2: all of OAM, high table included
    stz $2103
    stz $4320
    lda #$04
    sta $4321
    ldx #.loword(oam_data)
    stx $4322
    lda #^oam_data
    sta $4324
    ldx #544
    stx $4325

    lda #$07
    sta $420B

    lda #$02                ; channel 3: BG1HOFS, direct, two bytes a line
    sta $4330
    lda #$0D
    sta $4331
    ldx #.loword(hofs_table)
    stx $4332
    lda #^hofs_table
    sta $4334

    lda #$40                ; channel 4: COLDATA, indirect, one byte a line
    sta $4340
    lda #$32
    sta $4341
    ldx #.loword(coldata_table)
    stx $4342
    lda #^coldata_table
    sta $4344
    lda #^gradient
    sta $4347

    lda #$03                ; channel 5: BG2HOFS twice, BG2VOFS twice
    sta $4350
    lda #$0F
    sta $4351
    ldx #.loword(bg2_table)
    stx $4352
    lda #^bg2_table
    sta $4354

wait_vblank:
    lda $4212
    bpl wait_vblank
    lda #$38
    sta $420C
    lda #$0F
    sta $2100
    lda #$5A
    sta $7E0000
idle:
    wai
    bra idle

vector_stub:
    rti

.segment "RODATA"
vram_data:
.repeat 256, I
    .byte <(I * 13 + 7)
.endrepeat
cgram_data:
.repeat 32, K
    .byte <(K * 37 + 11), (K * 11 + 5) & $7F
.endrepeat
oam_data:
.repeat 544, I
    .byte <(I * 7 + I / 256)
.endrepeat

hofs_table:
    .byte 100, $34, $01             ; lines 0-99
    .byte $83, $01, $00, $02, $00, $03, $00
    .byte 50, $FF, $03              ; lines 103-152
    .byte $85, 10, 0, 11, 0, 12, 0, 13, 0, 14, 0
    .byte 80, $00, $02              ; line 158 to the end of the frame
    .byte $00

coldata_table:
    .byte $90
    .word .loword(gradient)         ; lines 0-15, one byte each
    .byte $70
    .word .loword(white)            ; lines 16-127
    .byte $00
gradient:
.repeat 16, I
    .byte $E0 | I
.endrepeat
white:
    .byte $FF

bg2_table:
    .byte $02, $10, $00, $20, $00
    .byte $82, $11, $00, $21, $00, $12, $00, $22, $00
    .byte $00

snes_header "ORRIN TEST DMA HDMA", $20, $00, $06, $00
snes_vectors vector_stub, vector_stub, vector_stub, vector_stub, vector_stub, vector_stub, reset, vector_stub
