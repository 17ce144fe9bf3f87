; Uploads a small SPC700 program through the boot ROM's handshake on $2140-$2143, starts
; it with three operands and keeps what it computed in WRAM: $7E:0010-$0012 the product
; of the first two (low, high) and that product divided by the third, $7E:0013 = $A5 when
; all of it arrived.
.include "header.inc"
.include "ipl_upload.inc"

SPC_DEST = $0200

.segment "CODE"
.a8
.i8
reset:
    boot_native

    ipl_upload spc_program, spc_program_end, SPC_DEST

    ; Operands, then the go signal; the program answers $5A when its results are out.
    lda #$37
    sta $2141
    lda #$12
    sta $2142
    lda #$07
    sta $2143
    lda #$77
    sta $2140
done:
    lda $2140
    cmp #$5A
    bne done
    lda $2141
    sta $7E0010
    lda $2142
    sta $7E0011
    lda $2143
    sta $7E0012
    lda #$A5
    sta $7E0013
idle:
    wai
    bra idle

vector_stub:
    rti

; The sound program, at $0200 in audio RAM.
spc_program:
    .byte $78, $77, $F4         ; wait:  CMP $F4,#$77
    .byte $D0, $FB              ;        BNE wait
    .byte $E4, $F5              ;        MOV A,$F5
    .byte $EB, $F6              ;        MOV Y,$F6
    .byte $CF                   ;        MUL YA
    .byte $DA, $10              ;        MOVW $10,YA
    .byte $F8, $F7              ;        MOV X,$F7
    .byte $9E                   ;        DIV YA,X
    .byte $C4, $12              ;        MOV $12,A
    .byte $8F, $03, $FA         ;        MOV $FA,#3      timer 0 target
    .byte $8F, $01, $F1         ;        MOV $F1,#1      timer 0 on
    .byte $E4, $FD              ; tick:  MOV A,$FD
    .byte $F0, $FC              ;        BEQ tick
    .byte $BA, $10              ;        MOVW YA,$10
    .byte $C4, $F5              ;        MOV $F5,A
    .byte $CB, $F6              ;        MOV $F6,Y
    .byte $E4, $12              ;        MOV A,$12
    .byte $C4, $F7              ;        MOV $F7,A
    .byte $8F, $5A, $F4         ;        MOV $F4,#$5A
    .byte $2F, $FE              ; stay:  BRA stay
spc_program_end:

snes_header "ORRIN TEST APU UPLOAD", $20, $00, $06, $00
snes_vectors vector_stub, vector_stub, vector_stub, vector_stub, vector_stub, vector_stub, reset, vector_stub
