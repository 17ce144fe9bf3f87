// The line buffers the layer path draws into and what is done with them between the
// renderers: the colour and mosaic tables, clearing, the OBJ merge, the per-layer export and
// the frame-buffer row a line goes to.
#pragma once

#include "chips/ppu.h"
#include "runtime/types.h"

// Byte i of kPpuPlaneLanes.lanes[b] is bit 7 - i of b: one plane of a character row spread
// over eight pixel lanes, leftmost pixel in byte 0.
constexpr auto kPpuPlaneLanes = [] {
    struct Table {
        u64 lanes[256];
    } t{};
    for (int b = 0; b < 256; ++b)
        for (int i = 0; i < 8; ++i)
            t.lanes[b] |= u64((b >> (7 - i)) & 1) << (8 * i);
    return t;
}();

// While non-zero on a thread, lines drawn there skip the BG canvas and mode-7 capture.
extern thread_local u32 g_thread_draw_skip;

// Rebuilds the brightness, half and mosaic tables when INIDISP or MOSAIC changed.
void ppu_tables_update(Ppu* ppu);
// The backdrop over the OBJ-margin span.
void ppu_line_clear(const Ppu* ppu, u16* line);
// Puts the OBJ line into a screen's buffer: copied (before the backgrounds) or merged by
// maximum (after them).
void ppu_obj_merge_line(Ppu* ppu, int line, int screen, bool copy);
bool ppu_export_active(const Ppu* ppu, int layer, int line);
// After a layer drew into `drawn`: an export scratch line is exported (main screen) and
// merged back into the screen's buffer.
void ppu_bg_finish_layer(Ppu* ppu, int line, int screen, int layer, const u16* drawn);
void ppu_export_layer_line(Ppu* ppu, int layer, int line);
// The frame-buffer row of a line (1-224), or null when there is none or its pitch cannot
// hold the picture with the current margins.
u32* ppu_output_row(Ppu* ppu, int line);
// The layer code of a line-buffer entry (bits 8-11), except that a mode-0 BG4 pixel, which
// carries BG2's code to keep BG4 behind BG3, is told by its CGRAM block (96-127) and gives 3.
inline int ppu_line_entry_layer(const Ppu* ppu, u16 entry) {
    const int code = (entry >> 8) & 15;
    if (code == 1 && (ppu->regs.bgmode & 7) == 0 && (entry & 0xFF) >= 96) return 3;
    return code;
}
