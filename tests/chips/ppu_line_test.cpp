// Span lists and windows, the colour and mosaic tables, the OBJ merge, the output row and the
// layer identity of line-buffer entries.
#include "chips/ppu.h"
#include "chips/ppu_line.h"
#include "chips/ppu_window.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Each test builds its own Ppu on the heap and resets it before touching registers, so no state
// leaks between tests. The caller owns the result.
std::unique_ptr<Ppu> fresh_ppu() {
    auto ppu = std::make_unique<Ppu>();
    ppu_reset(ppu.get());
    return ppu;
}

// A list of n spans has n + 1 boundaries, so the final edge is copied too. An empty list gives an
// empty vector, not one leftover edge.
std::vector<int> edges(const PpuSpans& s) {
    return std::vector<int>(s.edge, s.edge + (s.count ? s.count + 1 : 0));
}

// One register setup with the span list it must give. Layers 0-3 are BG1-BG4, 4 is OBJ and 5 the
// colour window. The wh values are inclusive left and right columns of window 1, then window 2.
// The expected edges are half-open boundaries, and bit i of mask says that span i is masked.
struct WindowCase {
    const char* name;
    int layer;
    u8 w12sel, w34sel, wobjsel, wbglog, wobjlog;
    u8 wh[4];
    int margin;
    u8 widen_layers, widen_flags;
    std::vector<int> edges;
    u8 mask;
};

class Windows : public ::testing::TestWithParam<WindowCase> {};

TEST_P(Windows, BuildTheirSpanLists) {
    const WindowCase& c = GetParam();
    auto ppu = fresh_ppu();
    PpuRegs& r = ppu->regs;
    r.w12sel = c.w12sel;
    r.w34sel = c.w34sel;
    r.wobjsel = c.wobjsel;
    r.wbglog = c.wbglog;
    r.wobjlog = c.wobjlog;
    for (int i = 0; i < 4; ++i)
        r.wh[i] = c.wh[i];
    ppu_set_widescreen_margin(ppu.get(), c.margin);
    ppu->ws.widen_layers = c.widen_layers;
    ppu->ws.widen_flags = c.widen_flags;
    PpuSpans s;
    ppu_window_spans(&s, ppu.get(), c.layer, 50, c.margin, c.margin);
    EXPECT_EQ(edges(s), c.edges);
    EXPECT_EQ(s.mask, c.mask);
}

