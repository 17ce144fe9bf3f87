/*
 * Logs register writes and OAM states by line while the machine runs, then replays them so a
 * picture can be drawn later, line by line. Two field records alternate: one takes the log while
 * the other holds the last completed field, and ppu_raster_swap_field exchanges them. A render
 * calls ppu_raster_begin_render, ppu_raster_replay_to_line with rising line numbers, then
 * ppu_raster_end_render, which returns the PPU to its live state. The block functions save and
 * restore the records, and ppu_write_log_copy_frame separately picks one frame out of a ring of
 * logged writes.
 */
#include "chips/ppu_raster.h"

#include "runtime/bus.h"

#include <cstdio>
#include <cstring>

RasterFields g_raster_fields;
u8 g_ppu_write_source = 0;
// While non-zero, logging, starting a capture, swapping fields and resetting all do nothing, so
// the records stay as they are.
u8 g_ppu_capture_suppressed = 0;

namespace {

constexpr u8 kReplaySource = 3;
constexpr u16 kHdmaen = 0x420C;
constexpr int kMaxMessages = 3;
constexpr size_t kFieldHead = 76;
constexpr size_t kOamBytes = 512 + 32;

RasterFields& R = g_raster_fields;

u16 vblank_relative(int line) { return u16(line < 225 ? line + 37 : line - 225); }

bool logging() {
    return R.capture_on && !R.replaying && g_ppu_write_source != kReplaySource &&
           !g_ppu_capture_suppressed;
}

RasterField& current_field() { return R.fields[R.current]; }

void copy_oam_out(const Ppu* ppu, u8* oam, u8* high) {
    std::memcpy(oam, ppu->oam, 512);
    std::memcpy(high, ppu->oam_high, 32);
}

// The generation is raised because this copy changes OAM without going through the registers.
void copy_oam_in(Ppu* ppu, const u8* oam, const u8* high) {
    std::memcpy(ppu->oam, oam, 512);
    std::memcpy(ppu->oam_high, high, 32);
    ++ppu->oam_generation;
}

void copy_cgram_out(const Ppu* ppu, RasterCgram& c) {
    std::memcpy(c.colours, ppu->cgram, sizeof c.colours);
    c.address = ppu->cgram_address;
    c.flipflop = ppu->cgram_flipflop;
    c.latch = ppu->cgram_latch;
}

void copy_cgram_in(Ppu* ppu, const RasterCgram& c) {
    std::memcpy(ppu->cgram, c.colours, sizeof c.colours);
    ppu->cgram_address = c.address;
    ppu->cgram_flipflop = c.flipflop ? 1 : 0;
    ppu->cgram_latch = c.latch;
}

// Marks the write as a replay so that logging() refuses it; otherwise replaying a field would
// append its writes to the log. The previous source is put back afterwards.
void replay_write(Ppu* ppu, const RasterWrite& w) {
    const u8 previous = g_ppu_write_source;
    g_ppu_write_source = kReplaySource;
    ppu_write_register(ppu, u8(w.address), w.value);
    g_ppu_write_source = previous;
}

// A byte cursor over the block that refuses, once and for good, whatever does not fit.
struct Cursor {
    u8* out;
    const u8* in;
    size_t length, position;
    bool ok;

