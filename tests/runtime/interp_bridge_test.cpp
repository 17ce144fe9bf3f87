/*
 * Runs small hand-assembled 65816 programs through the interpreter bridge and checks where each
 * run stops, what it returns and what it leaves in the registers, RAM and diagnostic dumps.
 * Functions registered in the function table stand for recompiled callees; they report back
 * through g_seen and take their return status from g_status, both of which the fixture resets.
 * Runs start as plain, scheduled, yielding or handler runs, and these differ in what ends them.
 * Tests that depend on environment settings or on untouched process-wide tables do their work in a
 * child process, which reports through its exit code.
 */
#include "interp_fixture.h"

#include "chips/apu.h"
#include "runtime/frame.h"
#include "services/coverage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Hand-made recompiled functions.  Each does what generated code does around a call: it
// removes the return address the caller's JSR or JSL left (the entry value says which) and
// hands back a status.
struct Seen {
    int calls = 0;
    u8 entry_value = 0;
    // Starts true so that a test expecting false can pass only if the function really ran and
    // stored the value.
    bool bridge_running = true;
    // Starts at a value no test expects, since the nested runs here give 1 or 7.
    i32 nested_result = -1;
    u32 nested_resume = 0;
    // Kept as a pointer and not as a copy, because one test compares addresses to see that a name
    // is reused.
    const char* name = nullptr;
};
Seen g_seen;
int g_status = 0;

// Bit 0 of the entry value tells the two calls apart: 2 stands for a JSR, whose return address
// takes two bytes, and 3 for a JSL, which pushes three.
void drop_return(CpuState* cpu) { cpu->S = u16(cpu->S + ((cpu->entry_value & 1) ? 3 : 2)); }

int fn_returns_status(CpuState* cpu) {
    ++g_seen.calls;
    g_seen.entry_value = cpu->entry_value;
    // The entry value and the bridge state are recorded while the call is still in progress; after
    // the return they could describe something else.
    g_seen.bridge_running = interp_bridge_running();
    drop_return(cpu);
    return g_status;
}

// Calls interpreted code at $A000 the way generated code calls a routine it lacks.
int fn_calls_interpreted(CpuState* cpu) {
    ++g_seen.calls;
    g_seen.bridge_running = interp_bridge_running();
    // A JSR pushes the address of its own last byte, high byte first, and RTS adds one. So $9002
    // goes on the stack and the nested run reports $9003 as its resume address.
    const u16 back = 0x9003;
    const u16 pushed = u16(back - 1);
    g_ram[cpu->S] = u8(pushed >> 8);
    g_ram[u16(cpu->S - 1)] = u8(pushed);
    cpu->S = u16(cpu->S - 2);
    // The stack level handed over is the one after the push. The callee's RTS lifts S above it,
    // and that is what ends the nested run.
    g_seen.nested_result = interp_enter(cpu, 0x00A000, cpu->S, nullptr, &g_seen.nested_resume, 0, 0,
                                        0, 0, nullptr, 0, 0);
    // The nested RTS has already removed the address pushed above, so this drops the one left by
    // this function's own caller.
    drop_return(cpu);
    return g_status;
}

int fn_status5(CpuState* cpu) {
    drop_return(cpu);
    return 5;
}

// Reads the name during the call, when it is the one the bridge set for this region. It leaves the
// stack alone because it is entered through a stop list and not by a JSR or JSL.
int fn_records_name(CpuState*) {
    g_seen.name = g_rt_current_func;
    return 0;
}

class InterpBridge : public ::testing::Test {
  protected:
    InterpFixture f;
    FuncTableEntry table[2] = {};

    void SetUp() override {
        g_seen = Seen{};
        g_status = 0;
    }
    // Puts the same function in all four flag slots, so the outcome does not depend on m and x.
    // The optional second row has kind 0.
    void with_function(u32 pc, RecompiledEntry entry, u8 kind, u32 second_pc = 0,
                       RecompiledEntry second = nullptr) {
        table[0] = {pc, {entry, entry, entry, entry}, kind};
        u32 count = 1;
        if (second) {
            table[1] = {second_pc, {second, second, second, second}, 0};
            count = 2;
        }
        rt_func_register_table(table, count, nullptr, 0);
    }
};