// Window 10-20 gives edges 10 and 21 because the right column is inclusive; inversion keeps the
// edges and flips the mask from 0b010 to 0b101. With left beyond right the window is empty, so
// inverting it masks the whole line. Two windows 10-20 and 15-30 cut at 10, 15, 21 and 31 whatever
// the logic, and neighbours with equal mask bits are not merged. Widening by margin 16 moves 10 to
// -6 and 21 to 37.
INSTANTIATE_TEST_SUITE_P(
    Settings, Windows,
    ::testing::Values(
        WindowCase{"Off", 0, 0, 0, 0, 0, 0, {10, 20, 0, 0}, 0, 0, 0, {0, 256}, 0},
        WindowCase{"One", 0, 0x02, 0, 0, 0, 0, {10, 20, 0, 0}, 0, 0, 0, {0, 10, 21, 256}, 0b010},
        WindowCase{
            "OneInverted", 0, 0x03, 0, 0, 0, 0, {10, 20, 0, 0}, 0, 0, 0, {0, 10, 21, 256}, 0b101},
        WindowCase{"Empty", 0, 0x02, 0, 0, 0, 0, {30, 20, 0, 0}, 0, 0, 0, {0, 256}, 0},
        WindowCase{"EmptyInverted", 0, 0x03, 0, 0, 0, 0, {30, 20, 0, 0}, 0, 0, 0, {0, 256}, 1},
        WindowCase{"TwoOr",
                   1,
                   0xA0,
                   0,
                   0,
                   0x00,
                   0,
                   {10, 20, 15, 30},
                   0,
                   0,
                   0,
                   {0, 10, 15, 21, 31, 256},
                   0b01110},
        WindowCase{"TwoAnd",
                   1,
                   0xA0,
                   0,
                   0,
                   0x04,
                   0,
                   {10, 20, 15, 30},
                   0,
                   0,
                   0,
                   {0, 10, 15, 21, 31, 256},
                   0b00100},
        WindowCase{"TwoXor",
                   1,
                   0xA0,
                   0,
                   0,
                   0x08,
                   0,
                   {10, 20, 15, 30},
                   0,
                   0,
                   0,
                   {0, 10, 15, 21, 31, 256},
                   0b01010},
        WindowCase{"TwoXnor",
                   1,
                   0xA0,
                   0,
                   0,
                   0x0C,
                   0,
                   {10, 20, 15, 30},
                   0,
                   0,
                   0,
                   {0, 10, 15, 21, 31, 256},
                   0b10101},
        WindowCase{"Bg4Window2",
                   3,
                   0,
                   0x80,
                   0,
                   0,
                   0,
                   {0, 0, 100, 110},
                   0,
                   0,
                   0,
                   {0, 100, 111, 256},
                   0b010},
        WindowCase{"ObjLogic",
                   4,
                   0,
                   0,
                   0x0A,
                   0,
                   0x01,
                   {10, 20, 15, 30},
                   0,
                   0,
                   0,
                   {0, 10, 15, 21, 31, 256},
                   0b00100},
        WindowCase{
            "ColourWindow", 5, 0, 0, 0x20, 0, 0, {40, 50, 0, 0}, 0, 0, 0, {0, 40, 51, 256}, 0b010},
        WindowCase{"FullWidthReachesTheMargins",
                   0,
                   0x02,
                   0,
                   0,
                   0,
                   0,
                   {0, 255, 0, 0},
                   64,
                   0,
                   0,
                   {-64, 320},
                   1},
        WindowCase{"InnerWindowStaysPut",
                   0,
                   0x02,
                   0,
                   0,
                   0,
                   0,
                   {1, 254, 0, 0},
                   64,
                   0,
                   0,
                   {-64, 1, 255, 320},
                   0b010},
        WindowCase{"Widened",
                   0,
                   0x02,
                   0,
                   0,
                   0,
                   0,
                   {10, 20, 0, 0},
                   16,
                   0x01,
                   0x01,
                   {-16, -6, 37, 272},
                   0b010},
        WindowCase{"WideningNeedsTheLayer",
                   0,
                   0x02,
                   0,
                   0,
                   0,
                   0,
                   {10, 20, 0, 0},
                   16,
                   0x02,
                   0x01,
                   {-16, 10, 21, 272},
                   0b010}),
    [](const auto& info) { return std::string(info.param.name); });

// BG3 is layer 2. With no start line set, its spans end at the 256-column picture although the
// caller passes margins of 32.
TEST(Windows, Bg3WithoutPolicyKeepsOutOfTheMargins) {
    auto ppu = fresh_ppu();
    ppu_set_widescreen_margin(ppu.get(), 32);
    PpuSpans s;
    ppu_window_spans(&s, ppu.get(), 2, 50, 32, 32);
    EXPECT_EQ(edges(s), (std::vector<int>{0, 256}));
    ppu->ws.bg3_start_line = 40;
    ppu_window_spans(&s, ppu.get(), 2, 50, 32, 32);
    EXPECT_EQ(edges(s), (std::vector<int>{-32, 288})) << "from the BG3 start line on";
    ppu_window_spans(&s, ppu.get(), 2, 39, 32, 32);
    EXPECT_EQ(edges(s), (std::vector<int>{0, 256}));
}