    // position stays at or below length, so the subtraction cannot wrap.
    bool fits(size_t n) const { return ok && length - position >= n; }
    void put(const void* data, size_t n) {
        if (!fits(n)) {
            ok = false;
            return;
        }
        std::memcpy(out + position, data, n);
        position += n;
    }
    void get(void* data, size_t n) {
        if (!fits(n)) {
            ok = false;
            return;
        }
        std::memcpy(data, in + position, n);
        position += n;
    }
    template <typename T> void put_value(T v) { put(&v, sizeof v); }
    // Yields zero when the bytes do not fit, so a caller may read several values and test ok once
    // afterwards.
    template <typename T> T get_value() {
        T v{};
        get(&v, sizeof v);
        return v;
    }
};

// Writes the registers, latches and counts as raw bytes in the order decode_field reads them. A
// change to the layout of PpuRegs or RasterWrite therefore changes the block format, and both
// functions must change together.
bool encode_field(Cursor& c, const RasterField& f) {
    if (!c.fits(kFieldHead) || f.write_count > kRasterMaxWrites ||
        f.snapshot_count > kRasterMaxSnapshots)
        return false;
    c.put(&f.baseline, sizeof f.baseline);
    const u8 latches[4] = {f.scroll_latch, f.hscroll_latch, f.mode7_latch, f.hdmaen_last};
    c.put(latches, sizeof latches);
    c.put_value(f.write_count);
    c.put_value(f.dropped);
    c.put(f.writes, sizeof(RasterWrite) * f.write_count);
    c.put(f.oam, sizeof f.oam);
    c.put(f.oam_high, sizeof f.oam_high);
    c.put(f.cgram.colours, sizeof f.cgram.colours);
    const u8 port[4] = {f.cgram.address, f.cgram.flipflop, f.cgram.latch, 0};
    c.put(port, sizeof port);
    c.put_value(f.snapshot_count);
    c.put_value(f.snapshot_open);
    c.put_value(f.snapshot_overflow);
    for (u32 i = 0; i < f.snapshot_count; ++i) {
        const RasterOamSnapshot& s = f.snapshots[i];
        c.put_value(s.line);
        // The open snapshot has a line but no contents yet, so only its line is stored;
        // decode_field skips the same bytes.
        if (i + 1 == f.snapshot_count && f.snapshot_open) continue;
        c.put(s.oam, sizeof s.oam);
        c.put(s.oam_high, sizeof s.oam_high);
    }
    return c.ok;
}

// Lines and addresses are checked too: a replayed write must be one capture could have
// logged, or a bad block could reach VRAM or CGRAM during a render.
bool decode_field(Cursor& c, RasterField& f) {
    c.get(&f.baseline, sizeof f.baseline);
    u8 latches[4];
    c.get(latches, sizeof latches);
    f.scroll_latch = latches[0];
    f.hscroll_latch = latches[1];
    f.mode7_latch = latches[2];
    f.hdmaen_last = latches[3];
    const u32 writes = c.get_value<u32>();
    f.dropped = c.get_value<u32>();
    // The count is checked before the array is read, since it sets how many bytes are copied into
    // the fixed-size writes array.
    if (!c.ok || writes > kRasterMaxWrites) return false;
    // The count stays 0 until every write has passed, so a refused block leaves no half-checked
    // writes to replay.
    f.write_count = 0;
    c.get(f.writes, sizeof(RasterWrite) * writes);
    if (!c.ok) return false;
    for (u32 i = 0; i < writes; ++i) {
        RasterWrite& w = f.writes[i];
        if (w.line > 261 || !ppu_raster_logged_register(w.address)) return false;
        w.spare = 0;
    }
    f.write_count = writes;
    c.get(f.oam, sizeof f.oam);
    c.get(f.oam_high, sizeof f.oam_high);
    c.get(f.cgram.colours, sizeof f.cgram.colours);
    u8 port[4];
    c.get(port, sizeof port);
    f.cgram.address = port[0];
    f.cgram.flipflop = port[1] ? 1 : 0;
    f.cgram.latch = port[2];
    const u32 snapshots = c.get_value<u32>();
    const u32 open = c.get_value<u32>();
    f.snapshot_overflow = c.get_value<u32>();
    // An open snapshot needs a count of at least 1, because closing it uses the entry at count -
    // 1.
    if (!c.ok || snapshots > kRasterMaxSnapshots || (open && snapshots == 0)) return false;
    f.snapshot_count = 0;
    f.snapshot_open = 0;
    for (u32 i = 0; i < snapshots; ++i) {
        RasterOamSnapshot& s = f.snapshots[i];
        s.line = c.get_value<u16>();
        if (i + 1 == snapshots && open) continue;
        c.get(s.oam, sizeof s.oam);
        c.get(s.oam_high, sizeof s.oam_high);
    }
    if (!c.ok) return false;
    f.snapshot_count = snapshots;
    f.snapshot_open = open ? 1 : 0;
    return true;
}

} // namespace

void ppu_latch_overscan(Ppu* ppu) { ppu->overscan_latch = (ppu->regs.setini >> 2) & 1; }

// Reloads the OAM port address from its registers at the start of vertical blank, but not during
// forced blank, when the port keeps its position.
void ppu_vblank_start(Ppu* ppu) {
    if (!(ppu->regs.inidisp & 0x80)) {
        ppu->oam_address = ppu->regs.oamaddl;
        ppu->oam_high_table = ppu->regs.oamaddh & 1;
        ppu->oam_flipflop = 0;
    }
    ppu->interlace_latch = ppu->regs.setini & 1;
}

