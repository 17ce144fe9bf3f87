; Mode-7 scenes over the shared mode-7 plane (picture.inc), CGRAM entry i = (i * $85) & $7FFF.
;   SCENE=0 rotation: a rotated, scaled plane, horizontally flipped with tile 0 outside it
;           (M7SEL $C1); BG1 masked by window 1 (columns 40-80) on the main screen; one
;           16x16 OBJ at (100, 80) in front.
;   SCENE=1 perspective: HDMA keeps lines 1-63 in mode 1 (an empty BG1, so the backdrop)
;           and switches to mode 7 from line 64, where HDMA writes M7A and M7D each line:
;           A = D = 32768 / (line - 32), B = C = 0, so 1 / A grows linearly down the screen.
; NMI re-enables HDMA each frame.  Once the screen is up, $7E0000 = $A5.
.include "header.inc"
.include "picture.inc"

.segment "CODE"
.a8
.i8
reset:
    picture_boot
    mode7_plane
    dma_cgram 0, palette, 512
.if SCENE = 0
    dma_vram $4000, obj_char_data, 8192
    dma_cgram 128, obj_palette_data, 256
    stz $2102
    stz $2103
    dma_to $04, $00, oam_table, 544
.else
    stz $4300               ; channel 0: BGMODE
    lda #$05
    sta $4301
    ldx #.loword(mode_table)
    stx $4302
    lda #^mode_table
    sta $4304
    .repeat 2, n            ; channels 1 and 2: M7A and M7D, written twice per line
        lda #$02
        sta $4310 + n * $10
        lda #(n * 3 + $1B)
        sta $4311 + n * $10
        ldx #.loword(matrix_table)
        stx $4312 + n * $10
        lda #^matrix_table
        sta $4314 + n * $10
    .endrepeat
.endif
    write_ppu_regs regs
    lda #$0F
    sta $2100
.if SCENE = 1
    lda #$07
    sta $420C
    lda #$80                ; NMI
    sta $4200
.endif
    lda #$A5
    sta $7E0000
idle:
    wai
    bra idle

nmi:
    pha
    lda $4210
    lda #$07
    sta $420C
    pla
    rti

vector_stub:
    rti

.segment "RODATA"
regs:
.if SCENE = 0
    .byte $05, $07, $1A, $C1, $01, $02
    .byte $1B, $E5, $1B, $00, $1C, $47, $1C, $00 ; M7A $00E5, M7B $0047
    .byte $1D, $C3, $1D, $FF, $1E, $E1, $1E, $00 ; M7C $FFC3, M7D $00E1
    .byte $1F, $80, $1F, $00, $20, $70, $20, $00 ; M7X $0080, M7Y $0070
    .byte $0D, $F0, $0D, $1F, $0E, $20, $0E, $00 ; M7HOFS $1FF0, M7VOFS $0020
    .byte $23, $02, $26, 40, $27, 80, $2E, $01   ; BG1 window 1 on the main screen
    .byte $2C, $11
.else
    .byte $05, $01, $07, $60, $0B, $06           ; mode 1: BG1 map and characters all zero
    .byte $1A, $00
    .byte $1C, $00, $1C, $00, $1D, $00, $1D, $00 ; M7B, M7C 0
    .byte $1F, $80, $1F, $00, $20, $C0, $20, $01 ; M7X $0080, M7Y $01C0
    .byte $0D, $00, $0D, $00, $0E, $00, $0E, $01 ; M7HOFS 0, M7VOFS $0100
    .byte $2C, $01
.endif
    .byte $FF

palette:
    .repeat 256, i
        .word (i * $85) & $7FFF
    .endrepeat

.if SCENE = 1
mode_table:
    .byte 63, $01, 1, $07, 0
.macro perspective first, count
    .byte $80 | count
    .repeat count, i
        .word (32768 + (first + i - 32) / 2) / (first + i - 32)
    .endrepeat
.endmacro
matrix_table:
    .byte 63
    .word $0100
    perspective 64, 80
    perspective 144, 81
    .byte 0
.else
oam_table:
    .byte 100, 80, 0, $30
    .repeat 127
        .byte 0, 224, 0, 0
    .endrepeat
    .byte $02
    .res 31, 0
.endif

snes_header "ORRIN TEST MODE 7", $20, $00, $06, $00
snes_vectors vector_stub, vector_stub, nmi, vector_stub, vector_stub, vector_stub, reset, vector_stub

.segment "BANK1"
.if SCENE = 0
obj_char_data:
    obj_chars
obj_palette_data:
    obj_palettes
.endif
