// Pictures and machine state out of a running game, for inspection: frame BMPs while the host
// presents (KORVATH_FRAME_BMP...), the per-frame dump of WRAM and optionally the picture and
// video memory (--framedump, KORVATH_FRAMEDUMP_...), and the named state dump the automation
// script asks for.  None of it is needed for play.
#pragma once

#include "runtime/types.h"

#include <cstddef>

struct Ppu;

// Copies the packed guest picture (width pixels a row) into the output at its pitch, then
// writes the frame BMPs that are due.
void diag_frame_bmp_hook(u32* output, int output_pitch, const u32* pixels, int width, int height);
// A 32-bit top-down BMP of packed rows; nothing when the file cannot be written.
void diag_write_bmp32(const char* path, const u32* pixels, int width, int height);
// Forgets the frame-BMP settings and progress, so the next hook call reads them again.
void diag_frame_bmp_reset();

// Starts the frame dump into the folder (created when missing); false when it cannot be used.
bool framedump_begin(const char* folder);
// Stops the frame dump and removes its frame callback.
void framedump_end();
// After each presented picture, with the number of the frame just run.
void framedump_write_pixels(u32 frame, const u32* pixels, int pitch, int width, int height);
void framedump_write_video(u32 frame, const Ppu* ppu);
// The runtime's frame callback: the frame's JSON summary and its WRAM.
void framedump_on_frame(u32 frame, const u8* wram);
bool framedump_write_json(const char* path, u32 frame, const u8* wram);

// The whole machine into files named folder/base + suffix.  pixels (rows pitch bytes apart)
// may be null; first_column is where the 256 pixels of each row begin.  0 when every file
// was written, -1 when one failed or the name would leave the folder.
int state_dump(const char* folder, const char* base, const u32* pixels, int pitch, int first_column,
               int height, u32 frame);
// The 256-pixel rows as ".fb.bgrx" (raw) and ".fb.bmp" (24-bit, bottom-up).
bool state_dump_framebuffer(const char* folder, const char* base, const u32* pixels, int pitch,
                            int first_column, int height);
// The ".regs.json" register summary of the PPU and the DMA channels.
bool state_dump_regs(const char* folder, const char* base, const Ppu* ppu, u32 frame);
