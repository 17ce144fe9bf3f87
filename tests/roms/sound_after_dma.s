; The sound chip runs on through a general DMA.  Once the boot ROM is ready the CPU makes
; TIMES transfers of COUNT bytes from a fixed ROM byte to WMDATA (a count of 0 moves 64 KB),
; then uploads a program that keys voice 0 on at once: a looped constant BRR block at full
; GAIN, so its first sample is the first one that is not silence.
.include "header.inc"
.include "ipl_upload.inc"

.segment "CODE"
.a8
.i16
reset:
    boot_native
    ipl_wait_ready
.if TIMES > 0
    stz $2181
    stz $2182
    lda #$01
    sta $2183                   ; $7F:0000, clear of the stack
    lda #$08                    ; fixed source, one register
    sta $4300
    lda #$80
    sta $4301
    ldx #.loword(zero)
    stx $4302
    stz $4304
    ldy #TIMES
transfer:
    ldx #COUNT
    stx $4305
    lda #$01
    sta $420B
    dey
    bne transfer
.endif
    ipl_upload spc_image, spc_image_end, $0200
idle:
    bra idle

zero:
    .byte $00

stub:
    rti

; At $0200: the program, its S-DSP table at $0240, the BRR block at $0280, the directory
; at $0300.
spc_image:
    spc_write_dsp_table $0240, dsp_table_end - dsp_table
    .byte $2F, $FE              ; BRA *
    .res $40 - (* - spc_image), $00
dsp_table:                      ; register, value
    .byte $6C, $20              ; FLG: out of reset, sound on
    .byte $5D, $03              ; DIR
    .byte $00, $7F, $01, $7F    ; voice 0 volume
    .byte $02, $00, $03, $10    ; pitch $1000
    .byte $04, $00              ; source 0
    .byte $05, $00              ; ADSR1 off: GAIN
    .byte $07, $7F              ; GAIN: direct, full
    .byte $0C, $7F, $1C, $7F    ; main volume
    .byte $4C, $01              ; key voice 0 on
dsp_table_end:
    .res $80 - (* - spc_image), $00
brr_constant:                   ; shift 12, filter 0, end and loop: every sample 7 << 11
    .byte $C3, $77, $77, $77, $77, $77, $77, $77, $77
    .res $100 - (* - spc_image), $00
directory:
    .word $0280, $0280
spc_image_end:

snes_header "ORRIN TEST SOUND DMA", $20, $00, $06, $00
snes_vectors stub, stub, stub, stub, stub, stub, reset, stub