TEST_F(InterpBridge, PlainRunEndsWhenCodeReturnsPastItsEntry) {
    // JSR sub; INC $11; RTS ... sub: INC $10; RTS -- the inner RTS stays at the entry level.
    f.code(0x8000, {0x20, 0x10, 0x80, 0xE6, 0x11, 0x60});
    f.code(0x8010, {0xE6, 0x10, 0x60});
    f.push_return(0x9002);
    // Taken after the return address is pushed. The inner RTS only brings S back to this level,
    // while the outer one raises it by two and ends the run.
    const u16 entry_s = g_cpu.S;
    u32 resume = 0;
    EXPECT_EQ(f.plain(0x008000, &resume), 1);
    EXPECT_EQ(resume, 0x009002u);
    EXPECT_EQ(g_cpu.S, u16(entry_s + 2));
    EXPECT_EQ(g_ram[0x10], 1);
    EXPECT_EQ(g_ram[0x11], 1);
    EXPECT_FALSE(interp_bridge_running());
}

TEST_F(InterpBridge, CallsIntoRecompiledFunctionsContinueAfterTheirInlineBytes) {
    struct Case {
        const char* name;
        std::vector<u8> call;
        u8 kind;
        int status;
        u8 entry_value;
        u32 continue_at;
    };
    // The call sits at $8000. A three-byte JSR to a kind-2 function goes on at $8000 + 3 + 2 =
    // $8005, and a four-byte JSL to a kind-0 function at $8004. Status 1 lets the run go on just
    // as 0 does.
    const Case cases[] = {
        {"JSR, kind 2", {0x20, 0x00, 0x90}, 2, 0, 2, 0x8005},
        {"JSL, kind 0", {0x22, 0x00, 0x90, 0x00}, 0, 0, 3, 0x8004},
        {"JSR, status 1", {0x20, 0x00, 0x90}, 0, 1, 2, 0x8003},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InterpFixture fx;
        g_seen = Seen{};
        g_status = c.status;
        with_function(0x009000, fn_returns_status, c.kind);
        for (u32 a = 0; a < c.call.size(); ++a)
            fx.code(0x8000 + a, {c.call[a]});
        fx.code(0x8000 + u32(c.call.size()), {0xFF, 0xFF});     // what a kind-2 callee consumes
        // Written after the filler on purpose: without inline bytes both start at the same
        // address, $8003 in the third case, and the filler would overwrite the LDA. The code
        // counts on an 8-bit accumulator, as a 16-bit LDA would swallow the STA opcode.
        fx.code(c.continue_at, {0xA9, 0x42, 0x85, 0x20, 0xCB}); // LDA #$42; STA $20; WAI
        g_ram[0x20] = 0;
        const u16 s = g_cpu.S;
        EXPECT_EQ(fx.scheduled(0x008000), 1);
        EXPECT_EQ(g_seen.calls, 1);
        EXPECT_EQ(g_seen.entry_value, c.entry_value);
        EXPECT_FALSE(g_seen.bridge_running) << "a recompiled call runs outside the bridge";
        EXPECT_EQ(g_ram[0x20], 0x42);
        // The callee dropped the return address itself, so the bridge must not pull it a second
        // time.
        EXPECT_EQ(g_cpu.S, s);
        // LDA and STA take two bytes each and WAI one, so the first case resumes at $8005 + 5 =
        // $800A.
        EXPECT_EQ(interp_resume_pc(), c.continue_at + 5) << "the byte after the WAI";
        EXPECT_EQ(interp_take_wai(), 1u);
    }
}

TEST_F(InterpBridge, RecompiledCodeCallsInterpretedCodeAndBack) {
    // Scheduler: JSR $9000 (recompiled), which runs $A000 (INC $30; RTS) in the interpreter.
    f.code(0x8000, {0x20, 0x00, 0x90, 0xE6, 0x31, 0xCB});
    f.code(0xA000, {0xE6, 0x30, 0x60});
    with_function(0x009000, fn_calls_interpreted, 0);
    EXPECT_EQ(f.scheduled(0x008000), 1);
    EXPECT_EQ(g_seen.nested_result, 1);
    EXPECT_EQ(g_seen.nested_resume, 0x009003u);
    EXPECT_EQ(g_ram[0x30], 1);
    EXPECT_EQ(g_ram[0x31], 1) << "interpretation went on after the recompiled call";
    // Both return addresses are gone: the nested RTS took the one pushed for $A000, and the
    // function dropped the one from the JSR.
    EXPECT_EQ(g_cpu.S, 0x1FF0);
}

