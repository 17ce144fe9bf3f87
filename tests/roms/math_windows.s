; Colour math and windows as a matrix: across, the main screen (BG1) shows eight colour bars
; and the colour window is window 1 [48, 111] with window 2 [80, 175]; down, HDMA sets 14
; bands of 16 lines, each with its own CGWSEL, CGADSUB, fixed colour (grey), colour-window
; logic and main-screen window mask.  The sub screen (BG2) is a checker of two colours whose
; last four tile columns (224-255) are transparent.
;   band 0  no math                      band 7  clip inside the window (OR), add sub
;   band 1  add sub                      band 8  clip outside (AND), add sub
;   band 2  add sub, half                band 9  prevent inside (XOR), add sub
;   band 3  subtract sub                 band 10 prevent outside (XNOR), add sub
;   band 4  subtract sub, half           band 11 clip always, add fixed 16
;   band 5  add fixed 8                  band 12 OBJs of palettes 0-7, OBJ and BG1 add sub
;   band 6  subtract fixed 16, half      band 13 BG1 masked by window 1, backdrop adds sub
; Once the screen is up, $7E0000 = $A5.
.include "header.inc"
.include "picture.inc"

.segment "CODE"
.a8
.i8
reset:
    picture_boot

    dma_vram $6000, obj_char_data, 8192
    dma_vram $1000, bg_chars, 12 * 32
    dma_vram $0000, bg1_map, 2048
    dma_vram $0400, bg2_map, 2048
    dma_cgram 0, bg_palette, 64
    dma_cgram 128, obj_palette_data, 256
    stz $2102
    stz $2103
    dma_to $04, $00, oam_data, 544

    write_ppu_regs regs
    ; HDMA: channel 0 CGWSEL/CGADSUB/COLDATA/SETINI, 1 WOBJLOG, 2 TMW.
    lda #$04
    sta $4300
    lda #$30
    sta $4301
    ldx #.loword(math_table)
    stx $4302
    lda #^math_table
    sta $4304
    stz $4310
    lda #$2B
    sta $4311
    ldx #.loword(logic_table)
    stx $4312
    lda #^logic_table
    sta $4314
    stz $4320
    lda #$2E
    sta $4321
    ldx #.loword(mask_table)
    stx $4322
    lda #^mask_table
    sta $4324
    lda #$07
    sta $420C

    lda #$0F
    sta $2100
    lda #$A5
    sta $7E0000
idle:
    wai
    bra idle

vector_stub:
    rti

.segment "RODATA"
regs:
    .byte $01, $63           ; OBSEL: 16x16 / 32x32, characters at $6000
    .byte $05, $01           ; mode 1
    .byte $07, $00, $08, $04 ; BG1 map at 0, BG2 map at $0400
    .byte $0B, $11           ; both layers' characters at $1000
    .byte $23, $02           ; BG1 uses window 1
    .byte $25, $A0           ; the colour window uses both windows
    .byte $26, 48, $27, 111, $28, 80, $29, 175
    .byte $2C, $11, $2D, $02
    .byte $FF

math_table:
    .byte 16, $00, $00, $E0 | 12, 0
    .byte 16, $02, $01, $E0 | 12, 0
    .byte 16, $02, $41, $E0 | 12, 0
    .byte 16, $02, $81, $E0 | 12, 0
    .byte 16, $02, $C1, $E0 | 12, 0
    .byte 16, $00, $01, $E0 | 8, 0
    .byte 16, $00, $C1, $E0 | 16, 0
    .byte 16, $82, $01, $E0 | 12, 0
    .byte 16, $42, $01, $E0 | 12, 0
    .byte 16, $22, $01, $E0 | 12, 0
    .byte 16, $12, $01, $E0 | 12, 0
    .byte 16, $C0, $01, $E0 | 16, 0
    .byte 16, $02, $11, $E0 | 12, 0
    .byte 16, $02, $21, $E0 | 12, 0
    .byte 0
; WOBJLOG bits 2-3: the colour window's logic (OR, AND, XOR, XNOR in bands 7-10).
logic_table:
    .byte 112, $00
    .byte 16, $00, 16, $04, 16, $08, 16, $0C
    .byte 48, $00
    .byte 0
mask_table:
    .byte 127, $00, 81, $00, 16, $01
    .byte 0

; Tiles 1-8: solid colours 1-8; tile 9 solid colour 1, tile 10 solid colour 2.  A solid
; colour c has plane p all set when bit p of c is.
.macro solid c
    .repeat 8
        .byte ((c) & 1) * $FF, (((c) >> 1) & 1) * $FF
    .endrepeat
    .repeat 8
        .byte (((c) >> 2) & 1) * $FF, (((c) >> 3) & 1) * $FF
    .endrepeat
.endmacro
bg_chars:
    .res 32, 0
    .repeat 8, c
        solid c + 1
    .endrepeat
    solid 1
    solid 2
    .res 32, 0
; BG1: column c shows bar c / 4.
bg1_map:
    .repeat 32
        .repeat 32, c
            .word 1 + c / 4
        .endrepeat
    .endrepeat
; BG2, palette 1: a checker of tiles 9 and 10, transparent from column 28 on.
bg2_map:
    .repeat 32, r
        .repeat 32, c
            .if c >= 28
                .word 0
            .else
                .word $0400 | (9 + ((r + c) & 1))
            .endif
        .endrepeat
    .endrepeat
bg_palette:
    .word $2800
    .word $0014, $0280, $5000, $0294, $5280, $5014, $5294, $294A
    .res 14, 0
    .word 0, $019C, $4300
    .res 26, 0

oam_data:
    .repeat 8, p
        .byte 8 + 30 * p, 192, $00, $30 | (p << 1)
    .endrepeat
    .repeat 120
        .byte 0, 224, 0, 0
    .endrepeat
    .res 32, 0

obj_palette_data:
    obj_palettes

snes_header "ORRIN TEST MATH", $20, $00, $06, $00
snes_vectors vector_stub, vector_stub, vector_stub, vector_stub, vector_stub, vector_stub, reset, vector_stub

.segment "BANK1"
obj_char_data:
    obj_chars