void ppu_raster_begin_capture(Ppu* ppu) {
    if (g_ppu_capture_suppressed) return;
    R.replaying = 0;
    // Calling this again while capture runs keeps the fields gathered so far.
    if (R.capture_on) return;
    R.capture_on = 1;
    R.current = 0;
    R.completed = 0;
    ppu_raster_field_open(&R.fields[0], ppu);
}

void ppu_raster_swap_field() {
    if (g_ppu_capture_suppressed || !R.capture_on || !g_machine || !g_machine->ppu) return;
    const Ppu* ppu = g_machine->ppu;
    R.replaying = 0;
    // The old field is closed before the index flips, so a snapshot still open in it receives the
    // OAM of the field's end.
    ppu_raster_field_close(&current_field(), ppu);
    R.completed = 1;
    R.current ^= 1;
    ppu_raster_field_open(&current_field(), ppu);
}

// Records the state the field starts from: its log holds only changes, so a replay needs this
// baseline. Old entries stay in the arrays, and the zeroed counts make them unreachable.
void ppu_raster_field_open(RasterField* f, const Ppu* ppu) {
    f->baseline = ppu->regs;
    f->scroll_latch = ppu->scroll_latch;
    f->hscroll_latch = ppu->hscroll_latch;
    f->mode7_latch = ppu->mode7_latch;
    f->hdmaen_last = hdmaen_last;
    copy_oam_out(ppu, f->oam, f->oam_high);
    copy_cgram_out(ppu, f->cgram);
    f->write_count = f->dropped = 0;
    f->snapshot_count = f->snapshot_open = f->snapshot_overflow = 0;
}

// Fills the open snapshot with OAM as it is now, the result of all writes made on the snapshot's
// line. Does nothing when none is open.
void ppu_raster_field_close(RasterField* f, const Ppu* ppu) {
    if (!f->snapshot_open) return;
    RasterOamSnapshot& s = f->snapshots[f->snapshot_count - 1];
    copy_oam_out(ppu, s.oam, s.oam_high);
    f->snapshot_open = 0;
}

// A write early in a line (before the point the PPU fetches for it) shapes the line before.
u16 ppu_raster_current_line() {
    if (!g_machine) return 0;
    const u16 v = g_machine->regs.v;
    if (g_machine->regs.h >= 600 || v == 225) return v;
    return v == 0 ? u16(kLinesPerFrame - 1) : u16(v - 1);
}

void ppu_raster_log_write(u16 address, u16 line, u8 value) {
    if (!logging() || !ppu_raster_logged_register(address)) return;
    RasterField& f = current_field();
    // A full log counts further writes instead of storing them; ppu_raster_end_render reads that
    // count to decide whether the palette can be rebuilt.
    if (f.write_count >= kRasterMaxWrites) {
        ++f.dropped;
        return;
    }
    f.writes[f.write_count++] = RasterWrite{vblank_relative(line), address, value, 0};
}

// Opens one snapshot per line that writes OAM and fills it when a write on another line arrives.
// It has to be called before the write reaches OAM, or the earlier line's snapshot would include
// it.
void ppu_raster_log_oam_write(Ppu* ppu) {
    if (!logging()) return;
    RasterField& f = current_field();
    const u16 q = vblank_relative(ppu_raster_current_line());
    if (f.snapshot_open && f.snapshots[f.snapshot_count - 1].line == q) return;
    ppu_raster_field_close(&f, ppu);
    // When the array is full the last entry is reused for the new line, so the latest state
    // survives and the one before it is lost.
    if (f.snapshot_count == kRasterMaxSnapshots)
        ++f.snapshot_overflow;
    else
        ++f.snapshot_count;
    f.snapshots[f.snapshot_count - 1].line = q;
    f.snapshot_open = 1;
}

