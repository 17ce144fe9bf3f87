; A DSP-1 board (LoROM, so the data register is at $30:8000 and the status register at
; $30:C000): three commands, each result word stored in WRAM from $10 on, then $A5 at $00.
.include "header.inc"

tmp = $20

.segment "CODE"
.a8
.i16
reset:
    boot_native
    ldy #$0010
    lda #$00                ; multiply $4000 by $4000
    jsr send_byte
    ldx #$4000
    jsr send_word
    jsr send_word
    jsr read_word
    lda #$10                ; inverse of $2000, exponent 0
    jsr send_byte
    ldx #$2000
    jsr send_word
    ldx #$0000
    jsr send_word
    jsr read_word
    jsr read_word
    lda #$04                ; triangle: angle $2080, radius $7FFF
    jsr send_byte
    ldx #$2080
    jsr send_word
    ldx #$7FFF
    jsr send_word
    jsr read_word
    jsr read_word
    lda #$A5
    sta $00
idle:
    wai
    bra idle

wait_rqm:
    lda $30C000
    bpl wait_rqm
    rts

send_byte:
    pha
    jsr wait_rqm
    pla
    sta $308000
    rts

send_word:
    stx tmp
    lda tmp
    jsr send_byte
    lda tmp+1
    jsr send_byte
    rts

; The next result word into WRAM at Y, Y += 2.
read_word:
    jsr wait_rqm
    lda $308000
    sta $0000,y
    iny
    lda $308000
    sta $0000,y
    iny
    rts

vector_stub:
    rti

snes_header "ORRIN TEST DSP1", $20, $03, $06, $00
snes_vectors vector_stub, vector_stub, vector_stub, vector_stub, vector_stub, vector_stub, reset, vector_stub