TEST_F(InterpBridge, RecompiledStatusDecidesHowARunEnds) {
    // $A000: JSR $B000, whose function returns 5 (neither continue nor yield).
    f.code(0xA000, {0x20, 0x00, 0xB0, 0xE6, 0x40, 0x60});
    f.code(0x8000, {0x20, 0x00, 0x90, 0xE6, 0x31, 0xCB});
    with_function(0x009000, fn_calls_interpreted, 0, 0x00B000, fn_status5);

    // Directly from the runtime (depth 1): the run ends with 1.
    f.push_return(0x7000);
    EXPECT_EQ(f.plain(0x00A000), 1);
    // The INC $40 after the JSR was not reached, so status 5 ended the run at the call.
    EXPECT_EQ(g_ram[0x40], 0);

    // Nested under a scheduler run (depth 2): the status travels out as status + 2, and the
    // scheduler run goes on.
    g_cpu.S = 0x1FF0;
    EXPECT_EQ(f.scheduled(0x008000), 1);
    // 5 + 2 = 7. The function keeps this result in g_seen and returns g_status, which is 0, so the
    // outer run sees an ordinary return.
    EXPECT_EQ(g_seen.nested_result, 7);
    EXPECT_EQ(g_ram[0x31], 1);

    // A status that ends a scheduler run is contained: the run reports 0.
    f.code(0x8000, {0x20, 0x00, 0xB0, 0xE6, 0x32, 0xCB});
    g_cpu.S = 0x1FF0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(f.scheduled(0x008000), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("contained bail"), std::string::npos);
    // The instruction after the call did not run, so here the status reached the scheduler run
    // directly instead of being absorbed by a function in between.
    EXPECT_EQ(g_ram[0x32], 0);
}

// The nested run hands a yield to the yield-mode entry that owns it: the unwind is armed at
// the yield PC, consumed by the owner, which then finds its flag set and stops there.
int fn_reaches_yield_point(CpuState* cpu) {
    g_ram[0x50] = 1; // the flag the yield primitive waits for
    g_seen.nested_result =
        interp_enter(cpu, 0x00A000, cpu->S, nullptr, nullptr, 0, 0, 0, 0, nullptr, 0, 0);
    // Status 1 passes the armed unwind on to the owner. With 0 the caller carries on and the
    // unwind stays pending, which a later test uses.
    return g_status;
}

TEST_F(InterpBridge, YieldTravelsThroughNestedCallsToItsOwner) {
    f.code(0x8000, {0x20, 0x00, 0x90, 0xCB});       // JSR $9000; WAI
    f.code(0xA000, {0xEA, 0x4C, 0x00, 0x81});       // NOP; JMP $8100
    // The branch sits at $8103 and its offset of -5 counts from $8105, which leads back to $8100.
    // The loop therefore spins for as long as the flag is nonzero.
    f.code(0x8100, {0xAD, 0x50, 0x00, 0xD0, 0xFB}); // the yield primitive: LDA $50; BNE *-3
    with_function(0x009000, fn_reaches_yield_point, 0);
    g_status = 1;
    // The arguments start with the entry address, the yield address and the address of the flag.
    EXPECT_EQ(f.yielding(0x008000, 0x008100, 0x0050, 1), 1);
    EXPECT_EQ(g_seen.nested_result, 1);
    EXPECT_EQ(interp_resume_pc(), 0x008100u);
    // The dump lists events in the order they happened, so text positions can stand for time.
    const std::string ring = printed([](std::FILE* out) { interp_dump_resume(3, out); });
    const size_t arm = ring.find("nested_handoff  unwind_arm");
    const size_t consume = ring.find("yield_unwind    unwind_consume");
    const size_t flag = ring.find("yield_flag      set");
    // These must be asserts: npos is the largest size_t, so a missing later event would satisfy
    // the order checks below.
    ASSERT_NE(arm, std::string::npos) << ring;
    ASSERT_NE(consume, std::string::npos) << ring;
    ASSERT_NE(flag, std::string::npos) << ring;
    EXPECT_LT(arm, consume);
    EXPECT_LT(consume, flag);
}

