// The picture processor: its register block, the latches behind the write-twice and
// read-twice ports, VRAM, CGRAM and OAM with their ports, the PPU write log, reset, the "PPU0"
// save chunk, the latch record of the host block and the output settings.
#pragma once

#include "chips/ppu_widescreen.h"
#include "runtime/types.h"

#include <cstddef>

struct StateStream;
struct PpuInjectedSprite;
struct Mode7CaptureSession;
struct Mode7Capture;

// $2100-$2133 in a packed order.  Saved whole and compared byte by byte by raster replay,
// so the layout is fixed.
struct PpuRegs {
    u8 inidisp; // bit 7 forced blank, bits 0-3 brightness
    u8 obsel;
    u8 oamaddl, oamaddh; // OAMADDH bit 0 high table, bit 7 priority rotation
    u8 bgmode;           // bits 0-2 mode, bit 3 BG3 priority, bits 4-7 16x16 tiles
    u8 mosaic;           // bits 0-3 layers, bits 4-7 size - 1
    u8 bgsc[4];          // tilemap base (bits 2-7) and size (bits 0-1)
    u16 bgnba;           // character bases, BG1 in bits 0-3 up to BG4 in bits 12-15
    u8 m7sel;            // bit 0 h-flip, bit 1 v-flip, bits 6-7 outside-area mode
    u8 setini;
    u16 hofs[4], vofs[4]; // 10 bits
    u16 m7a, m7b, m7c, m7d;
    u16 m7x, m7y;       // 13 bits
    u16 m7hofs, m7vofs; // 13 bits
    u16 coldata;        // BGR555
    u8 w12sel, w34sel, wobjsel;
    u8 reserved;
    u8 wh[4];
    u8 wbglog, wobjlog;
    u8 tm, ts, tmw, tsw;
    u8 cgadsub, cgwsel;
};
static_assert(sizeof(PpuRegs) == 64);
static_assert(offsetof(PpuRegs, bgnba) == 10 && offsetof(PpuRegs, m7sel) == 12 &&
              offsetof(PpuRegs, hofs) == 14 && offsetof(PpuRegs, vofs) == 22 &&
              offsetof(PpuRegs, m7a) == 30 && offsetof(PpuRegs, m7x) == 38 &&
              offsetof(PpuRegs, m7hofs) == 42 && offsetof(PpuRegs, coldata) == 46 &&
              offsetof(PpuRegs, w12sel) == 48 && offsetof(PpuRegs, wh) == 52 &&
              offsetof(PpuRegs, wbglog) == 56 && offsetof(PpuRegs, tm) == 58 &&
              offsetof(PpuRegs, cgadsub) == 62 && offsetof(PpuRegs, cgwsel) == 63);

// Which OBJs moved smoothly lately: the left-edge rule lets a moving OBJ into the margin.
struct PpuObjTracker {
    i16 line; // line it last ran on, -1 = never
    i16 x[128];
    u32 key[128];
    u8 seen[16]; // bit n of byte n / 8 = OBJ n
    u8 motion[128];
    u8 use_motion_counters;
};

// The latches as the save-state host block carries them; all bytes not named are 0.
struct PpuLatchState {
    u16 vram_address;
    u16 vram_read_buffer;
    u8 increment_after_high;
    u8 remap_mode;
    u8 address_step;
    u8 cgram_address;
    u8 cgram_flipflop;
    u8 cgram_latch;
    u8 scroll_latch;
    u8 hscroll_latch;
    u8 mode7_latch;
    u8 mosaic_origin;
    u8 reserved0[2];
    i32 m7_line_x, m7_line_y;
    u16 h_latch, v_latch;
    u8 ophct_flipflop, opvct_flipflop;
    u8 counter_latched;
    u8 time_over, range_over;
    u8 interlace_field, overscan_latch, interlace_latch;
    u8 oam_address, oam_high_table, oam_flipflop, oam_latch;
    i16 tracker_line;
    i16 tracker_x[128];
    u8 reserved1[2];
    u32 tracker_key[128];
    u8 tracker_seen[16];
    u8 tracker_motion[128];
};
static_assert(sizeof(PpuLatchState) == 956);
static_assert(offsetof(PpuLatchState, m7_line_x) == 16 && offsetof(PpuLatchState, h_latch) == 24 &&
              offsetof(PpuLatchState, ophct_flipflop) == 28 &&
              offsetof(PpuLatchState, oam_latch) == 39 &&
              offsetof(PpuLatchState, tracker_line) == 40 &&
              offsetof(PpuLatchState, tracker_key) == 300 &&
              offsetof(PpuLatchState, tracker_seen) == 812 &&
              offsetof(PpuLatchState, tracker_motion) == 828);

struct PpuWriteLogEntry {
    u32 frame;
    u16 line; // drawing line + 1 of this frame's latest drawn line, else 0
    u16 address;
    u8 value;
    u8 source; // 0 CPU, 1 general DMA, 2 HDMA, 3 raster replay
};
static_assert(sizeof(PpuWriteLogEntry) == 12);

constexpr u32 kPpuWriteLogSize = 131072;
// Line buffers hold one u16 key per column; entry kPpuLineOrigin is screen column 0.
constexpr int kPpuLineSize = 1344;
constexpr int kPpuLineOrigin = 544;
constexpr u16 kPpuBackdrop = 0x0500;
constexpr u32 PPU_RENDER_LAYER_PATH = 1u << 0;
constexpr u32 PPU_RENDER_NO_SPRITE_LIMIT = 1u << 3;

