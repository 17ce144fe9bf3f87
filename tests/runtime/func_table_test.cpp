/*
 * Registers a small function table for each table test and checks which entry a call reaches from
 * its address, the CPU's m and x flags, the cartridge mapping and the live bytes in work RAM. The
 * fixture owns the table and its one guard record, registers both before a test and clears the
 * registration afterwards. The two other suites check the runtime's call stack and the text of its
 * report sections, which are kept in globals and so are reset by the tests that use them.
 */
#include "machine_fixture.h"

#include "runtime/func_table.h"
#include "support/report_capture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Entry functions in the style of generated code: name on the stack, work through the CPU
// side, status back.
int fn_m1x1(CpuState* cpu) {
    rt_stack_push("fn_m1x1");
    cpu_write8(cpu, 0x7E, 0x0100, 0x11);
    rt_stack_pop();
    return 11;
}
int fn_m0x0(CpuState*) { return 20; }
int fn_m0x1(CpuState*) { return 21; }
int fn_m1x0(CpuState*) { return 30; }
int fn_ram(CpuState*) { return 77; }
int fn_hirom(CpuState*) { return 55; }

// 32-bit FNV-1a: xor the byte in first, then multiply. The guard compares its own hash of live RAM
// with this value, so swapping the two steps would make even unchanged code be refused.
u32 fnv(const u8* bytes, u32 n) {
    u32 h = 0x811C9DC5u;
    for (u32 i = 0; i < n; ++i)
        h = (h ^ bytes[i]) * 16777619u;
    return h;
}

class FuncTable : public ::testing::Test {
  protected:
    // The four slots are picked by m * 2 + x, so m=1, x=0 reaches slot 2 and returns 30. A null
    // slot means there is no entry for those flags, even though the address is listed. The last
    // number is the kind that rt_func_kind reports.
    FuncTableEntry table[5] = {
        {0x00C000, {fn_m0x0, fn_m0x1, fn_m1x0, fn_m1x1}, 1},
        {0x7E2000, {nullptr, nullptr, nullptr, fn_ram}, 2},
        {0x7E3000, {nullptr, nullptr, nullptr, fn_ram}, 2},
        {0x808000, {nullptr, nullptr, nullptr, fn_m1x1}, 3},
        {0xC01234, {fn_hirom, fn_hirom, fn_hirom, fn_hirom}, 4},
    };
    // Covers four bytes at $7E2000; SetUp fills in the hash. The row at $7E3000 has no record here
    // on purpose, because a test relies on that.
    RamGuard guards[1] = {{0x7E2000, 4, 0}};

    void SetUp() override {
        const u8 code[4] = {0xA9, 0x01, 0x60, 0xEA};
        guards[0].hash = fnv(code, 4);
        rt_func_register_table(table, 5, guards, 1);
    }
    void TearDown() override { rt_func_register_table(nullptr, 0, nullptr, 0); }

    static void flags(u8 m, u8 x) {
        g_cpu.m = m;
        g_cpu.x = x;
    }
};

TEST_F(FuncTable, EntryByFlagsAndMirror) {
    TestMachine tm(CHIP_LOROM, patterned_rom(0x40000));
    struct Case {
        u32 pc;
        u8 m, x;
        int status; // 0 = no entry
    };
    const Case cases[] = {
        {0x00C000, 0, 0, 20}, {0x00C000, 0, 1, 21}, {0x00C000, 1, 0, 30}, {0x00C000, 1, 1, 11},
        {0x808000, 1, 1, 11}, {0x008000, 1, 1, 11}, // LoROM: both halves are one ROM byte
        {0x808000, 0, 1, 0},  {0x008000, 0, 0, 0},  {0x00C001, 1, 1, 0},  {0x80C000, 1, 1, 11},
        {0x40C000, 1, 1, 0}, // bank $40 does not mirror bank $C0 on LoROM
    };
    for (const Case& c : cases) {
        flags(c.m, c.x);
        // A marker different from the 0x42 passed to the call, so a write to entry_value shows up
        // even when no entry is found.
        g_cpu.entry_value = 0xEE;
        EXPECT_EQ(rt_func_exists(&g_cpu, c.pc), c.status != 0) << std::hex << c.pc;
        EXPECT_EQ(rt_func_call(&g_cpu, c.pc, 0x42), c.status) << std::hex << c.pc;
        EXPECT_EQ(g_cpu.entry_value, c.status ? 0x42 : 0xEE)
            << "absent calls leave the value alone";
    }
    EXPECT_EQ(g_ram[0x100], 0x11) << "the entry ran against the CPU side";
    // The kind lookup takes no flags but does follow the mirror: $008000 has no row of its own and
    // gets its kind from $808000.
    EXPECT_EQ(rt_func_kind(0x008000), 3);
    EXPECT_EQ(rt_func_kind(0x00C001), 0);
}

TEST_F(FuncTable, MirrorOnlyWhereBothBanksMapTheSameByte) {
    TestMachine tm(CHIP_HIROM, patterned_rom(0x40000));
    flags(1, 1);
    EXPECT_EQ(rt_func_call(&g_cpu, 0x401234, 0), 55) << "HiROM $40 mirrors $C0";
    EXPECT_EQ(rt_func_kind(0x401234), 4);
    // The flags still select the filled slot of $808000, so the refusal below comes from the
    // mirror check and not from a null slot.
    tm.cart.rom_size = 0;
    EXPECT_FALSE(rt_func_exists(&g_cpu, 0x008000)) << "no ROM byte behind either half";
    g_machine = nullptr;
    EXPECT_TRUE(rt_func_exists(&g_cpu, 0x008000))
        << "without a cartridge the halves are assumed alike";
    // $401234 and $C01234 also differ by just $800000, but this pair is not assumed alike without
    // a cartridge.
    EXPECT_FALSE(rt_func_exists(&g_cpu, 0x401234));
}