TEST(Spans, ClipAndSplitKeepMasksAndShifts) {
    // Zeroed first, since only some shifts and edges are filled in below and the calls carry the
    // rest along.
    PpuSpans s{};
    s.count = 3;
    s.edge[0] = -20;
    s.edge[1] = 10;
    s.edge[2] = 30;
    s.edge[3] = 300;
    s.mask = 0b010;
    s.shift[2] = 7;
    // Clipping only pulls in the outer edges here, -20 to 0 and 300 to 256. All three spans
    // survive, so mask bits and shifts keep their indices.
    ppu_spans_clip(&s, 0, 256);
    EXPECT_EQ(edges(s), (std::vector<int>{0, 10, 30, 256}));
    EXPECT_EQ(s.mask, 0b010);
    EXPECT_EQ(s.shift[2], 7);
    // Column 100 falls in span 2, 30-256. The new span 3 must inherit that span's mask bit and its
    // shift of 7, or the right part would be drawn differently.
    ppu_spans_split(&s, 100);
    EXPECT_EQ(edges(s), (std::vector<int>{0, 10, 30, 100, 256}));
    EXPECT_EQ(s.mask, 0b0010);
    EXPECT_EQ(s.shift[3], 7);
    ppu_spans_split(&s, 30); // on a boundary: nothing
    EXPECT_EQ(s.count, 4);
    // Only the old span 1, 10-30, meets 12-20. It becomes span 0, so its mask bit has to move down
    // from bit 1 to bit 0.
    ppu_spans_clip(&s, 12, 20);
    EXPECT_EQ(edges(s), (std::vector<int>{12, 20}));
    EXPECT_EQ(s.mask, 1);
    // This range misses the remaining span 12-20 altogether, which leaves an empty list. Splitting
    // an empty list must not create spans.
    ppu_spans_clip(&s, 50, 60);
    EXPECT_EQ(s.count, 0);
    for (int i = 0; i < 10; ++i)
        ppu_spans_split(&s, i);
    EXPECT_EQ(s.count, 0);
}

// Nineteen cuts are tried, but the list holds at most seven spans. Cuts beyond that are dropped
// while the last edge stays at 256, so the whole line remains covered.
TEST(Spans, SplitStopsAtSevenSpans) {
    PpuSpans s;
    ppu_spans_plain(&s, 0, 256);
    for (int c = 10; c < 200; c += 10)
        ppu_spans_split(&s, c);
    EXPECT_EQ(s.count, 7);
    EXPECT_EQ(s.edge[7], 256);
}

// --- Tables ------------------------------------------------------------------------------

TEST(Tables, BrightnessHalfAndMosaic) {
    auto ppu = fresh_ppu();
    ppu->regs.inidisp = 0x0F;
    ppu->regs.mosaic = 0x30;
    // The tables are derived from INIDISP and MOSAIC, so they have to be updated after a register
    // write and before they are read.
    ppu_tables_update(ppu.get());
    EXPECT_EQ(ppu->tables[0], 0x00);
    EXPECT_EQ(ppu->tables[31], 0xFF);
    EXPECT_EQ(ppu->tables[62], 0xFF) << "sums clamp through entry 31";
    // Entries 0-62 are indexed by a component sum. At full brightness 16 expands to (16 << 3) |
    // (16 >> 2) = 0x84.
    EXPECT_EQ(ppu->tables[16], 0x84);
    EXPECT_EQ(ppu->tables[63 + 62], 0xFF) << "half of 31 + 31";
    // The halved sums start at 63. A sum of 33 halves to 16, rounding down, so it matches entry
    // 16.
    EXPECT_EQ(ppu->tables[63 + 33], ppu->tables[16]);
    // The mosaic table starts at 127 and maps a column to the first column of its block. With
    // blocks of 4, column 7 gives 4 and column 255 gives 252.
    EXPECT_EQ(ppu->tables[127 + 7], 4);
    EXPECT_EQ(ppu->tables[127 + 255], 252);

    ppu->regs.inidisp = 0x07;
    ppu_tables_update(ppu.get());
    EXPECT_EQ(ppu->tables[31], u8((14 << 3) | (14 >> 2))) << "(31 * 14 + 15) / 30 rounds down";
    ppu->regs.inidisp = 0x80; // forced blank, brightness 0
    ppu_tables_update(ppu.get());
    EXPECT_EQ(ppu->tables[31], 0);
    EXPECT_EQ(ppu->table_brightness, 0);
    // MOSAIC was not changed, so the block size is still 4 after the brightness updates.
    EXPECT_EQ(ppu->table_mosaic, 4);
}