// Where one layer (BG1-BG4, OBJ) is copied out for the host, and which part of it.
struct PpuExport {
    u32* buffer;
    u32 pitch; // bytes per row
    i16 first_column, end_column;
    i16 first_line, end_line; // line indexes (line - 1)
    u8 flags;                 // bit 0: cut the layer out of the picture inside the columns
    u8 first_obj, obj_count;  // OBJ only
};

struct Ppu {
    PpuRegs regs;

    // Port latches, in this order.
    u16 vram_address;        // VMADD
    u8 increment_after_high; // VMAIN bit 7
    u8 remap_mode;           // VMAIN bits 2-3
    u8 address_step;         // 1, 32 or 128
    u16 vram_read_buffer;
    u8 cgram_address, cgram_flipflop, cgram_latch;
    u8 oam_address;    // internal word address
    u8 oam_high_table; // the address's bit 8
    u8 oam_flipflop, oam_latch;
    u8 time_over, range_over;
    u8 scroll_latch;  // previous byte written to any BGnxOFS
    u8 hscroll_latch; // previous byte written to a BGnHOFS
    u8 mosaic_origin;
    u8 mode7_latch; // previous byte written to $210D/$210E/$211B-$2120
    i32 m7_line_x, m7_line_y;
    u8 interlace_field, overscan_latch, interlace_latch;
    u16 h_latch, v_latch;
    u8 ophct_flipflop, opvct_flipflop;
    u8 counter_latched;

    // Widescreen margins, all set together and at most kPpuMaxMargin.
    u16 margin_bg_left, margin_bg_right, margin_output, margin_obj_left, margin_obj_right;
    PpuWidescreenPolicy ws;
    PpuObjTracker obj_tracker;
    // BG capture: 0 off, n = BG n into plane A; plane B takes BG1's palettes.
    u8 bg_capture;
    u8 bg_capture_a[224][256], bg_capture_b[224][256];

    // Line buffers: main and sub screen, the OBJ line, and one export scratch line per layer.
    u16 line[2][kPpuLineSize];
    u16 obj_line[kPpuLineSize];
    // Sprites the title's code draws among the OBJs; while there are any, each column keeps
    // its override colour (bit 15: use it) and the order key of what is drawn there.
    const PpuInjectedSprite* injected;
    u64 injected_count;
    u16 obj_override[kPpuLineSize];
    u64 obj_order[kPpuLineSize];
    u16 export_line[5][kPpuLineSize];
    u8 obj_present;       // the current line has OBJ pixels
    PpuExport exports[5]; // kept by reset
    // Brightness (0-62), half (63-126) and mosaic (127-382) tables, and what they were built
    // for (0 after reset).
    u8 tables[383];
    u8 table_brightness, table_mosaic;
    // CGRAM with each colour's components spread apart for the layer path's colour math, and
    // the CGRAM it was made from.
    u32 packed_cgram[256];
    u16 packed_from[256];
    // Each CGRAM colour as shown at the brightness it was made for, for spans without math.
    u32 shown_cgram[256];
    u8 shown_brightness;
    const u16* vram_override; // optional VRAM image every BG fetch reads instead

    // Output settings, kept by reset.
    u32* frame_buffer; // rows of 0x00RRGGBB
    i32 pitch;         // bytes per row
    u32 render_flags;
    Mode7CaptureSession* mode7_session; // kept by reset
    Mode7Capture* mode7_capture;        // optional direct capture target

    u32 vram_generation, oam_generation; // grow on every change: tell copies they are stale

    // The memories, contiguous: "PPU0" streams them as one block.
    u16 cgram[256];
    u16 oam[256]; // word 2n: X low and Y << 8 of OBJ n; 2n + 1: tile and attributes << 8
    u8 oam_high[32];
    u16 vram[32768];
};

extern Ppu* g_ppu;
// Layers drawn at all, shared by every Ppu: bit 0-3 BG1-BG4, bit 4 OBJ.
extern u8 g_ppu_layer_mask;
// Optional, told of every VRAM byte written through the data port.
extern void (*g_ppu_vram_write_hook)(u32 byte_address, u8 value);

extern PpuWriteLogEntry g_ppu_write_log[kPpuWriteLogSize];
extern u32 g_ppu_write_log_count; // entries ever appended; slot = count & (size - 1)
extern u16 g_ppu_write_log_line;  // drawing line + 1 of the latest drawn line
extern i64 g_ppu_write_log_frame; // frame of the latest drawn line, -1 before any

void ppu_write_register(Ppu* ppu, u8 reg, u8 value);
// $2134-$213F with their side effects; every other register reads 0.
u8 ppu_read_register(Ppu* ppu, u8 reg);
// A 16-bit write to $2118: the same result as the byte writes $2118 then $2119.
void ppu_write_vram_word(Ppu* ppu, u16 value);
u16 ppu_vram_remap_address(const Ppu* ppu);
bool ppu_raster_logged_register(u16 address);
// Appends a write of a register outside the PPU ($420C) to the PPU write log.
void ppu_write_log_add(u16 address, u8 value);
void ppu_reset(Ppu* ppu);
void ppu_serialize(Ppu* ppu, StateStream* stream);
void ppu_export_latches(const Ppu* ppu, PpuLatchState* out);
void ppu_import_latches(Ppu* ppu, const PpuLatchState* in);
void ppu_after_state_load(Ppu* ppu);
// The beam's frame wrap: the OBJ range-over and time-over flags clear and the interlace
// field toggles, as on the console at the end of vblank.
void ppu_frame_start(Ppu* ppu);

// False, with no frame buffer kept, when a row of the pitch cannot hold the picture and its
// margins.
bool ppu_set_output(Ppu* ppu, u32* frame_buffer, i32 pitch, u32 render_flags);
void ppu_set_widescreen_margin(Ppu* ppu, int columns);
