; Reacts to pad 1 within the frame it is read, in picture, work RAM, save RAM and sound.
; The NMI reads the auto-joypad word, sends its high byte (B Y Select Start and the
; directions) to the sound program, which turns it into voice 0's pitch, and reads back the
; sound program's loop count from port 1, so the picture also depends on the sound unit's
; exact timing.  The backdrop colour is the running sum of the pad words XOR the count.
; Work RAM: $14 frames seen (word), $16 the pad word, $18 the loop count, $1A the running
; sum (word).  Save RAM byte (frame & $FF) holds that frame's pad high byte.
.include "header.inc"
.include "ipl_upload.inc"

SPC_DEST = $0200

.segment "CODE"
.a8
.i8
reset:
    boot_native
    lda #$80
    sta $2100               ; forced blank
    stz $212C               ; nothing on the main screen: the picture is the backdrop
    ldx #$0000
@clear:
    stz $10,x
    inx
    cpx #$0010
    bne @clear

    ipl_upload spc_image, spc_image_end, SPC_DEST

    lda #$0F
    sta $2100
    lda #$81
    sta $4200               ; NMI and the auto-joypad read
idle:
    wai
    bra idle

nmi:
    nmi_enter_read_pad1
    sta $16
    clc
    adc $1A
    sta $1A
    inc $14
    lda $14
    and #$00FF
    tax
    sep #$20
    .a8
    lda $17
    sta $2140               ; the pad's high byte sets the pitch
    sta $700000,x
    lda $2141
    sta $18
    stz $2121
    rep #$20
    .a16
    lda $18
    and #$00FF
    xba
    eor $1A
    sep #$20
    .a8
    sta $2122
    xba
    sta $2122
    rep #$30
    .a16
    .i16
    plx
    pla
    rti

vector_stub:
    rti

; At $0200 in audio RAM: the program, its S-DSP register table at $0240, a looping square
; BRR block at $0280 and the sample directory at $0300.
spc_image:
    spc_write_dsp_table $0240, dsp_table_end - dsp_table
    .byte $E4, $F4              ; loop:  MOV A,$F4      the pad byte
    .byte $28, $0F              ;        AND A,#$0F
    .byte $08, $04              ;        OR A,#$04
    .byte $8F, $03, $F2         ;        MOV $F2,#$03
    .byte $C4, $F3              ;        MOV $F3,A      voice 0 pitch, high byte
    .byte $AB, $00              ;        INC $00
    .byte $E4, $00              ;        MOV A,$00
    .byte $C4, $F5              ;        MOV $F5,A      the loop count on port 1
    .byte $2F, $ED              ;        BRA loop
    .res $40 - (* - spc_image), $00

dsp_table:                      ; register, value
    .byte $6C, $20              ; FLG: out of reset, sound on, echo writes off
    .byte $5C, $00              ; KOF
    .byte $5D, $03              ; DIR: the directory at $0300
    .byte $00, $60, $01, $60    ; voice 0 volume
    .byte $02, $00, $03, $08    ; voice 0 pitch $0800
    .byte $04, $00              ; voice 0 source 0
    .byte $05, $00, $07, $7F    ; direct gain
    .byte $0C, $7F, $1C, $7F    ; main volume
    .byte $2C, $00, $3C, $00    ; no echo
    .byte $4C, $01              ; key voice 0 on
dsp_table_end:
    .res $80 - (* - spc_image), $00

brr_square:                     ; shift 11, filter 0, end and loop
    .byte $B3, $77, $77, $77, $77, $99, $99, $99, $99
    .res $100 - (* - spc_image), $00

directory:                      ; source 0: start and loop
    .word $0280, $0280
spc_image_end:

snes_header "ORRIN TEST RUNAHEAD", $20, $02, $06, $01
snes_vectors vector_stub, vector_stub, nmi, vector_stub, vector_stub, vector_stub, reset, vector_stub
