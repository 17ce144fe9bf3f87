; MSU-1 through the CPU side: the identifier and status go to WRAM $0010 on, three data
; bytes from offset 2 follow, then the status after opening track 1 (present) and track 2
; (missing).  Track 1 is left playing with repeat, so its audio reaches the output.
.include "header.inc"

.segment "CODE"
.a8
.i16
reset:
    boot_native
    ldx #0
copy_id:
    lda $2002,x
    sta $7E0010,x
    inx
    cpx #6
    bne copy_id
    lda $2000
    sta $7E0016

    lda #2                      ; seek to offset 2
    sta $2000
    stz $2001
    stz $2002
    stz $2003
    ldx #0
read_data:
    lda $2001
    sta $7E0017,x
    inx
    cpx #3
    bne read_data

    lda #2                      ; track 2 is missing
    sta $2004
    stz $2005
    lda #$01
    sta $2007
    lda $2000
    sta $7E001B

    lda #1                      ; track 1 plays with repeat
    sta $2004
    stz $2005
    lda #$FF
    sta $2006
    lda #$03
    sta $2007
    lda $2000
    sta $7E001A
idle:
    wai
    bra idle

vector_stub:
    rti

snes_header "ORRIN TEST MSU-1", $20, $00, $06, $00
snes_vectors vector_stub, vector_stub, vector_stub, vector_stub, vector_stub, vector_stub, reset, vector_stub