TEST_F(InterpBridge, AnUnwindNobodyConsumedIsClearedWhenItsOwnerEnds) {
    f.code(0x8000, {0x20, 0x00, 0x90, 0xCB});
    f.code(0xA000, {0x4C, 0x00, 0x81});
    f.code(0x8100, {0xCB});
    with_function(0x009000, fn_reaches_yield_point, 0);
    g_status = 0; // the generated code ignores the armed unwind
    testing::internal::CaptureStderr();
    // The run still ends normally with 1. Clearing the leftover unwind keeps it from acting on a
    // later run, and the message names the yield address it was armed for.
    EXPECT_EQ(f.yielding(0x008000, 0x008100, 0x0050, 1), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "stale LLE yield unwind cleared at scheduler exit (pc=$008100)"),
              std::string::npos);
}

TEST_F(InterpBridge, WaiStopsEveryRunButAPlainOne) {
    f.code(0x8000, {0xCB, 0xE6, 0x10, 0x60}); // WAI; INC $10; RTS
    f.push_return(0x9000);
    EXPECT_EQ(f.plain(0x008000), 1);
    EXPECT_EQ(g_ram[0x10], 1);
    // A plain run steps over the WAI and does not raise the flag either.
    EXPECT_EQ(interp_take_wai(), 0u);

    g_cpu.S = 0x1FF0;
    EXPECT_EQ(f.scheduled(0x008000), 1);
    // Still 1 from the plain run: the scheduled run stopped before the INC.
    EXPECT_EQ(g_ram[0x10], 1);
    EXPECT_EQ(interp_take_wai(), 1u);
    EXPECT_EQ(interp_take_wai(), 0u) << "reading the flag clears it";
    EXPECT_EQ(interp_resume_pc(), 0x008001u);
}

TEST_F(InterpBridge, HandlerRunsToItsRtiOrAsMainCodeOnceItDropsItsFrame) {
    // An interrupt frame as the interpreted frame pushes it (native: PB, PCH, PCL, P).
    auto push_frame = [] {
        // Bank $00, address $9000 and status $24, each stored at S before S goes down by one. RTI
        // pulls them in reverse and leaves S where it was before the frame.
        for (u8 b : {u8(0x00), u8(0x90), u8(0x00), u8(0x24)}) {
            g_ram[g_cpu.S] = b;
            g_cpu.S = u16(g_cpu.S - 1);
        }
    };
    f.code(0x8000, {0xE6, 0x10, 0x40}); // INC $10; RTI
    push_frame();
    EXPECT_EQ(interp_run_handler(&g_cpu, 0x008000), 1);
    EXPECT_EQ(g_ram[0x10], 1);
    EXPECT_EQ(g_cpu.S, 0x1FF0);

    // PLA x4 drops the frame; the loop after it runs until the deadline.
    f.code(0x8100, {0x68, 0x68, 0x68, 0x68, 0xE6, 0x11, 0x80, 0xFC});
    push_frame();
    // The deadline is an absolute master cycle count, so it is built from the current clock.
    interp_set_deadline(g_cpu.master_cycles + 5000);
    EXPECT_EQ(interp_run_handler(&g_cpu, 0x008100), 1);
    EXPECT_GE(g_cpu.master_cycles, interp_deadline());
    EXPECT_GT(g_ram[0x11], 10);
    const u32 resume = interp_resume_pc();
    // The deadline is noticed between instructions, so the run can stop before either the INC or
    // the branch.
    EXPECT_TRUE(resume == 0x008104 || resume == 0x008106) << std::hex << resume;
}

