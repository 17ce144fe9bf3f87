// Mode-7 capture for the host's HD mode-7 compositor.  This unit holds what the PPU itself
// calls; no binding is attached until the host's compositor lands, so nothing is recorded.
#pragma once

#include "runtime/types.h"

struct Ppu;
struct Mode7CaptureSession;
struct Mode7Capture;

// Frees the binding's captures and clears its per-frame state.
void ppu_mode7_capture_drop(Mode7CaptureSession* session);
// Records drawn line (1-based) into record `index` of a capture, from x offset of its row.
bool ppu_mode7_capture_line(Mode7Capture* capture, u32 index, Ppu* ppu, int line, int x_offset,
                            int flag);
// Hands a drawn line (1-based) to the binding.
void ppu_mode7_capture_frame_line(Mode7CaptureSession* session, Ppu* ppu, int line);
