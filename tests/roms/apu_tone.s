; Uploads a sound program through the boot ROM's handshake and starts it: voice 0 plays a
; looped one-block BRR sine (16 samples a period) at pitch $0800 with an ADSR envelope and
; an echo.  Work RAM: $10 = $A5 once the program keyed the voice on; then, kept up to date
; from the ports, $11/$12 the voice's pitch register, $13 its ENVX and $14 the OR of the
; first 256 bytes of the echo buffer.
.include "header.inc"
.include "ipl_upload.inc"

SPC_DEST = $0200

.segment "CODE"
.a8
.i8
reset:
    boot_native

    ipl_upload spc_image, spc_image_end, SPC_DEST

playing:
    lda $2140
    cmp #$5A
    bne playing
    sta $2140                   ; acknowledged: the program starts reporting
    lda #$A5
    sta $7E0010
report:
    lda $2140
    sta $7E0011
    lda $2141
    sta $7E0012
    lda $2142
    sta $7E0013
    lda $2143
    sta $7E0014
    bra report

vector_stub:
    rti

; The image that lands at $0200 in audio RAM: the program, its S-DSP register table at
; $0240, the BRR sample at $0280 and the sample directory at $0300.
spc_image:
    spc_write_dsp_table $0240, dsp_table_end - dsp_table
    .byte $8F, $5A, $F4         ;        MOV $F4,#$5A
    .byte $E8, $5A              ;        MOV A,#$5A
    .byte $64, $F4              ; ack:   CMP A,$F4
    .byte $D0, $FC              ;        BNE ack
    .byte $8F, $02, $F2         ; report: MOV $F2,#$02
    .byte $E4, $F3              ;        MOV A,$F3
    .byte $C4, $F4              ;        MOV $F4,A      pitch, low byte
    .byte $8F, $03, $F2         ;        MOV $F2,#$03
    .byte $E4, $F3              ;        MOV A,$F3
    .byte $C4, $F5              ;        MOV $F5,A      pitch, high byte
    .byte $8F, $08, $F2         ;        MOV $F2,#$08
    .byte $E4, $F3              ;        MOV A,$F3
    .byte $C4, $F6              ;        MOV $F6,A      ENVX
    .byte $CD, $00              ;        MOV X,#0
    .byte $E8, $00              ;        MOV A,#0
    .byte $15, $00, $60         ; probe: OR A,$6000+X
    .byte $3D                   ;        INC X
    .byte $D0, $FA              ;        BNE probe
    .byte $C4, $F7              ;        MOV $F7,A      the echo buffer's bits
    .byte $2F, $DD              ;        BRA report
    .res $40 - (* - spc_image), $00

dsp_table:                      ; register, value
    .byte $6C, $20              ; FLG: out of reset, sound on, echo writes off for now
    .byte $5D, $03              ; DIR: the directory at $0300
    .byte $00, $60, $01, $60    ; voice 0 volume
    .byte $02, $00, $03, $08    ; voice 0 pitch $0800: half the sample rate
    .byte $04, $00              ; voice 0 source 0
    .byte $05, $AC              ; ADSR1: ADSR, decay 2, attack 12
    .byte $06, $80              ; ADSR2: sustain level 4, sustain rate 0 (held)
    .byte $0C, $7F, $1C, $7F    ; main volume
    .byte $6D, $60              ; ESA: the echo buffer at $6000
    .byte $7D, $02              ; EDL 2: 1024 frames
    .byte $7F, $40              ; FIR C7: the newest frame at one half
    .byte $0D, $40              ; echo feedback
    .byte $2C, $40, $3C, $40    ; echo volume
    .byte $4D, $01              ; voice 0 into the echo
    .byte $6C, $00              ; FLG: echo writes on
    .byte $4C, $01              ; key voice 0 on
dsp_table_end:
    .res $80 - (* - spc_image), $00

brr_sine:                       ; shift 11, filter 0, end and loop
    .byte $B3, $03, $56, $76, $53, $0D, $BA, $9A, $BD
    .res $100 - (* - spc_image), $00

directory:                      ; source 0: start and loop
    .word $0280, $0280
spc_image_end:

snes_header "ORRIN TEST APU TONE", $20, $00, $06, $00
snes_vectors vector_stub, vector_stub, vector_stub, vector_stub, vector_stub, vector_stub, reset, vector_stub