TEST_F(InterpBridge, StepCapDefaultsToTwoMillionSteps) {
    // A cap given in the environment would change both the number of steps and the cycle total
    // expected below.
    if (std::getenv("KORVATH_INTERP_STEP_CAP")) GTEST_SKIP() << "the cap is set from outside";
    f.code(0x8000, {0x80, 0xFE}); // BRA *
    testing::internal::CaptureStderr();
    EXPECT_EQ(f.plain(0x008000), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    // A taken BRA costs 3 CPU cycles, so two million steps make 6,000,000.
    EXPECT_EQ(g_cpu.cycle_count, 2000000u * 3);
    EXPECT_EQ(interp_resume_pc(), 0x008000u);
    EXPECT_NE(err.find("[interp_cap] entry=$008000 last=$008000 op=$80"), std::string::npos) << err;
}

[[noreturn]] void run_with_step_cap_5() {
    // Set before the fixture exists and before any run, so the first read of the setting already
    // sees it.
    setenv("KORVATH_INTERP_STEP_CAP", "5", 1);
    InterpFixture f;
    f.code(0x8000, {0x80, 0xFE});
    // The request for 5 steps is raised to 1000, and 1000 branches of 3 cycles give 3000.
    const bool ok = f.plain(0x008000) == 0 && g_cpu.cycle_count == 3000;
    std::exit(ok ? 0 : 1);
}

TEST(InterpBridgeSwitches, StepCapBelowAThousandIsAThousand) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The pattern is matched against the child's stderr as a regular expression, which is why the
    // brackets and dollar signs are escaped.
    EXPECT_EXIT(run_with_step_cap_5(), testing::ExitedWithCode(0),
                "\\[interp_cap\\] entry=\\$008000");
}

// Calls whose target is always interpreted: the callee's own code runs, not the function.
[[noreturn]] void run_call_with_setting(const char* variable, const char* value) {
    setenv(variable, value, 1);
    InterpFixture f;
    FuncTableEntry entry = {
        0x009000, {fn_returns_status, fn_returns_status, fn_returns_status, fn_returns_status}, 0};
    rt_func_register_table(&entry, 1, nullptr, 0);
    f.code(0x8000, {0x20, 0x00, 0x90, 0xCB});
    f.code(0x9000, {0xE6, 0x21, 0x60}); // INC $21; RTS
    f.scheduled(0x008000);
    // Both conditions are needed. Zero calls alone would also hold if the run had stopped before
    // the JSR; the INC $21 shows that the code at $9000 was interpreted.
    std::exit(g_seen.calls == 0 && g_ram[0x21] == 1 ? 0 : 1);
}

void expect_call_interpreted(const char* variable, const char* value) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(run_call_with_setting(variable, value), testing::ExitedWithCode(0), "")
        << variable << "=" << value;
}

TEST(InterpBridgeSwitches, CallsStayInterpretedWhenTheSettingsSaySo) {
    expect_call_interpreted("KORVATH_LLE_BOUNCE", "0");
    expect_call_interpreted("KORVATH_LLE_INTERP_TARGET", "809000"); // a mirror matches too
    const std::string list = ::testing::TempDir() + "interp_targets.txt";
    std::FILE* out = std::fopen(list.c_str(), "w");
    std::fputs("# hex PCs\n\nC00000\n9000\n  no digits\n", out);
    // Closing the file flushes it, so the child finds the full list on disk.
    std::fclose(out);
    expect_call_interpreted("KORVATH_LLE_INTERP_TARGET_FILE", list.c_str());
}

u64 apu_clock_after_a_run() {
    InterpFixture f;
    f.code(0x8000, {0xE6, 0x10, 0x80, 0xFC}); // INC $10; BRA back (writes: no yield)
    // The loop has no exit of its own, so this deadline is what ends the run.
    interp_set_deadline(g_cpu.master_cycles + 100000);
    f.scheduled(0x008000);
    return f.tm.apu.clock;
}

[[noreturn]] void run_without_apu() {
    setenv("KORVATH_INTERP_NOAPU", "", 1);
    std::exit(apu_clock_after_a_run() == 0 ? 0 : 1);
}

TEST(InterpBridgeSwitches, NoApuDropsPendingTime) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // First: the child process reads the switches when it reaches this statement.
    EXPECT_EXIT(run_without_apu(), testing::ExitedWithCode(0), "");
    // The variable was set only in the child, so this run in the parent still advances the APU
    // clock.
    EXPECT_GT(apu_clock_after_a_run(), 0u);
}

