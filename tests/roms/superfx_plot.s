; A SuperFX board whose GSU draws the picture: concentric rings round the middle of a 4 bpp,
; 128-line GSU screen (colour = (dx*dx + dy*dy) >> 8, plotted pixel by pixel with MULT) and a
; white diagonal (x = 2y) over them.  The CPU starts the GSU from WRAM, waits for it to stop,
; then copies the GSU's RAM into VRAM and shows it as mode-1 BG1 over lines 1-128 (the
; tilemap follows the GSU's column-major characters: column c, row r is character 16c + r).
; The CPU sleeps in WAI until the GSU's STOP raises its IRQ; $7E0002 counts those IRQs.
; Once the screen is up, $7E0000 = $A5.
.include "header.inc"
.include "picture.inc"
.include "gsu.inc"

WAIT_ROUTINE = $0300    ; WRAM: the CPU keeps off the ROM while the GSU owns it
SCREEN_CHARS = 512 * 32 ; 32 columns of 16 characters, 4 bpp
row = $10
entry = $12

.segment "CODE"
reset:
    picture_boot

    ; The GSU at 21 MHz with its IRQ on, the screen at RAM $0000 in 4 bpp / 128 lines, ROM
    ; and RAM handed to it, code in bank 0.
    lda #$01
    sta $3039
    stz $3037
    stz $3038
    lda #$19
    sta $303A
    stz $3034

    ldx #0
copy_wait:
    lda wait_for_gsu, x
    sta WAIT_ROUTINE, x
    inx
    cpx #wait_for_gsu_end - wait_for_gsu
    bne copy_wait
    ldx #.loword(gsu_program)
    jsl WAIT_ROUTINE
    lda #$01            ; the bus back to the CPU
    sta $303A

    dma_vram $0000, $700000, SCREEN_CHARS
    lda #$80
    sta $2115
    ldx #$2000          ; character 512: blank, for the lines below the GSU screen
    stx $2116
    dma_to $18, $09, zero_word, 32
    dma_cgram 0, palette, 32
    jsr build_map
    picture_show regs

no_interrupt:
    rti

; The GSU stopped: reading SFR's high byte takes the IRQ back.
gsu_irq:
    pha
    lda $3031
    inc $0002
    pla
    rti

; Copied to WRAM and run there: start the GSU at X, sleep until it has stopped.
wait_for_gsu:
    stx $301E
    cli
@busy:
    wai
    lda $3030
    and #$20
    bne @busy
    sei
    rtl
wait_for_gsu_end:

; BG1's map at VRAM $3000: rows 0-15 show the GSU screen, the rest character 512.
build_map:
    ldx #$3000
    stx $2116
    rep #$20
    .a16
    stz row
next_row:
    ldx #0
    lda row
    cmp #16
    bcs blank_row
    sta entry
screen_entry:
    lda entry
    sta $2118
    clc
    adc #16
    sta entry
    inx
    cpx #32
    bne screen_entry
    bra row_done
blank_row:
    lda #$0200
blank_entry:
    sta $2118
    inx
    cpx #32
    bne blank_entry
row_done:
    inc row
    lda row
    cmp #32
    bne next_row
    sep #$20
    .a8
    rts

; R1, R2 the pixel (PLOT moves R1 on), R5 = 64 and R6 = 128 the centre, R4 = dy*dy.
gsu_program:
    fx_cache
    fx_iwt 5, 64
    fx_iwt 6, 128
    fx_ibt 2, 0
ring_row:
    fx_ibt 1, 0
    fx_from 2
    fx_to 3
    fx_sub 5
    fx_from 3
    fx_to 4
    fx_mult 3
    fx_iwt 12, 256
    fx_move 13, 15
ring_pixel:
    fx_from 1
    fx_to 3
    fx_sub 6
    fx_from 3
    fx_to 7
    fx_mult 3
    fx_from 7
    fx_add 4
    fx_hib
    fx_color
    fx_plot
    fx_loop
    fx_nop
    fx_inc 2
    fx_from 2
    fx_cmp 6
    fx_bne ring_row
    fx_nop

    fx_ibt 0, 15
    fx_color
    fx_ibt 2, 0
    fx_iwt 12, 128
    fx_move 13, 15
diagonal:
    fx_from 2
    fx_to 1
    fx_add 2
    fx_plot
    fx_inc 2
    fx_loop
    fx_nop
    fx_rpix             ; writes out the pixel caches' last pixels
    fx_stop
    fx_nop

zero_word:
    .word 0

; Colour 0 deep blue, 1-14 a warm ramp, 15 white.
palette:
    .word $2800
    .repeat 14, k
        .word ((k + 2) * 2 & $1F) | (((k + 2) & $1F) << 5) | ((14 - k) << 10)
    .endrepeat
    .word $7FFF

regs:
    .byte $05, $01      ; mode 1
    .byte $07, $30      ; BG1 map at $3000
    .byte $0B, $00      ; BG1 characters at $0000
    .byte $2C, $01      ; BG1 on the main screen
    .byte $FF

snes_header "GSU PLOT TEST", $20, $14, 6, 6
snes_vectors no_interrupt, no_interrupt, no_interrupt, gsu_irq, no_interrupt, no_interrupt, reset, no_interrupt
