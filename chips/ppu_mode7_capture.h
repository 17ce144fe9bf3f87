// Mode-7 capture for the host's HD mode-7 compositor.  This unit holds what the PPU itself
// calls; no binding is attached until the host's compositor lands.
#pragma once

struct Mode7CaptureSession;
struct Mode7Capture;

// Frees the binding's captures and clears its per-frame state.
void ppu_mode7_capture_drop(Mode7CaptureSession* session);
