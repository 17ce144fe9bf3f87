; S-DD1 board: one packed 2bpp tile row pattern (16 bytes: $3C, $0F alternating) comes back
; through a DMA into WRAM $0100.  The CPU itself reads plain ROM there, as on the console,
; even with a channel watching the address: 16 reads of its second byte go to WRAM $0200.
.include "header.inc"

PACKED_SOURCE = $C00000 | (packed - $8000) ; window 0 maps ROM block 0

.segment "CODE"
.a8
.i16
reset:
    boot_native
    lda #$01                    ; channel 0 may decompress
    sta $4800
    sta $4801
    stz $4300                   ; A to B, one register
    lda #$80                    ; WRAM data port
    sta $4301
    ldx #.loword(PACKED_SOURCE)
    stx $4302
    lda #^PACKED_SOURCE
    sta $4304
    ldx #16
    stx $4305
    ldx #$0100
    stx $2181
    stz $2183
    lda #$01
    sta $420B

    ldx #.loword(PACKED_SOURCE + 1) ; channel 1 watches, the CPU reads
    stx $4312
    lda #^(PACKED_SOURCE + 1)
    sta $4314
    ldx #16
    stx $4315
    lda #$02
    sta $4800
    sta $4801
    ldx #0
cpu_read:
    lda f:PACKED_SOURCE + 1
    sta $7E0200,x
    inx
    cpx #16
    bne cpu_read
idle:
    wai
    bra idle

vector_stub:
    rti

packed:
    .byte $00, $D7, $A4, $29, $C4, $00, $00, $00, $00, $00, $00, $00, $00, $00

snes_header "ORRIN TEST S-DD1", $32, $43, $06, $00
snes_vectors vector_stub, vector_stub, vector_stub, vector_stub, vector_stub, vector_stub, reset, vector_stub