TEST_F(InterpBridge, BridgeBlockRoundTripsAndReportsARollback) {
    // Zeroed, like the second block below, so that fields left unset match when the two are
    // compared byte by byte.
    InterpBridgeBlock saved{};
    saved.magic = kInterpBridgeMagic;
    saved.pending_master_cycles = 77;
    saved.write_count = 1234;
    saved.resume_pc = 0xC01234;
    saved.wai_stop = 1;
    saved.deadline = 999;
    saved.cache[5] = {0x7E0010, 0x42, 1, {0, 0}};
    interp_state_apply(&saved);
    InterpBridgeBlock again{};
    interp_state_save(&again);
    EXPECT_EQ(std::memcmp(&saved, &again, sizeof saved), 0);
    const u8* bytes = reinterpret_cast<const u8*>(&again);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 4), "KVIB");
    // Pins the layout: resume_pc is stored at byte 56, low byte first. Moving a field would change
    // how stored blocks are read.
    EXPECT_EQ(bytes[56] | bytes[57] << 8 | bytes[58] << 16, 0xC01234);

    // Clearing first makes the restore a visible change, which the ring records as $000000 ->
    // $C01234.
    interp_clear_resume();
    interp_state_apply(&saved);
    EXPECT_EQ(interp_resume_pc(), 0xC01234u);
    const std::string ring = printed([](std::FILE* out) { interp_dump_resume(1, out); });
    EXPECT_NE(ring.find("rollback        restore        $000000 -> $C01234"), std::string::npos)
        << ring;

    // A block with the wrong magic is ignored as a whole, and null pointers are accepted and do
    // nothing. The resume address therefore keeps its earlier value.
    InterpBridgeBlock wrong = saved;
    wrong.magic = 0;
    wrong.resume_pc = 0x008000;
    interp_state_apply(&wrong);
    interp_state_apply(nullptr);
    interp_state_save(nullptr);
    EXPECT_EQ(interp_resume_pc(), 0xC01234u);
    // The restored deadline of 999 and the raised WAI flag live outside the fixture, so they are
    // cleared here before other tests run.
    interp_set_deadline(0);
    interp_take_wai();
}

std::string name_at(u32 pc) {
    // The stop list ends the run at its entry, calling the function there.
    interp_enter(&g_cpu, pc, g_cpu.S, nullptr, nullptr, 0, 0, 0, 0, &pc, 1, 0);
    return g_seen.name ? g_seen.name : "";
}

[[noreturn]] void fill_region_names() {
    InterpFixture f;
    // One more than the 4096 names the table can hold, so the last address finds it full.
    constexpr u32 kDistinct = 4097;
    std::vector<FuncTableEntry> table(kDistinct);
    for (u32 k = 0; k < kDistinct; ++k)
        table[k] = {
            0x400000 + k, {fn_records_name, fn_records_name, fn_records_name, fn_records_name}, 0};
    rt_func_register_table(table.data(), kDistinct, nullptr, 0);
    bool ok = name_at(0x400000) == "interp@$400000";
    const char* first = g_seen.name;
    // The left side runs first and refreshes g_seen.name. The same pointer then shows that the
    // name was reused and not built again.
    ok &= name_at(0x400000) == "interp@$400000" && g_seen.name == first;
    for (u32 k = 1; k < 4096; ++k)
        ok &= name_at(0x400000 + k) != "interp@(table full)";
    ok &= name_at(0x400000 + 4096) == "interp@(table full)";
    // A full table still finds the names it already holds; only new addresses get the shared text.
    ok &= name_at(0x400005) == "interp@$400005";
    std::exit(ok ? 0 : 1);
}

TEST(InterpBridgeNames, RegionNamesAreReusedUntilTheTableIsFull) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A child process starts with no names, so regions entered by other tests cannot use up slots.
    EXPECT_EXIT(fill_region_names(), testing::ExitedWithCode(0), "");
}

u32 g_latch_offset = 0;
u32 g_latch_next_offset = 0;
void record_latch(u16*, u16*) {
    // 999 is the fallback returned when no instruction is running, so any other value comes from
    // the access in progress.
    g_latch_offset = interp_access_offset(0x2137, 999);
    g_latch_next_offset = interp_access_offset(0x2138, 999);
}

