// Mode-7 capture for the host's HD mode-7 compositor: while the PPU draws, each line's finished
// row, its OBJ and window data, CGRAM, the mode-7 registers and transform and a VRAM snapshot
// are recorded; at the frame's last line the per-line matrices are fitted to smooth functions
// of the line number and the capture is published.
#pragma once

#include "runtime/types.h"

struct Ppu;
struct PpuRegs;

constexpr u32 kMode7MaxWidth = 1024;
constexpr u32 kMode7MaxLines = 512;
constexpr u32 kMode7MaxSnapshots = 512;
constexpr u32 kMode7MaxSessionLines = 240;

// Line kinds.
constexpr u8 MODE7_KIND_PICTURE = 1;     // the drawn row only
constexpr u8 MODE7_KIND_REGISTERS = 2;   // mode 7 from the registers (needs a snapshot)
constexpr u8 MODE7_KIND_AFFINE = 3;      // with an affine form of the plane position
constexpr u8 MODE7_KIND_PERSPECTIVE = 4; // with a perspective form of the matrix

// Coverage bits after windowing.
constexpr u8 MODE7_COVER_BG1_MAIN = 1 << 0, MODE7_COVER_BG1_SUB = 1 << 1;
constexpr u8 MODE7_COVER_OBJ_MAIN = 1 << 2, MODE7_COVER_OBJ_SUB = 1 << 3;
constexpr u8 MODE7_COVER_COLOUR_WINDOW = 1 << 4;
constexpr u8 MODE7_COVER_BG2_MAIN = 1 << 5, MODE7_COVER_BG2_SUB = 1 << 6;

// Mode flags.
constexpr u8 MODE7_DIRECT_COLOUR = 1 << 0, MODE7_EXTBG = 1 << 1;

struct Mode7VramSnapshot {
    u64 hash; // FNV-1a 64 over the words
    u16 words[32768];
};

// A plane of 8-bit tile numbers the title may supply in place of the VRAM map.
struct Mode7TilemapPlane {
    u64 key;
    u32 width, height; // in cells, powers of two
    u8 cells[1024 * 512];
};
static_assert(sizeof(Mode7TilemapPlane) == 524304);

struct Mode7CaptureLine {
    u32 pixels[kMode7MaxWidth];  // the drawn row, 0x00RRGGBB
    u32 overlay[kMode7MaxWidth]; // left zero: the host draws its overlays into a copy
    // Per pixel: the OBJ line-buffer code and colour (BGR555), coverage bits, and non-zero
    // where the HD path must keep the drawn pixel.
    u16 obj_code[kMode7MaxWidth];
    u16 obj_colour[kMode7MaxWidth];
    u8 coverage[kMode7MaxWidth];
    u8 native_only[kMode7MaxWidth];
    u16 cgram[256];
    // The transform of screen column 0 as the line renderer uses it, in 1/256 plane pixels,
    // flips applied: position, step per pixel (a, c) and per line (b, d).
    i32 x0, y0, a, c, b, d;
    // Screen column of the row's first pixel, and the columns [first, end) mode 7 covers.
    i16 column0, first_column, end_column;
    u16 snapshot;
    u16 fixed_colour; // COLDATA, BGR555
    u16 tilemap;      // 0 none, else 1 + index into the capture's tilemap planes
    u8 kind;
    u8 m7sel;
    u8 brightness;
    u8 cgwsel, cgadsub;
    u8 mode_flags;
    u8 fit_flags; // bit i: matrix element i of A, B, C, D comes from the reciprocal fit
    u16 line;     // 1-based as drawn
    u16 group;    // lines share a fit only with equal group words
    i32 tilemap_x, tilemap_y;
    // The registers: the matrix (8.8), then M7X, M7Y, M7HOFS, M7VOFS (13-bit signed).
    double m7a, m7b, m7c, m7d, m7x, m7y, m7hofs, m7vofs;
    // Kind 3: base and change across the line of plane x, plane y, step x, step y.
    double affine_base[4], affine_change[4];
    // Kind 4: base and slope over the line number of the reciprocals of A, B, C, D.
    double fit_base[4], fit_slope[4];
};

struct Mode7Capture {
    u32 width, lines, snapshot_count, factor;
    u8 finished, failed;
    Mode7CaptureLine* line;
    Mode7VramSnapshot* snapshot[kMode7MaxSnapshots];
    u32 tilemap_count;
    Mode7TilemapPlane** tilemap;
    // The last snapshot taken, reused while the VRAM it came from is unchanged.
    const u16* last_vram;
    u32 last_generation;
    i32 last_snapshot;
};

// Binds one PPU to the host's exporter.
struct Mode7CaptureSession {
    Ppu* ppu;
    Mode7Capture* current;
    Mode7Capture* result;
    u32 lines, width, last_line, factor;
    u8 failed;
};

struct Mode7CaptureView {
    u32 width, lines, snapshot_count;
    const Mode7CaptureLine* line;
    Mode7VramSnapshot* const* snapshot;
    u64 total_bytes;
    u32 tilemap_count;
    Mode7TilemapPlane* const* tilemap;
    u32 factor;
};

// Plane position of screen column 0 and its steps per pixel, in 1/256 plane pixels.
struct Mode7Sample {
    double x, y, step_x, step_y;
};

struct Mode7LineTransform {
    double start_x, start_y, pixel_x, pixel_y, line_x, line_y;
};

// Host side.
Mode7CaptureSession* ppu_mode7_capture_new();
void ppu_mode7_capture_free(Mode7CaptureSession* session);
bool ppu_mode7_capture_attach(Mode7CaptureSession* session, Ppu* ppu, u32 lines);
bool ppu_mode7_capture_set_supersample(Mode7CaptureSession* session, u32 factor);
// Frees the binding's captures and clears its per-frame state.
void ppu_mode7_capture_drop(Mode7CaptureSession* session);
const Mode7Capture* ppu_mode7_capture_result(const Mode7CaptureSession* session);
bool ppu_mode7_capture_view(const Mode7Capture* capture, Mode7CaptureView* view);
// The transform at fraction f in [0, 1) of the line's height; 1 on success.
int ppu_mode7_capture_sample(const Mode7Capture* capture, u32 index, double f, Mode7Sample* out);

// PPU side.
// Hands a drawn line (1-based) to the binding.
void ppu_mode7_capture_frame_line(Mode7CaptureSession* session, Ppu* ppu, int line);
// Records drawn line (1-based) into record `index`, from x offset of its frame-buffer row.
bool ppu_mode7_capture_line(Mode7Capture* capture, u32 index, Ppu* ppu, int line, int x_offset);
// The mode-7 equation of a line in doubles, flips applied.
Mode7LineTransform ppu_mode7_line_transform(const PpuRegs& regs, u8 flips, int line);

Mode7Capture* ppu_mode7_capture_create(u32 width, u32 lines);
void ppu_mode7_capture_destroy(Mode7Capture* capture);
// Index of the snapshot holding these 32768 words, added when new; -1 (and failed) when full.
int ppu_mode7_capture_snapshot_vram(Mode7Capture* capture, const u16* vram);
// Validates and copies a prepared record.
bool ppu_mode7_capture_add_line(Mode7Capture* capture, u32 index, const Mode7CaptureLine& line);
bool ppu_mode7_capture_set_factor(Mode7Capture* capture, u32 factor);
// Fits the matrices of the runs of compatible lines and marks the capture finished.
bool ppu_mode7_capture_finish(Mode7Capture* capture);
bool ppu_mode7_lines_compatible(const Mode7CaptureLine& a, const Mode7CaptureLine& b);