// --- OBJ merge, output row, entry identity -----------------------------------------------

TEST(ObjMerge, CopiesBeforeAndMaximisesAfterTheBackgrounds) {
    auto ppu = fresh_ppu();
    ppu_set_widescreen_margin(ppu.get(), 8);
    ppu->regs.tm = 0x10;
    // Odd columns hold an OBJ entry and even ones the backdrop. In C++ a negative odd column gives
    // -1 for c % 2, which still counts as true, so the left margin alternates too.
    for (int c = -8; c < 264; ++c)
        ppu->obj_line[kPpuLineOrigin + c] = c % 2 ? u16(0xA4A1) : kPpuBackdrop;
    u16* line = ppu->line[0];
    std::fill(line, line + kPpuLineSize, u16(0x8001));
    // With the last argument true the OBJ line is copied outright, so even the backdrop entries
    // replace what was there.
    ppu_obj_merge_line(ppu.get(), 10, 0, true);
    EXPECT_EQ(line[kPpuLineOrigin - 8], kPpuBackdrop);
    EXPECT_EQ(line[kPpuLineOrigin - 7], 0xA4A1);
    EXPECT_EQ(line[kPpuLineOrigin - 9], 0x8001) << "outside the BG margins";
    std::fill(line, line + kPpuLineSize, u16(0x8001));
    // With false the larger entry wins: 0xA4A1 beats 0x8001, while the backdrop at column 0 does
    // not.
    ppu_obj_merge_line(ppu.get(), 10, 0, false);
    EXPECT_EQ(line[kPpuLineOrigin + 0], 0x8001);
    EXPECT_EQ(line[kPpuLineOrigin + 1], 0xA4A1);

    // The OBJ window keeps OBJs out of its inside; the sub screen needs TS.
    ppu->regs.wobjsel = 0x02;
    ppu->regs.wh[0] = 0;
    ppu->regs.wh[1] = 99;
    ppu->regs.tmw = 0x10;
    std::fill(line, line + kPpuLineSize, u16(0x0001));
    // Column 51 has an OBJ entry but lies inside the window 0-99, so it is left unwritten even in
    // copy mode. Column 101 is outside and is copied.
    ppu_obj_merge_line(ppu.get(), 10, 0, true);
    EXPECT_EQ(line[kPpuLineOrigin + 51], 0x0001);
    EXPECT_EQ(line[kPpuLineOrigin + 101], 0xA4A1);
    std::fill(ppu->line[1], ppu->line[1] + kPpuLineSize, u16(0x0001));
    // TS is still 0, so merging into screen 1 leaves its line untouched.
    ppu_obj_merge_line(ppu.get(), 10, 1, true);
    EXPECT_EQ(ppu->line[1][kPpuLineOrigin + 101], 0x0001);
}

TEST(Output, RowNeedsAPitchForTheCurrentMargins) {
    auto ppu = fresh_ppu();
    std::vector<u32> pixels(224 * 320);
    EXPECT_EQ(ppu_output_row(ppu.get(), 1), nullptr) << "no frame buffer";
    // The pitch is in bytes: 320 pixels of 4 bytes, which is wider than the 256 columns drawn
    // without margins.
    ASSERT_TRUE(ppu_set_output(ppu.get(), pixels.data(), 320 * 4, PPU_RENDER_LAYER_PATH));
    EXPECT_EQ(ppu_output_row(ppu.get(), 1), pixels.data());
    EXPECT_EQ(ppu_output_row(ppu.get(), 224), pixels.data() + 223 * 320);
    EXPECT_EQ(ppu_output_row(ppu.get(), 0), nullptr);
    EXPECT_EQ(ppu_output_row(ppu.get(), 225), nullptr);
    ppu_set_widescreen_margin(ppu.get(), 32);
    EXPECT_NE(ppu_output_row(ppu.get(), 5), nullptr) << "256 + 64 fits 320";
    // A margin of 33 needs 256 + 66 = 322 columns, two more than the pitch holds.
    ppu_set_widescreen_margin(ppu.get(), 33);
    EXPECT_EQ(ppu_output_row(ppu.get(), 5), nullptr) << "a margin raised later never overruns";
}

