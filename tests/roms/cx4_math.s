; A Cx4 board: the chip builds $123456 from bytes, writes it into its data RAM at $10, and
; halts; the CPU copies the three bytes to WRAM $10 and then writes $A5 at $00.
.include "header.inc"

.segment "CODE"
.a8
.i16
reset:
    boot_native
    lda #$01
    sta $7F51               ; no IRQ at the end
    stz $7F50               ; no wait states
    stz $7F49               ; program at $01:8000
    lda #$80
    sta $7F4A
    lda #$01
    sta $7F4B
    stz $7F4D
    stz $7F4E
    stz $7F4F               ; start at PC 0
wait:
    lda $7F5E
    and #$40
    bne wait
    ldx #$0000
copy:
    lda $6010,x
    sta $10,x
    inx
    cpx #$0003
    bne copy
    lda #$A5
    sta $00
idle:
    wai
    bra idle

vector_stub:
    rti

snes_header "ORRIN TEST CX4", $20, $F3, $06, $00
snes_vectors vector_stub, vector_stub, vector_stub, vector_stub, vector_stub, vector_stub, reset, vector_stub

.segment "BANK1"
    .word $F800             ; CLEAR
    .word $6412             ; LD A, #$12
    .word $DC08             ; SHL 8
    .word $BC34             ; OR #$34
    .word $DC08             ; SHL 8
    .word $BC56             ; OR #$56
    .word $E00C             ; ST A -> RAM
    .word $EC10, $ED11, $EE12 ; WRRAM bytes 0-2 to DPR + $10..$12
    .word $FC00             ; HALT