void ppu_raster_begin_render(Ppu* ppu) {
    if (!R.capture_on) return;
    // The live state is saved before anything is overwritten; ppu_raster_end_render needs it to
    // put the PPU back.
    R.live_regs = ppu->regs;
    R.live_oam_address = ppu->oam_address;
    R.live_oam_high_table = ppu->oam_high_table;
    R.live_oam_flipflop = ppu->oam_flipflop;
    R.live_oam_latch = ppu->oam_latch;
    copy_oam_out(ppu, R.live_oam, R.live_oam_high);
    copy_cgram_out(ppu, R.live_cgram);
    // Until a first field is complete, the one still being captured is drawn.
    const RasterField& d = R.completed ? R.fields[R.current ^ 1] : current_field();
    R.drawn = &d;
    ppu->regs = d.baseline;
    ppu->scroll_latch = d.scroll_latch;
    ppu->hscroll_latch = d.hscroll_latch;
    ppu->mode7_latch = d.mode7_latch;
    if (d.snapshot_count) copy_oam_in(ppu, d.oam, d.oam_high);
    copy_cgram_in(ppu, d.cgram);
    R.write_cursor = R.snapshot_cursor = 0;
    R.hdmaen_held = 0;
    R.replaying = 1;
}

void ppu_raster_replay_to_line(Ppu* ppu, int line) {
    if (!R.capture_on || !R.drawn || line < 0) return;
    const RasterField& d = *R.drawn;
    const u16 b = vblank_relative(line);
    for (; R.write_cursor < d.write_count && d.writes[R.write_cursor].line <= b; ++R.write_cursor) {
        const RasterWrite& w = d.writes[R.write_cursor];
        // HDMA enables are held for ppu_raster_take_hdmaen instead of going to a PPU register; if
        // several are due, the last one wins.
        if (w.address == kHdmaen) {
            R.hdmaen_held = 1;
            R.hdmaen_value = w.value;
        } else {
            replay_write(ppu, w);
        }
    }
    for (; R.snapshot_cursor < d.snapshot_count && d.snapshots[R.snapshot_cursor].line <= b;
         ++R.snapshot_cursor) {
        // A snapshot still open (the field is the one being captured) has no contents yet:
        // its OAM is the live one.
        const RasterOamSnapshot& s = d.snapshots[R.snapshot_cursor];
        if (d.snapshot_open && R.snapshot_cursor + 1 == d.snapshot_count)
            copy_oam_in(ppu, R.live_oam, R.live_oam_high);
        else
            copy_oam_in(ppu, s.oam, s.oam_high);
    }
}

// Hands over a held HDMA enable once: returns 1 and clears it, or returns 0 when none is waiting.
// value may be null.
int ppu_raster_take_hdmaen(u8* value) {
    if (!R.hdmaen_held) return 0;
    if (value) *value = R.hdmaen_value;
    R.hdmaen_held = 0;
    return 1;
}

void ppu_raster_end_render(Ppu* ppu) {
    if (!R.capture_on || !R.replaying) return;
    R.replaying = 0;
    const u8* baseline = reinterpret_cast<const u8*>(&R.drawn->baseline);
    u8* regs = reinterpret_cast<u8*>(&ppu->regs);
    const u8* live = reinterpret_cast<const u8*>(&R.live_regs);
    bool untouched[sizeof(PpuRegs)];
    // Noted before any further replay: a byte still equal to the baseline was, as far as can be
    // told, not changed by the drawn field.
    for (size_t i = 0; i < sizeof(PpuRegs); ++i)
        untouched[i] = regs[i] == baseline[i];
    // The replay, HDMA's palette writes with it, leaves CGRAM as it stood at the end of line
    // 224: where the field being captured began.
    const RasterField& d = *R.drawn;
    for (; R.write_cursor < d.write_count; ++R.write_cursor) {
        const RasterWrite& w = d.writes[R.write_cursor];
        if (w.address == 0x2121 || w.address == 0x2122) replay_write(ppu, w);
    }
    if (R.completed) {
        // The palette now stands where the current field began, so it becomes that field's
        // baseline. This must precede the loop below, which carries registers and palette on to
        // the present.
        RasterField& f = current_field();
        copy_cgram_out(ppu, f.cgram);
        for (u32 i = 0; i < f.write_count; ++i)
            if (f.writes[i].address != kHdmaen) replay_write(ppu, f.writes[i]);
    }
    // A field that dropped writes cannot rebuild the palette: the live one is kept.
    if (d.dropped || (R.completed && current_field().dropped))
        copy_cgram_in(ppu, R.live_cgram);
    int kept = 0;
    for (size_t i = 0; i < sizeof(PpuRegs); ++i) {
        // A live value that differs without the replay having touched the byte came from outside
        // the log, so the live one wins: baseline 1, replayed 1 and live 3 ends as 3.
        if (untouched[i] && regs[i] != live[i]) {
            regs[i] = live[i];
            ++kept;
        }
    }
    if (kept && R.messages < kMaxMessages) {
        ++R.messages;
        std::fprintf(stderr,
                     "[raster] kept %d register byte(s) the drawn field's baseline had stale\n",
                     kept);
    }
    // The OAM port state is restored after the last replayed write, since such writes may move it.
    ppu->oam_address = R.live_oam_address;
    ppu->oam_high_table = R.live_oam_high_table ? 1 : 0;
    ppu->oam_flipflop = R.live_oam_flipflop ? 1 : 0;
    ppu->oam_latch = R.live_oam_latch;
    // OAM is copied back only when it differs, so an unchanged OAM does not raise the generation.
    if (std::memcmp(ppu->oam, R.live_oam, 512) || std::memcmp(ppu->oam_high, R.live_oam_high, 32))
        copy_oam_in(ppu, R.live_oam, R.live_oam_high);
}

