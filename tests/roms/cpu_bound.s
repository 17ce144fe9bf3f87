; Never waits: arithmetic and work-RAM stores in an endless loop, so every master cycle of
; every frame is interpreted.  The benchmark's load.
.include "header.inc"

.segment "CODE"
.a8
.i8
reset:
    boot_native16
    cpu_load

stub:
    rti

snes_header "ORRIN TEST CPU BOUND", $20, $00, $06, $00
snes_vectors stub, stub, stub, stub, stub, stub, reset, stub
