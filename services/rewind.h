// Rewind: a ring of recent save states, one every few frames, each with a thumbnail of its
// moment.  While the host has the game frozen, a filmstrip lets the player step through
// the ring and take the game back to one of them.
#pragma once

#include "runtime/types.h"

constexpr int kRewindThumbWidth = 128, kRewindThumbHeight = 112;
constexpr int kRewindStripWidth = 512, kRewindStripHeight = 176;

// From the host's [Rewind] rows; depth and interval only when positive.  Takes effect at
// the next rewind_init.
void rewind_configure(int enabled, int depth, int interval);
// Allocates the ring once until rewind_shutdown (with the KORVATH_REWIND* overrides).
void rewind_init();
void rewind_shutdown();

// The host offers every presented frame (0x00RRGGBB, row stride = width).
void rewind_capture_thumb(const u32* pixels, int width, int height);
// Once per guest frame: a save state every interval frames.
void rewind_capture_tick();

// 0 unless capture is allowed and at least two snapshots exist.
int rewind_begin_scrub();
// Negative: one snapshot older; anything else: one newer.
void rewind_scrub_step(int direction);
// Leaves the scrub view and loads the chosen snapshot; newer ones are dropped.
void rewind_commit();
void rewind_cancel_scrub();
int rewind_is_scrubbing();

// The filmstrip overlay: 0 when not scrubbing.
int rewind_render(u32** pixels, int* width, int* height);
// An outline of the given thickness on the filmstrip canvas, clipped to it.
void rewind_draw_frame_rect(int x, int y, int w, int h, u32 colour, int thickness);

// Valid snapshots in the ring, and the chosen one while scrubbing (0 = the newest).
int rewind_count();
int rewind_scrub_position();
