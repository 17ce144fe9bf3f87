/*
 * Records what mode 7 drew, line by line, so that a host can resample the plane at a higher
 * resolution. A session attached to a Ppu gets each drawn line through
 * ppu_mode7_capture_frame_line, which creates a capture at the frame's first mode-7 line, fills
 * its records and publishes it as the result after the last drawn line. Records hold pixels,
 * registers, coverage and an index into shared VRAM snapshots. ppu_mode7_capture_finish then fits
 * smooth curves to runs of matching lines, and ppu_mode7_capture_sample evaluates them between
 * scanlines. A finished capture accepts no more lines or snapshots.
 */
#include "chips/ppu_mode7_capture.h"

#include "chips/ppu.h"
#include "chips/ppu_bg.h"
#include "chips/ppu_line.h"
#include "chips/ppu_window.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// The PPU draws lines 1-224; a taller picture's last lines are never drawn.
constexpr u32 kDrawnLines = 224;

// FNV-1a over whole 16-bit words instead of bytes, so it does not match a byte-wise FNV of the
// same memory. It reads 32768 words, which the caller's image must hold.
u64 vram_hash(const u16* words) {
    u64 h = 0xcbf29ce484222325ull;
    for (u32 i = 0; i < 32768; ++i) {
        h ^= words[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

double matrix(const Mode7CaptureLine& l, int i) {
    const double m[4] = {l.m7a, l.m7b, l.m7c, l.m7d};
    return m[i];
}

// The mode-7 equation in 1/256 plane pixels at a (possibly fractional) line.
Mode7LineTransform transform_at(const double m[4], double cx, double cy, double hofs, double vofs,
                                u8 flips, double line) {
    // Offsets and centre are cut to integers before the clip, as the hardware works on integers;
    // only the line and the matrix may be fractional.
    const double dx = ppu_bg_mode7_clip(int(hofs) - int(cx));
    double dy = ppu_bg_mode7_clip(int(vofs) - int(cy));
    dy += (flips & 2) ? 255 - line : line;
    Mode7LineTransform t;
    t.start_x = m[0] * dx + m[1] * dy + 256 * cx;
    t.start_y = m[2] * dx + m[3] * dy + 256 * cy;
    t.pixel_x = m[0];
    t.pixel_y = m[2];
    t.line_x = m[1];
    t.line_y = m[3];
    // A horizontal flip starts at column 255 and walks back. With pixel_x 256 the start moves by
    // 65280, which is 255 plane pixels, and the step becomes -256.
    if (flips & 1) {
        t.start_x += 255 * t.pixel_x;
        t.start_y += 255 * t.pixel_y;
        t.pixel_x = -t.pixel_x;
        t.pixel_y = -t.pixel_y;
    }
    // dy already used 255 - line, so only the step to the next line has to change sign here.
    if (flips & 2) {
        t.line_x = -t.line_x;
        t.line_y = -t.line_y;
    }
    return t;
}

// Tells whether a line can be kept only as finished pixels, because the plane equation alone would
// not reproduce it: another mode, forced blank, the two SETINI modes tested, mosaic or an active
// layer export. MOSAIC 0x01 has block size 1 and does not disqualify BG1, while 0x11 has size 2
// and does.
bool picture_only(const Ppu* ppu, int line) {
    const PpuRegs& r = ppu->regs;
    if ((r.bgmode & 7) != 7 || (r.inidisp & 0x80) || (r.setini & 0x09)) return true;
    if ((r.mosaic & 1) && (r.mosaic >> 4)) return true;
    if ((r.setini & 0x40) && (r.mosaic & 2)) return true;
    for (int n = 0; n < 5; ++n)
        if (ppu_export_active(ppu, n, line)) return true;
    return false;
}

// Sets `bit` over the record's pixels that lie in the chosen spans (masked or not).
void mark_spans(Mode7CaptureLine& rec, u32 width, const PpuSpans& s, bool masked, u8 bit) {
    for (int i = 0; i < s.count; ++i) {
        if (((s.mask >> i) & 1) != masked) continue;
        // Span edges are screen columns and the record starts at column0. With column0 -32, a span
        // from 0 to 256 marks entries 32 to 287; parts outside the record are clipped off.
        const int first = std::max(s.edge[i] - rec.column0, 0);
        const int end = std::min(s.edge[i + 1] - rec.column0, int(width));
        for (int x = first; x < end; ++x)
            rec.coverage[x] |= bit;
    }
}

// Where layer n shows on a screen: enabled there and outside its window where masked.
void cover_layer(const Ppu* ppu, Mode7CaptureLine& rec, u32 width, int n, int line, int screen,
                 int left, int right, u8 bit) {
    const PpuRegs& r = ppu->regs;
    if (!((((screen ? r.ts : r.tm) & g_ppu_layer_mask) >> n) & 1)) return;
    PpuSpans s;
    if (((screen ? r.tsw : r.tmw) >> n) & 1)
        ppu_window_spans(&s, ppu, n, line, left, right);
    else
        ppu_spans_plain(&s, -ppu_ws_layer_margin(ppu, n, line, left),
                        256 + ppu_ws_layer_margin(ppu, n, line, right));
    mark_spans(rec, width, s, false, bit);
}

// Expects a zeroed record, since coverage bits are ORed in, and the line's sprites still in
// ppu->obj_line. The caller therefore has to run it after the line is drawn and before the next
// one replaces that buffer.
void fill_mode7(Mode7Capture* capture, Mode7CaptureLine& rec, Ppu* ppu, int line, int snapshot) {
    const PpuRegs& r = ppu->regs;
    const u32 width = capture->width;
    for (int screen = 0; screen < 2; ++screen) {
        cover_layer(ppu, rec, width, 0, line, screen, ppu->margin_bg_left, ppu->margin_bg_right,
                    screen ? MODE7_COVER_BG1_SUB : MODE7_COVER_BG1_MAIN);
        cover_layer(ppu, rec, width, 4, line, screen, ppu->margin_obj_left, ppu->margin_obj_right,
                    screen ? MODE7_COVER_OBJ_SUB : MODE7_COVER_OBJ_MAIN);
        if (r.setini & 0x40)
            cover_layer(ppu, rec, width, 1, line, screen, ppu->margin_bg_left, ppu->margin_bg_right,
                        screen ? MODE7_COVER_BG2_SUB : MODE7_COVER_BG2_MAIN);
    }
    // The colour window is marked where it masks, the opposite of the layer bits above, which mark
    // where a layer shows.
    PpuSpans colour;
    ppu_window_spans(&colour, ppu, 5, line, ppu->margin_bg_left, ppu->margin_bg_right);
    mark_spans(rec, width, colour, true, MODE7_COVER_COLOUR_WINDOW);

    rec.first_column = i16(-ppu_ws_layer_margin(ppu, 0, line, ppu->margin_bg_left));
    rec.end_column = i16(256 + ppu_ws_layer_margin(ppu, 0, line, ppu->margin_bg_right));
    for (u32 i = 0; i < width; ++i) {
        const int x = rec.column0 + int(i);
        const int at = kPpuLineOrigin + x;
        // Columns outside the line buffer read as backdrop. Its layer code is neither 4 nor 6, so
        // obj_override below is indexed only with a valid position.
        const u16 code = at >= 0 && at < kPpuLineSize ? ppu->obj_line[at] : kPpuBackdrop;
        rec.obj_code[i] = code;
        const int layer = (code >> 8) & 15;
        // Bit 15 of an override entry marks that its low 15 bits replace the CGRAM colour of the
        // sprite pixel.
        if (layer == 4 || layer == 6)
            rec.obj_colour[i] = ppu->injected_count && (ppu->obj_override[at] & 0x8000)
                                    ? u16(ppu->obj_override[at] & 0x7FFF)
                                    : ppu->cgram[code & 0xFF];
        // Beyond the columns mode 7 covers the row holds what the margins drew.
        rec.native_only[i] = x < rec.first_column || x >= rec.end_column;
    }
    // The palette is stored per line because a game can rewrite CGRAM between scanlines.
    std::memcpy(rec.cgram, ppu->cgram, sizeof rec.cgram);

    rec.snapshot = u16(snapshot);
    rec.m7a = i16(r.m7a);
    rec.m7b = i16(r.m7b);
    rec.m7c = i16(r.m7c);
    rec.m7d = i16(r.m7d);
    rec.m7x = ppu_bg_signed13(r.m7x);
    rec.m7y = ppu_bg_signed13(r.m7y);
    rec.m7hofs = ppu_bg_signed13(r.m7hofs);
    rec.m7vofs = ppu_bg_signed13(r.m7vofs);

    // The renderer's own integers, so the HD plane lands exactly on the drawn one.
    int x0, y0;
    ppu_bg_mode7_start(r, (r.m7sel & 2) ? 255 - line : line, &x0, &y0);
    rec.a = i16(r.m7a);
    rec.c = i16(r.m7c);
    rec.b = i16(r.m7b);
    rec.d = i16(r.m7d);
    // Same flip handling as transform_at, but in integers. The start already used the flipped
    // line, so the vertical case only negates the per-line steps b and d.
    if (r.m7sel & 1) {
        x0 += 255 * rec.a;
        y0 += 255 * rec.c;
        rec.a = -rec.a;
        rec.c = -rec.c;
    }
    if (r.m7sel & 2) {
        rec.b = -rec.b;
        rec.d = -rec.d;
    }
    rec.x0 = x0;
    rec.y0 = y0;

    rec.fixed_colour = r.coldata;
    rec.brightness = r.inidisp & 15;
    rec.cgwsel = r.cgwsel;
    rec.cgadsub = r.cgadsub;
    rec.m7sel = r.m7sel;
    rec.mode_flags =
        u8(((r.cgwsel & 1) ? MODE7_DIRECT_COLOUR : 0) | ((r.setini & 0x40) ? MODE7_EXTBG : 0));
    rec.kind = MODE7_KIND_PERSPECTIVE;
}

// Finds or adds the snapshot for the current VRAM and returns its index, or -1 on failure. While
// the pointer and generation counter are unchanged the last index is reused, which avoids hashing
// 64 KB for each line.
int take_snapshot(Mode7Capture* capture, const Ppu* ppu) {
    const u16* vram = ppu->vram_override ? ppu->vram_override : ppu->vram;
    // An outside VRAM image changes without the generation counter knowing.
    if (!ppu->vram_override && capture->last_snapshot >= 0 && capture->last_vram == vram &&
        capture->last_generation == ppu->vram_generation)
        return capture->last_snapshot;
    const int index = ppu_mode7_capture_snapshot_vram(capture, vram);
    if (index >= 0) {
        capture->last_vram = vram;
        capture->last_generation = ppu->vram_generation;
        capture->last_snapshot = index;
    }
    return index;
}

bool finite_within(double v, double limit) { return std::isfinite(v) && std::fabs(v) <= limit; }

bool valid_affine(const Mode7Capture* capture, const Mode7CaptureLine& l) {
    for (int i = 0; i < 4; ++i)
        if (!finite_within(l.affine_base[i], 1e9) || !finite_within(l.affine_change[i], 1e9))
            return false;
    // The position is linear in x for a fixed f and linear in f for a fixed x, so its extremes lie
    // at the four corners tested here. The limit of 2.56e8 is a million plane pixels in 1/256
    // units.
    for (double f : {0.0, 1.0}) {
        for (double x : {double(l.column0), double(capture->width) + l.column0}) {
            const double px = l.affine_base[0] + f * l.affine_change[0] +
                              x * (l.affine_base[2] + f * l.affine_change[2]);
            const double py = l.affine_base[1] + f * l.affine_change[1] +
                              x * (l.affine_base[3] + f * l.affine_change[3]);
            if (!finite_within(px, 2.56e8) || !finite_within(py, 2.56e8)) return false;
        }
    }
    return true;
}

// The bound admits the whole signed 16-bit range, including -32768, and rejects NaN and infinity.
// It also keeps the double-to-int casts in transform_at within range.
bool valid_perspective(const Mode7CaptureLine& l) {
    for (double v : {l.m7a, l.m7b, l.m7c, l.m7d, l.m7x, l.m7y, l.m7hofs, l.m7vofs})
        if (!finite_within(v, 32768)) return false;
    return l.line <= 512;
}

// The reciprocal fit of one matrix element over the run [s, e), or false.
bool fit_element(const Mode7CaptureLine* lines, u32 s, u32 e, int i, bool exact, double* base,
                 double* slope, bool* fitted) {
    // Fits 1 / element as base + slope * line, because on a perspective floor the scale falls off
    // as the reciprocal of the distance from the horizon, which makes the reciprocal linear.
    const u32 n = e - s;
    // An eighth is trimmed from each end, as run edges often hold odd values, and at least four
    // lines must remain. A run of 224 lines fits on its middle 168; a run of 3 is refused.
    const u32 lo = s + n / 8, hi = e - n / 8;
    if (hi < lo + 4) return false;
    const double first = matrix(lines[lo], i);
    bool same = true;
    for (u32 k = lo; k < hi && same; ++k)
        same = matrix(lines[k], i) == first;
    // A constant element needs no curve. With fitted false its flag bit stays clear, so sampling
    // uses each line's own value.
    if (same) {
        *base = first;
        *slope = 0;
        *fitted = false;
        return true;
    }
    // A zero has no reciprocal, and a change of sign would put a pole inside the run.
    const bool negative = first < 0;
    for (u32 k = lo; k < hi; ++k) {
        const double v = matrix(lines[k], i);
        if (v == 0 || (v < 0) != negative) return false;
    }
    const double l0 = lines[lo].line, l1 = lines[hi - 1].line;
    if (exact) {
        if (l1 == l0) return false;
        *slope = (1 / matrix(lines[hi - 1], i) - 1 / first) / (l1 - l0);
        *base = 1 / first - *slope * l0;
    } else {
        // Least squares about the middle line. The lines of a run are consecutive, so the
        // distances d sum to zero and the slope needs no correction for the mean.
        const double c = (l0 + l1) / 2;
        double num = 0, den = 0, mean = 0;
        for (u32 k = lo; k < hi; ++k) {
            const double r = 1 / matrix(lines[k], i), d = lines[k].line - c;
            num += r * d;
            den += d * d;
            mean += r;
        }
        if (den == 0) return false;
        *slope = num / den;
        *base = mean / (hi - lo) - *slope * c;
    }
    // The lower bound on the reciprocal keeps the recovered element at or below 65536 in
    // magnitude.
    auto same_sign = [negative](double r) {
        return std::isfinite(r) && (r < 0) == negative && std::fabs(r) >= 1.0 / 65536;
    };
    // The sign test covers the trimmed ends too, and half a line to either side, because sampling
    // reaches from line - 0.5 to line + 0.5. Accuracy is tested only on the middle part: an
    // element of 1000 may be off by 25, one of 40 by 2.
    for (u32 k = s; k < e; ++k) {
        const double r = *base + *slope * lines[k].line;
        if (!same_sign(r) || !same_sign(r - *slope / 2) || !same_sign(r + *slope / 2)) return false;
        if (k >= lo && k < hi) {
            const double v = matrix(lines[k], i);
            if (std::fabs(1 / r - v) > std::max(2.0, 0.025 * std::fabs(v))) return false;
        }
    }
    *fitted = true;
    return true;
}

// Fits the four elements together and writes to the records only once each has succeeded, so a
// failed exact attempt leaves nothing behind for the least-squares one. If the four are constant
// it succeeds with flags 0.
bool fit_run(Mode7CaptureLine* lines, u32 s, u32 e, bool exact) {
    double base[4], slope[4];
    u8 flags = 0;
    for (int i = 0; i < 4; ++i) {
        bool fitted;
        if (!fit_element(lines, s, e, i, exact, &base[i], &slope[i], &fitted)) return false;
        if (fitted) flags |= u8(1 << i);
    }
    for (u32 k = s; k < e; ++k) {
        std::copy(base, base + 4, lines[k].fit_base);
        std::copy(slope, slope + 4, lines[k].fit_slope);
        lines[k].fit_flags = flags;
    }
    return true;
}

void destroy_captures(Mode7CaptureSession* s) {
    ppu_mode7_capture_destroy(s->current);
    ppu_mode7_capture_destroy(s->result);
    s->current = s->result = nullptr;
}

// Lines of a taller picture that the PPU never draws stay black.
bool fill_undrawn(Mode7Capture* capture, u32 from) {
    // A zeroed record has black pixels. The kind must still be set, because
    // ppu_mode7_capture_finish refuses a capture with a line of kind 0.
    Mode7CaptureLine* blank = static_cast<Mode7CaptureLine*>(std::calloc(1, sizeof *blank));
    if (!blank) return false;
    blank->kind = MODE7_KIND_PICTURE;
    bool ok = true;
    for (u32 i = from; i < capture->lines && ok; ++i)
        ok = ppu_mode7_capture_add_line(capture, i, *blank);
    std::free(blank);
    return ok;
}

// Picture-only records of the lines drawn before the frame's first mode-7 line.
bool fill_earlier(Mode7Capture* capture, Ppu* ppu, int line) {
    Mode7CaptureLine* rec = static_cast<Mode7CaptureLine*>(std::calloc(1, sizeof *rec));
    if (!rec) return false;
    rec->kind = MODE7_KIND_PICTURE;
    rec->column0 = i16(-ppu->margin_obj_left);
    bool ok = true;
    for (int l = 1; l < line && ok; ++l) {
        // The pixels come from rows drawn earlier in this frame, so the frame buffer must still
        // hold them. Line l goes to record l - 1.
        const u32* row = ppu_output_row(ppu, l);
        ok = row != nullptr;
        if (!ok) break;
        std::memcpy(rec->pixels, row, capture->width * 4);
        rec->line = u16(l);
        ok = ppu_mode7_capture_add_line(capture, u32(l - 1), *rec);
    }
    std::free(rec);
    return ok;
}

} // namespace

// --- Host side ------------------------------------------------------------------------------

Mode7CaptureSession* ppu_mode7_capture_new() {
    // Zeroed memory is a valid idle session; a factor of 0 counts as 1 when a capture is created.
    return static_cast<Mode7CaptureSession*>(std::calloc(1, sizeof(Mode7CaptureSession)));
}

void ppu_mode7_capture_free(Mode7CaptureSession* s) {
    if (!s) return;
    // Detaching first clears the Ppu's pointer back to this session and destroys both captures, so
    // a result obtained earlier is no longer valid.
    ppu_mode7_capture_attach(s, nullptr, 0);
    std::free(s);
}

// Links session and Ppu in both directions, one session per Ppu. A refused call changes nothing.
// Attaching again with the same Ppu and line count keeps the captures, while a change of either
// drops them; a null Ppu detaches.
bool ppu_mode7_capture_attach(Mode7CaptureSession* s, Ppu* ppu, u32 lines) {
    if (!s) return false;
    if (!ppu) {
        if (s->ppu && s->ppu->mode7_session == s) s->ppu->mode7_session = nullptr;
        s->ppu = nullptr;
        s->lines = 0;
        ppu_mode7_capture_drop(s);
        return true;
    }
    if (lines < 1 || lines > kMode7MaxSessionLines) return false;
    if (ppu->mode7_session && ppu->mode7_session != s) return false;
    if (s->ppu != ppu || s->lines != lines) {
        if (s->ppu && s->ppu->mode7_session == s) s->ppu->mode7_session = nullptr;
        ppu_mode7_capture_drop(s);
    }
    s->ppu = ppu;
    s->lines = lines;
    ppu->mode7_session = s;
    return true;
}

bool ppu_mode7_capture_set_supersample(Mode7CaptureSession* s, u32 factor) {
    if (!s || factor < 1 || factor > 4) return false;
    // Applies from the next capture created; one already in progress keeps its factor.
    s->factor = factor;
    return true;
}

// After a drop in mid-frame the next mode-7 line can start a new capture, with the lines before it
// kept as pixels only.
void ppu_mode7_capture_drop(Mode7CaptureSession* s) {
    if (!s) return;
    destroy_captures(s);
    s->last_line = 0;
    s->failed = 0;
}

// The session keeps ownership. The pointer lasts until the next frame completes, or until a drop,
// a detach or the session's end.
const Mode7Capture* ppu_mode7_capture_result(const Mode7CaptureSession* s) {
    return s ? s->result : nullptr;
}

// The view borrows the capture's arrays without copying them, so it must not outlive the capture.
bool ppu_mode7_capture_view(const Mode7Capture* c, Mode7CaptureView* view) {
    if (!c || !view || !c->finished || c->failed) return false;
    view->width = c->width;
    view->lines = c->lines;
    view->snapshot_count = c->snapshot_count;
    view->line = c->line;
    view->snapshot = c->snapshot;
    view->total_bytes = sizeof(Mode7Capture) + u64(c->lines) * sizeof(Mode7CaptureLine) +
                        u64(c->snapshot_count) * sizeof(Mode7VramSnapshot) +
                        u64(c->tilemap_count) * sizeof(Mode7TilemapPlane);
    view->tilemap_count = c->tilemap_count;
    view->tilemap = c->tilemap;
    view->factor = c->factor;
    return true;
}

// Gives the plane position and per-pixel step, in 1/256 plane pixels, at fraction f of a scanline,
// where 0.5 is the line's centre. Returns 0 for records without a usable transform; the form of
// the range test also rejects a NaN f.
int ppu_mode7_capture_sample(const Mode7Capture* c, u32 index, double f, Mode7Sample* out) {
    if (!c || !out || !c->finished || index >= c->lines || !(f >= 0 && f < 1)) return 0;
    const Mode7CaptureLine& l = c->line[index];
    if (l.kind == MODE7_KIND_AFFINE) {
        *out = {
            l.affine_base[0] + f * l.affine_change[0], l.affine_base[1] + f * l.affine_change[1],
            l.affine_base[2] + f * l.affine_change[2], l.affine_base[3] + f * l.affine_change[3]};
        return 1;
    }
    if (l.kind != MODE7_KIND_PERSPECTIVE) return 0;
    const double u = f - 0.5, at = l.line + u;
    double m[4] = {l.m7a, l.m7b, l.m7c, l.m7d};
    // With any fit present, elements whose bit is clear keep the line's own value and are not
    // blended with a neighbour.
    if (l.fit_flags) {
        for (int i = 0; i < 4; ++i)
            if ((l.fit_flags >> i) & 1) m[i] = 1 / (at * l.fit_slope[i] + l.fit_base[i]);
    } else {
        // Without a fit the matrix is blended toward the nearer neighbour by the distance from the
        // centre: f = 0.25 goes a quarter of the way to the previous line. At the shared edge both
        // lines reach the same halfway value, so compatible lines join without a step.
        const bool before = u < 0;
        const bool exists = before ? index > 0 : index + 1 < c->lines;
        if (exists) {
            const Mode7CaptureLine& n = c->line[before ? index - 1 : index + 1];
            if (before ? ppu_mode7_lines_compatible(n, l) : ppu_mode7_lines_compatible(l, n))
                for (int i = 0; i < 4; ++i)
                    m[i] += (matrix(n, i) - m[i]) * std::fabs(u);
        }
    }
    const Mode7LineTransform t = transform_at(m, l.m7x, l.m7y, l.m7hofs, l.m7vofs, l.m7sel & 3, at);
    // Sample pixel centres.
    *out = {t.start_x - t.pixel_x / 2, t.start_y - t.pixel_y / 2, t.pixel_x, t.pixel_y};
    return 1;
}

// --- PPU side -------------------------------------------------------------------------------

void ppu_mode7_capture_frame_line(Mode7CaptureSession* s, Ppu* ppu, int line) {
    if (!s || !ppu || ppu != s->ppu || line <= 0 || u32(line) > s->lines) return;
    const int margin = ppu->margin_output;
    const u32 width = u32(256 + 2 * margin);
    if (line == 1 || u32(line) <= s->last_line || width != s->width) {
        ppu_mode7_capture_destroy(s->current);
        s->current = nullptr;
        s->failed = 0;
        s->width = width;
    }
    s->last_line = u32(line);
    if (!ppu->frame_buffer || margin > 384 || ppu->pitch < i64(width) * 4) s->failed = 1;
    // Created only at the first line in mode 7, so frames without it cost no capture memory;
    // fill_earlier then supplies the lines already passed.
    if (!s->failed && !s->current && (ppu->regs.bgmode & 7) == 7) {
        s->current = ppu_mode7_capture_create(width, s->lines);
        if (!s->current || !ppu_mode7_capture_set_factor(s->current, s->factor ? s->factor : 1) ||
            !fill_earlier(s->current, ppu, line))
            s->failed = 1;
    }
    if (s->current && !s->failed &&
        !ppu_mode7_capture_line(s->current, u32(line - 1), ppu, line, 0))
        s->failed = 1;
    if (u32(line) != std::min(s->lines, kDrawnLines)) return;
    // The old result goes even when this frame has nothing to replace it, so a frame without mode
    // 7 leaves a null result.
    ppu_mode7_capture_destroy(s->result);
    s->result = nullptr;
    Mode7Capture* done = s->current;
    s->current = nullptr;
    // No snapshot means that no line kept its mode-7 state, and such a capture is not worth
    // publishing.
    if (done && !s->failed && done->snapshot_count > 0 && fill_undrawn(done, u32(line)) &&
        ppu_mode7_capture_finish(done))
        s->result = done;
    else
        ppu_mode7_capture_destroy(done);
}

// Fills one record from the row just drawn. It starts as pixels only and is upgraded if the line's
// mode-7 state can be kept; a failed snapshot returns false.
bool ppu_mode7_capture_line(Mode7Capture* c, u32 index, Ppu* ppu, int line, int x_offset) {
    if (!c || !ppu || c->finished || c->failed || index >= c->lines || line < 1 || line > 240 ||
        x_offset < 0)
        return false;
    // The pitch has to cover both the copied stretch and the full picture width.
    const i64 needed = std::max<i64>(i64(x_offset) + c->width, 256 + 2 * ppu->margin_output) * 4;
    const u32* row = ppu_output_row(ppu, line);
    if (!row || ppu->pitch < needed) return false;
    Mode7CaptureLine& rec = c->line[index];
    std::memset(&rec, 0, sizeof rec);
    std::memcpy(rec.pixels, row + x_offset, c->width * 4);
    rec.kind = MODE7_KIND_PICTURE;
    rec.line = u16(line);
    // With x_offset 0 and a left margin of 32 the record starts at column -32, so its entry 32 is
    // screen column 0.
    rec.column0 = i16(x_offset - ppu->margin_obj_left);
    if (picture_only(ppu, line)) return true;
    const int snapshot = take_snapshot(c, ppu);
    if (snapshot < 0) return false;
    fill_mode7(c, rec, ppu, line, snapshot);
    return true;
}

// The same equation from live registers, with results in whole plane pixels. The flips come from
// the argument and m7sel is not read.
Mode7LineTransform ppu_mode7_line_transform(const PpuRegs& r, u8 flips, int line) {
    const double m[4] = {double(i16(r.m7a)), double(i16(r.m7b)), double(i16(r.m7c)),
                         double(i16(r.m7d))};
    Mode7LineTransform t =
        transform_at(m, ppu_bg_signed13(r.m7x), ppu_bg_signed13(r.m7y), ppu_bg_signed13(r.m7hofs),
                     ppu_bg_signed13(r.m7vofs), flips, line);
    for (double* v : {&t.start_x, &t.start_y, &t.pixel_x, &t.pixel_y, &t.line_x, &t.line_y})
        *v /= 256;
    return t;
}

Mode7Capture* ppu_mode7_capture_create(u32 width, u32 lines) {
    if (width < 1 || width > kMode7MaxWidth || lines < 1 || lines > kMode7MaxLines) return nullptr;
    auto* c = static_cast<Mode7Capture*>(std::calloc(1, sizeof(Mode7Capture)));
    if (!c) return nullptr;
    c->line = static_cast<Mode7CaptureLine*>(std::calloc(lines, sizeof(Mode7CaptureLine)));
    if (!c->line) {
        std::free(c);
        return nullptr;
    }
    c->width = width;
    c->lines = lines;
    c->factor = 1;
    // Index 0 is a real snapshot, so "none yet" needs -1 instead of the zero from calloc.
    c->last_snapshot = -1;
    return c;
}

void ppu_mode7_capture_destroy(Mode7Capture* c) {
    if (!c) return;
    for (u32 i = 0; i < c->snapshot_count; ++i)
        std::free(c->snapshot[i]);
    for (u32 i = 0; i < c->tilemap_count; ++i)
        std::free(c->tilemap[i]);
    std::free(c->tilemap);
    std::free(c->line);
    std::free(c);
}

// Returns the index of an identical snapshot or stores a copy. The hash only narrows the search;
// the full comparison decides, so a collision cannot merge different images. Running out of slots
// or memory fails the whole capture, while a bad argument just returns -1.
int ppu_mode7_capture_snapshot_vram(Mode7Capture* c, const u16* vram) {
    if (!c || !vram || c->finished || c->failed) return -1;
    const u64 hash = vram_hash(vram);
    for (u32 i = 0; i < c->snapshot_count; ++i)
        if (c->snapshot[i]->hash == hash &&
            std::memcmp(c->snapshot[i]->words, vram, sizeof c->snapshot[i]->words) == 0)
            return int(i);
    Mode7VramSnapshot* s = c->snapshot_count < kMode7MaxSnapshots
                               ? static_cast<Mode7VramSnapshot*>(std::malloc(sizeof *s))
                               : nullptr;
    if (!s) {
        c->failed = 1;
        return -1;
    }
    s->hash = hash;
    std::memcpy(s->words, vram, sizeof s->words);
    c->snapshot[c->snapshot_count] = s;
    return int(c->snapshot_count++);
}

bool ppu_mode7_capture_add_line(Mode7Capture* c, u32 index, const Mode7CaptureLine& l) {
    if (!c || c->finished || c->failed || index >= c->lines) return false;
    if (l.kind < MODE7_KIND_PICTURE || l.kind > MODE7_KIND_PERSPECTIVE) return false;
    // Kinds from MODE7_KIND_REGISTERS upward refer to VRAM, so the snapshot has to be added before
    // the line.
    if (l.kind >= MODE7_KIND_REGISTERS && l.snapshot >= c->snapshot_count) return false;
    if (l.tilemap > c->tilemap_count || l.brightness > 15) return false;
    if (l.kind == MODE7_KIND_AFFINE && !valid_affine(c, l)) return false;
    if (l.kind == MODE7_KIND_PERSPECTIVE && !valid_perspective(l)) return false;
    c->line[index] = l;
    // Fits are made only by ppu_mode7_capture_finish, which checks them; flags supplied by the
    // caller are ignored.
    c->line[index].fit_flags = 0;
    return true;
}

bool ppu_mode7_capture_set_factor(Mode7Capture* c, u32 factor) {
    if (!c || c->finished || factor < 1 || factor > 4) return false;
    c->factor = factor;
    return true;
}

// Requires each line to be filled, then closes the capture to changes. A second call returns
// false.
bool ppu_mode7_capture_finish(Mode7Capture* c) {
    if (!c || c->finished || c->failed) return false;
    for (u32 i = 0; i < c->lines; ++i)
        if (c->line[i].kind == 0) return false;
    for (u32 i = 0; i < c->lines; ++i)
        c->line[i].fit_flags = 0;
    // Splits the lines into the longest runs of compatible neighbours. The exact fit is tried
    // first and least squares only if it fails; when both fail the flags stay 0 and sampling
    // blends neighbours instead.
    for (u32 k = 0; k < c->lines;) {
        u32 j = k + 1;
        while (j < c->lines && ppu_mode7_lines_compatible(c->line[j - 1], c->line[j]))
            ++j;
        if (!fit_run(c->line, k, j, true)) fit_run(c->line, k, j, false);
        k = j;
    }
    c->finished = 1;
    return true;
}

// Whether b directly continues a, so the order of the arguments matters. Matrix elements may
// differ by 64 or half the larger magnitude: 400 and 250 pass with a limit of 200, while 100 and
// 30 differ by 70 and break the run.
bool ppu_mode7_lines_compatible(const Mode7CaptureLine& a, const Mode7CaptureLine& b) {
    for (int i = 0; i < 4; ++i) {
        const double x = matrix(a, i), y = matrix(b, i);
        const double limit = std::isnan(x) || std::isnan(y)
                                 ? 64
                                 : std::max(64.0, std::max(std::fabs(x), std::fabs(y)) / 2);
        // Written as a negated <= so that a NaN difference counts as incompatible.
        if (!(std::fabs(x - y) <= limit)) return false;
    }
    return a.kind == MODE7_KIND_PERSPECTIVE && b.kind == MODE7_KIND_PERSPECTIVE &&
           a.group == b.group && (a.m7sel & 3) == (b.m7sel & 3) && a.mode_flags == b.mode_flags &&
           b.line == a.line + 1 && a.m7x == b.m7x && a.m7y == b.m7y && a.m7hofs == b.m7hofs &&
           a.m7vofs == b.m7vofs;
}
