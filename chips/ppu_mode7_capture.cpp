#include "chips/ppu_mode7_capture.h"

void ppu_mode7_capture_drop(Mode7CaptureSession*) {}

bool ppu_mode7_capture_line(Mode7Capture*, u32, Ppu*, int, int, int) { return false; }

void ppu_mode7_capture_frame_line(Mode7CaptureSession*, Ppu*, int) {}
