; An image for telling ROMs apart by their internal header.  REGION and VERSION set the
; header's destination and version bytes; TWIN=1 adds a second, equally plausible header at
; the HiROM location ($FFC0 in the file) under another title.
.include "header.inc"

.ifndef REGION
    REGION = $01
.endif
.ifndef VERSION
    VERSION = $00
.endif

.segment "CODE"
reset:
    sei
idle:
    wai
    bra idle

vector_stub:
    rti

snes_header "GLIMMERFEN ID TEST", $20, $00, $06, $00, REGION, VERSION
snes_vectors vector_stub, vector_stub, vector_stub, vector_stub, vector_stub, vector_stub, reset, vector_stub

.ifdef TWIN
.segment "BANK1"
    .res $7FC0, $FF
    snes_header_bytes "ORRIN TWIN HEADER", $21, $00, $06, $00
    .res $1C, $00
    .word $8000, $0000       ; reset vector at +$3C
.endif