TEST(InterpRegisters, CopyOutPacksEveryFlagCombination) {
    for (u32 p = 0; p < 256; ++p) {
        // Both structures are new for each value, so a flag left over from the previous round
        // cannot hide a missing copy.
        Cpu65816 core{};
        core.flag_c = p & 1;
        core.flag_z = p >> 1 & 1;
        core.flag_i = p >> 2 & 1;
        core.flag_d = p >> 3 & 1;
        core.flag_x = p >> 4 & 1;
        core.flag_m = p >> 5 & 1;
        core.flag_v = p >> 6 & 1;
        core.flag_n = p >> 7 & 1;
        core.flag_e = 1;
        CpuState cpu{};
        interp_copy_regs_out(&core, &cpu);
        ASSERT_EQ(cpu.P, p);
        // P and the separate flag fields are checked one after the other, since the copy must fill
        // both and keep them in step.
        ASSERT_EQ(cpu.c | cpu.z << 1 | cpu.i << 2 | cpu.d << 3 | cpu.x << 4 | cpu.m << 5 |
                      cpu.v << 6 | cpu.n << 7,
                  int(p));
        // The emulation flag has no bit in P and has to be carried over by itself.
        ASSERT_EQ(cpu.e, 1);
    }
}

// An opcode fetched from a register with a read side effect acts once: code at $2180 takes
// its RTS from work RAM through the WMDATA port, which steps its address by one.
TEST_F(InterpBridge, CodeRunFromAnIoRegisterReadsItOnce) {
    g_ram[0x1000] = 0x60; // RTS
    g_ram[0x1001] = 0xA7;
    g_ram[0x1002] = 0xB8;
    // These three writes set the port's address to $001000, low byte first, which is where the RTS
    // was stored in work RAM.
    cpu_write8(&g_cpu, 0x00, 0x2181, 0x00);
    cpu_write8(&g_cpu, 0x00, 0x2182, 0x10);
    cpu_write8(&g_cpu, 0x00, 0x2183, 0x00);
    f.push_return(0x9000);
    u32 resume = 0;
    EXPECT_EQ(f.plain(0x002180, &resume), 1);
    EXPECT_EQ(resume, 0x009000u);
    // One fetch moves the address to $1001, which holds $A7. A second read during the fetch would
    // make this return $B8.
    EXPECT_EQ(cpu_read8(&g_cpu, 0x00, 0x2180), 0xA7) << "the fetch stepped WMADD exactly once";
}

