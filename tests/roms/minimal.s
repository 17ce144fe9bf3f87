; The smallest bootable image: reset, native mode, a mark in WRAM, then idle.
; HIROM=1 builds the HiROM variant, HAS_SRAM=1 declares 8 KB of battery save RAM.
.include "header.inc"

.ifdef HIROM
    MAP_MODE = $21
.else
    MAP_MODE = $20
.endif
.ifdef HAS_SRAM
    CART_TYPE = $02
    RAM_SIZE  = $03
.else
    CART_TYPE = $00
    RAM_SIZE  = $00
.endif

.segment "CODE"
.a8
.i8
reset:
    boot_native
    lda #$A5
    sta $7E0000
idle:
    wai
    bra idle

vector_stub:
    rti

snes_header "ORRIN TEST MINIMAL", MAP_MODE, CART_TYPE, $06, RAM_SIZE
snes_vectors vector_stub, vector_stub, vector_stub, vector_stub, vector_stub, vector_stub, reset, vector_stub

.ifndef HIROM
.segment "BANK1"
    .byte "BANK1"
.endif