void ppu_raster_reset() {
    if (g_ppu_capture_suppressed) return;
    R.capture_on = 0;
    R.completed = 0;
    R.replaying = 0;
    // With no drawn field, ppu_raster_replay_to_line returns at once until a new render begins.
    // The field records are not cleared here, because starting a capture opens one afresh.
    R.drawn = nullptr;
    R.hdmaen_held = 0;
}

// Returns the number of bytes written, or 0 when the buffer is missing or too small. With capture
// off the block is just the two head bytes.
size_t ppu_raster_save_block(u8* out, size_t capacity) {
    if (!out || capacity < 2) return 0;
    Cursor c{out, nullptr, capacity, 0, true};
    const u8 head[2] = {R.capture_on, R.completed};
    c.put(head, sizeof head);
    if (!R.capture_on) return c.position;
    if (!encode_field(c, current_field())) return 0;
    if (R.completed && !encode_field(c, R.fields[R.current ^ 1])) return 0;
    return c.position;
}

bool ppu_raster_load_block(const u8* in, size_t length) {
    if (!in || length < 2) return false;
    // Resetting first means a block that fails to decode leaves capture off instead of running on
    // partly loaded fields.
    if (!g_ppu_capture_suppressed) ppu_raster_reset();
    if (in[0] == 0) return true;
    Cursor c{nullptr, in, length, 2, true};
    // The index of the current field is not stored: the first field goes wherever current points
    // now and the completed one into the other slot, as only their roles matter.
    if (!decode_field(c, current_field())) return false;
    if (in[1] && !decode_field(c, R.fields[R.current ^ 1])) return false;
    R.capture_on = 1;
    R.completed = in[1] ? 1 : 0;
    return true;
}

int ppu_write_log_copy_frame(u32 frame, PpuWriteLogEntry* out, int capacity, int* truncated) {
    if (!out) capacity = 0;
    const u32 count = g_ppu_write_log_count;
    const u32 held = count < kPpuWriteLogSize ? count : kPpuWriteLogSize;
    const u32 previous = frame - 1;
    auto before_frame = [&](const PpuWriteLogEntry& e) {
        return e.frame == previous && e.line >= 225;
    };
    if (truncated) {
        // Once the ring has filled, older entries are gone. If the oldest one left already belongs
        // to the wanted range or to a later frame, the start may be missing; the signed difference
        // keeps the test right when frame numbers wrap.
        const PpuWriteLogEntry& oldest = g_ppu_write_log[(count - held) & (kPpuWriteLogSize - 1)];
        *truncated =
            count >= kPpuWriteLogSize && (before_frame(oldest) || i32(oldest.frame - previous) > 0);
    }
    int copied = 0;
    // Ends on equality, not on less-than, so the loop also works when the running count has
    // wrapped past zero.
    for (u32 k = count - held; k != count && copied < capacity; ++k) {
        const PpuWriteLogEntry& e = g_ppu_write_log[k & (kPpuWriteLogSize - 1)];
        if (before_frame(e)) {
            out[copied] = e;
            out[copied].frame = frame;
            out[copied].line = 0xFFFF;
            ++copied;
        } else if (e.frame == frame && e.line < 225) {
            out[copied++] = e;
        }
    }
    return copied;
}