TEST_F(InterpBridge, AccessOffsetPlacesALatchInsideItsInstruction) {
    struct Case {
        const char* name;
        std::vector<u8> read;
        u32 offset; // slow-ROM fetches of 8 master cycles before the read, plus 2
    };
    // LDA abs fetches three bytes before its read, giving 24 + 2 = 26, and the long form four,
    // giving 34. With X at 0 the indexed form reads $2137 too, at the same offset as plain LDA
    // abs.
    const Case cases[] = {
        {"LDA abs", {0xAD, 0x37, 0x21}, 3 * 8 + 2},
        {"LDA long", {0xAF, 0x37, 0x21, 0x00}, 4 * 8 + 2},
        {"LDA abs,X", {0xBD, 0x37, 0x21}, 3 * 8 + 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InterpFixture fx;
        g_hv_latch_hook = record_latch;
        g_cpu.X = 0;
        for (u32 k = 0; k < c.read.size(); ++k)
            fx.code(0x8000 + k, {c.read[k]});
        fx.code(0x8000 + u32(c.read.size()), {0x60});
        fx.push_return(0x9000);
        // Reset for each case, so a hook that is not called cannot pass on the previous result.
        g_latch_offset = 0;
        fx.plain(0x008000);
        EXPECT_EQ(g_latch_offset, c.offset);
        EXPECT_EQ(g_latch_next_offset, c.offset + 6) << "the $21xx byte itself costs 6";
    }
    EXPECT_EQ(interp_access_offset(0x2137, 999), 999u) << "no instruction is running";
}

TEST(InterpBridgeVolatile, WhichAddressesCountAsVolatile) {
    TestMachine tm(CHIP_LOROM, patterned_rom(0x8000));
    struct Case {
        u32 address;
        bool is_volatile;
    };
    // The same RAM counts as volatile through its low mirror at $0000-$1FFF but not through bank
    // $7E. The pairs $2133/$2134 and $217F/$2180 pin the edges of the register range, and $804212
    // shows that bank $80 follows bank $00.
    const Case cases[] = {
        {0x000000, true},  {0x001FFF, true},  {0x7E0010, false}, {0x002134, true},
        {0x002133, false}, {0x00217F, true},  {0x002180, false}, {0x003000, true},
        {0x0032FF, true},  {0x004016, true},  {0x004017, true},  {0x004212, true},
        {0x004211, false}, {0x808000, false}, {0x804212, true},  {0xC00000, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(interp_is_volatile_addr(c.address), c.is_volatile) << std::hex << c.address;
    tm.cart.chip_type = CHIP_SDD1; // an S-DD1 makes every high-bank byte volatile
    EXPECT_TRUE(interp_is_volatile_addr(0xC00000));
    EXPECT_TRUE(interp_is_volatile_addr(0x7E0010));
    EXPECT_FALSE(interp_is_volatile_addr(0x008000));
}

TEST_F(InterpBridge, RepeatedTransfersShareOneEdgeRecord) {
    // X goes 3, 2, 1, 0, so the BNE is taken after the first two DEX and falls through after the
    // third. That makes two equal transfers.
    f.code(0x8000, {0xA2, 0x03, 0xCA, 0xD0, 0xFD, 0x60}); // LDX #3; DEX; BNE back; RTS
    f.push_return(0x9000);
    f.plain(0x008000);
    const std::string edges = printed([](std::FILE* out) { interp_dump_edges(4, out); });
    const size_t line = edges.find("branch   $008003 -> $008002 op=D0");
    ASSERT_NE(line, std::string::npos) << edges;
    // The search starts at the branch's own record, so a count printed earlier in the dump cannot
    // match.
    EXPECT_NE(edges.find(" x2\n", line), std::string::npos) << edges;
}

TEST_F(InterpBridge, RecentStepsAreThePostMortemHistory) {
    // An assert, because the hook is called through this pointer further down.
    ASSERT_EQ(coverage_recent_hook(), &interp_dump_recent);
    f.code(0x8000, {0xEA, 0xE8, 0x60}); // NOP; INX; RTS
    f.push_return(0x9000);
    f.plain(0x008000);
    const std::string recent = printed([](std::FILE* out) { coverage_recent_hook()(3, out); });
    const size_t nop = recent.find("$008000 op=EA"), inx = recent.find("$008001 op=E8"),
                 rts = recent.find("$008002 op=60");
    ASSERT_NE(nop, std::string::npos) << recent;
    // Steps are listed oldest first, and the edge and resume dumps come with them.
    EXPECT_LT(nop, inx);
    EXPECT_LT(inx, rts);
    EXPECT_EQ(recent.find("[interp_recent] last 3 interp steps"), 0u) << recent;
    EXPECT_NE(recent.find("[interp_edges]"), std::string::npos);
    EXPECT_NE(recent.find("[interp_resume]"), std::string::npos);
}

bool redirect_to_8010(CpuState* cpu, u32, u8, u8, u32* redirect) {
    // The value stored by the code at $8010, which proves that the changed register reached the
    // interpreter along with the new address.
    cpu->A = 0x77;
    *redirect = 0x008010;
    return true;
}

TEST_F(InterpBridge, NativePrimitiveReplacesTheInstructionAtItsPc) {
    // Listed under $808000 while the run starts at $008000, so the lookup has to accept the mirror
    // address.
    static const InterpNativePrimitive primitives[] = {{0x808000, redirect_to_8010}};
    g_interp_native_primitives = primitives;
    g_interp_native_primitive_count = 1;
    f.code(0x8000, {0xE6, 0x10, 0x60}); // never runs
    f.code(0x8010, {0x85, 0x11, 0x60}); // STA $11; RTS
    f.push_return(0x9000);
    f.plain(0x008000);
    // Unhooked again because the list is global and many tests start at $8000; they would be
    // redirected too.
    g_interp_native_primitives = nullptr;
    g_interp_native_primitive_count = 0;
    EXPECT_EQ(g_ram[0x10], 0);
    EXPECT_EQ(g_ram[0x11], 0x77);
}

} // namespace