TEST_F(FuncTable, RamGuardRefusesChangedCodeAndThrottlesItsMessage) {
    TestMachine tm(CHIP_LOROM, patterned_rom(0x40000));
    flags(1, 1);
    const u8 code[4] = {0xA9, 0x01, 0x60, 0xEA};
    std::copy(code, code + 4, g_ram + 0x2000);
    EXPECT_EQ(rt_func_call(&g_cpu, 0x7E2000, 0), 77);
    // One changed byte out of four is enough for the guard to refuse the call.
    g_ram[0x2001] = 0x02;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(rt_func_call(&g_cpu, 0x7E2000, 0), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    std::string expected;
    // Eight refusals print four lines, at counts 1, 2, 4 and 8. The count belongs to the process,
    // so an earlier test that got $7E2000 refused would shift these numbers.
    for (int n : {1, 2, 4, 8}) {
        char line[256];
        std::snprintf(
            line, sizeof line,
            "[ram-guard] $7E2000 live WRAM bytes no longer match the recompiled snapshot "
            "(expected FNV %08X, got %08X); running interpreter floor [x%d]\n",
            guards[0].hash,
            [&] {
                u8 now[4] = {0xA9, 0x02, 0x60, 0xEA};
                return fnv(now, 4);
            }(),
            n);
        expected += line;
    }
    EXPECT_EQ(err, expected);

    // A RAM function without a guard record is refused outright, with its own message and its own
    // count starting at 1.
    testing::internal::CaptureStderr();
    EXPECT_EQ(rt_func_call(&g_cpu, 0x7E3000, 0), 0);
    EXPECT_EQ(
        testing::internal::GetCapturedStderr(),
        "[ram-guard] $7E3000 has an AOT body but no guard record; refusing to bounce, running "
        "interpreter floor [x1]\n");
}

TEST_F(FuncTable, ThirtyThirdRefusedSiteSharesTheFirstCounter) {
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a fresh process: no counters yet
    // The parent sees only the exit code, so the checks are folded into ok. Order matters: the 32
    // sites take all the records, $7F0000 then raises the first one to 2, the next hit on $7E0000
    // makes it 3, and $7E0001 still has a count of its own.
    EXPECT_EXIT(
        {
            bool ok = true;
            for (u32 site = 0; site < 32; ++site)
                ok &= rt_ram_guard_count(0x7E0000 + site) == 1;
            ok &= rt_ram_guard_count(0x7F0000) == 2; // shares site 0's record
            ok &= rt_ram_guard_count(0x7E0000) == 3;
            ok &= rt_ram_guard_count(0x7E0001) == 2;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(CallStack, KeepsSixtyFourNamesAndTracksTheCurrentOne) {
    rt_stack_reset();
    static char names[65][8];
    for (int i = 0; i < 65; ++i) {
        std::snprintf(names[i], sizeof names[i], "f%02d", i);
        rt_stack_push(names[i]);
    }
    // The 65th push leaves the depth at 64 but still becomes the current name. The pop then gives
    // up slot 63, so the name falls back to slot 62, "f62", and not to "f63".
    EXPECT_EQ(g_rt_stack_depth, 64);
    EXPECT_STREQ(g_rt_current_func, "f64");
    rt_stack_pop();
    EXPECT_EQ(g_rt_stack_depth, 63);
    EXPECT_STREQ(g_rt_current_func, "f62");
    rt_stack_reset();
    rt_stack_push("outer");
    rt_stack_push("inner");
    testing::internal::CaptureStderr();
    rt_stack_print();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Tessel call stack (2 deep):\n  [0] inner\n  [1] outer\n");
    rt_stack_pop();
    rt_stack_pop();
    EXPECT_STREQ(g_rt_current_func, "(none)");
    // Popping an empty stack must leave the depth at 0 and not go negative.
    rt_stack_pop();
    EXPECT_EQ(g_rt_stack_depth, 0);
}

TEST(RunReport, SectionsAreCompleteMembers) {
    g_rt_abandons = AbandonRecords{};
    g_rt_abandons.total_hits = 3;
    g_rt_abandons.distinct_sites = 2;
    g_rt_abandons.sites[0] = {0x808000, 2, 5, 9, 1};
    g_rt_abandons.sites[1] = {0x7E1000, 1, 7, 7, 0};
    // Each section ends in a comma and a newline, so it can be followed directly by another
    // member. The two disabled sections still write their keys.
    const std::string text = capture_report([](ReportWriter* w) {
        rt_report_unresolved_abandons(w);
        rt_report_stack_balance(w);
        rt_report_dispatch_log(w);
    });
    EXPECT_EQ(text,
              "  \"unresolved_abandons\": {\n    \"total_hits\": 3,\n    \"distinct_sites\": 2,\n"
              "    \"overflowed_hits\": 0,\n    \"sites\": [\n"
              "      {\"site\": \"0x808000\", \"hits\": 2, \"first_frame\": 5, \"last_frame\": 9, "
              "\"last_hrv\": 1},\n"
              "      {\"site\": \"0x7E1000\", \"hits\": 1, \"first_frame\": 7, \"last_frame\": 7, "
              "\"last_hrv\": 0}\n"
              "    ]\n  },\n"
              "  \"stack_balance\": [],\n  \"stack_balance_disabled\": true,\n"
              "  \"dispatch_log\": {\"disabled\":true,\"total\":0,\"shown\":0,\"events\":[]},\n");
    g_rt_abandons = AbandonRecords{};
}

} // namespace
