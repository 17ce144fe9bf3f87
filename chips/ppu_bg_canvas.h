// The widescreen background canvas: a large map of the tile entries a game wrote as it
// scrolled, so the margins beside the 256-column screen can show the real neighbouring tiles
// instead of the tilemap's wrap.  Two canvases serve two BG layers.  The title's code
// configures them; unconfigured, every query gives the live entry and VRAM writes are ignored.
#pragma once

#include "runtime/types.h"

constexpr u32 kBgCanvasColumns = 4096, kBgCanvasRows = 1024; // in tiles

// Provider results.
constexpr int BG_CANVAS_NONE = 0, BG_CANVAS_STORE = 1, BG_CANVAS_USE = 2, BG_CANVAS_REFUSE = 3;

struct BgCanvasStats {
    // [0] queries left of the screen (negative x), [1] the others.
    u64 hits[2], misses[2], repeat_hits[2], fallbacks[2], live[2];
};

struct BgCanvas {
    u8 keep_provider_results;
    u8 enabled;
    u8 wide; // 64-column tilemap (2048 words), else 32 (1024)
    u8 repeat_detection;
    i32 scroll_direction;   // its sign picks the half of a wide map a write belongs to
    u8 tile_shift;          // 3 (8-pixel tiles, also for 0) or 4
    u32 origin_x, origin_y; // pixels
    i32 reference_x, reference_y;
    // (context, canvas column, canvas row, entry out) -> BG_CANVAS_...
    int (*provider)(void* context, int column, int row, u16* entry);
    void* provider_context;
    u8 canvas_on_screen; // ask the canvas for on-screen columns too
    // (context, tilemap word address, live entry, scroll x) -> entry off screen
    u16 (*override_entry)(void* context, u16 map_address, u16 live, int scroll_x);
    void* override_context;
    u16 map_base;          // VRAM word address of the tilemap
    u16* entries;          // kBgCanvasColumns x kBgCanvasRows, row by row
    u8* written;           // one bit per entry
    u8* stale;             // optional, one bit per entry
    i32 fallback_plus_one; // 0: no fallback entry
    u8 follow_scroll;      // the canvas row follows the reference scroll within one tile
    u32 max_age;           // frames a stored provider entry stays good, 0 = no limit
    u8* stamps;            // optional, per entry: low byte of the frame it was stored in
    const u16* live_map;   // the live tilemap words, for repeat detection
    struct {
        u8 valid, key, period;
    } repeat[32]; // per tilemap row
    BgCanvasStats stats;
};

extern BgCanvas g_bg_canvases[2];

// Told of every VRAM word change.
void ppu_bg_canvas_vram_write(u16 word_address, u16 value);
bool ppu_bg_canvas_active(int canvas);
// The entry for the tile at screen column x (negative in the left margin) on the scrolled
// line y.
u16 ppu_bg_canvas_fetch(int canvas, int x, int y, int scroll_x, u16 map_address, u16 live_entry);
u32 ppu_bg_canvas_origin_x(int canvas);
u32 ppu_bg_canvas_origin_y(int canvas);
i32 ppu_bg_canvas_reference_y(int canvas);