TEST(EntryLayer, ModeZeroBg4IsToldApartFromBg2) {
    auto ppu = fresh_ppu();
    struct Case {
        u8 mode;
        u16 entry;
        int layer;
    };
    // The low four bits of the high byte normally name the layer, but BG2 and BG4 share the value
    // 1. In mode 0 the CGRAM index in the low byte decides: $21 and $3F are in BG2's range, $61
    // and $7F in BG4's. In modes 1 and 3 a high index such as $71 still means BG2.
    const Case cases[] = {
        {0, 0x7121, 1}, {0, 0xB13F, 1}, {0, 0x1161, 3}, {0, 0x317F, 3},
        {0, 0x3241, 2}, {0, 0xC003, 0}, {0, 0xE485, 4}, {0, 0x2695, 6},
        {0, 0x0500, 5}, {1, 0x7171, 1}, {3, 0x81F1, 1},
    };
    for (const Case& c : cases) {
        ppu->regs.bgmode = c.mode;
        EXPECT_EQ(ppu_line_entry_layer(ppu.get(), c.entry), c.layer)
            << "mode " << int(c.mode) << " entry $" << std::hex << c.entry;
    }
}

// Asks how much of a 64-column margin a layer may use on a given line. The policy fields pile up
// through the test, so the order of the steps matters.
TEST(Widescreen, LayerMarginRules) {
    auto ppu = fresh_ppu();
    PpuWidescreenPolicy& ws = ppu->ws;
    EXPECT_EQ(ppu_ws_layer_margin(ppu.get(), 0, 10, 64), 64);
    EXPECT_EQ(ppu_ws_layer_margin(ppu.get(), 2, 10, 64), 0) << "BG3 needs its start line";
    EXPECT_EQ(ppu_ws_layer_margin(ppu.get(), 4, 10, 64), 64) << "OBJ always";
    ws.bg3_start_line = 10;
    EXPECT_EQ(ppu_ws_layer_margin(ppu.get(), 2, 10, 64), 64);
    EXPECT_EQ(ppu_ws_layer_margin(ppu.get(), 2, 9, 64), 0);
    ws.hidden_start[1][3] = 20;
    ws.hidden_end[1][3] = 30;
    EXPECT_EQ(ppu_ws_layer_margin(ppu.get(), 3, 25, 64), 0);
    EXPECT_EQ(ppu_ws_layer_margin(ppu.get(), 3, 30, 64), 64) << "ranges are half-open";
    ws.hidden_start[0][3] = 50;
    ws.hidden_end[0][3] = 50;
    EXPECT_EQ(ppu_ws_layer_margin(ppu.get(), 3, 50, 64), 64) << "an empty range holds nothing";
    // Bit 1 stands for BG2: a wrap-filled layer gets no margin of its own.
    ws.wrap_fill_layers = 0x02;
    EXPECT_EQ(ppu_ws_layer_margin(ppu.get(), 1, 10, 64), 0);
    ws.extended_layers = 0x01;
    EXPECT_EQ(ppu_ws_layer_margin(ppu.get(), 0, 10, 64), 64);
    EXPECT_EQ(ppu_ws_layer_margin(ppu.get(), 3, 10, 64), 0);

    ws.band_start[1][2] = 5;
    ws.band_end[1][2] = 15;
    ws.band_first_column[1][2] = 16;
    ws.band_end_column[1][2] = 240;
    EXPECT_EQ(ppu_ws_band_layer(ppu.get(), 10), 2);
    EXPECT_EQ(ppu_ws_band_layer(ppu.get(), 15), -1);
    ws.band_end_column[1][2] = 16;
    EXPECT_EQ(ppu_ws_band_layer(ppu.get(), 10), -1) << "a band needs a column range";
}

} // namespace
