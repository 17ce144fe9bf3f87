#include "chips/ppu_mode7_capture.h"

void ppu_mode7_capture_drop(Mode7CaptureSession*) {}
